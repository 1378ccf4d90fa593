#include "engine_shapes.h"

#include <random>

#include "engine/transform.h"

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

// C source: "/* */" comments, a start marker inside string literals, now and
// then a long commented-out block.
std::string CSource(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) {
        if (m.pick(3) == 0)
            s += "    /* " + m.words(2 + m.pick(9)) + " */\n";
        s += "    load(\"src/*.c\", " + m.words(1) + std::to_string(i) + "); // " + m.words(2) +
             "\n";
        if (m.pick(2000) == 0) {
            s += "/*\n";
            for (std::size_t k = 0, n = 50 + m.pick(400); k < n; ++k)
                s += " * " + m.words(6) + "\n";
            s += " */\n";
        }
    }
    return s;
}

// Minified JSON on one line; every string is a stretch between two quotes.
std::string Json(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s = "[";
    while (s.size() < size) {
        s += "{\"id\":" + std::to_string(m.pick(100000)) + ",\"name\":\"" + m.words(1 + m.pick(3)) +
             "\",\"tags\":[\"" + m.words(1) + "\"" + (m.pick(3) ? ",\"\"" : "") +
             "],\"ok\":" + (m.pick(2) ? "true" : "false") + "},";
    }
    return s + "]";
}

// Markdown tables between paragraphs; cells are stretches between bars.
std::string MarkdownTables(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        s += m.words(8 + m.pick(30)) + "\n\n| " + m.words(1) + " | " + m.words(1) +
             " | note |\n|---|---:|---|\n";
        for (std::size_t r = 0, n = 2 + m.pick(20); r < n; ++r) {
            s += "| " + m.words(1 + m.pick(2)) + " | " + std::to_string(m.pick(1000)) + " | " +
                 (m.pick(4) ? m.words(2) : "") + " |\n";
        }
        s += "\n";
    }
    return s;
}

// CSV with quoted fields, some of them empty, CR LF line ends.
std::string Csv(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        s += std::to_string(m.pick(10000));
        s += ",\"" + m.words(1 + m.pick(3)) + "\",\"";
        if (m.pick(3) == 0)
            s += m.words(1);
        s += "\"," + std::to_string(m.pick(100)) + ",\"";
        if (m.pick(5) != 0)
            s += m.words(1);
        s += "\"\r\n";
    }
    return s;
}

// Markdown with inline code and fenced blocks.
std::string MarkdownCode(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        s += m.words(3 + m.pick(10)) + " `" + m.words(1) + "` " + m.words(2 + m.pick(6)) + "\n";
        if (m.pick(12) == 0)
            s += "```\nrun " + m.words(3) + "\n```\n";
    }
    return s;
}

// Prose between ASCII rules of 500 to 4000 dashes.
std::string AsciiRules(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size)
        s += m.words(5 + m.pick(40)) + "\n" + std::string(500 + m.pick(3501), '-') + "\n";
    return s;
}

// "(n) " pairs, all distinct, with "((" now and then.
std::string DistinctPairs(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i)
        s += (m.pick(300) == 0 ? "((" : "(") + std::to_string(i) + ") ";
    return s;
}

// HTML with comments, some of them empty, a few never closed.
std::string HtmlWithEmptyComments(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    for (std::size_t i = 0; s.size() < size; ++i) {
        s += "<p>" + m.words(3 + m.pick(30)) + "</p>\n";
        if (m.pick(3) == 0)
            s += "<!---->\n";
        if (m.pick(4) == 0)
            s += "<!-- " + m.words(1 + m.pick(6)) + " -->";
        if (m.pick(500) == 0)
            s += "<!-- never closed\n";
    }
    return s;
}

// The result of a first run, to be run again with the same options.
std::string Rerun(const std::string& first, const RemovalOptions& o) {
    return RemoveInMemory(first, o);
}

std::string HtmlRerun(std::size_t size, std::uint32_t seed) {
    return Rerun(HtmlWithEmptyComments(size, seed), {"<!--", "-->", "", 0, 1});
}

std::string CsvRerun(std::size_t size, std::uint32_t seed) {
    return Rerun(Csv(size, seed), {"\"", "\"", "", 0, 1});
}

// CSV as spreadsheets write it: a quote inside a quoted field is doubled
// (say ""yes""), so with X = Y = '"' stretches pair up across fields, and
// the first run leaves long stretches of '"' CR LF '"' CR LF ... whose
// segments share their markers.
std::string CsvEscaped(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        s += std::to_string(m.pick(10000)) + ",\"" + m.words(1 + m.pick(3));
        if (m.pick(4) == 0)
            s += " \"\"" + m.words(1) + "\"\"";
        s += "\"," + m.words(1) + "," + std::to_string(m.pick(100)) + ",\"";
        if (m.pick(3) != 0)
            s += m.words(1 + m.pick(2));
        s += m.pick(6) == 0 ? "\"\"\"\r\n" : "\"\r\n";
    }
    return s;
}

std::string CsvEscapedRerun(std::size_t size, std::uint32_t seed) {
    return Rerun(CsvEscaped(size, seed), {"\"", "\"", "", 0, 1});
}

// Lines of words ending in CR LF.
std::string CrLfLines(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size)
        s += m.words(2 + m.pick(12)) + "\r\n";
    return s;
}

// Windows lines of which one in about 64 ends in CR CR LF, as text that went
// through a line-end conversion twice has them.
std::string CrLfLinesSomeExtraCr(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size)
        s += m.words(2 + m.pick(12)) + (m.pick(64) == 0 ? "\r\r\n" : "\r\n");
    return s;
}

// Windows lines of which one in four ends in CR CR LF or CR CR CR LF: each
// such run of CRs grows at every line-break pass as a lone CR LF does, and
// the pieces of CRs alone shorten it.
std::string CrLfLinesManyExtraCr(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        const std::size_t extra = m.pick(4) == 0 ? 1 + m.pick(2) : 0;
        s += m.words(2 + m.pick(12)) + std::string(extra, '\r') + "\r\n";
    }
    return s;
}

// "<CR LF>" sites, about half of them behind a stray "<".
std::string StrayBeforeBreaks(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        s += m.words(1 + m.pick(5)) + (m.pick(2) ? " <" : " ") + "<\r\n>";
        if (m.pick(7) == 0)
            s += "\r\n";
    }
    return s;
}

// In every chunk thousands of stray "(" first, then "(a)" pairs.
std::string StrayOpensThenPairs(std::size_t size, std::uint32_t seed) {
    Maker m(seed);
    std::string s;
    while (s.size() < size) {
        const std::size_t block = s.size();
        s += std::string(4000 + m.pick(8000), '(');
        while (s.size() - block < 60000)
            s += m.pick(9) ? "(a) " : "(b) ";
    }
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

namespace cleftwise::test {

const std::vector<Shape>& TextShapes() {
    static const std::vector<Shape> shapes = {
        {"CSource", {"/*", "*/", "", 1, 0}, CSource},
        {"Json", {"\"", "\"", "", 0, 0}, Json},
        {"MarkdownTables", {"|", "|", "", 0, 0}, MarkdownTables},
        {"CsvLineBreak", {"\"", "\"", "", 0, 1}, Csv},
        {"MarkdownCode", {"`", "`", "", 0, 1}, MarkdownCode},
        {"AsciiRules", {"--------", "--------", "", 0, 1}, AsciiRules},
        {"DistinctPairs", {"(", ")", "", 0, 0}, DistinctPairs},
        {"HtmlRerun", {"<!--", "-->", "", 0, 1}, HtmlRerun},
        {"CsvRerun", {"\"", "\"", "", 0, 1}, CsvRerun},
        {"CsvEscapedRerun", {"\"", "\"", "", 0, 1}, CsvEscapedRerun},
        {"CrThenLf", {"\r", "\n", "", 0, 1}, CrLfLines},
        {"CrThenLfSomeExtraCr", {"\r", "\n", "", 0, 1}, CrLfLinesSomeExtraCr},
        {"CrThenLfManyExtraCr", {"\r", "\n", "", 0, 1}, CrLfLinesManyExtraCr},
        {"StrayBeforeBreaks", {"<", ">", "", 0, 1}, StrayBeforeBreaks},
        {"StrayOpensThenPairs", {"(", ")", "", 1, 0}, StrayOpensThenPairs},
    };
    return shapes;
}

}  // namespace cleftwise::test
