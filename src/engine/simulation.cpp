// The general way: the passes simulated as events on the chunk's linked
// segments (segment_text.h), for the start markers no other way takes. The
// passes A(k) and B(k) are those of the head of replace_engine.cpp.
//
// 1. An occurrence of X+p+Y at a is exactly: X at a, and the text from a+|X|
//    to the first Y at or after a+|X| (the start marker's "inner" text) equals
//    p. (p was cut at the first Y after it, so no Y starts inside p+Y before
//    |p|.) X+Y is the case of an empty inner text. So every start-marker
//    occurrence has one inner text, and the pass A(k) matches exactly the
//    start markers whose inner text is p(k); B(k) those whose inner text is "".
//
// 2. Within one pass the matches are taken left to right from the text as it
//    was before the pass; the text right of a replacement is untouched, so a
//    pass never matches anything its own replacements created. A start
//    marker inside a replaced stretch is gone with it.
//
// 3. A replacement of [a, a+L) by R changes marker occurrences only where
//    they overlap R or its edges (starting in [a-reach, a+|R|), reach =
//    max(|X|,|Y|)-1), and inner texts only of start markers left of a+|R|
//    whose first end marker lay in or after the changed bytes: those after
//    the last end marker that ends before a. Start markers further right are
//    untouched.
//
// So each start marker waits for its event: the first time (A(k) = 2k,
// B(k) = 2k+1) at which its inner text is matched; events run in time order,
// and within one time from left to right. After each replacement only the
// markers of point 3 are looked at again, with events no earlier than the
// next time (point 2). A pass whose replacement equals its pattern changes
// nothing and is never scheduled.
//
// Cost: building the segments and the first events costs the chunk's size
// (inner texts longer than the longest piece are never hashed, and the inner
// texts of start markers sharing one end marker are hashed from each other).
// Each replacement costs its own size, the markers' lengths, and the
// segments back to the previous end marker but at most the longest piece's
// length. Nothing depends on how many pieces the file has had before, except
// a binary search per lookup among the runs of one text.
//
// Known cost beyond this: a site X CR LF Y that is not an isolated pair
// and has other markers within reach of it (X = Y among runs of X, say)
// runs every one of those toggles, as many replacements as the plain
// reading makes; sites that sit them out are in quiet_sites.cpp.
//
// Precondition: the segments stay within maxSegments; a batch that could
// take them past it is not run (runEvents()) and the chunk is finished on a
// flat copy (flat_finish.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/replace_engine_impl.h"

namespace cleftwise {

using namespace engine_detail;

// One segment per marker start of marks, flagged with the markers that
// start there; with cutIds, markIds go with them.
void ReplaceEngine::Impl::buildSegments(std::string_view body, bool cutIds) {
    text.assign({body, replaced, split}, marks);
    event.assign(text.capacity(), kNoEvent);
    inner.assign(text.capacity(), 0);
    since.assign(text.capacity(), 0);
    headOf.assign(text.capacity(), kNil);
    deferredIn.assign(text.capacity(), 0);
    walkedIn.assign(text.capacity(), 0);
    unquietIn.assign(text.capacity(), 0);
    deferred.clear();
    batchNo = 1;  // no segment waits in it
    sites.assign(text.capacity(), 0);
    knownId.assign(text.capacity(), kNone);
    waiting.reset();
    // Nodes are numbered from 1 in order, the first one before the first
    // mark unless a mark starts the text.
    const Node first = !marks.empty() && marks.front().at == 0 ? 1 : 2;
    for (std::size_t i = 0; cutIds && i < markIds.size(); ++i)
        knownId[first + i] = markIds[i];
    win.clear();
    std::int64_t at = 0;
    for (Node n = text.first(); n != kNil; n = text.next(n)) {
        win.push_back({n, at});
        at += text.length(n);
    }
}

void ReplaceEngine::Impl::fit() {
    if (event.size() < text.capacity()) {
        event.resize(text.capacity(), kNoEvent);
        inner.resize(text.capacity(), 0);
        since.resize(text.capacity(), 0);
        headOf.resize(text.capacity(), kNil);
        deferredIn.resize(text.capacity(), 0);
        walkedIn.resize(text.capacity(), 0);
        unquietIn.resize(text.capacity(), 0);
        sites.resize(text.capacity(), 0);
    }
    waiting.fit();
}

// Runs the segments' events from time tmin on. Returns kNoEvent when all
// have run, or the time at which the segment limit stopped them; anyDormant
// tells whether sites sat out passes.
std::uint64_t ReplaceEngine::Impl::runSegments(std::uint64_t tmin, bool& anyDormant) {
    dormant.clear();
    now = kNoEvent;
    nowToggles = false;
    fresh = true;
    evaluate(tmin, kFar);
    fresh = false;
    const std::uint64_t stoppedAt = runEvents();
    anyDormant = false;
    for (Node n : dormant) {
        if (event[n] == kDormant && headOf[n] == n) {
            anyDormant = true;
            if (stoppedAt == kNoEvent)
                settle(n, count);
        }
    }
    return stoppedAt;
}

// Runs the events in time order, each time's from left to right. Returns
// kNoEvent when all have run, or the time whose events could take the text
// past the segment limit (none of them has run then).
std::uint64_t ReplaceEngine::Impl::runEvents() {
    while (!queue.empty()) {
        const std::uint64_t t = queue.takeEarliest(dueNow);
        batch.clear();
        for (const Event& e : dueNow) {
            if (event[e.node] == t)
                batch.push_back(e.node);
        }
        if (batch.empty())
            continue;
        std::sort(batch.begin(), batch.end(),
                  [&](Node a, Node b) { return text.label(a) < text.label(b); });
        batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
        st.examined += batch.size();
        if (text.liveNodes() + batch.size() * nodesPerEdit > maxSegments)
            return t;
        // The pairs taken the direct way change size too: up to the end of
        // the previous time, checked time by time; then as they end this time.
        if (exact) {
            if (t > 0)
                advanceSteps(t - 1, text.size());
            while (stepAt < steps.size() && steps[stepAt].time == t)
                bias += steps[stepAt++].delta;
        }
        waiting.assignAscending(batch);
        // Numbers of segments erased in this batch are not reused within it:
        // a number taken from the batch is the marker it was, or gone.
        text.hold();
        ++batchNo;
        now = t;
        nowToggles =
            toggleId != kNone && pieces.nextPiece(toggleId, static_cast<std::uint32_t>(t / 2)) ==
                                     static_cast<std::uint32_t>(t / 2);
        while (!waiting.empty()) {
            const Node n = waiting.pop();
            // An earlier replacement of this time may have removed or changed it.
            if (event[n] != t)
                continue;
            const bool mayRest = nowToggles && (t & 1) == 0;
            // A site that is going to sit out this pass too changes nothing
            // its dormant neighbours could see: they stay asleep.
            if (mayRest && !dormant.empty() && !sameMarkers && clearOfDormant(n) &&
                quietRun(n) > 0) {
                rest(n, t);
                continue;
            }
            if (!dormant.empty()) {
                wakeAround(n, t);
                if (event[n] != t)
                    continue;
            }
            if (mayRest && quietRun(n) > 0) {
                rest(n, t);
                continue;
            }
            fire(n, t);
        }
        flushDeferred(t + 1);
        now = kNoEvent;
        text.release();
        checkSize(text.size(), t);
    }
    if (exact)
        advanceSteps(kNoEvent, text.size());
    return kNoEvent;
}

// Gives a start marker its next event: queued, or into the running batch
// when it falls at the time that runs now. A marker whose event is already
// queued for that time keeps its one entry: a stray start marker beside a
// site that changes again and again would otherwise gather a copy per change.
void ReplaceEngine::Impl::schedule(Node n, std::uint64_t t) {
    if (t == event[n])
        return;
    event[n] = t;
    if (t == kNoEvent)
        return;
    if (t == now)
        waiting.push(n);
    else
        queue.push({t, n});
}

// Replaces the stretch that starts with the start marker b: X+inner+Y at an
// even time, X+Y at an odd one. Returns the segment that starts where b
// started (kNil when the replacement is empty).
Node ReplaceEngine::Impl::fire(Node b, std::uint64_t t) {
    const bool lineBreakPass = (t & 1) != 0;
    std::uint64_t span = static_cast<std::uint64_t>(xLen + yLen) + (lineBreakPass ? 0 : inner[b]);
    const std::uint8_t source = lineBreakPass ? kSplit : kReplaced;
    const std::size_t rlen = lineBreakPass ? split.size() : replaced.size();
    // Checked before anything is allocated, with the pairs taken the direct
    // way as they are at the end of this time. Within one pass every
    // replacement changes the size the same way (and a line-break pass only
    // adds), so passing the limit now means the size after the piece's
    // passes passes it too, as the size after the last replacement shows.
    checkSize(text.size() - span + rlen, t);
    Node before = text.prev(b);
    Node n = b;
    while (span > 0) {
        std::uint32_t len = text.length(n);
        Node next = text.next(n);
        if (event[n] == kDormant)
            throw Failure(LostSiteMessage());
        cancel(n);
        if (len <= span) {
            deferredIn[n] = 0;
            waiting.remove(n);
            text.erase(n);
            span -= len;
            n = next;
        } else {
            text.dropFront(n, static_cast<std::uint32_t>(span));
            text.setFlags(n, 0);
            span = 0;
        }
        ++st.examined;
    }
    Node r = kNil;
    if (rlen > 0) {
        r = text.insertAfter(before, source, 0, static_cast<std::uint32_t>(rlen));
        fit();
    }
    ++st.replacements;
    st.examined += rlen;
    const auto rl = static_cast<std::int64_t>(rlen);
    Seg edge = rescan(before, r, n, rl);
    buildWindow(edge, n, rl);
    defer(0);
    evaluate(t + 1, rl);
    return r;
}

// Re-reads the marker occurrences that can start in [-reach, rlen), where 0
// is where the replacement begins and rlen where it ends: flags change,
// segments split where a new occurrence starts inside one. Returns the last
// segment that starts before rlen, with its start (node kNil if none).
ReplaceEngine::Impl::Seg ReplaceEngine::Impl::rescan(Node before, Node r, Node after,
                                                     std::int64_t rlen) {
    Node m = before;
    std::int64_t mStart = 0;
    if (m == kNil) {
        m = r != kNil ? r : after;
    } else {
        mStart = -static_cast<std::int64_t>(text.length(m));
        while (mStart > -reach && text.prev(m) != kNil) {
            m = text.prev(m);
            mStart -= text.length(m);
            ++st.examined;
        }
    }
    if (m == kNil)
        return {kNil, 0};
    const std::int64_t end = rlen + reach;
    bytes.clear();
    for (Node n = m; n != kNil && mStart + static_cast<std::int64_t>(bytes.size()) < end;
         n = text.next(n)) {
        auto need = static_cast<std::size_t>(end - mStart) - bytes.size();
        bytes.append(text.bytes(n).substr(0, need));
    }
    st.examined += bytes.size();
    const std::int64_t lo = std::max(mStart, -reach);
    want.assign(static_cast<std::size_t>(std::max<std::int64_t>(rlen - lo, 0)), 0);
    auto mark = [&](const std::string& marker, std::uint8_t flag) {
        for (std::size_t p = bytes.find(marker, static_cast<std::size_t>(lo - mStart));
             p != std::string::npos && static_cast<std::int64_t>(p) + mStart < rlen;
             p = bytes.find(marker, p + 1)) {
            want[static_cast<std::size_t>(static_cast<std::int64_t>(p) + mStart - lo)] |= flag;
        }
    };
    mark(o.start, kStartFlag);
    mark(o.end, kEndFlag);

    Seg edge{kNil, 0};
    Node cur = m;
    std::int64_t cs = mStart;
    while (cur != kNil && cs < rlen) {
        const std::int64_t ce = cs + text.length(cur);
        if (cs >= lo) {
            std::uint8_t f = want[static_cast<std::size_t>(cs - lo)];
            if ((text.flags(cur) & kStartFlag) && !(f & kStartFlag))
                cancel(cur);
            text.setFlags(cur, f);
        }
        for (std::int64_t p = std::max(cs + 1, lo); p < std::min(ce, rlen); ++p) {
            std::uint8_t f = want[static_cast<std::size_t>(p - lo)];
            if (f != 0) {
                cur = text.split(cur, static_cast<std::uint32_t>(p - cs));
                fit();
                text.setFlags(cur, f);
                cs = p;
            }
        }
        edge = {cur, cs};
        cur = text.next(cur);
        cs = ce;
    }
    return edge;
}

// The segments whose start markers may have a new inner text after a
// replacement (those starting before rlen, back to |X| before the last end
// marker that ends before 0, and no further than the longest piece can
// reach), and the segments right of rlen up to the end marker that ends
// their inner texts.
void ReplaceEngine::Impl::buildWindow(Seg edge, Node after, std::int64_t rlen) {
    win.clear();
    const std::int64_t farthest = -(maxLen + xLen + yLen);
    bool stopFound = false;
    std::int64_t stopY = 0;
    Node n = edge.node;
    std::int64_t s = edge.start;
    while (n != kNil) {
        if ((stopFound && s <= stopY - xLen) || s < farthest)
            break;
        // From a segment that the window of an earlier replacement of this
        // batch took in, that window reached at least as far left, and its
        // start markers wait for the end of the batch (see defer()). Only the
        // segments within reach of this replacement may have new flags.
        if (s < 0) {
            if (s < -reach && walkedIn[n] == batchNo)
                break;
            walkedIn[n] = batchNo;
        }
        win.push_back({n, s});
        if (!stopFound && (text.flags(n) & kEndFlag) && s + yLen <= 0) {
            stopFound = true;
            stopY = s;
        }
        n = text.prev(n);
        if (n != kNil)
            s -= text.length(n);
    }
    std::reverse(win.begin(), win.end());
    s = rlen;
    for (n = after; n != kNil && s <= rlen + maxLen + xLen; n = text.next(n)) {
        win.push_back({n, s});
        if ((text.flags(n) & kEndFlag) && s >= rlen + xLen)
            break;
        s += text.length(n);
    }
    st.examined += win.size();
}

// Within a batch, replacements run from left to right, and each one gives
// the start markers left of it new inner texts: left of a run of stray
// start markers, every replacement of the batch would look at all of them
// again. Their events fall after this batch, so they are worked out once,
// at its end (flushDeferred()), from the text as the batch leaves it. The
// window of the last replacement (relative to its start) names them: the
// start markers in it left of from, but for those firing in this batch
// (none of them is left of a replacement but those the wake of a run of
// sites puts back) and dormant ones (evaluate() refuses those).
void ReplaceEngine::Impl::defer(std::int64_t from) {
    for (const Seg& g : win) {
        if (g.start >= from)
            break;
        const Node n = g.node;
        if ((text.flags(n) & kStartFlag) && !deferredNow(n) && event[n] != now &&
            event[n] != kDormant) {
            deferredIn[n] = batchNo;
            deferred.push_back(n);
        }
    }
}

// Gives the start markers that waited for the end of the batch their
// inner texts and next events, no earlier than tmin. From the rightmost
// one, a window takes in those left of it no further apart than a piece
// and both markers can reach, up to an end marker that ends before the
// leftmost taken (those further left end their inner texts there or
// before), and goes right to the end marker of the rightmost one's inner
// text; evaluate() does the rest.
void ReplaceEngine::Impl::flushDeferred(std::uint64_t tmin) {
    if (deferred.empty())
        return;
    std::size_t keep = 0;
    for (Node n : deferred) {
        if (deferredNow(n))
            deferred[keep++] = n;
    }
    deferred.resize(keep);
    std::sort(deferred.begin(), deferred.end(),
              [&](Node a, Node b) { return text.label(a) < text.label(b); });
    const std::int64_t gap = maxLen + xLen + yLen;
    std::size_t i = deferred.size();
    while (i > 0) {
        const Node last = deferred[i - 1];
        std::size_t j = i - 1;  // deferred[j] is the leftmost met so far
        win.clear();
        win.push_back({last, 0});
        std::int64_t s = 0, seen = 0;
        bool stopFound = false;  // an end marker that ends before the leftmost met
        std::int64_t stopY = 0;
        for (Node n = text.prev(last); n != kNil && j > 0; n = text.prev(n)) {
            s -= text.length(n);
            if (seen - s > gap || (stopFound && s <= stopY - xLen))
                break;
            win.push_back({n, s});
            if (n == deferred[j - 1]) {
                --j;
                seen = s;
                stopFound = false;
            } else if (!stopFound && (text.flags(n) & kEndFlag) && s + yLen <= seen) {
                stopFound = true;
                stopY = s;
            }
        }
        std::reverse(win.begin(), win.end());
        s = text.length(last);
        for (Node n = text.next(last); n != kNil && s <= maxLen + xLen; n = text.next(n)) {
            win.push_back({n, s});
            if ((text.flags(n) & kEndFlag) && s >= xLen)
                break;
            s += text.length(n);
        }
        st.examined += win.size();
        evaluate(tmin, kFar, Pick::Deferred);
        i = j;
    }
    deferred.clear();
}

// Gives every start marker of the window that starts before hi its inner
// text and its next event no earlier than tmin: those waiting for the end
// of the batch (Pick::Deferred), or all others (Pick::Now). Right to left,
// so that start markers sharing one end marker hash their inner texts from
// each other.
void ReplaceEngine::Impl::evaluate(std::uint64_t tmin, std::int64_t hi, Pick pick) {
    ends.clear();
    for (const Seg& s : win) {
        if (text.flags(s.node) & kEndFlag)
            ends.push_back(s.start);
    }
    std::int64_t prevY = -kFar, prevFrom = 0;
    std::uint64_t prevHash = 0;
    bool prevHashed = true;  // prevHash holds the hash from prevFrom to prevY
    // The first end marker at or after a start's inner text: the starts come
    // right to left, so it only moves left.
    auto it = ends.end();
    for (std::size_t i = win.size(); i-- > 0;) {
        const Seg& s = win[i];
        if (s.start >= hi || !(text.flags(s.node) & kStartFlag) ||
            deferredNow(s.node) != (pick == Pick::Deferred)) {
            continue;
        }
        deferredIn[s.node] = 0;
        const std::int64_t from = s.start + xLen;
        while (it != ends.begin() && *(it - 1) >= from)
            --it;
        // No end marker, or none within the longest piece's reach.
        if (it == ends.end() || *it - from > maxLen) {
            if (event[s.node] == kDormant)
                throw Failure(LostSiteMessage());
            cancel(s.node);
            continue;
        }
        const std::int64_t y = *it;
        const auto len = static_cast<std::size_t>(y - from);
        std::uint32_t id;
        if (fresh && knownId[s.node] != kNone) {
            // The text collect() cut from this marker, as it was then.
            id = knownId[s.node];
            prevHashed = false;
        } else if (!pieces.hasLength(len) || (len > PieceTable::kLongText && !longMayBe(from, y))) {
            id = kNone;
            prevHashed = false;
        } else {
            if (y == prevY && !prevHashed) {
                prevHash = hashRange(prevFrom, y);
                prevHashed = true;
            }
            const std::uint64_t h =
                y == prevY
                    ? hashRange(from, prevFrom) * power[static_cast<std::size_t>(y - prevFrom)] +
                          prevHash
                    : hashRange(from, y);
            prevHash = h;
            prevHashed = true;
            id =
                pieces.find(h, len, [&](std::string_view piece) { return sameRange(from, piece); });
        }
        prevY = y;
        prevFrom = from;
        std::uint64_t t = eventFor(id, len == 0, tmin);
        inner[s.node] = static_cast<std::uint32_t>(len);
        // A marker whose event is already queued for this time keeps that
        // one entry: a stray start marker beside a site that changes again
        // and again would otherwise gather a copy per change.
        if (event[s.node] == kDormant)
            throw Failure(LostSiteMessage());
        schedule(s.node, t);
    }
}

std::size_t ReplaceEngine::Impl::segAt(std::int64_t pos) const {
    auto it = std::upper_bound(win.begin(), win.end(), pos,
                               [](std::int64_t p, const Seg& s) { return p < s.start; });
    return static_cast<std::size_t>(it - win.begin()) - 1;
}

// Calls slice(bytes) with the window's bytes from from to to, a segment's
// part at a time, while it returns true; returns whether it always did.
template <class Slice>
bool ReplaceEngine::Impl::forSlices(std::int64_t from, std::int64_t to, Slice slice) {
    for (std::size_t i = from < to ? segAt(from) : 0; from < to; ++i) {
        const std::string_view b = text.bytes(win[i].node);
        const auto at = static_cast<std::size_t>(from - win[i].start);
        const auto take = static_cast<std::size_t>(
            std::min<std::int64_t>(to - from, static_cast<std::int64_t>(b.size() - at)));
        if (!slice(b.substr(at, take)))
            return false;
        from += static_cast<std::int64_t>(take);
    }
    return true;
}

std::uint64_t ReplaceEngine::Impl::hashRange(std::int64_t from, std::int64_t to) {
    std::uint64_t h = 0;
    if (from < to)
        st.examined += static_cast<std::size_t>(to - from);
    forSlices(from, to, [&](std::string_view b) {
        h = PieceTable::Extend(h, b);
        return true;
    });
    return h;
}

void ReplaceEngine::Impl::copyRange(std::int64_t from, std::size_t n, char* out) {
    forSlices(from, from + static_cast<std::int64_t>(n), [&](std::string_view b) {
        std::memcpy(out, b.data(), b.size());
        out += b.size();
        return true;
    });
}

// Whether the long text from from to y may be a piece, by its fingerprint.
bool ReplaceEngine::Impl::longMayBe(std::int64_t from, std::int64_t y) {
    char head[16], tail[8];
    copyRange(from, sizeof head, head);
    copyRange(y - static_cast<std::int64_t>(sizeof tail), sizeof tail, tail);
    st.examined += sizeof head + sizeof tail;
    return pieces.mayHold(PieceTable::Fingerprint(static_cast<std::size_t>(y - from), head, tail));
}

bool ReplaceEngine::Impl::sameRange(std::int64_t from, std::string_view expected) {
    st.examined += expected.size();
    return forSlices(from, from + static_cast<std::int64_t>(expected.size()),
                     [&](std::string_view b) {
                         const bool same = b == expected.substr(0, b.size());
                         expected.remove_prefix(b.size());
                         return same;
                     });
}

}  // namespace cleftwise
