// The way of equal markers.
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
// Precondition: sameWayOk, or sameBreaksOk with line breaks (see the
// constructor in replace_engine.cpp). Cost: each segment's text is looked
// up once (findSegmentIds()), then only the passes that change a segment
// are visited; the toggles of CR LF are counted, not run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/replace_engine_impl.h"

namespace cleftwise {

using namespace engine_detail;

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
    std::uint32_t k = 0;  // the piece whose passes come next
    while (k < count) {
        const std::uint64_t own = nextOwnEvent(f);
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
        ownTextPass(a, f);
        if (!empties.empty())
            emptiesLineBreakPass(a + 1);
        ++k;
    }
    writeSegments(chunk, out);
}

// The time of the next pass that takes a segment of its own text, or kNoEvent.
std::uint64_t ReplaceEngine::Impl::nextOwnEvent(std::size_t f) const {
    const std::uint64_t t = f < segFirst.size() ? segFirst[f].time : kNoEvent;
    return segQueue.empty() ? t : std::min(t, segQueue.front().time);
}

// The pass at time a over the segments of their own text, left to right:
// each one it takes is left empty (T) and joins the empties.
void ReplaceEngine::Impl::ownTextPass(std::uint64_t a, std::size_t& f) {
    const std::size_t xl = o.start.size();
    nextEmpties.clear();
    while (nextOwnEvent(f) == a) {
        const Event e = nextSegEvent(f);
        const std::uint32_t j = e.node;
        ++st.examined;
        if (j > 0 && takenAt[j - 1] == a) {
            // Passed over: its start marker ended the one just taken.
            if (const std::uint64_t later = eventFor(segIds[j], false, a + 1); later != kNoEvent) {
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

}  // namespace cleftwise
