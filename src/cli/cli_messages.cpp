#include "cli/cli_messages.h"

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <system_error>

namespace cleftwise {

namespace {

constexpr std::string_view kPrefix = "cleftwise-cli: ";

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

}  // namespace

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
int FinishOutput(std::ostream& out, std::ostream& err, int status,
                 const CliEnvironment& environment) {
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

void MessageNames::add(const std::string& name) {
    if (std::any_of(name.begin(), name.end(), IsControl) && known_.insert(name).second) {
        names_.push_back(name);
        sorted_ = false;
    }
}

// Longer names go first: a quoted name holds no control byte, so no shorter
// name is found in it.
std::string MessageNames::quoted(std::string text) const {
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

// The line for an input in which the markers were not found; with --verbose
// the parts (64 KiB chunks) that lacked one follow, which were left as they
// were ("bytes 0-65535, 131072-140000").
std::string NotFoundLine(const std::string& shownName, const ByteRanges& parts) {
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

// The results folder named by --out is not there: nothing was written.
int NoResultsFolder(std::ostream& err, const std::string& folder) {
    Say(err, "cannot write results into " + Quoted(folder) + ": no such folder (--out)");
    return static_cast<int>(kExitBadInput);
}

}  // namespace cleftwise
