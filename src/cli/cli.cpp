// The command line's course: the arguments, then filter mode or a run over
// files.
#include "cli/cli.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include "cli/cli_file_run.h"
#include "cli/cli_filter.h"
#include "cli/cli_messages.h"
#include "cli/cli_request.h"
#include "cli/cli_usage.h"
#include "files/fs.h"

namespace cleftwise {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    if (args.empty()) {
        const std::string_view usage = UsageLines();
        err.write(usage.data(), static_cast<std::streamsize>(usage.size()));
        err.flush();
        return kExitBadInput;
    }
    CliRequest r;
    r.jobs = std::max(1u, environment.cores);
    if (std::optional<int> exit = ParseArguments(args, out, err, environment, r))
        return *exit;
    if (std::optional<int> exit = CheckCombinations(r, err))
        return *exit;

    const bool useColour =
        r.colour == "always" ||
        (r.colour == "auto" && environment.outIsTerminal && !environment.colourOff);

    // Filter mode: standard input to standard output. Text is not typed
    // into it: a terminal there is told how to use it.
    const bool filterMode =
        r.inputs.empty() && !r.haveOut && !r.naming.inPlace && environment.in != nullptr;
    if (filterMode && environment.inIsTerminal)
        return UsageError(err, "standard input is a terminal: pipe text in, or name a FILE");
    if (filterMode) {
        if (r.keepTree || r.naming.write.keepTimes || r.skipBinary) {
            return UsageError(err, std::string(r.keepTree                 ? "--keep-tree"
                                               : r.naming.write.keepTimes ? "--keep-times"
                                                                          : "--skip-binary") +
                                       " works on files: it does not go with standard input");
        }
        FilterRequest request{
            r.fields.options,       r.mode, r.verbose, useColour, environment.inputWaits,
            r.naming.write.unmarked};
        return FinishOutput(out, err, RunFilter(request, *environment.in, out, err), environment);
    }
    // Files without a place for their results: --out was left off.
    if (!r.inputs.empty() && !r.haveOut && !r.naming.inPlace)
        return UsageError(err, "where do the results go? Give --out DIR, or --in-place");

    for (const auto& input : r.inputs) {
        if (input.kind == InputKind::Folder && !IsFolder(input.path)) {
            return UsageError(err, "folder does not exist: " + QuotedName(input.path));
        }
    }
    return RunFiles(r, useColour, out, err, environment);
}

}  // namespace cleftwise
