#include "engine/piece_table.h"

#include <algorithm>
#include <cstring>

#include "engine/report.h"

namespace cleftwise {

void PieceTable::TooMany() {
    throw Failure("Too many pieces in one file");
}

std::uint32_t PieceTable::find(std::string_view text) const {
    return find(Hash(text), text.size(), [&](std::string_view t) { return SameBytes(t, text); });
}

// Doubles the index (64 slots at first) and puts every slot at the home its
// tag gives in the larger table. With 2^32 slots it stays: ids stay below
// kNone - 1, so a slot is always empty.
void PieceTable::grow() {
    if (bits_ == 32)
        return;
    const unsigned bits = bits_ == 0 ? 6 : bits_ + 1;
    std::vector<std::uint64_t> old(std::size_t{1} << bits, 0);
    old.swap(slots_);
    bits_ = bits;
    const std::size_t mask = slots_.size() - 1;
    for (std::uint64_t slot : old) {
        if (slot == 0)
            continue;
        std::size_t i = homeOf(static_cast<std::uint32_t>(slot >> 32));
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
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
        // The index stays at most seven eighths full.
        if ((std::size_t{distinct_} + 1) * 8 > slots_.size() * 7) {
            grow();
            slot = probe(tag, text.size(), same);
        }
        id = distinct_;
        const std::uint32_t i = id & (kTextsPerBlock - 1);
        if (i != 0 && texts_.back()->bytes.size() + text.size() >= kNone)
            throw Failure("The pieces of one file are too long");
        if (i == 0) {
            auto block = std::make_unique<Texts>();
            // The last block's size is a fair guess of this one's: reserving
            // it spares copying the bytes as they grow.
            const std::size_t last = texts_.empty() ? 0 : texts_.back()->bytes.size();
            block->bytes.reserve(last == 0 ? 16384 : last + last / 8);
            texts_.push_back(std::move(block));
        }
        Texts& t = *texts_.back();
        t.bytes.append(text);
        t.end[i] = static_cast<std::uint32_t>(t.bytes.size());
        t.first[i] = count_;
        t.last[i] = count_ + 1;
        slots_[slot] = std::uint64_t{tag} << 32 | (id + 1);
        ++distinct_;
        maxLength_ = std::max(maxLength_, text.size());
        if (text.size() / 64 >= lengths_.size())
            lengths_.resize(text.size() / 64 + 1, 0);
        lengths_[text.size() / 64] |= std::uint64_t{1} << (text.size() % 64);
    } else {
        id = static_cast<std::uint32_t>(slots_[slot]) - 1;
        if (id == lastId_)
            return repeatLast();
        Texts& t = *texts_[id >> kTextShift];
        const std::uint32_t i = id & (kTextsPerBlock - 1);
        if (!Several(t, i)) {
            t.several[i >> 6] |= std::uint64_t{1} << (i & 63);
            later_.push_back(Runs{{Later{t.first[i], 0}}, t.last[i]});
            t.first[i] = static_cast<std::uint32_t>(later_.size() - 1);
        }
        Runs& r = later_[t.first[i]];
        const Later& before = r.runs.back();
        const Later run{count_, before.before + (r.lastEnd - before.start)};
        // A quarter more room at a time: the lists of the texts that recur
        // most hold most of the table's memory.
        if (r.runs.size() == r.runs.capacity())
            r.runs.reserve(r.runs.size() + r.runs.size() / 4 + 2);
        r.runs.push_back(run);
        r.lastEnd = count_ + 1;
    }
    ++count_;
    lastId_ = id;
    return id;
}

std::uint32_t PieceTable::repeatLast() {
    if (count_ >= kNone - 1)
        TooMany();
    Texts& t = *texts_[lastId_ >> kTextShift];
    const std::uint32_t i = lastId_ & (kTextsPerBlock - 1);
    if (Several(t, i))
        ++later_[t.first[i]].lastEnd;
    else
        ++t.last[i];
    ++count_;
    return lastId_;
}

std::size_t PieceTable::firstEndingAfter(const Runs& r, std::uint32_t pos) const {
    // Most lookups ask from the start of the list, or right after the first
    // piece of the text.
    if (endOf(r, 0) > pos)
        return 0;
    if (r.runs.size() > 1 && endOf(r, 1) > pos)
        return 1;
    // The runs ascend: past the last that starts at or before pos, unless that
    // one holds pos.
    const auto k = static_cast<std::size_t>(
        std::upper_bound(r.runs.begin(), r.runs.end(), pos,
                         [](std::uint32_t p, const Later& l) { return p < l.start; }) -
        r.runs.begin());
    return k > 0 && endOf(r, k - 1) > pos ? k - 1 : k;
}

std::uint32_t PieceTable::nextPiece(std::uint32_t id, std::uint32_t pos) const {
    const Texts& t = textsOf(id);
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (Several(t, i)) {
        const Runs& r = later_[t.first[i]];
        const std::size_t k = firstEndingAfter(r, pos);
        return k == r.runs.size() ? kNone : std::max(pos, r.runs[k].start);
    }
    return t.last[i] <= pos ? kNone : std::max(pos, t.first[i]);
}

std::uint32_t PieceTable::countFrom(std::uint32_t id, std::uint32_t pos) const {
    const Texts& t = textsOf(id);
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (!Several(t, i)) {
        const std::uint32_t start = std::max(pos, t.first[i]);
        return t.last[i] > start ? t.last[i] - start : 0;
    }
    const Runs& r = later_[t.first[i]];
    const std::size_t k = firstEndingAfter(r, pos);
    if (k == r.runs.size())
        return 0;
    const std::uint32_t total = r.runs.back().before + (r.lastEnd - r.runs.back().start);
    // The pieces of the text from the start of run k on, less those of run k before pos.
    return total - r.runs[k].before - (std::max(pos, r.runs[k].start) - r.runs[k].start);
}

std::uint32_t PieceTable::runEnd(std::uint32_t id, std::uint32_t pos) const {
    const Texts& t = textsOf(id);
    const std::uint32_t i = id & (kTextsPerBlock - 1);
    if (!Several(t, i))
        return t.last[i];
    const Runs& r = later_[t.first[i]];
    return endOf(r, firstEndingAfter(r, pos));
}

}  // namespace cleftwise
