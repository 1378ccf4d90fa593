// Inputs shaped as users have them, for the engine's cost and exactness
// tests: stretches at random places, dense stretches, logs with stray
// markers, nested markers, markup comments, empty pieces, side-by-side
// markers with line breaks. Every input is built from a fixed seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/options.h"

namespace cleftwise::test {

struct Shape {
    const char* name;
    RemovalOptions options;
    // Builds about size bytes of this shape from seed.
    std::string (*make)(std::size_t size, std::uint32_t seed);
};

const std::vector<Shape>& UserShapes();

// Text as users have it where stretches sit close together or markers are
// equal: C comments, JSON strings, table cells, CSV fields, inline code,
// ASCII rules, many distinct pieces, a job's own output run again, X = CR
// with Y = LF, strays before side-by-side breaks, strays before dense pairs.
const std::vector<Shape>& TextShapes();

// Text of size bytes holding many distinct pieces for these options (a
// stretch every few dozen bytes), to put before a shape.
std::string DistinctPieces(const RemovalOptions& o, std::size_t size, std::uint32_t seed);

}  // namespace cleftwise::test
