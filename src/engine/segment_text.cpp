#include "engine/segment_text.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace cleftwise {

void SegmentText::assign(std::vector<std::string_view> sources, const std::vector<Cut>& cuts) {
    sources_ = std::move(sources);
    const std::size_t total = sources_.empty() ? 0 : sources_[0].size();
    const bool cutAtZero = !cuts.empty() && cuts.front().at == 0;
    const std::size_t count = total == 0 ? 0 : cuts.size() + (cutAtZero ? 0 : 1);
    // Node 0 is the sentinel; segments are 1 .. count in order.
    const std::size_t nodes = count + 1;
    next_.resize(nodes);
    prev_.resize(nodes);
    label_.resize(nodes);
    offset_.resize(nodes);
    length_.resize(nodes);
    source_.assign(nodes, 0);
    flags_.assign(nodes, 0);
    free_.clear();
    held_.clear();
    holding_ = false;
    for (std::size_t i = 0; i < nodes; ++i) {
        next_[i] = i + 1 < nodes ? static_cast<Node>(i + 1) : kNil;
        prev_[i] = i == 0 ? kNil : static_cast<Node>(i - 1);
        label_[i] = static_cast<std::uint64_t>(i) << gapBits_;
    }
    std::size_t node = 1;
    if (count > 0 && !cutAtZero)
        offset_[node++] = 0;
    for (const Cut& c : cuts) {
        offset_[node] = c.at;
        flags_[node] = c.flags;
        ++node;
    }
    for (std::size_t i = 1; i < nodes; ++i) {
        std::size_t end = i + 1 < nodes ? offset_[i + 1] : total;
        length_[i] = static_cast<std::uint32_t>(end - offset_[i]);
    }
    size_ = total;
    live_ = count;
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
// between its neighbours. When a gap is used up, the segments around the new
// one are spread out evenly: the window grows one segment on each side until
// its label range holds 2 (k+1)^2 labels for its k segments, so a spread
// leaves gaps of 2 (k+1) and a window is spread again only after about
// log k further insertions into it (the simple order-maintenance scheme:
// amortised polylogarithmic cost per insertion, never a whole-list pass
// per handful of insertions).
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
        label_[n] = lo;
        spreadAround(n);
    } else if (next == kNil) {
        // Appending steps by a fixed amount, so that billions of appends fit.
        label_[n] = lo + std::min<std::uint64_t>((hi - lo) / 2, std::uint64_t{1} << gapBits_);
    } else {
        label_[n] = lo + (hi - lo) / 2;
    }
    ++live_;
}

void SegmentText::spreadAround(Node n) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    Node left = n, right = n;
    std::uint64_t count = 1;
    auto low = [&] { return label_[prev_[left]]; };  // the sentinel's 0 at the start
    auto high = [&] { return next_[right] == kNil ? kMax : label_[next_[right]]; };
    auto roomy = [&] {
        return count < (std::uint64_t{1} << 30) && 2 * (count + 1) * (count + 1) <= high() - low();
    };
    while (!roomy()) {
        bool grew = false;
        if (prev_[left] != kHead) {
            left = prev_[left];
            ++count;
            grew = true;
        }
        if (next_[right] != kNil) {
            right = next_[right];
            ++count;
            grew = true;
        }
        if (!grew)
            break;  // the whole list
    }
    const std::uint64_t step = (high() - low()) / (count + 1);
    std::uint64_t label = low();
    for (Node m = left;; m = next_[m]) {
        label += step;
        label_[m] = label;
        if (m == right)
            break;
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
    (holding_ ? held_ : free_).push_back(n);
}

void SegmentText::release() {
    holding_ = false;
    free_.insert(free_.end(), held_.begin(), held_.end());
    held_.clear();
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
