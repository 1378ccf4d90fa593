#include "segment_text.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace cleftwise {

void SegmentText::assign(std::vector<std::string_view> sources) {
    sources_ = std::move(sources);
    for (auto* v : {&next_, &prev_, &offset_, &length_})
        v->clear();
    label_.clear();
    source_.clear();
    flags_.clear();
    free_.clear();
    size_ = 0;
    live_ = 0;
    allocate();  // the sentinel
    next_[kHead] = kNil;
    prev_[kHead] = kNil;
    label_[kHead] = 0;
    if (!sources_.empty() && !sources_[0].empty()) {
        insertAfter(kNil, 0, 0, static_cast<std::uint32_t>(sources_[0].size()));
    }
}

SegmentText::Node SegmentText::allocate() {
    if (!free_.empty()) {
        Node n = free_.back();
        free_.pop_back();
        return n;
    }
    Node n = static_cast<Node>(next_.size());
    next_.push_back(kNil);
    prev_.push_back(kNil);
    label_.push_back(0);
    offset_.push_back(0);
    length_.push_back(0);
    source_.push_back(0);
    flags_.push_back(0);
    return n;
}

// Labels ascend along the list. A new segment takes the middle of the gap
// between its neighbours; when a gap is used up, every label is spread out
// evenly again (with 2^64 labels, that takes dozens of insertions into one
// gap between two spreads, each spread costing the list's length).
void SegmentText::link(Node after, Node n) {
    Node next = next_[after];
    prev_[n] = after;
    next_[n] = next;
    next_[after] = n;
    if (next != kNil)
        prev_[next] = n;
    std::uint64_t lo = label_[after];
    std::uint64_t hi = next == kNil ? std::numeric_limits<std::uint64_t>::max() : label_[next];
    if (hi - lo < 2) {
        relabel();
    } else if (next == kNil) {
        // Appending (as when a chunk is first cut up) steps by a fixed amount,
        // so that billions of appends fit before a spread.
        label_[n] = lo + std::min<std::uint64_t>((hi - lo) / 2, std::uint64_t{1} << 32);
    } else {
        label_[n] = lo + (hi - lo) / 2;
    }
    ++live_;
}

void SegmentText::relabel() {
    std::uint64_t step = std::numeric_limits<std::uint64_t>::max() / (live_ + 2);
    std::uint64_t label = 0;
    for (Node n = kHead; n != kNil; n = next_[n]) {
        label_[n] = label;
        label += step;
    }
}

SegmentText::Node SegmentText::insertAfter(Node n, std::uint8_t source, std::uint32_t offset,
                                           std::uint32_t length) {
    Node m = allocate();
    source_[m] = source;
    offset_[m] = offset;
    length_[m] = length;
    flags_[m] = 0;
    link(n == kNil ? kHead : n, m);
    size_ += length;
    return m;
}

SegmentText::Node SegmentText::split(Node n, std::uint32_t at) {
    Node m = allocate();
    source_[m] = source_[n];
    offset_[m] = offset_[n] + at;
    length_[m] = length_[n] - at;
    flags_[m] = 0;
    length_[n] = at;
    link(n, m);
    return m;
}

void SegmentText::erase(Node n) {
    Node p = prev_[n], q = next_[n];
    next_[p] = q;
    if (q != kNil)
        prev_[q] = p;
    size_ -= length_[n];
    --live_;
    free_.push_back(n);
}

void SegmentText::dropFront(Node n, std::uint32_t count) {
    offset_[n] += count;
    length_[n] -= count;
    size_ -= count;
}

void SegmentText::appendTo(std::string& out) const {
    out.reserve(out.size() + size_);
    for (Node n = first(); n != kNil; n = next_[n])
        out.append(bytes(n));
}

}  // namespace cleftwise
