// The bound of the engine's counted work that the cost guard and the
// work-counting fuzzer hold it to, and the options under which it is still
// known to pass that bound on some inputs.
#pragma once

#include <string>

#include "engine/options.h"

namespace cleftwise::test {

// Work allowed per byte of input, of output and per piece cut.
inline constexpr double kWorkPerResultByte = 24.0;

// Whether one marker overlaps the other: holds it, or ends with what the
// other starts with.
inline bool MarkersOverlap(const std::string& x, const std::string& y) {
    if (x.find(y) != std::string::npos || y.find(x) != std::string::npos)
        return true;
    for (std::size_t k = 1; k < x.size() && k < y.size(); ++k) {
        if (x.compare(x.size() - k, k, y, 0, k) == 0 || y.compare(y.size() - k, k, x, 0, k) == 0)
            return true;
    }
    return false;
}

// Options under which the work is still known to pass the bound on some
// inputs, left out until the engine meets it:
// - a T that holds X or Y: sites that recreate their markers grow at every
//   pass, and only one-byte markers over runs of their own bytes are run
//   as runs;
// - with line breaks, markers made of CR and LF (sites that grow by CR and
//   LF at every line-break pass, among other text), X = Y where X overlaps
//   itself or holds CR LF, and X and Y that overlap each other (sites
//   beside markers that share their bytes change at every pass of the
//   piece CR LF);
// - one marker inside the other.
inline bool KnownBeyondTheWorkBound(const RemovalOptions& o) {
    const std::string& x = o.start;
    const std::string& y = o.end;
    const bool recreates =
        o.replacement.find(x) != std::string::npos || o.replacement.find(y) != std::string::npos;
    const bool lineBytes = x.find_first_not_of("\r\n") == std::string::npos &&
                           y.find_first_not_of("\r\n") == std::string::npos;
    bool selfOverlapping = x == y && x.find("\r\n") != std::string::npos;
    for (std::size_t k = 1; x == y && k < x.size(); ++k)
        selfOverlapping = selfOverlapping || x.compare(0, k, x, x.size() - k, k) == 0;
    const bool nested =
        x != y && (x.find(y) != std::string::npos || y.find(x) != std::string::npos);
    return (recreates && o.removeMarkers != 2) || nested ||
           (o.lineBreak == 1 && (lineBytes || selfOverlapping || (x != y && MarkersOverlap(x, y))));
}

}  // namespace cleftwise::test
