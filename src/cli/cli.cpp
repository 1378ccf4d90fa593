#include "cli/cli.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>

#include "engine/fs.h"
#include "filelist/file_list.h"
#include "filelist/paths.h"
#include "folders/folder_commands.h"
#include "folders/folder_scan.h"
#include "run/run.h"

namespace cleftwise {

namespace {

constexpr std::string_view kUsage =
    "Usage: cleftwise-cli --start X --end Y --out DIR [--replace T] [--remove-markers]\n"
    "                     [--line-break] [--folder DIR]... [--ext EXT] [--keep-tree]\n"
    "                     [--keep-times] [--dry-run | --diff] [--jobs N] [--quiet]\n"
    "                     [--] FILE...\n"
    "       cleftwise-cli --start X --end Y --in-place [--backup SUFFIX] [options] FILE...\n";

constexpr std::string_view kHelp =
    "Removes the text between a start marker X and the next end marker Y in every\n"
    "FILE and writes each result under the same name into the folder DIR.\n"
    "\n"
    "Options:\n"
    "  --start X          start marker, used byte for byte as given\n"
    "  --end Y            end marker, used byte for byte as given\n"
    "  --out DIR          results folder (must exist)\n"
    "  --replace T        put T in place of each removed text (default: nothing)\n"
    "  --remove-markers   remove the markers too\n"
    "  --line-break       put a CR LF line break between markers left side by side\n"
    "  --folder DIR       add every file of DIR and the folders below it whose name\n"
    "                     matches *.EXT (repeatable; kept in order with the FILEs)\n"
    "  --ext EXT          extension for --folder, matched without regard to case\n"
    "                     (default: *, every file)\n"
    "  --keep-tree        put each result of a --folder at its own path below the\n"
    "                     folder, under DIR (folders are made as needed)\n"
    "  --keep-times       give each result its input's modification time\n"
    "  --in-place         write each result over its own FILE instead of into --out\n"
    "  --backup SUFFIX    with --in-place, keep each original as its name plus SUFFIX\n"
    "  --dry-run          write nothing; print for every FILE what the run would do:\n"
    "                     its replacements and sizes, or why it would fail\n"
    "  --diff             write nothing; print a unified diff of every FILE that\n"
    "                     would change (patch -p0 applies it)\n"
    "  --color=WHEN       colour the diff: never, always or auto (a terminal;\n"
    "                     the default)\n"
    "  --jobs N           transform N files at once (default: the number of cores);\n"
    "                     messages, results and exit codes stay those of one by one\n"
    "  --quiet            leave out the summary line on standard error\n"
    "  --                 every later argument is a FILE; \"-\" is an ordinary\n"
    "                     file name, not standard input\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Exit codes: 0 every file held the markers, 1 some file did not,\n"
    "2 bad input or usage, 3 an error was reported (a file could not be read\n"
    "or written, a file was not written since its result would replace another\n"
    "file's result or a later file, or standard output could not be written).\n"
    "\n"
    "A result replaces its file only when complete; links are written through.\n"
    "At the end, a summary line on standard error counts the files written, the\n"
    "replacements made, the files without the markers and the errors.\n"
    "\n"
    "See cleftwise-cli(1) for examples.\n";

// Renders a report's line breaks (CR LF or a bare CR) as terminal newlines.
std::string TerminalLines(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Ends the program's output: a result that could not be written (a full
// disk, a closed pipe) must not look like success to the calling script.
int Finish(std::ostream& out, std::ostream& err, int status) {
    out.flush();
    if (out)
        return status;
    err << "cleftwise-cli: cannot write to standard output\n";
    return kExitErrorReported;
}

class StreamDialogs final : public Dialogs {
public:
    StreamDialogs(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void showMessage(const std::string& text) override {
        (text == kDoneMessage ? out_ : err_) << text << '\n';
    }
    bool askYesNo(const std::string&) override { return false; }
    std::string inputBox(const std::string&, const std::string&) override { return {}; }
    FileOpenAnswer openFiles(const FileOpenRequest&) override { return {}; }
    std::string chooseFolder(const std::string&, const std::string&) override { return {}; }
    void showErrorReport(const ErrorReport& report) override {
        ++reports;
        err_ << TerminalLines(report.text()) << '\n';
    }

    int reports = 0;

private:
    std::ostream& out_;
    std::ostream& err_;
};

// Counts with their noun: "1 file", "2 files".
std::string Count(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What a dry run prints for one row, or what a diff run says beside the diff.
std::string DryRunLine(const RowOutcome& row) {
    std::string line = row.input + ": ";
    if (row.notWritten)
        return line + "not written: " + row.why;
    if (!row.error.empty())
        return line + "error: " + TerminalLines(row.error);
    line += Count(row.replacements, "replacement", "replacements") + ", " +
            std::to_string(row.bytesBefore) + " -> " + std::to_string(row.bytesAfter) + " bytes";
    if (!row.found)
        line += "; lacks the markers";
    return line;
}

// Prints the rows of a dry run (one line each on standard output) or of a
// diff run (the diff on standard output, anything else on standard error).
class DryRunPrinter final : public RunObserver {
public:
    DryRunPrinter(std::ostream& out, std::ostream& err, bool diff, bool colour)
        : out_(out), err_(err), diff_(diff), colour_(colour) {}

    HunkSink* diffFor(std::size_t, const std::string& input) override {
        writer_.emplace(out_, input, colour_);
        return &*writer_;
    }
    void rowDone(std::size_t, const RowOutcome& row) override {
        if (!diff_)
            out_ << DryRunLine(row) << '\n';
        else if (row.notWritten || !row.error.empty() || !row.found)
            err_ << DryRunLine(row) << '\n';
        writer_.reset();
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    bool diff_;
    bool colour_;
    std::optional<UnifiedDiffWriter> writer_;
};

std::string SummaryLine(const RunResult& r, bool dryRun) {
    std::string line = "cleftwise-cli: ";
    if (dryRun)
        line += "dry run: " + Count(r.filesWritten, "file", "files") + " would be written, ";
    else
        line += Count(r.filesWritten, "file", "files") + " written, ";
    // Files left as they were, since their result was their own content.
    if (!dryRun && r.filesUnchanged > 0)
        line += std::to_string(r.filesUnchanged) + " unchanged, ";
    line += Count(r.replacements, "replacement", "replacements") + ", " +
            Count(r.filesNotFound, "file", "files") + " without the markers, " +
            Count(r.filesFailed, "error", "errors");
    return line;
}

class CliFields final : public RunFields {
public:
    RemovalOptions options;
    std::string folder;

    std::string startMarker() const override { return options.start; }
    std::string endMarker() const override { return options.end; }
    std::string resultsFolder() const override { return folder; }
    RemovalOptions removalOptions() const override { return options; }
};

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    CliFields fields;
    FileList list;
    auto help = [&] {
        out << kUsage << '\n' << kHelp;
        return Finish(out, err, kExitAllFound);
    };
    auto usageError = [&](const std::string& why) {
        err << "cleftwise-cli: " << why << '\n' << kUsage;
        return static_cast<int>(kExitBadInput);
    };

    // Files and folders in the order given; folders are scanned once --ext is known.
    struct Input {
        std::string path;
        bool folder = false;
    };
    std::vector<Input> inputs;
    std::string extension = "*";
    OutputNaming naming;
    bool keepTree = false;
    bool haveOut = false;
    bool haveBackup = false;
    RunMode mode = RunMode::Write;
    bool quiet = false;
    std::string colour = "auto";
    unsigned jobs = std::max(1u, environment.cores);

    if (args.empty()) {
        err << kUsage;
        return kExitBadInput;
    }
    bool filesOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!filesOnly && a == "-h")
            return help();
        if (filesOnly || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            inputs.push_back({a, false});
            continue;
        }
        if (a == "--") {
            filesOnly = true;
            continue;
        }
        std::string name = a;
        std::string value;
        bool inlineValue = false;
        if (auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        if (name == "--help" && !inlineValue) {
            return help();
        } else if (name == "--version" && !inlineValue) {
            out << "cleftwise-cli " << CLEFTWISE_VERSION << '\n';
            return Finish(out, err, kExitAllFound);
        } else if (name == "--remove-markers" && !inlineValue) {
            fields.options.removeMarkers = 1;
        } else if (name == "--line-break" && !inlineValue) {
            fields.options.lineBreak = 1;
        } else if (name == "--in-place" && !inlineValue) {
            naming.inPlace = true;
        } else if (name == "--keep-tree" && !inlineValue) {
            keepTree = true;
        } else if ((name == "--dry-run" || name == "--diff") && !inlineValue) {
            const RunMode wanted = name == "--diff" ? RunMode::Diff : RunMode::DryRun;
            if (mode != RunMode::Write && mode != wanted)
                return usageError("--dry-run and --diff do not go together");
            mode = wanted;
        } else if (name == "--quiet" && !inlineValue) {
            quiet = true;
        } else if (name == "--color" || name == "--colour") {
            if (!takeValue() || (value != "never" && value != "always" && value != "auto"))
                return usageError("option --color takes never, always or auto");
            colour = value;
        } else if (name == "--jobs") {
            if (!takeValue() || value.empty() || value.size() > 4 ||
                value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1)
                return usageError("option --jobs takes a number of files from 1 to 9999");
            jobs = static_cast<unsigned>(std::stoi(value));
        } else if (name == "--keep-times" && !inlineValue) {
            naming.write.keepTimes = true;
        } else if (name == "--backup") {
            if (!takeValue() || value.empty())
                return usageError("option --backup needs a value");
            if (value.find(kSeparator) != std::string::npos || value.find('/') != std::string::npos)
                return usageError("the --backup suffix must not hold a folder separator");
            naming.write.backupSuffix = value;
            haveBackup = true;
        } else if (name == "--start" || name == "--end" || name == "--out" || name == "--replace" ||
                   name == "--folder" || name == "--ext") {
            if (!takeValue())
                return usageError("option " + name + " needs a value");
            if (name == "--start")
                fields.options.start = value;
            if (name == "--end")
                fields.options.end = value;
            if (name == "--out") {
                fields.folder = value;
                haveOut = true;
            }
            if (name == "--replace")
                fields.options.replacement = value;
            if (name == "--folder")
                inputs.push_back({value, true});
            if (name == "--ext" && value.empty())
                return usageError("option --ext needs a value");
            if (name == "--ext")
                extension = value;
        } else {
            return usageError("unknown option " + a);
        }
    }

    if (naming.inPlace && haveOut)
        return usageError("--in-place writes every file over itself: it takes no --out");
    if (naming.inPlace && keepTree)
        return usageError("--keep-tree needs a results folder: it does not go with --in-place");
    if (haveBackup && !naming.inPlace)
        return usageError("--backup goes with --in-place");

    for (const auto& input : inputs) {
        if (input.folder && !IsFolder(input.path)) {
            return usageError("folder does not exist: " + input.path);
        }
    }

    StreamDialogs dialogs(out, err);
    NoYield noYield;
    PlainPointerState pointer;

    // Each folder adds its files as "Add All Files In Folder" does. With
    // --keep-tree a row keeps its path below its folder for its result.
    std::vector<std::string> belowResults;
    for (const auto& input : inputs) {
        if (!input.folder) {
            list.AppendListRow(input.path);
            belowResults.push_back(FileNameOfPath(input.path));
            continue;
        }
        Steps steps(dialogs, location::kPushButton5Click);
        AddFolderTree(list, NormaliseChosenFolder(input.path), PatternForExtension(extension),
                      ScanServices{RealFileSystem(), noYield, dialogs}, steps);
        const std::string root = CleanPath(NormaliseChosenFolder(input.path) + kSeparator);
        for (std::size_t row = belowResults.size() + 1; row <= list.rowCount(); ++row) {
            const std::string& path = list.rowText(row);
            belowResults.push_back(path.compare(0, root.size(), root) == 0
                                       ? path.substr(root.size())
                                       : FileNameOfPath(path));
        }
    }
    if (keepTree) {
        naming.pathBelowResults = [&](std::size_t row, const std::string& input) {
            return row <= belowResults.size() ? belowResults[row - 1] : FileNameOfPath(input);
        };
    }
    // A script's user sees every row that was not written.
    naming.listedRows = std::numeric_limits<std::size_t>::max();
    const bool useColour = colour == "always" || (colour == "auto" && environment.outIsTerminal);
    DryRunPrinter printer(out, err, mode == RunMode::Diff, useColour);
    RunServices services{dialogs, noYield, pointer};
    services.naming = naming;
    services.mode = mode;
    services.jobs = jobs;
    if (mode != RunMode::Write)
        services.observer = &printer;
    RunResult result = RunRemoval(list, fields, services);
    switch (result.outcome) {
        case RunResult::Outcome::Done:
            break;
        default:
            return kExitBadInput;
    }
    if (!quiet)
        err << SummaryLine(result, mode != RunMode::Write) << '\n';
    int status = kExitAllFound;
    if (result.errorReports > 0 || dialogs.reports > 0 || result.filesNotWritten > 0 ||
        result.filesFailed > 0)
        status = kExitErrorReported;
    else if (result.filesNotFound > 0)
        status = kExitSomeNotFound;
    return Finish(out, err, status);
}

}  // namespace cleftwise
