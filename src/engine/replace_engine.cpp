// How a chunk is transformed
// --------------------------
// Every chunk that holds both markers X and Y first has its pieces cut and
// appended to the piece list (numbers 0 .. n-1 over the whole file). Then,
// for k = 0 .. n-1, pass A(k) replaces every occurrence of X+p(k)+Y, leftmost
// first and going on behind each replacement, and (with the line-break
// option) pass B(k) replaces every X+Y by X CR LF Y. Done literally that is
// one scan of the chunk per piece of the whole file so far. This engine
// simulates the passes as events instead, with the same bytes.
//
// Which way a chunk takes is decided here (simulate()); each way is a file
// of its own, with its precondition and cost at its head:
// - equal_markers.cpp: X = Y, when X cannot overlap itself, the markers are
//   kept and T holds no X (with line breaks: X not in CR LF);
// - direct_pairs.cpp: the isolated pairs, when the texts put in can form
//   no markers around them; the chunk's other start markers are simulated;
// - simulation.cpp: every other start marker, as events on linked segments
//   (quiet_sites.cpp: the sites X CR LF Y that sit out passes);
// - byte_runs.cpp: X and Y one byte each, T made of X's then Y's, sites
//   that grow, and no piece left to pass but runs of X: the text as runs
//   of the two bytes (from the start, or where the flat finish gets there);
// - flat_finish.cpp: past the segment limit, or when the first line-break
//   pass alone would pass it, the passes on a flat copy of the chunk.
// The growth limit is checked here for the segments and the pairs' steps
// (checkSize()); the flat finish checks its text as it builds it
// (flatReplace()). The marker search is in marker_search.h/.cpp, the event
// queue in event_queue.h/.cpp.

#include "engine/replace_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

ReplaceEngine::Impl::Impl(RemovalOptions options, std::size_t segments, Impl* shared)
    : o(std::move(options)),
      table(shared ? shared->table : ownTable),
      maxSegments(segments),
      crPieces(shared ? shared->crPieces : ownCrPieces),
      runPieces(shared ? shared->runPieces : ownRunPieces),
      otherPieces(shared ? shared->otherPieces : ownOtherPieces) {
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
    // Runs of two bytes stay runs of two bytes where T is x's then y's; they
    // are worth keeping as runs where sites grow.
    if (xLen == 1 && yLen == 1 && o.start != o.end) {
        const std::size_t firstY = o.replacement.find_first_not_of(o.start[0]);
        const bool runsInT = firstY == std::string::npos ||
                             o.replacement.find_first_not_of(o.end[0], firstY) == std::string::npos;
        const bool grows = lineBreak ? o.start == "\r" && o.end == "\n"
                                     : pieceReplacement && replaced.size() > 2 &&
                                           replaced.find(o.start + o.end) != std::string::npos;
        runsOk = runsInT && (pieceReplacement || lineBreak) && grows;
    }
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

// Cuts the pieces of one chunk and adds them to the piece list.
void ReplaceEngine::Impl::collect(std::string_view chunk) {
    findCuts(chunk);
    addCuts(chunk);
}

// Finds the pieces of one chunk: from each start marker to the first end
// marker after it, going on one byte past the start of that end marker. The
// marker occurrences come from xs and ys (findMarks() of the chunk).
void ReplaceEngine::Impl::findCuts(std::string_view chunk) {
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
}

// Adds the pieces of cuts, found in chunk, to the piece list, and gives
// each its text's id.
void ReplaceEngine::Impl::addCuts(std::string_view chunk) {
    const std::string& x = o.start;
    if (growing) {
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            const std::size_t from = cuts[k].x + x.size();
            if (cuts[k].y > from && chunk.find_first_not_of(x[0], from) >= cuts[k].y) {
                crPieces.push_back({static_cast<std::uint32_t>(table.size() + k),
                                    static_cast<std::uint32_t>(cuts[k].y - from)});
            }
        }
    }
    if (runsOk) {
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            const std::size_t from = cuts[k].x + x.size();
            noteRunPiece(static_cast<std::uint32_t>(table.size() + k),
                         chunk.substr(from, cuts[k].y - from));
        }
    }
    // All at once, so that the table can fetch ahead.
    table.addEach(
        cuts.size(),
        [&](std::size_t k) {
            const std::size_t from = cuts[k].x + x.size();
            return std::string_view(chunk.data() + from, cuts[k].y - from);
        },
        [&](std::size_t k, std::uint32_t id) { cuts[k].id = id; });
    pieces.takeAll();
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
    forgetSteps();
    stepAt = 0;
    bias = biasStart = 0;
    exact = false;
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
    if (runsOk && !growing && runPassesFrom(0)) {
        std::string work(chunk);
        byteRuns(0, work);
        out.append(work);
        return;
    }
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
    flatten(chunk, work, from, flooded, before, out);
}

// Finishes the chunk on work, a flat copy of its text at time from, handing
// it back to the segments where the passes allow; appends the result to out.
void ReplaceEngine::Impl::flatten(std::string_view chunk, std::string& work, std::uint64_t from,
                                  bool flooded, const EngineStats& before, std::string& out) {
    ++st.flatChunks;
    forgetSteps();
    bias = biasStart = 0;
    exact = false;
    bool anyDormant = false;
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

ReplaceEngine::ReplaceEngine(RemovalOptions options, std::size_t maxSegments, unsigned labelGapBits)
    : impl_(new Impl(std::move(options), maxSegments)) {
    impl_->text.setLabelGap(labelGapBits);
    impl_->labelGapBits = labelGapBits;
}
ReplaceEngine::~ReplaceEngine() {
    dropThreads();
    delete impl_;
}

void ReplaceEngine::spillPiecesTo(SpillStoreMaker maker, std::size_t bound) {
    impl_->table.spillTo(std::move(maker), bound);
}

EngineStats ReplaceEngine::stats() const {
    EngineStats s = impl_->st;
    s.pieces = impl_->table.size();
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
    if (impl_->table.size() == 0 || (!impl_->pieceReplacement && !impl_->lineBreak)) {
        out.append(chunk);
        return true;
    }
    impl_->simulate(chunk, out);
    return true;
}

}  // namespace cleftwise
