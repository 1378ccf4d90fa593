// The direct way of isolated pairs, and the bookkeeping of their changes of
// size for the growth limit.
//
// Isolated pairs take a direct way. A pair is a start marker whose previous
// marker is an end marker (or none) and whose next marker is its first end
// marker, neither overlapping any other occurrence. When the texts put in
// (X+T+Y or T, and X CR LF Y) hold no markers but their own and can form
// none with any neighbouring bytes (no marker can straddle their edges or
// span them), such a pair changes only inside its own stretch and nothing
// outside it can change it: its inner text goes from its piece to T (or to
// nothing) to CR LF and back as the piece index says, without segments or
// events; with T empty, X CR LF Y goes to X+Y and back at every later pass
// of the piece CR LF, which is counted, not run. (With the markers removed,
// an end marker that goes away lets start markers further left see past
// it, so there the direct way stops at the first start marker that is not
// a pair's.) Only the chunk's other start markers are simulated, on the
// chunk with the pairs' final texts already in place and their start
// markers left out. Their changes of size are kept as steps by time, so
// that the growth limit sees the text as it is at every time.
//
// Precondition: directOk (DirectWayHolds(), or sites that grow). Cost: no
// segments or events for a pair; its passes are looked up and its later
// toggles counted, not run; a growing site is visited once per pass it
// grows. The steps are sorted and followed only once the pairs' largest
// possible sizes could pass the growth limit (checkSize()).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/replace_engine_impl.h"

namespace cleftwise {

using namespace engine_detail;

// The text a pair ends with, running its events from time 0: its inner text
// goes to T (or the pair to T alone) at the first pass of its piece, with
// the line-break option an empty inner text to CR LF at the next line-break
// pass, and so on. Each change is recorded in steps with its time and the
// change of size.
ReplaceEngine::Impl::Final ReplaceEngine::Impl::finalOf(std::uint32_t id, bool empty,
                                                        std::int64_t size) {
    Final f = Final::Original;
    std::uint64_t t = 0;
    while (true) {
        const std::uint64_t te = eventFor(id, empty, t);
        if (te == kNoEvent)
            return f;
        ++st.replacements;
        std::int64_t next;
        if ((te & 1) == 0 && o.removeMarkers == 1) {
            f = Final::Collapsed;
            next = static_cast<std::int64_t>(replaced.size());
        } else if ((te & 1) == 0) {
            f = Final::Replacement;
            id = replacementId;
            empty = o.replacement.empty();
            next = static_cast<std::int64_t>(replaced.size());
        } else if (growing) {
            grownSite(static_cast<std::uint32_t>(te / 2), 1);
            return Final::Grown;
        } else {
            f = Final::LineBreak;
            id = lineBreakId;
            empty = false;
            next = static_cast<std::int64_t>(split.size());
        }
        steps.push_back({te, next - size});
        directMax += std::max<std::int64_t>(next - size, 0);
        size = next;
        t = te + 1;
        if (f == Final::Collapsed)
            return f;
        // From X CR LF Y with T empty, every later pass of the piece CR LF
        // makes X+Y and its line-break pass X CR LF Y again (the pair stands
        // alone, so nothing else sees it in between): count those, skip them.
        if (f == Final::LineBreak && o.removeMarkers == 0 && o.replacement.empty() &&
            lineBreakId != kNone) {
            st.replacements += 2 * static_cast<std::size_t>(pieces.countFrom(
                                       lineBreakId, static_cast<std::uint32_t>((t + 1) / 2)));
            return f;
        }
    }
}

// A pair that is X+Y at the line-break pass from (a run of CRs and one LF
// before it when crsBefore > 1): X X Y Y after it, which every later
// line-break pass grows by X and Y around the middle X+Y (its empty inner
// text is the piece whose pass changes nothing). The pass of a piece of j
// CRs finds X, its j CRs and Y only where the CRs meet the LFs, and takes j
// CRs off a site of more than j; nothing else matches inside a site, and
// no marker outside can reach it.
// The LFs only grow, one a pass: so a site is visited once per pass it
// grows, and the work stays within its final size.
void ReplaceEngine::Impl::grownSite(std::uint32_t from, std::uint32_t crsBefore) {
    const std::uint32_t passes = count - from;
    st.replacements += passes - 1;  // the first line-break pass was counted
    std::uint32_t crs = crsBefore + 1, last = from;
    auto it = std::upper_bound(crPieces.begin(), crPieces.end(), from,
                               [](std::uint32_t k, const CrPiece& c) { return k < c.pass; });
    for (; it != crPieces.end() && it->pass < count; ++it) {
        crs += it->pass - 1 - last;
        if (crs > it->length) {
            crs -= it->length;
            ++st.replacements;
            steps.push_back(
                {2 * static_cast<std::uint64_t>(it->pass), -static_cast<std::int64_t>(it->length)});
        }
        ++crs;
        last = it->pass;
    }
    crs += count - 1 - last;
    grownCrs = crs;
    grownLfs = passes + 1;
    growFrom.push_back(from);
    grown += 2 * static_cast<std::int64_t>(passes);
    grownSize += static_cast<std::int64_t>(grownCrs) + grownLfs;
    directMax += 2 * static_cast<std::int64_t>(passes);
}

// A run of crs CRs right before one LF, from time 0: the pass of the first
// piece, when it is fewer CRs, takes them off; the first line-break pass
// then finds X+Y where the CRs meet the LF, and from there the run grows as
// a pair does.
ReplaceEngine::Impl::Final ReplaceEngine::Impl::grownRun(std::uint32_t crs) {
    if (!crPieces.empty() && crPieces.front().pass == 0 && crs > crPieces.front().length) {
        crs -= crPieces.front().length;
        ++st.replacements;
        steps.push_back({0, -static_cast<std::int64_t>(crPieces.front().length)});
    }
    ++st.replacements;  // the first line-break pass
    grownSite(0, crs);
    return Final::Grown;
}

// The index of the end marker of the isolated pair that marks[i] starts,
// or 0 when it starts none (cuts[ci] is then its cut, if any). Where sites
// grow, X is one CR and a run of them right before an LF is such a pair
// too: the CRs but the last are inside it, and no marker outside can reach
// them (the text before has no CR since the last LF, and patterns end at
// the first LF after their X).
std::size_t ReplaceEngine::Impl::pairEnd(std::size_t i, std::int64_t lastEnd, std::size_t& ci) {
    const SegmentText::Cut m = marks[i];
    const std::int64_t b = m.at;
    if (m.flags != kStartFlag || lastEnd > b || (i > 0 && marks[i - 1].flags != kEndFlag))
        return 0;
    std::size_t e = i + 1;
    if (growing) {
        while (e < marks.size() && marks[e].flags == kStartFlag &&
               marks[e].at == marks[e - 1].at + 1)
            ++e;
        if (e > i + 1 && e < marks.size() && marks[e].at != marks[e - 1].at + 1)
            return 0;
    }
    if (e >= marks.size() || marks[e].flags != kEndFlag || marks[e].at < b + xLen ||
        (e + 1 < marks.size() && marks[e + 1].at < marks[e].at + yLen)) {
        return 0;
    }
    while (ci < cuts.size() && cuts[ci].x < m.at)
        ++ci;
    return ci < cuts.size() && cuts[ci].x == m.at && cuts[ci].y == marks[e].at ? e : 0;
}

// Writes the chunk with every isolated pair in its final state into
// rewritten, and marks for the rest: the pairs' start markers are left out,
// so the simulation never touches them. Returns Done (having appended the
// result to out) when no other start marker is left to simulate, Rest when
// the rest is to be simulated on rewritten, and None when the final texts
// would pass the growth limit: then the whole chunk is simulated, which
// holds no bytes of the texts put in and checks the limit as it goes.
ReplaceEngine::Impl::Direct ReplaceEngine::Impl::directPairs(std::string_view chunk,
                                                             std::string& out) {
    const EngineStats before = st;
    rewritten.clear();
    kept.clear();
    keptIds.clear();
    bool general = false;
    bool over = false;  // the final text is past the growth limit
    auto giveUp = [&] {
        st = before;
        forgetSteps();
        return Direct::None;
    };
    bool seeThrough = false;  // a start marker that is no pair's, with the markers removed
    std::size_t at = 0, ci = 0;
    std::int64_t lastEnd = 0;  // where the occurrences seen so far end, at most
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const SegmentText::Cut m = marks[i];
        const std::size_t e = seeThrough ? 0 : pairEnd(i, lastEnd, ci);
        if (e == 0) {
            if (m.flags & kStartFlag) {
                general = true;
                seeThrough = seeThrough || o.removeMarkers == 1;
            }
            keepMark(i, at, lastEnd);
            continue;
        }
        const std::size_t y = marks[e].at;
        const std::size_t end = y + o.end.size();
        ++st.directPairs;
        rewritten.append(chunk, at, m.at - at);
        const auto size = static_cast<std::int64_t>(end - m.at);
        const Final f = e == i + 1 ? finalOf(cuts[ci].id, y == m.at + o.start.size(), size)
                                   : grownRun(static_cast<std::uint32_t>(e - i));
        // The growing pairs alone end past the limit: so does the text.
        if (grownSize > static_cast<std::int64_t>(kMaxChunkWork))
            throw Failure(GrowthMessage());
        const std::size_t finalSize = f == Final::Original    ? end - m.at
                                      : f == Final::LineBreak ? split.size()
                                      : f == Final::Grown
                                          ? static_cast<std::size_t>(grownCrs) + grownLfs
                                          : replaced.size();
        // The final text so far (its bytes before this pair included) is past
        // the limit: so is the text after the last pass, unless start markers
        // that are no pair's take bytes out.
        if (over || rewritten.size() + finalSize > kMaxChunkWork) {
            if (!growing)
                return giveUp();
            // Only whether such start markers are left is still to be seen.
            over = true;
            at = end;
            lastEnd = static_cast<std::int64_t>(end);
            i = e;
            continue;
        }
        // The pair's end marker, where it has one, ends its final text.
        if (f != Final::Collapsed) {
            kept.push_back({static_cast<std::uint32_t>(rewritten.size() + finalSize - o.end.size()),
                            kEndFlag});
            keptIds.push_back(kNone);
        }
        appendFinal(f, chunk.substr(m.at, end - m.at));
        at = end;
        lastEnd = static_cast<std::int64_t>(end);
        i = e;
    }
    if (over) {
        if (general)
            return giveUp();
        throw Failure(GrowthMessage());
    }
    rewritten.append(chunk, at);
    startSteps();
    if (!general) {
        finishDirect(out);
        return Direct::Done;
    }
    marks.swap(kept);
    markIds.swap(keptIds);
    return Direct::Rest;
}

// Keeps marks[i], no pair's, for the simulation of the rest: at its place
// in rewritten, where the chunk's bytes from at on are still to come.
void ReplaceEngine::Impl::keepMark(std::size_t i, std::size_t at, std::int64_t& lastEnd) {
    const SegmentText::Cut m = marks[i];
    kept.push_back({static_cast<std::uint32_t>(rewritten.size() + (m.at - at)), m.flags});
    keptIds.push_back(markIds[i]);
    const std::int64_t length =
        std::max((m.flags & kStartFlag) ? xLen : 0, (m.flags & kEndFlag) ? yLen : 0);
    lastEnd = std::max(lastEnd, static_cast<std::int64_t>(m.at) + length);
}

// Appends a pair's final text to rewritten: its own text, T or X+T+Y, X CR
// LF Y, or the CRs and LFs it grew to.
void ReplaceEngine::Impl::appendFinal(Final f, std::string_view own) {
    switch (f) {
        case Final::Original:
            rewritten.append(own);
            break;
        case Final::LineBreak:
            rewritten.append(split);
            break;
        case Final::Grown:
            rewritten.append(grownCrs, o.start[0]);
            rewritten.append(grownLfs, o.end[0]);
            break;
        case Final::Replacement:
        case Final::Collapsed:
            rewritten.append(replaced);
            break;
    }
}

// Forgets the pairs' changes of size, when the chunk goes another way.
void ReplaceEngine::Impl::forgetSteps() {
    steps.clear();
    directMax = 0;
    growFrom.clear();
    grown = 0;
    grownSize = 0;
}

// Sets the text's size before any step from rewritten, which holds the
// pairs' final texts: the steps and the growing pairs' bytes are taken off.
void ReplaceEngine::Impl::startSteps() {
    biasStart = -grown;
    for (const Step& step : steps)
        biasStart -= step.delta;
    bias = biasStart;
    stepAt = 0;
    exact = false;
}

// Appends rewritten, the chunk's final text, once the steps that led to it
// are known to keep the text within the growth limit at every time.
void ReplaceEngine::Impl::finishDirect(std::string& out) {
    checkSize(rewritten.size(), 0);
    if (exact)
        advanceSteps(kNoEvent, rewritten.size());
    // A chunk that grew to megabytes is handed over, not copied.
    if (out.empty())
        out.swap(rewritten);
    else
        out.append(rewritten);
}

// Starts following the pairs' sizes exactly, at time t: the steps are
// sorted and those up to t applied. Until then the checks used an upper
// bound of the pairs' sizes, which held, so nothing before t passed the limit.
void ReplaceEngine::Impl::goExact(std::uint64_t t) {
    std::sort(steps.begin(), steps.end(),
              [](const Step& a, const Step& b) { return a.time < b.time; });
    std::sort(growFrom.begin(), growFrom.end());
    growSum.assign(growFrom.size() + 1, 0);
    for (std::size_t i = 0; i < growFrom.size(); ++i)
        growSum[i + 1] = growSum[i] + growFrom[i];
    bias = biasStart;
    for (stepAt = 0; stepAt < steps.size() && steps[stepAt].time <= t; ++stepAt)
        bias += steps[stepAt].delta;
    exact = true;
}

// What the growing pairs have still to add at the end of time t: each
// grows two bytes at every line-break pass from its first one on.
std::int64_t ReplaceEngine::Impl::lagAt(std::uint64_t t) const {
    if (growFrom.empty())
        return 0;
    const std::uint64_t done = std::min<std::uint64_t>((t + 1) / 2, count);  // line-break passes
    // Pairs whose first line-break pass has run by then: those from a pass below done.
    const auto started = static_cast<std::size_t>(
        std::lower_bound(growFrom.begin(), growFrom.end(), done) - growFrom.begin());
    const auto rest = static_cast<std::int64_t>(growFrom.size() - started);
    const std::int64_t ahead =
        rest * static_cast<std::int64_t>(count) - (growSum.back() - growSum[started]);
    return 2 *
           (static_cast<std::int64_t>(started) * static_cast<std::int64_t>(count - done) + ahead);
}

// Brings the pairs' sizes up to the end of time upTo, time by time, and
// fails as soon as the text with them would be past the growth limit.
// Growing pairs add bytes between the steps, so the text is checked right
// before each step too, and at the very end.
void ReplaceEngine::Impl::advanceSteps(std::uint64_t upTo, std::size_t seen) {
    while (stepAt < steps.size() && steps[stepAt].time <= upTo) {
        const std::uint64_t t = steps[stepAt].time;
        if (t > 0 && !growFrom.empty())
            checkSize(seen, t - 1);
        while (stepAt < steps.size() && steps[stepAt].time == t)
            bias += steps[stepAt++].delta;
        checkSize(seen, t);
    }
    if (!growFrom.empty())
        checkSize(seen, std::min<std::uint64_t>(upTo, 2 * static_cast<std::uint64_t>(count)));
}

}  // namespace cleftwise
