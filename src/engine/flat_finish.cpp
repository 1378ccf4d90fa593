// The flat finish: a chunk's passes run literally on one flat copy of its
// text.
//
// A replacement that keeps recreating markers can fill the chunk with
// segments; past kMaxSegments the chunk is finished on a flat copy of its
// text, running only the passes whose piece occurs in it. A chunk whose
// first line-break pass alone would pass the limit (X = Y inside runs of one
// byte, rules of dashes) starts flat; once the line-break passes find no X+Y
// left to split, the flat text goes back to segments.
//
// Precondition: none. Cost: each pass run is one scan of the flat text
// (flatReplace()); only the passes that can change it are run, looked up
// again after each pass that did (flatFinish()).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/marker_search.h"
#include "engine/replace_engine_impl.h"

namespace cleftwise {

using namespace engine_detail;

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
        if (runPassesFrom(pos)) {
            byteRuns(pos, work);
            return kNoEvent;
        }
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

}  // namespace cleftwise
