// The working text of one chunk as a doubly linked list of segments.
//
// Every segment is a slice of one of a few fixed sources (the chunk itself
// and the replacement texts), so replacing a stretch never copies or moves
// bytes: it unlinks the stretch's segments and links in one slice of the
// replacement. Segments carry order labels that ascend along the list, so
// two segments compare by position in O(1) however the text has changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cleftwise {

class SegmentText {
public:
    using Node = std::uint32_t;
    static constexpr Node kNil = UINT32_MAX;

    // Where a segment starts in sources[0], with its flags.
    struct Cut {
        std::uint32_t at;
        std::uint8_t flags;
    };
    // Starts a text that is exactly sources[0], cut into segments at the
    // given ascending offsets (a segment starts at 0 in any case); the
    // sources must outlive the text.
    void assign(std::vector<std::string_view> sources, const std::vector<Cut>& cuts);
    // The gap between the labels of neighbouring segments at the start and
    // when appending, as a power of two. Only tests lower it, so that the
    // gaps run out and labels are spread again after a few insertions.
    void setLabelGap(unsigned bits) { gapBits_ = bits; }

    // The first segment (kNil for an empty text) and the neighbours of one.
    Node first() const { return next_[kHead]; }
    Node next(Node n) const { return next_[n]; }
    // The previous segment, or kNil before the first.
    Node prev(Node n) const { return prev_[n] == kHead ? kNil : prev_[n]; }

    std::string_view bytes(Node n) const {
        return sources_[source_[n]].substr(offset_[n], length_[n]);
    }
    std::uint32_t length(Node n) const { return length_[n]; }
    std::uint64_t label(Node n) const { return label_[n]; }
    std::uint8_t flags(Node n) const { return flags_[n]; }
    void setFlags(Node n, std::uint8_t f) { flags_[n] = f; }

    // Splits n so that a new segment starts at byte at of n (0 < at <
    // length(n)); returns the new segment, which has no flags.
    Node split(Node n, std::uint32_t at);
    // Links a slice of a source in after n (kNil: at the very start).
    Node insertAfter(Node n, std::uint8_t source, std::uint32_t offset, std::uint32_t length);
    // Unlinks n; its number may be handed out again (after release() while
    // numbers are held).
    void erase(Node n);
    // While held, the numbers of erased segments are not handed out again,
    // so that a number seen before stays the segment it was or none.
    void hold() { holding_ = true; }
    void release();
    // Drops the first count bytes of n (count < length(n)).
    void dropFront(Node n, std::uint32_t count);

    std::size_t size() const { return size_; }
    std::size_t liveNodes() const { return live_; }
    // One past the largest node number handed out, for per-node side tables.
    std::size_t capacity() const { return next_.size(); }
    void appendTo(std::string& out) const;

private:
    static constexpr Node kHead = 0;  // sentinel before the first segment
    Node allocate();
    void link(Node after, Node n);
    void spreadAround(Node n);

    std::vector<std::string_view> sources_;
    std::vector<Node> next_, prev_;
    std::vector<std::uint64_t> label_;
    std::vector<std::uint32_t> offset_, length_;
    std::vector<std::uint8_t> source_, flags_;
    std::vector<Node> free_;
    std::vector<Node> held_;  // erased while holding
    bool holding_ = false;
    unsigned gapBits_ = 32;
    std::size_t size_ = 0;
    std::size_t live_ = 0;
};

}  // namespace cleftwise
