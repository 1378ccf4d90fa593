// The start markers whose events run at one time, taken out leftmost first.
//
// Segments are compared by their order labels. A relabelling (when an
// insertion finds no gap) moves labels but keeps the order of the segments
// in the text; an erased segment keeps its last label and falls out of that
// order. So a segment leaves the heap before it is erased (remove()), and
// the heap holds only segments of the text: its order then survives any
// relabelling. Each segment is in the heap at most once; its place is kept
// per segment, so that removing it costs a logarithm like the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/segment_text.h"

namespace cleftwise {

class LeftmostHeap {
public:
    using Node = SegmentText::Node;

    explicit LeftmostHeap(const SegmentText& text) : text_(text) {}

    // Empties the heap and makes room for the text's segments.
    void reset() {
        heap_.clear();
        place_.assign(text_.capacity(), kAbsent);
    }
    // Makes room for segments added to the text since.
    void fit() {
        if (place_.size() < text_.capacity())
            place_.resize(text_.capacity(), kAbsent);
    }
    // Fills the empty heap with distinct segments in text order (an
    // ascending array is already a heap).
    void assignAscending(const std::vector<Node>& nodes) {
        heap_ = nodes;
        for (std::size_t i = 0; i < heap_.size(); ++i)
            place_[heap_[i]] = static_cast<std::uint32_t>(i);
    }

    bool empty() const { return heap_.empty(); }
    bool contains(Node n) const { return n < place_.size() && place_[n] != kAbsent; }

    // Adds n unless it is in already.
    void push(Node n) {
        if (contains(n))
            return;
        heap_.push_back(n);
        place_[n] = static_cast<std::uint32_t>(heap_.size() - 1);
        up(heap_.size() - 1);
    }
    // Takes out the leftmost segment.
    Node pop() {
        const Node top = heap_.front();
        removeAt(0);
        return top;
    }
    // Takes n out if it is in.
    void remove(Node n) {
        if (contains(n))
            removeAt(place_[n]);
    }

private:
    static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();

    bool before(Node a, Node b) const { return text_.label(a) < text_.label(b); }

    void put(std::size_t i, Node n) {
        heap_[i] = n;
        place_[n] = static_cast<std::uint32_t>(i);
    }
    void removeAt(std::size_t i) {
        place_[heap_[i]] = kAbsent;
        const Node last = heap_.back();
        heap_.pop_back();
        if (i == heap_.size())
            return;
        put(i, last);
        if (i > 0 && before(last, heap_[(i - 1) / 2]))
            up(i);
        else
            down(i);
    }
    void up(std::size_t i) {
        const Node n = heap_[i];
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (!before(n, heap_[parent]))
                break;
            put(i, heap_[parent]);
            i = parent;
        }
        put(i, n);
    }
    void down(std::size_t i) {
        const Node n = heap_[i];
        const std::size_t size = heap_.size();
        for (;;) {
            std::size_t child = 2 * i + 1;
            if (child >= size)
                break;
            if (child + 1 < size && before(heap_[child + 1], heap_[child]))
                ++child;
            if (!before(heap_[child], n))
                break;
            put(i, heap_[child]);
            i = child;
        }
        put(i, n);
    }

    const SegmentText& text_;
    std::vector<Node> heap_;
    std::vector<std::uint32_t> place_;  // per segment: its index in heap_, or kAbsent
};

}  // namespace cleftwise
