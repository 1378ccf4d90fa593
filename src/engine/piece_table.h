// The pieces cut so far in one file, in the order they were found.
//
// Only the distinct texts are stored, each once, with a hash index. The order
// of the list is kept as runs: a run is a stretch of consecutive piece numbers
// that hold the same text, so a text that repeats back to back (every piece
// "" in a file of "<>") costs nothing per repeat. Memory per distinct text is
// its bytes plus about 48 bytes; a text that comes back after other texts
// adds one run of 12 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cleftwise {

class PieceTable {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ULL;

    // Polynomial hash, most significant byte first: Hash(a + b) equals
    // Hash(a) * kBase^|b| + Hash(b), so hashes of pieces of a text combine.
    static std::uint64_t Hash(std::string_view text);

    // Appends a piece (piece numbers count from 0 in order of finding) and
    // returns the id of its text.
    std::uint32_t add(std::string_view text);

    // Number of pieces in the list, repeats included.
    std::uint32_t size() const { return count_; }
    std::size_t maxLength() const { return maxLength_; }

    // The id of a distinct text, or kNone.
    std::uint32_t find(std::string_view text) const;
    // The id of the distinct text with this hash and length for which
    // same(text) holds, or kNone. Lets a caller look up a text it holds in
    // pieces, comparing bytes only when the hash matches.
    template <class Same>
    std::uint32_t find(std::uint64_t hash, std::size_t length, Same same) const;

    std::string_view text(std::uint32_t id) const;
    // The first piece number at or after pos whose text has this id, or kNone.
    std::uint32_t nextPiece(std::uint32_t id, std::uint32_t pos) const;
    // How many pieces at or after pos have the text with this id.
    std::uint32_t countFrom(std::uint32_t id, std::uint32_t pos) const;
    // The id of the text of piece number pos (pos < size()).
    std::uint32_t idAt(std::uint32_t pos) const;

private:
    struct Entry {
        std::uint64_t hash;
        std::size_t offset;  // into arena_
        std::uint32_t length;
        std::uint32_t runs;  // index into runsOf_ once the text has a second run, else kNone
        std::uint32_t firstRun;
    };
    struct Run {
        std::uint32_t id;
        std::uint32_t end;  // one past the last piece number of the run
    };
    std::size_t slotOf(std::uint64_t hash) const;
    // Linear probing from the hash's home slot: the index of the first slot
    // that is empty or whose content (id + 1) the predicate accepts. The
    // table has at least one empty slot.
    template <class Accept>
    std::size_t probe(std::uint64_t hash, Accept accept) const;
    // The index of the empty slot where a text with this hash goes.
    std::size_t freeSlot(std::uint64_t hash) const {
        return probe(hash, [](std::uint32_t) { return false; });
    }
    void grow();
    std::uint32_t runStart(std::uint32_t run) const { return run == 0 ? 0 : runs_[run - 1].end; }

    std::string arena_;                                // the distinct texts, back to back
    std::vector<Entry> entries_;                       // by id
    std::vector<std::uint32_t> slots_;                 // open addressing: id + 1, 0 when empty
    std::vector<Run> runs_;                            // the whole list, in order
    std::vector<std::vector<std::uint32_t>> runsOf_;   // run numbers of texts with several runs
    std::vector<std::vector<std::uint32_t>> countOf_;  // with them, pieces in runs before each
    std::uint32_t count_ = 0;
    std::size_t maxLength_ = 0;
};

template <class Accept>
std::size_t PieceTable::probe(std::uint64_t hash, Accept accept) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slotOf(hash);
    while (slots_[i] != 0 && !accept(slots_[i]))
        i = (i + 1) & mask;
    return i;
}

template <class Same>
std::uint32_t PieceTable::find(std::uint64_t hash, std::size_t length, Same same) const {
    if (slots_.empty())
        return kNone;
    const std::uint32_t slot = slots_[probe(hash, [&](std::uint32_t s) {
        const Entry& e = entries_[s - 1];
        return e.hash == hash && e.length == length && same(text(s - 1));
    })];
    return slot == 0 ? kNone : slot - 1;
}

}  // namespace cleftwise
