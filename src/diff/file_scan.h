// A run over one file that writes nothing: what the transform would make
// of it, for a dry run, a diff and the window's preview.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "diff/text_diff.h"
#include "engine/options.h"
#include "engine/transform.h"
#include "files/convert_file.h"

namespace cleftwise {

struct FileScan {
    // Every chunk held both markers (true for an empty file), as a real
    // run decides it.
    bool found = true;
    std::size_t replacements = 0;  // as the engine counts them
    std::uint64_t bytesBefore = 0;
    std::uint64_t bytesAfter = 0;
    // Why the file could not be read or transformed, in the words of the
    // real run's report; empty when it went through.
    std::string error;
    // The scan stopped early on request; the counts cover what was read.
    bool cancelled = false;
    // Binary (BinaryChunk), with skipBinary: the scan stopped there, and a
    // run leaves the file as it is.
    bool binary = false;
    // The parts (chunks) without both markers, which a run leaves as they are.
    ByteRanges partsWithoutMarkers;
    // The encoding the file was read in ("bytes": plain bytes); the diff
    // then shows its text as UTF-8.
    std::string encoding = "bytes";
};

// Reads the file chunk by chunk, as ConvertFile does, and
// transforms each chunk in memory; with a sink, the differences go to it
// while the sink wants more. Nothing is written or created. A set cancel
// flag ends the scan at the next chunk. With skipBinary a binary file
// ends the scan as soon as it is told; with a sink, the file is first read
// whole for a NUL byte, so that no part of a binary file reaches the sink.
// A file in an encoding (a UTF-16 or UTF-32 mark, or unmarked as named) is
// scanned by its characters as ConvertFile reads it; the sink sees them as
// UTF-8.
FileScan ScanFile(const std::string& inputPath, const RemovalOptions& options,
                  HunkSink* diff = nullptr, const std::atomic<bool>* cancel = nullptr,
                  std::size_t chunkSize = kChunkSize, bool skipBinary = false,
                  const FileEncoding& unmarked = FileEncoding());

}  // namespace cleftwise
