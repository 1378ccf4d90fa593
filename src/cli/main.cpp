#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/recent_sets_option.h"

namespace {

// NO_COLOR set to any text (no-color.org), or a terminal that says it shows
// no colours.
bool ColourOffByEnvironment() {
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    return (noColour != nullptr && *noColour != '\0') ||
           (term != nullptr && std::strcmp(term, "dumb") == 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
#ifdef SIGPIPE
    // A reader that has gone (| head) makes a write fail with EPIPE, which
    // the command line tells from other failures; the program ends as a
    // killed writer of a pipe does once its files are safe (below).
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args = cleftwise::CommandLineArguments(argc, argv);
    cleftwise::CliEnvironment environment;
    environment.outIsTerminal = cleftwise::PrepareOutput();
    environment.colourOff = ColourOffByEnvironment();
    environment.cores = std::max(1u, std::thread::hardware_concurrency());
    // The window's recent marker sets: listed, or one taken for its options.
    if (const auto status = cleftwise::TakeRecentSetOptions(
            args, *cleftwise::WindowSettingsForReading(), cleftwise::StandardOutput(),
            cleftwise::StandardError()))
        return *status;
    environment.in = &cleftwise::StandardInput();
    environment.inIsTerminal = cleftwise::InputIsTerminal();
    environment.inputWaits = &cleftwise::InputWaits;
    environment.outputFailure = &cleftwise::StandardOutputFailure;
    std::ostream& err = cleftwise::StandardError();
    const int status = cleftwise::RunCli(args, cleftwise::StandardOutput(), err, environment);
    err.flush();
#ifdef SIGPIPE
    if (status == cleftwise::kExitClosedPipe) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
#endif
    return status;
}
