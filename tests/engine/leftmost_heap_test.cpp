// The heap of start markers that wait in one batch, against a sorted set of
// the same segments: random pushes, removals from any place and pops.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/leftmost_heap.h"
#include "engine/segment_text.h"

namespace cleftwise {
namespace {

using Node = SegmentText::Node;

TEST(LeftmostHeap, PopsLeftmostFirstAfterRemovalsAnywhere) {
    // 300 one-byte segments: their order in the text is the order to pop.
    const std::string source(300, 'a');
    std::vector<SegmentText::Cut> cuts;
    for (std::uint32_t at = 0; at < source.size(); ++at)
        cuts.push_back({at, 0});
    SegmentText text;
    text.assign({source}, cuts);
    std::vector<Node> nodes;
    for (Node n = text.first(); n != SegmentText::kNil; n = text.next(n))
        nodes.push_back(n);
    ASSERT_EQ(nodes.size(), source.size());

    LeftmostHeap heap(text);
    heap.reset();
    // Each segment by its place in the text, as the heap must order them.
    std::set<std::size_t> plain;
    std::mt19937 gen(37);
    std::size_t removedInside = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned what = gen() % 8;
        if (what < 4) {
            const std::size_t i = gen() % nodes.size();
            heap.push(nodes[i]);
            plain.insert(i);
        } else if (what < 7) {
            // A removal anywhere in the heap, present or not.
            const std::size_t i = gen() % nodes.size();
            if (plain.count(i) != 0 && *plain.begin() != i)
                ++removedInside;
            heap.remove(nodes[i]);
            plain.erase(i);
            EXPECT_FALSE(heap.contains(nodes[i]));
        } else if (!plain.empty()) {
            ASSERT_FALSE(heap.empty());
            ASSERT_EQ(heap.pop(), nodes[*plain.begin()]) << "at step " << step;
            plain.erase(plain.begin());
        }
        ASSERT_EQ(heap.empty(), plain.empty()) << "at step " << step;
    }
    while (!plain.empty()) {
        ASSERT_EQ(heap.pop(), nodes[*plain.begin()]);
        plain.erase(plain.begin());
    }
    EXPECT_TRUE(heap.empty());
    EXPECT_GT(removedInside, 1000u);
}

// An ascending fill is a heap already: it pops in the same order, also
// after removals.
TEST(LeftmostHeap, AnAscendingFillPopsInOrder) {
    const std::string source(64, 'b');
    std::vector<SegmentText::Cut> cuts;
    for (std::uint32_t at = 0; at < source.size(); ++at)
        cuts.push_back({at, 0});
    SegmentText text;
    text.assign({source}, cuts);
    std::vector<Node> nodes;
    for (Node n = text.first(); n != SegmentText::kNil; n = text.next(n))
        nodes.push_back(n);
    LeftmostHeap heap(text);
    heap.reset();
    heap.assignAscending(nodes);
    for (std::size_t i = 1; i < nodes.size(); i += 3)
        heap.remove(nodes[i]);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i % 3 != 1) {
            ASSERT_FALSE(heap.empty());
            EXPECT_EQ(heap.pop(), nodes[i]);
        }
    }
    EXPECT_TRUE(heap.empty());
}

}  // namespace
}  // namespace cleftwise
