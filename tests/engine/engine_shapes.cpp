#include "engine_shapes.h"

#include <random>

namespace cleftwise::test {

namespace {

const char* const kWords[] = {"the",   "a",     "of",     "file",  "line",  "text",
                              "value", "entry", "report", "batch", "order", "river"};

class Maker {
public:
    explicit Maker(std::uint32_t seed) : rng_(seed) {}
    std::size_t pick(std::size_t n) { return rng_() % n; }
    std::string words(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s.append(i ? " " : "").append(kWords[pick(std::size(kWords))]);
        return s;
    }

private:
    std::mt19937 rng_;
};

std::string RandomPlaces(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        s += m.words(100 + m.pick(100)) + " <removeme>" + m.words(1 + m.pick(12)) +
             std::to_string(m.pick(5000)) + "</removeme> ";
    }
    return s;
}

std::string Dense(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        s += "<removeme>" + m.words(1 + m.pick(3)) + std::to_string(m.pick(100000)) +
             "</removeme>" + std::string(m.pick(31), "abc "[m.pick(4)]);
    }
    return s;
}

std::string LogWithStrayEnds(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    for (std::size_t line = 0; s.size() < size; ++line) {
        s += "2026-12-13 INFO request (id" + std::to_string(m.pick(1000000)) + ") took " +
             std::to_string(m.pick(999)) + "ms\n";
        if (line % 50 == 49)
            s += "stray ) here\n";
    }
    return s;
}

std::string Nested(std::size_t size, std::uint32_t) {
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i)
        s += (i % 100 == 99 ? "((" : "(") + std::to_string(i) + ") ";
    return s;
}

std::string HtmlComments(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) {
        s += "<p>" + m.words(5 + m.pick(30)) + "</p>\n";
        if (i % 3 == 0)
            s += "<!-- " + m.words(1 + m.pick(8)) + " -->\n";
        if (i % 400 == 7)
            s += "<!-- not closed\n";
    }
    return s;
}

std::string EmptyPieces(std::size_t size, std::uint32_t) {
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i)
        s += i % 100 == 50 ? "3 < 4\n" : "item <> done\n";
    return s;
}

std::string SideBySideBreaks(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    const char* const tokens[] = {"<> ", "<\r\n> ", "<a> ", "word ", "\r\n", "if x < y "};
    std::string s;
    while (s.size() < size)
        s += tokens[m.pick(std::size(tokens))];
    return s;
}

}  // namespace

const std::vector<Shape>& UserShapes() {
    static const std::vector<Shape> shapes = {
        {"RandomPlaces", {"<removeme>", "</removeme>", "", 0, 0}, RandomPlaces},
        {"DenseRemoveMarkers", {"<removeme>", "</removeme>", "-", 1, 0}, Dense},
        {"DenseLineBreak", {"<removeme>", "</removeme>", "", 0, 1}, Dense},
        {"LogWithStrayEnds", {"(", ")", "", 0, 0}, LogWithStrayEnds},
        {"Nested", {"(", ")", "", 0, 0}, Nested},
        {"HtmlComments", {"<!--", "-->", "", 1, 0}, HtmlComments},
        {"EmptyPieces", {"<", ">", "", 0, 0}, EmptyPieces},
        {"SideBySideBreaks", {"<", ">", "", 0, 1}, SideBySideBreaks},
    };
    return shapes;
}

std::string DistinctPieces(const RemovalOptions& o, std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i)
        s += m.words(2 + m.pick(4)) + " " + o.start + "p" + std::to_string(i) + o.end + "\n";
    return s;
}

}  // namespace cleftwise::test
