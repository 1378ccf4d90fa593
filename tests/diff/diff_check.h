// Checks on the hunks of a comparison: a small applier that rebuilds the
// result from the text and the hunks, and the shape "diff -u" gives hunks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diff/text_diff.h"
#include "engine/options.h"

namespace cleftwise::test {

// Keeps every hunk; wants no more once it holds `limit`.
class CollectingSink : public HunkSink {
public:
    explicit CollectingSink(std::size_t limit = static_cast<std::size_t>(-1)) : limit_(limit) {}
    void hunk(const DiffHunk& hunk) override { hunks.push_back(hunk); }
    bool wantsMore() const override { return hunks.size() < limit_; }
    std::vector<DiffHunk> hunks;

private:
    std::size_t limit_;
};

// The lines of a text, each with its line feed.
std::vector<std::string> LinesOf(std::string_view text);

// Applies the hunks to before. Adds a test failure for every hunk whose
// numbers, lines or context do not fit the text, or whose context is not
// what "diff -U context" would give (up to `context` unchanged lines at each
// end, hunks more than 2 * context unchanged lines apart).
std::string ApplyHunks(std::string_view before, const std::vector<DiffHunk>& hunks,
                       std::size_t context);

// The aligned pairs the transform makes of text, chunk by chunk.
using Pairs = std::vector<std::pair<std::string, std::string>>;
Pairs TransformPairs(std::string_view text, const RemovalOptions& options, std::size_t chunkSize);

// The result side of pairs, put together.
std::string AfterOf(const Pairs& pairs);

}  // namespace cleftwise::test
