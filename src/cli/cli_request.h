// What the arguments of cleftwise-cli ask for, and the checks they must
// pass before anything is read or written.
#pragma once

#include <algorithm>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/options.h"
#include "folders/scan_filter.h"
#include "run/run.h"

namespace cleftwise {

// The markers and the results folder as the run reads them.
class CliFields final : public RunFields {
public:
    RemovalOptions options;
    std::string folder;

    std::string startMarker() const override { return options.start; }
    std::string endMarker() const override { return options.end; }
    std::string resultsFolder() const override { return folder; }
    RemovalOptions removalOptions() const override { return options; }
};

// Files, folders and file lists in the order given; folders are scanned
// once --ext and the filters are known, lists read once -0 is.
enum class InputKind { File, Folder, FileList };
struct Input {
    std::string path;
    InputKind kind = InputKind::File;
};

// What the arguments ask for.
struct CliRequest {
    CliFields fields;
    std::vector<Input> inputs;
    // --ext, each given (none: every file).
    std::vector<std::string> extensions;
    OutputNaming naming;
    bool keepTree = false;
    bool haveOut = false;
    bool haveBackup = false;
    // Options that only --folder or --files-from use, as given.
    std::string folderOnly;
    bool nullGiven = false;
    RunMode mode = RunMode::Write;
    bool quiet = false;
    bool verbose = false;
    bool nullNames = false;
    bool skipBinary = false;
    bool hidden = false;
    TreeRules rules;
    std::string colour = "auto";
    unsigned jobs = 1;

    bool given(InputKind kind) const {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](const Input& input) { return input.kind == kind; });
    }
};

// Reads the arguments into a request. An argument that ends the program
// (--help, --version, --completion, a usage error) gives its exit code.
std::optional<int> ParseArguments(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err, const CliEnvironment& environment,
                                  CliRequest& request);

// Options that do not go together, or that would do nothing: refused with a
// usage error.
std::optional<int> CheckCombinations(const CliRequest& r, std::ostream& err);

// The markers are checked before any file is read: an empty one is refused
// with a usage error.
std::optional<int> CheckMarkers(const RemovalOptions& options, std::ostream& err);

}  // namespace cleftwise
