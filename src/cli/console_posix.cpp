// The console on POSIX: argv as it is, and the standard streams untouched.
#include "cli/console.h"

#include <unistd.h>

namespace cleftwise {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool InputIsTerminal() {
    return ::isatty(0) != 0;
}

bool PrepareOutput() {
    return ::isatty(1) != 0;
}

}  // namespace cleftwise
