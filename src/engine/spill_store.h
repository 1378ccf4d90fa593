// Where the piece list keeps the texts that no longer fit in its bound of
// memory. The engine opens no file of its own: the file layer gives it an
// unlinked temporary file (files/spill_file.h), tests a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace cleftwise {

// The piece list holds at most this many bytes of its texts in memory (the
// bytes it has reserved for them); the texts past it go to a SpillStore.
inline constexpr std::size_t kPieceMemoryBound = std::size_t{64} << 20;

// Bytes appended at the end, read back from anywhere.
class SpillStore {
public:
    virtual ~SpillStore() = default;
    // Appends the bytes after those appended before. Throws Failure when
    // they cannot be kept.
    virtual void append(std::string_view bytes) = 0;
    // Reads n bytes from offset, all appended before, into to. Throws Failure
    // when they cannot be read. Several threads may read at once, while no
    // thread appends.
    virtual void read(std::uint64_t offset, std::size_t n, char* to) const = 0;
};

// Opens a store when the piece list first needs one; throws Failure when
// none can be made.
using SpillStoreMaker = std::function<std::unique_ptr<SpillStore>()>;

}  // namespace cleftwise
