// Consecutive chunks of one file on several threads.
//
// A chunk's pieces are cut from its own bytes as they were read, so the
// piece list every chunk sees is known once the chunks before it are cut.
// processChunks() first finds every chunk's markers and cuts on the
// threads, then adds the cuts to the piece list in order on this thread
// (the table's part, which no other thread may do); the table is then left
// alone while the chunks are transformed on the threads, each by an Impl of
// its own that reads the table only up to the chunk's own pieces
// (PieceView). Nothing else is carried from one chunk to the next, so the
// results are those of one chunk after the other.
//
// Cost: adding the pieces runs on one thread, the rest on all. The helper
// threads are started once per engine and wait between the steps: started
// twice a batch, they cost about 0.1 ms a batch here, a tenth of a small
// batch's work.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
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
    // Helper threads kept for the engine's life: run(used, f) calls f(k)
    // for k from 1 to used - 1 on helpers and f(0) on the calling thread,
    // and returns when all are done.
    class Helpers {
    public:
        ~Helpers();
        void run(unsigned used, const std::function<void(unsigned)>& f);

    private:
        void serve(unsigned k);

        std::mutex mutex_;
        std::condition_variable start_, done_;
        const std::function<void(unsigned)>* job_ = nullptr;
        std::uint64_t round_ = 0;
        unsigned active_ = 0;   // helpers taking part in this round
        unsigned pending_ = 0;  // ... still working
        bool stopping_ = false;
        std::vector<std::thread> threads_;
    };

    std::vector<std::unique_ptr<Impl>> workers;
    std::vector<Scanned> scanned;
    Helpers helpers;

    template <class Work>
    void onThreads(Impl& main, std::size_t n, unsigned used, Work work);
    std::size_t scan(Impl& main, std::span<const std::string_view> chunks, unsigned used);
    std::size_t transform(Impl& main, std::span<const std::string_view> chunks,
                          std::span<std::string> outs, std::span<bool> both, unsigned used);
};

void ReplaceEngine::dropThreads() {
    delete threads_;
    threads_ = nullptr;
}

ReplaceEngine::Threads::Helpers::~Helpers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void ReplaceEngine::Threads::Helpers::serve(unsigned k) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_)
            return;
        seen = round_;
        if (k > active_)
            continue;
        const std::function<void(unsigned)>& job = *job_;
        lock.unlock();
        job(k);
        lock.lock();
        if (--pending_ == 0)
            done_.notify_one();
    }
}

void ReplaceEngine::Threads::Helpers::run(unsigned used, const std::function<void(unsigned)>& f) {
    try {
        while (threads_.size() + 1 < used) {
            const auto k = static_cast<unsigned>(threads_.size() + 1);
            threads_.emplace_back([this, k] { serve(k); });
        }
    } catch (const std::system_error&) {
        // Fewer threads to spare: the ones there share the work.
    }
    const unsigned active = std::min<unsigned>(used - 1, static_cast<unsigned>(threads_.size()));
    if (active > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &f;
        active_ = active;
        pending_ = active;
        ++round_;
    }
    start_.notify_all();
    f(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    job_ = nullptr;
}

// Runs work(w, i) for i from 0 to n - 1 on used threads, each with an Impl
// w of its own, the indexes handed out in order.
template <class Work>
void ReplaceEngine::Threads::onThreads(Impl& main, std::size_t n, unsigned used, Work work) {
    while (workers.size() < used) {
        workers.push_back(std::make_unique<Impl>(main.o, main.maxSegments, &main));
        workers.back()->text.setLabelGap(main.labelGapBits);
    }
    std::atomic<std::size_t> next{0};
    const std::function<void(unsigned)> loop = [&](unsigned k) {
        Impl& w = *workers[k];
        for (std::size_t i = next++; i < n; i = next++)
            work(w, i);
    };
    helpers.run(used, loop);
}

// Cuts every chunk's pieces as processChunk() would: each chunk's markers
// and cuts are found on the threads, then its pieces are added to the list
// in order on this one. Returns how many chunks are to be transformed.
std::size_t ReplaceEngine::Threads::scan(Impl& main, std::span<const std::string_view> chunks,
                                         unsigned used) {
    using Way = Scanned::Way;
    if (scanned.size() < chunks.size())
        scanned.resize(chunks.size());
    const bool markers = !main.o.start.empty() && !main.o.end.empty();
    onThreads(main, chunks.size(), used, [&](Impl& w, std::size_t i) {
        Scanned& s = scanned[i];
        s.failure = nullptr;
        s.way = Way::NoMarkers;
        if (!markers)
            return;
        try {
            w.findMarks(chunks[i]);
            if (w.xs.empty() || w.ys.empty())
                return;
            w.findCuts(chunks[i]);
            s.way = Way::AsItIs;
            s.marks.swap(w.marks);
            s.cuts.swap(w.cuts);
        } catch (...) {
            s.failure = std::current_exception();
        }
    });
    std::size_t transforms = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        Scanned& s = scanned[i];
        if (s.failure || s.way == Way::NoMarkers)
            continue;
        main.cuts.swap(s.cuts);
        main.addCuts(chunks[i]);
        s.cuts.swap(main.cuts);
        if (main.table.size() == 0 || (!main.pieceReplacement && !main.lineBreak))
            continue;
        s.way = Way::Transform;
        s.pieces = main.table.size();
        s.distinct = main.table.distinct();
        s.maxLength = main.table.maxLength();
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
    const std::size_t n = chunks.size();
    std::atomic<std::size_t> firstFailure{n};
    auto fail = [&](std::size_t i) {
        std::size_t seen = firstFailure.load();
        while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (scanned[i].failure) {  // the scan failed there: later chunks are not needed
            fail(i);
            break;
        }
    }
    onThreads(main, n, used, [&](Impl& w, std::size_t i) {
        if (i >= firstFailure.load())
            return;
        Scanned& s = scanned[i];
        both[i] = s.way != Way::NoMarkers;
        if (s.way != Way::Transform) {
            outs[i].append(chunks[i]);
            return;
        }
        try {
            w.marks.swap(s.marks);
            w.cuts.swap(s.cuts);
            w.pieces.limitTo(s.pieces, s.distinct, s.maxLength);
            w.simulate(chunks[i], outs[i]);
        } catch (...) {
            s.failure = std::current_exception();
            fail(i);
        }
    });
    return std::min(firstFailure.load(), n);
}

void ReplaceEngine::processChunks(std::span<const std::string_view> chunks,
                                  std::span<std::string> outs, std::span<bool> both,
                                  unsigned threads, std::size_t& done) {
    done = 0;
    if (!threads_)
        threads_ = new Threads;
    for (auto& w : threads_->workers)
        w->st = EngineStats();
    const auto most = static_cast<std::size_t>(std::max(threads, 1u));
    const std::size_t transforms = threads_->scan(
        *impl_, chunks, static_cast<unsigned>(std::clamp(chunks.size(), std::size_t{1}, most)));
    done = threads_->transform(*impl_, chunks, outs, both,
                               static_cast<unsigned>(std::clamp(transforms, std::size_t{1}, most)));
    for (auto& w : threads_->workers)
        Add(impl_->st, w->st);
    if (done < chunks.size())
        std::rethrow_exception(threads_->scanned[done].failure);
}

}  // namespace cleftwise
