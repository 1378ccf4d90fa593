// Runs the engine once on one shape of tests/engine/engine_shapes.cpp, for
// counting its instructions under callgrind (see bench/README.md):
//
//   valgrind --tool=callgrind --toggle-collect='*RunShape*'
//            build-bench/bin/cleftwise-shape-run CSource 1048576
//
// Only RunShape is counted: building the input is left out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/transform.h"
#include "engine_shapes.h"

namespace {

[[gnu::noinline]] std::size_t RunShape(const std::string& input,
                                       const cleftwise::RemovalOptions& options) {
    return cleftwise::RemoveInMemory(input, options).size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cleftwise-shape-run SHAPE BYTES\n");
        return 2;
    }
    const std::size_t size = std::strtoul(argv[2], nullptr, 10);
    for (const auto* shapes : {&cleftwise::test::UserShapes(), &cleftwise::test::TextShapes()}) {
        for (const cleftwise::test::Shape& shape : *shapes) {
            if (std::strcmp(shape.name, argv[1]) != 0)
                continue;
            const std::string input = shape.make(size, 7);
            std::printf("%s: %zu bytes in, %zu out\n", shape.name, input.size(),
                        RunShape(input, shape.options));
            return 0;
        }
    }
    std::fprintf(stderr, "no shape named %s\n", argv[1]);
    return 1;
}
