/*
 * Computes SettledHead's count for filter mode. searched_ and first_ carry the search for the
 * start marker across calls within one chunk, so reset must come before each new chunk.
 */
#include "cli/settled_head.h"

#include <algorithm>

namespace cleftwise {

void SettledHead::reset() {
    searched_ = 0;
    first_ = std::string_view::npos;
}

bool SettledHead::headOfMarkerBefore(std::string_view text, std::size_t at) const {
    const std::string_view start(start_);
    // k <= at keeps at - k in range.
    for (std::size_t k = 1; k < start.size() && k <= at; ++k) {
        if (text.substr(at - k, k) == start.substr(0, k))
            return true;
    }
    return false;
}

std::size_t SettledHead::settled(std::string_view seen) {
    if (start_.empty() || start_.size() > kLongestMarker)
        return 0;
    if (first_ == std::string_view::npos) {
        // An X that ends past the bytes searched before may begin in their
        // last |X|-1 bytes.
        const std::size_t from = searched_ >= start_.size() ? searched_ - (start_.size() - 1) : 0;
        first_ = seen.find(start_, from);
        searched_ = seen.size();
    }
    const std::size_t limit = std::min(first_, seen.size());
    // Steps back from the first X or the end: with X "ab" and seen "xxa", place 3 follows "a",
    // place 2 does not, so 2 is returned.
    for (std::size_t back = 0; back <= std::min(limit, start_.size()); ++back) {
        if (!headOfMarkerBefore(seen, limit - back))
            return limit - back;
    }
    return 0;
}

}  // namespace cleftwise
