// One input file through the removal transform into one output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/options.h"
#include "engine/report.h"
#include "engine/transform.h"
#include "files/output_file.h"

namespace cleftwise {

// Why a path is refused as an input before it is opened (a folder, or a
// device, which may never end), in the words of the report; empty when it
// may be opened.
std::string InputRefusal(const std::string& inputPath);

class ByteFile;

// What WriteOptions::skipBinary looks at, as ripgrep decides: a NUL byte
// anywhere in a file makes it binary. It is found while the file is read,
// so a file found binary late is left as it was, nothing written for it.
// True when the chunk holds a NUL byte.
bool BinaryChunk(std::string_view chunk);

// Why an input that is open is refused, in the words of the report: a file
// on /proc or /sys, which may wait for ever for data or never end; empty
// when it may be read.
std::string OpenedInputRefusal(const std::string& inputPath, const ByteFile& input);

// Byte ranges of a file, first and last byte, in order; neighbours merged.
using ByteRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Adds the part of `size` bytes (more than 0) from `at` to the ranges, which
// all lie before it.
void AddPart(ByteRanges& ranges, std::uint64_t at, std::uint64_t size);

// What one conversion did.
struct ConvertCounts {
    std::size_t replacements = 0;  // as the engine counts them
    std::uint64_t bytesBefore = 0;
    std::uint64_t bytesAfter = 0;
    bool written = false;  // the output was put in place
    // ... or rather handed to WriteOptions::batch, which puts it in place
    // or reports why it could not.
    bool held = false;
    // The output would have replaced its own input with the same bytes: the
    // file was left exactly as it is (and not written).
    bool unchanged = false;
    // Left as it was, unwritten: binary, with WriteOptions::skipBinary.
    bool binary = false;
    // The parts (chunks) that lacked a marker and were left as they were.
    ByteRanges partsWithoutMarkers;
    // The encoding the file was read and written in ("bytes" for plain bytes).
    std::string encoding = "bytes";
    // Left unwritten, unreported: a read waited for data and gave up as
    // WriteOptions::giveUpWaiting asked.
    bool abandoned = false;
};

// Transforms the file at inputPath into outputPath and returns whether every
// chunk held both markers (true for an empty input). Failures are reported
// with the transform's location and step number. The output is written as
// OutputFile describes: to a temporary file that replaces the final name only
// when complete, so the input survives even when it is the output.
bool ConvertFile(const std::string& inputPath, const std::string& outputPath,
                 const RemovalOptions& options, ErrorReporter& reporter,
                 std::size_t chunkSize = kChunkSize, const WriteOptions& write = WriteOptions(),
                 ConvertCounts* counts = nullptr);

}  // namespace cleftwise
