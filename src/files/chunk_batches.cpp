/*
 * Reads a file a batch of chunks ahead into one buffer and hands the chunks out one by one through
 * next(). The first transform() of a batch runs the remover over all of the batch's chunks on
 * several threads, and later calls hand out the stored results. A read error or a transform
 * failure shows only at the chunk where a loop reading one chunk after the other would meet it.
 */
#include "files/chunk_batches.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace cleftwise {

ChunkBatches::ChunkBatches(Remover& remover, Read read, std::size_t chunkSize, unsigned threads,
                           std::size_t chunksPerThread)
    : remover_(remover),
      read_(std::move(read)),
      chunkSize_(chunkSize),
      threads_(threads),
      buffer_(new char[chunkSize * chunksPerThread * threads]),
      outs_(chunksPerThread * threads),
      both_(new bool[chunksPerThread * threads]()) {}

long long ChunkBatches::next(const char** data) {
    if (at_ == chunks_.size()) {
        if (ended_)
            return 0;
        if (readError_ == 0)
            readBatch();
        // The error is kept in readError_, so no further read is tried; the chunks read before the
        // failing read are still given first, and only then -1.
        if (at_ == chunks_.size()) {
            if (readError_ == 0)
                return 0;
            errno = readError_;
            return -1;
        }
    }
    const std::string_view chunk = chunks_[at_++];
    *data = chunk.data();
    return static_cast<long long>(chunk.size());
}

// Reads chunks until the batch is full, the file ends or a read fails.
void ChunkBatches::readBatch() {
    chunks_.clear();
    at_ = 0;
    transformed_ = false;
    for (std::size_t k = 0; k < outs_.size(); ++k) {
        char* slot = buffer_.get() + k * chunkSize_;
        const long long n = read_(slot, chunkSize_);
        if (n < 0) {
            readError_ = errno;
            return;
        }
        if (n > 0)
            chunks_.emplace_back(slot, static_cast<std::size_t>(n));
        // A short read means the file ended: with chunkSize 65536 and n 1000, that last chunk is
        // kept and reading stops, while n 0 adds no chunk.
        if (static_cast<std::size_t>(n) < chunkSize_) {
            ended_ = true;
            return;
        }
    }
}

void ChunkBatches::transformBatch() {
    transformed_ = true;
    failure_ = nullptr;
    done_ = 0;
    for (std::string& out : outs_)
        out.clear();
    try {
        remover_.processChunks(chunks_, std::span(outs_).first(chunks_.size()),
                               std::span(both_.get(), chunks_.size()), threads_, done_);
    } catch (...) {
        failure_ = std::current_exception();
    }
}

bool ChunkBatches::transform(std::string& out) {
    if (!transformed_)
        transformBatch();
    // at_ has moved past the chunk next() gave, so k is that chunk's index. A k at or past done_
    // was not transformed, so the batch's failure is thrown there.
    const std::size_t k = at_ - 1;
    if (k >= done_) {
        if (!failure_)  // a chunk past the one that failed is never asked for
            throw std::logic_error("chunk asked for past a failed one");
        std::rethrow_exception(failure_);
    }
    if (out.empty())
        out.swap(outs_[k]);
    else
        out.append(outs_[k]);
    return both_[k];
}

}  // namespace cleftwise
