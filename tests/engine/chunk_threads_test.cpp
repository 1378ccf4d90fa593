// Chunks of one file transformed in batches on several threads give what
// one chunk after the other gives: the bytes, whether each chunk held both
// markers, the counts, and the failure of the first chunk that fails.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/transform.h"
#include "engine_shapes.h"

namespace cleftwise {
namespace {

struct FileRun {
    std::string out;
    std::vector<bool> both;
    bool failed = false;
    std::string failure;
    std::size_t failedAt = 0;  // the chunk that failed
    EngineStats stats;
    bool found = true;
};

std::vector<std::string_view> Chunks(const std::string& input, std::size_t chunk) {
    std::vector<std::string_view> chunks;
    for (std::size_t at = 0; at < input.size(); at += chunk)
        chunks.push_back(std::string_view(input).substr(at, chunk));
    return chunks;
}

FileRun OneAfterTheOther(const std::string& input, const RemovalOptions& o, std::size_t chunk,
                         std::size_t segments, unsigned gap) {
    FileRun r;
    Remover remover(o, segments, gap);
    for (const std::string_view c : Chunks(input, chunk)) {
        try {
            r.both.push_back(remover.processChunk(c, r.out));
        } catch (const Failure& f) {
            r.failed = true;
            r.failure = f.what();
            r.failedAt = r.both.size();
            break;
        }
    }
    r.stats = remover.stats();
    r.found = remover.found();
    return r;
}

// Batches of random sizes, each on threads threads.
FileRun InBatches(const std::string& input, const RemovalOptions& o, std::size_t chunk,
                  std::size_t segments, unsigned gap, unsigned threads, std::mt19937& gen) {
    FileRun r;
    Remover remover(o, segments, gap);
    const std::vector<std::string_view> chunks = Chunks(input, chunk);
    for (std::size_t at = 0; at < chunks.size();) {
        const std::size_t n = std::min<std::size_t>(1 + gen() % 9, chunks.size() - at);
        std::vector<std::string> outs(n);
        bool both[9] = {};
        std::size_t done = 0;
        try {
            remover.processChunks(std::span(chunks).subspan(at, n), outs, std::span(both, n),
                                  threads, done);
        } catch (const Failure& f) {
            r.failed = true;
            r.failure = f.what();
            r.failedAt = at + done;
        }
        for (std::size_t i = 0; i < done || (!r.failed && i < n); ++i) {
            r.out += outs[i];
            r.both.push_back(both[i]);
        }
        if (r.failed)
            break;
        at += n;
    }
    r.stats = remover.stats();
    r.found = remover.found();
    return r;
}

::testing::AssertionResult SameRuns(const FileRun& a, const FileRun& b) {
    auto fail = [&](const char* what) {
        return ::testing::AssertionFailure() << what << " differs";
    };
    if (a.failed != b.failed || a.failure != b.failure || a.failedAt != b.failedAt)
        return fail("the failure");
    if (a.out != b.out)
        return fail("the output");
    if (a.both != b.both || a.found != b.found)
        return fail("whether chunks held both markers");
    if (a.failed)  // the counts of a file that failed are not shown
        return ::testing::AssertionSuccess();
    const EngineStats &x = a.stats, &y = b.stats;
    // A chunk in a batch may be told that a length or a fingerprint may be
    // a piece's when only a later chunk's piece has it, and the scratch of
    // a thread has seen other chunks before: the bytes looked at differ a
    // little, never by much.
    const std::size_t slack = x.examined / 4 + 256;
    if (x.pieces != y.pieces || x.replacements != y.replacements ||
        y.examined + slack < x.examined || y.examined > x.examined + slack ||
        x.directPairs != y.directPairs || x.flatChunks != y.flatChunks ||
        x.handBacks != y.handBacks) {
        return fail("the counts") << ": pieces " << x.pieces << "/" << y.pieces << ", replacements "
                                  << x.replacements << "/" << y.replacements << ", examined "
                                  << x.examined << "/" << y.examined << ", direct pairs "
                                  << x.directPairs << "/" << y.directPairs << ", flat chunks "
                                  << x.flatChunks << "/" << y.flatChunks << ", hand-backs "
                                  << x.handBacks << "/" << y.handBacks;
    }
    return ::testing::AssertionSuccess();
}

// Every shape users have, cut into small chunks so that pieces of early
// chunks recur in many later ones.
TEST(ChunkThreads, ShapesGiveTheSameAsOneChunkAfterTheOther) {
    std::vector<test::Shape> shapes = test::UserShapes();
    shapes.insert(shapes.end(), test::TextShapes().begin(), test::TextShapes().end());
    std::mt19937 gen(1213);
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (const std::size_t chunk : {std::size_t{700}, std::size_t{4096}}) {
            const std::string input = shape.make(40 * chunk + 123, 11);
            const FileRun one = OneAfterTheOther(input, shape.options, chunk, kMaxSegments, 32);
            for (const unsigned threads : {1u, 2u, 4u}) {
                EXPECT_TRUE(SameRuns(
                    one, InBatches(input, shape.options, chunk, kMaxSegments, 32, threads, gen)))
                    << "chunk " << chunk << ", threads " << threads;
            }
        }
    }
}

// Random inputs over tiny alphabets, markers that overlap themselves and
// replacements that recreate them, low segment limits (the flat finish)
// and order labels that run out.
TEST(ChunkThreads, RandomInputsGiveTheSameAsOneChunkAfterTheOther) {
    std::mt19937 gen(20261213);
    const std::vector<std::string> alphabets = {"ab", "a<>", "a\r\n", "\r\n", "aaz", "\"x"};
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    auto word = [&](const std::string& alpha, std::size_t lo, std::size_t hi) {
        std::string w;
        for (std::size_t n = lo + pick(hi - lo + 1); n > 0; --n)
            w += alpha[pick(alpha.size())];
        return w;
    };
    for (int iter = 0; iter < 1000; ++iter) {
        const std::string& alpha = alphabets[pick(alphabets.size())];
        RemovalOptions o;
        o.start = word(alpha, 1, 3);
        o.end = pick(3) == 0 ? o.start : word(alpha, 1, 3);
        o.replacement = pick(4) == 0 ? o.start + o.start : word(alpha, 0, 3);
        o.removeMarkers = static_cast<int>(pick(3));
        o.lineBreak = static_cast<int>(pick(2));
        const std::string input = word(alpha, 0, 160);
        const std::size_t chunk = 1 + pick(40);
        const std::size_t segments = pick(3) == 0 ? 4 + pick(40) : kMaxSegments;
        const unsigned gap = iter % 3 == 0 ? 2 : 32;
        const FileRun one = OneAfterTheOther(input, o, chunk, segments, gap);
        ASSERT_TRUE(SameRuns(one, InBatches(input, o, chunk, segments, gap, 1 + iter % 3, gen)))
            << "input=" << input << " x=" << o.start << " y=" << o.end << " t=" << o.replacement
            << " c10=" << o.removeMarkers << " c2=" << o.lineBreak << " chunk=" << chunk;
    }
}

// A chunk that grows past the limit in the middle of a batch: the chunks
// before it are done and its failure is the one thrown, as one chunk after
// the other would have stopped there.
TEST(ChunkThreads, TheFirstChunkThatFailsStopsTheFile) {
    const RemovalOptions o{"<", ">", std::string(300, 'q'), 0, 0};
    const std::size_t chunk = 4096;
    std::string input;
    for (int i = 0; i < 20; ++i) {
        std::string part = i == 7 || i == 12 ? "" : std::string(chunk, '.');
        // Chunks 7 and 12 are full of pairs: 1,365 of them grow to 417 KiB.
        while (part.size() + 3 <= chunk)
            part += "<a>";
        part.resize(chunk, '.');
        input += part;
    }
    const RemovalOptions bigT{"<", ">", std::string(20000, 'q'), 0, 0};
    const FileRun one = OneAfterTheOther(input, bigT, chunk, kMaxSegments, 32);
    ASSERT_TRUE(one.failed);
    EXPECT_EQ(one.failedAt, 7u);
    std::mt19937 gen(5);
    for (const unsigned threads : {1u, 2u, 3u})
        EXPECT_TRUE(SameRuns(one, InBatches(input, bigT, chunk, kMaxSegments, 32, threads, gen)));
    // With a T that fits, the same file goes through whole.
    const FileRun fits = OneAfterTheOther(input, o, chunk, kMaxSegments, 32);
    ASSERT_FALSE(fits.failed);
    EXPECT_TRUE(SameRuns(fits, InBatches(input, o, chunk, kMaxSegments, 32, 2, gen)));
}

}  // namespace
}  // namespace cleftwise
