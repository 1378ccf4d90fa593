// Runs the engine once on one shape of tests/engine/engine_shapes.cpp, for
// counting its instructions under callgrind (see bench/README.md):
//
//   valgrind --tool=callgrind --toggle-collect='*RunShape*'
//            build-bench/bin/cleftwise-shape-run CSource 1048576
//
// Only RunShape is counted: building the input is left out. With a third
// argument THREADS, the chunks go through processChunks() in batches of 16
// per thread, and the wall time of the transform is printed as well:
//
//   build/bin/cleftwise-shape-run MarkdownTables 16777216 2
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/transform.h"
#include "engine_shapes.h"

namespace {

[[gnu::noinline]] std::size_t RunShape(const std::string& input,
                                       const cleftwise::RemovalOptions& options, unsigned threads) {
    if (threads == 0)
        return cleftwise::RemoveInMemory(input, options).size();
    cleftwise::Remover remover(options);
    const std::size_t batch = 16 * threads;
    std::vector<std::string_view> chunks;
    std::vector<std::string> outs(batch);
    bool both[1024] = {};
    std::size_t total = 0;
    for (std::size_t at = 0; at < input.size();) {
        chunks.clear();
        for (; chunks.size() < batch && at < input.size(); at += cleftwise::kChunkSize)
            chunks.push_back(std::string_view(input).substr(at, cleftwise::kChunkSize));
        for (auto& o : outs)
            o.clear();
        std::size_t done = 0;
        remover.processChunks(chunks, std::span(outs).first(chunks.size()),
                              std::span(both, chunks.size()), threads, done);
        for (std::size_t i = 0; i < done; ++i)
            total += outs[i].size();
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: cleftwise-shape-run SHAPE BYTES [THREADS]\n");
        return 2;
    }
    const std::size_t size = std::strtoul(argv[2], nullptr, 10);
    for (const auto* shapes : {&cleftwise::test::UserShapes(), &cleftwise::test::TextShapes()}) {
        for (const cleftwise::test::Shape& shape : *shapes) {
            if (std::strcmp(shape.name, argv[1]) != 0)
                continue;
            const std::string input = shape.make(size, 7);
            const unsigned threads = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
            const auto start = std::chrono::steady_clock::now();
            const std::size_t out = RunShape(input, shape.options, threads);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::printf("%s: %zu bytes in, %zu out, %.3f s\n", shape.name, input.size(), out,
                        took.count());
            return 0;
        }
    }
    std::fprintf(stderr, "no shape named %s\n", argv[1]);
    return 1;
}
