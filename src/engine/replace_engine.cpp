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
// Equal markers (X = Y) take a way of their own when X cannot overlap
// itself (no proper prefix of X is also its suffix), the markers are kept,
// T holds no X and there are no line breaks. Then the X occurrences are the
// same at every pass: no replacement makes or breaks one. Between each two
// neighbouring occurrences lies a segment free of X; a pass of piece p
// replaces the segments whose text is p, left to right, and a segment
// right next to one it took shares that one's X and is passed over. So a
// run of neighbouring segments with one text p (not T) loses its first,
// third, fifth... segment to T at the first pass of p and the others at the
// second pass of p, if there is one; nothing else ever changes them. With
// line breaks (X not in CR LF) a segment changes at most three times (to T
// at a pass of its text, when empty to CR LF at a line-break pass, from CR
// LF to T at a pass of the piece CR LF), unless T is empty and CR LF is a
// piece; each segment waits for its passes in time order, passed over when
// its left neighbour was taken in the same pass. With T empty, segments
// holding CR LF toggle at every pass of CR LF; they are kept as runs of
// neighbours, and a pair of passes that provably leaves the text as it was
// is counted, not run (see sameMarkerToggles()).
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

// The way of equal markers (see the top of this file).
void ReplaceEngine::Impl::findSegmentIds(std::string_view chunk) {
    const std::size_t xl = o.start.size();
    const std::size_t segments = marks.size() - 1;  // the chunk holds X
    // Every other segment, from the first, is a piece cut by collect().
    segIds.resize(segments);
    std::size_t ci = 0;
    for (std::size_t k = 0; k < segments; ++k) {
        const std::size_t from = marks[k].at + xl;
        const std::string_view s = chunk.substr(from, marks[k + 1].at - from);
        if (ci < cuts.size() && cuts[ci].x == marks[k].at) {
            segIds[k] = cuts[ci++].id;
        } else if (static_cast<std::int64_t>(s.size()) > maxLen) {
            segIds[k] = kNone;
        } else {
            st.examined += s.size();
            segIds[k] = pieces.find(s);
        }
    }
}

void ReplaceEngine::Impl::sameMarkerPairs(std::string_view chunk, std::string& out) {
    const std::size_t xl = o.start.size();
    const std::string& t = o.replacement;
    const std::size_t segments = marks.size() - 1;  // the chunk holds X
    findSegmentIds(chunk);
    rewritten.clear();
    std::size_t at = 0;  // the chunk is in rewritten up to here
    for (std::size_t k = 0; k < segments;) {
        const std::uint32_t id = segIds[k];
        const std::uint64_t first = eventFor(id, false, 0);
        std::size_t end = k + 1;
        while (end < segments && segIds[end] == id)
            ++end;
        if (first == kNoEvent) {
            k = end;
            continue;
        }
        const std::uint64_t second = eventFor(id, false, first + 1);
        for (std::size_t j = k; j < end; ++j) {
            const std::uint64_t when = (j - k) % 2 == 0 ? first : second;
            if (when == kNoEvent)
                continue;
            const std::size_t from = marks[j].at + xl;
            const std::size_t to = marks[j + 1].at;
            rewritten.append(chunk, at, from - at);
            rewritten.append(t);
            at = to;
            ++st.replacements;
            const std::int64_t delta =
                static_cast<std::int64_t>(t.size()) - static_cast<std::int64_t>(to - from);
            steps.push_back({when, delta});
            directMax += std::max<std::int64_t>(delta, 0);
            // What is written so far stays in the final text, which is then
            // past the limit.
            if (rewritten.size() > kMaxChunkWork)
                throw Failure(GrowthMessage());
        }
        k = end;
    }
    rewritten.append(chunk, at);
    st.examined += rewritten.size();
    startSteps();
    finishDirect(out);
}

// The way of equal markers with line breaks, unless T is empty and CR LF
// is a piece (see the top of this file): a segment goes from its text to T
// at a pass of its piece, an empty one to CR LF at a line-break pass, and
// CR LF to T (not empty, so for good) at a pass of the piece CR LF. Each
// segment waits for its next pass in time order, left to right within a
// time, and is passed over when its left neighbour was taken in the same
// pass.
void ReplaceEngine::Impl::sameMarkerBreaks(std::string_view chunk, std::string& out) {
    const std::size_t xl = o.start.size();
    const std::string& t = o.replacement;
    const std::size_t segments = marks.size() - 1;  // the chunk holds X
    findSegmentIds(chunk);
    segState.assign(segments, kOwn);
    takenAt.assign(segments, kNoEvent);
    auto length = [&](std::size_t k) -> std::int64_t {
        switch (segState[k]) {
            case kT:
                return static_cast<std::int64_t>(t.size());
            case kBreak:
                return static_cast<std::int64_t>(kLineBreak.size());
            default:
                return static_cast<std::int64_t>(marks[k + 1].at - marks[k].at - xl);
        }
    };
    auto next = [&](std::size_t k, std::uint64_t from) {
        switch (segState[k]) {
            case kT:
                return eventFor(replacementId, t.empty(), from);
            case kBreak:
                return eventFor(lineBreakId, false, from);
            default:
                return eventFor(segIds[k], length(k) == 0, from);
        }
    };
    // The first events, sorted once; the later ones, fewer and mostly due
    // soon, wait in a heap. The two are merged in time order.
    segFirst.clear();
    for (std::size_t k = 0; k < segments; ++k) {
        if (const std::uint64_t when = next(k, 0); when != kNoEvent)
            segFirst.push_back({when, static_cast<Node>(k)});
    }
    st.examined += segFirst.size();
    SortByTime(segFirst, segQueue);
    segQueue.clear();
    for (std::size_t f = 0; f < segFirst.size() || !segQueue.empty();) {
        const Event e = nextSegEvent(f);
        const auto [when, node] = e;
        const std::size_t k = node;
        ++st.examined;
        if (k == 0 || takenAt[k - 1] != when) {
            const std::int64_t before = length(k);
            segState[k] = (when & 1) == 0 ? kT : kBreak;
            takenAt[k] = when;
            ++st.replacements;
            const std::int64_t delta = length(k) - before;
            steps.push_back({when, delta});
            directMax += std::max<std::int64_t>(delta, 0);
        }
        if (const std::uint64_t later = next(k, when + 1); later != kNoEvent) {
            segQueue.push_back({later, node});
            std::push_heap(segQueue.begin(), segQueue.end(), std::greater<>());
        }
    }
    writeSegments(chunk, out);
}

// Takes the earliest of the segments' events: the next of segFirst (from
// f on) or the top of segQueue.
Event ReplaceEngine::Impl::nextSegEvent(std::size_t& f) {
    if (segQueue.empty() || (f < segFirst.size() && segQueue.front() > segFirst[f]))
        return segFirst[f++];
    std::pop_heap(segQueue.begin(), segQueue.end(), std::greater<>());
    const Event e = segQueue.back();
    segQueue.pop_back();
    return e;
}

// Writes the chunk with each segment as segState says into rewritten, and
// appends it to out once the steps that led to it are checked.
void ReplaceEngine::Impl::writeSegments(std::string_view chunk, std::string& out) {
    const std::size_t xl = o.start.size();
    rewritten.clear();
    std::size_t at = 0;  // the chunk is in rewritten up to here
    for (std::size_t k = 0; k + 1 < marks.size(); ++k) {
        if (segState[k] == kOwn)
            continue;
        const std::size_t from = marks[k].at + xl;
        rewritten.append(chunk, at, from - at);
        rewritten.append(segState[k] == kT ? std::string_view(o.replacement) : kLineBreak);
        at = marks[k + 1].at;
        // What is written so far stays in the final text, which is then
        // past the limit.
        if (rewritten.size() > kMaxChunkWork)
            throw Failure(GrowthMessage());
    }
    rewritten.append(chunk, at);
    st.examined += rewritten.size();
    startSteps();
    finishDirect(out);
}

// With T empty, a segment that holds CR LF goes empty at every pass of the
// piece CR LF and back to CR LF at the line-break pass right after: the
// toggles of the plain reading. Segments are kept as own text, empty (T) or
// CR LF; the empty ones, few at any time, are kept in order in empties.
// A pass of CR LF takes the first, third, fifth... segment of each run of
// neighbours holding CR LF, as the one after a taken one shares its marker;
// its line-break pass then takes the first, third... of each run of
// neighbouring empty segments. When no segment is empty as the pair of
// passes begins, each segment it emptied stands alone between segments
// that are not empty and is taken back: the text is as it was, and the pair
// counts 2 * sum(ceil(run length / 2)) replacements. Only segments left
// empty make a pair change anything, and only next to them (see
// emptiesTogglePair()). A pair that changes nothing leaves the next pair of
// CR LF the same to do: a stretch of CR LF pieces is then counted at once.
void ReplaceEngine::Impl::sameMarkerToggles(std::string_view chunk, std::string& out) {
    const auto segments = static_cast<std::uint32_t>(marks.size() - 1);  // the chunk holds X
    findSegmentIds(chunk);
    segState.assign(segments, kOwn);
    takenAt.assign(segments, kNoEvent);
    runLen.assign(segments, 0);
    takesPerToggle = 0;
    empties.clear();
    segFirst.clear();
    const std::size_t xl = o.start.size();
    for (std::uint32_t k = 0; k < segments; ++k) {
        if (marks[k + 1].at == marks[k].at + xl) {
            segState[k] = kT;  // empty, as T is
            empties.push_back(k);
        } else if (segIds[k] == lineBreakId) {
            joinBreaks(k);
        } else if (const std::uint64_t when = eventFor(segIds[k], false, 0); when != kNoEvent) {
            segFirst.push_back({when, static_cast<Node>(k)});
        }
    }
    st.examined += segments;
    SortByTime(segFirst, segQueue);
    segQueue.clear();
    std::size_t f = 0;
    auto nextOwn = [&]() -> std::uint64_t {
        std::uint64_t t = f < segFirst.size() ? segFirst[f].time : kNoEvent;
        return segQueue.empty() ? t : std::min(t, segQueue.front().time);
    };
    std::uint32_t k = 0;  // the piece whose passes come next
    while (k < count) {
        const std::uint64_t own = nextOwn();
        if (empties.empty()) {
            // Up to the next pass that takes a segment of its own text, only
            // pairs of CR LF passes that change nothing.
            const std::uint32_t stop =
                own == kNoEvent ? count : static_cast<std::uint32_t>(own / 2);
            if (takesPerToggle > 0 && stop > k) {
                st.replacements +=
                    2 * takesPerToggle *
                    (pieces.countFrom(lineBreakId, k) - pieces.countFrom(lineBreakId, stop));
            }
            ++st.examined;
            if (own == kNoEvent)
                break;
            k = stop;
        }
        const std::uint64_t a = 2 * static_cast<std::uint64_t>(k);
        if (pieces.nextPiece(lineBreakId, k) == k) {
            // No segment of own text is CR LF, so some are empty here.
            bool changed = false;
            const std::size_t made = emptiesTogglePair(a, changed);
            const std::uint32_t end =
                changed ? k + 1 : std::min(pieces.runEnd(lineBreakId, k), count);
            st.replacements += made * (end - k);
            k = end;
            continue;
        }
        // The pass of piece k over segments of own text, left to right.
        nextEmpties.clear();
        while (nextOwn() == a) {
            const Event e = nextSegEvent(f);
            const std::uint32_t j = e.node;
            ++st.examined;
            if (j > 0 && takenAt[j - 1] == a) {
                // Passed over: its start marker ended the one just taken.
                if (const std::uint64_t later = eventFor(segIds[j], false, a + 1);
                    later != kNoEvent) {
                    segQueue.push_back({later, e.node});
                    std::push_heap(segQueue.begin(), segQueue.end(), std::greater<>());
                }
                continue;
            }
            const std::int64_t before = marks[j + 1].at - marks[j].at - xl;
            segState[j] = kT;
            takenAt[j] = a;
            ++st.replacements;
            steps.push_back({a, -before});
            nextEmpties.push_back(j);
        }
        if (!nextEmpties.empty()) {
            const std::size_t mid = empties.size();
            empties.insert(empties.end(), nextEmpties.begin(), nextEmpties.end());
            std::inplace_merge(empties.begin(), empties.begin() + static_cast<std::ptrdiff_t>(mid),
                               empties.end());
        }
        if (!empties.empty())
            emptiesLineBreakPass(a + 1);
        ++k;
    }
    writeSegments(chunk, out);
}

// Segment k now holds CR LF: it joins the runs beside it.
void ReplaceEngine::Impl::joinBreaks(std::uint32_t k) {
    const std::uint32_t left = k > 0 && segState[k - 1] == kBreak ? runLen[k - 1] : 0;
    const std::uint32_t right =
        k + 1 < runLen.size() && segState[k + 1] == kBreak ? runLen[k + 1] : 0;
    const std::uint32_t length = left + right + 1;
    takesPerToggle += (length + 1) / 2;
    takesPerToggle -= (left + 1) / 2 + (right + 1) / 2;
    segState[k] = kBreak;
    runLen[k - left] = runLen[k + right] = length;
}

// Segment k, the first of its run of CR LF segments, goes empty.
void ReplaceEngine::Impl::leaveBreaks(std::uint32_t k) {
    const std::uint32_t length = runLen[k];
    takesPerToggle -= (length + 1) / 2 - length / 2;
    if (length > 1)
        runLen[k + 1] = runLen[k + length - 1] = length - 1;
    segState[k] = kT;
}

// A line-break pass at time t: the empty segments become CR LF, but for
// those whose left neighbour it has just taken.
void ReplaceEngine::Impl::emptiesLineBreakPass(std::uint64_t t) {
    std::size_t keep = 0;
    std::uint32_t taken = kNone;
    for (const std::uint32_t j : empties) {
        ++st.examined;
        if (j > 0 && taken == j - 1) {
            empties[keep++] = j;
            continue;
        }
        joinBreaks(j);
        taken = j;
        ++st.replacements;
        steps.push_back({t, 2});
        directMax += 2;
    }
    empties.resize(keep);
}

// The passes A (at time a) and line break of a piece CR LF while some
// segments are empty. A takes each run's first, third... segment; the
// line-break pass takes the first, third... of each run of neighbouring
// empty segments. Such a run is made of segments that were empty already
// with the runs' segments beside them that A emptied: the last of the run
// on the left when that run's length is odd, the first of the run on the
// right, and past a run of one, the empty segments after it again. All
// other segments A emptied stand alone and are taken back. Returns the
// replacements of the pair; changed tells whether the text is another
// after it.
std::size_t ReplaceEngine::Impl::emptiesTogglePair(std::uint64_t a, bool& changed) {
    const auto segments = static_cast<std::uint32_t>(segState.size());
    std::size_t lineBreaks = takesPerToggle;  // as if every segment A empties were taken back
    nextEmpties.clear();
    gone.clear();
    refilled.clear();
    for (std::size_t i = 0; i < empties.size();) {
        group.clear();
        groupWasBreak.clear();
        auto add = [&](std::uint32_t j, bool wasBreak) {
            group.push_back(j);
            groupWasBreak.push_back(wasBreak ? 1 : 0);
        };
        const std::uint32_t first = empties[i];
        if (first > 0 && segState[first - 1] == kBreak && runLen[first - 1] % 2 == 1)
            add(first - 1, true);
        while (true) {
            add(empties[i++], false);
            while (i < empties.size() && empties[i] == group.back() + 1)
                add(empties[i++], false);
            const std::uint32_t last = group.back();
            if (last + 1 < segments && segState[last + 1] == kBreak) {
                add(last + 1, true);
                if (runLen[last + 1] == 1 && i < empties.size() && empties[i] == last + 2)
                    continue;
            }
            break;
        }
        st.examined += group.size();
        for (std::size_t g = 0; g < group.size(); ++g) {
            if (groupWasBreak[g])
                --lineBreaks;
            if (g % 2 == 0) {
                ++lineBreaks;
                if (!groupWasBreak[g])
                    refilled.push_back(group[g]);
            } else {
                if (groupWasBreak[g])
                    gone.push_back(group[g]);
                nextEmpties.push_back(group[g]);
            }
        }
    }
    const std::size_t made = takesPerToggle + lineBreaks;
    changed = !gone.empty() || !refilled.empty();
    // The segments that go are each the first of their run; those that
    // come back join what is left.
    for (const std::uint32_t j : gone) {
        leaveBreaks(j);
        steps.push_back({a + 1, -2});
    }
    for (const std::uint32_t j : refilled) {
        joinBreaks(j);
        steps.push_back({a + 1, 2});
        directMax += 2;
    }
    empties.swap(nextEmpties);
    return made;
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
