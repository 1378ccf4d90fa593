// A deliberately plain reading of the removal algorithm, step by step, with
// 1-based positions and whole-string copies. The engine must give the same
// bytes; this one is only ever used to check it.
#pragma once

#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/replace_engine.h"

namespace cleftwise::test {

struct ReferenceResult {
    std::string output;
    bool found = true;
    std::vector<std::string> pieces;
    // Occurrences replaced by a different text, over every pass of every chunk.
    std::size_t replacements = 0;
};

// Throws std::length_error when a chunk grows past maxWork bytes (the
// engine's limit unless a caller asks for less, to keep a check quick).
ReferenceResult ReferenceRemove(const std::string& input, const RemovalOptions& options,
                                std::size_t chunkSize, std::size_t maxWork = kMaxChunkWork);
// The same over chunks already cut (an encoded file's, by its characters).
ReferenceResult ReferenceRemoveChunks(const std::vector<std::string>& chunks,
                                      const RemovalOptions& options,
                                      std::size_t maxWork = kMaxChunkWork);

}  // namespace cleftwise::test
