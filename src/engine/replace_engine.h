// The chunk transform: collects the pieces between the markers and applies
// the replacement passes of every piece collected so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/options.h"
#include "engine/report.h"
#include "engine/spill_store.h"

namespace cleftwise {

// Replacement passes can make a chunk grow without bound (a replacement that
// recreates what it replaced, applied once per piece). A chunk whose working
// text would pass this size fails instead of exhausting memory.
inline constexpr std::size_t kMaxChunkWork = std::size_t{16} << 20;

// The working text of a chunk is held as linked segments while it has at
// most this many (four per byte of a full chunk; a chunk has at most two
// marker starts per byte, and a replacement that does not recreate markers
// adds none); past it the chunk is finished on one flat copy of its text.
inline constexpr std::size_t kMaxSegments = std::size_t{1} << 18;

// What the engine did so far, for reports and for tests that bound its work.
struct EngineStats {
    std::size_t pieces = 0;  // pieces collected
    // Occurrences that the passes replace by a different text (line-break
    // splits included; a stretch replaced by itself is no replacement).
    std::size_t replacements = 0;
    std::size_t examined = 0;     // bytes and segments looked at
    std::size_t directPairs = 0;  // isolated pairs whose changes were worked out directly
    std::size_t flatChunks = 0;   // chunks finished on a flat copy
    std::size_t handBacks = 0;    // times a flat copy went back to segments
};

class ReplaceEngine {
public:
    // maxSegments is lowered only by tests, to reach the flat finish on small
    // inputs; labelGapBits too, to make the segments' order labels run out
    // and be spread again after a few insertions (see SegmentText).
    explicit ReplaceEngine(RemovalOptions options, std::size_t maxSegments = kMaxSegments,
                           unsigned labelGapBits = 32);
    ~ReplaceEngine();
    ReplaceEngine(const ReplaceEngine&) = delete;
    ReplaceEngine& operator=(const ReplaceEngine&) = delete;

    // Transforms one chunk, appending to out; returns whether it held both markers.
    bool processChunk(std::string_view chunk, std::string& out);

    // Transforms consecutive chunks of the file on up to threads threads
    // (this one included), appending each chunk's result to its string of
    // outs and saying in both whether it held both markers: the same bytes,
    // counts and failures as processChunk() on each chunk in turn. When a
    // chunk fails, the chunks before it are done (their number is in done)
    // and its failure is thrown; later chunks are left unfinished.
    void processChunks(std::span<const std::string_view> chunks, std::span<std::string> outs,
                       std::span<bool> both, unsigned threads, std::size_t& done);

    EngineStats stats() const;
    // See Remover::spillPiecesTo().
    void spillPiecesTo(SpillStoreMaker maker, std::size_t bound = kPieceMemoryBound);

private:
    struct Impl;
    struct Threads;
    void dropThreads();
    Impl* impl_;
    Threads* threads_ = nullptr;
};

}  // namespace cleftwise
