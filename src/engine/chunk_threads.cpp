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

    std::size_t scan(Impl& main, std::span<const std::string_view> chunks);
    std::size_t transform(Impl& main, std::span<const std::string_view> chunks,
                          std::span<std::string> outs, std::span<bool> both, unsigned used);
};

void ReplaceEngine::dropThreads() {
    delete threads_;
    threads_ = nullptr;
}

// Cuts every chunk's pieces in order, as processChunk() would; returns how
// many chunks are to be transformed.
std::size_t ReplaceEngine::Threads::scan(Impl& main, std::span<const std::string_view> chunks) {
    using Way = Scanned::Way;
    if (scanned.size() < chunks.size())
        scanned.resize(chunks.size());
    std::size_t transforms = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        Scanned& s = scanned[i];
        s.failure = nullptr;
        s.way = Way::NoMarkers;
        if (main.o.start.empty() || main.o.end.empty())
            continue;
        main.findMarks(chunks[i]);
        if (main.xs.empty() || main.ys.empty())
            continue;
        main.collect(chunks[i]);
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
    return transforms;
}

// Transforms the scanned chunks on used threads, handed out in order; a
// chunk after one that failed is not needed. Returns the first that failed,
// or the number of chunks.
std::size_t ReplaceEngine::Threads::transform(Impl& main, std::span<const std::string_view> chunks,
                                              std::span<std::string> outs, std::span<bool> both,
                                              unsigned used) {
    using Way = Scanned::Way;
    while (workers.size() < used) {
        workers.push_back(std::make_unique<Impl>(main.o, main.maxSegments, &main));
        workers.back()->text.setLabelGap(main.labelGapBits);
    }
    const std::size_t n = chunks.size();
    std::atomic<std::size_t> next{0}, firstFailure{n};
    auto work = [&](Impl& w) {
        for (std::size_t i = next++; i < n && i < firstFailure.load(); i = next++) {
            Scanned& s = scanned[i];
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
    for (auto& w : workers)
        w->st = EngineStats();
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < used; ++k)
        helpers.emplace_back(work, std::ref(*workers[k]));
    work(*workers[0]);
    for (std::thread& h : helpers)
        h.join();
    for (auto& w : workers)
        Add(main.st, w->st);
    return std::min(firstFailure.load(), n);
}

void ReplaceEngine::processChunks(std::span<const std::string_view> chunks,
                                  std::span<std::string> outs, std::span<bool> both,
                                  unsigned threads, std::size_t& done) {
    done = 0;
    if (!threads_)
        threads_ = new Threads;
    const std::size_t transforms = threads_->scan(*impl_, chunks);
    const auto used =
        static_cast<unsigned>(std::clamp<std::size_t>(transforms, 1, std::max(threads, 1u)));
    done = threads_->transform(*impl_, chunks, outs, both, used);
    if (done < chunks.size())
        std::rethrow_exception(threads_->scanned[done].failure);
}

}  // namespace cleftwise
