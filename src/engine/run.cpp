#include "run.h"

#include "file_list.h"
#include "fs.h"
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
    if (steps.test(102, [&] { return !IsFolder(fields.resultsFolder()); })) {
        return finish(RunResult::Outcome::NoFolder, 136, kNoFolderMessage);
    }
    if (steps.test(104,
                   [&] { return fields.startMarker().empty() || fields.endMarker().empty(); })) {
        return finish(RunResult::Outcome::NoMarkers, 134, kNoMarkersMessage);
    }

    RunMark mark(list);
    std::size_t n = 0;
    steps.run(106, [&] { n = list.rowCount(); });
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
        steps.run(112, [&] {
            output = fields.resultsFolder();
            output += kSeparator;
            output += FileNameOfPath(input);
        });
        steps.run(114, [&] { output = CleanPath(output); });
        steps.run(116, [&] { services.pointer.setPointer(Pointer::Busy); });
        bool found = true;
        steps.run(118, [&] {
            found = ConvertFilesFSORemove(input, output, fields.removalOptions(), reporter,
                                          services.chunkSize);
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
