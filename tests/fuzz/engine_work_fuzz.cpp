// libFuzzer target: the engine's work, counted as it counts it for the cost
// guard (bytes and segments looked at), against what the result needs: it
// aborts when the work passes 24 times the input, the output and the pieces
// cut, plus 4 KiB for the fixed costs of a tiny file. Options under which
// the work is still known to pass that bound are left out
// (support/work_bound.h).
// Layout of a fuzz input: one byte of option bits and chunk size, then the
// start marker, end marker and replacement (each a length byte and bytes:
// at most 6 for a marker, 12 for the replacement), then the file content.
// The chunk size is 65,536 (as files are read) for a third of the values
// of the first byte, else a multiple of 16 bytes up to 432. No reference
// reading is run: engine_fuzz checks the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/transform.h"
#include "support/work_bound.h"

namespace {

constexpr std::size_t kFixedWork = 4096;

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
    const std::uint8_t bits = data[0];
    ++data;
    --size;
    cleftwise::RemovalOptions o;
    if (!Take(data, size, o.start, 6) || !Take(data, size, o.end, 6) ||
        !Take(data, size, o.replacement, 12)) {
        return 0;
    }
    if (o.start.empty() || o.end.empty())
        return 0;
    o.removeMarkers = bits % 3;
    o.lineBreak = (bits / 3) % 3;
    if (cleftwise::test::KnownBeyondTheWorkBound(o))
        return 0;
    const std::size_t step = (bits / 9) % 28;
    const std::size_t chunk = step % 3 == 0 ? cleftwise::kChunkSize : 16 * step;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    cleftwise::Remover remover(o);
    std::string out;
    bool refused = false;
    try {
        for (std::size_t at = 0; at < input.size(); at += chunk)
            remover.processChunk(input.substr(at, chunk), out);
    } catch (const cleftwise::Failure&) {
        refused = true;
    }
    const cleftwise::EngineStats s = remover.stats();
    // A refused chunk had grown to the limit, at most, before it was refused.
    const std::size_t result =
        input.size() + out.size() + s.pieces + (refused ? cleftwise::kMaxChunkWork : 0);
    if (static_cast<double>(s.examined) >
        cleftwise::test::kWorkPerResultByte * static_cast<double>(result) +
            static_cast<double>(kFixedWork)) {
        std::abort();
    }
    return 0;
}
