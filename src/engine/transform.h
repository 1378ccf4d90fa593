// The removal transform: a stream of chunks in, its result out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/options.h"
#include "engine/replace_engine.h"
#include "engine/report.h"

namespace cleftwise {

// Input is read and transformed in chunks of this many bytes.
inline constexpr std::size_t kChunkSize = 65536;

// Transforms a stream chunk by chunk. Pieces cut in one chunk are replaced in
// every later chunk as well, so one Remover serves exactly one file.
class Remover {
public:
    // maxSegments and labelGapBits are lowered only by tests (see ReplaceEngine).
    explicit Remover(RemovalOptions options, std::size_t maxSegments = kMaxSegments,
                     unsigned labelGapBits = 32);
    ~Remover();
    Remover(const Remover&) = delete;
    Remover& operator=(const Remover&) = delete;

    // Transforms one chunk and appends the result to out. Returns whether the
    // chunk held both markers.
    bool processChunk(std::string_view chunk, std::string& out);
    // Transforms consecutive chunks on up to threads threads, as
    // ReplaceEngine::processChunks() says: the same as processChunk() on each.
    void processChunks(std::span<const std::string_view> chunks, std::span<std::string> outs,
                       std::span<bool> both, unsigned threads, std::size_t& done);

    // True until a chunk lacks one of the markers.
    bool found() const { return found_; }
    // Number of pieces cut so far.
    std::size_t pieceCount() const { return stats().pieces; }
    // Pieces, replacements and work done so far.
    EngineStats stats() const;

    // Past bound bytes of distinct piece texts, the texts go to a store that
    // maker opens when the first one does (files/spill_file.h opens a
    // temporary file); until this is called they all stay in memory. A
    // failure to open or write the store comes out of processChunk() as a
    // Failure. bound is lowered only by tests.
    void spillPiecesTo(SpillStoreMaker maker, std::size_t bound = kPieceMemoryBound);

private:
    struct State;
    std::unique_ptr<State> state_;
    bool found_ = true;
};

// Applies the transform to a whole buffer (used by tests and tools).
std::string RemoveInMemory(std::string_view input, const RemovalOptions& options,
                           std::size_t chunkSize = kChunkSize, bool* found = nullptr);

}  // namespace cleftwise
