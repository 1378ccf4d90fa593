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

}  // namespace cleftwise::test
