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
    "Errors go to standard error as \"cleftwise-cli: \" lines; a file that cannot\n"
    "be read or written prints its error report. After a run that wrote files,\n"
    "\"Done. The files have been modified.\" goes to standard output and a\n"
    "summary line to standard error: the files written, the replacements, the\n"
    "files without the markers, the errors, and what the folder walk, the\n"
    "filters and --skip-binary left out. In filter mode only errors are printed.\n"
    "Colours: NO_COLOR (set to any text) or TERM=dumb turn --color=auto off.\n"
    "Memory: one 64 KiB chunk and the texts removed so far, of which at most\n"
    "64 MiB stay in memory (the rest go to an unnamed temporary file in TMPDIR,\n"
    "else /tmp), with about 25 bytes for each distinct text.\n"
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
    err << "cleftwise-cli: cannot write to standard output";
    if (failure != 0)
        err << ": " << std::generic_category().message(failure);
    err << '\n';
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

// A name for standard error: as it is, or in double quotes with C escapes
// when it holds a control byte (a line feed would split the line) or a quote.
std::string QuotedName(const std::string& name) {
    if (std::none_of(name.begin(), name.end(), [](char c) { return IsControl(c) || c == '"'; }))
        return name;
    std::string out = "\"";
    for (char c : name) {
        if (IsControl(c) || c == '"' || c == '\\')
            AppendEscaped(out, c);
        else
            out += c;
    }
    return out + "\"";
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

// The run's messages on the command line: its checks and "String not found
// in:" as the window words them, on standard error. "Done." is kept for the
// end, where the command line decides whether it is true; the rows that are
// not written are named one a line as their turn comes (RowPrinter), and a
// run stopped since standard output's reader has gone says nothing.
class StreamDialogs final : public Dialogs {
public:
    StreamDialogs(std::ostream& out, std::ostream& err, const MessageNames& names, bool quiet)
        : out_(out), err_(err), names_(names), quiet_(quiet) {}

    void showMessage(const std::string& text) override {
        if (text == kDoneMessage) {
            done = true;
        } else if (text.rfind(kNotFoundPrefix, 0) == 0) {
            if (!quiet_)
                err_ << kNotFoundPrefix << QuotedName(text.substr(kNotFoundPrefix.size())) << '\n';
        } else if (text.rfind(kNotWrittenMessage, 0) == 0 ||
                   (!out_ && text.rfind("Stopped.", 0) == 0)) {
            return;
        } else {
            err_ << names_.quoted(text) << '\n';
        }
    }
    bool askYesNo(const std::string&) override { return false; }
    std::string inputBox(const std::string&, const std::string&) override { return {}; }
    FileOpenAnswer openFiles(const FileOpenRequest&) override { return {}; }
    std::string chooseFolder(const std::string&, const std::string&) override { return {}; }
    void showErrorReport(const ErrorReport& report) override {
        ++reports;
        ErrorReport shown = report;
        shown.description = names_.line(report.description);
        err_ << TerminalLines(shown.text()) << '\n';
    }

    int reports = 0;
    // The run ended with "Done.".
    bool done = false;

private:
    std::ostream& out_;
    std::ostream& err_;
    const MessageNames& names_;
    bool quiet_;
};

// Counts with their noun: "1 file", "2 files".
std::string Count(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// --verbose's line for an input with parts that lacked a marker: which
// bytes were left as they were ("bytes 0-65535, 131072-140000").
std::string PartsLine(const std::string& shownName, const ByteRanges& parts) {
    std::string line =
        "cleftwise-cli: " + shownName + ": without both markers, left as they were: bytes ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            line += ", ";
        line += std::to_string(parts[i].first) + "-" + std::to_string(parts[i].second);
    }
    return line;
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
        if (verbose_ && !row.found && !row.partsWithoutMarkers.empty())
            err_ << PartsLine(QuotedName(row.input), row.partsWithoutMarkers) << '\n';
        if (row.binary)
            binary_(row.input);
        else if (mode_ == RunMode::DryRun)
            out_ << DryRunLine(row, names_) << '\n';
        else if (mode_ == RunMode::Diff && (row.notWritten || !row.error.empty() || !row.found))
            err_ << DryRunLine(row, names_) << '\n';
        else if (mode_ == RunMode::Write && row.notWritten && !quiet_)
            err_ << "cleftwise-cli: not written: " << QuotedName(row.input) << " ("
                 << names_.line(row.why) << ")\n";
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

// How messages name standard input, and a diff's headers.
constexpr std::string_view kStandardInputName = "(standard input)";
constexpr std::string_view kStandardInputPath = "-";

// Filter mode: standard input, chunk by chunk as a file is read, to standard
// output (a dry run prints its line instead, a diff run the diff). Memory
// stays one chunk, its result and the engine's pieces, however long the
// stream. Returns the exit code.
int RunFilter(const FilterRequest& request, std::istream& in, std::ostream& out,
              std::ostream& err) {
    if (request.options.start.empty() || request.options.end.empty()) {
        err << kNoMarkersMessage << '\n';
        return kExitBadInput;
    }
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
        err << "cleftwise-cli: " << row.error << '\n';
        return kExitErrorReported;
    }
    if (!row.found && request.verbose) {
        err << kNotFoundPrefix << kStandardInputName << '\n';
        if (!row.partsWithoutMarkers.empty())
            err << PartsLine(std::string(kStandardInputName), row.partsWithoutMarkers) << '\n';
    }
    if (request.verbose) {
        err << "cleftwise-cli: " << (request.mode == RunMode::Write ? "" : "dry run: ")
            << DryRunLine(row, MessageNames()) << '\n';
    }
    return row.found ? kExitAllFound : kExitSomeNotFound;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment) {
    CliFields fields;
    auto help = [&] {
        out << kUsage << '\n' << kHelpIntro << OptionsHelp() << kHelpEnd;
        return Finish(out, err, kExitAllFound, environment);
    };
    // A usage error is one line, and where to read more.
    auto usageError = [&](const std::string& why) {
        err << "cleftwise-cli: " << why << '\n' << kTryHelp;
        return static_cast<int>(kExitBadInput);
    };

    // Files, folders and file lists in the order given; folders are scanned
    // once --ext and the filters are known, lists read once -0 is.
    enum class InputKind { File, Folder, FileList };
    struct Input {
        std::string path;
        InputKind kind = InputKind::File;
    };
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
        if (!filesOnly && a == "-0") {
            nullNames = true;
            nullGiven = true;
            continue;
        }
        if (filesOnly || a.empty() || a[0] != '-') {
            inputs.push_back({a, InputKind::File});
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
        std::string name = a;
        std::string value;
        bool inlineValue = false;
        if (auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        const CliOption* option = FindCliOption(name);
        if (option == nullptr || (option->value == OptionValue::None && inlineValue))
            return usageError("unknown option " + QuotedName(a));
        auto takeValue = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        if (name == "--help") {
            return help();
        } else if (name == "--version") {
            out << "cleftwise-cli " << CLEFTWISE_VERSION << '\n';
            return Finish(out, err, kExitAllFound, environment);
        } else if (name == "--completion") {
            const std::string script = takeValue() ? CompletionScript(value) : std::string();
            if (script.empty())
                return usageError("option --completion takes bash, zsh or fish");
            out << script;
            return Finish(out, err, kExitAllFound, environment);
        } else if (name == "--remove-markers") {
            fields.options.removeMarkers = 1;
        } else if (name == "--line-break") {
            fields.options.lineBreak = 1;
        } else if (name == "--in-place") {
            naming.inPlace = true;
        } else if (name == "--keep-tree") {
            keepTree = true;
        } else if (name == "--dry-run" || name == "--diff") {
            const RunMode wanted = name == "--diff" ? RunMode::Diff : RunMode::DryRun;
            if (mode != RunMode::Write && mode != wanted)
                return usageError("--dry-run and --diff do not go together");
            mode = wanted;
        } else if (name == "--quiet") {
            quiet = true;
        } else if (name == "--verbose") {
            verbose = true;
        } else if (name == "--null") {
            nullNames = true;
            nullGiven = true;
        } else if (name == "--hidden") {
            hidden = true;
            folderOnly = name;
        } else if (name == "--skip-binary") {
            skipBinary = true;
        } else if (name == "--no-vcs-skip") {
            rules.skipVersionControl = false;
            folderOnly = name;
        } else if (name == "--color" || name == "--colour") {
            // Alone it means auto; a value only comes after "=", so the next
            // argument is never taken for one.
            if (!inlineValue)
                value = "auto";
            if (value != "never" && value != "always" && value != "auto")
                return usageError("option --color takes never, always or auto");
            colour = value;
        } else if (name == "--jobs") {
            if (!takeValue() || value.empty() || value.size() > 4 ||
                value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1)
                return usageError("option --jobs takes a number of files from 1 to 9999");
            jobs = static_cast<unsigned>(std::stoi(value));
        } else if (name == "--keep-times") {
            naming.write.keepTimes = true;
        } else if (name == "--backup") {
            if (!takeValue() || value.empty())
                return usageError("option --backup needs a value");
            if (value.find(kSeparator) != std::string::npos || value.find('/') != std::string::npos)
                return usageError("the --backup suffix must not hold a folder separator");
            naming.write.backupSuffix = value;
            haveBackup = true;
        } else {
            // The options with a value of their own.
            if (!takeValue())
                return usageError("option " + name + " needs a value");
            if (value.empty() &&
                (name == "--ext" || name == "--files-from" || name == "--include" ||
                 name == "--exclude" || name == "--exclude-dir"))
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
                inputs.push_back({value, InputKind::Folder});
            if (name == "--files-from")
                inputs.push_back({value, InputKind::FileList});
            if (name == "--ext" || name == "--include" || name == "--exclude" ||
                name == "--exclude-dir")
                folderOnly = name;
            if (name == "--ext")
                extension = value;
            if (name == "--include")
                rules.include.push_back(value);
            if (name == "--exclude")
                rules.exclude.push_back(value);
            if (name == "--exclude-dir")
                rules.excludeDir.push_back(value);
        }
    }

    if (naming.inPlace && haveOut)
        return usageError("--in-place writes every file over itself: it takes no --out");
    if (naming.inPlace && keepTree)
        return usageError("--keep-tree needs a results folder: it does not go with --in-place");
    // An option that would do nothing is not silently dropped.
    auto given = [&](InputKind kind) {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](const Input& input) { return input.kind == kind; });
    };
    if (!folderOnly.empty() && !given(InputKind::Folder))
        return usageError(folderOnly + " chooses among the files of a --folder, and there is none");
    if (nullGiven && !given(InputKind::FileList))
        return usageError("-0 reads the names of a --files-from list, and there is none");
    if (haveBackup && !naming.inPlace)
        return usageError("--backup goes with --in-place");

    const bool useColour = colour == "always" || (colour == "auto" && environment.outIsTerminal &&
                                                  !environment.colourOff);

    // Filter mode: standard input to standard output. Text is not typed
    // into it: a terminal there is told how to use it.
    const bool filterMode =
        inputs.empty() && !haveOut && !naming.inPlace && environment.in != nullptr;
    if (filterMode && environment.inIsTerminal)
        return usageError("standard input is a terminal: pipe text in, or name a FILE");
    if (filterMode) {
        if (keepTree || naming.write.keepTimes || skipBinary) {
            return usageError(std::string(keepTree                 ? "--keep-tree"
                                          : naming.write.keepTimes ? "--keep-times"
                                                                   : "--skip-binary") +
                              " works on files: it does not go with standard input");
        }
        FilterRequest request{fields.options, mode, verbose, useColour};
        return Finish(out, err, RunFilter(request, *environment.in, out, err), environment);
    }
    // Files without a place for their results: --out was left off.
    if (!inputs.empty() && !haveOut && !naming.inPlace)
        return usageError("where do the results go? Give --out DIR, or --in-place");

    for (const auto& input : inputs) {
        if (input.kind == InputKind::Folder && !IsFolder(input.path)) {
            return usageError("folder does not exist: " + QuotedName(input.path));
        }
    }

    // Names the messages may hold, quoted wherever they are printed.
    MessageNames messageNames;
    messageNames.add(fields.folder);
    messageNames.add(CleanPath(fields.folder));
    for (const auto& input : inputs) {
        if (input.kind == InputKind::Folder)
            messageNames.add(input.path);
    }
    StreamDialogs dialogs(out, err, messageNames, quiet);
    NoYield noYield;
    PlainPointerState pointer;

    // What was left out, as it is met; folders are named with their separator.
    std::size_t filesLeftOut = 0;
    std::size_t foldersLeftOut = 0;
    auto leftOut = [&](const std::string& path, LeftOutReason reason) {
        (IsFolderReason(reason) ? foldersLeftOut : filesLeftOut) += 1;
        if (verbose) {
            err << "cleftwise-cli: left out: " << QuotedName(CleanPath(path)) << " ("
                << LeftOutText(reason) << ")\n";
        }
    };

    // Each row with its path below the results folder (for --keep-tree).
    struct Row {
        std::string path;
        std::string below;
    };
    std::vector<Row> rows;
    for (const auto& input : inputs) {
        if (input.kind == InputKind::File) {
            rows.push_back({input.path, FileNameOfPath(input.path)});
            continue;
        }
        if (input.kind == InputKind::FileList) {
            std::vector<std::string> names;
            const ListProblem problem = ReadNameList(input.path, nullNames, environment.in, names);
            if (problem.readFailed) {
                err << "cleftwise-cli: " << problem.why << '\n';
                return kExitErrorReported;
            }
            if (!problem.why.empty())
                return usageError(problem.why);
            for (std::string& name : names) {
                std::string below = FileNameOfPath(name);
                if (keepTree) {
                    below = RelativeBelow(name);
                    if (below.empty()) {
                        return usageError(
                            "--keep-tree keeps a name of a --files-from list "
                            "below --out, and " +
                            QuotedName(name) + " is not relative (or climbs out with ..)");
                    }
                }
                rows.push_back({std::move(name), std::move(below)});
            }
            continue;
        }
        // Each folder adds its files as find walks it, within the filters.
        // With --keep-tree a row keeps its path below its folder.
        const std::string folder = NormaliseChosenFolder(input.path);
        TreeFilter filter(folder, rules, leftOut);
        std::vector<std::string> found;
        WalkFolderTree(folder, WalkRules{PatternForExtension(extension), hidden}, RealFileSystem(),
                       filter, found);
        std::string root = folder;
        if (root.empty() || root.back() != kSeparator)
            root += kSeparator;
        for (std::string& path : found) {
            std::string below = path.substr(root.size());
            rows.push_back({std::move(path), std::move(below)});
        }
    }
    // Folders and lists that held no file: nothing to do, as xargs -r and
    // tar -T /dev/null do nothing, once the results folder and the markers
    // pass the run's checks. Named FILEs always make rows.
    if (rows.empty() && !inputs.empty()) {
        if (!naming.inPlace && !IsFolder(fields.folder)) {
            err << kNoFolderMessage << '\n';
            return kExitBadInput;
        }
        if (fields.options.start.empty() || fields.options.end.empty()) {
            err << kNoMarkersMessage << '\n';
            return kExitBadInput;
        }
        if (!quiet) {
            err << "cleftwise-cli: no file to work on";
            if (filesLeftOut > 0)
                err << ": " << Count(filesLeftOut, "file", "files") << " left out";
            err << '\n';
        }
        return kExitAllFound;
    }
    // A binary file is told as the run reads it, once: a pipe's bytes are
    // read by the transform or by nothing.
    naming.write.skipBinary = skipBinary;
    FileList list;
    std::vector<std::string> belowResults;
    for (Row& row : rows) {
        list.AppendListRow(std::move(row.path));
        belowResults.push_back(std::move(row.below));
    }
    if (keepTree) {
        naming.pathBelowResults = [&](std::size_t row, const std::string& input) {
            return row <= belowResults.size() ? belowResults[row - 1] : FileNameOfPath(input);
        };
    }
    // A script's user sees every row that was not written.
    naming.listedRows = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 1; i <= list.rowCount(); ++i) {
        const std::string& input = list.rowText(i);
        const std::string output = OutputPathFor(fields.folder, input, naming, i);
        messageNames.add(input);
        messageNames.add(output);
        messageNames.add(output.substr(0, output.find_last_of(kSeparator)));
    }
    RowPrinter printer(out, err, mode, useColour, quiet, verbose, messageNames,
                       [&](const std::string& path) { leftOut(path, LeftOutReason::Binary); });
    RunServices services{dialogs, noYield, pointer};
    services.naming = naming;
    // Inputs are replaced only in place; the window asks instead.
    if (!naming.inPlace)
        services.naming.write.ownInputHint = "only --in-place replaces inputs";
    services.mode = mode;
    services.jobs = jobs;
    services.chunkThreads = jobs;
    services.observer = &printer;
    RunResult result = RunRemoval(list, fields, services);
    switch (result.outcome) {
        case RunResult::Outcome::Done:
            break;
        case RunResult::Outcome::Stopped:
            // Standard output's reader has gone.
            return Finish(out, err, kExitErrorReported, environment);
        default:
            return kExitBadInput;
    }
    // The window's last words, where files were written; a dry run, a run
    // that wrote nothing and --quiet leave them out (the summary says it).
    if (dialogs.done && !quiet && result.filesWritten > 0)
        out << kDoneMessage << '\n';
    // Whether standard output took everything decides what comes next: a
    // reader that has gone gets no summary.
    if (!out.flush())
        return Finish(out, err, kExitErrorReported, environment);
    // Rows of a file listed twice for the same result are no error: quiet
    // counts only the others.
    if (quiet && result.filesNotWritten > 0) {
        err << "cleftwise-cli: " << Count(result.filesNotWritten, "file", "files")
            << " not written: each result would replace another file's result or a file a "
               "later row reads\n";
    }
    if (!quiet) {
        err << SummaryLine(result, mode != RunMode::Write);
        if (filesLeftOut > 0)
            err << ", " << Count(filesLeftOut, "file", "files") << " left out";
        if (foldersLeftOut > 0)
            err << ", " << Count(foldersLeftOut, "folder", "folders") << " left out";
        err << '\n';
    }
    int status = kExitAllFound;
    if (result.errorReports > 0 || dialogs.reports > 0 || result.filesNotWritten > 0 ||
        result.filesFailed > 0)
        status = kExitErrorReported;
    else if (result.filesNotFound > 0)
        status = kExitSomeNotFound;
    return Finish(out, err, status, environment);
}

}  // namespace cleftwise
