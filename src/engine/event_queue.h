// The start markers' events, and the queue they wait in until their time
// comes (the events of the time that runs are then taken leftmost first, from
// a LeftmostHeap: leftmost_heap.h).
//
// Precondition: times never go back; an event goes in at a time after the
// last one taken out. Cost: a radix heap of 65 buckets, by the bit in which a
// time first differs from the last one taken out; a batch of one time is
// sorted by SortByTime, a radix sort of 11 bits a pass.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/segment_text.h"

namespace cleftwise::engine_detail {

using Node = SegmentText::Node;

struct Event {
    std::uint64_t time;
    Node node;
    bool operator>(const Event& other) const {
        return time != other.time ? time > other.time : node > other.node;
    }
};

// The start markers' events, taken out a time at a time. Times never go
// back: an event goes in at a time after the last one taken out. So the
// queue is a radix heap: bucket b holds the events whose time first differs
// from the last time taken out in bit b - 1 (bucket 0: that time itself);
// taking out empties the lowest bucket into lower ones around its smallest
// time. The events of one time come out in no order: a batch sorts them.
class TimeQueue {
public:
    bool empty() const { return size_ == 0; }
    void push(Event e) {
        buckets_[BucketOf(e.time, last_)].push_back(e);
        ++size_;
    }
    // Moves the events of the earliest time into taken; returns that time.
    std::uint64_t takeEarliest(std::vector<Event>& taken) {
        refill();
        taken.swap(buckets_[0]);
        buckets_[0].clear();
        size_ -= taken.size();
        return last_;
    }
    void clear() {
        for (std::vector<Event>& b : buckets_)
            b.clear();
        last_ = 0;
        size_ = 0;
    }

private:
    static std::size_t BucketOf(std::uint64_t time, std::uint64_t last) {
        return time == last ? 0 : 64 - static_cast<std::size_t>(std::countl_zero(time ^ last));
    }
    void refill() {
        if (!buckets_[0].empty())
            return;
        std::size_t b = 1;
        while (buckets_[b].empty())
            ++b;
        std::uint64_t least = buckets_[b].front().time;
        for (const Event& e : buckets_[b])
            least = std::min(least, e.time);
        last_ = least;
        for (const Event& e : buckets_[b])
            buckets_[BucketOf(e.time, last_)].push_back(e);
        buckets_[b].clear();
    }

    std::vector<Event> buckets_[65];
    std::uint64_t last_ = 0;
    std::size_t size_ = 0;
};

// Sorts events that are in ascending node order by time, keeping that order
// among equal times: by (time, node), as a least significant digit radix
// sort, 11 bits a pass, as many passes as the largest time needs.
void SortByTime(std::vector<Event>& events, std::vector<Event>& spare);

}  // namespace cleftwise::engine_detail
