// The command-line front end: parses the arguments and runs the removal run.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cleftwise {

// Exit codes of cleftwise-cli.
enum CliExit : int {
    kExitAllFound = 0,
    kExitSomeNotFound = 1,
    kExitBadInput = 2,
    kExitErrorReported = 3,
};

// What the command line learns from where it runs.
struct CliEnvironment {
    // Standard output is a terminal: --color=auto colours diffs.
    bool outIsTerminal = false;
    // Files transformed at once unless --jobs says otherwise.
    unsigned cores = 1;
    // Standard input, for filter mode and --files-from -; none means there
    // is none to read (filter mode is off).
    std::istream* in = nullptr;
    // Standard input is a terminal: no file named still says "No files added.".
    bool inIsTerminal = false;
};

// Runs the command line with the given arguments (without the program name).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment = {});

}  // namespace cleftwise
