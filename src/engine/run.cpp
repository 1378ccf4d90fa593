#include "run.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "file_list.h"
#include "fs.h"
#include "output_file.h"
#include "paths.h"

namespace cleftwise {

namespace {

// Passes reports on and counts them.
class CountingReporter final : public ErrorReporter {
public:
    explicit CountingReporter(ErrorReporter& inner) : inner_(inner) {}
    void showErrorReport(const ErrorReport& report) override {
        ++count;
        inner_.showErrorReport(report);
    }
    int count = 0;

private:
    ErrorReporter& inner_;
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
    }

    // The rows that the run will leave alone unless the list changes.
    std::vector<NotWritten> preview() const {
        Claimed claimed;
        std::vector<NotWritten> rows;
        for (std::size_t i = 0; i < planned_.size(); ++i) {
            if (auto refused = decide(i + 1, planned_[i], claimed))
                rows.push_back(*refused);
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

private:
    struct Write {
        std::string identity;
        std::string what;  // for the message: "its result NAME" or "its backup NAME"
    };
    struct Keys {
        std::string input, output;
        std::string reads;
        std::vector<Write> writes;
    };
    using Claimed = std::unordered_map<std::string, Keys>;  // identity -> the row writing it

    Keys keysOf(const std::string& input, const std::string& output) const {
        Keys k{
            input, output, WriteIdentity(input), {{WriteIdentity(output), "its result " + output}}};
        if (!backupSuffix_.empty()) {
            const std::string backup = output + backupSuffix_;
            k.writes.push_back({WriteIdentity(backup), "its backup " + backup});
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
    std::vector<Keys> planned_;
    std::unordered_map<std::string, std::size_t> lastReader_;  // identity -> last row reading it
    Claimed claimed_;
};

std::string NotWrittenMessage(const std::vector<NotWritten>& rows, std::size_t listed) {
    std::string text(kNotWrittenMessage);
    for (std::size_t i = 0; i < rows.size() && i < listed; ++i)
        text += "\n" + rows[i].input + " (" + rows[i].why + ")";
    if (rows.size() > listed)
        text += "\n... and " + std::to_string(rows.size() - listed) + " more.";
    return text;
}

}  // namespace

std::string OutputPathFor(const std::string& resultsFolder, const std::string& inputPath) {
    std::string output = resultsFolder;
    output += kSeparator;
    output += FileNameOfPath(inputPath);
    return CleanPath(output);
}

RunResult RunRemoval(FileList& list, const RunFields& fields, RunServices services) {
    RunResult result;
    if (list.runInProgress())
        return result;

    CountingReporter reporter(services.dialogs);
    Steps steps(reporter, location::kPushButton8Click);
    auto finish = [&](RunResult::Outcome outcome, int step, std::string_view message) {
        result.outcome = outcome;
        steps.run(step, [&] { services.dialogs.showMessage(std::string(message)); });
        result.errorReports = reporter.count;
        return result;
    };

    if (steps.test(100, [&] { return list.rowCount() == 0; })) {
        return finish(RunResult::Outcome::NoFiles, 138, kNoFilesMessage);
    }
    // Outputs that replace their inputs need no results folder.
    if (steps.test(102,
                   [&] { return !services.naming.inPlace && !IsFolder(fields.resultsFolder()); })) {
        return finish(RunResult::Outcome::NoFolder, 136, kNoFolderMessage);
    }
    if (steps.test(104,
                   [&] { return fields.startMarker().empty() || fields.endMarker().empty(); })) {
        return finish(RunResult::Outcome::NoMarkers, 134, kNoMarkersMessage);
    }

    const OutputNaming& naming = services.naming;
    // The output path of a row, before the clean-up of step 114.
    auto outputOf = [&](std::size_t row, const std::string& input) {
        if (naming.inPlace)
            return input;
        std::string output = fields.resultsFolder();
        output += kSeparator;
        output +=
            naming.pathBelowResults ? naming.pathBelowResults(row, input) : FileNameOfPath(input);
        return output;
    };
    TemporarySweeper sweeper;
    WriteOptions write = naming.write;
    write.sweeper = &sweeper;
    write.makeFolders = write.makeFolders || static_cast<bool>(naming.pathBelowResults);

    RunMark mark(list);
    std::size_t n = 0;
    steps.run(106, [&] { n = list.rowCount(); });

    // 126: before anything is written, the rows whose output name is taken
    // are named once.
    OutputClaims claims(write.backupSuffix);
    std::vector<NotWritten> announced;
    steps.run(126, [&] {
        for (std::size_t i = 1; i <= n && list.hasRow(i); ++i) {
            const std::string& input = list.rowText(i);
            claims.plan(input, CleanPath(outputOf(i, input)));
        }
        announced = claims.preview();
        if (!announced.empty())
            services.dialogs.showMessage(NotWrittenMessage(announced, naming.listedRows));
    });

    for (std::size_t i = 1; i <= n; ++i) {
        steps.run(108, [&] { services.yielder.yield(); });
        std::string input;
        bool haveRow = false;
        steps.run(110, [&] {
            if (!list.hasRow(i))
                throw Failure("The list no longer holds row " + std::to_string(i));
            input = list.rowText(i);
            haveRow = true;
        });
        // A row that is gone is never replaced by a stale or empty path.
        if (!haveRow)
            continue;
        std::string output;
        steps.run(112, [&] { output = outputOf(i, input); });
        steps.run(114, [&] { output = CleanPath(output); });
        // 128: a row whose output name is taken is left alone.
        bool mayWrite = true;
        steps.run(128, [&] {
            auto refused = claims.claim(i, input, output);
            if (!refused)
                return;
            mayWrite = false;
            if (!refused->duplicate)
                ++result.filesNotWritten;
            bool told = false;
            for (const NotWritten& a : announced)
                told = told || (a.input == refused->input && a.why == refused->why);
            if (!told)
                services.dialogs.showMessage(NotWrittenMessage({*refused}, naming.listedRows));
        });
        if (!mayWrite)
            continue;
        steps.run(116, [&] { services.pointer.setPointer(Pointer::Busy); });
        bool found = true;
        steps.run(118, [&] {
            found = ConvertFilesFSORemove(input, output, fields.removalOptions(), reporter,
                                          services.chunkSize, write);
            ++result.filesProcessed;
        });
        if (!found) {
            ++result.filesNotFound;
            steps.run(120,
                      [&] { services.dialogs.showMessage(std::string(kNotFoundPrefix) + input); });
        }
    }
    steps.run(124, [&] { services.pointer.setPointer(Pointer::Default); });
    return finish(RunResult::Outcome::Done, 132, kDoneMessage);
}

}  // namespace cleftwise
