// The removal transform: one input file into one output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/options.h"
#include "engine/output_file.h"
#include "engine/replace_engine.h"
#include "engine/report.h"

namespace cleftwise {

// Input is read and transformed in chunks of this many bytes.
inline constexpr std::size_t kChunkSize = 65536;

// Transforms a stream chunk by chunk. Pieces cut in one chunk are replaced in
// every later chunk as well, so one Remover serves exactly one file.
class Remover {
public:
    // maxSegments is lowered only by tests (see ReplaceEngine).
    explicit Remover(RemovalOptions options, std::size_t maxSegments = kMaxSegments);
    ~Remover();
    Remover(const Remover&) = delete;
    Remover& operator=(const Remover&) = delete;

    // Transforms one chunk and appends the result to out. Returns whether the
    // chunk held both markers.
    bool processChunk(std::string_view chunk, std::string& out);

    // True until a chunk lacks one of the markers.
    bool found() const { return found_; }
    // Number of pieces cut so far.
    std::size_t pieceCount() const { return stats().pieces; }
    // Pieces, replacements and work done so far.
    EngineStats stats() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    bool found_ = true;
};

// Applies the transform to a whole buffer (used by tests and tools).
std::string RemoveInMemory(std::string_view input, const RemovalOptions& options,
                           std::size_t chunkSize = kChunkSize, bool* found = nullptr);

// Why a path is refused as an input before it is opened (a folder, or a
// device, which may never end), in the words of the report; empty when it
// may be opened.
std::string InputRefusal(const std::string& inputPath);

// What one conversion did.
struct ConvertCounts {
    std::size_t replacements = 0;  // as the engine counts them
    std::uint64_t bytesBefore = 0;
    std::uint64_t bytesAfter = 0;
    bool written = false;  // the output was put in place
    // The output would have replaced its own input with the same bytes: the
    // file was left exactly as it is (and not written).
    bool unchanged = false;
};

// Transforms the file at inputPath into outputPath and returns whether every
// chunk held both markers (true for an empty input). Failures are reported
// with the transform's location and step number. The output is written as
// OutputFile describes: to a temporary file that replaces the final name only
// when complete, so the input survives even when it is the output.
bool ConvertFilesFSORemove(const std::string& inputPath, const std::string& outputPath,
                           const RemovalOptions& options, ErrorReporter& reporter,
                           std::size_t chunkSize = kChunkSize,
                           const WriteOptions& write = WriteOptions(),
                           ConvertCounts* counts = nullptr);

}  // namespace cleftwise
