#include "engine/piece_table.h"

#include <algorithm>
#include <cstring>

#include "engine/report.h"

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

std::size_t PieceTable::slotOf(std::uint64_t hash) const {
    return (hash ^ (hash >> 29)) & (slots_.size() - 1);
}

std::uint32_t PieceTable::find(std::string_view text) const {
    return find(Hash(text), text.size(), [&](std::string_view t) { return t == text; });
}

void PieceTable::grow() {
    std::size_t n = slots_.empty() ? 64 : slots_.size() * 2;
    slots_.assign(n, 0);
    for (std::uint32_t id = 0; id < entries_.size(); ++id)
        slots_[freeSlot(entries_[id].hash)] = id + 1;
}

std::uint32_t PieceTable::add(std::string_view text) {
    if (count_ >= kNone - 1)
        throw Failure("Too many pieces in one file");
    if (text.size() >= kNone)
        throw Failure("A piece is too long");
    const std::uint64_t hash = Hash(text);
    std::uint32_t id = find(hash, text.size(), [&](std::string_view t) { return t == text; });
    if (id == kNone) {
        if ((entries_.size() + 1) * 2 > slots_.size())
            grow();
        id = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back(Entry{hash, arena_.size(), static_cast<std::uint32_t>(text.size()),
                                 kNone, static_cast<std::uint32_t>(runs_.size())});
        arena_.append(text);
        slots_[freeSlot(hash)] = id + 1;
        maxLength_ = std::max(maxLength_, text.size());
        runs_.push_back(Run{id, count_ + 1});
    } else if (runs_.back().id == id) {
        ++runs_.back().end;
    } else {
        Entry& e = entries_[id];
        if (e.runs == kNone) {
            e.runs = static_cast<std::uint32_t>(runsOf_.size());
            runsOf_.push_back({e.firstRun});
            countOf_.push_back({0});
        }
        const std::uint32_t last = runsOf_[e.runs].back();
        countOf_[e.runs].push_back(countOf_[e.runs].back() + runs_[last].end - runStart(last));
        runsOf_[e.runs].push_back(static_cast<std::uint32_t>(runs_.size()));
        runs_.push_back(Run{id, count_ + 1});
    }
    ++count_;
    return id;
}

std::uint32_t PieceTable::nextPiece(std::uint32_t id, std::uint32_t pos) const {
    const Entry& e = entries_[id];
    std::uint32_t run = e.firstRun;
    if (e.runs != kNone) {
        // The text's runs ascend; take the first that ends past pos.
        const std::vector<std::uint32_t>& list = runsOf_[e.runs];
        auto it =
            std::upper_bound(list.begin(), list.end(), pos,
                             [&](std::uint32_t p, std::uint32_t r) { return p < runs_[r].end; });
        if (it == list.end())
            return kNone;
        run = *it;
    } else if (runs_[run].end <= pos) {
        return kNone;
    }
    return std::max(pos, runStart(run));
}

std::uint32_t PieceTable::countFrom(std::uint32_t id, std::uint32_t pos) const {
    const Entry& e = entries_[id];
    auto inRun = [&](std::uint32_t run) {
        std::uint32_t start = std::max(pos, runStart(run));
        return runs_[run].end > start ? runs_[run].end - start : 0;
    };
    if (e.runs == kNone)
        return inRun(e.firstRun);
    const std::vector<std::uint32_t>& list = runsOf_[e.runs];
    const std::vector<std::uint32_t>& before = countOf_[e.runs];
    auto it = std::upper_bound(list.begin(), list.end(), pos,
                               [&](std::uint32_t p, std::uint32_t r) { return p < runs_[r].end; });
    if (it == list.end())
        return 0;
    const auto i = static_cast<std::size_t>(it - list.begin());
    auto length = [&](std::uint32_t run) { return runs_[run].end - runStart(run); };
    const std::uint32_t total = before.back() + length(list.back());
    // The run that holds pos or comes first after it, from pos; then every later run whole.
    return inRun(*it) + (total - before[i] - length(*it));
}

std::uint32_t PieceTable::idAt(std::uint32_t pos) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), pos,
                               [](std::uint32_t p, const Run& r) { return p < r.end; });
    return it->id;
}

}  // namespace cleftwise
