// The error report of the command routines: its text, the location strings
// of the routines that carry it, and the step helper that runs numbered steps.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace cleftwise {

// Maker's support address shown in every error report.
inline constexpr std::string_view kSupportAddress = "support@cleftwise.example.com";

// Caption of the error report's message box.
inline constexpr std::string_view kErrorReportCaption = "Application Error";

// Location strings of the routines that carry the error report.
namespace location {
inline constexpr std::string_view kConvertFile =
    "in Snipwell2021/08/31.Main.ConvertFilesFSORemove ";
inline constexpr std::string_view kStartRemoving = "in Snipwell2021/08/31.Form1.PushButton8_Click ";
inline constexpr std::string_view kClearList = "in Snipwell2021/08/31.Form1.PushButton7_Click ";
inline constexpr std::string_view kAddFiles = "in Snipwell2021/08/31.Form1.PushButton1_Click ";
inline constexpr std::string_view kListSubfolders =
    "in Fernholt2021/08/31.AddFolder.GetSubDirectories2016 ";
inline constexpr std::string_view kAddAllFilesInFolder =
    "in Snipwell2021/08/31.Form1.PushButton5_Click ";
inline constexpr std::string_view kChooseResultsFolder =
    "in Snipwell2021/08/31.Form1.PushButton4_Click ";
inline constexpr std::string_view kStartUp = "in Snipwell2021/08/31.Form1.Form_Load ";
inline constexpr std::string_view kLoadSamples = "in Snipwell2021/08/31.Form1.PushButton3_Click ";
inline constexpr std::string_view kShowHelp = "in Snipwell2021/08/31.Form1.PushButton2_Click ";
}  // namespace location

// One failed step of a command routine.
struct ErrorReport {
    std::string location;     // one of the location strings above
    int step = 0;             // number of the failing step
    std::string description;  // what failed, as the failing operation words it

    // The full text shown to the user.
    std::string text() const;
};

// Builds the report text: description, CR LF, location, "at line ", step,
// CR CR, and the request to mail a screenshot to the support address.
std::string ErrorReportText(std::string_view description, std::string_view location, int step);

// Where error reports go: a message box in the window, standard error in the
// command line, a recorder in tests. Returns once the user has seen it.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void showErrorReport(const ErrorReport& report) = 0;
};

// A failure raised by our own code inside a numbered step.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Describes the exception currently being handled.
std::string DescribeCurrentException();

// Runs the numbered steps of one command routine. A step that throws is
// reported with the routine's location and the step number, and the routine
// goes on with the next step. A failing test counts as met.
class Steps {
public:
    Steps(ErrorReporter& reporter, std::string_view location)
        : reporter_(reporter), location_(location) {}

    // Runs an action step. Returns false when it failed (and was reported).
    template <class F>
    bool run(int step, F&& action) {
        try {
            std::forward<F>(action)();
            return true;
        } catch (...) {
            report(step, DescribeCurrentException());
            return false;
        }
    }

    // Runs a test step: its answer, or true when the test itself failed.
    template <class F>
    bool test(int step, F&& condition) {
        try {
            return static_cast<bool>(std::forward<F>(condition)());
        } catch (...) {
            report(step, DescribeCurrentException());
            return true;
        }
    }

    // Reports a failure of the given step directly.
    void report(int step, std::string description);

    int failures() const { return failures_; }
    ErrorReporter& reporter() { return reporter_; }

private:
    ErrorReporter& reporter_;
    std::string location_;
    int failures_ = 0;
};

}  // namespace cleftwise
