// Google Benchmark of the removal transform on in-memory inputs.
//
// Every input is built here from a fixed seed. Stretches never cross a chunk
// boundary, never nest and never repeat unless a case says so; on such input
// the transform equals one left-to-right pass that keeps (or drops) the
// markers and replaces the text between them. Each case checks the
// transform's result against that pass once before it is timed, so a fast but
// wrong engine shows up as an error, not as a figure.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/options.h"
#include "engine/transform.h"

namespace {

using cleftwise::kChunkSize;
using cleftwise::RemovalOptions;

constexpr std::string_view kStart = "<removeme>";
constexpr std::string_view kEnd = "</removeme>";

constexpr const char* kWords[] = {
    "the",     "a",      "of",      "and",     "to",     "in",     "file",   "folder",
    "line",    "text",   "value",   "record",  "entry",  "report", "batch",  "order",
    "invoice", "draft",  "server",  "client",  "cache",  "buffer", "queue",  "window",
    "meeting", "budget", "margin",  "total",   "column", "header", "footer", "section",
    "river",   "valley", "harbour", "station", "market", "garden", "office", "quickly",
    "slowly",  "often",  "never",   "green",   "amber",  "silver", "quiet",  "plain"};

class TextMaker {
public:
    explicit TextMaker(std::uint32_t seed) : rng_(seed) {}

    std::string words(int count) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            if (i)
                s += ' ';
            s += kWords[pick(std::size(kWords))];
        }
        return s;
    }
    std::string eol() { return pick(100) < 35 ? "\r\n" : "\n"; }
    std::string ordinaryLine() {
        switch (pick(5)) {
            case 0:
                return "timeout = " + std::to_string(pick(100000)) + eol();
            case 1:
                // A lone '<' that is not a marker.
                return "    if (limit < " + std::to_string(pick(1000)) + ") stop();" + eol();
            case 2:
                return "# " + words(4 + static_cast<int>(pick(6))) + eol();
            default:
                return words(6 + static_cast<int>(pick(10))) + "." + eol();
        }
    }
    // A stretch; serial makes its text distinct, repeat gives the same text every time.
    std::string stretchLine(std::size_t serial, bool repeat) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "n%07zu ", repeat ? std::size_t{0} : serial);
        std::string body = tag + (repeat ? std::string("boilerplate to drop")
                                         : words(2 + static_cast<int>(pick(10))));
        if (!repeat && pick(5) == 0)
            body += eol() + words(1 + static_cast<int>(pick(5)));
        return words(static_cast<int>(pick(5))) + " " + std::string(kStart) + body +
               std::string(kEnd) + " " + words(static_cast<int>(pick(5))) + eol();
    }
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

private:
    std::mt19937 rng_;
};

enum class Stretches { None, Distinct, Repeated };

// Builds `chunks` chunks of exactly kChunkSize bytes. With stretches, one
// starts about every `gap` bytes and none crosses a chunk boundary.
std::string MakeInput(std::size_t chunks, Stretches kind, std::uint32_t seed,
                      std::size_t gap = 1024) {
    TextMaker maker(seed);
    std::string input;
    input.reserve(chunks * kChunkSize);
    std::size_t serial = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        std::size_t used = 0;
        std::size_t nextStretch = gap / 4 + maker.pick(gap);
        while (true) {
            std::string item;
            if (kind != Stretches::None && used >= nextStretch) {
                item = maker.stretchLine(++serial, kind == Stretches::Repeated);
                nextStretch = used + gap / 2 + maker.pick(gap);
            } else {
                item = maker.ordinaryLine();
            }
            if (used + item.size() > kChunkSize)
                break;
            input += item;
            used += item.size();
        }
        std::string pad = maker.words(static_cast<int>((kChunkSize - used) / 3 + 2));
        pad.resize(kChunkSize - used, ' ');
        if (!pad.empty())
            pad.back() = '\n';
        input += pad;
    }
    return input;
}

// The expected result on the inputs above: one pass from the left, each start
// marker paired with the next end marker.
std::string Expected(std::string_view in, const RemovalOptions& o) {
    std::string out;
    out.reserve(in.size());
    std::size_t at = 0;
    while (true) {
        std::size_t s = in.find(o.start, at);
        if (s == std::string_view::npos)
            break;
        std::size_t e = in.find(o.end, s + o.start.size());
        if (e == std::string_view::npos)
            break;
        out.append(in.substr(at, s - at));
        if (o.removeMarkers == 1) {
            out += o.replacement;
        } else {
            out += o.start;
            out +=
                (o.replacement.empty() && o.lineBreak == 1) ? std::string("\r\n") : o.replacement;
            out += o.end;
        }
        at = e + o.end.size();
    }
    out.append(in.substr(at));
    return out;
}

RemovalOptions Options(int variant) {
    RemovalOptions o;
    o.start = std::string(kStart);
    o.end = std::string(kEnd);
    switch (variant) {
        case 1:  // a replacement text
            o.replacement = "[cut]";
            break;
        case 2:  // markers removed too
            o.removeMarkers = 1;
            break;
        case 3:  // a line break between the markers left side by side
            o.lineBreak = 1;
            break;
        default:
            break;
    }
    return o;
}

// Inputs are built once per shape and checked once against Expected.
struct Case {
    std::string input;
    bool checked = false;
    bool ok = false;
};

const std::string* Prepare(benchmark::State& state, std::size_t chunks, Stretches kind,
                           int variant) {
    static std::map<std::tuple<std::size_t, Stretches, int>, Case> cases;
    Case& c = cases[{chunks, kind, variant}];
    if (c.input.empty())
        c.input = MakeInput(chunks, kind, 20261212u + static_cast<std::uint32_t>(chunks));
    if (!c.checked) {
        c.checked = true;
        RemovalOptions o = Options(variant);
        bool found = false;
        std::string got = cleftwise::RemoveInMemory(c.input, o, kChunkSize, &found);
        bool wantFound = kind != Stretches::None;
        c.ok = got == Expected(c.input, o) && found == wantFound;
    }
    if (!c.ok) {
        state.SkipWithError("the transform's result differs from the expected bytes");
        return nullptr;
    }
    return &c.input;
}

void Run(benchmark::State& state, const std::string& input, const RemovalOptions& o) {
    for (auto _ : state) {
        std::string out = cleftwise::RemoveInMemory(input, o);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
    state.SetComplexityN(static_cast<std::int64_t>(input.size()));
}

// One chunk with a stretch about every KiB.
void BM_OneChunkManyStretches(benchmark::State& state) {
    const std::string* input = Prepare(state, 1, Stretches::Distinct, 0);
    if (!input)
        return;
    Run(state, *input, Options(0));
}
BENCHMARK(BM_OneChunkManyStretches)->Unit(benchmark::kMicrosecond);

// Many chunks of distinct stretches: the piece list grows through the input,
// which is what makes re-applying every piece to every chunk quadratic.
// Bytes per second should stay flat as the input grows.
void BM_DistinctStretches(benchmark::State& state) {
    auto chunks = static_cast<std::size_t>(state.range(0));
    const std::string* input = Prepare(state, chunks, Stretches::Distinct, 0);
    if (!input)
        return;
    Run(state, *input, Options(0));
}
BENCHMARK(BM_DistinctStretches)
    ->RangeMultiplier(4)
    ->Range(4, 256)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The same stretch text over and over: a long piece list of equal pieces.
void BM_RepeatedStretch(benchmark::State& state) {
    auto chunks = static_cast<std::size_t>(state.range(0));
    const std::string* input = Prepare(state, chunks, Stretches::Repeated, 0);
    if (!input)
        return;
    Run(state, *input, Options(0));
}
BENCHMARK(BM_RepeatedStretch)->Arg(64)->Unit(benchmark::kMillisecond);

// The other options on 64 chunks (4 MiB) of distinct stretches:
// 1 a replacement text, 2 markers removed too, 3 line break.
void BM_DistinctStretchesOption(benchmark::State& state) {
    int variant = static_cast<int>(state.range(0));
    const std::string* input = Prepare(state, 64, Stretches::Distinct, variant);
    if (!input)
        return;
    Run(state, *input, Options(variant));
}
BENCHMARK(BM_DistinctStretchesOption)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// A file without markers: every chunk passes through unchanged (4 MiB).
void BM_NoMarkers(benchmark::State& state) {
    const std::string* input = Prepare(state, 64, Stretches::None, 0);
    if (!input)
        return;
    Run(state, *input, Options(0));
}
BENCHMARK(BM_NoMarkers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
