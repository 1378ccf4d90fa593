#include "cli/cli.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "cli/cli_options.h"
#include "cli/reading_buffer.h"
#include "diff/text_diff.h"
#include "filelist/file_list.h"
#include "filelist/paths.h"
#include "files/byte_file.h"
#include "files/fs.h"
#include "files/native_path.h"
#include "files/spill_file.h"
#include "folders/folder_commands.h"
#include "folders/folder_scan.h"
#include "folders/folder_walk.h"
#include "folders/scan_filter.h"
#include "run/run.h"

namespace cleftwise {

namespace {

constexpr std::string_view kUsage =
    "Usage: cleftwise-cli --start X --end Y --out DIR [--replace T]\n"
    "                     [--remove-markers] [--line-break] [--folder DIR]...\n"
    "                     [--ext EXT] [--keep-tree] [--keep-times]\n"
    "                     [--dry-run | --diff] [--jobs N] [--quiet] [--] FILE...\n"
    "       cleftwise-cli --start X --end Y --in-place [--backup SUFFIX] [options]\n"
    "                     FILE...\n"
    "       cleftwise-cli --start X --end Y [options] --files-from FILE|- [-0] ...\n"
    "       cleftwise-cli --start X --end Y [options] < INPUT > OUTPUT\n";

constexpr std::string_view kTryHelp = "Try 'cleftwise-cli --help' for more information.\n";

constexpr std::string_view kHelpIntro =
    "Removes the text between a start marker X and the next end marker Y in every\n"
    "FILE and writes each result under the same name into the folder DIR.\n"
    "With no FILE, --folder or --files-from, and neither --out nor --in-place, it\n"
    "reads standard input (not a terminal) and writes the result to standard\n"
    "output. Before --, every word that begins with - is an option.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kHelpEnd =
    "\n"
    "Exit codes:\n"
    "  0    every file held the markers (or there was no file to work on)\n"
    "  1    some file had a 64 KiB part without both markers: such a part is\n"
    "       left as it was, other parts of the file may still have changed\n"
    "       (--verbose names the parts)\n"
    "  2    bad input or usage; nothing was read or written\n"
    "  3    an error was printed: a file, standard input or a --files-from list\n"
    "       could not be read, a file could not be written, a file was not\n"
    "       written since its result would replace another file's result or a\n"
    "       later file, or standard output could not be written\n"
    "  141  standard output's reader has gone (| head): the rest is not printed\n"
    "\n"
    "A result replaces its file only when complete; links are written through.\n"
    "Standard output carries results only: the filtered text, the diff, the dry\n"
    "run's lines. Messages go to standard error, one \"cleftwise-cli: \" line\n"
    "each: a file without the markers, an error (with --verbose also where it\n"
    "happened), and after a run over files a summary: the files written, the\n"
    "replacements, the files without the markers, the errors, and what the\n"
    "folder walk, the filters and --skip-binary left out. In filter mode only\n"
    "errors are printed.\n"
    "Colours: NO_COLOR (set to any text) or TERM=dumb turn --color=auto off.\n"
    "Memory: one 64 KiB chunk and the texts removed so far, of which at most\n"
    "64 MiB stay in memory (the rest go to an unnamed temporary file in TMPDIR,\n"
    "else /tmp), with about 25 bytes for each distinct text.\n"
    "\n"
    "See cleftwise-cli(1) for examples.\n";

constexpr std::string_view kPrefix = "cleftwise-cli: ";

// Writes one message: "cleftwise-cli: ", the text and a line feed, flushed at
// once, so that the line goes out whole in one write.
void Say(std::ostream& err, std::string_view text) {
    std::string line;
    line.reserve(kPrefix.size() + text.size() + 1);
    line.append(kPrefix).append(text).append(1, '\n');
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
}

// A description that the run words as a sentence ("Cannot open a.txt: ...")
// as the clause after "cleftwise-cli: " ("cannot open a.txt: ...").
std::string AsClause(std::string text) {
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Ends the program's output: a result that could not be written (a full
// disk) must not look like success to the calling script. A reader that has
// gone (| head) took what it wanted: the program ends silently with the
// status of a writer that SIGPIPE ended, as every filter does.
int Finish(std::ostream& out, std::ostream& err, int status, const CliEnvironment& environment) {
    out.flush();
    if (out)
        return status;
    const int failure = environment.outputFailure ? environment.outputFailure() : 0;
    if (failure == EPIPE)
        return kExitClosedPipe;
    std::string line = "cannot write to standard output";
    if (failure != 0)
        line += ": " + std::generic_category().message(failure);
    Say(err, line);
    return kExitErrorReported;
}

bool IsControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 32 || b == 127;
}

// Appends a byte as a C escape: \n, \t, \r, \", \\ or \xhh.
void AppendEscaped(std::string& out, char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default: {
            const auto b = static_cast<unsigned char>(c);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
}

// A name in double quotes with C escapes for its control bytes, quotes and
// backslashes.
std::string DoubleQuoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (IsControl(c) || c == '"' || c == '\\')
            AppendEscaped(out, c);
        else
            out += c;
    }
    return out + "\"";
}

// A name for standard error: as it is, or double-quoted when it holds a
// control byte (a line feed would split the line) or a quote.
std::string QuotedName(const std::string& name) {
    if (std::none_of(name.begin(), name.end(), [](char c) { return IsControl(c) || c == '"'; }))
        return name;
    return DoubleQuoted(name);
}

// A name in a message: in single quotes ('a b.txt'), or double-quoted when
// it holds a control byte or a single quote.
std::string Quoted(const std::string& name) {
    if (std::none_of(name.begin(), name.end(), [](char c) { return IsControl(c) || c == '\''; }))
        return "'" + name + "'";
    return DoubleQuoted(name);
}

// A text meant as one line, with each control byte left in it escaped.
std::string ControlsEscaped(const std::string& text) {
    if (std::none_of(text.begin(), text.end(), IsControl))
        return text;
    std::string out;
    for (char c : text) {
        if (IsControl(c))
            AppendEscaped(out, c);
        else
            out += c;
    }
    return out;
}

// The names that the run's messages may hold and that hold a control byte:
// printed as they are, a line feed in one would start a line of its own
// ("cleftwise-cli: 9 files written, 0 errors"). The command line prints
// them quoted, as QuotedName does, in every message.
class MessageNames {
public:
    void add(const std::string& name) {
        if (std::any_of(name.begin(), name.end(), IsControl) && known_.insert(name).second) {
            names_.push_back(name);
            sorted_ = false;
        }
    }

    // The text with each known name in it quoted. Longer names go first: a
    // quoted name holds no control byte, so no shorter name is found in it.
    std::string quoted(std::string text) const {
        if (names_.empty())
            return text;
        if (!sorted_) {
            std::stable_sort(
                names_.begin(), names_.end(),
                [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
            sorted_ = true;
        }
        for (const std::string& name : names_) {
            std::string quotedName;
            for (std::size_t at = text.find(name); at != std::string::npos;
                 at = text.find(name, at + quotedName.size())) {
                if (quotedName.empty())
                    quotedName = QuotedName(name);
                text.replace(at, name.size(), quotedName);
            }
        }
        return text;
    }

    // A description meant as one line (an error, a reason): its names
    // quoted, and any other control byte (the target of a link, say)
    // escaped.
    std::string line(const std::string& text) const { return ControlsEscaped(quoted(text)); }

private:
    mutable std::vector<std::string> names_;
    mutable bool sorted_ = true;
    std::unordered_set<std::string> known_;
};

// The line for an input in which the markers were not found; with --verbose
// the parts (64 KiB chunks) that lacked one follow, which were left as they
// were ("bytes 0-65535, 131072-140000").
std::string NotFoundLine(const std::string& shownName, const ByteRanges& parts = {}) {
    std::string line = "markers not found in " + shownName;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        line += i == 0 ? ": bytes " : ", ";
        line += std::to_string(parts[i].first) + "-" + std::to_string(parts[i].second);
    }
    if (!parts.empty())
        line += " left as they were";
    return line;
}

// What a run that met an error in one of its steps says: the description,
// naming the file and the reason; --verbose adds the step as the error
// report gives it ("in Snipwell2021/08/31.Main.ConvertFilesFSORemove at line
// 108").
std::string ReportLine(const ErrorReport& report, const MessageNames& names, bool verbose) {
    std::string line = AsClause(names.line(report.description));
    if (verbose)
        line += " (" + report.location + "at line " + std::to_string(report.step) + ")";
    return line;
}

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

// Counts with their noun: "1 file", "2 files".
std::string Count(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What a dry run prints for one row, or what a diff run says beside the diff.
std::string DryRunLine(const RowOutcome& row, const MessageNames& names) {
    std::string line = QuotedName(row.input) + ": ";
    if (row.notWritten)
        return line + "not written: " + names.line(row.why);
    if (!row.error.empty())
        return line + "error: " + names.line(row.error);
    line += Count(row.replacements, "replacement", "replacements") + ", " +
            std::to_string(row.bytesBefore) + " -> " + std::to_string(row.bytesAfter) + " bytes";
    if (!row.found)
        line += "; lacks the markers";
    return line;
}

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
        writer_.emplace(out_, input, colour_);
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

std::string SummaryLine(const RunResult& r, bool dryRun) {
    std::string line;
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

// Makes a stream pass on what its buffer throws when a read fails, for as
// long as it lives, instead of only turning bad.
class ReadFailuresThrow {
public:
    explicit ReadFailuresThrow(std::istream& in) : in_(in), mask_(in.exceptions()) {
        in_.exceptions(mask_ | std::ios::badbit);
    }
    ~ReadFailuresThrow() {
        try {
            in_.exceptions(mask_);
        } catch (...) {
            // A bad stream with the old mask: nothing is read from it again.
        }
    }
    ReadFailuresThrow(const ReadFailuresThrow&) = delete;
    ReadFailuresThrow& operator=(const ReadFailuresThrow&) = delete;

private:
    std::istream& in_;
    std::ios::iostate mask_;
};

// Why reading failed, from the exception being handled: a ReadError says it
// in full; anything else is put after "Cannot read " and the input's name.
std::string ReadFailure(std::string_view what) {
    try {
        throw;
    } catch (const ReadError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return "Cannot read " + std::string(what) + ": " + e.what();
    } catch (...) {
        return "Cannot read " + std::string(what);
    }
}

// A name of a --files-from list as its path below --out with --keep-tree:
// the same relative path without its "." folders ("./a/b" -> "a/b"); empty
// for a name that is absolute or has a ".." folder, which has no place
// below --out.
std::string RelativeBelow(const std::string& name) {
    auto separator = [](char c) { return c == '/' || c == kSeparator; };
    if (name.empty() || separator(name[0]) || (name.size() > 1 && name[1] == ':'))
        return {};
    std::string below;
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t end = at;
        while (end < name.size() && !separator(name[end]))
            ++end;
        const std::string part = name.substr(at, end - at);
        if (part == "..")
            return {};
        if (!part.empty() && part != ".") {
            if (!below.empty())
                below += kSeparator;
            below += part;
        }
        at = end + 1;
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

struct FilterRequest {
    RemovalOptions options;
    RunMode mode = RunMode::Write;
    // A filter is silent but for errors; verbose adds the summary line.
    bool verbose = false;
    bool colour = false;
};

// A usage error is one line, and where to read more, in one write.
int UsageError(std::ostream& err, const std::string& why) {
    const std::string text = std::string(kPrefix) + why + "\n" + std::string(kTryHelp);
    err.write(text.data(), static_cast<std::streamsize>(text.size()));
    err.flush();
    return static_cast<int>(kExitBadInput);
}

// The markers are checked before any file is read: an empty one is refused.
std::optional<int> CheckMarkers(const RemovalOptions& options, std::ostream& err) {
    const bool noStart = options.start.empty();
    const bool noEnd = options.end.empty();
    if (noStart && noEnd)
        return UsageError(err, "no markers: give --start X and --end Y, of one byte or more each");
    if (noStart)
        return UsageError(err, "no start marker: give --start X, of one byte or more");
    if (noEnd)
        return UsageError(err, "no end marker: give --end Y, of one byte or more");
    return std::nullopt;
}

// The results folder named by --out is not there: nothing was written.
int NoResultsFolder(std::ostream& err, const std::string& folder) {
    Say(err, "cannot write results into " + Quoted(folder) + ": no such folder (--out)");
    return static_cast<int>(kExitBadInput);
}

// How messages name standard input, and a diff's headers.
constexpr std::string_view kStandardInputName = "(standard input)";
constexpr std::string_view kStandardInputPath = "-";

// Filter mode: standard input, chunk by chunk as a file is read, to standard
// output (a dry run prints its line instead, a diff run the diff). Memory
// stays one chunk, its result and the engine's pieces, however long the
// stream. Returns the exit code.
int RunFilter(const FilterRequest& request, std::istream& in, std::ostream& out,
              std::ostream& err) {
    if (std::optional<int> exit = CheckMarkers(request.options, err))
        return *exit;
    Remover remover(request.options);
    SpillPiecesToFile(remover);
    std::optional<UnifiedDiffWriter> writer;
    std::optional<StreamingDiff> diff;
    if (request.mode == RunMode::Diff) {
        writer.emplace(out, std::string(kStandardInputPath), request.colour);
        diff.emplace(*writer);
    }
    RowOutcome row;
    row.input = kStandardInputName;
    std::vector<char> buffer(kChunkSize);
    std::string result;
    result.reserve(kChunkSize + kChunkSize / 4);
    try {
        while (true) {
            std::size_t got = 0;
            try {
                ReadFailuresThrow throwing(in);
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                got = static_cast<std::size_t>(in.gcount());
            } catch (...) {
                // A read that fails is no end: what came before is not all.
                row.error = ReadFailure("standard input");
                break;
            }
            if (got == 0)
                break;
            const std::string_view chunk(buffer.data(), got);
            result.clear();
            if (!remover.processChunk(chunk, result))
                AddPart(row.partsWithoutMarkers, row.bytesBefore, got);
            row.bytesBefore += got;
            row.bytesAfter += result.size();
            if (diff)
                diff->feed(chunk, result);
            else if (request.mode == RunMode::Write)
                out.write(result.data(), static_cast<std::streamsize>(result.size()));
            // A reader that has gone makes going on pointless; it is told
            // by the exit status alone.
            if (!out)
                return kExitErrorReported;
            if (got < buffer.size())
                break;
        }
        if (diff && row.error.empty())
            diff->finish();
    } catch (...) {
        row.error = "Cannot transform standard input: " + DescribeCurrentException();
    }
    if (!out.flush())
        return kExitErrorReported;
    row.found = remover.found();
    row.replacements = remover.stats().replacements;
    if (request.mode == RunMode::DryRun)
        out << DryRunLine(row, MessageNames()) << '\n';
    if (!row.error.empty()) {
        Say(err, AsClause(row.error));
        return kExitErrorReported;
    }
    if (!row.found && request.verbose)
        Say(err, NotFoundLine("standard input", row.partsWithoutMarkers));
    if (request.verbose) {
        Say(err,
            (request.mode == RunMode::Write ? "" : "dry run: ") + DryRunLine(row, MessageNames()));
    }
    return row.found ? kExitAllFound : kExitSomeNotFound;
}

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
    std::string extension = "*";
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
class ArgumentParser {
public:
    ArgumentParser(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const CliEnvironment& environment, CliRequest& request)
        : args_(args), out_(out), err_(err), environment_(environment), r_(request) {}

    std::optional<int> parse() {
        bool filesOnly = false;
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string& a = args_[i_];
            if (!filesOnly && a == "-h")
                return help();
            if (!filesOnly && a == "-0") {
                r_.nullNames = true;
                r_.nullGiven = true;
                continue;
            }
            if (filesOnly || a.empty() || a[0] != '-') {
                r_.inputs.push_back({a, InputKind::File});
                continue;
            }
            // Before "--" a word that starts with a dash is an option: one not
            // known is refused before anything is read or written.
            if (a == "-")
                return usageError(
                    "\"-\" is no FILE here: with no FILE standard input is read; "
                    "-- - names a file \"-\"");
            if (a.compare(0, 2, "--") != 0)
                return usageError("unknown option " + QuotedName(a) + " (-- makes it a FILE)");
            if (a == "--") {
                filesOnly = true;
                continue;
            }
            if (std::optional<int> exit = option(a))
                return exit;
        }
        return std::nullopt;
    }

private:
    // One option as written: "--name", "--name=value", or "--name" and the
    // next argument as its value.
    struct Option {
        std::string name;
        std::string value;
        bool inlineValue = false;
    };

    int usageError(const std::string& why) { return UsageError(err_, why); }

    int help() {
        out_ << kUsage << '\n' << kHelpIntro << OptionsHelp() << kHelpEnd;
        return Finish(out_, err_, kExitAllFound, environment_);
    }

    bool takeValue(Option& o) {
        if (o.inlineValue)
            return true;
        if (i_ + 1 >= args_.size())
            return false;
        o.value = args_[++i_];
        return true;
    }

    std::optional<int> option(const std::string& a) {
        Option o{a, {}, false};
        if (auto eq = a.find('='); eq != std::string::npos) {
            o.name = a.substr(0, eq);
            o.value = a.substr(eq + 1);
            o.inlineValue = true;
        }
        const CliOption* known = FindCliOption(o.name);
        if (known == nullptr || (known->value == OptionValue::None && o.inlineValue))
            return usageError("unknown option " + QuotedName(a));
        if (o.name == "--help") {
            return help();
        } else if (o.name == "--version") {
            out_ << "cleftwise-cli " << CLEFTWISE_VERSION << '\n';
            return Finish(out_, err_, kExitAllFound, environment_);
        } else if (o.name == "--completion") {
            const std::string script = takeValue(o) ? CompletionScript(o.value) : std::string();
            if (script.empty())
                return usageError("option --completion takes bash, zsh or fish");
            out_ << script;
            return Finish(out_, err_, kExitAllFound, environment_);
        }
        if (flag(o.name))
            return std::nullopt;
        return setting(o);
    }

    // The options without a value: true when name is one.
    bool flag(const std::string& name) {
        if (name == "--remove-markers") {
            r_.fields.options.removeMarkers = 1;
        } else if (name == "--line-break") {
            r_.fields.options.lineBreak = 1;
        } else if (name == "--in-place") {
            r_.naming.inPlace = true;
        } else if (name == "--keep-tree") {
            r_.keepTree = true;
        } else if (name == "--quiet") {
            r_.quiet = true;
        } else if (name == "--verbose") {
            r_.verbose = true;
        } else if (name == "--null") {
            r_.nullNames = true;
            r_.nullGiven = true;
        } else if (name == "--hidden") {
            r_.hidden = true;
            r_.folderOnly = name;
        } else if (name == "--skip-binary") {
            r_.skipBinary = true;
        } else if (name == "--no-vcs-skip") {
            r_.rules.skipVersionControl = false;
            r_.folderOnly = name;
        } else if (name == "--keep-times") {
            r_.naming.write.keepTimes = true;
        } else {
            return false;
        }
        return true;
    }

    // The options whose value is checked on its own.
    std::optional<int> setting(Option& o) {
        const std::string& name = o.name;
        std::string& value = o.value;
        if (name == "--dry-run" || name == "--diff") {
            const RunMode wanted = name == "--diff" ? RunMode::Diff : RunMode::DryRun;
            if (r_.mode != RunMode::Write && r_.mode != wanted)
                return usageError("--dry-run and --diff do not go together");
            r_.mode = wanted;
        } else if (name == "--color" || name == "--colour") {
            // Alone it means auto; a value only comes after "=", so the next
            // argument is never taken for one.
            if (!o.inlineValue)
                value = "auto";
            if (value != "never" && value != "always" && value != "auto")
                return usageError("option --color takes never, always or auto");
            r_.colour = value;
        } else if (name == "--jobs") {
            if (!takeValue(o) || value.empty() || value.size() > 4 ||
                value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1)
                return usageError("option --jobs takes a number of files from 1 to 9999");
            r_.jobs = static_cast<unsigned>(std::stoi(value));
        } else if (name == "--backup") {
            if (!takeValue(o) || value.empty())
                return usageError("option --backup needs a value");
            if (value.find(kSeparator) != std::string::npos || value.find('/') != std::string::npos)
                return usageError("the --backup suffix must not hold a folder separator");
            r_.naming.write.backupSuffix = value;
            r_.haveBackup = true;
        } else {
            return valued(o);
        }
        return std::nullopt;
    }

    // The options with a value of their own.
    std::optional<int> valued(Option& o) {
        const std::string& name = o.name;
        const std::string& value = o.value;
        if (!takeValue(o))
            return usageError("option " + name + " needs a value");
        if (value.empty() && (name == "--ext" || name == "--files-from" || name == "--include" ||
                              name == "--exclude" || name == "--exclude-dir"))
            return usageError("option " + name + " needs a value");
        if (name == "--start")
            r_.fields.options.start = value;
        if (name == "--end")
            r_.fields.options.end = value;
        if (name == "--out") {
            r_.fields.folder = value;
            r_.haveOut = true;
        }
        if (name == "--replace")
            r_.fields.options.replacement = value;
        if (name == "--folder")
            r_.inputs.push_back({value, InputKind::Folder});
        if (name == "--files-from")
            r_.inputs.push_back({value, InputKind::FileList});
        if (name == "--ext" || name == "--include" || name == "--exclude" ||
            name == "--exclude-dir")
            r_.folderOnly = name;
        if (name == "--ext")
            r_.extension = value;
        if (name == "--include")
            r_.rules.include.push_back(value);
        if (name == "--exclude")
            r_.rules.exclude.push_back(value);
        if (name == "--exclude-dir")
            r_.rules.excludeDir.push_back(value);
        return std::nullopt;
    }

    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
    std::ostream& out_;
    std::ostream& err_;
    const CliEnvironment& environment_;
    CliRequest& r_;
};

// Options that do not go together, or that would do nothing: refused with a
// usage error.
std::optional<int> CheckCombinations(const CliRequest& r, std::ostream& err) {
    if (r.naming.inPlace && r.haveOut)
        return UsageError(err, "--in-place writes every file over itself: it takes no --out");
    if (r.naming.inPlace && r.keepTree)
        return UsageError(err,
                          "--keep-tree needs a results folder: it does not go with --in-place");
    // An option that would do nothing is not silently dropped.
    if (!r.folderOnly.empty() && !r.given(InputKind::Folder))
        return UsageError(
            err, r.folderOnly + " chooses among the files of a --folder, and there is none");
    if (r.nullGiven && !r.given(InputKind::FileList))
        return UsageError(err, "-0 reads the names of a --files-from list, and there is none");
    if (r.haveBackup && !r.naming.inPlace)
        return UsageError(err, "--backup goes with --in-place");
    return std::nullopt;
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
                        "--keep-tree keeps a name of a --files-from list "
                        "below --out, and " +
                        QuotedName(name) + " is not relative (or climbs out with ..)");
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
        WalkFolderTree(folder, WalkRules{PatternForExtension(r_.extension), r_.hidden},
                       RealFileSystem(), filter, found);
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
                return Finish(out_, err_, kExitErrorReported, environment_);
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
            return Finish(out_, err_, kExitErrorReported, environment_);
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
            result.filesFailed > 0)
            status = kExitErrorReported;
        else if (result.filesNotFound > 0)
            status = kExitSomeNotFound;
        return Finish(out_, err_, status, environment_);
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
    std::vector<Row> rows_;
};

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    if (args.empty()) {
        err.write(kUsage.data(), static_cast<std::streamsize>(kUsage.size()));
        err.flush();
        return kExitBadInput;
    }
    CliRequest r;
    r.jobs = std::max(1u, environment.cores);
    if (std::optional<int> exit = ArgumentParser(args, out, err, environment, r).parse())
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
        FilterRequest request{r.fields.options, r.mode, r.verbose, useColour};
        return Finish(out, err, RunFilter(request, *environment.in, out, err), environment);
    }
    // Files without a place for their results: --out was left off.
    if (!r.inputs.empty() && !r.haveOut && !r.naming.inPlace)
        return UsageError(err, "where do the results go? Give --out DIR, or --in-place");

    for (const auto& input : r.inputs) {
        if (input.kind == InputKind::Folder && !IsFolder(input.path)) {
            return UsageError(err, "folder does not exist: " + QuotedName(input.path));
        }
    }
    return FileRun(r, useColour, out, err, environment).run();
}

}  // namespace cleftwise
