#include "diff/file_scan.h"

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "engine/report.h"
#include "files/byte_file.h"
#include "files/convert_file.h"
#include "files/fs.h"
#include "files/spill_file.h"
#include "files/text_chunks.h"

namespace cleftwise {

namespace {

// Plain bytes read into the buffer, as a scan reads them.
TextChunks::ReadBytes ReadWhole(ByteFile& file) {
    return [&file](char* buffer, std::size_t size, const char** data) {
        *data = buffer;
        return file.readFull(buffer, size);
    };
}

std::string SystemMessage(int err) {
    return std::generic_category().message(err);
}

[[maybe_unused]] constexpr const char* kNotRegular =
    "it is not a regular file, and a preview would take what it holds";

// Opens a file to scan; why it may not be scanned, or empty.
std::string OpenScannedFile(const std::string& inputPath, ByteFile& input) {
    // The same refusals, in the same words, as ConvertFile.
    if (std::string refusal = InputRefusal(inputPath); !refusal.empty())
        return refusal;
#ifndef _WIN32
    // Only a regular file is read, and what is not one is known from its
    // type, unopened: opening a FIFO would release a writer waiting on it,
    // whose data then is lost.
    if (struct stat st; ::stat(inputPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "Cannot read " + inputPath + ": " + kNotRegular;
#endif
    // Opened without waiting for a writer, should a FIFO have taken the
    // name since, and then refused: a preview must not take a FIFO's data
    // from its reader, nor wait for a writer that never comes.
    if (!input.openRead(inputPath, true)) {
        return "Cannot open " + inputPath + ": " +
               (input.changed()            ? std::string("it was replaced while it was opened")
                : !input.refusal().empty() ? input.refusal()
                                           : SystemMessage(errno));
    }
#ifndef _WIN32
    if (!S_ISREG(input.status().st_mode))
        return "Cannot read " + inputPath + ": " + kNotRegular;
#endif
    return OpenedInputRefusal(inputPath, input);
}

// Reads a whole file, a buffer at a time, for a NUL byte: the scan that
// ends there (binary, or failed), or none.
std::optional<FileScan> ProbeForBinary(const std::string& inputPath, std::vector<char>& buffer,
                                       const FileEncoding& unmarked) {
    ByteFile probe;
    if (!probe.openRead(inputPath, true)) {
        FileScan failed;
        failed.error = "Cannot open " + inputPath + ": " + SystemMessage(errno);
        return failed;
    }
    // An encoded file's characters, not its bytes: UTF-16 text holds NUL bytes.
    TextChunks chunks(probe, inputPath, buffer.size(), unmarked);
    while (true) {
        const char* chunk = nullptr;
        long long n;
        try {
            n = chunks.next(buffer.data(), &chunk, ReadWhole(probe));
        } catch (const Failure& f) {
            FileScan failed;
            failed.error = f.what();
            return failed;
        }
        if (n < 0) {
            FileScan failed;
            failed.error = "Cannot read " + inputPath + ": " + SystemMessage(errno);
            return failed;
        }
        if (n == 0)
            break;
        if (BinaryChunk(std::string_view(chunk, static_cast<std::size_t>(n)))) {
            FileScan binary;
            binary.binary = true;
            return binary;
        }
    }
    return std::nullopt;
}

}  // namespace

FileScan ScanFile(const std::string& inputPath, const RemovalOptions& options, HunkSink* diff,
                  const std::atomic<bool>* cancel, std::size_t chunkSize, bool skipBinary,
                  const FileEncoding& unmarked) {
    FileScan scan;
    if (chunkSize == 0)
        chunkSize = kChunkSize;

    ByteFile input;
    scan.error = OpenScannedFile(inputPath, input);
    if (!scan.error.empty())
        return scan;

    std::vector<char> buffer(chunkSize);
    // A diff is printed as it is made: a NUL byte found late would come after
    // the hunks before it. A regular file may be read twice.
    if (skipBinary && diff != nullptr && diff->wantsMore()) {
        if (std::optional<FileScan> ended = ProbeForBinary(inputPath, buffer, unmarked))
            return *ended;
    }

    Remover remover(options);
    SpillPiecesToFile(remover);
    std::optional<StreamingDiff> differ;
    if (diff != nullptr && diff->wantsMore())
        differ.emplace(*diff);
    std::string out;
    out.reserve(chunkSize + chunkSize / 4);
    bool found = true;
    bool failed = false;
    TextChunks chunks(input, inputPath, chunkSize, unmarked);
    try {
        chunks.chooseEarly();
    } catch (const Failure& f) {
        scan.error = f.what();
        return scan;
    }
    while (true) {
        if (cancel != nullptr && cancel->load()) {
            scan.cancelled = true;
            break;
        }
        const char* data = nullptr;
        long long n;
        try {
            n = chunks.next(buffer.data(), &data, ReadWhole(input));
        } catch (const Failure& f) {
            scan.error = f.what();
            failed = true;
            break;
        }
        if (n < 0) {
            scan.error = "Cannot read " + inputPath + ": " + SystemMessage(errno);
            failed = true;
            break;
        }
        const std::size_t got = static_cast<std::size_t>(n);
        if (got == 0)
            break;
        const std::string_view chunk(data, got);
        if (scan.bytesBefore == 0 && chunks.decoded() && differ)
            diff->decodedFrom(chunks.label());
        if (scan.bytesBefore == 0) {  // the first chunk: a mark goes before it
            scan.bytesBefore = chunks.mark().size();
            scan.bytesAfter = chunks.mark().size();
        }
        if (skipBinary && BinaryChunk(chunk)) {
            input.close();
            FileScan binary;
            binary.binary = true;
            return binary;
        }
        out.clear();
        bool both = true;
        try {
            both = remover.processChunk(chunk, out);
        } catch (...) {
            scan.error = DescribeCurrentException();
            failed = true;
            break;
        }
        if (!both) {
            found = false;
            AddPart(scan.partsWithoutMarkers, scan.bytesBefore, chunks.fileBytes());
        }
        scan.bytesBefore += chunks.fileBytes();
        try {
            scan.bytesAfter += chunks.inFileEncoding(out).size();
        } catch (const Failure& f) {
            scan.error = f.what();
            failed = true;
            break;
        }
        if (differ) {
            differ->feed(chunk, out);
            if (!diff->wantsMore())
                differ.reset();
        }
        if (chunks.ended())
            break;
    }
    input.close();
    scan.encoding = chunks.label();
    scan.replacements = remover.stats().replacements;
    // A failed real run answers true whatever the chunks before the failure held.
    scan.found = failed || found;
    // A scan cut short leaves its last lines unfinished, not ended.
    if (differ && !failed && !scan.cancelled)
        differ->finish();
    return scan;
}

}  // namespace cleftwise
