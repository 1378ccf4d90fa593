// A file's chunks read a batch at a time and transformed on several
// threads, handed on one by one as the loop over the chunks asks for them.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/transform.h"

namespace cleftwise {

class ChunkBatches {
public:
    // Reads up to size bytes into data, as ByteFile::readFull() does: the
    // count, or -1 with errno set.
    using Read = std::function<long long(char* data, std::size_t size)>;

    // Batches of chunksPerThread chunks per thread. Four chunks (256 KiB)
    // per thread ran faster than 16, 8 or 2 on 16 and 64 MiB files: a
    // batch's chunks and results stay in the caches.
    ChunkBatches(Remover& remover, Read read, std::size_t chunkSize, unsigned threads,
                 std::size_t chunksPerThread = 4);

    // The next chunk: its size (0 at the end) with *data pointing at it, or
    // -1 with errno set where reading one after the other would have failed.
    // Chunks are read ahead a batch at a time.
    long long next(const char** data);
    // The result of the chunk next() gave last, appended to out; whether it
    // held both markers. Throws that chunk's failure, where transforming one
    // chunk after the other would have thrown it.
    bool transform(std::string& out);

private:
    void readBatch();
    void transformBatch();

    Remover& remover_;
    Read read_;
    std::size_t chunkSize_;
    unsigned threads_;
    // The batch's chunks back to back; not cleared, so that a file smaller
    // than a batch touches only the pages it fills.
    std::unique_ptr<char[]> buffer_;
    std::vector<std::string_view> chunks_;  // the batch's chunks read
    std::vector<std::string> outs_;
    std::unique_ptr<bool[]> both_;
    std::size_t at_ = 0;        // the chunk next() gives next
    std::size_t done_ = 0;      // chunks transformed
    bool transformed_ = false;  // the batch has been transformed
    int readError_ = 0;         // errno of the read that ended the batch
    bool ended_ = false;        // the file ended in this batch
    std::exception_ptr failure_;
};

}  // namespace cleftwise
