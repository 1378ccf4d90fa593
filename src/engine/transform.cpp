/*
 * Remover forwards each call to a ReplaceEngine kept in its State and keeps one flag of its own,
 * found_, which falls to false once any chunk lacks a marker. RemoveInMemory runs one Remover over
 * a buffer, slice by slice.
 */
#include "engine/transform.h"

#include <utility>

#include "engine/replace_engine.h"

namespace cleftwise {

struct Remover::State {
    State(RemovalOptions o, std::size_t maxSegments, unsigned labelGapBits)
        : engine(std::move(o), maxSegments, labelGapBits) {}
    ReplaceEngine engine;
};

Remover::Remover(RemovalOptions options, std::size_t maxSegments, unsigned labelGapBits)
    : state_(std::make_unique<State>(std::move(options), maxSegments, labelGapBits)) {}
Remover::~Remover() = default;

bool Remover::processChunk(std::string_view chunk, std::string& out) {
    bool both = state_->engine.processChunk(chunk, out);
    // found_ never rises again, so a later chunk with both markers leaves it false.
    if (!both)
        found_ = false;
    return both;
}

void Remover::processChunks(std::span<const std::string_view> chunks, std::span<std::string> outs,
                            std::span<bool> both, unsigned threads, std::size_t& done) {
    struct Found {  // the chunks done, even when a later one fails
        Remover& r;
        std::span<bool> both;
        std::size_t& done;
        // Runs on a normal return and on a throw from the engine alike, and reads only the first
        // done flags, so a chunk the engine never finished cannot change found_.
        ~Found() {
            for (std::size_t i = 0; i < done; ++i)
                r.found_ = r.found_ && both[i];
        }
    } found{*this, both, done};
    state_->engine.processChunks(chunks, outs, both, threads, done);
}

void Remover::spillPiecesTo(SpillStoreMaker maker, std::size_t bound) {
    state_->engine.spillPiecesTo(std::move(maker), bound);
}

EngineStats Remover::stats() const {
    return state_->engine.stats();
}

std::string RemoveInMemory(std::string_view input, const RemovalOptions& options,
                           std::size_t chunkSize, bool* found) {
    Remover remover(options);
    std::string out;
    out.reserve(input.size());
    // With 150000 bytes and chunkSize 65536, chunks start at 0, 65536 and 131072, and substr
    // clamps the last to 18464 bytes. An empty input runs none and found stays true.
    for (std::size_t at = 0; at < input.size(); at += chunkSize) {
        remover.processChunk(input.substr(at, chunkSize), out);
    }
    if (found)
        *found = remover.found();
    return out;
}

}  // namespace cleftwise
