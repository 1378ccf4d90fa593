/*
 * Sorts a batch of events by time: small batches by comparison on (time, node), larger ones by a
 * stable radix sort that keeps the incoming node order among equal times.
 */
#include "engine/event_queue.h"

#include <utility>

namespace cleftwise::engine_detail {

void SortByTime(std::vector<Event>& events, std::vector<Event>& spare) {
    if (events.size() < 64) {
        std::sort(events.begin(), events.end(),
                  [](const Event& a, const Event& b) { return b > a; });
        return;
    }
    std::uint64_t most = 0;
    for (const Event& e : events)
        most = std::max(most, e.time);
    constexpr unsigned kBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    std::vector<std::uint32_t> at(kBuckets);
    spare.resize(events.size());
    // Passes run only while the largest time has bits left, so with every time zero no pass runs
    // and the input order stands.
    for (unsigned shift = 0; shift < 64 && (most >> shift) != 0; shift += kBits) {
        std::fill(at.begin(), at.end(), 0);
        for (const Event& e : events)
            ++at[(e.time >> shift) & (kBuckets - 1)];
        std::uint32_t sum = 0;
        // Turns counts into start offsets: counts 2, 3, 1 become 0, 2, 5.
        for (std::uint32_t& c : at)
            sum += std::exchange(c, sum);
        for (const Event& e : events)
            spare[at[(e.time >> shift) & (kBuckets - 1)]++] = e;
        events.swap(spare);
    }
}

}  // namespace cleftwise::engine_detail
