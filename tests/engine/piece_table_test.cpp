// The piece list against a plain one (every piece's text in a vector), on
// lists long enough to fill several blocks of texts and of runs and to grow
// the hash index many times.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/piece_table.h"

namespace cleftwise {
namespace {

using namespace std::string_literals;

// Texts of the shapes pieces have: counters, words with counters, an empty
// piece, long texts, and texts that recur back to back or after others.
struct Shape {
    const char* name;
    std::vector<std::string> (*make)(std::mt19937& gen);
};

std::vector<std::string> Counting(std::mt19937&) {
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i)
        texts.push_back(std::to_string(i));
    return texts;
}

std::vector<std::string> MostlyNewSomeBack(std::mt19937& gen) {
    std::vector<std::string> texts;
    for (int i = 0; i < 30000; ++i) {
        if (gen() % 4 == 0 && !texts.empty())
            texts.push_back(texts[gen() % texts.size()]);  // back after others
        else if (gen() % 5 == 0 && !texts.empty())
            texts.push_back(texts.back());  // back to back
        else
            texts.push_back(std::to_string(gen() % 1000).append(" w").append(std::to_string(i)));
    }
    return texts;
}

std::vector<std::string> FewTextsInLongRuns(std::mt19937& gen) {
    const std::string few[] = {"", "a", "ab", "\r\n", std::string(1, '\0')};
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        const std::string& t = few[gen() % 5];
        for (int n = static_cast<int>(gen() % 4); n >= 0; --n)
            texts.push_back(t);
    }
    return texts;
}

// Short texts, then long ones: each block of texts holds far more bytes than
// the one before it.
std::vector<std::string> ShortThenLong(std::mt19937& gen) {
    std::vector<std::string> texts;
    for (int i = 0; i < 9000; ++i)
        texts.push_back(std::to_string(i));
    for (int i = 0; i < 9000; ++i)
        texts.push_back(std::string(20 + gen() % 300, static_cast<char>('a' + i % 26)) +
                        std::to_string(i));
    return texts;
}

const Shape kShapes[] = {
    {"Counting", Counting},
    {"MostlyNewSomeBack", MostlyNewSomeBack},
    {"FewTextsInLongRuns", FewTextsInLongRuns},
    {"ShortThenLong", ShortThenLong},
};

// Everything the table answers, checked against the plain list.
void ExpectSameAsPlain(const PieceTable& table, const std::vector<std::string>& pieces,
                       std::mt19937& gen) {
    std::map<std::string, std::uint32_t> idOf;   // in order of first finding
    std::vector<std::vector<std::uint32_t>> at;  // piece numbers of each id
    std::size_t longest = 0;
    for (std::uint32_t k = 0; k < pieces.size(); ++k) {
        auto [it, added] = idOf.emplace(pieces[k], static_cast<std::uint32_t>(idOf.size()));
        if (added)
            at.emplace_back();
        at[it->second].push_back(k);
        longest = std::max(longest, pieces[k].size());
    }
    ASSERT_EQ(table.size(), pieces.size());
    ASSERT_EQ(table.distinct(), idOf.size());
    EXPECT_EQ(table.maxLength(), longest);
    for (const auto& [text, id] : idOf) {
        ASSERT_EQ(table.text(id), text);
        ASSERT_EQ(table.find(text), id);
        ASSERT_EQ(table.find(text + "~"), PieceTable::kNone);
    }
    // Every piece is where its text's runs say, and its run of repeats ends
    // where the plain list's does.
    for (std::uint32_t k = 0; k < pieces.size(); ++k) {
        const std::uint32_t id = idOf.at(pieces[k]);
        ASSERT_EQ(table.nextPiece(id, k), k) << "piece " << k;
        std::uint32_t end = k + 1;
        while (end < pieces.size() && pieces[end] == pieces[k])
            ++end;
        ASSERT_EQ(table.runEnd(id, k), end) << "piece " << k;
    }
    // Each id at positions around its own pieces, and at random ones.
    const auto n = static_cast<std::uint32_t>(pieces.size());
    for (std::uint32_t id = 0; id < at.size(); id += 1 + gen() % 7) {
        std::vector<std::uint32_t> positions = {0, n - 1, n};
        for (std::uint32_t k : at[id]) {
            positions.push_back(k);
            positions.push_back(k + 1);
        }
        for (int r = 0; r < 8; ++r)
            positions.push_back(gen() % (n + 1));
        for (std::uint32_t pos : positions) {
            auto first = std::lower_bound(at[id].begin(), at[id].end(), pos);
            const std::uint32_t next = first == at[id].end() ? PieceTable::kNone : *first;
            ASSERT_EQ(table.nextPiece(id, pos), next) << "id " << id << " from " << pos;
            ASSERT_EQ(table.countFrom(id, pos), static_cast<std::uint32_t>(at[id].end() - first))
                << "id " << id << " from " << pos;
        }
    }
}

TEST(PieceTable, AnswersAsThePlainListOfPieces) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::mt19937 gen(5);
        const std::vector<std::string> pieces = shape.make(gen);
        PieceTable table;
        for (const std::string& p : pieces)
            table.add(p);
        ExpectSameAsPlain(table, pieces, gen);
    }
}

// addEach() in batches of any size, each starting on a repeat or not, gives
// the ids one add() after another gives.
TEST(PieceTable, AddingInBatchesEqualsAddingOneByOne) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::mt19937 gen(9);
        const std::vector<std::string> pieces = shape.make(gen);
        PieceTable one, batched;
        std::vector<std::uint32_t> ids(pieces.size(), PieceTable::kNone);
        for (std::size_t from = 0; from < pieces.size();) {
            const std::size_t n = std::min<std::size_t>(gen() % 40, pieces.size() - from);
            batched.addEach(
                n, [&](std::size_t k) -> std::string_view { return pieces[from + k]; },
                [&](std::size_t k, std::uint32_t id) { ids[from + k] = id; });
            from += n;
        }
        for (std::size_t k = 0; k < pieces.size(); ++k)
            ASSERT_EQ(ids[k], one.add(pieces[k])) << "piece " << k;
        ExpectSameAsPlain(batched, pieces, gen);
    }
}

TEST(PieceTable, HashesOfPartsCombine) {
    EXPECT_EQ(PieceTable::Hash(""), 0u);
    EXPECT_EQ(PieceTable::Hash("a"), 98u);
    EXPECT_EQ(PieceTable::Hash("ab"), 98u * PieceTable::kBase + 99u);
    const std::string text = "combine\0d \xff texts of any length"s;
    for (std::size_t a = 0; a <= text.size(); ++a) {
        std::uint64_t power = 1;
        for (std::size_t i = a; i < text.size(); ++i)
            power *= PieceTable::kBase;
        const std::string_view whole = text;
        EXPECT_EQ(PieceTable::Hash(whole),
                  PieceTable::Hash(whole.substr(0, a)) * power + PieceTable::Hash(whole.substr(a)))
            << "split at " << a;
        EXPECT_EQ(PieceTable::Extend(PieceTable::Hash(whole.substr(0, a)), whole.substr(a)),
                  PieceTable::Hash(whole))
            << "split at " << a;
    }
}

// The index of 100,000 distinct texts: 2^17 slots (4 bytes each), no more.
// Texts of every length up to past the word-sized compares, equal, and
// differing in one byte at each position (also by the high bit alone).
TEST(PieceTable, SameBytesSeesEveryByte) {
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string a(n, 'a');
        for (std::size_t i = 0; i < n; ++i)
            a[i] = static_cast<char>('a' + i % 26);
        EXPECT_TRUE(SameBytes(a, std::string(a))) << n;
        for (std::size_t i = 0; i < n; ++i) {
            for (char flip : {'\x01', '\x80'}) {
                std::string b = a;
                b[i] = static_cast<char>(b[i] ^ flip);
                EXPECT_FALSE(SameBytes(a, b)) << "length " << n << ", byte " << i;
            }
        }
    }
}

TEST(PieceTable, IndexStaysSmallAsTextsComeIn) {
    PieceTable table;
    EXPECT_EQ(table.slots(), 0u);
    for (int i = 0; i < 100000; ++i)
        table.add(std::to_string(i).append("("));
    EXPECT_EQ(table.distinct(), 100000u);
    EXPECT_EQ(table.slots(), 131072u);
}

// Slots that start with room for ids below 2^8 widen as the texts come in
// (to 12, 16 and 20 bits), and every text is still found.
TEST(PieceTable, SlotsWidenForMoreTexts) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::mt19937 gen(11);
        const std::vector<std::string> pieces = shape.make(gen);
        PieceTable table(8);
        for (const std::string& p : pieces)
            table.add(p);
        ExpectSameAsPlain(table, pieces, gen);
    }
}

}  // namespace
}  // namespace cleftwise
