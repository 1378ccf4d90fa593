// Consecutive chunks of one file on several threads.
//
// A chunk's pieces are cut from its own bytes as they were read, so the
// piece list every chunk sees is known once the chunks before it are cut.
// processChunks() first cuts the pieces of every chunk of the batch in
// order, on this thread (the cheap part: the marker search and the piece
// list); the table is then left alone while the chunks are transformed on
// the threads, each by an Impl of its own that reads the table only up to
// the chunk's own pieces (PieceView). Nothing else is carried from one
// chunk to the next, so the results are those of one chunk after the other.
//
// Cost: the cutting runs on one thread, the transforms on all; threads are
// started for each batch (a batch is megabytes of work, a thread's start a
// few microseconds).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/replace_engine_impl.h"

namespace cleftwise {

using namespace engine_detail;

namespace {

void Add(EngineStats& to, const EngineStats& from) {
    to.replacements += from.replacements;
    to.examined += from.examined;
    to.directPairs += from.directPairs;
    to.flatChunks += from.flatChunks;
    to.handBacks += from.handBacks;
}

}  // namespace

struct ReplaceEngine::Threads {
    // A chunk of the batch as its pieces were cut.
    struct Scanned {
        enum class Way : std::uint8_t { NoMarkers, AsItIs, Transform } way = Way::NoMarkers;
        std::uint32_t pieces = 0, distinct = 0;
        std::size_t maxLength = 0;
        std::vector<SegmentText::Cut> marks;
        std::vector<Impl::Cut> cuts;
        std::exception_ptr failure;
    };
    std::vector<std::unique_ptr<Impl>> workers;
    std::vector<Scanned> scanned;
};

void ReplaceEngine::dropThreads() {
    delete threads_;
    threads_ = nullptr;
}

void ReplaceEngine::processChunks(std::span<const std::string_view> chunks,
                                  std::span<std::string> outs, std::span<bool> both,
                                  unsigned threads, std::size_t& done) {
    Impl& main = *impl_;
    done = 0;
    if (!threads_)
        threads_ = new Threads;
    Threads& t = *threads_;
    const std::size_t n = chunks.size();
    if (t.scanned.size() < n)
        t.scanned.resize(n);

    // Cut every chunk's pieces in order, as processChunk() would.
    using Way = Threads::Scanned::Way;
    std::size_t transforms = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Threads::Scanned& s = t.scanned[i];
        s.failure = nullptr;
        const std::string_view chunk = chunks[i];
        s.way = Way::NoMarkers;
        if (main.o.start.empty() || main.o.end.empty())
            continue;
        main.findMarks(chunk);
        if (main.xs.empty() || main.ys.empty())
            continue;
        main.collect(chunk);
        s.way = Way::AsItIs;
        if (main.table.size() == 0 || (!main.pieceReplacement && !main.lineBreak))
            continue;
        s.way = Way::Transform;
        s.pieces = main.table.size();
        s.distinct = main.table.distinct();
        s.maxLength = main.table.maxLength();
        s.marks.swap(main.marks);
        s.cuts.swap(main.cuts);
        ++transforms;
    }

    // Transform them, chunks handed out in order; a chunk after one that
    // failed is not needed.
    const unsigned used =
        static_cast<unsigned>(std::clamp<std::size_t>(transforms, 1, std::max(threads, 1u)));
    while (t.workers.size() < used) {
        t.workers.push_back(std::make_unique<Impl>(main.o, main.maxSegments, &main));
        t.workers.back()->text.setLabelGap(main.labelGapBits);
    }
    std::atomic<std::size_t> next{0}, firstFailure{n};
    auto work = [&](Impl& w) {
        for (std::size_t i = next++; i < n && i < firstFailure.load(); i = next++) {
            Threads::Scanned& s = t.scanned[i];
            both[i] = s.way != Way::NoMarkers;
            if (s.way != Way::Transform) {
                outs[i].append(chunks[i]);
                continue;
            }
            try {
                w.marks.swap(s.marks);
                w.cuts.swap(s.cuts);
                w.pieces.limitTo(s.pieces, s.distinct, s.maxLength);
                w.simulate(chunks[i], outs[i]);
            } catch (...) {
                s.failure = std::current_exception();
                std::size_t seen = firstFailure.load();
                while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
                }
            }
        }
    };
    for (auto& w : t.workers)
        w->st = EngineStats();
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < used; ++k)
        helpers.emplace_back(work, std::ref(*t.workers[k]));
    work(*t.workers[0]);
    for (std::thread& h : helpers)
        h.join();
    for (auto& w : t.workers)
        Add(main.st, w->st);

    done = std::min(firstFailure.load(), n);
    if (done < n)
        std::rethrow_exception(t.scanned[done].failure);
}

}  // namespace cleftwise
