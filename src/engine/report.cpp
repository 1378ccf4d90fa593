/*
 * Builds an error report's text, turns the exception being handled into a description, and lets
 * Steps count each failure before passing its report on.
 */
#include "engine/report.h"

#include <new>
#include <system_error>

namespace cleftwise {

std::string ErrorReportText(std::string_view description, std::string_view location, int step) {
    std::string text;
    text.reserve(description.size() + location.size() + kSupportAddress.size() + 64);
    text += description;
    text += "\r\n";
    text += location;
    text += "at line ";
    text += std::to_string(step);
    text += "\r\r";
    text += "Please email screenshot of this message to ";
    text += kSupportAddress;
    return text;
}

std::string ErrorReport::text() const {
    return ErrorReportText(description, location, step);
}

std::string DescribeCurrentException() {
    try {
        // Rethrows the exception being handled, so this must be called inside a catch block; with
        // none active, std::terminate is called.
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown failure";
    }
}

void Steps::report(int step, std::string description) {
    // Counted before the reporter runs, so the failure stays counted even if showing it throws.
    ++failures_;
    reporter_.showErrorReport(ErrorReport{location_, step, std::move(description)});
}

}  // namespace cleftwise
