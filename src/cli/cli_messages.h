// How cleftwise-cli words its messages: one line on standard error each,
// "cleftwise-cli: " first, naming the file and the reason; names quoted so
// that none can print a line of its own.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cli/cli.h"
#include "diff/text_diff.h"
#include "engine/report.h"
#include "run/run.h"

namespace cleftwise {

// Writes one message: "cleftwise-cli: ", the text and a line feed, flushed at
// once, so that the line goes out whole in one write.
void Say(std::ostream& err, std::string_view text);

// A description that the run words as a sentence ("Cannot open a.txt: ...")
// as the clause after "cleftwise-cli: " ("cannot open a.txt: ...").
std::string AsClause(std::string text);

// Ends the program's output and gives the exit code: status, unless
// standard output could not take everything (see the definition).
int FinishOutput(std::ostream& out, std::ostream& err, int status,
                 const CliEnvironment& environment);

// A name for standard error: as it is, or in double quotes with C escapes
// when it holds a control byte (a line feed would split the line) or a
// double quote.
std::string QuotedName(const std::string& name);

// A name in a message: in single quotes ('a b.txt'), or double-quoted with C
// escapes when it holds a control byte or a single quote.
std::string Quoted(const std::string& name);

// A text meant as one line, with each control byte left in it escaped.
std::string ControlsEscaped(const std::string& text);

// The names that the run's messages may hold and that hold a control byte:
// printed as they are, a line feed in one would start a line of its own
// ("cleftwise-cli: 9 files written, 0 errors"). The command line prints
// them quoted, as QuotedName does, in every message.
class MessageNames {
public:
    void add(const std::string& name);

    // The text with each known name in it quoted.
    std::string quoted(std::string text) const;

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
// the parts (64 KiB chunks) that lacked one follow.
std::string NotFoundLine(const std::string& shownName, const ByteRanges& parts = {});

// What a run that met an error in one of its steps says.
std::string ReportLine(const ErrorReport& report, const MessageNames& names, bool verbose);

// Counts with their noun: "1 file", "2 files".
std::string Count(std::size_t n, std::string_view one, std::string_view many);

// What a dry run prints for one row, or what a diff run says beside the diff.
std::string DryRunLine(const RowOutcome& row, const MessageNames& names);

// The summary line of a run over files (or of a dry run).
std::string SummaryLine(const RunResult& r, bool dryRun);

// The results folder named by --out is not there: nothing was written.
// Returns exit code 2.
int NoResultsFolder(std::ostream& err, const std::string& folder);

}  // namespace cleftwise
