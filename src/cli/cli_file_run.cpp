#include "cli/cli_file_run.h"

#include <cerrno>
#include <functional>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/cli_usage.h"
#include "cli/reading_buffer.h"
#include "diff/text_diff.h"
#include "filelist/file_list.h"
#include "filelist/paths.h"
#include "files/byte_file.h"
#include "files/fs.h"
#include "files/native_path.h"
#include "folders/folder_commands.h"
#include "folders/folder_scan.h"
#include "folders/folder_walk.h"
#include "folders/scan_filter.h"
#include "run/run.h"

namespace cleftwise {

namespace {

// The run's messages on the command line, on standard error in its own
// words. The run's checks are worded from its outcome (FileRun), and its
// last words ("Done.") are left out: standard output is for results. The
// rows that are not written are named one a line as their turn comes
// (RowPrinter), and a run stopped since standard output's reader has gone
// says nothing.
class StreamDialogs final : public Dialogs {
public:
    StreamDialogs(std::ostream& out, std::ostream& err, const MessageNames& names, bool quiet,
                  bool verbose)
        : out_(out), err_(err), names_(names), quiet_(quiet), verbose_(verbose) {}

    void showMessage(const std::string& text) override {
        if (text == kDoneMessage || text == kNoFilesMessage || text == kNoFolderMessage ||
            text == kNoMarkersMessage || text.rfind(kNotWrittenMessage, 0) == 0 ||
            (!out_ && text.rfind("Stopped.", 0) == 0))
            return;
        if (text.rfind(kNotFoundPrefix, 0) == 0) {
            // --verbose says it with the parts as the row ends (RowPrinter).
            if (!quiet_ && !verbose_)
                Say(err_, NotFoundLine(Quoted(text.substr(kNotFoundPrefix.size()))));
            return;
        }
        Say(err_, names_.line(text));
    }
    bool askYesNo(const std::string&) override { return false; }
    std::string inputBox(const std::string&, const std::string&) override { return {}; }
    FileOpenAnswer openFiles(const FileOpenRequest&) override { return {}; }
    std::string chooseFolder(const std::string&, const std::string&) override { return {}; }
    void showErrorReport(const ErrorReport& report) override {
        ++reports;
        Say(err_, ReportLine(report, names_, verbose_));
    }

    int reports = 0;

private:
    std::ostream& out_;
    std::ostream& err_;
    const MessageNames& names_;
    bool quiet_;
    bool verbose_;
};

// Follows the rows of a run: a file left out as binary is told as its turn
// comes; a dry run prints one line a row on standard output, a diff run the
// diff on standard output and anything else on standard error; a run that
// writes names each row it does not write on standard error (unless
// quiet). A reader of standard output that has gone ends the run.
class RowPrinter final : public RunObserver {
public:
    RowPrinter(std::ostream& out, std::ostream& err, RunMode mode, bool colour, bool quiet,
               bool verbose, const MessageNames& names,
               std::function<void(const std::string&)> binary)
        : out_(out),
          err_(err),
          mode_(mode),
          colour_(colour),
          quiet_(quiet),
          verbose_(verbose),
          names_(names),
          binary_(std::move(binary)) {}

    bool stopRequested() override { return !out_; }

    HunkSink* diffFor(std::size_t, const std::string& input) override {
        writer_.emplace(out_, input, colour_, true);
        return &*writer_;
    }
    void rowDone(std::size_t, const RowOutcome& row) override {
        if (verbose_ && !row.found && !row.binary)
            Say(err_, NotFoundLine(Quoted(row.input), row.partsWithoutMarkers));
        if (row.binary)
            binary_(row.input);
        else if (mode_ == RunMode::DryRun)
            out_ << DryRunLine(row, names_) << '\n';
        else if (mode_ == RunMode::Diff && (row.notWritten || !row.error.empty() || !row.found))
            Say(err_, DryRunLine(row, names_));
        else if (mode_ == RunMode::Write && row.notWritten && !quiet_)
            Say(err_, "not written: " + QuotedName(row.input) + " (" + names_.line(row.why) + ")");
        writer_.reset();
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    RunMode mode_;
    bool colour_;
    bool quiet_;
    bool verbose_;
    const MessageNames& names_;
    std::function<void(const std::string&)> binary_;
    std::optional<UnifiedDiffWriter> writer_;
};

// A name of a --files-from list as its path below --out with --keep-tree:
// the same relative path with its "." folders left out and each ".." taking
// back the folder before it ("./a/../b/x" -> "b/x"); empty for a name that
// is absolute, that climbs out of the tree with "..", or that names the
// tree itself, which have no place below --out.
std::string RelativeBelow(const std::string& name) {
    auto separator = [](char c) { return c == '/' || c == kSeparator; };
    if (name.empty() || separator(name[0]) || (name.size() > 1 && name[1] == ':'))
        return {};
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t end = at;
        while (end < name.size() && !separator(name[end]))
            ++end;
        std::string part = name.substr(at, end - at);
        if (part == "..") {
            if (parts.empty())
                return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        at = end + 1;
    }
    std::string below;
    for (const std::string& part : parts) {
        if (!below.empty())
            below += kSeparator;
        below += part;
    }
    return below;
}

// Why a --files-from list can't be used: a usage error (exit 2) when it
// can't be opened or holds what is no name, an error (exit 3) when reading
// it failed.
struct ListProblem {
    std::string why;
    bool readFailed = false;
};

// Reads the names of a --files-from list ("-": the given standard input):
// one per line, or with nul each ended by a NUL byte; the last may lack its
// end, and empty names are passed over. Names are bytes: a line's carriage
// return is part of its name. A read that fails fails the whole list: no
// name of a list read in part is used.
ListProblem ReadNameList(const std::string& path, bool nul, std::istream* standardInput,
                         std::vector<std::string>& names) {
    ByteFile file;
    std::optional<ReadingBuffer> fileBuffer;
    std::optional<std::istream> fileStream;
    std::istream* in = standardInput;
    const std::string list = path == "-" ? std::string("the --files-from list on standard input")
                                         : "the --files-from list " + QuotedName(path);
    if (path != "-") {
        if (!file.openRead(path))
            return {"cannot read " + list + ": " + ReadFailureReason(errno)};
        fileBuffer.emplace(
            [&file](char* data, std::size_t size) { return file.readFull(data, size); }, list);
        fileStream.emplace(&*fileBuffer);
        in = &*fileStream;
    } else if (in == nullptr) {
        return {"no standard input for --files-from -"};
    }
    const char end = nul ? '\0' : '\n';
    std::string name;
    try {
        ReadFailuresThrow throwing(*in);
        while (std::getline(*in, name, end)) {
            if (!nul && name.find('\0') != std::string::npos) {
                names.clear();
                return {list + " holds a NUL byte: give -0 for a list of NUL-ended names"};
            }
            if (!name.empty())
                names.push_back(std::move(name));
        }
    } catch (...) {
        names.clear();
        return {ReadFailure(list), true};
    }
    return {};
}

// A run over files: the rows the inputs make, the removal run over them and
// its summary. Returns the exit code.
class FileRun {
public:
    FileRun(CliRequest& request, bool useColour, std::ostream& out, std::ostream& err,
            const CliEnvironment& environment)
        : r_(request),
          useColour_(useColour),
          out_(out),
          err_(err),
          environment_(environment),
          dialogs_(out, err, messageNames_, request.quiet, request.verbose) {
        // Names the messages may hold, quoted wherever they are printed.
        messageNames_.add(r_.fields.folder);
        messageNames_.add(CleanPath(r_.fields.folder));
        for (const auto& input : r_.inputs) {
            if (input.kind == InputKind::Folder)
                messageNames_.add(input.path);
        }
    }

    int run() {
        if (std::optional<int> exit = collectRows())
            return *exit;
        // Folders and lists that held no file: nothing to do, as xargs -r and
        // tar -T /dev/null do nothing, once the results folder and the markers
        // pass the run's checks. Named FILEs always make rows.
        if (rows_.empty() && !r_.inputs.empty())
            return nothingToDo();
        return runRows();
    }

private:
    // Each row with its path below the results folder (for --keep-tree).
    struct Row {
        std::string path;
        std::string below;
    };

    int usageError(const std::string& why) { return UsageError(err_, why); }

    // What was left out, as it is met; folders are named with their separator.
    void leftOut(const std::string& path, LeftOutReason reason) {
        (IsFolderReason(reason) ? foldersLeftOut_ : filesLeftOut_) += 1;
        // A folder that can't be listed may hold files the run was meant
        // to edit: an error, whatever else is asked.
        if (reason == LeftOutReason::Unreadable) {
            ++foldersUnread_;
            Say(err_, QuotedName(CleanPath(path)) + ": " + std::string(LeftOutText(reason)));
            return;
        }
        if (r_.verbose) {
            Say(err_, "left out: " + QuotedName(CleanPath(path)) + " (" +
                          std::string(LeftOutText(reason)) + ")");
        }
    }

    std::optional<int> collectRows() {
        for (const auto& input : r_.inputs) {
            if (input.kind == InputKind::File) {
                rows_.push_back({input.path, FileNameOfPath(input.path)});
            } else if (input.kind == InputKind::FileList) {
                if (std::optional<int> exit = addListedFiles(input.path))
                    return exit;
            } else {
                addFolderFiles(input.path);
            }
        }
        return std::nullopt;
    }

    std::optional<int> addListedFiles(const std::string& list) {
        std::vector<std::string> names;
        const ListProblem problem = ReadNameList(list, r_.nullNames, environment_.in, names);
        if (problem.readFailed) {
            Say(err_, AsClause(problem.why));
            return kExitErrorReported;
        }
        if (!problem.why.empty())
            return usageError(problem.why);
        for (std::string& name : names) {
            std::string below = FileNameOfPath(name);
            if (r_.keepTree) {
                below = RelativeBelow(name);
                if (below.empty()) {
                    return usageError(
                        "--keep-tree puts each listed file at its relative name "
                        "below --out, and " +
                        Quoted(name) + " leaves the tree (absolute, or out by ..)");
                }
            }
            rows_.push_back({std::move(name), std::move(below)});
        }
        return std::nullopt;
    }

    // Each folder adds its files as find walks it, within the filters.
    // With --keep-tree a row keeps its path below its folder.
    void addFolderFiles(const std::string& given) {
        const std::string folder = NormaliseChosenFolder(given);
        TreeFilter filter(folder, r_.rules, [this](const std::string& path, LeftOutReason reason) {
            leftOut(path, reason);
        });
        std::vector<std::string> found;
        WalkRules rules{{}, r_.hidden};
        for (const std::string& extension : r_.extensions)
            rules.patterns.push_back(PatternForExtension(extension));
        if (rules.patterns.empty())
            rules.patterns.push_back(PatternForExtension("*"));
        WalkFolderTree(folder, rules, RealFileSystem(), filter, found);
        std::string root = folder;
        if (root.empty() || root.back() != kSeparator)
            root += kSeparator;
        for (std::string& path : found) {
            std::string below = path.substr(root.size());
            rows_.push_back({std::move(path), std::move(below)});
        }
    }

    int nothingToDo() {
        if (!r_.naming.inPlace && !IsFolder(r_.fields.folder))
            return NoResultsFolder(err_, r_.fields.folder);
        if (std::optional<int> exit = CheckMarkers(r_.fields.options, err_))
            return *exit;
        if (foldersUnread_ > 0)
            return kExitErrorReported;
        if (!r_.quiet) {
            std::string line = "no file to work on";
            if (filesLeftOut_ > 0)
                line += ": " + Count(filesLeftOut_, "file", "files") + " left out";
            Say(err_, line);
        }
        return kExitAllFound;
    }

    int runRows() {
        // A binary file is told as the run reads it, once: a pipe's bytes are
        // read by the transform or by nothing.
        OutputNaming& naming = r_.naming;
        naming.write.skipBinary = r_.skipBinary;
        FileList list;
        std::vector<std::string> belowResults;
        for (Row& row : rows_) {
            list.AppendListRow(std::move(row.path));
            belowResults.push_back(std::move(row.below));
        }
        if (r_.keepTree) {
            naming.pathBelowResults = [&](std::size_t row, const std::string& input) {
                return row <= belowResults.size() ? belowResults[row - 1] : FileNameOfPath(input);
            };
        }
        // A script's user sees every row that was not written.
        naming.listedRows = std::numeric_limits<std::size_t>::max();
        for (std::size_t i = 1; i <= list.rowCount(); ++i) {
            const std::string& input = list.rowText(i);
            const std::string output = OutputPathFor(r_.fields.folder, input, naming, i);
            messageNames_.add(input);
            messageNames_.add(output);
            messageNames_.add(output.substr(0, output.find_last_of(kSeparator)));
        }
        RowPrinter printer(out_, err_, r_.mode, useColour_, r_.quiet, r_.verbose, messageNames_,
                           [&](const std::string& path) { leftOut(path, LeftOutReason::Binary); });
        RunServices services{dialogs_, noYield_, pointer_};
        services.naming = naming;
        // Inputs are replaced only in place; the window asks instead.
        if (!naming.inPlace)
            services.naming.write.ownInputHint = "only --in-place replaces inputs";
        services.mode = r_.mode;
        services.jobs = r_.jobs;
        services.chunkThreads = r_.jobs;
        services.observer = &printer;
        RunResult result = RunRemoval(list, r_.fields, services);
        switch (result.outcome) {
            case RunResult::Outcome::Done:
                break;
            case RunResult::Outcome::Stopped:
                // Standard output's reader has gone.
                return FinishOutput(out_, err_, kExitErrorReported, environment_);
            case RunResult::Outcome::NoFiles:
                return usageError(
                    "no file to work on: name a FILE, a --folder or a --files-from list");
            case RunResult::Outcome::NoFolder:
                return NoResultsFolder(err_, r_.fields.folder);
            case RunResult::Outcome::NoMarkers:
                return CheckMarkers(r_.fields.options, err_).value_or(kExitBadInput);
            default:
                return kExitBadInput;
        }
        return summarise(result);
    }

    int summarise(const RunResult& result) {
        // Whether standard output took everything (a dry run's lines, a
        // diff) decides what comes next: a reader that has gone gets no
        // summary.
        if (!out_.flush())
            return FinishOutput(out_, err_, kExitErrorReported, environment_);
        // Rows of a file listed twice for the same result are no error: quiet
        // counts only the others.
        if (r_.quiet && result.filesNotWritten > 0) {
            Say(err_, Count(result.filesNotWritten, "file", "files") +
                          " not written: each result would replace another file's result or a "
                          "file a later row reads");
        }
        if (!r_.quiet) {
            std::string line = SummaryLine(result, r_.mode != RunMode::Write);
            if (filesLeftOut_ > 0)
                line += ", " + Count(filesLeftOut_, "file", "files") + " left out";
            if (foldersLeftOut_ > 0)
                line += ", " + Count(foldersLeftOut_, "folder", "folders") + " left out";
            Say(err_, line);
        }
        int status = kExitAllFound;
        if (result.errorReports > 0 || dialogs_.reports > 0 || result.filesNotWritten > 0 ||
            result.filesFailed > 0 || foldersUnread_ > 0)
            status = kExitErrorReported;
        else if (result.filesNotFound > 0)
            status = kExitSomeNotFound;
        return FinishOutput(out_, err_, status, environment_);
    }

    CliRequest& r_;
    const bool useColour_;
    std::ostream& out_;
    std::ostream& err_;
    const CliEnvironment& environment_;
    MessageNames messageNames_;
    StreamDialogs dialogs_;
    NoYield noYield_;
    PlainPointerState pointer_;
    std::size_t filesLeftOut_ = 0;
    std::size_t foldersLeftOut_ = 0;
    std::size_t foldersUnread_ = 0;  // folders that could not be listed
    std::vector<Row> rows_;
};

}  // namespace

int RunFiles(CliRequest& request, bool useColour, std::ostream& out, std::ostream& err,
             const CliEnvironment& environment) {
    return FileRun(request, useColour, out, err, environment).run();
}

}  // namespace cleftwise
