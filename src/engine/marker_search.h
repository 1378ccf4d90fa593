// Finding marker occurrences in a text. A pattern's first byte is found by
// memchr and the rest compared in place; a pattern that opens with a byte
// repeated, as a rule of dashes does, is found from the runs of that byte,
// eight bytes compared at a time, so that a long run is looked at once
// instead of compared again at each of its positions.
//
// Precondition: no pattern is empty. Cost: one scan of the text from where
// the search starts, and a comparison of the pattern's rest at each
// occurrence of its first byte (at each run of it, for a repeated byte).
// The helpers the inner loops call are inline here.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/piece_table.h"

namespace cleftwise::engine_detail {

// Whether pattern is one byte repeated, as a rule of dashes is.
inline bool OneByteRepeated(std::string_view pattern) {
    return pattern.size() > 1 && pattern.find_first_not_of(pattern[0]) == std::string_view::npos;
}

// The first occurrence of pattern (two bytes or more) at or after from, or
// npos: each occurrence of its first byte is found by memchr and the rest
// compared in place, without a call per candidate (C source is full of the
// '/' and '*' of its comment markers).
inline std::size_t FindShort(std::string_view text, std::string_view pattern, std::size_t from) {
    const std::size_t n = text.size(), m = pattern.size();
    const std::string_view rest = pattern.substr(1);
    while (from + m <= n) {
        const void* hit = std::memchr(text.data() + from, pattern[0], n - m + 1 - from);
        if (hit == nullptr)
            break;
        const auto p = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (SameBytes(text.substr(p + 1, m - 1), rest))
            return p;
        from = p + 1;
    }
    return std::string_view::npos;
}

// Where the run of byte c that goes on at from ends: the first position at
// or after from that holds another byte, or the text's end. Rules of dashes
// are thousands of bytes long: eight bytes are compared at a time.
inline std::size_t RunEnd(std::string_view text, char c, std::size_t from) {
    const std::size_t n = text.size();
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t all = 0x0101010101010101ULL * static_cast<unsigned char>(c);
        while (from + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + from, 8);
            if (const std::uint64_t other = word ^ all; other != 0)
                return from + static_cast<std::size_t>(std::countr_zero(other)) / 8;
            from += 8;
        }
    }
    while (from < n && text[from] == c)
        ++from;
    return from;
}

// The next run of byte c at or after from that is at least m long, as
// [start, end); start is npos when there is none.
inline std::pair<std::size_t, std::size_t> NextRun(std::string_view text, char c, std::size_t m,
                                                   std::size_t from) {
    const std::size_t n = text.size();
    while (from < n) {
        const void* hit = std::memchr(text.data() + from, c, n - from);
        if (hit == nullptr)
            break;
        const auto p = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        const std::size_t e = RunEnd(text, c, p + 1);
        if (e - p >= m)
            return {p, e};
        from = e;
    }
    return {std::string_view::npos, n};
}

// Calls found(p) with the start positions of pattern in text, in order:
// every one (overlapping), or as a scan from the left replaces them (each
// one found, then the next from its end on). A pattern that opens with a
// byte repeated, as a rule of dashes does, is found from the runs of that
// byte: a long run is looked at once instead of compared again at each of
// its positions.
template <class Found>
inline void ForEachPosition(std::string_view text, std::string_view pattern, bool overlapping,
                            Found found) {
    const std::size_t m = pattern.size();
    const std::size_t k = std::min(pattern.find_first_not_of(pattern[0]), m);
    if (m == 1) {
        for (std::size_t p = text.find(pattern[0]); p != std::string_view::npos;
             p = text.find(pattern[0], p + 1)) {
            found(p);
        }
        return;
    }
    if (k < 2) {
        for (std::size_t p = FindShort(text, pattern, 0); p != std::string_view::npos;
             p = FindShort(text, pattern, p + (overlapping ? 1 : m))) {
            found(p);
        }
        return;
    }
    const std::string_view rest = pattern.substr(k);
    std::size_t free = 0;  // where the next occurrence may start
    for (auto [p, e] = NextRun(text, pattern[0], k, 0); p != std::string_view::npos;
         std::tie(p, e) = NextRun(text, pattern[0], k, e)) {
        if (k == m) {  // the pattern is the byte repeated; runs never touch
            for (std::size_t q = p; q + m <= e; q += overlapping ? 1 : m)
                found(q);
            continue;
        }
        // The byte after the opening run is another: only the run's last k
        // bytes can open an occurrence.
        const std::size_t q = e - k;
        if (q >= free && text.substr(e, rest.size()) == rest) {
            found(q);
            if (!overlapping)
                free = q + m;
        }
    }
}

void FindAll(std::string_view text, std::string_view pattern, std::vector<std::size_t>& out);

// The first occurrence of pattern at or after from, or npos.
std::size_t FindFrom(std::string_view text, std::string_view pattern, std::size_t from);

bool Contains(std::string_view text, std::string_view pattern);

// Number of positions of text at which X or Y starts and ends inside text.
std::size_t MarkerStarts(std::string_view text, std::string_view x, std::string_view y);

// Whether a text put in between any bytes can never form an occurrence of
// marker that overlaps it without lying inside it: no proper suffix of the
// marker begins it, no proper prefix ends it, and it does not occur strictly
// inside the marker (an occurrence spanning it from both sides).
bool Inert(std::string_view text, std::string_view marker);

// Whether two occurrences of marker can overlap: a proper prefix of it is
// also its suffix.
bool OverlapsItself(std::string_view marker);

// Whether pattern occurs in text exactly at the given positions.
bool OccursExactlyAt(std::string_view text, std::string_view pattern,
                     std::initializer_list<std::size_t> positions);

}  // namespace cleftwise::engine_detail
