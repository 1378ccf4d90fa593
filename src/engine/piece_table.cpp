#include "engine/piece_table.h"

#include <algorithm>
#include <cstring>

#include "engine/report.h"

namespace cleftwise {

void PieceTable::TooMany() {
    throw Failure("Too many pieces in one file");
}

void PieceTable::spillTo(SpillStoreMaker maker, std::size_t bound) {
    makeStore_ = std::move(maker);
    bound_ = makeStore_ ? bound : SIZE_MAX;
}

std::string PieceTable::text(std::uint32_t id) const {
    const Texts& t = textsOf(id);
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (id < firstSpilled_)
        return std::string(View(t, i));
    const std::uint32_t start = StartIn(t, i);
    std::string bytes(t.end[i] - start, '\0');
    readSpilled(t.spillBase + start, bytes.size(), bytes.data());
    return bytes;
}

void PieceTable::readSpilled(std::uint64_t offset, std::size_t n, char* to) const {
    if (offset < stored_) {
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, stored_ - offset));
        store_->read(offset, part, to);
        offset += part;
        to += part;
        n -= part;
    }
    if (n > 0)
        std::memcpy(to, pending_.data() + (offset - stored_), n);
}

std::uint32_t PieceTable::find(std::string_view text) const {
    if (text.size() > kLongText && !mayHold(FingerprintOf(text)))
        return kNone;
    return find(Hash(text), text.size(), [&](std::string_view t) { return SameBytes(t, text); });
}

void PieceTable::rebuild(unsigned bits) {
    // The texts' tags give the slots again: the old ones go before the new
    // ones are made, so the two never take memory at the same time.
    std::vector<std::uint32_t>().swap(slots_);
    slots_.assign(std::size_t{1} << bits, 0);
    bits_ = bits;
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t id = 0; id < distinct_; ++id) {
        const std::uint32_t tag = textsOf(id).tag[id & (kTextsPerBlock - 1)];
        std::size_t i = homeOf(tag);
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = slotOf(tag, id);
    }
}

std::uint64_t PieceTable::Fingerprint(std::size_t length, const char* head, const char* tail) {
    std::uint64_t a, b, c;
    std::memcpy(&a, head, 8);
    std::memcpy(&b, head + 8, 8);
    std::memcpy(&c, tail, 8);
    std::uint64_t h = (length + 1) * 0x9E3779B97F4A7C15ULL;
    h = (h ^ a) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    h = (h ^ b) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
    h = (h ^ c) * 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
}

void PieceTable::addToFilter(std::uint64_t fingerprint) {
    const std::size_t mask = filter_.size() * 64 - 1;
    const std::size_t a = fingerprint & mask, b = (fingerprint >> 32) & mask;
    filter_[a / 64] |= std::uint64_t{1} << (a % 64);
    filter_[b / 64] |= std::uint64_t{1} << (b % 64);
}

void PieceTable::refilter() {
    std::size_t words = std::max<std::size_t>(filter_.size() * 2, 64);
    while (words * 64 < std::size_t{longTexts_} * 16)
        words *= 2;
    filter_.assign(words, 0);
    const std::uint32_t inMemory = std::min(distinct_, firstSpilled_);
    for (std::uint32_t id = 0; id < inMemory; ++id) {
        const std::string_view t = View(textsOf(id), id & (kTextsPerBlock - 1));
        if (t.size() > kLongText)
            addToFilter(FingerprintOf(t));
    }
    if (inMemory < distinct_)
        refilterSpilled();
}

void PieceTable::refilterSpilled() {
    // The spilled texts lie back to back in id order: they are read through
    // in windows, of which only the first 16 and last 8 bytes of each long
    // text are looked at.
    const std::uint64_t end = stored_ + pending_.size();
    const std::size_t size = std::max<std::size_t>(bound_ / 64, 16);
    std::string window;
    std::uint64_t at = 0;
    auto bytesAt = [&](std::uint64_t offset, std::size_t n) {
        if (offset < at || offset + n > at + window.size()) {
            window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset)));
            readSpilled(offset, window.size(), window.data());
            at = offset;
        }
        return window.data() + (offset - at);
    };
    for (std::uint32_t id = firstSpilled_; id < distinct_; ++id) {
        const Texts& t = textsOf(id);
        const std::uint32_t i = id & (kTextsPerBlock - 1);
        const std::uint32_t start = StartIn(t, i);
        const std::size_t length = t.end[i] - start;
        if (length <= kLongText)
            continue;
        char head[16];
        std::memcpy(head, bytesAt(t.spillBase + start, 16), 16);
        addToFilter(Fingerprint(length, head, bytesAt(t.spillBase + t.end[i] - 8, 8)));
    }
}

std::uint32_t PieceTable::add(std::string_view text) {
    return insert(text, TagOf(Hash(text)));
}

std::uint32_t PieceTable::insert(std::string_view text, std::uint32_t tag) {
    if (count_ >= kNone - 1)
        TooMany();
    if (text.size() >= kNone)
        throw Failure("A piece is too long");
    auto same = [&](std::string_view t) { return SameBytes(t, text); };
    std::size_t slot = slots_.empty() ? 0 : probe(tag, text.size(), same);
    std::uint32_t id;
    if (slots_.empty() || slots_[slot] == 0) {
        // The index stays at most seven eighths full (doubling from 64
        // slots; with 2^32 slots it stays: ids stay below kNone - 1, so a
        // slot is always empty), and each slot has room for the id + 1.
        const bool full = (std::size_t{distinct_} + 1) * 8 > slots_.size() * 7 && bits_ < 32;
        const bool wider = idBits_ < 32 && (std::uint64_t{distinct_} + 1) >> idBits_ != 0;
        if (full || wider) {
            if (wider)
                idBits_ = std::min(idBits_ + 4, 32u);
            rebuild(full ? (bits_ == 0 ? 6 : bits_ + 1) : bits_);
            slot = probe(tag, text.size(), same);
        }
        id = distinct_;
        const std::uint32_t i = id & (kTextsPerBlock - 1);
        if (i != 0 && std::size_t{texts_.back()->end[i - 1]} + text.size() >= kNone)
            throw Failure("The pieces of one file are too long");
        // A new block joins the list only once its first text is in: a
        // failure to spill leaves the list as it was.
        std::unique_ptr<Texts> block;
        if (i == 0) {
            block.reset(new Texts);  // default-initialised: see Texts
            // The last block's size is a fair guess of this one's: reserving
            // it spares copying the bytes as they grow.
            const std::size_t last = texts_.empty() ? 0 : texts_.back()->bytes.size;
            const std::size_t guess = last == 0 ? 16384 : last + last / 8;
            const std::size_t room = held_ < bound_ ? bound_ - held_ : 0;
            if (firstSpilled_ == kNone && room > 0)
                reserve(block->bytes, std::min(guess, room));
        }
        Texts& t = block ? *block : *texts_.back();
        if (firstSpilled_ == kNone && roomFor(t, text.size())) {
            if (!text.empty())
                std::memcpy(t.bytes.data.get() + t.bytes.size, text.data(), text.size());
            t.bytes.size += text.size();
        } else {
            spill(t, id, text);
        }
        if (block)
            texts_.push_back(std::move(block));
        t.end[i] = StartIn(t, i) + static_cast<std::uint32_t>(text.size());
        t.first[i] = count_;
        t.tag[i] = tag;
        slots_[slot] = slotOf(tag, id);
        ++distinct_;
        maxLength_ = std::max(maxLength_, text.size());
        if (text.size() / 64 >= lengths_.size())
            lengths_.resize(text.size() / 64 + 1, 0);
        lengths_[text.size() / 64] |= std::uint64_t{1} << (text.size() % 64);
        if (text.size() > kLongText) {
            if (++longTexts_ * std::size_t{16} > filter_.size() * 64)
                refilter();
            else
                addToFilter(FingerprintOf(text));
        }
    } else {
        id = idIn(slots_[slot]);
        if (id == lastId_)
            return repeatLast();
        AddRun(runsOf(id), count_);
    }
    ++count_;
    lastId_ = id;
    return id;
}

bool PieceTable::grow(Texts& t, std::size_t n) {
    const std::size_t need = t.bytes.size + n;
    const std::size_t capacity = t.bytes.capacity;
    const std::size_t room = held_ < bound_ ? bound_ - held_ : 0;
    if (need - capacity > room)
        return false;
    // Twice the capacity, as a string grows, but never past the bound.
    reserve(t.bytes, std::min(std::max(need, 2 * capacity), capacity + room));
    return true;
}

void PieceTable::reserve(Bytes& b, std::size_t capacity) {
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (b.size > 0)
        std::memcpy(data.get(), b.data.get(), b.size);
    b.data = std::move(data);
    held_ = held_ - b.capacity + capacity;
    b.capacity = capacity;
}

void PieceTable::spill(Texts& t, std::uint32_t id, std::string_view text) {
    const std::size_t buffer = bound_ / 64;
    if (firstSpilled_ == kNone) {
        store_ = makeStore_();
        if (!store_)
            throw Failure("No store for the pieces past " + std::to_string(bound_) + " bytes");
        pending_.reserve(buffer);
        firstSpilled_ = id;
    }
    // The spilled texts of a block lie back to back from spillBase on.
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (i == 0 || id == firstSpilled_)
        t.spillBase = stored_ + pending_.size() - StartIn(t, i);
    if (text.empty())
        return;
    if (pending_.size() + text.size() > buffer && !pending_.empty()) {
        store_->append(std::string_view(pending_.data(), pending_.size()));
        stored_ += pending_.size();
        pending_.clear();
    }
    if (text.size() > buffer) {
        store_->append(text);
        stored_ += text.size();
    } else {
        pending_.insert(pending_.end(), text.begin(), text.end());
    }
}

PieceTable::Runs& PieceTable::runsOf(std::uint32_t id) {
    Texts& t = *texts_[id >> kTextShift];
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (!Several(t, i)) {
        t.several[i >> 6] |= std::uint64_t{1} << (i & 63);
        later_.push_back(Runs{{t.first[i]}, t.first[i] + 1, false});
        t.first[i] = static_cast<std::uint32_t>(later_.size() - 1);
    }
    return later_[t.first[i]];
}

std::uint32_t PieceTable::repeatLast() {
    if (count_ >= kNone - 1)
        TooMany();
    // A text seen once gets its list here too: its second piece comes
    // right after its first.
    ++runsOf(lastId_).lastEnd;
    ++count_;
    return lastId_;
}

void PieceTable::AddRun(Runs& r, std::uint32_t start) {
    const std::size_t n = RunCount(r);
    const std::uint32_t lastStart = StartOf(r, n - 1);
    if (!r.full && r.lastEnd - lastStart > 1) {
        // The last run, now closed, holds more than one piece: each start
        // takes its count of pieces before it from here on.
        std::vector<std::uint32_t> data;
        data.reserve(2 * n + 2);
        for (std::size_t k = 0; k < n; ++k) {
            data.push_back(r.data[k]);
            data.push_back(static_cast<std::uint32_t>(k));
        }
        r.data.swap(data);
        r.full = true;
    }
    const std::uint32_t before = BeforeOf(r, n - 1) + (r.lastEnd - lastStart);
    // A quarter more room at a time: the lists of the texts that recur most
    // hold most of the table's memory.
    if (r.data.size() + 2 > r.data.capacity())
        r.data.reserve(r.data.size() + r.data.size() / 4 + 4);
    r.data.push_back(start);
    if (r.full)
        r.data.push_back(before);
    r.lastEnd = start + 1;
}

std::size_t PieceTable::firstEndingAfter(const Runs& r, std::uint32_t pos) const {
    const std::size_t n = RunCount(r);
    // Most lookups ask from the start of the list, or right after the first
    // piece of the text.
    if (EndOf(r, 0) > pos)
        return 0;
    if (n > 1 && EndOf(r, 1) > pos)
        return 1;
    // The runs ascend: past the last that starts at or before pos, unless that
    // one holds pos.
    std::size_t lo = 0, count = n;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (StartOf(r, lo + half) <= pos) {
            lo += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return lo > 0 && EndOf(r, lo - 1) > pos ? lo - 1 : lo;
}

std::uint32_t PieceTable::nextPiece(std::uint32_t id, std::uint32_t pos) const {
    const Texts& t = textsOf(id);
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (Several(t, i)) {
        const Runs& r = later_[t.first[i]];
        const std::size_t k = firstEndingAfter(r, pos);
        return k == RunCount(r) ? kNone : std::max(pos, StartOf(r, k));
    }
    return t.first[i] >= pos ? t.first[i] : kNone;
}

std::uint32_t PieceTable::countFrom(std::uint32_t id, std::uint32_t pos) const {
    const Texts& t = textsOf(id);
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (!Several(t, i)) {
        return t.first[i] >= pos ? 1 : 0;
    }
    const Runs& r = later_[t.first[i]];
    const std::size_t n = RunCount(r);
    const std::size_t k = firstEndingAfter(r, pos);
    if (k == n)
        return 0;
    const std::uint32_t total = BeforeOf(r, n - 1) + (r.lastEnd - StartOf(r, n - 1));
    // The pieces of the text from the start of run k on, less those of run k before pos.
    const std::uint32_t start = StartOf(r, k);
    return total - BeforeOf(r, k) - (std::max(pos, start) - start);
}

std::uint32_t PieceTable::runEnd(std::uint32_t id, std::uint32_t pos) const {
    const Texts& t = textsOf(id);
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (!Several(t, i))
        return t.first[i] + 1;
    const Runs& r = later_[t.first[i]];
    return EndOf(r, firstEndingAfter(r, pos));
}

}  // namespace cleftwise
