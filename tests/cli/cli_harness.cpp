/*
 * Each call runs RunCli in the same process with string streams standing for standard output and
 * error, and returns the exit code with both texts; the environment is given only a processor
 * count, or an input stream and whether it is a terminal.
 */
#include "cli/cli_harness.h"

#include <sstream>

#include "cli/cli.h"

namespace cleftwise::test {

CliOutcome Invoke(const std::vector<std::string>& args, unsigned cores) {
    std::ostringstream out, err;
    CliEnvironment environment;
    environment.cores = cores;
    const int code = RunCli(args, out, err, environment);
    return {code, out.str(), err.str()};
}

CliOutcome InvokeWithInput(const std::vector<std::string>& args, std::istream& input,
                           bool terminal) {
    std::ostringstream out, err;
    CliEnvironment environment;
    environment.in = &input;
    environment.inIsTerminal = terminal;
    const int code = RunCli(args, out, err, environment);
    return {code, out.str(), err.str()};
}

CliOutcome InvokeWithInput(const std::vector<std::string>& args, const std::string& input,
                           bool terminal) {
    std::istringstream in(input);
    return InvokeWithInput(args, in, terminal);
}

}  // namespace cleftwise::test
