// The piece list against a plain one (every piece's text in a vector), on
// lists long enough to fill several blocks of texts and of runs and to grow
// the hash index many times; and, with its bound lowered, against a list
// that keeps every text in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/piece_table.h"
#include "memory_store.h"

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

// Eight texts of 6144 bytes with one hash: three blocks of 2048 bytes, each
// the Thue-Morse sequence in 'a' and 'b' or the same with the two swapped
// (the two blocks' hashes differ by a product of kBase^(2^i) - 1 for i below
// 11, a multiple of 2^64). Texts that start with the same block and end with
// the same share their first 16 and last 8 bytes as well.
std::vector<std::string> OneHash() {
    std::string a(2048, 'a'), b(2048, 'b');
    for (unsigned i = 0; i < 2048; ++i) {
        if (std::popcount(i) % 2 == 1)
            std::swap(a[i], b[i]);
    }
    std::vector<std::string> texts;
    for (int k = 0; k < 8; ++k)
        texts.push_back((k & 4 ? b : a) + (k & 2 ? b : a) + (k & 1 ? b : a));
    return texts;
}

// The texts of one hash among texts of one length that share all but their
// last 4 bytes, short counters, and repeats back to back.
std::vector<std::string> SameHashAndLength(std::mt19937& gen) {
    const std::vector<std::string> same = OneHash();
    std::vector<std::string> texts;
    for (int i = 0; i < 6000; ++i) {
        switch (gen() % 5) {
            case 0:
                texts.push_back(same[gen() % same.size()]);
                break;
            case 1:
                texts.push_back("a prefix all of them share " +
                                std::to_string(1000 + gen() % 9000));
                break;
            case 2:
                if (!texts.empty()) {
                    texts.push_back(texts.back());
                    break;
                }
                [[fallthrough]];
            default:
                texts.push_back(std::to_string(i));
        }
    }
    return texts;
}

const Shape kShapes[] = {
    {"Counting", Counting},
    {"MostlyNewSomeBack", MostlyNewSomeBack},
    {"FewTextsInLongRuns", FewTextsInLongRuns},
    {"ShortThenLong", ShortThenLong},
    {"SameHashAndLength", SameHashAndLength},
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

TEST(PieceTable, TextsOfOneHashAreToldApartByTheirBytes) {
    const std::vector<std::string> same = OneHash();
    PieceTable table;
    for (std::size_t k = 0; k < same.size(); ++k) {
        EXPECT_EQ(PieceTable::Hash(same[k]), PieceTable::Hash(same[0])) << k;
        EXPECT_EQ(table.add(same[k]), k);
    }
    EXPECT_EQ(PieceTable::FingerprintOf(same[0b010]), PieceTable::FingerprintOf(same[0b000]));
    for (std::size_t k = 0; k < same.size(); ++k)
        EXPECT_EQ(table.find(same[k]), k);
}

// The piece list keeps at most 64 MiB of its texts in memory.
TEST(PieceTableSpill, TheBoundIs64MiB) {
    EXPECT_EQ(kPieceMemoryBound, 67108864u);
}

// Each text that does not fit in the bound goes to the store, whatever its
// size, from the first that does not fit on. The bytes held stay within the
// bound and the store's write buffer (a 64th of the bound).
TEST(PieceTableSpill, HoldsNoMoreThanTheBound) {
    test::MemoryStoreLog log;
    PieceTable table;
    table.spillTo(test::MemoryStores(log), 6400);
    std::string spilled;
    for (int i = 0; i < 20000; ++i) {
        const std::string text =
            std::string(static_cast<std::size_t>(i % 150), 'x') + "-" + std::to_string(i);
        table.add(text);
        if (table.spilled() > 0)
            spilled += text;
        ASSERT_LE(table.textMemory(), 6400u + 100u) << "text " << i;
    }
    // The first 110 texts take 6325 bytes, the next one 115 more; a short
    // text after it goes to the store as well.
    EXPECT_EQ(table.spilled(), 20000u - 110u);
    table.add("y");
    EXPECT_EQ(table.spilled(), 20000u - 110u + 1u);
    spilled += "y";
    EXPECT_EQ(log.stores, 1u);
    // What is not in the store yet is in the write buffer, in order.
    EXPECT_EQ(log.bytes, spilled.substr(0, log.bytes.size()));
    EXPECT_GE(log.bytes.size(), spilled.size() - 100);
    // Without a store, every text stays in memory.
    PieceTable unbounded;
    for (int i = 0; i < 20000; ++i)
        unbounded.add(std::string(static_cast<std::size_t>(i % 150), 'x') + std::to_string(i));
    EXPECT_EQ(unbounded.spilled(), 0u);
    EXPECT_GT(unbounded.textMemory(), 1500000u);
}

// A spilled text is read back only when the whole tag of the text looked
// for is its own: texts of the same length whose short tags (the bits kept
// in the index) agree with a spilled text's, among 100,000 that are no
// pieces, cost no read of the store; a text that is there costs one.
TEST(PieceTableSpill, ReadsBackOnlyTextsWithTheWholeTag) {
    test::MemoryStoreLog log;
    PieceTable table;
    table.spillTo(test::MemoryStores(log), 0);
    char text[16];
    for (int i = 0; i < 4000; ++i) {
        std::snprintf(text, sizeof text, "piece-%06d", i);
        table.add(text);
    }
    ASSERT_EQ(table.spilled(), 4000u);
    ASSERT_GT(log.bytes.size(), 40000u);  // most of them written out, not buffered
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(text, sizeof text, "other-%06d", i);
        ASSERT_EQ(table.find(text), PieceTable::kNone) << text;
    }
    EXPECT_EQ(log.reads, 0u);
    EXPECT_EQ(table.find("piece-000007"), 7u);
    EXPECT_EQ(log.reads, 1u);
}

// With the bound lowered to nothing or a few hundred bytes, nearly all
// texts are in the store; the table answers as the plain list and as a
// table that keeps every text in memory: the same ids (added one by one or
// in batches), the same finds of texts that are no pieces but share a
// length and all bytes but one, or a prefix, with one, and the same filter
// of long texts.
TEST(PieceTableSpill, AnswersAsATableInMemory) {
    for (const Shape& shape : kShapes) {
        for (std::size_t bound : {std::size_t{0}, std::size_t{300}, std::size_t{20000}}) {
            SCOPED_TRACE(std::string(shape.name) + ", bound " + std::to_string(bound));
            std::mt19937 gen(13);
            const std::vector<std::string> pieces = shape.make(gen);
            test::MemoryStoreLog log;
            PieceTable memory, spilling;
            spilling.spillTo(test::MemoryStores(log), bound);
            const bool batches = bound == 300;
            for (std::size_t from = 0; from < pieces.size();) {
                const std::size_t n =
                    batches ? std::min<std::size_t>(gen() % 40, pieces.size() - from) : 1;
                std::vector<std::uint32_t> ids(n);
                spilling.addEach(
                    n, [&](std::size_t k) -> std::string_view { return pieces[from + k]; },
                    [&](std::size_t k, std::uint32_t id) { ids[k] = id; });
                for (std::size_t k = 0; k < n; ++k)
                    ASSERT_EQ(ids[k], memory.add(pieces[from + k])) << "piece " << from + k;
                ASSERT_LE(spilling.textMemory(), bound + bound / 64);
                from += n;
            }
            ExpectSameAsPlain(spilling, pieces, gen);
            EXPECT_EQ(spilling.slots(), memory.slots());
            for (std::uint32_t id = 0; id < memory.distinct(); id += 1 + gen() % 5) {
                const std::string t = memory.text(id);
                std::vector<std::string> near = {t + "x", "x" + t};
                if (!t.empty()) {
                    near.push_back(t.substr(0, t.size() - 1));
                    for (std::size_t at : {std::size_t{0}, t.size() / 2, t.size() - 1}) {
                        near.push_back(t);
                        near.back()[at] = static_cast<char>(near.back()[at] ^ 1);
                    }
                }
                for (const std::string& v : near)
                    ASSERT_EQ(spilling.find(v), memory.find(v)) << "near text " << id;
            }
            for (int i = 0; i < 4096; ++i) {
                const std::uint64_t f = std::uint64_t{gen()} << 32 | gen();
                ASSERT_EQ(spilling.mayHold(f), memory.mayHold(f));
            }
            // The texts in memory come first, and take no more than the bound.
            std::size_t inMemory = 0, all = 0;
            for (std::uint32_t id = 0; id < memory.distinct(); ++id) {
                all += memory.text(id).size();
                if (id < memory.distinct() - spilling.spilled())
                    inMemory += memory.text(id).size();
            }
            EXPECT_LE(inMemory, bound);
            EXPECT_EQ(spilling.spilled() > 0, all > bound);
            EXPECT_EQ(log.stores, spilling.spilled() > 0 ? 1u : 0u);
            if (spilling.spilled() > 0) {
                EXPECT_GT(log.reads, 0u) << "lookups read texts back";
            }
        }
    }
}

// A store that cannot be opened, or that fills up, makes add() fail; the
// table still answers for the pieces added before.
TEST(PieceTableSpill, AFailingStoreFailsTheAdd) {
    struct Case {
        const char* name;
        bool opens;
        std::size_t room;
    };
    for (const Case& c : {Case{"store not opened", false, 0}, Case{"store full", true, 1000}}) {
        SCOPED_TRACE(c.name);
        test::MemoryStoreLog log;
        log.room = c.room;
        PieceTable table;
        SpillStoreMaker maker = test::MemoryStores(log);
        if (!c.opens)
            maker = []() -> std::unique_ptr<SpillStore> { throw Failure("No folder"); };
        table.spillTo(maker, 128);
        std::vector<std::string> pieces;
        bool failed = false;
        for (int i = 0; i < 1000 && !failed; ++i) {
            const std::string text = "text number " + std::to_string(i);
            try {
                table.add(text);
                pieces.push_back(text);
            } catch (const Failure&) {
                failed = true;
            }
        }
        ASSERT_TRUE(failed);
        std::mt19937 gen(3);
        ExpectSameAsPlain(table, pieces, gen);
    }
}

}  // namespace
}  // namespace cleftwise
