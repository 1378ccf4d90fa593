// The options of one removal, read from the window's fields once per file.
#pragma once

#include <string>

namespace cleftwise {

struct RemovalOptions {
    std::string start;        // X
    std::string end;          // Y
    std::string replacement;  // T; empty means plain removal
    // Remove the markers too: 0 off, 1 on, any other value (the check box's
    // indeterminate state) leaves every piece in place.
    int removeMarkers = 0;
    // Put a line break between markers left side by side: 1 on, anything else off.
    int lineBreak = 0;

    bool operator==(const RemovalOptions&) const = default;
};

}  // namespace cleftwise
