/*
 * Helpers for the diff tests: LinesOf splits a text into lines, ApplyHunks walks the lines of the
 * before text alongside the hunks to rebuild the after text, and it adds a gtest failure wherever
 * a hunk's numbers, lines or context do not fit. TransformPairs runs one Remover over a text chunk
 * by chunk and keeps each chunk with its output, and AfterOf joins those outputs. ApplyHunks
 * compares hunk line texts with the lines LinesOf gives, so both must keep the line feed the same
 * way.
 */
#include "diff_check.h"

#include <gtest/gtest.h>

#include "engine/transform.h"

namespace cleftwise::test {

// Each line keeps its line feed, and a last line without one is still a line, so "a\nb" gives
// "a\n" and "b"; an empty text gives no lines, and joining the lines always gives the text back.
std::vector<std::string> LinesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

namespace {

// Gives the length of the run of Same lines at the start of a hunk, or at its end with fromEnd; a
// hunk with only Same lines gives its whole size.
std::size_t CountSame(const std::vector<DiffLine>& lines, bool fromEnd) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const DiffLine& line = lines[fromEnd ? lines.size() - 1 - k : k];
        if (line.kind != DiffLine::Kind::Same)
            break;
        ++n;
    }
    return n;
}

}  // namespace

std::string ApplyHunks(std::string_view before, const std::vector<DiffHunk>& hunks,
                       std::size_t context) {
    // Indexes from here on are 0-based into these lines, while hunk starts are 1-based.
    const std::vector<std::string> lines = LinesOf(before);
    std::string result;
    std::size_t at = 0;          // next line of before
    std::size_t written = 0;     // lines of the result so far
    // Starts at 0, so the first hunk's leading context is measured from the top of the text.
    std::size_t lastChange = 0;  // one past the last changed line of before so far
    for (std::size_t h = 0; h < hunks.size(); ++h) {
        const DiffHunk& hunk = hunks[h];
        SCOPED_TRACE("hunk " + std::to_string(h));
        // Lines read from before (Removed and Same) and lines written to after (Added and Same),
        // which must match the hunk's counts.
        std::size_t removedOrSame = 0;
        std::size_t addedOrSame = 0;
        bool changed = false;
        for (const DiffLine& line : hunk.lines) {
            changed = changed || line.kind != DiffLine::Kind::Same;
            removedOrSame += line.kind != DiffLine::Kind::Added;
            addedOrSame += line.kind != DiffLine::Kind::Removed;
        }
        EXPECT_TRUE(changed) << "a hunk without a change";
        EXPECT_EQ(hunk.beforeCount, removedOrSame);
        EXPECT_EQ(hunk.afterCount, addedOrSame);
        // A start names the first line of its side, or the line before an empty side.
        const std::size_t first = hunk.beforeCount > 0 ? hunk.beforeStart - 1 : hunk.beforeStart;
        // Hunks must come in order without overlap, and no hunk may start past the end; past that
        // point nothing can be checked, so the rebuild ends early.
        if (first < at || first > lines.size()) {
            ADD_FAILURE() << "hunk starts at " << hunk.beforeStart << " with " << at
                          << " lines already passed of " << lines.size();
            return result;
        }
        const std::size_t leading = CountSame(hunk.lines, false);
        const std::size_t trailing = CountSame(hunk.lines, true);
        const std::size_t firstChange = first + leading;
        // Context: as much as there is, up to the limit, and hunks kept apart.
        EXPECT_EQ(leading, std::min(context, firstChange - (h == 0 ? 0 : lastChange)));
        if (h > 0) {
            // Changes at most 2 * context unchanged lines apart would share context, so diff -u
            // would have made them one hunk.
            EXPECT_GT(firstChange - lastChange, 2 * context) << "hunks that should be one";
        }
        // Lines between hunks pass through unchanged, and each one counts toward the result's
        // numbering.
        for (; at < first; ++at, ++written)
            result += lines[at];
        // afterStart follows the same 1-based rule as beforeStart, counted in the lines written so
        // far.
        EXPECT_EQ(hunk.afterStart, hunk.afterCount > 0 ? written + 1 : written);
        for (const DiffLine& line : hunk.lines) {
            if (line.kind == DiffLine::Kind::Added) {
                result += line.text;
                ++written;
                continue;
            }
            // Removed and Same lines must be, in order, the next lines of before.
            if (at >= lines.size() || lines[at] != line.text) {
                ADD_FAILURE() << "line " << at + 1 << " of the text is not the hunk's";
                return result;
            }
            if (line.kind == DiffLine::Kind::Same) {
                result += line.text;
                ++written;
            }
            ++at;
        }
        // Trailing Same lines are context, so the last change ends before them.
        lastChange = at - trailing;
        const bool lastHunk = h + 1 == hunks.size();
        if (lastHunk) {
            // Only the last hunk can have less trailing context, when the text ends sooner.
            EXPECT_EQ(trailing, std::min(context, lines.size() - lastChange));
        } else {
            EXPECT_EQ(trailing, context);
        }
    }
    // Whatever follows the last hunk is copied as it stands.
    for (; at < lines.size(); ++at)
        result += lines[at];
    return result;
}

// A single Remover goes through all the chunks, so a marker split across two chunks is handled as
// in a real run, and each output is aligned with its own chunk.
Pairs TransformPairs(std::string_view text, const RemovalOptions& options, std::size_t chunkSize) {
    Remover remover(options);
    Pairs pairs;
    for (std::size_t at = 0; at < text.size(); at += chunkSize) {
        std::string out;
        std::string_view chunk = text.substr(at, chunkSize);
        remover.processChunk(chunk, out);
        pairs.emplace_back(std::string(chunk), std::move(out));
    }
    return pairs;
}

std::string AfterOf(const Pairs& pairs) {
    std::string after;
    for (const auto& pair : pairs)
        after += pair.second;
    return after;
}

}  // namespace cleftwise::test
