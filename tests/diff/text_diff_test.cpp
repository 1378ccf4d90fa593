// StreamingDiff and UnifiedDiffWriter: the hunks rebuild the result from the
// text however the pairs cut both, they look like "diff -u"'s, the written
// text is taken by GNU patch and git apply, and the work stays linear.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "diff/text_diff.h"
#include "diff_check.h"
#include "engine/transform.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::AfterOf;
using test::ApplyHunks;
using test::CollectingSink;
using test::Pairs;
using test::ReadFile;
using test::TempDir;
using test::TransformPairs;
using test::WriteFile;
using namespace std::string_literals;

const RemovalOptions kAngle{"<", ">", "", 0, 0};
const RemovalOptions kAngleGone{"<", ">", "", 1, 0};
const RemovalOptions kTwoLines{"<", ">", "R1\nR2\n", 1, 0};

std::string Numbered(int from, int to, std::string_view word = "line") {
    std::string text;
    for (int k = from; k <= to; ++k)
        text.append(word).append(" ").append(std::to_string(k)).append("\n");
    return text;
}

std::string Repeat(std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t k = 0; k < times; ++k)
        text += part;
    return text;
}

struct Case {
    const char* name;
    std::string before;
    // The result: made by the transform with these options when set,
    // else the given text.
    const RemovalOptions* options;
    std::string after;
    std::size_t hunks;  // with three lines of context, counted by hand
};

std::vector<Case> Cases() {
    const std::string ten = Numbered(1, 10);
    const std::string longLine = std::string(70000, 'x') + "<" + std::string(5000, 'y') + ">" +
                                 std::string(70000, 'z') + "\n";
    return {
        {"middle", Numbered(1, 4) + "five <cut> here\n" + Numbered(6, 10), &kAngle, "", 1},
        {"start", "first <cut>\n" + ten, &kAngle, "", 1},
        {"end", ten + "last <cut>\n", &kAngle, "", 1},
        {"whole text", "a <1>\nb <2>\nc <3>\n", &kAngle, "", 1},
        {"empty after", "<all\nof\nit>", &kAngleGone, "", 1},
        {"empty before", "", nullptr, "new\nlines\n", 1},
        {"both empty", "", nullptr, "", 0},
        {"unchanged", ten, &kAngle, "", 0},
        {"no final newline on either side", ten + "tail <cut>", &kAngle, "", 1},
        {"final newline added", "a\nb", nullptr, "a\nb\n", 1},
        {"final newline taken away", "a\nb\n", nullptr, "a\nb", 1},
        {"unchanged last line without newline", "a <x>\nb\nc\nd\ne\nf", &kAngle, "", 1},
        {"stretch over lines", "a\nb\n<c\nd\ne>\nf\ng\n", &kAngle, "", 1},
        {"lines put in", Numbered(1, 5) + "<x>\n" + Numbered(6, 9), &kTwoLines, "", 1},
        {"CR LF lines", "one\r\ntwo <x>\r\nthree\r\nfour\r\n", &kAngle, "", 1},
        {"NUL and invalid UTF-8", "a\0b\n\xff\xfe <\0x\xc3>\n\x80\ntail\0\n"s, &kAngle, "", 1},
        {"one very long line", "before\n" + longLine + "after\n", &kAngle, "", 1},
        {"changes close together",
         Numbered(1, 4) + "x <1>\n" + Numbered(6, 8) + "y <2>\n" + Numbered(10, 20), &kAngle, "",
         1},
        {"six unchanged lines apart",
         Numbered(1, 4) + "x <1>\n" + Numbered(6, 11) + "y <2>\n" + Numbered(13, 20), &kAngle, "",
         1},
        {"seven unchanged lines apart",
         Numbered(1, 4) + "x <1>\n" + Numbered(6, 12) + "y <2>\n" + Numbered(14, 20), &kAngle, "",
         2},
        {"changes far apart",
         "x <1>\n" + Numbered(2, 30) + "y <2>\n" + Numbered(32, 60) + "z <3>\n", &kAngle, "", 3},
        {"repeated lines", Repeat("}\n", 5) + "a <1>\n" + Repeat("}\n", 5) + "b\n", &kAngle, "", 1},
        {"every other line changed", "a <1>\nk\nb <2>\nk\nc <3>\nk\n", &kAngle, "", 1},
        {"different line counts", Numbered(1, 5), nullptr, Numbered(1, 2, "other"), 1},
    };
}

std::string AfterFor(const Case& c) {
    return c.options ? RemoveInMemory(c.before, *c.options, c.before.size() + 1) : c.after;
}

std::vector<DiffHunk> DiffPairs(const Pairs& pairs, std::size_t context = 3) {
    CollectingSink sink;
    StreamingDiff diff(sink, context);
    for (const auto& [before, after] : pairs)
        diff.feed(before, after);
    diff.finish();
    EXPECT_EQ(diff.hunks(), sink.hunks.size());
    return sink.hunks;
}

// Both texts cut into `pieces` pairs at the same fractions of their sizes:
// the pieces need not line up with lines, nor with each other.
Pairs CutInto(const std::string& before, const std::string& after, std::size_t pieces) {
    Pairs pairs;
    for (std::size_t k = 0; k < pieces; ++k) {
        auto cut = [&](const std::string& s, std::size_t at) { return s.size() * at / pieces; };
        pairs.emplace_back(before.substr(cut(before, k), cut(before, k + 1) - cut(before, k)),
                           after.substr(cut(after, k), cut(after, k + 1) - cut(after, k)));
    }
    return pairs;
}

TEST(StreamingDiff, HunksRebuildTheResultHoweverThePairsCutTheTexts) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string after = AfterFor(c);
        {
            SCOPED_TRACE("one piece");
            const auto hunks = DiffPairs({{c.before, after}});
            EXPECT_EQ(ApplyHunks(c.before, hunks, 3), after);
            EXPECT_EQ(hunks.size(), c.hunks);
        }
        for (std::size_t pieces : {2, 3, 7, 50}) {
            SCOPED_TRACE("pieces: " + std::to_string(pieces));
            EXPECT_EQ(ApplyHunks(c.before, DiffPairs(CutInto(c.before, after, pieces)), 3), after);
        }
        if (!c.options)
            continue;
        // Chunks the transform itself works in: markers may fall into
        // different chunks, so the result is the chunked one.
        for (std::size_t chunk : {1, 2, 3, 5, 8, 13, 64, 4096}) {
            SCOPED_TRACE("chunk size: " + std::to_string(chunk));
            const Pairs pairs = TransformPairs(c.before, *c.options, chunk);
            EXPECT_EQ(ApplyHunks(c.before, DiffPairs(pairs), 3), AfterOf(pairs));
        }
    }
}

TEST(StreamingDiff, OtherContextSizesStillRebuildTheResult) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string after = AfterFor(c);
        for (std::size_t context : {0, 1, 5}) {
            SCOPED_TRACE("context: " + std::to_string(context));
            EXPECT_EQ(
                ApplyHunks(c.before, DiffPairs(CutInto(c.before, after, 3), context), context),
                after);
        }
    }
}

std::string Unified(const std::vector<DiffHunk>& hunks, const std::string& path, bool colour) {
    std::ostringstream out;
    UnifiedDiffWriter writer(out, path, colour);
    for (const DiffHunk& hunk : hunks)
        writer.hunk(hunk);
    return out.str();
}

bool HaveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command in dir; false when it fails.
bool RunIn(const std::string& dir, const std::string& command) {
    return std::system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// From the first hunk line on.
std::string Body(const std::string& unified) {
    const std::size_t at = unified.find("@@");
    return at == std::string::npos ? std::string() : unified.substr(at);
}

// The hunks, written out, are those of GNU diff for local edits: same
// numbers, same context, same grouping of removed and added lines.
TEST(UnifiedDiffWriter, WritesWhatDiffUWritesForLocalEdits) {
    if (!HaveTool("diff"))
        GTEST_SKIP() << "diff is not installed";
    TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string after = AfterFor(c);
        WriteFile(dir.at("before"), c.before);
        WriteFile(dir.at("after"), after);
        for (std::size_t context : {0, 1, 3}) {
            SCOPED_TRACE("context: " + std::to_string(context));
            // -a: the NUL bytes must not make diff call the files binary.
            RunIn(dir.str(),
                  "diff -a -U" + std::to_string(context) + " before after > expected; true");
            const std::string ours = Unified(DiffPairs({{c.before, after}}, context), "f", false);
            EXPECT_EQ(Body(ours), Body(ReadFile(dir.at("expected"))));
        }
    }
}

TEST(UnifiedDiffWriter, HeaderOnlyBeforeTheFirstHunkAndNothingWithoutHunks) {
    EXPECT_EQ(Unified({}, "a b.txt", false), "");
    EXPECT_EQ(Unified({}, "a b.txt", true), "");
    DiffHunk first{2, 1, 2, 1, {{DiffLine::Kind::Removed, "b\n"}, {DiffLine::Kind::Added, "c"}}};
    DiffHunk second{0, 0, 1, 2, {{DiffLine::Kind::Added, "x\r\n"}, {DiffLine::Kind::Added, "y\n"}}};
    EXPECT_EQ(Unified({first, second}, "a b.txt", false),
              "--- a b.txt\t\n+++ a b.txt\t\n"
              "@@ -2 +2 @@\n-b\n+c\n\\ No newline at end of file\n"
              "@@ -0,0 +1,2 @@\n+x\r\n+y\n");
}

TEST(UnifiedDiffWriter, ColourMarksHeadersHunkLinesAndChangesUpToTheLineFeed) {
    const auto hunks = DiffPairs({{"a\nb\r\nc", "a\nB\r\nc"}});
    EXPECT_EQ(Unified(hunks, "f", true),
              "\x1b[1m--- f\t\x1b[0m\n\x1b[1m+++ f\t\x1b[0m\n"
              "\x1b[36m@@ -1,3 +1,3 @@\x1b[0m\n"
              " a\n\x1b[31m-b\r\x1b[0m\n\x1b[32m+B\r\x1b[0m\n c\n\\ No newline at end of file\n");
}

// Names with control bytes, quotes or backslashes are quoted as "diff -u"
// and git quote them, with C escapes; other names, spaces and all, are not.
TEST(UnifiedDiffWriter, HeadersQuoteNamesThatNeedIt) {
    struct Name {
        std::string given;
        std::string shown;
    };
    const Name names[] = {
        {"plain name.txt", "plain name.txt"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
        {"a\tb", "\"a\\tb\""},
        {"a\nb", "\"a\\nb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"bell\a\b\f\r\v", "\"bell\\a\\b\\f\\r\\v\""},
        {"esc\x1b del\x7f", "\"esc\\033 del\\177\""},
        // patch drops a space at either end; git quotes bytes past ASCII in
        // octal, once the name is quoted, and a name that is not UTF-8.
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"mid dle", "mid dle"},
        {"caf\xe9.txt", "\"caf\\351.txt\""},
        {"caf\xc3\xa9\t", "\"caf\\303\\251\\t\""},
        {"cut \xe2\x82", "\"cut \\342\\202\""},
        {"surrogate \xed\xa0\x80", "\"surrogate \\355\\240\\200\""},
        {"overlong \xc0\xaf", "\"overlong \\300\\257\""},
        {"four \xf0\x9f\x98\x80", "four \xf0\x9f\x98\x80"},
#ifndef _WIN32
        {"back\\slash", "\"back\\\\slash\""},
#endif
    };
    const auto hunks = DiffPairs({{"a\n", "b\n"}});
    for (const Name& n : names) {
        SCOPED_TRACE(n.shown);
        const std::string text = Unified(hunks, n.given, false);
        EXPECT_EQ(text.substr(0, text.find("@@")),
                  "--- " + n.shown + "\t\n+++ " + n.shown + "\t\n");
    }
}

// With git's prefixes: "a/" and "b/" before the name, inside the quotes
// where the name needs them; a leading "./" left out, an absolute name
// without its first "/".
TEST(UnifiedDiffWriter, GitPrefixesGoBeforeTheNameInsideTheQuotes) {
    struct Name {
        std::string given;
        std::string before, after;
    };
    const Name names[] = {
        {"sub/x.txt", "a/sub/x.txt", "b/sub/x.txt"},           {"./x.txt", "a/x.txt", "b/x.txt"},
        {"/tmp/x.txt", "a/tmp/x.txt", "b/tmp/x.txt"},          {" lead", "a/ lead", "b/ lead"},
        {"tab\there", "\"a/tab\\there\"", "\"b/tab\\there\""},
    };
    const auto hunks = DiffPairs({{"a\n", "b\n"}});
    for (const Name& n : names) {
        SCOPED_TRACE(n.given);
        std::ostringstream out;
        UnifiedDiffWriter writer(out, n.given, false, true);
        for (const DiffHunk& hunk : hunks)
            writer.hunk(hunk);
        const std::string text = out.str();
        EXPECT_EQ(text.substr(0, text.find("@@")),
                  "--- " + n.before + "\t\n+++ " + n.after + "\t\n");
    }
}

// The diff of a file written out and handed to GNU patch and git apply
// turns a copy of the file into the transform's result, byte for byte.
TEST(UnifiedDiffWriter, PatchAndGitApplyTurnTheTextIntoTheResult) {
    const std::string text = "start <1>\r\nNUL \0 here <\0>\n"s + Numbered(1, 12) +
                             "\xff\xfe mid <2>\n" + Numbered(13, 30) + "end <3>";
    struct Tool {
        const char* name;
        const char* command;
    };
    // git must not take the test folder for part of a repository.
    const Tool tools[] = {
        {"patch", "patch -p0 --batch --silent -i the.diff"},
        {"git", "GIT_CEILING_DIRECTORIES=\"$(dirname \"$PWD\")\" git apply -p0 the.diff"},
    };
    // Names that must be quoted: a tab, a line feed, a quote, a backslash,
    // and a name that would pass for the headers of another file.
    const std::vector<std::string> names = {
        "sub dir/my file.txt",
#ifndef _WIN32
        "tab\there.txt",
        "line\nfeed.txt",
        "quote\" and \\ back.txt",
        "z\n--- victim.txt\n+++ victim.txt",
        " lead.txt",
        "trail.txt ",
        "caf\xe9.txt",
#endif
    };
    int ran = 0;
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        if (!HaveTool(tool.name))
            continue;
        ++ran;
        for (const std::string& name : names) {
            SCOPED_TRACE("name: " + name);
            for (std::size_t chunk : {7, 64, 65536}) {
                SCOPED_TRACE("chunk size: " + std::to_string(chunk));
                TempDir dir;
                dir.write(name, text);
                dir.write("victim.txt", text);
                const Pairs pairs = TransformPairs(text, kAngle, chunk);
                WriteFile(dir.at("the.diff"), Unified(DiffPairs(pairs), name, false));
                EXPECT_TRUE(RunIn(dir.str(), tool.command));
                EXPECT_EQ(ReadFile(dir.at(name)), AfterOf(pairs));
                EXPECT_EQ(ReadFile(dir.at("victim.txt")), text) << "a file not named was changed";
            }
        }
    }
    if (ran == 0)
        GTEST_SKIP() << "neither patch nor git is installed";
}

// Every line changed, every other line changed, and many equal lines: the
// comparison's work stays within a few units per line, where comparing each
// line with every other line of its chunk would cost thousands.
TEST(StreamingDiff, WorkStaysLinearInTheLines) {
    constexpr std::size_t kLines = 200000;
    constexpr std::size_t kWorkPerLine = 4;
    struct Shape {
        const char* name;
        std::string (*line)(std::size_t);
    };
    const Shape shapes[] = {
        {"every line changed",
         [](std::size_t k) { return std::to_string(k) + " <" + std::to_string(k) + ">\n"; }},
        {"every other line changed",
         [](std::size_t k) {
             return k % 2 ? std::to_string(k) + "\n" : "<" + std::to_string(k) + ">\n";
         }},
        {"many equal lines",
         [](std::size_t k) {
             return k % 3 ? std::string("}\n") : "x<" + std::to_string(k) + ">\n";
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::string text;
        for (std::size_t k = 0; k < kLines; ++k)
            text += shape.line(k);
        const Pairs pairs = TransformPairs(text, kAngle, kChunkSize);
        CollectingSink sink;
        StreamingDiff diff(sink);
        for (const auto& [before, after] : pairs)
            diff.feed(before, after);
        diff.finish();
        const std::size_t lines = 2 * kLines;  // both sides
        EXPECT_GE(diff.work(), lines);
        EXPECT_LE(diff.work(), kWorkPerLine * lines);
        EXPECT_EQ(ApplyHunks(text, sink.hunks, 3), AfterOf(pairs));
    }
}

// A hunk goes out once 2 * context + 1 unchanged lines follow its last
// change, not later and not sooner.
TEST(StreamingDiff, HunkGoesOutAsSoonAsItIsSettled) {
    CollectingSink sink;
    StreamingDiff diff(sink, 3);
    diff.feed("a\nb\n", "a\nB\n");
    diff.feed(Numbered(1, 6), Numbered(1, 6));
    EXPECT_EQ(sink.hunks.size(), 0u);
    diff.feed("7\n", "7\n");
    ASSERT_EQ(sink.hunks.size(), 1u);
    EXPECT_EQ(diff.hunks(), 1u);
    EXPECT_EQ(sink.hunks[0].beforeCount, 5u);  // a, b, and three lines of context
    diff.finish();
    EXPECT_EQ(sink.hunks.size(), 1u);
}

// Once the sink wants no more, no more hunks are built and no more lines compared.
TEST(StreamingDiff, StopsWhenTheSinkWantsNoMore) {
    std::string text;
    for (int k = 0; k < 10; ++k)
        text += "x <" + std::to_string(k) + ">\n" + Numbered(1, 20);
    const Pairs pairs = TransformPairs(text, kAngle, 50);
    CollectingSink sink(2);
    StreamingDiff diff(sink);
    std::size_t fed = 0;
    for (; fed < pairs.size() && sink.wantsMore(); ++fed)
        diff.feed(pairs[fed].first, pairs[fed].second);
    ASSERT_LT(fed, pairs.size());
    const auto workAtStop = diff.work();
    for (; fed < pairs.size(); ++fed)
        diff.feed(pairs[fed].first, pairs[fed].second);
    diff.finish();
    EXPECT_EQ(sink.hunks.size(), 2u);
    EXPECT_EQ(diff.hunks(), 2u);
    EXPECT_EQ(diff.work(), workAtStop);
}

// A sink that shows hunks takes a long run of changes in parts: the first
// part arrives while the run is still being fed, no part is much longer than
// asked, and the parts hold the lines of each side of the whole hunk, in
// order, with line numbers that carry on from part to part.
TEST(StreamingDiff, ADisplaySinkGetsALongRunOfChangesInParts) {
    class PartsSink : public CollectingSink {
    public:
        std::size_t maxHunkLines() const override { return 40; }
    };
    std::string text = Numbered(1, 5, "head");
    for (int k = 0; k < 600; ++k)
        text += "row <" + std::to_string(k) + "> changed\n";
    text += Numbered(1, 5, "tail");
    const Pairs pairs = TransformPairs(text, kAngle, 256);
    CollectingSink whole;
    PartsSink parts;
    StreamingDiff wholeDiff(whole);
    StreamingDiff partsDiff(parts);
    std::size_t fedWhenFirstPart = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        wholeDiff.feed(pairs[i].first, pairs[i].second);
        partsDiff.feed(pairs[i].first, pairs[i].second);
        if (fedWhenFirstPart == 0 && !parts.hunks.empty())
            fedWhenFirstPart = i + 1;
    }
    wholeDiff.finish();
    partsDiff.finish();
    ASSERT_EQ(whole.hunks.size(), 1u);
    // Rows cut by a chunk boundary keep their stretch; the rest change.
    EXPECT_GT(whole.hunks[0].lines.size(), 1000u);
    EXPECT_GT(fedWhenFirstPart, 0u);
    EXPECT_LT(fedWhenFirstPart, pairs.size() / 4);
    ASSERT_GT(parts.hunks.size(), 25u);
    // One side of hunks: the unchanged lines and those of the given kind.
    const auto side = [](const std::vector<DiffHunk>& hunks, DiffLine::Kind kind) {
        std::vector<std::string> lines;
        for (const DiffHunk& h : hunks) {
            for (const DiffLine& l : h.lines) {
                if (l.kind == kind || l.kind == DiffLine::Kind::Same)
                    lines.push_back(l.text);
            }
        }
        return lines;
    };
    std::uint64_t nextBefore = parts.hunks[0].beforeStart;
    std::uint64_t nextAfter = parts.hunks[0].afterStart;
    for (const DiffHunk& h : parts.hunks) {
        EXPECT_LE(h.lines.size(), 40u + 3);
        EXPECT_EQ(h.beforeStart, nextBefore);
        EXPECT_EQ(h.afterStart, nextAfter);
        nextBefore = h.beforeStart + h.beforeCount;
        nextAfter = h.afterStart + h.afterCount;
    }
    EXPECT_EQ(nextBefore, whole.hunks[0].beforeStart + whole.hunks[0].beforeCount);
    EXPECT_EQ(nextAfter, whole.hunks[0].afterStart + whole.hunks[0].afterCount);
    EXPECT_EQ(side(parts.hunks, DiffLine::Kind::Removed),
              side(whole.hunks, DiffLine::Kind::Removed));
    EXPECT_EQ(side(parts.hunks, DiffLine::Kind::Added), side(whole.hunks, DiffLine::Kind::Added));
}

}  // namespace
}  // namespace cleftwise
