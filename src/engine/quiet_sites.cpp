// The sites X CR LF Y that sit out the passes of the piece CR LF. With T
// empty, the markers kept and line breaks on, such a pass makes a site X+Y
// and the line-break pass right after makes it X CR LF Y again: the text
// stays as it is, and the replacements are counted, not run.
//
// Precondition: the options let such sites exist (toggling) and CR LF is a
// piece (toggleId); a site is quiet only while no other marker occurrence
// overlaps its stretch or starts within reach before it, as it is and as
// X+Y (quietSite(), quietRun()). Cost: no event runs for a quiet site until a
// replacement comes near it (wakeAround()), which brings it up to that time
// (wake()); what it sat out is counted at once (settle()). A site that goes
// on sitting out passes wakes no neighbour that cannot see it
// (clearOfDormant()): rows of sites with a stray start marker between each
// two cost once, not once per pass.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/replace_engine_impl.h"

namespace cleftwise {

using namespace engine_detail;

// A quiet site: the start marker b of X CR LF Y, at a pass of the piece CR
// LF, with no other marker occurrence overlapping its stretch or starting
// within reach before it, as it is and as X+Y. (Markers that start after
// the stretch, and end markers that end where it starts, read none of it
// and are the same in both: a start marker right after a site, or an end
// marker right before it, does not stop it from being quiet.) With T
// empty and the markers kept, that pass makes it X+Y; nothing else can
// see the difference (no start marker but b gets an empty inner text, no
// marker changes around it); and the line-break pass right after makes it
// X CR LF Y again. So it sits out every pass of the piece CR LF: the text
// stays as it is, two replacements are counted per pass, and no event runs
// for it until a replacement comes near it (wakeAround).
bool ReplaceEngine::Impl::quietSite(Node b) {
    if (inner[b] != kLineBreak.size())
        return false;
    const std::int64_t stretch = xLen + yLen + 2;
    // The bytes from reach + 1 before b to 2 reach + 1 after the stretch.
    Node first = b;
    std::int64_t before = 0;
    while (before < reach + 1 && text.prev(first) != kNil) {
        first = text.prev(first);
        before += text.length(first);
        ++st.examined;
    }
    const std::int64_t skip = std::max<std::int64_t>(before - reach - 1, 0);
    before -= skip;
    const auto needed = static_cast<std::size_t>(before + stretch + 2 * reach + 1);
    bytes.clear();
    for (Node n = first; n != kNil && bytes.size() < needed; n = text.next(n)) {
        std::string_view piece = text.bytes(n);
        if (n == first)
            piece.remove_prefix(static_cast<std::size_t>(skip));
        bytes.append(piece.substr(0, needed - bytes.size()));
        ++st.examined;
    }
    st.examined += bytes.size();
    const std::int64_t at = before;  // where b starts in bytes
    const std::int64_t y = at + xLen + 2;
    // Where b's X is also an end marker or its Y also a start marker (X = Y,
    // say), the markers right beside the stretch share them: one byte more
    // on each side must be free of markers too.
    const std::int64_t wide =
        bytes.compare(static_cast<std::size_t>(at), o.end.size(), o.end) == 0 ||
                bytes.compare(static_cast<std::size_t>(y), o.start.size(), o.start) == 0
            ? 1
            : 0;
    const std::int64_t lo = std::max<std::int64_t>(at - reach - wide, 0);
    // An end marker that ends where b starts overlaps nothing of the
    // stretch and reads none of it: it is the same whatever the pass makes
    // of the site (unless b's X is an end marker too, and they meet).
    const std::int64_t endsFrom = wide ? lo : at - yLen + 1;
    if (!occursOnlyAt(bytes, o.start, lo, y + yLen + wide, at, y) ||
        !occursOnlyAt(bytes, o.end, std::max(lo, endsFrom), y + yLen + wide, y, at)) {
        return false;
    }
    // The same as X+Y.
    scratch.assign(bytes, 0, static_cast<std::size_t>(at));
    scratch.append(o.start).append(o.end);
    scratch.append(bytes, static_cast<std::size_t>(y + yLen), std::string::npos);
    const std::int64_t y2 = at + xLen;
    return occursOnlyAt(scratch, o.start, lo, y2 + yLen + wide, at, y2) &&
           occursOnlyAt(scratch, o.end, std::max(lo, endsFrom), y2 + yLen + wide, y2, at);
}

// The sites that sit out the passes of the piece CR LF together with the
// start marker b. With different markers that is b alone, when quietSite()
// says so. With X = Y it is the run of sites X CR LF X CR LF ... X that
// starts at b, each site's end marker the next one's start marker, when
// the marker occurs nowhere else from reach + 1 before the run to reach + 1
// after it, neither as it is nor as the pass leaves it. A pass of CR LF
// takes every other site from b on (the ones between overlap them) and
// makes it X+X, keeping the CR LF between; the line-break pass right after
// makes every X+X a site again, so the run is as it was, and nothing
// outside it saw a difference. Fills run with the sites and returns how
// many there are, or 0.
std::size_t ReplaceEngine::Impl::quietRun(Node b) {
    run.clear();
    if (!sameMarkers) {
        if (!quietSite(b))
            return 0;
        run.push_back(b);
        return 1;
    }
    // A run found not quiet in this batch is not looked through again from
    // each of its later sites: the pass takes every other one of them, and
    // each would read the rest of the run.
    if (inner[b] != kLineBreak.size() || unquietIn[b] == batchNo)
        return 0;
    run.push_back(b);
    Node n = runAfter(b);
    while (n != kNil) {
        if (event[n] == kDormant) {
            // A dormant run starting at this end marker: the pass has not
            // reached it, it joins this one.
            wake(headOf[n], b, now);
            continue;
        }
        if (!(text.flags(n) & kStartFlag) || event[n] != now || inner[n] != kLineBreak.size() ||
            deferredNow(n)) {
            break;
        }
        run.push_back(n);
        n = runAfter(n);
    }
    const std::int64_t step = xLen + static_cast<std::int64_t>(kLineBreak.size());
    const auto m = static_cast<std::int64_t>(run.size());
    const std::int64_t margin = reach + 1;
    std::int64_t at = 0;
    gatherBytes(b, margin, m * step + xLen + margin + xLen, at);
    const std::int64_t lo = std::max<std::int64_t>(at - margin, 0);
    expectedAt.clear();
    for (std::int64_t i = 0; i <= m; ++i)
        expectedAt.push_back(at + i * step);
    auto notQuiet = [&] {
        for (Node r : run)
            unquietIn[r] = batchNo;
        return std::size_t{0};
    };
    if (!occursExactly(bytes, lo, at + m * step + xLen + margin))
        return notQuiet();
    // As the pass leaves it.
    scratch.assign(bytes, 0, static_cast<std::size_t>(at));
    expectedAt.clear();
    auto marker = [&] {
        expectedAt.push_back(static_cast<std::int64_t>(scratch.size()));
        scratch.append(o.start);
    };
    for (std::int64_t i = 0; i < m; i += 2) {
        if (i > 0)
            scratch.append(kLineBreak);
        marker();
        marker();
    }
    if (m % 2 == 0) {
        scratch.append(kLineBreak);
        marker();
    }
    const auto end = static_cast<std::int64_t>(scratch.size());
    scratch.append(bytes, static_cast<std::size_t>(at + m * step + xLen), std::string::npos);
    return occursExactly(scratch, lo, end + margin) ? run.size() : notQuiet();
}

// The segment that starts where the end marker of the site b starts, when
// only CR LF lies between (see quietRun()); kNil if none.
Node ReplaceEngine::Impl::runAfter(Node b) {
    const std::int64_t step = xLen + static_cast<std::int64_t>(kLineBreak.size());
    std::int64_t off = text.length(b);
    Node n = text.next(b);
    while (n != kNil && off < step) {
        if (text.flags(n) != 0)
            return kNil;
        off += text.length(n);
        n = text.next(n);
        ++st.examined;
    }
    return off == step ? n : kNil;
}

// Puts into bytes the text from up to before bytes before the segment b
// to after bytes past its start (less where the chunk ends); at is where
// b starts in bytes.
void ReplaceEngine::Impl::gatherBytes(Node b, std::int64_t before, std::int64_t after,
                                      std::int64_t& at) {
    Node first = b;
    std::int64_t back = 0;
    while (back < before && text.prev(first) != kNil) {
        first = text.prev(first);
        back += text.length(first);
        ++st.examined;
    }
    const std::int64_t skip = std::max<std::int64_t>(back - before, 0);
    at = back - skip;
    const auto needed = static_cast<std::size_t>(at + after);
    bytes.clear();
    for (Node n = first; n != kNil && bytes.size() < needed; n = text.next(n)) {
        std::string_view piece = text.bytes(n);
        if (n == first)
            piece.remove_prefix(static_cast<std::size_t>(skip));
        bytes.append(piece.substr(0, needed - bytes.size()));
        ++st.examined;
    }
    st.examined += bytes.size();
}

// Whether the start marker occurs in bytes, starting in [lo, hi), exactly
// at the positions in expectedAt.
bool ReplaceEngine::Impl::occursExactly(std::string_view text_, std::int64_t lo,
                                        std::int64_t hi) const {
    auto next = expectedAt.begin();
    for (std::int64_t p = lo; p < hi; ++p) {
        while (next != expectedAt.end() && *next < p)
            ++next;
        const auto at = static_cast<std::size_t>(p);
        const bool here = at < text_.size() && text_.substr(at, o.start.size()) == o.start;
        if (here != (next != expectedAt.end() && *next == p))
            return false;
    }
    return true;
}

// Whether marker occurs in bytes, starting in [lo, hi), at a and nowhere
// else but perhaps at b (the other marker's place, where both markers may
// be one text). An occurrence that would run past the bytes counts too.
bool ReplaceEngine::Impl::occursOnlyAt(std::string_view text_, std::string_view marker,
                                       std::int64_t lo, std::int64_t hi, std::int64_t a,
                                       std::int64_t b) const {
    bool seen = false;
    for (std::int64_t p = lo; p < hi; ++p) {
        const auto at = static_cast<std::size_t>(p);
        const bool here = at < text_.size() && text_.substr(at, marker.size()) == marker;
        if (p == a) {
            if (!here)
                return false;
            seen = true;
        } else if (here && p != b) {
            return false;
        }
    }
    return seen;
}

// Makes the sites of run, which start at n, sit out the passes of the
// piece CR LF from the one at time t on.
void ReplaceEngine::Impl::rest(Node n, std::uint64_t t) {
    for (Node m : run) {
        event[m] = kDormant;
        since[m] = static_cast<std::uint32_t>(t / 2);
        headOf[m] = n;
    }
    sites[n] = static_cast<std::uint32_t>(run.size());
    dormant.push_back(n);
}

// Whether every dormant site ends far enough before the start marker n, or
// starts far enough after n's stretch, that n's site and it read none of
// each other's bytes and their stretches cannot overlap, whether the pass
// has made either X+Y already or not. Then n can sit out the pass without
// waking them: nothing either of them sees changes. (Only dormant sites
// right of n are still as the segments hold them; those left of it the
// pass has made X+Y, 2 bytes shorter before their end markers.)
bool ReplaceEngine::Impl::clearOfDormant(Node n) {
    const std::int64_t stretch = xLen + yLen + 2;
    // Between two sites this far apart, what quietSite() reads of one (from
    // reach before its start marker to its end marker's end, a byte more on
    // each side where one marker starts with the other, and what markers
    // starting there take in) holds no byte of the other that the pass
    // changes: nothing from the other's CR LF on, on its left; nothing
    // before the other's end marker, on its right.
    const std::int64_t wide = o.start.starts_with(o.end) || o.end.starts_with(o.start) ? 1 : 0;
    const std::int64_t gap = std::max<std::int64_t>(reach + wide - std::min(xLen, yLen), 0);
    std::int64_t back = 0;  // how far before n the segment m starts
    for (Node m = text.prev(n); m != kNil; m = text.prev(m)) {
        back += text.length(m);
        ++st.examined;
        if (back >= stretch + gap)
            break;
        if (event[m] == kDormant)
            return false;
    }
    std::int64_t ahead = text.length(n);  // where the segment m starts after n
    for (Node m = text.next(n); m != kNil && ahead < stretch + gap; m = text.next(m)) {
        ++st.examined;
        if (event[m] == kDormant)
            return false;
        ahead += text.length(m);
    }
    return true;
}

// Counts the replacements the dormant run of sites that starts at b made by
// sitting out the passes of the piece CR LF numbered from since[b] up to
// (not including) upTo, as the plain reading makes them.
void ReplaceEngine::Impl::settle(Node b, std::uint32_t upTo) {
    const std::uint32_t from = since[b];
    if (upTo > from) {
        // Each pass makes every other site X+X and its line-break pass splits them again.
        const std::size_t perPass = sites[b] + sites[b] % 2;
        st.replacements += perPass * static_cast<std::size_t>(pieces.countFrom(toggleId, from) -
                                                              pieces.countFrom(toggleId, upTo));
    }
    event[b] = kNoEvent;
}

// Wakes the dormant sites near the start marker n before its replacement
// runs at time t, so that n sees them as the passes so far left them.
void ReplaceEngine::Impl::wakeAround(Node n, std::uint64_t t) {
    // What n's replacement reads and changes starts reach before its
    // stretch and ends reach after it; a dormant site's own reach (it is
    // CR LF longer than as X+Y) must not meet that.
    const std::int64_t site = xLen + yLen + 2 + 2 * reach;
    const std::int64_t span =
        xLen + yLen + static_cast<std::int64_t>((t & 1) != 0 ? 0 : inner[n]) + 2 * reach;
    near.clear();
    std::int64_t back = 0;  // how far before n the segment m starts
    for (Node m = text.prev(n); m != kNil; m = text.prev(m)) {
        back += text.length(m);
        ++st.examined;
        if (back >= site)
            break;
        if (event[m] == kDormant)
            near.push_back(m);
    }
    std::reverse(near.begin(), near.end());
    std::int64_t ahead = text.length(n);  // where the segment m starts after n
    for (Node m = text.next(n); m != kNil && ahead < span; m = text.next(m)) {
        ++st.examined;
        if (event[m] == kDormant)
            near.push_back(m);
        ahead += text.length(m);
    }
    // Dormant sites never overlap, so waking one leaves the others in place.
    for (Node m : near) {
        if (event[m] == kDormant)
            wake(headOf[m], n, t);
    }
}

// Brings the dormant site b up to time t, where the start marker n is
// about to be replaced: in the middle of a pass of CR LF it has made X+Y
// already when it lies left of n (or the line-break pass has run), and its
// own events at this time run in their turn.
void ReplaceEngine::Impl::wake(Node b, Node n, std::uint64_t t) {
    const auto k = static_cast<std::uint32_t>(t / 2);
    settle(b, k);
    members.clear();
    members.push_back(b);
    for (Node m = text.next(b); members.size() < sites[b]; m = text.next(m)) {
        ++st.examined;
        if (event[m] == kDormant && headOf[m] == b)
            members.push_back(m);
    }
    for (Node m : members)
        event[m] = kNoEvent;
    if (!nowToggles) {
        const std::uint64_t next = eventFor(toggleId, false, t + 1);
        for (Node m : members)
            schedule(m, next);
        return;
    }
    const bool left = text.label(b) < text.label(n);
    if ((t & 1) == 0 && !left) {
        for (Node m : members)
            schedule(m, t);  // the pass has not reached them yet
        return;
    }
    // The pass has gone past the run: every other site is X+Y now.
    fired.clear();
    for (std::size_t i = 0; i < members.size(); i += 2)
        fired.push_back(fire(members[i], 2 * static_cast<std::uint64_t>(k)));
    // The line-break pass of this piece: each X+Y waits in the batch,
    // unless that pass has gone past it already.
    if ((t & 1) != 0) {
        for (Node r : fired) {
            if (r != kNil && event[r] == t)
                fire(r, t);
        }
    }
}

}  // namespace cleftwise
