// The head of a chunk that filter mode writes before the chunk is whole: the
// chunk's result must begin with it, whatever the chunk goes on with.
#include "cli/settled_head.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/reference.h"

namespace cleftwise {
namespace {

TEST(SettledHead, StopsAtTheFirstStartMarkerAndAtItsFirstBytes) {
    struct Case {
        const char* start;
        std::string seen;
        std::size_t settled;
    };
    const Case cases[] = {
        {"<x>", "first line\n", 11},
        {"<x>", "one <x>two", 4},
        // The last bytes may begin the marker: they wait for the next.
        {"<x>", "ab<", 2},
        {"<x>", "ab<x", 2},
        {"<x>", "ab<y", 4},
        // Bytes before the marker that could join a marker made later.
        {"ab", "zab", 1},
        {"ab", "zaab", 1},
        {"ab", "aab", 0},
        {"aba", "zzab", 2},
        {"aa", "zaaa", 1},
        {"aa", "aaa", 0},
        {"aa", "zzz", 3},
        {"<", "", 0},
    };
    for (const Case& c : cases) {
        SettledHead head(c.start);
        EXPECT_EQ(head.settled(c.seen), c.settled) << c.start << " in " << c.seen;
    }
    // A marker longer than 64 bytes keeps nothing early.
    SettledHead longMarker(std::string(65, 'x'));
    EXPECT_EQ(longMarker.settled("plain"), 0u);
    EXPECT_EQ(SettledHead(std::string(64, 'x')).settled("plain"), 5u);
}

TEST(SettledHead, SearchesOnFromCallToCallAndAfterAReset) {
    SettledHead head("<x>");
    EXPECT_EQ(head.settled("aa<"), 2u);
    EXPECT_EQ(head.settled("aa<x"), 2u);
    // The marker that ends past the bytes of the last call is found.
    EXPECT_EQ(head.settled("aa<x>bb"), 2u);
    EXPECT_EQ(head.settled("aa<x>bb<x>"), 2u);
    head.reset();
    EXPECT_EQ(head.settled("plain"), 5u);
}

// Random chunks on small alphabets, after a chunk that cut pieces, with
// markers that overlap themselves and replacements that make markers again:
// the result of a chunk begins with what was settled of any of its heads.
TEST(SettledHead, TheResultOfTheWholeChunkBeginsWithIt) {
    constexpr std::size_t kChunk = 32;
    const std::vector<std::pair<std::string, std::string>> markers = {
        {"a", "b"}, {"aa", "b"}, {"ab", "b"}, {"aba", "a"}, {"ab", "ab"},
        {"<", ">"}, {"<<", ">"}, {"a", "aa"}, {"ba", "ab"},
    };
    std::mt19937 random(38);
    std::size_t settledBytes = 0, checked = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const auto& [x, y] = markers[random() % markers.size()];
        const std::string alphabet = x + y + "z";
        auto text = [&](std::size_t size) {
            std::string s;
            for (std::size_t i = 0; i < size; ++i)
                s += alphabet[random() % alphabet.size()];
            return s;
        };
        const std::string replacements[] = {"", "a", x, x + x, x + "b", y, "z"};
        RemovalOptions options;
        options.start = x;
        options.end = y;
        options.replacement = replacements[random() % 7];
        options.removeMarkers = static_cast<int>(random() % 2);
        options.lineBreak = static_cast<int>(random() % 2);
        const std::string before = text(kChunk);
        const std::string head = text(random() % 20);
        SettledHead settled(x);
        const std::size_t keep = settled.settled(head);
        settledBytes += keep;
        for (int tail = 0; tail < 6; ++tail) {
            const std::string chunk = head + text(random() % (kChunk - head.size() + 1));
            try {
                const std::string first =
                    test::ReferenceRemove(before, options, kChunk, 4096).output;
                const std::string both =
                    test::ReferenceRemove(before + chunk, options, kChunk, 4096).output;
                const std::string result = both.substr(first.size());
                ASSERT_EQ(result.substr(0, keep), head.substr(0, keep))
                    << "X=" << x << " Y=" << y << " T=" << options.replacement
                    << " before=" << before << " chunk=" << chunk << " settled " << keep;
                ++checked;
            } catch (const std::length_error&) {
                // Grown past the check's bound: nothing to compare.
            }
        }
    }
    // Not a vacuous pass: many heads settled bytes, and were checked.
    EXPECT_GT(checked, 10000u);
    EXPECT_GT(settledBytes, 3000u);
}

}  // namespace
}  // namespace cleftwise
