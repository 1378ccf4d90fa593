#include "piece_table.h"

#include <algorithm>
#include <cstring>

#include "report.h"

namespace cleftwise {

std::uint64_t PieceTable::Hash(std::string_view text) {
    std::uint64_t h = 0;
    for (unsigned char c : text)
        h = h * kBase + c + 1;
    return h;
}

std::string_view PieceTable::text(std::uint32_t id) const {
    const Entry& e = entries_[id];
    return std::string_view(arena_).substr(e.offset, e.length);
}

std::uint32_t PieceTable::find(std::string_view text, std::uint64_t hash) const {
    if (slots_.empty())
        return kNone;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (hash ^ (hash >> 29)) & mask;; i = (i + 1) & mask) {
        std::uint32_t slot = slots_[i];
        if (slot == 0)
            return kNone;
        const Entry& e = entries_[slot - 1];
        if (e.hash == hash && e.length == text.size() &&
            std::memcmp(arena_.data() + e.offset, text.data(), text.size()) == 0) {
            return slot - 1;
        }
    }
}

void PieceTable::grow() {
    std::size_t n = slots_.empty() ? 64 : slots_.size() * 2;
    slots_.assign(n, 0);
    std::size_t mask = n - 1;
    for (std::uint32_t id = 0; id < entries_.size(); ++id) {
        std::uint64_t hash = entries_[id].hash;
        std::size_t i = (hash ^ (hash >> 29)) & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = id + 1;
    }
}

void PieceTable::add(std::string_view text) {
    if (pieceId_.size() >= kNone - 1)
        throw Failure("Too many pieces in one file");
    std::uint64_t hash = Hash(text);
    std::uint32_t id = find(text, hash);
    std::uint32_t piece = size();
    if (id == kNone) {
        if ((entries_.size() + 1) * 2 > slots_.size())
            grow();
        id = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back(Entry{hash, arena_.size(), text.size(), piece, piece, 0, piece});
        arena_.append(text);
        std::size_t mask = slots_.size() - 1;
        std::size_t i = (hash ^ (hash >> 29)) & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = id + 1;
        auto at = std::lower_bound(lengths_.begin(), lengths_.end(), text.size());
        if (at == lengths_.end() || *at != text.size())
            lengths_.insert(at, text.size());
        maxLength_ = std::max(maxLength_, text.size());
    } else {
        Entry& e = entries_[id];
        nextSame_[e.last] = piece;
        e.last = piece;
        // A hint that found nothing now finds this piece: it lies past every earlier query.
        if (e.hintPiece == kNone)
            e.hintPiece = piece;
    }
    pieceId_.push_back(id);
    nextSame_.push_back(kNone);
}

std::uint32_t PieceTable::nextPiece(std::uint32_t id, std::uint32_t pos) const {
    const Entry& e = entries_[id];
    std::uint32_t p = e.first;
    if (pos >= e.hintPos)
        p = e.hintPiece;
    while (p != kNone && p < pos)
        p = nextSame_[p];
    e.hintPos = pos;
    e.hintPiece = p;
    return p;
}

}  // namespace cleftwise
