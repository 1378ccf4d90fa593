// The pieces cut so far in one file, in the order they were found.
//
// Only the distinct texts are stored, each once, with a hash index. Each
// text keeps the piece numbers it has as runs: a run is a stretch of
// consecutive piece numbers that hold the text, so a text that repeats back
// to back (every piece "" in a file of "<>") costs nothing per repeat.
//
// The texts grow in groups of 4096 that are never moved (their bytes back to
// back, reserved by the size of the group before, with each text's end and
// its piece number and tag). The hash index is rebuilt from the tags when it
// grows, its old slots freed first. Memory per distinct text is its bytes
// plus 12 bytes and 4.6 to 9.1 bytes of index (4-byte slots, at most 7/8 of
// them full); a text over kLongText bytes takes 2 to 4 bytes more in the
// filter of long texts. A text with more than one piece keeps its runs in a
// list of its own (32 bytes): 4 bytes a run while each run but the last is
// one piece long, else 8, and up to a quarter more as the list grows.
//
// Given a SpillStore (spillTo()), the bytes of the texts stay within a bound
// (kPieceMemoryBound): from the first text that would pass it on, every new
// text goes to the store instead, in writes of a 64th of the bound, and only
// its end, piece number and tag stay here. A spilled text is read back only
// where a lookup finds its tag (all 32 bits) and its length equal to the text
// looked for, or where text() asks for it; the filter of long texts reads
// the store through once each time it grows.
//
// The const methods may be called from several threads at once (the store's
// reads allow that; nothing is cached on a lookup); add() from one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/spill_store.h"

namespace cleftwise {

// Whether a and b, of the same size, hold the same bytes. Pieces are mostly
// short: up to 16 bytes are compared as two overlapping words each way
// instead of calling memcmp.
inline bool SameBytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    const char* p = a.data();
    const char* q = b.data();
    if (n > 16)
        return std::memcmp(p, q, n) == 0;
    auto load = [](const char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (n >= 8) {
        return load(p, std::uint64_t{}) == load(q, std::uint64_t{}) &&
               load(p + n - 8, std::uint64_t{}) == load(q + n - 8, std::uint64_t{});
    }
    if (n >= 4) {
        return load(p, std::uint32_t{}) == load(q, std::uint32_t{}) &&
               load(p + n - 4, std::uint32_t{}) == load(q + n - 4, std::uint32_t{});
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != q[i])
            return false;
    }
    return true;
}

class PieceTable {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ULL;

    // idBits is the room for ids in a slot of the index to start with; it is
    // lowered only by tests, to see the slots widen.
    explicit PieceTable(unsigned idBits = 24) : idBits_(idBits) {}

    // From now on, a text that would take the bytes held for the texts past
    // bound goes, with every text after it, to a store that maker opens as
    // the first one does (a Failure of the maker or the store comes out of
    // add()). Without a maker every text stays in memory. bound is lowered
    // only by tests, to spill a few hundred bytes.
    void spillTo(SpillStoreMaker maker, std::size_t bound = kPieceMemoryBound);
    // The bytes of memory held for the texts' bytes: reserved for those in
    // memory, and the buffer of those on their way to the store.
    std::size_t textMemory() const { return held_ + pending_.capacity(); }
    // Number of distinct texts whose bytes are in the store.
    std::uint32_t spilled() const { return firstSpilled_ == kNone ? 0 : distinct_ - firstSpilled_; }

    // Polynomial hash, most significant byte first: Hash(a + b) equals
    // Hash(a) * kBase^|b| + Hash(b), so hashes of pieces of a text combine.
    static std::uint64_t Hash(std::string_view text) { return Extend(0, text); }
    // The hash of a text whose first part hashed to h, followed by text:
    // h * kBase^|text| + Hash(text).
    static std::uint64_t Extend(std::uint64_t h, std::string_view text);

    // Appends a piece (piece numbers count from 0 in order of finding) and
    // returns the id of its text. Ids count from 0 in order of first finding.
    std::uint32_t add(std::string_view text);

    // Number of pieces in the list, repeats included.
    std::uint32_t size() const { return count_; }
    std::size_t maxLength() const { return maxLength_; }
    // Whether some distinct text is this many bytes long.
    bool hasLength(std::size_t n) const {
        return n / 64 < lengths_.size() && ((lengths_[n / 64] >> (n % 64)) & 1) != 0;
    }

    // Texts longer than this many bytes are also kept in a filter by their
    // fingerprint: a text whose fingerprint the filter lacks is no piece,
    // known without hashing all of it.
    static constexpr std::size_t kLongText = 24;
    // The fingerprint of a long text of this length from its first 16 bytes
    // and its last 8.
    static std::uint64_t Fingerprint(std::size_t length, const char* head, const char* tail);
    static std::uint64_t FingerprintOf(std::string_view text) {
        return Fingerprint(text.size(), text.data(), text.data() + text.size() - 8);
    }
    // False when no long text has this fingerprint; true may be wrong.
    bool mayHold(std::uint64_t fingerprint) const {
        if (filter_.empty())
            return false;
        const std::size_t mask = filter_.size() * 64 - 1;
        const std::size_t a = fingerprint & mask, b = (fingerprint >> 32) & mask;
        return ((filter_[a / 64] >> (a % 64)) & (filter_[b / 64] >> (b % 64)) & 1) != 0;
    }
    // Number of distinct texts.
    std::uint32_t distinct() const { return distinct_; }
    // Slots of the hash index (0 before the first text).
    std::size_t slots() const { return slots_.size(); }

    // Appends n pieces, textOf(k) for k from 0 to n - 1, as n calls of add()
    // would, and calls done(k, id) with each id. Hashing a few texts ahead, it
    // fetches their slots of the index while the earlier ones go in.
    template <class TextOf, class Done>
    void addEach(std::size_t n, TextOf textOf, Done done);

    // The id of a distinct text, or kNone.
    std::uint32_t find(std::string_view text) const;
    // The id of the distinct text with this hash and length for which
    // same(text) holds, or kNone. Lets a caller look up a text it holds in
    // pieces, comparing bytes only when the hash matches.
    template <class Same>
    std::uint32_t find(std::uint64_t hash, std::size_t length, Same same) const;

    // The bytes of a text (read back from the store when it is there).
    std::string text(std::uint32_t id) const;
    // The first piece number at or after pos whose text has this id, or kNone.
    std::uint32_t nextPiece(std::uint32_t id, std::uint32_t pos) const;
    // How many pieces at or after pos have the text with this id.
    std::uint32_t countFrom(std::uint32_t id, std::uint32_t pos) const;
    // One past the last piece number of the stretch of pieces around pos
    // that all have the text with this id (piece pos must have it).
    std::uint32_t runEnd(std::uint32_t id, std::uint32_t pos) const;

private:
    static constexpr unsigned kTextShift = 12;
    static constexpr std::uint32_t kTextsPerBlock = 1u << kTextShift;

    // Bytes that take as much memory as they are given room for, no more.
    struct Bytes {
        std::unique_ptr<char[]> data;
        std::size_t size = 0, capacity = 0;
    };
    // The texts with ids from a multiple of kTextsPerBlock on. A block is
    // made without clearing end, first and tag (48 KiB, more than a small
    // file's whole run): each entry is written as its text comes in, and
    // only entries below the count of texts are read.
    struct Texts {
        Bytes bytes;  // the texts in memory back to back
        // Where each text ends: in bytes, or for a text in the store at the
        // offset spillBase + end there (modulo 2^64).
        std::uint32_t end[kTextsPerBlock];
        std::uint64_t spillBase = 0;
        // The text's one piece number; or, when its bit in several is set
        // (the text has more than one piece), the index of its runs in later_.
        std::uint32_t first[kTextsPerBlock];
        std::uint32_t tag[kTextsPerBlock];  // the text's tag, for rebuilding the index
        std::uint64_t several[kTextsPerBlock / 64] = {};
    };
    // The runs of a text with several pieces, in order: their starts, or,
    // once a run but the last holds more than one piece (full), each start
    // followed by the number of the text's pieces in the runs before it.
    // Each run but the last ends where those numbers say (a run of one
    // piece when not full); the last ends at lastEnd.
    struct Runs {
        std::vector<std::uint32_t> data;
        std::uint32_t lastEnd = 0;
        bool full = false;
    };

    // A text's tag is 32 bits of its mixed hash; its top bits pick the home
    // slot. A slot of 32 bits holds the text's id + 1 in its low idBits_
    // bits and the tag's low bits above them, or 0 when empty. idBits_ grows
    // from 24 as the texts need (8 bits of tag until 16 million texts).
    static std::uint32_t TagOf(std::uint64_t hash) {
        return static_cast<std::uint32_t>(((hash ^ (hash >> 32)) * 0xD6E8FEB86659FD93ULL) >> 32);
    }
    std::size_t homeOf(std::uint32_t tag) const { return tag >> (32 - bits_); }
    std::uint32_t tagBitsOf(std::uint32_t tag) const {
        return static_cast<std::uint32_t>(tag & ((std::uint64_t{1} << (32 - idBits_)) - 1));
    }
    std::uint32_t slotOf(std::uint32_t tag, std::uint32_t id) const {
        return static_cast<std::uint32_t>(std::uint64_t{tagBitsOf(tag)} << idBits_ | (id + 1));
    }
    // The id in an occupied slot.
    std::uint32_t idIn(std::uint32_t slot) const {
        return static_cast<std::uint32_t>(slot & ((std::uint64_t{1} << idBits_) - 1)) - 1;
    }
    bool tagIn(std::uint32_t slot, std::uint32_t tag) const {
        return static_cast<std::uint32_t>(std::uint64_t{slot} >> idBits_) == tagBitsOf(tag);
    }
    // Linear probing from the tag's home slot: the index of the slot that holds
    // the text (same length, same(text)), or of the empty slot that ends the
    // search. The table has at least one empty slot.
    template <class Same>
    std::size_t probe(std::uint32_t tag, std::size_t length, Same same) const;
    // Builds the index anew with 2^bits slots from the texts' tags.
    void rebuild(unsigned bits);
    // add() of a text whose tag is known.
    std::uint32_t insert(std::string_view text, std::uint32_t tag);
    // Whether n more bytes fit in the block's bytes, which grow as far as the
    // bound allows.
    bool roomFor(Texts& t, std::size_t n) {
        return t.bytes.size + n <= t.bytes.capacity || grow(t, n);
    }
    bool grow(Texts& t, std::size_t n);
    // Gives the bytes room for capacity bytes in all.
    void reserve(Bytes& b, std::size_t capacity);
    // Puts the bytes of text id (the newest) in the store.
    void spill(Texts& t, std::uint32_t id, std::string_view text);
    // Reads n bytes from offset in the store, or from those still on their way.
    void readSpilled(std::uint64_t offset, std::size_t n, char* to) const;
    // same() of the spilled text at offset of this length, read back.
    template <class Same>
    bool sameSpilled(std::uint64_t offset, std::size_t length, Same& same) const;
    // Adds the fingerprints of the long spilled texts to the filter.
    void refilterSpilled();
    // add() of the text of the last piece.
    std::uint32_t repeatLast();
    [[noreturn]] static void TooMany();
    // Asks the processor for the tag's home slot ahead of its use.
    void prefetch(std::uint32_t tag) const {
#if defined(__GNUC__) || defined(__clang__)
        if (!slots_.empty())
            __builtin_prefetch(slots_.data() + homeOf(tag));
#else
        (void)tag;
#endif
    }

    static std::uint32_t StartIn(const Texts& t, std::uint32_t i) {
        return i == 0 ? 0 : t.end[i - 1];
    }
    // A text in memory.
    static std::string_view View(const Texts& t, std::uint32_t i) {
        const std::uint32_t start = StartIn(t, i);
        return std::string_view(t.bytes.data.get() + start, t.end[i] - start);
    }
    static bool Several(const Texts& t, std::uint32_t i) {
        return (t.several[i >> 6] >> (i & 63)) & 1;
    }
    const Texts& textsOf(std::uint32_t id) const {
        return *texts_[id >> kTextShift];
    }
    static std::size_t RunCount(const Runs& r) {
        return r.full ? r.data.size() / 2 : r.data.size();
    }
    static std::uint32_t StartOf(const Runs& r, std::size_t k) {
        return r.data[r.full ? 2 * k : k];
    }
    // The text's pieces in the runs before the k-th.
    static std::uint32_t BeforeOf(const Runs& r, std::size_t k) {
        return r.full ? r.data[2 * k + 1] : static_cast<std::uint32_t>(k);
    }
    // Where the k-th of these runs ends.
    static std::uint32_t EndOf(const Runs& r, std::size_t k) {
        return k + 1 < RunCount(r) ? StartOf(r, k) + (BeforeOf(r, k + 1) - BeforeOf(r, k))
                                   : r.lastEnd;
    }
    // Appends a run that starts at piece number start.
    static void AddRun(Runs& r, std::uint32_t start);
    // The list of runs of a text, made from its one piece when it has none.
    Runs& runsOf(std::uint32_t id);
    // The first of these runs that ends after pos, or their number when none does.
    std::size_t firstEndingAfter(const Runs& r, std::uint32_t pos) const;

    std::vector<std::unique_ptr<Texts>> texts_;
    std::vector<Runs> later_;  // the runs of texts with several pieces
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> lengths_;  // a bit per length that some text has
    std::vector<std::uint64_t> filter_;   // two bits per long text's fingerprint
    std::uint32_t longTexts_ = 0;
    void addToFilter(std::uint64_t fingerprint);
    // Sizes the filter for the long texts (16 bits each) and fills it.
    void refilter();
    unsigned idBits_ = 24;
    unsigned bits_ = 0;  // slots_.size() == 2^bits_
    std::uint32_t distinct_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t lastId_ = kNone;  // the text of the last piece
    std::size_t maxLength_ = 0;

    SpillStoreMaker makeStore_;
    std::unique_ptr<SpillStore> store_;
    std::size_t bound_ = SIZE_MAX;        // bytes held for texts in memory at most
    std::size_t held_ = 0;                // bytes held for texts in memory (capacities)
    std::uint32_t firstSpilled_ = kNone;  // the first text in the store, if any
    std::vector<char> pending_;           // the last spilled bytes, not yet in the store
    std::uint64_t stored_ = 0;            // bytes in the store (pending_ follows them)
};

inline std::uint64_t PieceTable::Extend(std::uint64_t h, std::string_view text) {
    // Eight bytes a step: h * kBase^8 + ... is the same sum as eight steps
    // of h * kBase + c + 1, with a shorter chain of multiplications.
    constexpr std::uint64_t k2 = kBase * kBase, k3 = k2 * kBase, k4 = k3 * kBase;
    constexpr std::uint64_t k5 = k4 * kBase, k6 = k5 * kBase, k7 = k6 * kBase, k8 = k7 * kBase;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t high = (p[i] + 1ULL) * k7 + (p[i + 1] + 1ULL) * k6 +
                                   (p[i + 2] + 1ULL) * k5 + (p[i + 3] + 1ULL) * k4;
        const std::uint64_t low = (p[i + 4] + 1ULL) * k3 + (p[i + 5] + 1ULL) * k2 +
                                  (p[i + 6] + 1ULL) * kBase + (p[i + 7] + 1ULL);
        h = h * k8 + high + low;
    }
    for (; i < n; ++i)
        h = h * kBase + p[i] + 1;
    return h;
}

template <class Same>
bool PieceTable::sameSpilled(std::uint64_t offset, std::size_t length, Same& same) const {
    char small[64];
    if (length <= sizeof small) {
        readSpilled(offset, length, small);
        return same(std::string_view(small, length));
    }
    std::string bytes(length, '\0');
    readSpilled(offset, length, bytes.data());
    return same(std::string_view(bytes));
}

template <class Same>
inline std::size_t PieceTable::probe(std::uint32_t tag, std::size_t length, Same same) const {
    // The loop reads the table's fields from these copies: reading a spilled
    // text back calls out of line, which would make it load them again for
    // every slot.
    const std::uint32_t* const slots = slots_.data();
    const std::unique_ptr<Texts>* const texts = texts_.data();
    const std::size_t mask = slots_.size() - 1;
    const unsigned idBits = idBits_;
    const std::uint32_t tagBits = tagBitsOf(tag);
    const std::uint32_t firstSpilled = firstSpilled_;
    for (std::size_t i = homeOf(tag);; i = (i + 1) & mask) {
        const std::uint32_t slot = slots[i];
        if (slot == 0)
            return i;
        if (static_cast<std::uint32_t>(std::uint64_t{slot} >> idBits) != tagBits)
            continue;
        const auto id = static_cast<std::uint32_t>(slot & ((std::uint64_t{1} << idBits) - 1)) - 1;
        const Texts& t = *texts[id >> kTextShift];
        const std::uint32_t k = id & (kTextsPerBlock - 1);
        const std::uint32_t start = StartIn(t, k);
        if (t.end[k] - start != length)
            continue;
        if (id < firstSpilled) {
            if (same(std::string_view(t.bytes.data.get() + start, length)))
                return i;
        } else if (t.tag[k] == tag && sameSpilled(t.spillBase + start, length, same)) {
            return i;
        }
    }
}

template <class TextOf, class Done>
void PieceTable::addEach(std::size_t n, TextOf textOf, Done done) {
    // What is known of the texts ahead, by k modulo kAhead: the tag, or
    // kRepeat for a text that equals the one before it.
    constexpr std::size_t kAhead = 8;
    constexpr std::uint64_t kRepeat = std::uint64_t{1} << 32;
    std::uint64_t ahead[kAhead];
    std::uint64_t lastHash = 0;
    auto look = [&](std::size_t k) -> std::uint64_t {
        const std::string_view t = textOf(k);
        const std::uint64_t hash = Hash(t);
        const std::string_view before = k > 0 ? textOf(k - 1) : std::string_view();
        const bool repeat =
            k > 0 && hash == lastHash && t.size() == before.size() && SameBytes(t, before);
        lastHash = hash;
        if (repeat)
            return kRepeat;
        const std::uint32_t tag = TagOf(hash);
        prefetch(tag);
        return tag;
    };
    for (std::size_t k = 0; k < n && k < kAhead; ++k)
        ahead[k] = look(k);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t known = ahead[k % kAhead];
        if (k + kAhead < n)
            ahead[k % kAhead] = look(k + kAhead);
        done(k, known == kRepeat ? repeatLast()
                                 : insert(textOf(k), static_cast<std::uint32_t>(known)));
    }
}

template <class Same>
std::uint32_t PieceTable::find(std::uint64_t hash, std::size_t length, Same same) const {
    if (slots_.empty())
        return kNone;
    const std::uint32_t slot = slots_[probe(TagOf(hash), length, same)];
    return slot == 0 ? kNone : idIn(slot);
}

}  // namespace cleftwise
