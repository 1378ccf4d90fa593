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

namespace cleftwise {

namespace {

std::string SystemMessage(int err) {
    return std::generic_category().message(err);
}

[[maybe_unused]] constexpr const char* kNotRegular =
    "it is not a regular file, and a preview would take what it holds";

}  // namespace

FileScan ScanFile(const std::string& inputPath, const RemovalOptions& options, HunkSink* diff,
                  const std::atomic<bool>* cancel, std::size_t chunkSize, bool skipBinary) {
    FileScan scan;
    if (chunkSize == 0)
        chunkSize = kChunkSize;

    // The same refusals, in the same words, as ConvertFile.
    scan.error = InputRefusal(inputPath);
    if (!scan.error.empty())
        return scan;
#ifndef _WIN32
    // Only a regular file is read, and what is not one is known from its
    // type, unopened: opening a FIFO would release a writer waiting on it,
    // whose data then is lost.
    if (struct stat st; ::stat(inputPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        scan.error = "Cannot read " + inputPath + ": " + kNotRegular;
        return scan;
    }
#endif
    ByteFile input;
    // Opened without waiting for a writer, should a FIFO have taken the
    // name since, and then refused: a preview must not take a FIFO's data
    // from its reader, nor wait for a writer that never comes.
    if (!input.openRead(inputPath, true)) {
        scan.error = "Cannot open " + inputPath + ": " +
                     (input.changed() ? std::string("it was replaced while it was opened")
                      : !input.refusal().empty() ? input.refusal()
                                                 : SystemMessage(errno));
        return scan;
    }
#ifndef _WIN32
    if (!S_ISREG(input.status().st_mode)) {
        scan.error = "Cannot read " + inputPath + ": " + kNotRegular;
        return scan;
    }
#endif
    scan.error = OpenedInputRefusal(inputPath, input);
    if (!scan.error.empty())
        return scan;

    std::vector<char> buffer(chunkSize);
    // A diff is printed as it is made: a NUL byte found late would come after
    // the hunks before it. A regular file may be read twice.
    if (skipBinary && diff != nullptr && diff->wantsMore()) {
        ByteFile probe;
        if (!probe.openRead(inputPath, true)) {
            scan.error = "Cannot open " + inputPath + ": " + SystemMessage(errno);
            return scan;
        }
        while (true) {
            const long long n = probe.readFull(buffer.data(), chunkSize);
            if (n < 0) {
                scan.error = "Cannot read " + inputPath + ": " + SystemMessage(errno);
                return scan;
            }
            if (n == 0)
                break;
            if (BinaryChunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
                FileScan binary;
                binary.binary = true;
                return binary;
            }
        }
    }

    Remover remover(options);
    std::optional<StreamingDiff> differ;
    if (diff != nullptr && diff->wantsMore())
        differ.emplace(*diff);
    std::string out;
    out.reserve(chunkSize + chunkSize / 4);
    bool found = true;
    bool failed = false;
    while (true) {
        if (cancel != nullptr && cancel->load()) {
            scan.cancelled = true;
            break;
        }
        const long long n = input.readFull(buffer.data(), chunkSize);
        if (n < 0) {
            scan.error = "Cannot read " + inputPath + ": " + SystemMessage(errno);
            failed = true;
            break;
        }
        const std::size_t got = static_cast<std::size_t>(n);
        if (got == 0)
            break;
        const std::string_view chunk(buffer.data(), got);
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
            AddPart(scan.partsWithoutMarkers, scan.bytesBefore, got);
        }
        scan.bytesBefore += got;
        scan.bytesAfter += out.size();
        if (differ) {
            differ->feed(chunk, out);
            if (!diff->wantsMore())
                differ.reset();
        }
        if (got < chunkSize)
            break;
    }
    input.close();
    scan.replacements = remover.stats().replacements;
    // A failed real run answers true whatever the chunks before the failure held.
    scan.found = failed || found;
    // A scan cut short leaves its last lines unfinished, not ended.
    if (differ && !failed && !scan.cancelled)
        differ->finish();
    return scan;
}

}  // namespace cleftwise
