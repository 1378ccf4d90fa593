// The head of a chunk that filter mode may write before the chunk is whole,
// so that a pipe that pauses shows what is already certain.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace cleftwise {

// How many bytes at the head of a chunk its result is known to keep as they
// are, from the chunk's first bytes alone, whatever bytes it goes on with.
//
// Why they are kept: every change to a chunk replaces an occurrence that
// begins with the start marker X (X, piece, Y; the line break put between
// X and Y). Let p be a place at or before the first X of the whole chunk
// such that no 1 to |X|-1 bytes just before p are the first bytes of X. No X
// begins before p, and none can be made to begin there later: it would have
// to reach from the unchanged bytes before p into changed ones, and those
// bytes just before p would then be the start of X. So nothing before p
// ever changes, nor decides what changes. The chunk that lacks a marker is
// kept whole, which keeps its head too.
//
// Cost: one search for X over the bytes seen so far (each byte searched
// once, the last |X|-1 again), and a step back from the first X or the end
// of the bytes seen over at most |X| places, each compared with X's first
// bytes: O(|X|^3) a call, so markers longer than kLongestMarker keep
// nothing early.
class SettledHead {
public:
    static constexpr std::size_t kLongestMarker = 64;

    explicit SettledHead(std::string start) : start_(std::move(start)) {}

    // A new chunk begins.
    void reset();

    // The count of settled bytes at the head of seen, the chunk's first
    // bytes (each call's seen goes on from the one before, within a chunk).
    std::size_t settled(std::string_view seen);

private:
    // Some of the 1 to |X|-1 bytes of text just before at are X's first bytes.
    bool headOfMarkerBefore(std::string_view text, std::size_t at) const;

    std::string start_;
    std::size_t searched_ = 0;
    std::size_t first_ = std::string_view::npos;
};

}  // namespace cleftwise
