/*
 * Out-of-line search entry points built on the inline helpers of the header. FindAll collects
 * every start, overlapping ones included. FindFrom picks the first occurrence at or after a
 * position by the same three cases as ForEachPosition: one byte, an opening byte not repeated, or
 * an opening run. The remaining functions are predicates on markers, answered by these searches or
 * by comparing substrings.
 */
#include "engine/marker_search.h"

namespace cleftwise::engine_detail {

void FindAll(std::string_view text, std::string_view pattern, std::vector<std::size_t>& out) {
    out.clear();
    ForEachPosition(text, pattern, true, [&](std::size_t p) { out.push_back(p); });
}

std::size_t FindFrom(std::string_view text, std::string_view pattern, std::size_t from) {
    const std::size_t m = pattern.size();
    // k is the length of the pattern's opening run of its first byte; min turns npos (the pattern
    // is one byte repeated) into m. For example "--x" gives k=2 and "----" gives k=m=4.
    const std::size_t k = std::min(pattern.find_first_not_of(pattern[0]), m);
    if (m == 1)
        return text.find(pattern[0], from);
    if (k < 2)
        return FindShort(text, pattern, from);
    const char c = pattern[0];
    if (k == m) {
        // The first m bytes of c from the first c on: not to the run's end,
        // which may lie far ahead.
        const std::size_t n = text.size();
        while (from < n) {
            const void* hit = std::memchr(text.data() + from, c, n - from);
            if (hit == nullptr)
                break;
            const auto p = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
            std::size_t e = p + 1;
            // Counting stops after m bytes, so for m=3 in a run of ten the first byte of the run
            // is returned at once; a shorter run resumes the scan at its end.
            while (e < n && e - p < m && text[e] == c)
                ++e;
            if (e - p == m)
                return p;
            from = e;
        }
        return std::string_view::npos;
    }
    const std::string_view rest = pattern.substr(k);
    for (auto [p, e] = NextRun(text, c, k, from); p != std::string_view::npos;
         std::tie(p, e) = NextRun(text, c, k, e)) {
        // The byte after a run differs from c, so an occurrence can only start k bytes before the
        // run's end: "--x" in "---x" gives the run [0,3) and returns 1.
        if (text.substr(e, rest.size()) == rest)
            return e - k;
    }
    return std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view pattern) {
    if (OneByteRepeated(pattern))
        return NextRun(text, pattern[0], pattern.size(), 0).first != std::string_view::npos;
    return text.find(pattern) != std::string_view::npos;
}

std::size_t MarkerStarts(std::string_view text, std::string_view x, std::string_view y) {
    std::vector<std::size_t> xs, ys;
    FindAll(text, x, xs);
    FindAll(text, y, ys);
    // A position where both X and Y start is counted twice.
    return xs.size() + ys.size();
}

bool Inert(std::string_view text, std::string_view marker) {
    for (std::size_t j = 1; j < marker.size(); ++j) {
        std::string_view suffix = marker.substr(j), prefix = marker.substr(0, j);
        if (text.substr(0, suffix.size()) == suffix)
            return false;
        if (text.size() >= j && text.substr(text.size() - j) == prefix)
            return false;
        if (j + text.size() < marker.size() && marker.substr(j, text.size()) == text)
            return false;
    }
    return true;
}

bool OverlapsItself(std::string_view marker) {
    for (std::size_t j = 1; j < marker.size(); ++j) {
        if (marker.substr(0, j) == marker.substr(marker.size() - j))
            return true;
    }
    return false;
}

bool OccursExactlyAt(std::string_view text, std::string_view pattern,
                     std::initializer_list<std::size_t> positions) {
    std::vector<std::size_t> found;
    FindAll(text, pattern, found);
    // With four iterators, equal also needs the same count, in the same order.
    return std::equal(found.begin(), found.end(), positions.begin(), positions.end());
}

}  // namespace cleftwise::engine_detail
