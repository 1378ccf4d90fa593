// A file's chunks read a batch ahead and transformed on threads come out as
// reading and transforming one chunk after the other gives them: the same
// bytes, and a failed read or transform at the same chunk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/chunk_batches.h"

namespace cleftwise {
namespace {

constexpr std::size_t kSmallChunk = 64;

// Reads a string in the sizes asked, failing with EIO at byte failAt.
struct StringRead {
    const std::string* text;
    std::size_t at = 0;
    std::size_t failAt = std::string::npos;
    long long operator()(char* data, std::size_t size) {
        if (at + size > failAt) {
            errno = EIO;
            return -1;
        }
        const std::size_t n = std::min(size, text->size() - at);
        std::memcpy(data, text->data() + at, n);
        at += n;
        return static_cast<long long>(n);
    }
};

struct Chunks {
    std::vector<std::string> outs;  // each chunk's result
    bool readFailed = false;
    std::string transformFailure;
};

// The loop over the chunks as the conversion of a file runs it.
Chunks Loop(const std::string& text, const RemovalOptions& o, std::size_t failAt, bool batched) {
    Chunks c;
    Remover remover(o);
    StringRead read{&text, 0, failAt};
    ChunkBatches batches(remover, read, kSmallChunk, 2, 3);
    std::vector<char> buffer(kSmallChunk);
    while (true) {
        const char* data = buffer.data();
        const long long n = batched ? batches.next(&data) : read(buffer.data(), kSmallChunk);
        if (n < 0) {
            c.readFailed = errno == EIO;
            break;
        }
        if (n == 0)
            break;
        std::string out;
        try {
            const std::string_view chunk(data, static_cast<std::size_t>(n));
            if (batched)
                batches.transform(out);
            else
                remover.processChunk(chunk, out);
        } catch (const Failure& f) {
            c.transformFailure = f.what();
            break;
        }
        c.outs.push_back(out);
        if (static_cast<std::size_t>(n) < kSmallChunk)
            break;
    }
    return c;
}

TEST(ChunkBatches, GiveWhatOneChunkAfterTheOtherGives) {
    std::string pairs;
    for (int i = 0; pairs.size() < 20 * kSmallChunk; ++i)
        pairs += "x<" + std::to_string(i % 7) + ">";
    // Growth past the limit in chunk 8: pieces "a" of the first chunks make
    // each later "<a>" a huge T.
    const RemovalOptions huge{"<", ">", std::string(1 << 20, 'q'), 0, 0};
    std::string growing(8 * kSmallChunk, '.');
    for (int i = 0; i < 20; ++i)
        growing += "<a>";
    struct Row {
        const char* name;
        std::string text;
        RemovalOptions o;
        std::size_t failAt;
        std::size_t chunks;  // results before the end or the failure
    };
    const RemovalOptions o{"<", ">", "-", 0, 1};
    const std::vector<Row> rows = {
        {"SeveralBatches", pairs + "<end>", o, std::string::npos, 21},
        {"EndsOnAChunksEnd", pairs.substr(0, 12 * kSmallChunk), o, std::string::npos, 12},
        {"OneShortChunk", "a<b>c", o, std::string::npos, 1},
        {"Empty", "", o, std::string::npos, 0},
        {"ReadFailsInTheSecondBatch", pairs, o, 8 * kSmallChunk + 10, 8},
        {"ReadFailsAtTheStart", pairs, o, 3, 0},
        {"TransformFails", growing, huge, std::string::npos, 8},
        {"TransformFailsBeforeARead", growing, huge, 11 * kSmallChunk, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Chunks one = Loop(row.text, row.o, row.failAt, false);
        const Chunks batched = Loop(row.text, row.o, row.failAt, true);
        EXPECT_EQ(one.outs.size(), row.chunks);
        EXPECT_EQ(batched.outs, one.outs);
        EXPECT_EQ(batched.readFailed, one.readFailed);
        EXPECT_EQ(batched.transformFailure, one.transformFailure);
    }
}

}  // namespace
}  // namespace cleftwise
