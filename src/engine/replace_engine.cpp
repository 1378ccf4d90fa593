// How a chunk is transformed
// --------------------------
// Every chunk that holds both markers X and Y first has its pieces cut and
// appended to the piece list (numbers 0 .. n-1 over the whole file). Then,
// for k = 0 .. n-1, pass A(k) replaces every occurrence of X+p(k)+Y, leftmost
// first and going on behind each replacement, and (with the line-break
// option) pass B(k) replaces every X+Y by X CR LF Y. Done literally that is
// one scan of the chunk per piece of the whole file so far. This engine
// simulates the passes as events instead, with the same bytes:
//
// A replacement that keeps recreating markers can fill the chunk with
// segments; past kMaxSegments the chunk is finished on a flat copy of its
// text, running only the passes whose piece occurs in it. A chunk whose
// first line-break pass alone would pass the limit (X = Y inside runs of one
// byte, rules of dashes) starts flat; once the line-break passes find no X+Y
// left to split, the flat text goes back to segments.

#include "engine/replace_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/marker_search.h"
#include "engine/replace_engine_impl.h"

namespace cleftwise {

namespace engine_detail {

std::string GrowthMessage() {
    return "The replacements make one chunk of the file grow past " +
           std::to_string(kMaxChunkWork >> 20) + " MiB; the file was left unchanged";
}

// A replacement reached a site that sat out passes without waking it first:
// the engine cannot say what the text is, so the file is refused.
std::string LostSiteMessage() {
    return "The engine lost track of a line-break site in this chunk; the file was left "
           "unchanged";
}

}  // namespace engine_detail

using namespace engine_detail;

ReplaceEngine::Impl::Impl(RemovalOptions options, std::size_t segments)
    : o(std::move(options)), maxSegments(segments) {
    pieceReplacement = o.removeMarkers == 0 || o.removeMarkers == 1;
    lineBreak = o.lineBreak == 1;
    replaced = o.removeMarkers == 0 ? o.start + o.replacement + o.end : o.replacement;
    split = o.start + std::string(kLineBreak) + o.end;
    xLen = static_cast<std::int64_t>(o.start.size());
    yLen = static_cast<std::int64_t>(o.end.size());
    reach = std::max(xLen, yLen) - 1;
    nodesPerEdit =
        2 + static_cast<std::size_t>(2 * reach) +
        std::max(MarkerStarts(replaced, o.start, o.end), MarkerStarts(split, o.start, o.end));
    toggling = o.removeMarkers == 0 && o.replacement.empty() && lineBreak;
    growing = toggling && split == o.start + o.start + o.end + o.end;
    directOk = DirectWayHolds() || growing;
    sameMarkers = o.start == o.end;
    const bool sameWay = sameMarkers && o.removeMarkers == 0 && !OverlapsItself(o.start) &&
                         o.replacement.find(o.start) == std::string::npos;
    sameWayOk = sameWay && !lineBreak;
    // X must not occur in the CR LF put in (nor, as it cannot overlap
    // itself, around it).
    sameBreaksOk = sameWay && lineBreak && kLineBreak.find(o.start) == std::string_view::npos;
}

// Whether the texts put in hold no markers but their own and can form
// none with neighbouring bytes (see direct_pairs.cpp).
bool ReplaceEngine::Impl::DirectWayHolds() const {
    const std::string& x = o.start;
    const std::string& y = o.end;
    auto inert = [&](const std::string& t) { return Inert(t, x) && Inert(t, y); };
    if (o.removeMarkers == 0 &&
        !(inert(replaced) && OccursExactlyAt(replaced, x, {0}) &&
          OccursExactlyAt(replaced, y, {x.size() + o.replacement.size()}))) {
        return false;
    }
    if (o.removeMarkers == 1 && !(inert(replaced) && OccursExactlyAt(replaced, x, {}) &&
                                  OccursExactlyAt(replaced, y, {}))) {
        return false;
    }
    return !lineBreak || (inert(split) && OccursExactlyAt(split, x, {0}) &&
                          OccursExactlyAt(split, y, {x.size() + kLineBreak.size()}));
}

// Cuts the pieces of one chunk: from each start marker to the first end marker
// after it, going on one byte past the start of that end marker. The marker
// occurrences come from xs and ys (findMarks() of the chunk).
void ReplaceEngine::Impl::collect(std::string_view chunk) {
    const std::string& x = o.start;
    // Next occurrence of each marker at or after a position; positions only grow.
    std::size_t ix = 0, iy = 0;
    auto next = [](const std::vector<std::size_t>& at, std::size_t& i, std::size_t from) {
        while (i < at.size() && at[i] < from)
            ++i;
        return i < at.size() ? at[i] : std::string_view::npos;
    };
    auto findX = [&](std::size_t from) { return next(xs, ix, from); };
    auto findY = [&](std::size_t from) { return next(ys, iy, from); };
    cuts.clear();
    std::size_t rest = 0;
    while (true) {
        rest = std::min(findX(rest) + x.size(), chunk.size());
        std::size_t e = findY(rest);
        if (e == std::string_view::npos)
            break;
        cuts.push_back(
            {static_cast<std::uint32_t>(rest - x.size()), static_cast<std::uint32_t>(e), kNone});
        rest = e + 1;
        if (rest > chunk.size() || findX(rest) == std::string_view::npos ||
            findY(rest) == std::string_view::npos) {
            break;
        }
    }
    st.examined += ix + iy;
    if (growing) {
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            const std::size_t from = cuts[k].x + x.size();
            if (cuts[k].y > from && chunk.find_first_not_of(x[0], from) >= cuts[k].y) {
                crPieces.push_back({static_cast<std::uint32_t>(pieces.size() + k),
                                    static_cast<std::uint32_t>(cuts[k].y - from)});
            }
        }
    }
    // All at once, so that the table can fetch ahead.
    pieces.addEach(
        cuts.size(),
        [&](std::size_t k) {
            const std::size_t from = cuts[k].x + x.size();
            return std::string_view(chunk.data() + from, cuts[k].y - from);
        },
        [&](std::size_t k, std::uint32_t id) { cuts[k].id = id; });
}

// Gives each mark the id of the piece cut from it (see markIds).
void ReplaceEngine::Impl::markCutIds() {
    markIds.assign(marks.size(), kNone);
    std::size_t i = 0;
    for (const Cut& c : cuts) {
        while (marks[i].at < c.x)
            ++i;
        markIds[i] = c.id;
    }
}

// Per-chunk values that depend on the piece list.
void ReplaceEngine::Impl::prepare() {
    count = pieces.size();
    maxLen = static_cast<std::int64_t>(pieces.maxLength());
    if (power.size() < static_cast<std::size_t>(maxLen) + 1) {
        std::size_t from = power.empty() ? 1 : power.size();
        power.resize(static_cast<std::size_t>(maxLen) + 1);
        power[0] = 1;
        for (std::size_t i = from; i < power.size(); ++i)
            power[i] = power[i - 1] * PieceTable::kBase;
    }
    identity = kNone;
    replacementId = pieces.find(o.replacement);
    lineBreakId = pieces.find(kLineBreak);
    toggleId = toggling ? lineBreakId : kNone;
    dormant.clear();
    now = kNoEvent;
    nowToggles = false;
    steps.clear();
    stepAt = 0;
    bias = biasStart = directMax = 0;
    exact = false;
    growFrom.clear();
    grown = 0;
    grownSize = 0;
    const std::string& t = o.replacement;
    if (o.removeMarkers == 0) {
        identity = pieces.find(t);
    } else if (o.removeMarkers == 1 && t.size() >= o.start.size() + o.end.size() &&
               t.compare(0, o.start.size(), o.start) == 0 &&
               t.compare(t.size() - o.end.size(), o.end.size(), o.end) == 0) {
        identity = pieces.find(
            std::string_view(t).substr(o.start.size(), t.size() - o.start.size() - o.end.size()));
    }
    queue.clear();
}

// The marker starts of text, in order, each with the markers that start there.
void ReplaceEngine::Impl::findMarks(std::string_view body) {
    FindAll(body, o.start, xs);
    if (sameMarkers)
        ys = xs;
    else
        FindAll(body, o.end, ys);
    st.examined += body.size();
    marks.clear();
    if (sameMarkers) {
        marks.reserve(xs.size());
        for (const std::size_t p : xs)
            marks.push_back({static_cast<std::uint32_t>(p), kStartFlag | kEndFlag});
        return;
    }
    std::size_t ix = 0, iy = 0;
    while (ix < xs.size() || iy < ys.size()) {
        std::size_t p =
            std::min(ix < xs.size() ? xs[ix] : SIZE_MAX, iy < ys.size() ? ys[iy] : SIZE_MAX);
        std::uint8_t f = 0;
        if (ix < xs.size() && xs[ix] == p) {
            f |= kStartFlag;
            ++ix;
        }
        if (iy < ys.size() && ys[iy] == p) {
            f |= kEndFlag;
            ++iy;
        }
        marks.push_back({static_cast<std::uint32_t>(p), f});
    }
}

// Fails when the text, whose segments hold seen bytes, is past the growth
// limit at time t with the pairs taken the direct way as they are then.
// Most chunks never come near the limit: as long as the pairs' largest
// possible sizes keep it below, their steps are neither sorted nor followed.
void ReplaceEngine::Impl::checkSize(std::size_t seen, std::uint64_t t) {
    const auto limit = static_cast<std::int64_t>(kMaxChunkWork);
    if (!exact) {
        if (static_cast<std::int64_t>(seen) + biasStart + directMax <= limit)
            return;
        goExact(t);
    }
    if (static_cast<std::int64_t>(seen) + bias + grown - lagAt(t) > limit)
        throw Failure(GrowthMessage());
}

void ReplaceEngine::Impl::simulate(std::string_view chunk, std::string& out) {
    const EngineStats before = st;
    prepare();
    if (sameWayOk) {
        sameMarkerPairs(chunk, out);
        return;
    }
    if (sameBreaksOk) {
        if (toggling && lineBreakId != kNone)
            sameMarkerToggles(chunk, out);
        else
            sameMarkerBreaks(chunk, out);
        return;
    }
    std::string_view body = chunk;
    markCutIds();
    if (directOk) {
        switch (directPairs(chunk, out)) {
            case Direct::Done:
                return;
            case Direct::Rest:
                body = rewritten;
                break;
            case Direct::None:
                break;
        }
    }
    std::string work;
    std::uint64_t from = 0;
    bool anyDormant = false;
    bool flooded = true;  // the segments stopped at a line-break pass
    if (lineBreakFloods()) {
        // The first line-break pass alone would pass the segment limit.
        if (body.data() != chunk.data())
            st = before;
        work.assign(chunk);
    } else {
        buildSegments(body, true);
        const std::uint64_t stoppedAt = runSegments(0, anyDormant);
        if (stoppedAt == kNoEvent) {
            text.appendTo(out);
            return;
        }
        // Too many segments: finish on a flat copy from the time it stopped
        // at, or from the start when pairs were taken the direct way (their
        // texts are final already, the flat passes must see them as they
        // were) or sites sat out passes (they may be X+Y at that time).
        from = stoppedAt;
        flooded = (stoppedAt & 1) != 0;
        if (body.data() == chunk.data() && !anyDormant) {
            text.appendTo(work);
        } else {
            st = before;
            work.assign(chunk);
            from = 0;
        }
    }
    ++st.flatChunks;
    steps.clear();
    bias = biasStart = directMax = 0;
    exact = false;
    growFrom.clear();
    grown = 0;
    grownSize = 0;
    // The flat passes hand the text back to the segments once the line-break
    // passes that flooded them have nothing left to split; twice at most, so
    // that a chunk never goes back and forth for long.
    int handBacks = 2;
    while (true) {
        const std::uint64_t back = flatFinish(from, work, flooded && handBacks > 0);
        if (back == kNoEvent)
            break;
        --handBacks;
        ++st.handBacks;
        buildSegments(work, false);
        const std::uint64_t stoppedAt = runSegments(back, anyDormant);
        if (stoppedAt == kNoEvent) {
            text.appendTo(out);
            return;
        }
        if (anyDormant) {
            const std::size_t flats = st.flatChunks;
            st = before;
            st.flatChunks = flats;
            work.assign(chunk);
            from = 0;
            handBacks = 0;
        } else {
            // The segments point into work: take their text out first.
            std::string flat;
            text.appendTo(flat);
            work.swap(flat);
            from = stoppedAt;
            flooded = (stoppedAt & 1) != 0;
        }
    }
    out.append(work);
}

// Whether the first line-break pass would take the segments of marks past
// their limit: a start marker with an end marker right after it is split by
// it, and with X = Y inside runs of one byte almost every marker is.
bool ReplaceEngine::Impl::lineBreakFloods() const {
    if (!lineBreak || count == 0 || (marks.size() + 1) * (nodesPerEdit + 1) <= maxSegments)
        return false;
    if (marks.size() + 1 > maxSegments)
        return true;
    // Enough splits to pass the limit, counted until there are that many.
    const std::size_t enough = (maxSegments - marks.size() - 1) / nodesPerEdit + 1;
    std::size_t splits = 0, j = 0;
    for (const SegmentText::Cut& m : marks) {
        if (!(m.flags & kStartFlag))
            continue;
        const std::size_t y = m.at + static_cast<std::size_t>(xLen);
        while (j < marks.size() && marks[j].at < y)
            ++j;
        if (j < marks.size() && marks[j].at == y && (marks[j].flags & kEndFlag) &&
            ++splits == enough) {
            return true;
        }
    }
    return false;
}

// The ids of the inner texts of all start markers of work that are pieces
// whose pass would change something.
void ReplaceEngine::Impl::flatInnerIds(const std::string& work, std::vector<std::uint32_t>& ids) {
    ids.clear();
    st.examined += work.size();
    // Each id goes in once: a stamp per distinct text says it is in already.
    if (++seenStamp == 0) {
        std::fill(idSeen.begin(), idSeen.end(), 0);
        seenStamp = 1;
    }
    idSeen.resize(std::max<std::size_t>(idSeen.size(), pieces.distinct()), 0);
    auto add = [&](std::uint32_t id) {
        if (id != kNone && id != identity && idSeen[id] != seenStamp) {
            idSeen[id] = seenStamp;
            ids.push_back(id);
        }
    };
    const std::uint32_t empty = pieces.find(std::string_view());
    std::size_t y = FindFrom(work, o.end, 0);
    auto lookUp = [&](std::size_t x) {
        const std::size_t from = x + o.start.size();
        if (y != std::string::npos && y < from)
            y = FindFrom(work, o.end, from);
        if (y == std::string::npos)
            return;
        const std::size_t len = y - from;
        if (len == 0) {
            add(empty);
            return;
        }
        if (static_cast<std::int64_t>(len) > maxLen || !pieces.hasLength(len))
            return;
        st.examined += len;
        add(pieces.find(std::string_view(work).substr(from, len)));
    };
    const std::string& x = o.start;
    if (OneByteRepeated(x) && o.end.find_first_not_of(x[0]) == std::string::npos) {
        // Both markers are runs of one byte, as rules of dashes are: X
        // starts at every position of a run that leaves room for it, and
        // all but the last |Y| of those have Y right after them, an empty
        // inner text. Only those last ones are looked up one by one.
        const std::size_t m = x.size(), both = x.size() + o.end.size();
        for (auto [p, e] = NextRun(work, x[0], m, 0); p != std::string_view::npos;
             std::tie(p, e) = NextRun(work, x[0], m, e)) {
            std::size_t from = p;
            if (e - p >= both) {
                add(empty);
                from = e - both + 1;
            }
            for (std::size_t at = from; at + m <= e; ++at)
                lookUp(at);
        }
    } else {
        ForEachPosition(work, x, true, lookUp);
    }
}

// Replaces every occurrence of from in work, in one scan; fails as soon as
// the text being built is bound to end larger than sizeLimit. Returns
// whether anything was replaced.
bool ReplaceEngine::Impl::flatReplace(std::string& work, std::string_view from, std::string_view to,
                                      std::size_t sizeLimit) {
    const bool grows = to.size() > from.size();
    std::size_t n = 0, at = 0;
    scratch.clear();
    ForEachPosition(work, from, false, [&](std::size_t hit) {
        if (n++ == 0)
            scratch.reserve(work.size() + (grows ? to.size() - from.size() : 0));
        scratch.append(work, at, hit - at);
        scratch.append(to);
        at = hit + from.size();
        // What is left of work comes after, unchanged or grown.
        if (grows && scratch.size() + (work.size() - at) > sizeLimit)
            throw Failure(GrowthMessage());
    });
    st.examined += work.size();
    if (n == 0)
        return false;
    scratch.append(work, at, std::string::npos);
    if (scratch.size() > sizeLimit)
        throw Failure(GrowthMessage());
    work.swap(scratch);
    st.replacements += n;
    return true;
}

// Runs the passes from time t on over a flat text, literally, but only those
// that can change it: after each pass that changed the text, the pieces its
// start markers could match are looked up again. When mayHandBack (the
// segments were flooded by a line-break pass), returns the time to go on
// from with segments once the line-break passes find no X+Y left to split
// and the text's markers fit the segments with room to spare; else runs to
// the end and returns kNoEvent.
std::uint64_t ReplaceEngine::Impl::flatFinish(std::uint64_t t, std::string& work,
                                              bool mayHandBack) {
    queue.clear();
    const std::string xy = o.start + o.end;
    std::uint32_t pos = static_cast<std::uint32_t>(t / 2);
    bool adjacent = false;
    if (t & 1) {
        adjacent = flatReplace(work, xy, split, kMaxChunkWork);
        ++pos;
    }
    std::vector<std::uint32_t> ids;
    bool dirty = true;
    while (pos < count) {
        if (dirty) {
            const bool had = adjacent;
            adjacent = lineBreak && Contains(work, xy);
            if (mayHandBack && had && !adjacent) {
                findMarks(work);
                if (marks.size() * 4 < maxSegments)
                    return 2 * static_cast<std::uint64_t>(pos);
            }
            if (pieceReplacement)
                flatInnerIds(work, ids);
            dirty = false;
        }
        // The next pass that can change the text, and the piece it passes
        // (kNone: one that no start marker holds, for its line-break pass).
        std::uint32_t k = adjacent ? pos : count, at = kNone;
        for (std::uint32_t id : ids) {
            const std::uint32_t next = pieces.nextPiece(id, pos);
            if (next < k || (next == k && at == kNone)) {
                k = next;
                at = id;
            }
        }
        if (k >= count)
            break;
        if (pieceReplacement && at != kNone) {
            pattern.assign(o.start).append(pieces.text(at)).append(o.end);
            if (pattern != replaced && flatReplace(work, pattern, replaced, kMaxChunkWork))
                dirty = true;
        }
        if (lineBreak && flatReplace(work, xy, split, kMaxChunkWork)) {
            dirty = true;
            adjacent = true;
        }
        pos = k + 1;
    }
    return kNoEvent;
}

ReplaceEngine::ReplaceEngine(RemovalOptions options, std::size_t maxSegments, unsigned labelGapBits)
    : impl_(new Impl(std::move(options), maxSegments)) {
    impl_->text.setLabelGap(labelGapBits);
}
ReplaceEngine::~ReplaceEngine() {
    delete impl_;
}

EngineStats ReplaceEngine::stats() const {
    EngineStats s = impl_->st;
    s.pieces = impl_->pieces.size();
    return s;
}

bool ReplaceEngine::processChunk(std::string_view chunk, std::string& out) {
    const std::string& x = impl_->o.start;
    const std::string& y = impl_->o.end;
    if (x.empty() || y.empty()) {
        out.append(chunk);
        return false;
    }
    impl_->findMarks(chunk);
    if (impl_->xs.empty() || impl_->ys.empty()) {
        out.append(chunk);
        return false;
    }
    impl_->collect(chunk);
    if (impl_->pieces.size() == 0 || (!impl_->pieceReplacement && !impl_->lineBreak)) {
        out.append(chunk);
        return true;
    }
    impl_->simulate(chunk, out);
    return true;
}

}  // namespace cleftwise
