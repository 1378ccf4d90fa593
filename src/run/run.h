// The removal run behind "Start Removing": checks the inputs, then transforms
// every row of the file list into the results folder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "diff/text_diff.h"
#include "engine/options.h"
#include "engine/transform.h"
#include "files/convert_file.h"
#include "files/output_file.h"
#include "services/messages.h"
#include "services/services.h"

namespace cleftwise {

class FileList;

// The window's fields as the run and the transform read them, afresh each time.
class RunFields {
public:
    virtual ~RunFields() = default;
    virtual std::string startMarker() const = 0;
    virtual std::string endMarker() const = 0;
    virtual std::string resultsFolder() const = 0;
    // Markers, replacement text and the two options for the next file.
    virtual RemovalOptions removalOptions() const = 0;
};

struct RunResult {
    // Declined: the user would not have files of the list replaced by their results.
    enum class Outcome { Refused, NoFiles, NoFolder, NoMarkers, Declined, Done, Stopped };
    Outcome outcome = Outcome::Refused;
    std::size_t filesProcessed = 0;
    std::size_t filesNotFound = 0;
    // Rows left alone since their output name was taken (see kNotWrittenMessage);
    // a row for the same file and result as another row is not counted.
    std::size_t filesNotWritten = 0;
    int errorReports = 0;
    // Outputs put in place (a dry run: outputs that would be).
    std::size_t filesWritten = 0;
    // Files that their result would have replaced with the same bytes, left
    // exactly as they were (not counted as written).
    std::size_t filesUnchanged = 0;
    // Rows that met an error: a report, a name taken, or in a dry run the
    // error the row would meet.
    std::size_t filesFailed = 0;
    std::size_t replacements = 0;
    // Rows handled before the run ended; fewer than the rows when stopped.
    std::size_t rowsDone = 0;
};

// What became of one row of a run.
struct RowOutcome {
    std::string input;
    std::string output;
    // The row was left alone since its output name was taken; why says why.
    bool notWritten = false;
    std::string why;
    bool found = true;
    bool written = false;    // a dry run: would be written
    bool unchanged = false;  // its own input, left as it was: the result was its content
    bool binary = false;     // left as it was, unwritten: binary (WriteOptions::skipBinary)
    std::size_t replacements = 0;
    std::uint64_t bytesBefore = 0;
    std::uint64_t bytesAfter = 0;
    // The first error of the row, as its report or the dry run words it.
    std::string error;
    // The parts (chunks) that lacked a marker, left as they were.
    ByteRanges partsWithoutMarkers;
};

// Follows a run row by row: the window shows its progress and may stop it,
// the command line prints a dry run's lines and diffs.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Before row `row` (from 1) of `rows` is handled.
    virtual void rowStarting(std::size_t row, std::size_t rows) {
        (void)row;
        (void)rows;
    }
    // Asked after the window had its turn before each row: true ends the
    // run there, with the rows before it done.
    virtual bool stopRequested() { return false; }
    // A dry run's diff of the row, or none. Only asked when diffs are wanted.
    virtual HunkSink* diffFor(std::size_t row, const std::string& input) {
        (void)row;
        (void)input;
        return nullptr;
    }
    // After the row is handled (also when it was left alone).
    virtual void rowDone(std::size_t row, const RowOutcome& outcome) {
        (void)row;
        (void)outcome;
    }
    // A row that rowDone() gave as written, whose result waited to be put in
    // place with others and could not be after all (another program
    // changed the file meanwhile, say): its file is left as it was, and the
    // row failed with this error.
    virtual void rowNotPutInPlace(std::size_t row, const std::string& input,
                                  const std::string& error) {
        (void)row;
        (void)input;
        (void)error;
    }
};

// Where the outputs go and how they are written, beyond the window's run
// into one results folder (the command line's --in-place, --keep-tree,
// --backup and --keep-times).
struct OutputNaming {
    // Every output replaces its own input; there is no results folder.
    bool inPlace = false;
    // The output's path below the results folder for a row (folders are
    // made as needed); unset, the input's file name.
    std::function<std::string(std::size_t row, const std::string& input)> pathBelowResults;
    // Backup suffix and times; the run adds its own sweeper of stale
    // temporary files.
    WriteOptions write;
    // The message before the run names at most this many rows.
    std::size_t listedRows = 20;
};

// A run that writes nothing: every row is read and transformed in memory,
// and what the real run would do goes to the observer.
enum class RunMode { Write, DryRun, Diff };

struct RunServices {
    Dialogs& dialogs;
    Yielder& yielder;
    PointerState& pointer;
    std::size_t chunkSize = kChunkSize;  // only tests change it
    OutputNaming naming = {};
    RunObserver* observer = nullptr;
    RunMode mode = RunMode::Write;
    // Files transformed at once. Messages, outputs and the result stay those
    // of a run one file after the other; a list that changes during the run,
    // and diffs, are handled one file at a time.
    unsigned jobs = 1;
    // Threads for the chunks of one large file, while files are done one at
    // a time (the window uses every core; the command line its --jobs).
    unsigned chunkThreads = 1;
    // Runs the reading and transforming of one row and returns once they are
    // done. The window hands them to a thread of its own and answers its user
    // meanwhile; the row's reports are shown once it is done, in their order.
    // Unset, the row is done right here.
    std::function<void(const std::function<void()>&)> rowWork = {};
    // Ask once (default No) before results replace files of the list because
    // the results folder is their folder; No ends the run before anything is
    // written. The window asks; the command line has --in-place for it.
    bool confirmReplacingInputs = false;
    // Set: a row whose input waits for data (a FIFO) gives up once the flag
    // turns true; the row is left unwritten and unreported, and the run
    // stops there as if asked before that row. The window sets it as its
    // user asks to stop.
    const std::atomic<bool>* giveUpWaiting = nullptr;
};

// "Start Removing". Refused (without a message) while another run is under way.
RunResult RunRemoval(FileList& list, const RunFields& fields, RunServices services);

// Output path of row `row` (from 1) and its input, cleaned: the input itself
// when outputs replace their inputs, otherwise the results folder, a
// separator and the row's path below the results folder (by default the
// input's file name).
std::string OutputPathFor(const std::string& resultsFolder, const std::string& inputPath,
                          const OutputNaming& naming = {}, std::size_t row = 1);

}  // namespace cleftwise
