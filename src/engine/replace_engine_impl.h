// The state of a ReplaceEngine, shared by the files of the ways a chunk can
// take (replace_engine.cpp says which one it takes); only those files
// include it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event_queue.h"
#include "engine/leftmost_heap.h"
#include "engine/options.h"
#include "engine/piece_table.h"
#include "engine/replace_engine.h"
#include "engine/segment_text.h"

namespace cleftwise {

namespace engine_detail {

inline constexpr Node kNil = SegmentText::kNil;
inline constexpr std::uint32_t kNone = PieceTable::kNone;
inline constexpr std::uint64_t kNoEvent = std::numeric_limits<std::uint64_t>::max();
// The event of a start marker that sits out the passes of the piece CR LF
// (see Impl::quietSite).
inline constexpr std::uint64_t kDormant = kNoEvent - 1;
inline constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max() / 4;
inline constexpr std::uint8_t kStartFlag = 1;
inline constexpr std::uint8_t kEndFlag = 2;
inline constexpr std::string_view kLineBreak = "\r\n";

// The sources the segments of a chunk are cut from.
enum Source : std::uint8_t { kChunk = 0, kReplaced = 1, kSplit = 2 };

// The failures of a chunk, in the words the error report shows.
std::string GrowthMessage();
std::string LostSiteMessage();

}  // namespace engine_detail

// The piece list as one chunk sees it: the pieces cut up to and including
// its own. When chunks are transformed on several threads, the table holds
// the pieces of every chunk of the batch: a text first found after the
// chunk's own pieces is no piece for it, a piece number past them is none,
// and the answers that may only say "maybe" (hasLength, mayHold) stay so.
// All of it only reads the table.
class PieceView {
public:
    explicit PieceView(const PieceTable& table) : table_(&table) {}
    // The pieces cut so far: all of the table.
    void takeAll() { limitTo(table_->size(), table_->distinct(), table_->maxLength()); }
    void limitTo(std::uint32_t pieces, std::uint32_t distinct, std::size_t maxLength) {
        size_ = pieces;
        distinct_ = distinct;
        maxLength_ = maxLength;
        whole_ = pieces == table_->size();
    }

    std::uint32_t size() const { return size_; }
    std::uint32_t distinct() const { return distinct_; }
    std::size_t maxLength() const { return maxLength_; }
    bool hasLength(std::size_t n) const { return n <= maxLength_ && table_->hasLength(n); }
    bool mayHold(std::uint64_t fingerprint) const { return table_->mayHold(fingerprint); }
    std::uint32_t find(std::string_view text) const { return own(table_->find(text)); }
    template <class Same>
    std::uint32_t find(std::uint64_t hash, std::size_t length, Same same) const {
        return own(table_->find(hash, length, same));
    }
    std::string text(std::uint32_t id) const { return table_->text(id); }
    std::uint32_t nextPiece(std::uint32_t id, std::uint32_t pos) const {
        const std::uint32_t k = table_->nextPiece(id, pos);
        return k < size_ ? k : PieceTable::kNone;
    }
    std::uint32_t countFrom(std::uint32_t id, std::uint32_t pos) const {
        if (whole_)
            return table_->countFrom(id, pos);
        return pos >= size_ ? 0 : table_->countFrom(id, pos) - table_->countFrom(id, size_);
    }
    std::uint32_t runEnd(std::uint32_t id, std::uint32_t pos) const {
        return std::min(table_->runEnd(id, pos), size_);
    }

private:
    // Ids count in order of first finding: those of the chunk's texts come first.
    std::uint32_t own(std::uint32_t id) const { return id < distinct_ ? id : PieceTable::kNone; }

    const PieceTable* table_;
    std::uint32_t size_ = 0, distinct_ = 0;
    std::size_t maxLength_ = 0;
    bool whole_ = true;
};

struct ReplaceEngine::Impl {
    using Node = engine_detail::Node;
    using Event = engine_detail::Event;

    // A segment of a window with its start, relative to a fixed point.
    struct Seg {
        Node node;
        std::int64_t start;
    };

    RemovalOptions o;
    PieceTable ownTable;  // the file's pieces, unless this Impl transforms for another
    PieceTable& table;    // where collect() appends them
    PieceView pieces{table};
    bool pieceReplacement = false;  // removeMarkers is 0 or 1
    bool lineBreak = false;
    std::string replaced;  // what X+p+Y becomes: X+T+Y, or T
    std::string split;     // what X+Y becomes with the line-break option
    std::int64_t xLen = 0, yLen = 0, reach = 0;
    std::size_t maxSegments = kMaxSegments;
    unsigned labelGapBits = 32;
    std::size_t nodesPerEdit = 0;  // most segments one replacement can add
    EngineStats st;

    // State of the chunk being transformed.
    SegmentText text;
    std::vector<std::uint64_t> event;  // per node: the time it fires, or kNoEvent
    std::vector<std::uint32_t> inner;  // per node: length of its inner text
    std::vector<std::uint32_t> since;  // per dormant node: the first pass it sat out
    std::vector<Node> headOf;          // per dormant node: the first site of its run
    // Start markers left of a replacement whose new events wait for the end
    // of the batch (see defer()): per node the batch it waits in.
    std::vector<std::uint32_t> deferredIn;
    std::vector<std::uint32_t> walkedIn;  // per node: the batch whose window last took it in
    std::vector<std::uint32_t>
        unquietIn;  // per node: the batch whose quietRun() found its run not quiet
    std::vector<Node> deferred;
    std::uint32_t batchNo = 0;
    std::vector<std::uint32_t> sites;  // per first site of a dormant run: its sites
    engine_detail::TimeQueue queue;
    std::uint32_t count = 0;                        // pieces in the list for this chunk
    std::int64_t maxLen = 0;                        // longest piece
    std::uint32_t identity = engine_detail::kNone;  // the piece whose pass changes nothing
    std::uint32_t replacementId = engine_detail::kNone,
                  lineBreakId = engine_detail::kNone;  // ids of T and of CR LF
    std::vector<std::uint64_t> power;                  // kBase^i, i <= maxLen

    // Sites X CR LF Y that sit out the passes of the piece CR LF (T empty,
    // markers kept, line breaks on): see quietSite().
    bool toggling = false;                          // the options let such sites exist
    std::uint32_t toggleId = engine_detail::kNone;  // the id of CR LF when it is a piece
    std::vector<Node> dormant;  // first sites of dormant runs (some may have woken since)
    bool sameMarkers = false;   // X = Y: sites may share their markers
    std::uint64_t now = engine_detail::kNoEvent;  // the time whose batch is running
    bool nowToggles = false;                      // now is a pass of the piece CR LF

    // The direct way for isolated pairs (see direct_pairs.cpp).
    enum class Final : std::uint8_t { Original, Replacement, LineBreak, Collapsed, Grown };
    struct Cut {  // a piece cut by collect(): start marker, end marker, text id
        std::uint32_t x, y, id;
    };
    struct Step {  // a pair's change of size at a time
        std::uint64_t time;
        std::int64_t delta;
    };
    bool directOk = false;              // the texts put in can never form markers around them
    bool sameWayOk = false;             // X = Y and the way of equal markers holds
    bool sameBreaksOk = false;          // the same with line breaks
    std::vector<std::uint32_t> segIds;  // the text id of each segment between equal markers
    std::vector<std::uint32_t>
        idSeen;  // flatInnerIds(): per id, the stamp of the last call it was in
    std::uint32_t seenStamp = 0;
    enum : std::uint8_t { kOwn, kT, kBreak };  // what a segment between equal markers holds
    std::vector<std::uint8_t> segState;        // sameMarkerBreaks(): own text, T or CR LF
    std::vector<std::uint64_t> takenAt;        // sameMarkerBreaks(): the time each last changed
    std::vector<Event> segFirst;               // sameMarkerBreaks(): first events, in order
    std::vector<Event> segQueue;               // sameMarkerBreaks(): later events, a heap
    // sameMarkerToggles(): the segments that hold CR LF form runs of
    // neighbours; each run's length is kept at both its ends.
    std::vector<std::uint32_t> runLen;
    std::size_t takesPerToggle = 0;      // a pass of CR LF takes ceil(length / 2) of each run
    std::vector<std::uint32_t> empties;  // the segments left empty, in order
    std::vector<std::uint32_t> nextEmpties, group, gone, refilled;
    std::vector<std::uint8_t> groupWasBreak;
    std::vector<Cut> cuts;
    std::vector<Step> steps;     // the pairs' changes of size, sorted by time once exact
    std::size_t stepAt = 0;      // steps applied so far
    std::int64_t bias = 0;       // the text's true size minus its size with the pairs' final texts
    std::int64_t biasStart = 0;  // bias before any step
    std::int64_t directMax = 0;  // all that the pairs' steps add
    bool exact = false;          // steps sorted and followed time by time
    // With X = CR and Y = LF, X CR LF Y is X X Y Y: every line-break pass
    // finds X+Y in the middle of each such site again, and it grows by two
    // bytes a pass (see finalOf()). Each growing pair is kept as the pass
    // it starts growing at; the bytes they add are worked out from those.
    // A piece of j CRs shortens the CRs of a grown site by j at its pass,
    // when the site has more than j of them (see grownSite()).
    struct CrPiece {
        std::uint32_t pass;    // the piece's index in the list
        std::uint32_t length;  // its CRs
    };
    bool growing = false;  // the options make sites grow
    std::vector<CrPiece> ownCrPieces;
    std::vector<CrPiece>& crPieces;       // the pieces made of CRs only, in list order
    std::vector<std::uint32_t> growFrom;  // per growing pair: its first line-break pass
    std::vector<std::int64_t> growSum;    // prefix sums of the sorted growFrom
    std::int64_t grown = 0;               // all that the growing pairs add
    std::int64_t grownSize = 0;           // the growing pairs' final sizes
    std::uint32_t grownCrs = 0;           // finalOf(): a Grown pair's final CRs
    std::uint32_t grownLfs = 0;           // and LFs
    // The way of byte runs (byte_runs.cpp): X and Y one distinct byte each,
    // T x's then y's, and sites that grow (line breaks with x = CR and y =
    // LF, or a replacement holding X+Y).
    bool runsOk = false;
    std::vector<CrPiece> ownRunPieces;
    std::vector<CrPiece>& runPieces;  // the pieces made of x's only, in list order
    std::vector<std::uint32_t> ownOtherPieces;
    std::vector<std::uint32_t>& otherPieces;  // the indices of all other pieces
    enum : std::uint8_t { kRunX, kRunY, kRunOther };
    struct ByteRun {
        std::uint8_t kind;
        std::int64_t n;  // its bytes
        std::size_t at;  // where other bytes start in runsText
    };
    using ByteRuns = std::vector<ByteRun>;
    ByteRuns byteRunList, byteRunCopy;
    std::string runsText;                 // the text the runs were taken from
    std::vector<SegmentText::Cut> marks;  // marker starts of the chunk, in order
    // Per mark: the id of the piece cut from it, while the text around it is
    // as collect() saw it; else kNone.
    std::vector<std::uint32_t> markIds;
    std::vector<std::uint32_t> knownId;  // per node: markIds of its mark, for the first evaluate()
    bool fresh = false;                  // evaluate() may take knownId
    std::string rewritten;               // the chunk with the pairs' final texts
    std::vector<SegmentText::Cut> kept;  // directPairs(): the marks left to simulate
    std::vector<std::uint32_t> keptIds;  // and their markIds

    // Scratch.
    std::vector<Seg> win;
    std::vector<std::int64_t> ends;
    std::vector<std::size_t> xs, ys;
    std::vector<std::uint8_t> want;
    std::vector<Node> batch;     // the start markers of the time that runs, in text order
    LeftmostHeap waiting{text};  // those not yet run, leftmost on top
    std::vector<Event> dueNow;   // the queue's events of the time that runs
    std::vector<Node> near, run, members, fired;
    std::vector<std::int64_t> expectedAt;
    std::string bytes, scratch, pattern;

    // With shared, the Impl transforms chunks that shared scanned: it reads
    // shared's piece list and never adds to it.
    Impl(RemovalOptions options, std::size_t segments, Impl* shared = nullptr);
    bool DirectWayHolds() const;

    void collect(std::string_view chunk);
    void findCuts(std::string_view chunk);
    void addCuts(std::string_view chunk);
    void simulate(std::string_view chunk, std::string& out);
    void flatten(std::string_view chunk, std::string& work, std::uint64_t from, bool flooded,
                 const EngineStats& before, std::string& out);
    void prepare();
    void findMarks(std::string_view text);
    enum class Direct { Done, Rest, None };
    Direct directPairs(std::string_view chunk, std::string& out);
    void findSegmentIds(std::string_view chunk);
    void sameMarkerPairs(std::string_view chunk, std::string& out);
    void sameMarkerBreaks(std::string_view chunk, std::string& out);
    void sameMarkerToggles(std::string_view chunk, std::string& out);
    std::uint64_t nextOwnEvent(std::size_t f) const;
    void ownTextPass(std::uint64_t a, std::size_t& f);
    void joinBreaks(std::uint32_t k);
    void leaveBreaks(std::uint32_t k);
    void emptiesLineBreakPass(std::uint64_t t);
    std::size_t emptiesTogglePair(std::uint64_t a, bool& changed);
    void writeSegments(std::string_view chunk, std::string& out);
    Event nextSegEvent(std::size_t& f);
    void startSteps();
    void finishDirect(std::string& out);
    Final finalOf(std::uint32_t id, bool empty, std::int64_t size);
    void grownSite(std::uint32_t from, std::uint32_t crsBefore);
    Final grownRun(std::uint32_t crs);
    void appendFinal(Final f, std::string_view own);
    void keepMark(std::size_t i, std::size_t at, std::int64_t& lastEnd);
    void forgetSteps();
    std::size_t pairEnd(std::size_t i, std::int64_t lastEnd, std::size_t& ci);
    void goExact(std::uint64_t t);
    std::int64_t lagAt(std::uint64_t t) const;
    void advanceSteps(std::uint64_t upTo, std::size_t seen);
    void checkSize(std::size_t seen, std::uint64_t t);
    void markCutIds();
    void buildSegments(std::string_view text, bool cutIds);
    std::uint64_t runEvents();
    std::uint64_t runSegments(std::uint64_t tmin, bool& anyDormant);
    bool lineBreakFloods() const;
    Node fire(Node b, std::uint64_t t);
    Seg rescan(Node before, Node r, Node after, std::int64_t rlen);
    void buildWindow(Seg edge, Node after, std::int64_t rlen);
    enum class Pick : std::uint8_t { Now, Deferred };
    void evaluate(std::uint64_t tmin, std::int64_t hi, Pick pick = Pick::Now);
    void defer(std::int64_t from);
    void flushDeferred(std::uint64_t tmin);
    bool deferredNow(Node n) const { return deferredIn[n] == batchNo; }
    std::uint64_t eventFor(std::uint32_t id, bool empty, std::uint64_t tmin) const;
    std::uint64_t hashRange(std::int64_t from, std::int64_t to);
    bool sameRange(std::int64_t from, std::string_view expected);
    void copyRange(std::int64_t from, std::size_t n, char* out);
    template <class Slice>
    bool forSlices(std::int64_t from, std::int64_t to, Slice slice);
    bool longMayBe(std::int64_t from, std::int64_t y);
    std::size_t segAt(std::int64_t pos) const;
    void cancel(Node n) { event[n] = engine_detail::kNoEvent; }
    void schedule(Node n, std::uint64_t t);
    bool quietSite(Node b);
    std::size_t quietRun(Node b);
    Node runAfter(Node b);
    void gatherBytes(Node b, std::int64_t before, std::int64_t after, std::int64_t& at);
    bool occursExactly(std::string_view bytes, std::int64_t lo, std::int64_t hi) const;
    bool occursOnlyAt(std::string_view bytes, std::string_view marker, std::int64_t lo,
                      std::int64_t hi, std::int64_t a, std::int64_t b) const;
    void rest(Node n, std::uint64_t t);
    bool clearOfDormant(Node n);
    void settle(Node b, std::uint32_t upTo);
    void wakeAround(Node n, std::uint64_t t);
    void wake(Node b, Node n, std::uint64_t t);
    void fit();
    std::uint64_t flatFinish(std::uint64_t t, std::string& work, bool mayHandBack);
    void flatInnerIds(const std::string& work, std::vector<std::uint32_t>& ids);
    void noteRunPiece(std::uint32_t pass, std::string_view text);
    bool runPassesFrom(std::uint32_t pos) const;
    void byteRuns(std::uint32_t pos, std::string& work);
    bool flatReplace(std::string& work, std::string_view from, std::string_view to,
                     std::size_t sizeLimit);
};

// The first time at or after tmin at which a start marker with this inner
// text (id, or kNone when it is no piece) is replaced.
inline std::uint64_t ReplaceEngine::Impl::eventFor(std::uint32_t id, bool empty,
                                                   std::uint64_t tmin) const {
    std::uint64_t best = engine_detail::kNoEvent;
    if (pieceReplacement && id != engine_detail::kNone && id != identity) {
        std::uint64_t k0 = (tmin + 1) / 2;
        if (k0 < count) {
            std::uint32_t k = pieces.nextPiece(id, static_cast<std::uint32_t>(k0));
            if (k != engine_detail::kNone)
                best = 2 * static_cast<std::uint64_t>(k);
        }
    }
    if (lineBreak && empty) {
        std::uint64_t tb = tmin | 1;  // the first line-break pass at or after tmin
        if (tb / 2 < count)
            best = std::min(best, tb);
    }
    return best;
}

}  // namespace cleftwise
