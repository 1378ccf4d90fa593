// The transform on small inputs: worked examples with known outputs, and
// random inputs checked against the plain reference reading.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "engine_shapes.h"
#include "support/reference.h"

namespace cleftwise {
namespace {

using test::ReferenceRemove;

struct Case {
    const char* name;
    std::string input;
    std::string x, y, t;
    int removeMarkers;
    int lineBreak;
    std::string expected;
    bool found;
};

const std::string kRain = "The rain in Spain falls mainly on the plain.";

std::vector<Case> WorkedExamples() {
    return {
        {"RainMarkersKept", kRain, "p", "n", "", 0, 0, "The rain in Spn falls mainly on the pn.",
         true},
        {"RainMarkersRemoved", kRain, "p", "n", "", 1, 0, "The rain in S falls mainly on the .",
         true},
        {"RainReplaced", kRain, "p", "n", "-", 0, 0, "The rain in Sp-n falls mainly on the p-n.",
         true},
        {"RainLineBreak", kRain, "p", "n", "", 0, 1,
         "The rain in Sp\r\nn falls mainly on the p\r\nn.", true},
        {"RainIndeterminateLeavesPieces", kRain, "p", "n", "", 2, 0, kRain, true},
        {"EqualMarkersPairFromLeft", "a#b#x#d#e", "#", "#", "", 0, 0, "a##x##e", true},
        // "##" occurs at 0 and at 1; one pass takes the leftmost and goes on behind it.
        {"OverlappingOccurrencesLeftmostFirst", "###", "#", "#", "-", 0, 0, "#-##", true},
        {"NestedTakesFirstEnd", "a(b(c)d)e", "(", ")", "", 0, 0, "a()d)e", true},
        {"EndBeforeStartOnly", "a)b(c", "(", ")", "", 0, 0, "a)b(c", true},
        {"StrayEndThenUnmatchedStart", "(a) b) x (d", "(", ")", "", 0, 0, "() b) x (d", true},
        {"ResumeInsideEndMarker", "b1ab2ab", "b", "ab", "", 0, 0, "babab", true},
        {"SamePieceTwice", "<a> x <a>", "<", ">", "", 0, 0, "<> x <>", true},
        {"EveryOccurrenceCounts", "[a] [[a]", "[", "]", "", 0, 0, "[] [[]", true},
        {"SideBySideLineBreak", "x<>y", "<", ">", "", 0, 1, "x<\r\n>y", true},
        {"MarkersRemovedWithText", "a(b)z", "(", ")", "-", 1, 0, "a-z", true},
        {"NoMarkers", "plain text\r\n", "(", ")", "", 0, 0, "plain text\r\n", false},
        {"EmptyInput", "", "(", ")", "", 0, 0, "", true},
        {"LineBreakOffValueTwo", "x<>y", "<", ">", "", 0, 2, "x<>y", true},
        {"MultiByteMarkersAndBinary", std::string("a\0<<\xff\n\xc3(\r>>z", 13), "<<", ">>",
         "\xe2\x80\x94", 0, 0, std::string("a\0<<\xe2\x80\x94>>z", 11), true},
        {"MarkersWithNewlines", "a\r\nSTART\r\nbody\r\nEND\r\nb", "\r\nSTART", "END\r\n", "", 1, 0,
         "ab", true},
    };
}

TEST(TransformWorkedExamples, GiveTheKnownOutputs) {
    for (const Case& c : WorkedExamples()) {
        SCOPED_TRACE(c.name);
        RemovalOptions o{c.x, c.y, c.t, c.removeMarkers, c.lineBreak};
        bool found = false;
        EXPECT_EQ(RemoveInMemory(c.input, o, kChunkSize, &found), c.expected);
        EXPECT_EQ(found, c.found);
        auto ref = ReferenceRemove(c.input, o, kChunkSize);
        EXPECT_EQ(ref.output, c.expected) << "reference disagrees";
        EXPECT_EQ(ref.found, c.found);
    }
}

TEST(TransformWorkedExamples, CollectsTheExpectedPieces) {
    RemovalOptions o{"p", "n", "", 0, 0};
    EXPECT_EQ(ReferenceRemove(kRain, o, kChunkSize).pieces,
              (std::vector<std::string>{"ai", "lai"}));
    o = {"b", "ab", "", 0, 0};
    EXPECT_EQ(ReferenceRemove("b1ab2ab", o, kChunkSize).pieces,
              (std::vector<std::string>{"1", "2"}));
    Remover remover({"[", "]", "", 0, 0});
    std::string out;
    remover.processChunk("[a] [[a]", out);
    EXPECT_EQ(remover.pieceCount(), 2u);
}

TEST(TransformChunks, BoundariesDecideWhatIsSeen) {
    RemovalOptions o{"<", ">", "", 0, 0};
    // A pair split by the boundary is not matched, and the chunk holding one
    // marker only turns the result false.
    bool found = true;
    EXPECT_EQ(RemoveInMemory("ab<cd>e<fg>h", o, 9, &found), "ab<>e<fg>h");
    EXPECT_FALSE(found);
    // A piece cut in an early chunk is applied to later chunks first: "<<a>"
    // alone would lose "<a" whole, but the earlier piece "a" turns it into "<<>".
    EXPECT_EQ(RemoveInMemory("<a>.<<a>", o, 4, &found), "<>.<<>");
    EXPECT_TRUE(found);
    EXPECT_EQ(RemoveInMemory("<<a>", o, 4, &found), "<>");
    // Exactly one chunk and one chunk plus one byte.
    std::string big(kChunkSize - 3, 'x');
    std::string in = "<" + big + "a>";
    ASSERT_EQ(in.size(), kChunkSize);
    EXPECT_EQ(RemoveInMemory(in, o, kChunkSize, &found), "<>");
    EXPECT_TRUE(found);
    EXPECT_EQ(RemoveInMemory(in + "z", o, kChunkSize, &found), "<>z");
    EXPECT_FALSE(found) << "the one-byte second chunk holds no marker";
}

// The random tests below give the segments' order labels gaps of four in
// one case of three, so that labels are spread again after almost every
// insertion instead of after some 32 at one place; the order of the start
// markers waiting in a pass must survive that.
unsigned LabelGapBits(int iter) {
    return iter % 3 == 0 ? 2 : 32;
}

// Random inputs over tiny alphabets, where markers overlap, nest, repeat and
// straddle chunk boundaries, checked byte for byte against the reference.
TEST(TransformRandom, EqualsTheReference) {
    std::mt19937 gen(20261212);
    const std::vector<std::string> alphabets = {"ab", "abc", "ab<>", "a\r\n", "xyz#"};
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    auto word = [&](const std::string& alpha, int minLen, int maxLen) {
        std::string w;
        int n = pick(minLen, maxLen);
        for (int i = 0; i < n; ++i)
            w += alpha[static_cast<std::size_t>(pick(0, int(alpha.size()) - 1))];
        return w;
    };
    int compared = 0;
    for (int iter = 0; iter < 6000; ++iter) {
        const std::string& alpha =
            alphabets[static_cast<std::size_t>(pick(0, int(alphabets.size()) - 1))];
        RemovalOptions o;
        o.start = word(alpha, 1, 3);
        o.end = pick(0, 4) == 0 ? o.start : word(alpha, 1, 3);
        o.replacement = word(alpha, 0, 3);
        o.removeMarkers = pick(0, 2);
        o.lineBreak = pick(0, 2);
        std::string input = word(alpha, 0, 120);
        std::size_t chunk = static_cast<std::size_t>(pick(0, 3) == 0 ? 200 : pick(1, 24));
        auto ref = ReferenceRemove(input, o, chunk);
        bool found = false;
        std::string got = RemoveInMemory(input, o, chunk, &found);
        ASSERT_EQ(got, ref.output)
            << "input=" << input << " x=" << o.start << " y=" << o.end << " t=" << o.replacement
            << " c10=" << o.removeMarkers << " c2=" << o.lineBreak << " chunk=" << chunk;
        ASSERT_EQ(found, ref.found);
        ++compared;
    }
    EXPECT_EQ(compared, 6000);
}

// Many chunks whose stretches are mostly distinct, with some repeats: the
// piece list grows long and pieces from early chunks recur later.
TEST(TransformRandom, LongPieceListsEqualTheReference) {
    std::mt19937 gen(7);
    for (int iter = 0; iter < 40; ++iter) {
        RemovalOptions o{"<rm>", "</rm>", iter % 3 == 0 ? "" : "T", iter % 2, (iter / 2) % 2};
        std::string input;
        for (int i = 0; i < 300; ++i) {
            input += "line " + std::to_string(i) + "\r\n";
            int id = static_cast<int>(gen() % 120);
            if (gen() % 7 == 0)
                input += "<rm></rm>";
            input += "<rm>" + std::to_string(id) + "</rm>";
            if (gen() % 11 == 0)
                input += "<rm>T</rm><rm>\r\n</rm>";
        }
        std::size_t chunk = 37 + static_cast<std::size_t>(gen() % 200);
        auto ref = ReferenceRemove(input, o, chunk);
        bool found = false;
        ASSERT_EQ(RemoveInMemory(input, o, chunk, &found), ref.output) << "iter " << iter;
        ASSERT_EQ(found, ref.found);
    }
}

// Inputs built from whole markers, the replacement, line breaks and filler,
// so that stretches nest, stand side by side and recreate each other; checked
// against the reference with segments held as usual and with so few allowed
// that chunks are finished on a flat copy mid-way.
TEST(TransformRandom, MarkerTokenInputsEqualTheReferenceOnBothWays) {
    std::mt19937 gen(42);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const std::vector<std::pair<std::string, std::string>> markers = {
        {"<", ">"}, {"<rm>", "</rm>"}, {"ab", "ba"}, {"[[", "]"}, {"#", "#"}};
    std::size_t flat = 0, replacements = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        const auto& [x, y] = markers[pick(markers.size())];
        const std::vector<std::string> ts = {"", "T", "\r\n", x, y + x, "q"};
        RemovalOptions o{x, y, ts[pick(ts.size())], static_cast<int>(pick(3)),
                         static_cast<int>(pick(2))};
        const std::vector<std::string> fill = {"a", "b", "zz", "\r\n", "", o.replacement};
        std::string input;
        std::size_t n = 1 + pick(40);
        for (std::size_t i = 0; i < n; ++i) {
            input += fill[pick(fill.size())];
            if (pick(10) < 6) {
                input += x + fill[pick(fill.size())] + y;
            } else if (pick(4) == 0) {
                input += pick(2) ? x : y;
            }
        }
        std::size_t chunk = 8 + pick(60);
        auto ref = ReferenceRemove(input, o, chunk);
        Remover remover(o, iter % 2 == 0 ? kMaxSegments : 4 + pick(12), LabelGapBits(iter));
        std::string got;
        for (std::size_t at = 0; at < input.size(); at += chunk) {
            remover.processChunk(std::string_view(input).substr(at, chunk), got);
        }
        ASSERT_EQ(got, ref.output)
            << "input=" << input << " x=" << x << " y=" << y << " t=" << o.replacement
            << " c10=" << o.removeMarkers << " c2=" << o.lineBreak << " chunk=" << chunk
            << " iter=" << iter;
        ASSERT_EQ(remover.found(), ref.found);
        flat += remover.stats().flatChunks;
        replacements += remover.stats().replacements;
    }
    // Both ways must have been compared many times for this test to mean anything.
    EXPECT_GT(flat, 1000u);
    EXPECT_GT(replacements, 10000u);
}

// Random inputs weighted towards what is hard to get right: markers where
// one is a prefix, suffix or part of the other, equal markers, nested and
// stray markers, pairs with nothing or a byte or two between them, T that
// holds or completes a marker, every option value, tiny chunks, and few
// segments allowed (so that chunks are finished on a flat copy).
TEST(TransformRandom, OverlappingNestedAndStrayMarkersEqualTheReference) {
    std::mt19937 gen(8);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const std::vector<std::pair<std::string, std::string>> markers = {
        {"(", ")"},  {"<", ">"},   {"#", "#"},    {"ab", "b"},     {"b", "ab"},    {"a", "aa"},
        {"aa", "a"}, {"xy", "yx"}, {"aba", "ab"}, {"<!--", "-->"}, {"ab", "abab"}, {"aa", "aa"}};
    std::size_t direct = 0, flat = 0, simulated = 0;
    for (int iter = 0; iter < 12000; ++iter) {
        const auto& [x, y] = markers[pick(markers.size())];
        const std::vector<std::string> ts = {"",
                                             "T",
                                             x,
                                             y,
                                             x + y,
                                             y + x,
                                             x + "q" + y,
                                             "\r\n",
                                             "-",
                                             x.substr(0, 1),
                                             y.substr(y.size() - 1)};
        RemovalOptions o{x, y, ts[pick(ts.size())], static_cast<int>(pick(3)),
                         static_cast<int>(pick(3))};
        const std::string alpha = "ab()<>#xy-!\r\n";
        const std::vector<std::string> tokens = {x,
                                                 y,
                                                 x,
                                                 y,
                                                 "a",
                                                 "b",
                                                 "",
                                                 "q",
                                                 o.replacement,
                                                 x + y,
                                                 std::string(1, alpha[pick(alpha.size())])};
        std::string input;
        for (std::size_t i = pick(60); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(4) == 0 ? 1000 : 1 + pick(30);
        test::ReferenceResult ref;
        bool refFailed = false;
        try {
            ref = ReferenceRemove(input, o, chunk);
        } catch (const std::length_error&) {
            refFailed = true;  // a replacement recreating markers passed the growth limit
        }
        Remover remover(o, pick(2) ? kMaxSegments : 3 + pick(20), LabelGapBits(iter));
        std::string got;
        bool failed = false;
        try {
            for (std::size_t at = 0; at < input.size(); at += chunk)
                remover.processChunk(std::string_view(input).substr(at, chunk), got);
        } catch (const Failure&) {
            failed = true;
        }
        ASSERT_EQ(failed, refFailed)
            << "input=" << input << " x=" << x << " y=" << y << " t=" << o.replacement;
        if (failed)
            continue;
        ASSERT_EQ(got, ref.output)
            << "input=" << input << " x=" << x << " y=" << y << " t=" << o.replacement
            << " c10=" << o.removeMarkers << " c2=" << o.lineBreak << " chunk=" << chunk;
        ASSERT_EQ(remover.found(), ref.found);
        const EngineStats st = remover.stats();
        // Dry runs and summaries report this count: every occurrence that a
        // pass replaces by a different text, also where the direct way
        // skipped the passes.
        ASSERT_EQ(st.replacements, ref.replacements)
            << "input=" << input << " x=" << x << " y=" << y << " t=" << o.replacement
            << " c10=" << o.removeMarkers << " c2=" << o.lineBreak << " chunk=" << chunk;
        direct += st.directPairs;
        flat += st.flatChunks;
        simulated += st.replacements;
    }
    // Each way must have been compared many times for this test to mean anything.
    EXPECT_GT(direct, 1000u);
    EXPECT_GT(flat, 1000u);
    EXPECT_GT(simulated, 10000u);
}

// Runs input through a Remover, chunk by chunk, and through the reference:
// both refuse the growth, or both give the same bytes and the same count of
// replacements.
::testing::AssertionResult SameAsReference(const std::string& input, const RemovalOptions& o,
                                           std::size_t chunk, std::size_t maxSegments,
                                           unsigned labelGapBits, EngineStats* stats = nullptr) {
    test::ReferenceResult ref;
    bool refFailed = false;
    try {
        ref = ReferenceRemove(input, o, chunk);
    } catch (const std::length_error&) {
        refFailed = true;
    }
    Remover remover(o, maxSegments, labelGapBits);
    std::string got;
    bool failed = false;
    try {
        for (std::size_t at = 0; at < input.size(); at += chunk)
            remover.processChunk(std::string_view(input).substr(at, chunk), got);
    } catch (const Failure&) {
        failed = true;
    }
    if (stats != nullptr)
        *stats = remover.stats();
    if (failed == refFailed &&
        (failed || (got == ref.output && remover.stats().replacements == ref.replacements)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (failed != refFailed
                   ? "failed " + std::to_string(failed) + ", reference " + std::to_string(refFailed)
                   : "got " + got + ", reference " + ref.output + ", " +
                         std::to_string(remover.stats().replacements) +
                         " replacements, reference " + std::to_string(ref.replacements))
           << "; input=" << input << " x=" << o.start << " y=" << o.end << " t=" << o.replacement
           << " c10=" << o.removeMarkers << " c2=" << o.lineBreak << " chunk=" << chunk;
}

// Line-break sites with one marker for both ends sit side by side and
// share their markers ("|\r\n|\r\n|"): a pass of the piece CR LF takes
// every other site of such a run, and runs grow, split and meet as the
// passes go. Inputs made of those runs, checked with their replacement
// counts against the reference.
TEST(TransformRandom, RunsOfSitesSharingTheirMarkersEqualTheReference) {
    std::mt19937 gen(4242);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const std::vector<std::string> markers = {"\"", "|", "--", "ab", "aa", "\r", "\n", "a\r"};
    for (int iter = 0; iter < 3000; ++iter) {
        const std::string m = markers[pick(markers.size())];
        RemovalOptions o{m, pick(6) == 0 ? markers[pick(markers.size())] : m,
                         pick(8) == 0 ? "x" : "", pick(8) == 0 ? 1 : 0, pick(8) == 0 ? 0 : 1};
        const std::vector<std::string> tokens = {
            m,   "\r\n", m + "\r\n" + m, m + "\r\n", ",",  "x", m + m, "a",
            "b", "-",    "\r",           "\n",       o.end};
        std::string input;
        for (std::size_t i = pick(80); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(3) == 0 ? 65536 : 1 + pick(30);
        const std::size_t segments = pick(4) == 0 ? 40 : kMaxSegments;
        ASSERT_TRUE(SameAsReference(input, o, chunk, segments, LabelGapBits(iter)));
    }
}

// Equal markers over runs of neighbouring stretches that share them: quoted
// fields, table cells, code spans, with and without line breaks between
// markers left side by side. Replacements that put the marker back in
// (T holding X) and markers that overlap themselves ("--", "aba") are
// among them, and the counts of replacements must agree too.
TEST(TransformRandom, EqualMarkersSharedByNeighboursEqualTheReference) {
    std::mt19937 gen(1213);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const std::vector<std::string> markers = {"\"", "|", "ab", "--", "aba", "\r"};
    const std::vector<std::string> replacements = {"", "", "x", "a", "\r\n", "xyzw", "\"", "ab"};
    for (int iter = 0; iter < 10000; ++iter) {
        const std::string m = markers[pick(markers.size())];
        const RemovalOptions o{m, m, replacements[pick(replacements.size())], pick(10) == 0 ? 1 : 0,
                               pick(2) == 0 ? 1 : 0};
        // CR LF is kept rare: once it is a piece, line-break sites toggle.
        const std::vector<std::string> tokens = {m,
                                                 m,
                                                 m + m,
                                                 "a",
                                                 "b",
                                                 ",",
                                                 "xx",
                                                 "a" + m + "a",
                                                 "\n",
                                                 "\r",
                                                 pick(10) == 0 ? "\r\n" : "y",
                                                 o.replacement};
        std::string input;
        for (std::size_t i = pick(70); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(3) == 0 ? 65536 : 1 + pick(30);
        ASSERT_TRUE(SameAsReference(input, o, chunk, kMaxSegments, LabelGapBits(iter)));
    }
}

// Equal markers with T empty and line breaks, where CR LF is a piece: a
// segment holding CR LF goes empty and back at every pass of that piece,
// runs of such segments share their markers, and empty segments beside
// them (X X X, or one just emptied) change what the next pair of passes
// does. Long inputs in small chunks carry many CR LF pieces into later
// chunks.
TEST(TransformRandom, EqualMarkersAroundCrLfPiecesEqualTheReference) {
    std::mt19937 gen(1215);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const std::vector<std::string> markers = {"\"", "|", "ab", "\"\""};
    const std::string crlf = "\r\n";
    for (int iter = 0; iter < 15000; ++iter) {
        const std::string m = markers[pick(markers.size())];
        const RemovalOptions o{m, m, pick(8) == 0 ? "x" : "", 0, 1};
        const std::vector<std::string> tokens = {
            m,   m,   m,   m + m, m + crlf + m, crlf,     crlf,     "a",
            "b", ",", "q", "\r",  "\n",         m + crlf, crlf + m, m + m + m};
        std::string input;
        for (std::size_t i = pick(4) == 0 ? pick(400) : pick(60); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(3) == 0 ? 65536 : 1 + pick(40);
        ASSERT_TRUE(
            SameAsReference(input, o, chunk, pick(4) == 0 ? 40 : kMaxSegments, LabelGapBits(iter)));
    }
}

// Sites X CR LF Y with T empty and line breaks, next to stray start and
// end markers and to each other at every distance up to a few bytes beyond
// the markers' reach: the sites that sit out the passes of the piece CR LF
// and their neighbours, which may read or overlap them, left and right.
TEST(TransformRandom, LineBreakSitesBesideStrayMarkersEqualTheReference) {
    std::mt19937 gen(3737);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const std::vector<std::pair<std::string, std::string>> markers = {
        {"<!--", "-->"}, {"ab", "cd"}, {"ab", "ba"}, {"<", ">"},  {"a", "aa"}, {"aa", "a"},
        {"xy", "yx"},    {"ab", "b"},  {"b", "ab"},  {"-", "->"}, {"ab", "a"}};
    for (int iter = 0; iter < 8000; ++iter) {
        const auto& [x, y] = markers[pick(markers.size())];
        const RemovalOptions o{x, y, pick(10) == 0 ? "q" : "", pick(10) == 0 ? 1 : 0, 1};
        const std::string site = x + "\r\n" + y;
        const std::vector<std::string> tokens = {
            site,  site,  site,  x + site, site + y, x,           y,
            " ",   "  ",  "   ", "q",      x + "\r", "\n",        "\r\n",
            x + y, y + x, "-",   x + x,    y + y,    site + site, x + "\r\n"};
        std::string input;
        for (std::size_t i = 1 + (pick(4) == 0 ? pick(300) : pick(40)); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(3) == 0 ? kChunkSize : 1 + pick(50);
        ASSERT_TRUE(
            SameAsReference(input, o, chunk, pick(4) == 0 ? 40 : kMaxSegments, LabelGapBits(iter)));
    }
}

// X = CR and Y = LF with line breaks: every line-break pass grows each site
// X X Y Y by a CR and an LF around its middle, and the pass of a piece made
// of CRs only ("\r\r\n" cuts the piece "\r") takes CRs off the grown sites
// again. Inputs of such lines, stray CRs and LFs and other bytes.
TEST(TransformRandom, GrowingCrLfSitesAndPiecesOfCrsEqualTheReference) {
    std::mt19937 gen(1216);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const RemovalOptions o{"\r", "\n", "", 0, 1};
    const std::vector<std::string> tokens = {"\r\n",  "\r\n",    "\r\n",  "\r\r\n", "\r\r\r\n",
                                             "\r",    "\n",      "a",     "\n\r",   "\r\r",
                                             "b\r\n", "\r\na\n", "\r\r\r"};
    for (int iter = 0; iter < 3000; ++iter) {
        std::string input;
        for (std::size_t i = 1 + pick(pick(5) == 0 ? 120 : 30); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(3) == 0 ? kChunkSize : 1 + pick(60);
        ASSERT_TRUE(
            SameAsReference(input, o, chunk, pick(4) == 0 ? 40 : kMaxSegments, LabelGapBits(iter)));
    }
}

// One-byte markers x and y over runs of them, where T is x's then y's and
// sites grow (line breaks with CR and LF, or T holding x and y): runs that
// empty and join, pieces of x's of every length, a piece that is more than
// x's before, among or after them, strays before and after seams, every
// option value, and small segment limits that send chunks to the flat
// finish before the runs take over.
TEST(TransformRandom, RunsOfTwoBytesEqualTheReference) {
    std::mt19937 gen(37);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    struct Markers {
        std::string x, y;
        std::vector<std::string> ts;
        int lineBreak;
    };
    const std::vector<Markers> markers = {
        {"\r", "\n", {"", "\r", "\r\r", "\n", "\r\n", "\r\r\n\n", "\n\n"}, 1},
        {"<", ">", {"<>", "<<>", "<>>", "<", ">", "<<>>"}, 0},
        {"<", ">", {"<>", "", "x"}, 2},
    };
    std::size_t compared = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        const Markers& m = markers[pick(markers.size())];
        const RemovalOptions o{m.x, m.y, m.ts[pick(m.ts.size())], static_cast<int>(pick(3)),
                               m.lineBreak};
        const std::vector<std::string> tokens = {m.x + m.y,
                                                 m.x + m.y,
                                                 m.x + m.x + m.y,
                                                 m.x + m.x + m.x + m.y,
                                                 m.x,
                                                 m.y,
                                                 m.y + m.x,
                                                 m.x + m.y + m.y,
                                                 "a",
                                                 "b" + m.x + m.y,
                                                 m.x + "ab",
                                                 m.x + m.x + "a",
                                                 " "};
        std::string input;
        for (std::size_t i = 1 + pick(pick(5) == 0 ? 150 : 30); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(3) == 0 ? kChunkSize : 1 + pick(60);
        ASSERT_TRUE(SameAsReference(input, o, chunk, pick(4) == 0 ? 8 + pick(40) : kMaxSegments,
                                    LabelGapBits(iter)));
        ++compared;
    }
    EXPECT_EQ(compared, 4000u);
}

// Markers made of one byte repeated, or opening with one ("--", "----",
// "-=-"), over runs of dashes and rules: a marker at every position of a
// run. Small segment limits send many chunks to the flat finish, and the
// line-break passes that flood them hand the text back to the segments.
TEST(TransformRandom, RunsOfRepeatedByteMarkersEqualTheReference) {
    std::mt19937 gen(1214);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    // (A single "-" with T of dashes grows every chunk to the limit: slow
    // here, and covered by the growth cases.)
    const std::vector<std::string> markers = {"--", "---", "----", "==", "-=-"};
    const std::vector<std::string> replacements = {"", "", "x", "==", "\r\n"};
    std::size_t flat = 0, handBacks = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        const std::string x = markers[pick(markers.size())];
        const RemovalOptions o{x, pick(3) == 0 ? markers[pick(markers.size())] : x,
                               replacements[pick(replacements.size())], pick(4) == 0 ? 1 : 0,
                               pick(2) == 0 ? 1 : 0};
        const std::vector<std::string> tokens = {"-", "--", "----", "--------", "\r\n",
                                                 "a", " ",  "=",    x,          o.replacement};
        std::string input;
        for (std::size_t i = pick(70); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(3) == 0 ? 65536 : 1 + pick(30);
        const std::size_t segments = pick(2) == 0 ? 8 + pick(40) : kMaxSegments;
        EngineStats st;
        ASSERT_TRUE(SameAsReference(input, o, chunk, segments, LabelGapBits(iter), &st));
        flat += st.flatChunks;
        handBacks += st.handBacks;
    }
    EXPECT_GT(flat, 1000u);
    EXPECT_GT(handBacks, 1000u);
}

// Markers that overlap themselves with a replacement that holds them: every
// replacement recreates markers where the last one was, so segments are
// inserted again and again at one place until their order labels run out
// and are spread anew, while start markers of the same pass still wait. The
// sizes are those of the plain reading.
TEST(TransformSelfOverlapping, ReplacementsHoldingTheMarkerGiveThePlainReading) {
    struct SizeCase {
        const char* name;
        std::string input;
        RemovalOptions o;
        std::size_t expectedSize;  // 0: only compared with the reference
    };
    const std::string ff(5, '\xff');
    const std::string dashes =
        std::string(37, '-') + "." + std::string(25, '-') + "\r" + std::string(16, '-') + "\n";
    const std::vector<SizeCase> cases = {
        {"Docstrings",
         std::string(30, '"'),
         {"\"\"\"", "\"\"\"", std::string(9, '"'), 0, 0},
         17625},
        {"RunOfA", std::string(18, 'a') + "\n", {"aaa", "aaa", std::string(12, 'a'), 0, 0}, 1459},
        {"RunsOfABetweenZ",
         "aazaaaaaaaaaaaaaaaaaaaazaaaaaaaazaaaa",
         {"aa", "aa", "aazaaaaaa", 0, 0},
         780725},
        {"RulesAroundCr",
         std::string(96, '=') + "\r" + std::string(33, '='),
         {"======", "=====", "=", 0, 0},
         0},
        {"DashesWithDotAndCr", dashes, {"----", "----", "---", 0, 0}, 0},
        {"HighBytes",
         std::string(56, '\xff') + "\n" + std::string(24, '\xff'),
         {ff, ff, std::string(4, '\xff'), 0, 0},
         0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ReferenceResult ref = ReferenceRemove(c.input, c.o, kChunkSize);
        if (c.expectedSize != 0) {
            EXPECT_EQ(ref.output.size(), c.expectedSize);
        }
        bool found = false;
        const std::string got = RemoveInMemory(c.input, c.o, kChunkSize, &found);
        EXPECT_EQ(got.size(), ref.output.size());
        EXPECT_TRUE(got == ref.output);
        EXPECT_EQ(found, ref.found);
    }
}

// Random inputs at the edges of what the ways for equal markers and for
// isolated pairs assume: X made of one byte repeated (or overlapping itself
// otherwise), Y equal to X, a run of the same byte of another length, or
// overlapping X on its dashes ("<!--", "-->"); T holding X, a prefix or a
// suffix of X or Y, or runs of their byte at either edge; and inputs of runs
// of that byte of every length with CR, LF or another byte beside them. Order labels are given gaps
// of a few units in most cases, so that they are spread again after almost every insertion, as they
// are after some 32 insertions at one place otherwise. Cases whose plain reading grows past 256 KiB
// are too slow for it and left out.
TEST(TransformRandom, SelfOverlappingMarkersRecreatedByTheReplacementEqualTheReference) {
    std::mt19937 gen(20261213);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
    const std::string bytes = "a\"-=\xff";
    std::size_t compared = 0, replacements = 0;
    for (int iter = 0; iter < 30000; ++iter) {
        const char c = bytes[pick(bytes.size())];
        const std::string run = std::string(2 + pick(4), c);
        const std::vector<std::string> xs = {run, run, std::string(1, c), "aba", "abab"};
        // Comment markers overlap each other on their dashes instead.
        const bool comment = c == '-' && pick(3) == 0;
        const std::string x = comment ? "<!--" : xs[pick(xs.size())];
        const std::string y = comment ? "-->" : pick(4) != 0 ? x : std::string(1 + pick(5), c);
        const std::vector<std::string> parts = {x,
                                                x + x,
                                                x.substr(0, 1 + pick(x.size())),
                                                x.substr(pick(x.size())),
                                                y.substr(0, 1 + pick(y.size())),
                                                y.substr(pick(y.size())),
                                                std::string(pick(2 * x.size() + 2), c),
                                                "z",
                                                "\r",
                                                "\n",
                                                "\r\n",
                                                ""};
        std::string t;
        for (std::size_t i = pick(4); i > 0 && t.size() < 12; --i)
            t += parts[pick(parts.size())];
        const RemovalOptions o{x, y, t, pick(5) == 0 ? static_cast<int>(1 + pick(2)) : 0,
                               pick(3) == 0 ? 1 : 0};
        const std::vector<std::string> tokens = {std::string(1 + pick(3 * x.size() + 3), c),
                                                 std::string(1 + pick(3 * x.size() + 3), c),
                                                 x,
                                                 t,
                                                 "z",
                                                 ".",
                                                 "\r",
                                                 "\n",
                                                 "\r\n"};
        std::string input;
        for (std::size_t i = 1 + pick(12); i > 0; --i)
            input += tokens[pick(tokens.size())];
        const std::size_t chunk = pick(3) == 0 ? kChunkSize : 1 + pick(40);
        test::ReferenceResult ref;
        try {
            ref = ReferenceRemove(input, o, chunk, std::size_t{256} << 10);
        } catch (const std::length_error&) {
            continue;
        }
        const unsigned gapBits = pick(4) == 0 ? 32 : static_cast<unsigned>(1 + pick(3));
        Remover remover(o, pick(5) == 0 ? 16 + pick(64) : kMaxSegments, gapBits);
        std::string got;
        for (std::size_t at = 0; at < input.size(); at += chunk)
            remover.processChunk(std::string_view(input).substr(at, chunk), got);
        ASSERT_TRUE(got == ref.output && remover.stats().replacements == ref.replacements)
            << got.size() << " bytes and " << remover.stats().replacements
            << " replacements, reference " << ref.output.size() << " and " << ref.replacements
            << "; input=" << input << " x=" << x << " y=" << y << " t=" << t
            << " c10=" << o.removeMarkers << " c2=" << o.lineBreak << " chunk=" << chunk
            << " gap=" << gapBits;
        ASSERT_EQ(remover.found(), ref.found);
        ++compared;
        replacements += ref.replacements;
    }
    // Most cases must have been compared, with many replacements, for this
    // test to mean anything.
    EXPECT_GT(compared, 25000u);
    EXPECT_GT(replacements, 500000u);
}

// Inputs shaped as users have them, several chunks each, with pieces from
// earlier chunks recurring: every shape equals the reference.
TEST(TransformShapes, EqualTheReference) {
    std::vector<test::Shape> shapes = test::UserShapes();
    shapes.insert(shapes.end(), test::TextShapes().begin(), test::TextShapes().end());
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // The plain reading runs every piece's passes over every chunk, so
        // the chunks are kept small here.
        for (std::size_t chunk : {std::size_t{512}, std::size_t{4096}}) {
            const std::string input = shape.make(3 * chunk + 1234, 7);
            bool found = false;
            const auto ref = ReferenceRemove(input, shape.options, chunk);
            Remover remover(shape.options);
            std::string got;
            for (std::size_t at = 0; at < input.size(); at += chunk)
                remover.processChunk(std::string_view(input).substr(at, chunk), got);
            EXPECT_EQ(got, ref.output);
            EXPECT_EQ(remover.found(), ref.found);
            EXPECT_EQ(remover.stats().replacements, ref.replacements);
            EXPECT_EQ(RemoveInMemory(input, shape.options, chunk, &found), ref.output);
            EXPECT_EQ(found, ref.found);
        }
    }
}

// The chunk is 65,536 bytes: a stretch that ends on the last byte of the
// first chunk is replaced, one that crosses into the second is not.
TEST(TransformChunks, AChunkIs65536Bytes) {
    RemovalOptions o{"<", ">", "", 0, 0};
    const std::string first = std::string(65533, 'a') + "<b>";
    ASSERT_EQ(first.size(), 65536u);
    bool found = false;
    EXPECT_EQ(RemoveInMemory(first + "<c>", o), std::string(65533, 'a') + "<><>");
    const std::string crossing = std::string(65534, 'a') + "<b>" + "<c>";
    EXPECT_EQ(RemoveInMemory(crossing, o, kChunkSize, &found), std::string(65534, 'a') + "<b><>");
    EXPECT_FALSE(found) << "the first chunk holds only the start marker";
}

// A replacement that makes the chunk grow past 16 MiB fails at once, on
// every way through the engine, as the plain reading does after its pass;
// the limit is reached without building the grown text.
TEST(TransformGrowth, PassingTheLimitFailsEveryWay) {
    std::string pairs;
    while (pairs.size() + 3 <= 65535)
        pairs += "<a>";
    struct GrowthCase {
        const char* name;
        std::string input;
        RemovalOptions o;
        bool fails;
        std::string expected = {};  // when it does not fail
    };
    // With X = CR and Y = LF, every line-break pass grows each "CR LF" by
    // one CR and one LF (the plain reading, with its 2,895 passes over a
    // 16 MiB text, is too slow to run here): n sites after n passes are
    // 2n + 2 bytes each.
    auto sites = [](std::size_t n, std::size_t grownTo) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s.append(1, 'a').append(grownTo, '\r').append(grownTo, '\n');
        return s;
    };
    auto angles = [](std::size_t n, std::size_t grownTo) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s.append(grownTo, '<').append(grownTo, '>');
        return s;
    };
    auto peak = [](std::size_t filler) {
        std::string s;
        for (int i = 0; i < 2892; ++i)
            s += "\r\n";
        return s.append(filler, 'x').append("\r").append(40000, 'a').append("\n");
    };
    auto peakResult = [](std::size_t filler) {
        std::string site = std::string(2894, '\r') + std::string(2894, '\n'), s;
        for (int i = 0; i < 2892; ++i)
            s += site;
        return s.append(filler, 'x').append("\r\r\n\n");
    };
    auto quoted = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "\"a\"";
        return s;
    };
    const std::vector<GrowthCase> cases = {
        {"IsolatedPairsHugeT", pairs, {"<", ">", std::string(131000, 'q'), 0, 0}, true},
        {"IsolatedPairsLongT", pairs, {"<", ">", std::string(1000, 'q'), 0, 0}, true},
        {"StrayStartThenPairs",
         std::string("<").append(pairs, 1),
         {"<", ">", std::string(1000, 'q'), 1, 0},
         true},
        {"JustBelowTheLimit",
         pairs.substr(0, 3 * 16000),
         {"<", ">", std::string(1040, 'q'), 1, 0},
         false,
         std::string(16000 * 1040, 'q')},  // every "<a>" becomes T
        // Equal markers: 21,845 quoted "a" become 1,002 bytes each.
        {"EqualMarkersLongT", quoted(21845), {"\"", "\"", std::string(1000, 'q'), 0, 0}, true},
        {"EqualMarkersJustBelowTheLimit",
         quoted(16000),
         {"\"", "\"", std::string(1040, 'q'), 0, 0},
         false,
         [] {
             std::string s;
             for (int i = 0; i < 16000; ++i)
                 s.append(1, '"').append(1040, 'q').append(1, '"');
             return s;
         }()},
        // 2,892 CR LF sites grow at each of 2,893 passes to 5,788 bytes; a
        // pair of 40,002 bytes is removed at the last pass, so the text
        // peaks at the end of the pass before it: 16 MiB less one byte, 16
        // MiB, or one byte more, with the filler. It ends 33,979 bytes smaller.
        {"CrLfSitesPeakJustBelowTheLimit",
         peak(4101),
         {"\r", "\n", "", 0, 1},
         false,
         peakResult(4101)},
        {"CrLfSitesPeakAtTheLimit", peak(4102), {"\r", "\n", "", 0, 1}, false, peakResult(4102)},
        {"CrLfSitesPeakPastTheLimit", peak(4103), {"\r", "\n", "", 0, 1}, true},
        // 2 * 2896^2 + 3 * 2896 = 16,782,320 bytes, past 16,777,216.
        {"CrLfSitesGrowPastTheLimit", sites(2896, 1), {"\r", "\n", "", 0, 1}, true},
        // Every "<>" grows by "<" and ">" at each pass of its piece:
        // 2 * 2896^2 + 2 * 2896 = 16,779,424 bytes, past 16,777,216.
        {"RecreatedPairsGrowPastTheLimit", angles(2896, 1), {"<", ">", "<>", 0, 0}, true},
        {"RecreatedPairsGrowJustBelowTheLimit",
         angles(2895, 1),
         {"<", ">", "<>", 0, 0},
         false,
         angles(2895, 2896)},
        {"CrLfSitesGrowJustBelowTheLimit",
         sites(2895, 1),
         {"\r", "\n", "", 0, 1},
         false,
         sites(2895, 2896)},
    };
    // 21,845 pairs of 3 bytes each become 1,003 or more bytes at the first
    // pass: about 21 MiB, past the limit; 16,000 of them become 1,040 bytes
    // each: about 15.9 MiB, just below it.
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        std::string out;
        try {
            out = RemoveInMemory(c.input, c.o);
        } catch (const Failure&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        if (!c.fails) {
            EXPECT_TRUE(out == c.expected)
                << out.size() << " bytes, " << c.expected.size() << " expected";
        }
    }
}

}  // namespace
}  // namespace cleftwise
