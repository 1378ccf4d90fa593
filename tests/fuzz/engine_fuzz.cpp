// libFuzzer target: the engine against the plain reference on arbitrary bytes.
// Layout of a fuzz input: one byte of option bits and chunk size, then the
// start marker, end marker and replacement (each a length byte and bytes:
// at most 6 for a marker, 12 for the replacement), then the file content.
// Each input runs three times: as the engine runs, with the gaps between
// the segments' order labels so small that they are spread again after
// almost every insertion, and with its chunks in batches on two threads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/transform.h"
#include "support/reference.h"

namespace {

bool Take(const std::uint8_t*& data, std::size_t& size, std::string& out, std::size_t maxLen) {
    if (size == 0)
        return false;
    std::size_t n = data[0] % (maxLen + 1);
    ++data;
    --size;
    if (n > size)
        return false;
    out.assign(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    std::uint8_t bits = data[0];
    ++data;
    --size;
    cleftwise::RemovalOptions o;
    if (!Take(data, size, o.start, 6) || !Take(data, size, o.end, 6) ||
        !Take(data, size, o.replacement, 12)) {
        return 0;
    }
    if (o.start.empty() || o.end.empty())
        return 0;
    // A replacement holding a marker can double the text once per piece: the
    // plain reading of a long file would take minutes to reach the engine's
    // growth limit. Such inputs are kept short, and left out when their
    // plain reading grows past 1 MiB.
    const bool recreates = o.replacement.find(o.start) != std::string::npos ||
                           o.replacement.find(o.end) != std::string::npos;
    if (recreates && size > 160)
        return 0;
    o.removeMarkers = bits % 3;
    o.lineBreak = (bits / 3) % 3;
    // The four values past 251 take whole chunks of 65,536 bytes, as files
    // under that size are read: no marker cut by a chunk's end.
    std::size_t chunk = bits >= 252 ? cleftwise::kChunkSize : 1 + (bits / 9) % 28;
    std::string input(reinterpret_cast<const char*>(data), size);
    cleftwise::test::ReferenceResult ref;
    bool refGrewTooLarge = false;
    try {
        ref = cleftwise::test::ReferenceRemove(
            input, o, chunk, recreates ? std::size_t{1} << 20 : cleftwise::kMaxChunkWork);
    } catch (const std::length_error&) {
        if (recreates)
            return 0;
        refGrewTooLarge = true;
    }
    // Relabelling with gaps of four costs a pass over the segments at almost
    // every insertion: long inputs run with the usual gaps only.
    for (unsigned gapBits : {32u, 2u}) {
        if (gapBits != 32 && size > 1024)
            break;
        cleftwise::Remover remover(o, cleftwise::kMaxSegments, gapBits);
        std::string got;
        try {
            for (std::size_t at = 0; at < input.size(); at += chunk)
                remover.processChunk(std::string_view(input).substr(at, chunk), got);
        } catch (const cleftwise::Failure&) {
            if (!refGrewTooLarge)
                std::abort();
            continue;
        }
        if (refGrewTooLarge)
            std::abort();
        if (got != ref.output || remover.found() != ref.found ||
            remover.stats().replacements != ref.replacements) {
            std::abort();
        }
    }
    // And once more with the chunks in batches of up to five on two threads.
    cleftwise::Remover remover(o);
    std::vector<std::string_view> chunks;
    for (std::size_t at = 0; at < input.size(); at += chunk)
        chunks.push_back(std::string_view(input).substr(at, chunk));
    std::string got;
    const std::size_t batch = 1 + bits % 5;
    for (std::size_t at = 0; at < chunks.size(); at += batch) {
        const std::size_t n = std::min(batch, chunks.size() - at);
        std::vector<std::string> outs(n);
        bool both[5] = {};
        std::size_t done = 0;
        try {
            remover.processChunks(std::span(chunks).subspan(at, n), outs, std::span(both, n), 2,
                                  done);
        } catch (const cleftwise::Failure&) {
            if (!refGrewTooLarge)
                std::abort();
            return 0;
        }
        for (const std::string& out : outs)
            got += out;
    }
    if (refGrewTooLarge || got != ref.output || remover.found() != ref.found ||
        remover.stats().replacements != ref.replacements) {
        std::abort();
    }
    return 0;
}
