#include "diff/text_diff.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace cleftwise {

namespace {

// One line of a block, with its hash worked out once.
struct Line {
    std::string_view text;
    std::size_t hash = 0;
};

struct LineHash {
    std::size_t operator()(const Line& line) const noexcept { return line.hash; }
};

struct LineEqual {
    bool operator()(const Line& a, const Line& b) const noexcept {
        return a.hash == b.hash && a.text == b.text;
    }
};

// Splits a block into lines that keep their line feed; only the block's last
// line may lack one.
void SplitLines(std::string_view block, std::vector<Line>& lines, std::uint64_t& work) {
    lines.clear();
    const std::hash<std::string_view> hasher;
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t end = block.find('\n', at);
        end = end == std::string_view::npos ? block.size() : end + 1;
        const std::string_view text = block.substr(at, end - at);
        lines.push_back(Line{text, hasher(text)});
        at = end;
    }
    work += lines.size();
}

// Turns a stream of unchanged, removed and added lines into hunks with the
// given number of context lines, and sends each hunk once the next
// 2 * context + 1 unchanged lines (or the end) have settled it.
class HunkBuilder {
public:
    HunkBuilder(HunkSink& sink, std::size_t context) : sink_(sink), context_(context) {}

    bool stopped() const { return stopped_; }
    std::uint64_t hunks() const { return hunks_; }

    void same(std::string_view text) {
        if (stopped_)
            return;
        ++beforeLines_;
        ++afterLines_;
        if (!open_) {
            keepRecent(text);
            return;
        }
        flushChanges();
        if (trailing_ < context_) {
            append(DiffLine::Kind::Same, std::string(text));
            ++trailing_;
            return;
        }
        // Past the trailing context: held until a change pulls them in, or,
        // once the gap exceeds twice the context, as the next leading context.
        keepRecent(text);
        if (++gap_ > context_)
            close();
    }

    void removed(std::string_view text) {
        if (stopped_ || splitLong())
            return;
        startChange();
        ++beforeLines_;
        ++hunk_.beforeCount;
        removedRun_.emplace_back(text);
    }

    void added(std::string_view text) {
        if (stopped_ || splitLong())
            return;
        startChange();
        ++afterLines_;
        ++hunk_.afterCount;
        addedRun_.emplace_back(text);
    }

    void finish() {
        if (!stopped_ && open_)
            close();
        recent_.clear();
    }

private:
    // Sends an open hunk that has grown to the sink's part size; the next
    // change opens a new one right where it ends. True once the sink wants
    // no more.
    bool splitLong() {
        const std::size_t most = sink_.maxHunkLines();
        if (most > 0 && open_ &&
            hunk_.lines.size() + removedRun_.size() + addedRun_.size() >= most) {
            close();
        }
        return stopped_;
    }

    void keepRecent(std::string_view text) {
        if (context_ == 0)
            return;
        if (recent_.size() == context_)
            recent_.pop_front();
        recent_.emplace_back(text);
    }

    void append(DiffLine::Kind kind, std::string text) {
        if (kind != DiffLine::Kind::Added)
            ++hunk_.beforeCount;
        if (kind != DiffLine::Kind::Removed)
            ++hunk_.afterCount;
        hunk_.lines.push_back(DiffLine{kind, std::move(text)});
    }

    // Puts the held unchanged lines into the hunk, opening it when needed.
    void startChange() {
        if (!open_) {
            open_ = true;
            hunk_ = DiffHunk();
            beforeBase_ = beforeLines_ - recent_.size();
            afterBase_ = afterLines_ - recent_.size();
        }
        for (std::string& text : recent_)
            append(DiffLine::Kind::Same, std::move(text));
        recent_.clear();
        trailing_ = 0;
        gap_ = 0;
    }

    // A run of changes is written as its removed lines, then its added ones.
    void flushChanges() {
        for (std::string& text : removedRun_)
            hunk_.lines.push_back(DiffLine{DiffLine::Kind::Removed, std::move(text)});
        for (std::string& text : addedRun_)
            hunk_.lines.push_back(DiffLine{DiffLine::Kind::Added, std::move(text)});
        removedRun_.clear();
        addedRun_.clear();
    }

    void close() {
        flushChanges();
        // An empty side starts at the line before it, as "diff -u" numbers it.
        hunk_.beforeStart = beforeBase_ + (hunk_.beforeCount > 0 ? 1 : 0);
        hunk_.afterStart = afterBase_ + (hunk_.afterCount > 0 ? 1 : 0);
        open_ = false;
        ++hunks_;
        sink_.hunk(hunk_);
        hunk_ = DiffHunk();
        if (!sink_.wantsMore()) {
            stopped_ = true;
            recent_.clear();
        }
    }

    HunkSink& sink_;
    const std::size_t context_;
    std::uint64_t beforeLines_ = 0;  // lines passed on each side
    std::uint64_t afterLines_ = 0;
    std::deque<std::string> recent_;  // the last unchanged lines outside the hunk
    bool open_ = false;
    DiffHunk hunk_;
    std::uint64_t beforeBase_ = 0;  // lines before the open hunk on each side
    std::uint64_t afterBase_ = 0;
    std::size_t trailing_ = 0;  // unchanged lines in the hunk after its last change
    std::size_t gap_ = 0;       // unchanged lines after those, held in recent_
    std::vector<std::string> removedRun_;
    std::vector<std::string> addedRun_;
    bool stopped_ = false;
    std::uint64_t hunks_ = 0;
};

// Compares two blocks of lines by walking both in step; at a difference it
// jumps to the nearest pair of equal lines ahead (fewest lines skipped on
// both sides together). The lines of the second block are indexed once, with
// a cursor per distinct line that only moves forward, and the search ahead
// stops as soon as it cannot beat the nearest pair found, so every line
// looked at is one the jump then passes: the work is linear in the lines.
class BlockComparer {
public:
    void compare(std::string_view before, std::string_view after, HunkBuilder& out) {
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        SplitLines(before, a_, work_);
        SplitLines(after, b_, work_);
        // Made afresh for each block: a map once grown for a large block
        // would cost its size to clear for every small one after it.
        std::unordered_map<Line, std::size_t, LineHash, LineEqual> index;
        bool indexed = false;
        const std::size_t n = a_.size();
        const std::size_t m = b_.size();
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n && j < m && !out.stopped()) {
            ++work_;
            if (LineEqual()(a_[i], b_[j])) {
                out.same(a_[i].text);
                ++i;
                ++j;
                continue;
            }
            if (!indexed) {
                // Built from the back, so each line's entry is its first
                // occurrence and next_ chains the later ones.
                index.reserve(m - j);
                next_.assign(m, kNone);
                for (std::size_t k = m; k-- > j;) {
                    auto [entry, added] = index.try_emplace(b_[k], k);
                    if (!added) {
                        next_[k] = entry->second;
                        entry->second = k;
                    }
                }
                work_ += m - j;
                indexed = true;
            }
            std::size_t best = kNone;
            std::size_t skipA = 0;
            std::size_t skipB = 0;
            for (std::size_t p = 0; i + p < n && p < best; ++p) {
                ++work_;
                auto found = index.find(a_[i + p]);
                if (found == index.end())
                    continue;
                // The walk only goes forward: occurrences behind it are dropped for good.
                std::size_t& at = found->second;
                while (at != kNone && at < j) {
                    at = next_[at];
                    ++work_;
                }
                if (at == kNone)
                    continue;
                const std::size_t q = at - j;
                if (p + q < best) {
                    best = p + q;
                    skipA = p;
                    skipB = q;
                }
            }
            // No line left on one side appears in the rest of the other.
            if (best == kNone)
                break;
            for (std::size_t k = 0; k < skipA; ++k)
                out.removed(a_[i + k].text);
            for (std::size_t k = 0; k < skipB; ++k)
                out.added(b_[j + k].text);
            i += skipA;
            j += skipB;
        }
        for (; i < n; ++i)
            out.removed(a_[i].text);
        for (; j < m; ++j)
            out.added(b_[j].text);
    }

    std::uint64_t work() const { return work_; }

private:
    std::vector<Line> a_;
    std::vector<Line> b_;
    std::vector<std::size_t> next_;  // the next occurrence of each line of b_
    std::uint64_t work_ = 0;
};

// Where a block of whole lines ends once the bytes from `from` on were added:
// just after the last line feed among them, or 0 when they hold none (the
// bytes before `from` hold none either).
std::size_t WholeLinesEnd(const std::string& pending, std::size_t from) {
    const std::size_t last = std::string_view(pending).substr(from).rfind('\n');
    return last == std::string_view::npos ? 0 : from + last + 1;
}

}  // namespace

// A pair cannot move a change into an earlier pair, so the whole lines of
// both sides can be compared on their own as soon as they are in: the
// concatenated edits of such prefixes are an edit of the whole texts. Only
// the unfinished last line of each side waits for the next pair.
struct StreamingDiff::Impl {
    Impl(HunkSink& sink, std::size_t context) : builder(sink, context) {}
    HunkBuilder builder;
    BlockComparer comparer;
    std::string before;  // bytes of each side not yet compared
    std::string after;
    bool finished = false;
};

StreamingDiff::StreamingDiff(HunkSink& sink, std::size_t contextLines)
    : impl_(new Impl(sink, contextLines)) {}

StreamingDiff::~StreamingDiff() {
    delete impl_;
}

void StreamingDiff::feed(std::string_view before, std::string_view after) {
    Impl& d = *impl_;
    if (d.finished || d.builder.stopped())
        return;
    const std::size_t beforeFrom = d.before.size();
    const std::size_t afterFrom = d.after.size();
    d.before.append(before);
    d.after.append(after);
    const std::size_t beforeEnd = WholeLinesEnd(d.before, beforeFrom);
    const std::size_t afterEnd = WholeLinesEnd(d.after, afterFrom);
    if (beforeEnd == 0 && afterEnd == 0)
        return;
    d.comparer.compare(std::string_view(d.before).substr(0, beforeEnd),
                       std::string_view(d.after).substr(0, afterEnd), d.builder);
    d.before.erase(0, beforeEnd);
    d.after.erase(0, afterEnd);
}

void StreamingDiff::finish() {
    Impl& d = *impl_;
    if (d.finished)
        return;
    d.finished = true;
    if (!d.builder.stopped())
        d.comparer.compare(d.before, d.after, d.builder);
    d.builder.finish();
    d.before.clear();
    d.after.clear();
}

std::uint64_t StreamingDiff::hunks() const {
    return impl_->builder.hunks();
}

std::uint64_t StreamingDiff::work() const {
    return impl_->comparer.work();
}

namespace {

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kReset = "\x1b[0m";

void WriteRange(std::ostream& out, std::uint64_t start, std::uint64_t count) {
    out << start;
    // "diff -u" leaves out a count of 1.
    if (count != 1)
        out << ',' << count;
}

}  // namespace

namespace {

// The length of the UTF-8 sequence at the start of text, or 0 where no
// valid one starts (a stray byte, a cut or overlong sequence, a surrogate).
std::size_t Utf8Length(std::string_view text) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (text.size() < n || b(1) < low || b(1) > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (b(i) < 0x80 || b(i) > 0xbf)
            return 0;
    }
    return n;
}

bool ValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
        } else if (const std::size_t n = Utf8Length(text.substr(at)); n > 0) {
            at += n;
        } else {
            return false;
        }
    }
    return true;
}

// A name as git writes it in a header: as it is, unless it holds a control
// byte, a quote, (where it is no separator) a backslash, a byte that is not
// UTF-8, or begins or ends with a space (which patch would drop); then in
// double quotes with C escapes, every byte from 0x80 in octal, which GNU
// patch and git apply read back. A quoted name cannot end early or spill
// onto another line, so no name can make a patch touch another file.
std::string HeaderName(const std::string& path) {
#ifdef _WIN32
    constexpr bool kQuoteBackslash = false;
#else
    constexpr bool kQuoteBackslash = true;
#endif
    bool quote = !path.empty() && (path.front() == ' ' || path.back() == ' ');
    for (unsigned char c : path)
        quote = quote || c < 0x20 || c == 0x7f || c == '"' || (kQuoteBackslash && c == '\\');
    if (!quote && ValidUtf8(path))
        return path;
    std::string text = "\"";
    for (unsigned char c : path) {
        switch (c) {
            case '\a':
                text += "\\a";
                break;
            case '\b':
                text += "\\b";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\v':
                text += "\\v";
                break;
            case '\f':
                text += "\\f";
                break;
            case '\r':
                text += "\\r";
                break;
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                                          static_cast<char>('0' + ((c >> 3) & 7)),
                                          static_cast<char>('0' + (c & 7))};
                    text.append(octal, sizeof octal);
                } else {
                    text += static_cast<char>(c);
                }
        }
    }
    return text + "\"";
}

// The name after "a/" or "b/": with "/" between its folders, without
// leading "./" folders; an absolute name loses its first "/", as git diff
// --no-index writes it.
std::string PrefixedName(std::string_view prefix, std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    std::string_view name(path);
    while (name.size() > 2 && name.substr(0, 2) == "./")
        name.remove_prefix(2);
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    return std::string(prefix) + std::string(name);
}

}  // namespace

UnifiedDiffWriter::UnifiedDiffWriter(std::ostream& out, const std::string& path, bool colour,
                                     bool gitPrefixes)
    : out_(out),
      oldName_(HeaderName(gitPrefixes ? PrefixedName("a/", path) : path)),
      newName_(HeaderName(gitPrefixes ? PrefixedName("b/", path) : path)),
      colour_(colour) {}

void UnifiedDiffWriter::hunk(const DiffHunk& hunk) {
    if (!headerWritten_) {
        headerWritten_ = true;
        // The tab ends the name: without it `patch -p0` cuts a name at its
        // first space, while `git apply` takes the name either way. "diff -u"
        // puts a time stamp after the tab; neither tool needs one.
        const std::pair<std::string_view, const std::string*> lines[] = {{"---", &oldName_},
                                                                         {"+++", &newName_}};
        for (const auto& [mark, name] : lines) {
            if (colour_)
                out_ << kBold;
            out_ << mark << ' ' << *name << '\t' << note_;
            if (colour_)
                out_ << kReset;
            out_ << '\n';
        }
    }
    if (colour_)
        out_ << kCyan;
    out_ << "@@ -";
    WriteRange(out_, hunk.beforeStart, hunk.beforeCount);
    out_ << " +";
    WriteRange(out_, hunk.afterStart, hunk.afterCount);
    out_ << " @@";
    if (colour_)
        out_ << kReset;
    out_ << '\n';
    for (const DiffLine& line : hunk.lines) {
        const std::string_view text = line.text;
        const bool ended = !text.empty() && text.back() == '\n';
        const std::string_view body = ended ? text.substr(0, text.size() - 1) : text;
        const bool coloured = colour_ && line.kind != DiffLine::Kind::Same;
        if (coloured)
            out_ << (line.kind == DiffLine::Kind::Removed ? kRed : kGreen);
        out_ << static_cast<char>(line.kind);
        out_.write(body.data(), static_cast<std::streamsize>(body.size()));
        if (coloured)
            out_ << kReset;
        out_ << '\n';
        if (!ended)
            out_ << "\\ No newline at end of file\n";
    }
}

}  // namespace cleftwise
