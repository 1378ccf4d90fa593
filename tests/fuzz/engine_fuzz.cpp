// libFuzzer target: the engine against the plain reference on arbitrary bytes.
// Layout of a fuzz input: one byte of option bits and chunk size, then the
// start marker, end marker and replacement (each a length byte and bytes),
// then the file content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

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
    if (!Take(data, size, o.start, 4) || !Take(data, size, o.end, 4) ||
        !Take(data, size, o.replacement, 4)) {
        return 0;
    }
    if (o.start.empty() || o.end.empty())
        return 0;
    // A replacement holding a marker can double the text once per piece; such
    // inputs only measure how fast the growth limit is reached.
    if (o.replacement.find(o.start) != std::string::npos ||
        o.replacement.find(o.end) != std::string::npos) {
        return 0;
    }
    o.removeMarkers = bits % 3;
    o.lineBreak = (bits / 3) % 3;
    std::size_t chunk = 1 + (bits / 9) % 28;
    std::string input(reinterpret_cast<const char*>(data), size);
    cleftwise::test::ReferenceResult ref;
    bool refGrewTooLarge = false;
    try {
        ref = cleftwise::test::ReferenceRemove(input, o, chunk);
    } catch (const std::length_error&) {
        refGrewTooLarge = true;
    }
    bool found = false;
    std::string got;
    try {
        got = cleftwise::RemoveInMemory(input, o, chunk, &found);
    } catch (const cleftwise::Failure&) {
        if (!refGrewTooLarge)
            std::abort();
        return 0;
    }
    if (refGrewTooLarge)
        std::abort();
    if (got != ref.output || found != ref.found)
        std::abort();
    return 0;
}
