// The bound of the engine's counted work that the cost guard and the
// work-counting fuzzer hold it to, and the options under which it is still
// known to pass that bound on some inputs.
#pragma once

#include <string>

#include "engine/options.h"

namespace cleftwise::test {

// Work allowed per byte of input, of output and per piece cut.
inline constexpr double kWorkPerResultByte = 24.0;

// Whether a proper prefix of a is also its suffix ("{{", "aa", "**").
inline bool OverlapsItself(const std::string& a) {
    for (std::size_t k = 1; k < a.size(); ++k) {
        if (a.compare(0, k, a, a.size() - k, k) == 0)
            return true;
    }
    return false;
}

// Whether an end marker can run on into a start marker: a proper suffix of
// y is a prefix of x ("ab" and "ba", "/*" and "*/").
inline bool EndRunsIntoStart(const std::string& x, const std::string& y) {
    for (std::size_t k = 1; k < x.size() && k < y.size(); ++k) {
        if (y.compare(y.size() - k, k, x, 0, k) == 0)
            return true;
    }
    return false;
}

// Options under which the work is still known to pass the bound on some
// inputs, left out until the engine meets it:
// - a T that holds X or Y: sites that recreate their markers grow at every
//   pass, and only one-byte markers over runs of their own bytes are run
//   as runs;
// - one marker inside the other;
// - with line breaks: markers made of CR and LF (sites that grow by CR and
//   LF at every line-break pass, among other text), X = Y holding CR LF,
//   and markers that overlap themselves or where an end marker can run on
//   into a start marker (sites beside markers that share their bytes
//   change at every pass of the piece CR LF). Markers where only the start
//   marker runs on into the end marker ("<!--" and "-->") are in.
inline bool KnownBeyondTheWorkBound(const RemovalOptions& o) {
    const std::string& x = o.start;
    const std::string& y = o.end;
    const bool recreates =
        o.replacement.find(x) != std::string::npos || o.replacement.find(y) != std::string::npos;
    const bool nested =
        x != y && (x.find(y) != std::string::npos || y.find(x) != std::string::npos);
    const bool lineBytes = x.find_first_not_of("\r\n") == std::string::npos &&
                           y.find_first_not_of("\r\n") == std::string::npos;
    const bool sharing = OverlapsItself(x) || OverlapsItself(y) ||
                         (x != y && EndRunsIntoStart(x, y)) ||
                         (x == y && x.find("\r\n") != std::string::npos);
    return (recreates && o.removeMarkers != 2) || nested ||
           (o.lineBreak == 1 && (lineBytes || sharing));
}

}  // namespace cleftwise::test
