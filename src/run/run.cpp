#include "run/run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diff/file_scan.h"
#include "filelist/file_list.h"
#include "filelist/paths.h"
#include "files/convert_file.h"
#include "files/fs.h"
#include "files/output_file.h"

namespace cleftwise {

namespace {

// Passes reports on and counts them; keeps the first description since
// the last mark, for the row's outcome.
class CountingReporter final : public ErrorReporter {
public:
    explicit CountingReporter(ErrorReporter& inner) : inner_(inner) {}
    void showErrorReport(const ErrorReport& report) override {
        ++count;
        if (first.empty())
            first = report.description;
        inner_.showErrorReport(report);
    }
    void mark() {
        marked = count;
        first.clear();
    }
    int count = 0;
    int marked = 0;
    std::string first;

private:
    ErrorReporter& inner_;
};

// Keeps reports for later, when a file is converted ahead of its turn.
class HeldReports final : public ErrorReporter {
public:
    void showErrorReport(const ErrorReport& report) override { reports.push_back(report); }
    std::vector<ErrorReport> reports;
};

// One row's conversion, as the run hands it out.
struct RowJob {
    std::size_t row = 0;
    std::string input;
    std::string output;
    RemovalOptions options;

    bool operator==(const RowJob&) const = default;
};

// What one conversion, or one dry run of it, came to.
struct RowWork {
    bool found = true;
    ConvertCounts counts;
    std::string dryRunError;           // a dry run: the error the row would meet
    std::vector<ErrorReport> reports;  // held back from a conversion ahead of its turn
    std::exception_ptr failure;
};

// The dry run of one row: the checks of opening its output, then its input
// read and transformed in memory. As in a real run, a refused output leaves
// the input unread.
RowWork DryRunRow(const RowJob& job, const WriteOptions& write, std::size_t chunkSize,
                  HunkSink* diff) {
    RowWork w;
    try {
        OutputFile::check(job.output, job.input, write);
    } catch (const std::exception& e) {
        w.dryRunError = e.what();
        return w;
    }
    FileScan scan = ScanFile(job.input, job.options, diff, nullptr, chunkSize, write.skipBinary,
                             write.unmarked);
    w.dryRunError = scan.error;
    w.found = scan.found;
    w.counts.replacements = scan.replacements;
    w.counts.bytesBefore = scan.bytesBefore;
    w.counts.bytesAfter = scan.bytesAfter;
    w.counts.binary = scan.binary;
    w.counts.partsWithoutMarkers = std::move(scan.partsWithoutMarkers);
    w.counts.written = scan.error.empty() && !scan.binary;
    return w;
}

// Converts the rows of a run ahead of their turn, on several threads. A
// row that replaces a file which an earlier row reads waits until that row
// is done; every other order is free, since no two rows write one name and
// no row writes what a later row reads (the run leaves such rows alone).
// The run takes each result in list order and shows its held reports then,
// so what the user sees is what a run one file after the other shows.
class RowsAhead {
public:
    using Work = std::function<RowWork(const RowJob&)>;

    // dependsOn[i]: job i waits until the jobs of every row up to this one
    // (from 1) are done; 0 for none.
    RowsAhead(std::vector<RowJob> jobs, std::vector<std::size_t> dependsOn, unsigned threads,
              Work work)
        : work_(std::move(work)) {
        slots_.resize(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            slots_[i].job = std::move(jobs[i]);
            slots_[i].waitFor = dependsOn[i];
            slotOfRow_[slots_[i].job.row] = i;
        }
        threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(slots_.size())));
        for (unsigned t = 0; t < threads; ++t)
            threads_.emplace_back([this] { serve(); });
    }

    // Jobs not yet begun are dropped; jobs under way finish.
    ~RowsAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    // The result of the row's job once done, or nothing when no such job
    // was planned for it (the list changed).
    std::optional<RowWork> take(const RowJob& job) {
        auto it = slotOfRow_.find(job.row);
        if (it == slotOfRow_.end() || !(slots_[it->second].job == job))
            return std::nullopt;
        Slot& slot = slots_[it->second];
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slot.done; });
        return std::move(slot.result);
    }

private:
    struct Slot {
        RowJob job;
        std::size_t waitFor = 0;
        bool done = false;
        RowWork result;
    };

    // Every job of a row up to this one is done.
    bool doneThrough(std::size_t row) const {
        for (const Slot& s : slots_) {
            if (s.job.row > row)
                break;
            if (!s.done)
                return false;
        }
        return true;
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_ && next_ < slots_.size()) {
            Slot& slot = slots_[next_++];
            // Jobs are begun in list order, so the rows waited for are under
            // way or done.
            changed_.wait(lock, [&] { return stopping_ || doneThrough(slot.waitFor); });
            if (stopping_)
                break;
            lock.unlock();
            RowWork result;
            try {
                result = work_(slot.job);
            } catch (...) {
                result.failure = std::current_exception();
            }
            lock.lock();
            slot.result = std::move(result);
            slot.done = true;
            changed_.notify_all();
        }
        // A job dropped by stopping counts as done, so no one waits for it.
        for (std::size_t i = next_; i < slots_.size(); ++i)
            slots_[i].done = true;
        next_ = slots_.size();
        changed_.notify_all();
    }

    Work work_;
    std::vector<Slot> slots_;
    std::unordered_map<std::size_t, std::size_t> slotOfRow_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Marks the list busy for the whole run, whatever way the run ends.
class RunMark {
public:
    explicit RunMark(FileList& list) : list_(list) { list_.setRunInProgress(true); }
    ~RunMark() { list_.setRunInProgress(false); }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

private:
    FileList& list_;
};

// A row whose output must not be written, and why.
struct NotWritten {
    std::string input;
    std::string why;
    // The same file as another row's, with the same output: that row writes it.
    bool duplicate = false;
    std::size_t row = 0;  // from 1
};

// Keeps a run from writing one name twice, and from replacing a file that a
// later row has yet to read. Names are compared by their write identity, so
// every spelling of a path, and a link to it, counts as the same name.
class OutputClaims {
public:
    explicit OutputClaims(std::string backupSuffix) : backupSuffix_(std::move(backupSuffix)) {}

    // The rows as the run starts, in order.
    void plan(const std::string& input, const std::string& output) {
        planned_.push_back(keysOf(input, output));
        lastReader_[planned_.back().reads] = planned_.size();
        readers_.emplace(planned_.back().reads, planned_.size());
    }

    // The rows that the run will leave alone unless the list changes.
    std::vector<NotWritten> preview() const {
        Claimed claimed;
        std::vector<NotWritten> rows;
        for (std::size_t i = 0; i < planned_.size(); ++i) {
            if (auto refused = decide(i + 1, planned_[i], claimed)) {
                refused->row = i + 1;
                rows.push_back(*refused);
            }
        }
        return rows;
    }

    // Decides a row as the run reaches it: nothing when it may write, and
    // then its names are taken for the rest of the run.
    std::optional<NotWritten> claim(std::size_t row, const std::string& input,
                                    const std::string& output) {
        if (row <= planned_.size() && planned_[row - 1].input == input &&
            planned_[row - 1].output == output) {
            return decide(row, planned_[row - 1], claimed_);
        }
        // The list or the results folder changed during the run.
        return decide(row, keysOf(input, output), claimed_);
    }

    // The planned rows whose result would replace their own input, less
    // those left alone (the rows of preview()) and those whose input is not
    // there: nothing is replaced for them, they are reported when reached.
    std::size_t replacingTheirInputs(const std::vector<NotWritten>& leftAlone) const {
        std::size_t count = 0, skip = 0;
        for (std::size_t i = 0; i < planned_.size(); ++i) {
            if (skip < leftAlone.size() && leftAlone[skip].row == i + 1) {
                ++skip;
                continue;
            }
            if (planned_[i].reads == planned_[i].writes.front().identity &&
                PathExists(planned_[i].input)) {
                ++count;
            }
        }
        return count;
    }

    // For each planned row, the latest earlier row that reads a name the
    // row writes (0 for none): the row must not replace it before.
    std::vector<std::size_t> readBefore() const {
        std::vector<std::size_t> before(planned_.size(), 0);
        std::unordered_map<std::string, std::size_t> lastRead;
        for (std::size_t i = 0; i < planned_.size(); ++i) {
            for (const Write& w : planned_[i].writes) {
                auto it = lastRead.find(w.identity);
                if (it != lastRead.end())
                    before[i] = std::max(before[i], it->second);
            }
            lastRead[planned_[i].reads] = i + 1;
        }
        return before;
    }

private:
    struct Write {
        std::string identity;
        std::string what;  // for the message: "its result NAME" or "its backup NAME"
        bool backup = false;
    };
    struct Keys {
        std::string input, output;
        std::string reads;
        std::vector<Write> writes;
    };
    using Claimed = std::unordered_map<std::string, Keys>;  // identity -> the row writing it

    Keys keysOf(const std::string& input, const std::string& output) const {
        Keys k{input,
               output,
               identities_.of(input),
               {{identities_.of(output), "its result " + output}}};
        if (!backupSuffix_.empty()) {
            // Where the write puts it: beside the file the output name leads to.
            const std::string backup = BackupPathFor(output, backupSuffix_);
            k.writes.push_back({identities_.of(backup), "its backup " + backup, true});
        }
        return k;
    }

    static bool SameFileAndResult(const Keys& a, const Keys& b) {
        return a.reads == b.reads && a.writes.front().identity == b.writes.front().identity;
    }

    std::optional<NotWritten> decide(std::size_t row, const Keys& k, Claimed& claimed) const {
        for (const Write& w : k.writes) {
            if (auto it = claimed.find(w.identity); it != claimed.end()) {
                const Keys& earlier = it->second;
                if (SameFileAndResult(k, earlier))
                    return NotWritten{k.input, "the same file as " + earlier.input, true};
                return NotWritten{k.input,
                                  w.what + " would replace the result of " + earlier.input};
            }
            // A backup never replaces a file the run reads, before or after.
            if (auto read = readers_.find(w.identity); w.backup && read != readers_.end()) {
                return NotWritten{k.input, w.what + " would replace " +
                                               planned_[read->second - 1].input +
                                               ", which the run reads"};
            }
            auto reader = lastReader_.find(w.identity);
            if (reader != lastReader_.end() && reader->second > row) {
                const Keys& later = planned_[reader->second - 1];
                if (SameFileAndResult(k, later)) {
                    return NotWritten{k.input,
                                      "the same file as " + later.input + ", handled further down",
                                      true};
                }
                return NotWritten{k.input, w.what + " would replace " + later.input +
                                               ", which a later row reads"};
            }
        }
        for (const Write& w : k.writes)
            claimed.emplace(w.identity, k);
        return std::nullopt;
    }

    std::string backupSuffix_;
    // Folders are looked up once per run; a folder made or replaced during
    // the run (--keep-tree makes them) is not looked up again.
    mutable WriteIdentities identities_;
    std::vector<Keys> planned_;
    std::unordered_map<std::string, std::size_t> lastReader_;  // identity -> last row reading it
    std::unordered_map<std::string, std::size_t> readers_;     // identity -> first row reading it
    Claimed claimed_;
};

// A row left alone, as a key: its input and why.
std::string Told(const NotWritten& row) {
    return row.input + '\n' + row.why;
}

std::string NotWrittenMessage(const std::vector<NotWritten>& rows, std::size_t listed) {
    std::string text(kNotWrittenMessage);
    for (std::size_t i = 0; i < rows.size() && i < listed; ++i)
        text += "\n" + rows[i].input + " (" + rows[i].why + ")";
    if (rows.size() > listed)
        text += "\n... and " + std::to_string(rows.size() - listed) + " more.";
    return text;
}

// One run of RunRemoval, in its steps: check the inputs, plan the outputs
// and the rows that must leave theirs alone, transform and write each row,
// then put the held files in place and report.
class RemovalRun {
public:
    RemovalRun(FileList& list, const RunFields& fields, RunServices services)
        : list_(list),
          fields_(fields),
          services_(std::move(services)),
          dryRun_(services_.mode != RunMode::Write),
          reporter_(services_.dialogs),
          steps_(reporter_, location::kStartRemoving),
          claims_(services_.naming.write.backupSuffix) {}

    RemovalRun(const RemovalRun&) = delete;
    RemovalRun& operator=(const RemovalRun&) = delete;

    RunResult run() {
        if (std::optional<RunResult> refused = checkInputs())
            return *refused;
        prepareWrites();
        RunMark mark(list_);
        planOutputs();
        if (declinedReplacingInputs())
            return result_;
        startRowsAhead();
        const bool stopped = transformRows();
        putHeldFilesInPlace();
        return report(stopped);
    }

private:
    // Ends the run with its outcome and the message of the given step.
    RunResult finish(RunResult::Outcome outcome, int step, std::string_view message) {
        result_.outcome = outcome;
        steps_.run(step, [&] { services_.dialogs.showMessage(std::string(message)); });
        result_.errorReports = reporter_.count;
        return result_;
    }

    // Steps 100 to 104: rows in the list, a results folder and both markers;
    // the run that lacks one ends with its message.
    std::optional<RunResult> checkInputs() {
        if (steps_.test(100, [&] { return list_.rowCount() == 0; })) {
            return finish(RunResult::Outcome::NoFiles, 138, kNoFilesMessage);
        }
        // Outputs that replace their inputs need no results folder.
        if (steps_.test(102, [&] {
                return !services_.naming.inPlace && !IsFolder(fields_.resultsFolder());
            })) {
            return finish(RunResult::Outcome::NoFolder, 136, kNoFolderMessage);
        }
        if (steps_.test(104, [&] {
                return fields_.startMarker().empty() || fields_.endMarker().empty();
            })) {
            return finish(RunResult::Outcome::NoMarkers, 134, kNoMarkersMessage);
        }
        return std::nullopt;
    }

    // How this run writes: the naming's options, a sweeper of the temporary
    // files of killed runs, the umask and the sync batch.
    void prepareWrites() {
        write_ = services_.naming.write;
        write_.sweeper = &sweeper_;
        // New results take their inputs' permission bits less the umask, read once.
        write_.creationMask = CurrentCreationMask();
        // On Linux, files replaced by their own results are put in place a
        // batch at a time, once the batch's own files are on the disk; what
        // fails then is reported before the run ends. (On Windows each file
        // is flushed on its own as it is put in place.)
#ifndef _WIN32
        write_.batch = &batch_;
#endif
        write_.makeFolders =
            write_.makeFolders || static_cast<bool>(services_.naming.pathBelowResults);
        // The results folder is opened once: every result below it is
        // written through that handle.
        write_.inPlace = services_.naming.inPlace;
        write_.giveUpWaiting = services_.giveUpWaiting;
        write_.chunkThreads = std::max(1u, services_.chunkThreads);
        if (!services_.naming.inPlace) {
            results_.open(CleanPath(fields_.resultsFolder()));
            write_.results = &results_;
        }
    }

    std::string outputOf(std::size_t row, const std::string& input) const {
        return OutputPathFor(fields_.resultsFolder(), input, services_.naming, row);
    }

    // Step 106 counts the rows; 126: before anything is written, the rows
    // whose output name is taken are named once.
    void planOutputs() {
        steps_.run(106, [&] { rows_ = list_.rowCount(); });
        steps_.run(126, [&] {
            for (std::size_t i = 1; i <= rows_ && list_.hasRow(i); ++i) {
                const std::string& input = list_.rowText(i);
                claims_.plan(input, outputOf(i, input));
            }
            announced_ = claims_.preview();
            for (const NotWritten& a : announced_)
                toldRows_.insert(Told(a));
            if (!announced_.empty() && !dryRun_) {
                services_.dialogs.showMessage(
                    NotWrittenMessage(announced_, services_.naming.listedRows));
            }
        });
    }

    // Where the front end asks for it, and before anything is written: the
    // user may decline to have files of the list replaced by their results
    // (true then, and the run ends without a message).
    bool declinedReplacingInputs() {
        if (!services_.confirmReplacingInputs || dryRun_)
            return false;
        const std::size_t replacing = claims_.replacingTheirInputs(announced_);
        if (replacing == 0 ||
            services_.dialogs.askYesNoDefaultNo(ReplaceListedFilesQuestion(replacing))) {
            return false;
        }
        result_.outcome = RunResult::Outcome::Declined;
        result_.errorReports = reporter_.count;
        return true;
    }

    // One row's conversion, or in a dry run its checks and its scan.
    RowWork work(const RowJob& job, ErrorReporter& to, HunkSink* diff) const {
        RowWork w;
        if (dryRun_)
            return DryRunRow(job, write_, services_.chunkSize, diff);
        w.found = ConvertFile(job.input, job.output, job.options, to, services_.chunkSize, write_,
                              &w.counts);
        return w;
    }

    // Several files at once: the rows that will be converted, as the loop
    // over the rows will find them, start ahead of their turn (step 106).
    void startRowsAhead() {
        if (services_.jobs <= 1 || services_.mode == RunMode::Diff)
            return;
        steps_.run(106, [&] {
            std::vector<RowJob> jobs;
            std::vector<std::size_t> waits;
            const std::vector<std::size_t> readBefore = claims_.readBefore();
            const RemovalOptions options = fields_.removalOptions();
            std::size_t refused = 0;
            for (std::size_t i = 1; i <= readBefore.size(); ++i) {
                if (refused < announced_.size() && announced_[refused].row == i) {
                    ++refused;
                    continue;
                }
                const std::string& input = list_.rowText(i);
                jobs.push_back({i, input, outputOf(i, input), options});
                waits.push_back(readBefore[i - 1]);
            }
            if (jobs.size() > 1) {
                // Files at once take the threads: each its chunks on one.
                write_.chunkThreads = 1;
                ahead_ = std::make_unique<RowsAhead>(std::move(jobs), std::move(waits),
                                                     services_.jobs, [this](const RowJob& job) {
                                                         HeldReports held;
                                                         RowWork w = work(job, held, nullptr);
                                                         w.reports = std::move(held.reports);
                                                         return w;
                                                     });
            }
        });
    }

    // Every row in list order; true when the observer stopped the run.
    bool transformRows() {
        for (std::size_t i = 1; i <= rows_; ++i) {
            if (stopBefore(i)) {
                result_.rowsDone = i - 1;
                return true;
            }
            transformRow(i);
            if (gaveUp_) {
                result_.rowsDone = i - 1;
                return true;
            }
        }
        result_.rowsDone = rows_;
        return false;
    }

    // Step 108 gives the window its turn before the row; then the observer
    // may stop the run there.
    bool stopBefore(std::size_t row) {
        if (services_.observer)
            services_.observer->rowStarting(row, rows_);
        steps_.run(108, [&] { services_.yielder.yield(); });
        return services_.observer && services_.observer->stopRequested();
    }

    // One row: its input (110) and output (112), its claim on the output
    // name (128), the busy pointer (116), the conversion (118), its counts
    // and a file without the markers named (120).
    void transformRow(std::size_t row) {
        std::string input;
        bool haveRow = false;
        steps_.run(110, [&] {
            if (!list_.hasRow(row))
                throw Failure("The list no longer holds row " + std::to_string(row));
            input = list_.rowText(row);
            haveRow = true;
        });
        // A row that is gone is never replaced by a stale or empty path.
        if (!haveRow)
            return;
        RowOutcome outcome;
        outcome.input = input;
        std::string output;
        // Step 112 names the output and cleans it (the clean-up, step 114,
        // never fails).
        steps_.run(112, [&] { output = outputOf(row, input); });
        outcome.output = output;
        if (!claimOutput(row, outcome)) {
            if (services_.observer)
                services_.observer->rowDone(row, outcome);
            return;
        }
        steps_.run(116, [&] { services_.pointer.setPointer(Pointer::Busy); });
        reporter_.mark();
        RowWork done;
        steps_.run(118, [&] {
            convertRow(RowJob{row, input, output, fields_.removalOptions()}, done);
            gaveUp_ = done.counts.abandoned;
            if (!gaveUp_)
                ++result_.filesProcessed;
        });
        // A row given up while it waited for its input is not done.
        if (gaveUp_)
            return;
        countRow(done, outcome);
        if (done.counts.held)
            heldRows_.emplace(output, std::make_pair(row, input));
        if (!done.found)
            notFound(input);
        if (services_.observer)
            services_.observer->rowDone(row, outcome);
    }

    // 128: a row whose output name is taken is left alone, and named unless
    // it was named before the run. False then.
    bool claimOutput(std::size_t row, RowOutcome& outcome) {
        bool mayWrite = true;
        steps_.run(128, [&] {
            auto refused = claims_.claim(row, outcome.input, outcome.output);
            if (!refused)
                return;
            mayWrite = false;
            outcome.notWritten = true;
            outcome.why = refused->why;
            if (!refused->duplicate) {
                ++result_.filesNotWritten;
                ++result_.filesFailed;
            }
            const bool told = dryRun_ || toldRows_.count(Told(*refused)) > 0;
            if (!told) {
                services_.dialogs.showMessage(
                    NotWrittenMessage({*refused}, services_.naming.listedRows));
            }
        });
        return mayWrite;
    }

    // The row's conversion into done: taken from the rows ahead when it was
    // started there, otherwise done now (on the front end's worker, if it
    // has one). Its reports are shown in order; what the conversion threw
    // is thrown on.
    void convertRow(const RowJob& job, RowWork& done) {
        std::optional<RowWork> early = ahead_ ? ahead_->take(job) : std::nullopt;
        if (early) {
            done = std::move(*early);
            for (const ErrorReport& r : done.reports)
                reporter_.showErrorReport(r);
            if (done.failure)
                std::rethrow_exception(done.failure);
            return;
        }
        HunkSink* diff = services_.mode == RunMode::Diff && services_.observer
                             ? services_.observer->diffFor(job.row, job.input)
                             : nullptr;
        if (!services_.rowWork) {
            done = work(job, reporter_, diff);
            return;
        }
        HeldReports held;
        std::exception_ptr failure;
        services_.rowWork([&] {
            try {
                done = work(job, held, diff);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        for (const ErrorReport& r : held.reports)
            reporter_.showErrorReport(r);
        if (failure)
            std::rethrow_exception(failure);
    }

    // The row's outcome from its conversion, and the run's counts.
    void countRow(const RowWork& done, RowOutcome& outcome) {
        outcome.found = done.found;
        outcome.written = done.counts.written;
        outcome.unchanged = done.counts.unchanged;
        outcome.binary = done.counts.binary;
        outcome.replacements = done.counts.replacements;
        outcome.bytesBefore = done.counts.bytesBefore;
        outcome.bytesAfter = done.counts.bytesAfter;
        outcome.partsWithoutMarkers = done.counts.partsWithoutMarkers;
        outcome.error = dryRun_ ? done.dryRunError : reporter_.first;
        if (outcome.written)
            ++result_.filesWritten;
        if (outcome.unchanged)
            ++result_.filesUnchanged;
        if (!outcome.error.empty() || reporter_.count > reporter_.marked)
            ++result_.filesFailed;
        result_.replacements += outcome.replacements;
    }

    // 120: a file in which the markers were not found is named (a dry run
    // only counts it).
    void notFound(const std::string& input) {
        ++result_.filesNotFound;
        if (dryRun_)
            return;
        steps_.run(120,
                   [&] { services_.dialogs.showMessage(std::string(kNotFoundPrefix) + input); });
    }

    // After the last row: the rows ahead are done, and the files held for one
    // sync are put in place; one that fails is reported as step 164 of its
    // conversion and no longer counts as written.
    void putHeldFilesInPlace() {
        ahead_.reset();
        batch_.flush();
        for (const SyncBatch::Failed& f : batch_.takeFailures()) {
            reporter_.showErrorReport(
                ErrorReport{std::string(location::kConvertFile), 164, f.description});
            if (auto held = heldRows_.find(f.output);
                held != heldRows_.end() && services_.observer) {
                services_.observer->rowNotPutInPlace(held->second.first, held->second.second,
                                                     f.description);
            }
            ++result_.filesFailed;
            if (result_.filesWritten > 0)
                --result_.filesWritten;
            result_.replacements -= std::min(result_.replacements, f.replacements);
        }
    }

    // Step 124 puts the pointer back; 132 ends the run with its message (a
    // dry run ends without one).
    RunResult report(bool stopped) {
        steps_.run(124, [&] { services_.pointer.setPointer(Pointer::Default); });
        if (stopped) {
            return finish(RunResult::Outcome::Stopped, 132,
                          StoppedMessage(result_.rowsDone, rows_));
        }
        if (dryRun_) {
            result_.outcome = RunResult::Outcome::Done;
            result_.errorReports = reporter_.count;
            return result_;
        }
        return finish(RunResult::Outcome::Done, 132, kDoneMessage);
    }

    FileList& list_;
    const RunFields& fields_;
    RunServices services_;
    const bool dryRun_;
    RunResult result_;
    CountingReporter reporter_;
    Steps steps_;
    TemporarySweeper sweeper_;
    ResultsFolder results_;
    SyncBatch batch_;
    WriteOptions write_;
    std::size_t rows_ = 0;  // the rows as the run starts
    OutputClaims claims_;
    std::vector<NotWritten> announced_;  // the rows named before the run
    // ... looked up as each is reached: a run that leaves many rows alone
    // stays linear in them.
    std::unordered_set<std::string> toldRows_;
    std::unique_ptr<RowsAhead> ahead_;
    // The rows whose results wait in batch_, by their output (their input).
    std::unordered_map<std::string, std::pair<std::size_t, std::string>> heldRows_;
    bool gaveUp_ = false;  // the last row gave up waiting for its input
};

}  // namespace

std::string OutputPathFor(const std::string& resultsFolder, const std::string& inputPath,
                          const OutputNaming& naming, std::size_t row) {
    if (naming.inPlace)
        return CleanPath(inputPath);
    std::string output = resultsFolder;
    output += kSeparator;
    output += naming.pathBelowResults ? naming.pathBelowResults(row, inputPath)
                                      : FileNameOfPath(inputPath);
    return CleanPath(output);
}

RunResult RunRemoval(FileList& list, const RunFields& fields, RunServices services) {
    if (list.runInProgress())
        return RunResult();
    RemovalRun run(list, fields, std::move(services));
    return run.run();
}

}  // namespace cleftwise
