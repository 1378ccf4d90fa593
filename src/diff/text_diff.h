// Line differences between a text and its result, as hunks of a unified
// diff, worked out while both stream past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cleftwise {

// One line of a hunk. Lines end where a line feed ends them; text keeps its
// line feed (and any carriage return before it), so that the last line of a
// text that does not end in a line feed is the only line without one.
struct DiffLine {
    enum class Kind : char { Same = ' ', Removed = '-', Added = '+' };
    Kind kind = Kind::Same;
    std::string text;
};

// A stretch of changed lines with up to the context's number of unchanged
// lines around it. Line numbers count from 1; a start refers to the first
// line of the hunk on its side, or, for an empty side, to the line before
// it (0 before the first line), as "@@ -a,b +c,d @@" gives them.
struct DiffHunk {
    std::uint64_t beforeStart = 0;
    std::uint64_t beforeCount = 0;
    std::uint64_t afterStart = 0;
    std::uint64_t afterCount = 0;
    std::vector<DiffLine> lines;
};

// Receives the hunks of one comparison in order.
class HunkSink {
public:
    virtual ~HunkSink() = default;
    virtual void hunk(const DiffHunk& hunk) = 0;
    // False once the sink needs no more hunks; the feeder may then stop
    // comparing (counts kept elsewhere go on).
    virtual bool wantsMore() const { return true; }
    // A sink that only shows hunks may take a long run of changes in parts
    // of about this many lines, so that the first part comes before the run
    // ends and no run is held whole; 0 (a patch) takes every hunk whole.
    // The parts of a split hunk do not apply as a patch.
    virtual std::size_t maxHunkLines() const { return 0; }
    // Told before the first hunk when the text is a file's characters
    // decoded from this encoding ("UTF-16 LE"), not its bytes.
    virtual void decodedFrom(const std::string& encoding) { (void)encoding; }
};

// Compares a text with its result, both given in aligned pairs of pieces:
// the result's piece of a pair was made from the text's piece of that pair
// alone, so no change crosses from one pair into the next (the transform's
// chunks are such pairs). Every hunk goes to the sink as soon as no later
// pair can change it; only lines not yet settled are held, so memory stays
// bounded by the pieces and the longest line, not by the texts. Applying
// the hunks to the text gives the result exactly. The work is linear in the
// size of the texts.
class StreamingDiff {
public:
    explicit StreamingDiff(HunkSink& sink, std::size_t contextLines = 3);
    ~StreamingDiff();
    StreamingDiff(const StreamingDiff&) = delete;
    StreamingDiff& operator=(const StreamingDiff&) = delete;

    void feed(std::string_view before, std::string_view after);
    // Ends both texts and sends the last hunk.
    void finish();

    // Hunks sent so far.
    std::uint64_t hunks() const;
    // Lines hashed, looked up or compared so far: the work of the comparison,
    // which stays within a small multiple of the lines fed.
    std::uint64_t work() const;

private:
    struct Impl;
    Impl* impl_;
};

// Writes hunks as a unified diff that `patch` and `git apply` take:
// "--- PATH" and "+++ PATH" before the first hunk (with git's prefixes
// "--- a/PATH" and "+++ b/PATH", for `git apply` and `patch -p1`) (nothing at all for a
// comparison without hunks), "@@ -a,b +c,d @@", and each line after its
// kind character, byte for byte; "\ No newline at end of file" after a line
// without a line feed. With colour, ANSI colours mark the headers, the hunk
// lines, and removed and added lines.
class UnifiedDiffWriter final : public HunkSink {
public:
    UnifiedDiffWriter(std::ostream& out, const std::string& path, bool colour,
                      bool gitPrefixes = false);
    void hunk(const DiffHunk& hunk) override;
    // The header lines name the encoding after the tab: the hunks are the
    // file's text as UTF-8, and apply to a UTF-8 copy of it only.
    void decodedFrom(const std::string& encoding) override { note_ = "(" + encoding + ")"; }

private:
    std::ostream& out_;
    std::string note_;
    std::string oldName_;
    std::string newName_;
    bool colour_;
    bool headerWritten_ = false;
};

}  // namespace cleftwise
