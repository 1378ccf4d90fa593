// The command-line front end: parses the arguments and runs the removal run.
#pragma once

#include <functional>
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
    // Standard output's reader has gone (| head): the status of a writer
    // that SIGPIPE ended (128 + 13), printed about by no one.
    kExitClosedPipe = 141,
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
    // Standard input is a terminal: filter mode says how to use it instead
    // of waiting for typed text.
    bool inIsTerminal = false;
    // NO_COLOR or TERM=dumb: --color=auto never colours.
    bool colourOff = false;
    // The errno of the write to standard output that failed (EPIPE, ENOSPC),
    // or 0 when it is not known; none: not known.
    int (*outputFailure)() = nullptr;
    // True when a read of standard input would wait, since nothing has
    // arrived: filter mode then writes what is certain and flushes. Unset:
    // reads never wait.
    std::function<bool()> inputWaits;
};

// Runs the command line with the given arguments (without the program name).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment = {});

}  // namespace cleftwise
