// The chunk transform: collects the pieces between the markers and applies
// the replacement passes of every piece collected so far.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "report.h"

namespace cleftwise {

// Replacement passes can make a chunk grow without bound (a replacement that
// recreates what it replaced, applied once per piece). A chunk whose working
// copy would pass this size fails instead of exhausting memory.
inline constexpr std::size_t kMaxChunkWork = std::size_t{16} << 20;

class ReplaceEngine {
public:
    explicit ReplaceEngine(RemovalOptions options);
    ~ReplaceEngine();
    ReplaceEngine(const ReplaceEngine&) = delete;
    ReplaceEngine& operator=(const ReplaceEngine&) = delete;

    // Transforms one chunk, appending to out; returns whether it held both markers.
    bool processChunk(std::string_view chunk, std::string& out);
    std::size_t pieceCount() const;
    // How many chunks took the pair-by-pair way and how many the general one.
    std::size_t fastChunks() const;
    std::size_t generalChunks() const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace cleftwise
