// The transform with the piece list's bound lowered to a few hundred bytes,
// so that nearly every piece text is in the store and read back from there:
// the same bytes as the plain reading, and as the transform with every text
// in memory; a store that fails makes the chunk fail.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/transform.h"
#include "engine_shapes.h"
#include "memory_store.h"
#include "support/reference.h"

namespace cleftwise {
namespace {

// Inputs of many distinct short pieces that recur now and then, over small
// alphabets, with markers that overlap, nest and are equal, every option,
// tiny chunks and sometimes few segments (the flat finish looks piece texts
// up by id).
TEST(TransformSpill, RandomInputsEqualTheReference) {
    std::mt19937 gen(29);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const std::vector<std::pair<std::string, std::string>> markers = {
        {"<", ">"}, {"(", ")"}, {"#", "#"}, {"ab", "b"}, {"<!--", "-->"}, {"\r", "\n"}};
    std::size_t spilled = 0, compared = 0, flat = 0;
    test::MemoryStoreLog log;
    for (int iter = 0; iter < 4000; ++iter) {
        const auto& [x, y] = markers[pick(markers.size())];
        // No T that recreates a marker: the plain reading of a chunk that
        // grows to the limit would take too long here.
        const std::vector<std::string> ts = {"", "T", "\r\n", "-"};
        RemovalOptions o{x, y, ts[pick(ts.size())], static_cast<int>(pick(3)),
                         static_cast<int>(pick(3))};
        const std::string alpha = "abq\r\n" + x + y;
        std::string input;
        for (std::size_t i = 20 + pick(80); i > 0; --i) {
            std::string word;
            for (std::size_t n = pick(7); n > 0; --n)
                word += alpha[pick(alpha.size())];
            input += pick(3) == 0 ? word : x + word + y;
        }
        const std::size_t chunk = 8 + pick(120);
        test::ReferenceResult ref;
        bool refFailed = false;
        try {
            ref = test::ReferenceRemove(input, o, chunk);
        } catch (const std::length_error&) {
            refFailed = true;
        }
        log.bytes.clear();
        Remover remover(o, pick(2) ? kMaxSegments : 3 + pick(20));
        remover.spillPiecesTo(test::MemoryStores(log), pick(3) == 0 ? 0 : 16 + pick(64));
        std::string got;
        bool failed = false;
        try {
            for (std::size_t at = 0; at < input.size(); at += chunk)
                remover.processChunk(std::string_view(input).substr(at, chunk), got);
        } catch (const Failure&) {
            failed = true;
        }
        ASSERT_EQ(failed, refFailed) << "input=" << input << " x=" << x << " y=" << y;
        if (failed)
            continue;
        ASSERT_EQ(got, ref.output)
            << "input=" << input << " x=" << x << " y=" << y << " t=" << o.replacement
            << " c10=" << o.removeMarkers << " c2=" << o.lineBreak << " chunk=" << chunk;
        ASSERT_EQ(remover.found(), ref.found);
        ASSERT_EQ(remover.stats().replacements, ref.replacements);
        spilled += log.bytes.empty() ? 0 : 1;
        flat += remover.stats().flatChunks;
        ++compared;
    }
    // The store must have been used often for this test to mean anything.
    EXPECT_GT(compared, 3000u);
    EXPECT_GT(spilled, 2000u);
    EXPECT_GT(flat, 1000u);
    EXPECT_GT(log.reads, 10000u);
}

// Inputs shaped as users have them, after a part of many distinct pieces,
// in 64 KiB chunks: the same bytes and counts with the texts in the store
// as with all of them in memory.
TEST(TransformSpill, ShapesGiveTheBytesOfATableInMemory) {
    std::vector<test::Shape> shapes = test::UserShapes();
    shapes.insert(shapes.end(), test::TextShapes().begin(), test::TextShapes().end());
    std::size_t reads = 0;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string input = test::DistinctPieces(shape.options, 100000, 3) +
                                  shape.make(400000, 5) +
                                  test::DistinctPieces(shape.options, 100000, 3);
        test::MemoryStoreLog log;
        Remover memory(shape.options), spilling(shape.options);
        spilling.spillPiecesTo(test::MemoryStores(log), 256);
        // Both give the same bytes, or both fail the same chunk (a shape
        // whose replacement recreates the markers grows past the limit).
        std::string expected, got;
        std::size_t failedIn = 0, spillingFailedIn = 0;
        for (std::size_t at = 0; at < input.size() && failedIn == 0; at += kChunkSize) {
            const std::string_view chunk = std::string_view(input).substr(at, kChunkSize);
            try {
                memory.processChunk(chunk, expected);
            } catch (const Failure&) {
                failedIn = at + 1;
            }
            try {
                spilling.processChunk(chunk, got);
            } catch (const Failure&) {
                spillingFailedIn = at + 1;
            }
        }
        ASSERT_EQ(spillingFailedIn, failedIn);
        ASSERT_EQ(got, expected);
        EXPECT_EQ(spilling.found(), memory.found());
        EXPECT_EQ(spilling.stats().replacements, memory.stats().replacements);
        EXPECT_EQ(spilling.pieceCount(), memory.pieceCount());
        EXPECT_EQ(log.stores, 1u);
        EXPECT_GT(log.bytes.size(), 10000u);
        reads += log.reads;
    }
    EXPECT_GT(reads, 10000u);
}

// Chunks transformed in batches on three threads, which read the one
// table and its store at once: the bytes of one chunk after the other with
// every text in memory, with segments held as usual and with so few
// allowed that chunks are finished on a flat copy (which reads texts back
// by id).
TEST(TransformSpill, BatchesOnThreadsGiveTheBytesOfATableInMemory) {
    std::vector<test::Shape> shapes = test::UserShapes();
    shapes.insert(shapes.end(), test::TextShapes().begin(), test::TextShapes().end());
    const std::size_t chunk = 4096;
    std::size_t reads = 0, flat = 0;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string input =
            test::DistinctPieces(shape.options, 20 * chunk, 3) + shape.make(40 * chunk, 7);
        std::vector<std::string_view> chunks;
        for (std::size_t at = 0; at < input.size(); at += chunk)
            chunks.push_back(std::string_view(input).substr(at, chunk));
        for (const std::size_t segments : {kMaxSegments, std::size_t{24}}) {
            // Line-break passes past the segment limit take long on a flat copy.
            if (segments < kMaxSegments && shape.options.lineBreak == 1)
                continue;
            Remover memory(shape.options, segments);
            std::string expected;
            std::vector<bool> expectedBoth;
            std::size_t failedAt = chunks.size();
            for (std::size_t i = 0; i < chunks.size() && failedAt == chunks.size(); ++i) {
                try {
                    expectedBoth.push_back(memory.processChunk(chunks[i], expected));
                } catch (const Failure&) {
                    failedAt = i;
                }
            }
            test::MemoryStoreLog log;
            Remover spilling(shape.options, segments);
            spilling.spillPiecesTo(test::MemoryStores(log), 256);
            std::string got;
            std::vector<bool> gotBoth;
            std::size_t done = 0, spillingFailedAt = chunks.size();
            for (std::size_t at = 0; at < chunks.size(); at += 8) {
                std::size_t n = std::min<std::size_t>(8, chunks.size() - at);
                std::vector<std::string> outs(n);
                bool both[8] = {};
                try {
                    spilling.processChunks(std::span(chunks).subspan(at, n), outs,
                                           std::span(both, n), 3, done);
                } catch (const Failure&) {
                    spillingFailedAt = at + done;
                    n = done;
                }
                for (std::size_t i = 0; i < n; ++i) {
                    got += outs[i];
                    gotBoth.push_back(both[i]);
                }
                if (spillingFailedAt != chunks.size())
                    break;
            }
            ASSERT_EQ(spillingFailedAt, failedAt) << segments << " segments";
            ASSERT_TRUE(got == expected) << segments << " segments: the bytes differ";
            ASSERT_EQ(gotBoth, expectedBoth) << segments << " segments";
            EXPECT_GT(log.bytes.size(), 10000u);
            reads += log.reads;
            flat += spilling.stats().flatChunks;
        }
    }
    EXPECT_GT(reads, 10000u);
    EXPECT_GT(flat, 100u);
}

// A store that cannot be opened or written fails the chunk with its
// reason, as the growth limit does.
TEST(TransformSpill, AFailingStoreFailsTheChunk) {
    const RemovalOptions o{"<", ">", "", 0, 0};
    const std::string input = test::DistinctPieces(o, 20000, 1);
    struct Case {
        const char* name;
        bool opens;
        std::size_t room;
        const char* reason;
    };
    for (const Case& c : {Case{"not opened", false, 0, "No folder for the store"},
                          Case{"full", true, 500, "No space left in the store"}}) {
        SCOPED_TRACE(c.name);
        test::MemoryStoreLog log;
        log.room = c.room;
        Remover remover(o);
        if (c.opens) {
            remover.spillPiecesTo(test::MemoryStores(log), 256);
        } else {
            remover.spillPiecesTo(
                []() -> std::unique_ptr<SpillStore> { throw Failure("No folder for the store"); },
                256);
        }
        std::string out;
        try {
            remover.processChunk(input, out);
            ADD_FAILURE() << "the chunk did not fail";
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), c.reason);
        }
    }
}

}  // namespace
}  // namespace cleftwise
