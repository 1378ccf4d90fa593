#include "replace_engine.h"

#include <algorithm>
#include <utility>

#include "piece_table.h"

// How a chunk is transformed
// --------------------------
// Every chunk that holds both markers first has its pieces cut and appended to
// the piece list. Then, for every piece of the list in order, every
// occurrence of start+piece+end is replaced, followed (with the line-break
// option) by a pass that splits every start+end. Done literally this costs one
// pass over the chunk per piece of the whole file so far.
//
// Two things make it cheap while giving the same bytes:
//
// * A pass changes nothing when its pattern does not occur. Every occurrence of
//   start+piece+end begins at an occurrence of the start marker and ends at an
//   occurrence of the end marker, so the pieces that can match are found by
//   looking up the texts between marker occurrences in the piece index. Only
//   passes that can change the chunk are run (GeneralChunk).
//
// * In ordinary text the markers stand apart: start, end, start, end, with no
//   marker overlapping another and enough untouched text between the pairs.
//   Then each pair changes on its own, and the sequence of passes reduces to a
//   few state changes per pair (its text between the markers becomes the
//   replacement, or a line break, or the pair collapses), worked out with the
//   piece index (FastChunk). Every state a pair takes is checked to create no
//   marker occurrence around it; if one would, the chunk takes the general way.

namespace cleftwise {

namespace {

constexpr std::uint32_t kNone = PieceTable::kNone;
constexpr std::string_view kLineBreak = "\r\n";

// Replaces every occurrence of pattern, leftmost first, going on behind each
// replacement. Returns whether anything was replaced.
bool ReplaceAllInPlace(std::string& text, std::string_view pattern, std::string_view with,
                       std::string& scratch) {
    std::size_t hit = text.find(pattern);
    if (hit == std::string::npos)
        return false;
    scratch.clear();
    std::size_t at = 0;
    while (hit != std::string::npos) {
        scratch.append(text, at, hit - at);
        scratch.append(with);
        at = hit + pattern.size();
        hit = text.find(pattern, at);
    }
    scratch.append(text, at, std::string::npos);
    text.swap(scratch);
    return true;
}

// All start positions of pattern in text, overlapping ones included.
void FindAll(std::string_view text, std::string_view pattern, std::vector<std::size_t>& out) {
    out.clear();
    for (std::size_t p = text.find(pattern); p != std::string_view::npos;
         p = text.find(pattern, p + 1)) {
        out.push_back(p);
    }
}

// Polynomial prefix hashes of a text, for the hash of any substring up to a
// given length in O(1).
class PrefixHash {
public:
    void build(std::string_view text, std::size_t maxLength) {
        prefix_.resize(text.size() + 1);
        if (power_.size() < maxLength + 1) {
            std::size_t from = power_.empty() ? 1 : power_.size();
            power_.resize(maxLength + 1);
            power_[0] = 1;
            for (std::size_t i = from; i < power_.size(); ++i) {
                power_[i] = power_[i - 1] * PieceTable::kBase;
            }
        }
        prefix_[0] = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            prefix_[i + 1] =
                prefix_[i] * PieceTable::kBase + static_cast<unsigned char>(text[i]) + 1;
        }
    }
    std::uint64_t of(std::size_t from, std::size_t length) const {
        return prefix_[from + length] - prefix_[from] * power_[length];
    }

private:
    std::vector<std::uint64_t> prefix_;
    std::vector<std::uint64_t> power_;
};

}  // namespace

struct ReplaceEngine::Impl {
    RemovalOptions o;
    PieceTable pieces;
    bool pieceReplacement = false;  // removeMarkers is 0 or 1
    bool lineBreak = false;

    // Working storage kept between chunks.
    std::string work, scratch;
    std::vector<std::size_t> xs, ys;
    std::vector<std::uint32_t> candidates;
    std::vector<std::uint32_t> seen;  // per piece id: stamp of the last collection that saw it
    std::uint32_t stamp = 0;
    PrefixHash prefix;
    std::size_t fastCount = 0, generalCount = 0;

    explicit Impl(RemovalOptions options) : o(std::move(options)) {
        pieceReplacement = o.removeMarkers == 0 || o.removeMarkers == 1;
        lineBreak = o.lineBreak == 1;
    }

    void collect(std::string_view chunk);
    void generalChunk(std::string_view chunk, std::string& out);
    bool fastChunk(std::string_view chunk, std::string& out);
    void findCandidates(std::string_view text);
};

// Cuts the pieces of one chunk: from each start marker to the first end marker
// after it, going on one byte past the start of that end marker.
void ReplaceEngine::Impl::collect(std::string_view chunk) {
    const std::string& x = o.start;
    const std::string& y = o.end;
    // Next occurrence of each marker at or after a position; positions only grow.
    std::size_t nextX = chunk.find(x), nextY = chunk.find(y);
    auto findX = [&](std::size_t from) {
        if (nextX != std::string_view::npos && nextX < from)
            nextX = chunk.find(x, from);
        return nextX;
    };
    auto findY = [&](std::size_t from) {
        if (nextY != std::string_view::npos && nextY < from)
            nextY = chunk.find(y, from);
        return nextY;
    };
    std::size_t rest = 0;
    while (true) {
        rest = std::min(findX(rest) + x.size(), chunk.size());
        std::size_t e = findY(rest);
        if (e == std::string_view::npos)
            break;
        pieces.add(chunk.substr(rest, e - rest));
        rest = e + 1;
        if (rest > chunk.size() || findX(rest) == std::string_view::npos ||
            findY(rest) == std::string_view::npos) {
            break;
        }
    }
}

// The ids of the pieces whose start+piece+end occurs somewhere in text.
void ReplaceEngine::Impl::findCandidates(std::string_view text) {
    candidates.clear();
    if (!pieceReplacement || pieces.size() == 0)
        return;
    FindAll(text, o.start, xs);
    FindAll(text, o.end, ys);
    if (xs.empty() || ys.empty())
        return;
    prefix.build(text, pieces.maxLength());
    seen.resize(pieces.distinctCount(), 0);
    if (++stamp == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        stamp = 1;
    }
    const std::size_t maxLen = pieces.maxLength();
    const auto& lengths = pieces.lengths();
    auto consider = [&](std::size_t from, std::size_t length) {
        std::uint32_t id = pieces.find(text.substr(from, length), prefix.of(from, length));
        if (id != kNone && seen[id] != stamp) {
            seen[id] = stamp;
            candidates.push_back(id);
        }
    };
    // xs is ascending, so the end markers in reach of each start marker form a
    // window [first, last) of ys that only moves forward.
    std::size_t first = 0, last = 0;
    for (std::size_t x : xs) {
        std::size_t from = x + o.start.size();
        if (from > text.size())
            break;
        while (first < ys.size() && ys[first] < from)
            ++first;
        if (last < first)
            last = first;
        while (last < ys.size() && ys[last] <= from + maxLen)
            ++last;
        if (last - first <= lengths.size()) {
            for (std::size_t i = first; i < last; ++i)
                consider(from, ys[i] - from);
        } else {
            // Fewer piece lengths than end markers in reach: try each length.
            auto b = ys.begin() + static_cast<std::ptrdiff_t>(first);
            auto e = ys.begin() + static_cast<std::ptrdiff_t>(last);
            for (std::size_t len : lengths) {
                if (std::binary_search(b, e, from + len))
                    consider(from, len);
            }
        }
    }
}

// Runs exactly the passes that can change the chunk, in piece order.
void ReplaceEngine::Impl::generalChunk(std::string_view chunk, std::string& out) {
    work.assign(chunk);
    const std::string& x = o.start;
    const std::string& y = o.end;
    const std::string xy = x + y;
    const std::string split = x + std::string(kLineBreak) + y;
    const std::string markedT = x + o.replacement + y;
    const std::string_view replacedBy =
        o.removeMarkers == 0 ? std::string_view(markedT) : std::string_view(o.replacement);
    const std::uint32_t count = pieces.size();
    std::uint32_t pos = 0;
    bool dirty = true;
    bool adjacent = false;
    std::string pattern;
    while (pos < count) {
        if (dirty) {
            findCandidates(work);
            adjacent = lineBreak && work.find(xy) != std::string::npos;
            dirty = false;
        }
        std::uint32_t k = count;
        if (adjacent)
            k = pos;
        for (std::uint32_t id : candidates) {
            if (k == pos)
                break;
            k = std::min(k, pieces.nextPiece(id, pos));
        }
        if (k >= count)
            break;
        if (pieceReplacement) {
            std::string_view p = pieces.text(pieces.idOf(k));
            pattern.assign(x).append(p).append(y);
            if (ReplaceAllInPlace(work, pattern, replacedBy, scratch) && pattern != replacedBy) {
                dirty = true;
            }
        }
        if (lineBreak && ReplaceAllInPlace(work, xy, split, scratch))
            dirty = true;
        if (work.size() > kMaxChunkWork) {
            throw Failure("The replacements make one chunk of the file grow past " +
                          std::to_string(kMaxChunkWork >> 20) +
                          " MiB; the file was left unchanged");
        }
        pos = k + 1;
    }
    out.append(work);
}

// The pairs of an ordinary chunk, each changed on its own. Returns false
// (having written nothing) when the chunk is not of that shape.
bool ReplaceEngine::Impl::fastChunk(std::string_view chunk, std::string& out) {
    if (!pieceReplacement)
        return false;
    const std::string& x = o.start;
    const std::string& y = o.end;
    FindAll(chunk, x, xs);
    FindAll(chunk, y, ys);

    // The markers in order must not overlap and must read: end markers, then
    // start/end pairs, then at most one start marker.
    struct Pair {
        std::size_t begin;  // start of the start marker
        std::size_t inner;  // first byte after the start marker
        std::size_t close;  // start of the end marker
    };
    std::vector<Pair> pairs;
    pairs.reserve(xs.size());
    std::size_t ix = 0, iy = 0, lastEnd = 0;
    bool any = false;
    bool openX = false;
    std::size_t openAt = 0;
    while (ix < xs.size() || iy < ys.size()) {
        bool takeX = iy >= ys.size() || (ix < xs.size() && xs[ix] < ys[iy]);
        if (ix < xs.size() && iy < ys.size() && xs[ix] == ys[iy])
            return false;
        std::size_t at = takeX ? xs[ix++] : ys[iy++];
        if (any && at < lastEnd)
            return false;  // overlapping markers
        any = true;
        lastEnd = at + (takeX ? x.size() : y.size());
        if (takeX) {
            if (openX)
                return false;  // two start markers in a row
            openX = true;
            openAt = at;
        } else if (openX) {
            pairs.push_back(Pair{openAt, openAt + x.size(), at});
            openX = false;
        } else if (!pairs.empty()) {
            return false;  // an end marker after a pair, with no start marker of its own
        }
    }

    // Enough untouched text between pairs that no marker can reach two of them.
    const std::size_t reach = std::max(x.size(), y.size()) - 1;
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i].begin - (pairs[i - 1].close + y.size()) < reach)
            return false;
    }

    const std::uint32_t count = pieces.size();
    const std::uint32_t tId = pieces.find(o.replacement);
    const std::uint32_t breakId = pieces.find(kLineBreak);
    const bool collapse = o.removeMarkers == 1;

    // A state a pair can reach: its text between the markers, or collapsed to T.
    enum class State { Original, Replacement, LineBreak, Collapsed };
    auto inner = [&](State s, std::string_view original) -> std::string_view {
        switch (s) {
            case State::Original:
                return original;
            case State::Replacement:
                return o.replacement;
            case State::LineBreak:
                return kLineBreak;
            case State::Collapsed:
                break;
        }
        return {};
    };

    // Checks that a pair's new text creates no marker occurrence around it:
    // the only markers touching it are its own start and end.
    std::string window;
    std::vector<std::size_t> hits;
    auto clean = [&](const Pair& pr, State s) {
        std::size_t leftFrom = pr.begin >= reach ? pr.begin - reach : 0;
        std::size_t pairEnd = pr.close + y.size();
        std::size_t rightTo = std::min(chunk.size(), pairEnd + reach);
        window.assign(chunk.substr(leftFrom, pr.begin - leftFrom));
        std::size_t L = window.size();
        if (s == State::Collapsed) {
            window.append(o.replacement);
        } else {
            window.append(x).append(inner(s, {})).append(y);
        }
        std::size_t R = window.size();
        window.append(chunk.substr(pairEnd, rightTo - pairEnd));
        auto touching = [&](std::size_t at, std::size_t len) { return at < R && at + len > L; };
        FindAll(window, x, hits);
        for (std::size_t h : hits) {
            if (touching(h, x.size()) && !(s != State::Collapsed && h == L))
                return false;
        }
        FindAll(window, y, hits);
        for (std::size_t h : hits) {
            if (touching(h, y.size()) && !(s != State::Collapsed && h == R - y.size()))
                return false;
        }
        return true;
    };

    std::vector<State> states(pairs.size(), State::Original);
    bool checkedReplacement = false, checkedBreak = false;  // per pair, reset below
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Pair& pr = pairs[i];
        std::string_view original = chunk.substr(pr.inner, pr.close - pr.inner);
        State s = State::Original;
        std::uint32_t sId = pieces.find(original);
        std::uint32_t pos = 0;
        checkedReplacement = checkedBreak = false;
        auto enter = [&](State next) {
            if (next == State::Replacement || next == State::Collapsed) {
                if (!checkedReplacement && !clean(pr, next))
                    return false;
                checkedReplacement = true;
            } else if (next == State::LineBreak) {
                if (!checkedBreak && !clean(pr, next))
                    return false;
                checkedBreak = true;
            }
            s = next;
            sId = next == State::Replacement ? tId : next == State::LineBreak ? breakId : kNone;
            return true;
        };
        // The piece pass at piece k found this pair; then the line-break pass of k.
        auto replaceAt = [&](std::uint32_t k) {
            if (!enter(collapse ? State::Collapsed : State::Replacement))
                return false;
            if (lineBreak && s == State::Replacement && o.replacement.empty()) {
                if (!enter(State::LineBreak))
                    return false;
            }
            pos = k + 1;
            return true;
        };
        if (lineBreak && original.empty()) {
            // The first line-break pass splits the pair unless piece 0 matches it first.
            if (pieces.idOf(0) == sId) {
                if (!replaceAt(0))
                    return false;
            } else {
                if (!enter(State::LineBreak))
                    return false;
                pos = 1;
            }
        }
        while (s != State::Collapsed && sId != kNone && pos < count) {
            std::uint32_t k = pieces.nextPiece(sId, pos);
            if (k == kNone)
                break;
            State before = s;
            if (!replaceAt(k))
                return false;
            // Replacing the replacement by itself changes nothing, now or later.
            if (s == before && s == State::Replacement)
                break;
        }
        states[i] = s;
    }

    std::size_t at = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Pair& pr = pairs[i];
        out.append(chunk.substr(at, pr.begin - at));
        if (states[i] == State::Collapsed) {
            out.append(o.replacement);
        } else {
            out.append(x);
            out.append(inner(states[i], chunk.substr(pr.inner, pr.close - pr.inner)));
            out.append(y);
        }
        at = pr.close + y.size();
    }
    out.append(chunk.substr(at));
    return true;
}

ReplaceEngine::ReplaceEngine(RemovalOptions options) : impl_(new Impl(std::move(options))) {}
ReplaceEngine::~ReplaceEngine() {
    delete impl_;
}

std::size_t ReplaceEngine::pieceCount() const {
    return impl_->pieces.size();
}
std::size_t ReplaceEngine::fastChunks() const {
    return impl_->fastCount;
}
std::size_t ReplaceEngine::generalChunks() const {
    return impl_->generalCount;
}

bool ReplaceEngine::processChunk(std::string_view chunk, std::string& out) {
    const std::string& x = impl_->o.start;
    const std::string& y = impl_->o.end;
    if (x.empty() || y.empty() || chunk.find(x) == std::string_view::npos ||
        chunk.find(y) == std::string_view::npos) {
        out.append(chunk);
        return false;
    }
    impl_->collect(chunk);
    if (impl_->pieces.size() == 0) {
        out.append(chunk);
        return true;
    }
    std::size_t mark = out.size();
    if (impl_->fastChunk(chunk, out)) {
        ++impl_->fastCount;
    } else {
        out.resize(mark);
        impl_->generalChunk(chunk, out);
        ++impl_->generalCount;
    }
    return true;
}

}  // namespace cleftwise
