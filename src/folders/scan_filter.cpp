/*
 * Implements the command line's glob filtering. ExpandBraces turns brace groups into plain globs,
 * GlobMatch matches one plain glob against a "/"-separated path with a memoized matcher, and
 * TreeFilter combines the two. Its constructor expands every include, exclude and exclude-dir glob
 * once. enterFolder and takeFile then turn a path into its form below the start folder and parse
 * each glob into name-or-path and folders-only. Refusals go through leftOut to the sink.
 * IsFolderReason, LeftOutText and IsVersionControlFolder are fixed lookups on reasons and names.
 */
#include "folders/scan_filter.h"

#include <algorithm>
#include <array>

#include "files/fs.h"

namespace cleftwise {

namespace {

// The end of the class that starts at glob[open] ("["), just past its "]";
// 0 when it has none. A "]" right after "[", "[!" or "[^" belongs to the class.
std::size_t ClassEnd(std::string_view glob, std::size_t open) {
    // Skips an optional negation, then one "]" that counts as a member. For "[]a]", i moves from 1
    // to 2, stops at the "]" in 3 and returns 4: a class of "]" and "a".
    std::size_t i = open + 1;
    if (i < glob.size() && (glob[i] == '!' || glob[i] == '^'))
        ++i;
    if (i < glob.size() && glob[i] == ']')
        ++i;
    while (i < glob.size() && glob[i] != ']')
        ++i;
    // A result of 0 means the class is unclosed, and every caller then treats the "[" as an
    // ordinary byte.
    return i < glob.size() ? i + 1 : 0;
}

bool ClassMatches(std::string_view glob, std::size_t open, std::size_t end, unsigned char c) {
    std::size_t i = open + 1;
    bool negate = false;
    // Called only with an end from ClassEnd, so at least the closing "]" lies past open.
    if (glob[i] == '!' || glob[i] == '^') {
        negate = true;
        ++i;
    }
    bool in = false;
    const std::size_t last = end - 1;  // the closing "]"
    // Members run up to the closing "]". A "]" as the first member is literal, the same way
    // ClassEnd reads it.
    for (bool first = true; i < last; first = false) {
        const auto lo = static_cast<unsigned char>(glob[i]);
        if (!first && lo == ']')
            break;
        // A range needs its "-" and its high end before the closing "]". So "[a-]" (last = 3)
        // holds "a" and "-" as single bytes.
        if (i + 2 < last && glob[i + 1] == '-') {
            const auto hi = static_cast<unsigned char>(glob[i + 2]);
            in = in || (c >= lo && c <= hi);
            i += 3;
        } else {
            in = in || c == lo;
            ++i;
        }
    }
    // Negation flips the result: "[!a-c]" matches "d" because in is false and negate is true.
    return in != negate;
}

// Dynamic matching over (glob position, path position): each pair is worked
// out once, so no glob costs more than its length times the path's.
class Matcher {
public:
    // One memo cell per pair of glob and path positions, end positions included: glob "a*" against
    // "abc" needs 3 × 4 = 12 cells.
    Matcher(std::string_view glob, std::string_view path)
        : g_(glob), p_(path), memo_((glob.size() + 1) * (path.size() + 1), 0) {}

    bool match(std::size_t gi, std::size_t pi) {
        // Row-major index with rows of path length plus one. 0 means not yet worked out, 1 a
        // match, 2 no match.
        char& seen = memo_[gi * (p_.size() + 1) + pi];
        if (seen != 0)
            return seen == 1;
        const bool result = work(gi, pi);
        seen = result ? 1 : 2;
        return result;
    }

private:
    bool work(std::size_t gi, std::size_t pi) {
        if (gi == g_.size())
            return pi == p_.size();
        const char g = g_[gi];
        // "**" is special only as a whole name: at the glob's start or right after "/", and then
        // followed by "/" or the end. Otherwise, as in "a**", it falls through to two ordinary
        // stars.
        if (g == '*' && gi + 1 < g_.size() && g_[gi + 1] == '*' && (gi == 0 || g_[gi - 1] == '/')) {
            const std::size_t after = gi + 2;
            if (after == g_.size())
                return true;  // "a/**": everything below
            if (g_[after] == '/') {
                // "**/": no folder, or one or more whole folders.
                if (match(after + 1, pi))
                    return true;
                for (std::size_t k = pi; k < p_.size(); ++k) {
                    if (p_[k] == '/' && match(after + 1, k + 1))
                        return true;
                }
                return false;
            }
        }
        if (g == '*') {
            // A single star tries every end from the current byte up to the next "/" or the path's
            // end, so it never crosses a folder boundary.
            for (std::size_t k = pi;; ++k) {
                if (match(gi + 1, k))
                    return true;
                if (k == p_.size() || p_[k] == '/')
                    return false;
            }
        }
        // Past the star cases every glob byte consumes one path byte, so a used-up path fails
        // here.
        if (pi == p_.size())
            return false;
        const char c = p_[pi];
        if (g == '?')
            return c != '/' && match(gi + 1, pi + 1);
        if (g == '[') {
            // An unclosed "[" falls through to the byte comparison below.
            if (const std::size_t end = ClassEnd(g_, gi); end != 0) {
                return c != '/' && ClassMatches(g_, gi, end, static_cast<unsigned char>(c)) &&
                       match(end, pi + 1);
            }
        }
        // Everything else, "{" and "}" included, is compared byte for byte and case-sensitively.
        return c == g && match(gi + 1, pi + 1);
    }

    std::string_view g_, p_;
    // char rather than bool, because a cell needs three states.
    std::vector<char> memo_;
};

// A glob as --include, --exclude and --exclude-dir take it. One with a "/"
// other than at its end is matched against the path below the start folder
// (a leading "/" only says so), one without against the name alone, at any
// depth. A trailing "/" makes it match folders only.
struct TreeGlob {
    std::string_view text;
    // Set when the glob holds a "/" other than a trailing one; it is then matched against the path
    // below the start, not the name.
    bool onPath = false;
    // Set when the glob ended in "/".
    bool foldersOnly = false;
};

TreeGlob ParseGlob(std::string_view glob) {
    TreeGlob parsed;
    // Every trailing "/" goes, so "build//" reads as folders-only "build".
    while (!glob.empty() && glob.back() == '/') {
        glob.remove_suffix(1);
        parsed.foldersOnly = true;
    }
    // Decided after the trailing "/" is gone but before leading ones are. So "/build" is matched
    // on the path, while "build/" is matched on names.
    parsed.onPath = glob.find('/') != std::string_view::npos;
    while (!glob.empty() && glob.front() == '/')
        glob.remove_prefix(1);
    parsed.text = glob;
    return parsed;
}

bool Matches(const TreeGlob& glob, std::string_view relative, std::string_view name) {
    return GlobMatch(glob.text, glob.onPath ? relative : name);
}

// Whether the glob leaves out the folder: it matches the folder, or it ends
// in "/**" (everything below a folder) and the part before matches it, so
// that "vendor/**" leaves out the files directly in vendor as well.
bool MatchesFolder(const TreeGlob& glob, std::string_view relative, std::string_view name) {
    if (Matches(glob, relative, name))
        return true;
    constexpr std::string_view kBelow = "/**";
    const std::string_view text = glob.text;
    return text.size() > kBelow.size() && text.substr(text.size() - kBelow.size()) == kBelow &&
           GlobMatch(text.substr(0, text.size() - kBelow.size()), relative);
}

// The name of the last folder of a relative path.
std::string_view LastName(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    // A path without "/" is its own name.
    return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

}  // namespace

namespace {

// Cap on the number of globs one brace glob may expand to.
constexpr std::size_t kMostExpandedGlobs = 1024;

// The first group of braces with a "," at its own level: where its "{" and
// "}" stand, and where its commas do. False when there is none.
bool FirstGroup(std::string_view text, std::size_t& open, std::size_t& close,
                std::vector<std::size_t>& commas) {
    // Whole [classes] are skipped, so braces and commas inside them stay ordinary bytes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') {
            if (const std::size_t end = ClassEnd(text, i); end != 0)
                i = end - 1;
            continue;
        }
        if (text[i] != '{')
            continue;
        // Look for its "}", skipping classes and nested groups.
        std::size_t depth = 0;
        // Cleared for each candidate "{", so a rejected one leaves no commas behind.
        commas.clear();
        // depth counts nested "{", so their "}" and their commas neither end nor split the outer
        // group.
        for (std::size_t j = i + 1; j < text.size(); ++j) {
            if (text[j] == '[') {
                if (const std::size_t end = ClassEnd(text, j); end != 0)
                    j = end - 1;
            } else if (text[j] == '{') {
                ++depth;
            } else if (text[j] == '}' && depth > 0) {
                --depth;
            } else if (text[j] == '}') {
                // A "}" with no comma at its level is not a group, and the search moves on to the
                // next "{". In "{{a,b}}" the outer brace is rejected and "{a,b}" at 1 is found.
                if (!commas.empty()) {
                    open = i;
                    close = j;
                    return true;
                }
                break;
            } else if (text[j] == ',' && depth == 0) {
                commas.push_back(j);
            }
        }
    }
    return false;
}

void Expand(const std::string& glob, std::vector<std::string>& out, bool& tooMany) {
    std::size_t open = 0, close = 0;
    std::vector<std::size_t> commas;
    if (!FirstGroup(glob, open, close, commas)) {
        // At the cap, the next finished glob sets tooMany instead of being stored, and the check
        // after each call unwinds every level.
        if (out.size() >= kMostExpandedGlobs)
            tooMany = true;
        else
            out.push_back(glob);
        return;
    }
    // close serves as the last boundary, so each alternative lies between two boundaries. For
    // "*.{c,h}" (open 2, comma 4, close 6) they are "c" and "h", giving "*.c" and "*.h".
    commas.push_back(close);
    std::size_t from = open + 1;
    for (std::size_t comma : commas) {
        // The recursion expands the groups that remain, nested ones now exposed included:
        // "{a,b}{1,2}" yields a1, a2, b1, b2.
        Expand(glob.substr(0, open) + glob.substr(from, comma - from) + glob.substr(close + 1), out,
               tooMany);
        if (tooMany)
            return;
        from = comma + 1;
    }
}

}  // namespace

std::vector<std::string> ExpandBraces(std::string_view glob) {
    std::vector<std::string> out;
    bool tooMany = false;
    Expand(std::string(glob), out, tooMany);
    // Past the cap the partial list is dropped and the glob is kept as written, its braces matched
    // as ordinary bytes.
    if (tooMany)
        return {std::string(glob)};
    return out;
}

bool GlobMatch(std::string_view glob, std::string_view path) noexcept {
    try {
        // Any exception, such as a failed allocation of the memo table, counts as no match, which
        // keeps the function noexcept.
        return Matcher(glob, path).match(0, 0);
    } catch (...) {
        return false;
    }
}

bool IsFolderReason(LeftOutReason reason) noexcept {
    switch (reason) {
        case LeftOutReason::ExcludedFolder:
        case LeftOutReason::ExcludedAsFolder:
        case LeftOutReason::VersionControl:
        case LeftOutReason::LinkOrSystem:
        case LeftOutReason::LinkOrSystemStart:
        case LeftOutReason::BadName:
        case LeftOutReason::LongPath:
        case LeftOutReason::Unreadable:
        case LeftOutReason::HiddenFolder:
        case LeftOutReason::FolderLink:
            return true;
        default:
            return false;
    }
}

std::string_view LeftOutText(LeftOutReason reason) noexcept {
    switch (reason) {
        case LeftOutReason::NotIncluded:
            return "no --include matches it";
        case LeftOutReason::Excluded:
            return "an --exclude matches it";
        case LeftOutReason::OtherExtension:
            return "--ext does not match it";
        case LeftOutReason::NotAFile:
            return "not a regular file: a FIFO, a device or a socket";
        case LeftOutReason::Unreachable:
            return "no file it can reach: a link that leads nowhere, or a name it may not "
                   "look up";
        case LeftOutReason::ExcludedFolder:
            return "folder not entered: an --exclude-dir matches it";
        case LeftOutReason::ExcludedAsFolder:
            return "folder not entered: an --exclude matches it";
        case LeftOutReason::VersionControl:
            return "folder not entered: version control's own (--no-vcs-skip enters it)";
        case LeftOutReason::LinkOrSystem:
            return "folder not entered: a link to a folder or a hidden system folder";
        case LeftOutReason::LinkOrSystemStart:
            return "folders below not entered: a link to a folder or a hidden system folder";
        case LeftOutReason::BadName:
            return "folder not entered: its name holds a control character, \"?\" or "
                   "bytes the locale can't read";
        case LeftOutReason::LongPath:
            return "folders below not entered: the path or name has 260 characters or more";
        case LeftOutReason::Unreadable:
            return "folder not read: it can't be listed";
        case LeftOutReason::TildeName:
            return "its name begins with \"~\"";
        case LeftOutReason::HiddenFile:
            return "a hidden file that is not read-only";
        case LeftOutReason::Binary:
            return "binary: it holds a NUL byte";
        case LeftOutReason::Hidden:
            return "hidden: its name starts with \".\" (--hidden takes it)";
        case LeftOutReason::HiddenFolder:
            return "folder not entered: hidden, its name starts with \".\" (--hidden enters it)";
        case LeftOutReason::FolderLink:
            return "folder not entered: a link to a folder, which is not followed";
    }
    return "";
}

bool IsVersionControlFolder(std::string_view name) noexcept {
    static constexpr std::array<std::string_view, 5> kNames = {".git", ".hg", ".svn", ".bzr",
                                                               "_darcs"};
    // The whole name is compared exactly and case-sensitively, so ".GIT" and "x.git" are entered.
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// prefix_ is the start plus the separator, so below() strips both.
TreeFilter::TreeFilter(const std::string& start, TreeRules rules, Sink sink)
    : prefix_(start + kSeparator), rules_(std::move(rules)), sink_(std::move(sink)) {
    // Braces are expanded once here, and each list is replaced in place, so every later match sees
    // plain globs only.
    for (auto* globs : {&rules_.include, &rules_.exclude, &rules_.excludeDir}) {
        std::vector<std::string> expanded;
        for (const std::string& glob : *globs) {
            for (std::string& one : ExpandBraces(glob))
                expanded.push_back(std::move(one));
        }
        *globs = std::move(expanded);
    }
}

std::string TreeFilter::below(const std::string& path) const {
    // A path outside the start is kept whole. "start/src/" becomes "src": trailing separators go,
    // and any other separator becomes "/" for GlobMatch.
    std::string relative =
        path.compare(0, prefix_.size(), prefix_) == 0 ? path.substr(prefix_.size()) : path;
    while (!relative.empty() && relative.back() == kSeparator)
        relative.pop_back();
    if constexpr (kSeparator != '/')
        std::replace(relative.begin(), relative.end(), kSeparator, '/');
    return relative;
}

bool TreeFilter::AnyFileGlobMatches(const std::vector<std::string>& globs,
                                    std::string_view relative, std::string_view name) {
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& text) {
        const TreeGlob glob = ParseGlob(text);
        if (!glob.foldersOnly)
            return Matches(glob, relative, name);
        // A folder glob takes a file in a folder it matches, at any depth.
        for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
             slash = relative.find('/', slash + 1)) {
            const std::string_view folder = relative.substr(0, slash);
            if (MatchesFolder(glob, folder, LastName(folder)))
                return true;
        }
        return false;
    });
}

bool TreeFilter::AnyFolderGlobMatches(const std::vector<std::string>& globs, bool foldersOnly,
                                      std::string_view relative, std::string_view name) {
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& text) {
        const TreeGlob glob = ParseGlob(text);
        // --exclude passes true, so only its globs ending in "/" apply to folders; --exclude-dir
        // passes false, so all of its globs apply.
        return (!foldersOnly || glob.foldersOnly) && MatchesFolder(glob, relative, name);
    });
}

bool TreeFilter::enterFolder(const std::string& folder, std::string_view name) {
    // Version-control folders are refused by name before any glob, with their own reason, and no
    // --exclude-dir is needed for them.
    if (rules_.skipVersionControl && IsVersionControlFolder(name)) {
        leftOut(folder, LeftOutReason::VersionControl);
        return false;
    }
    const std::string relative = below(folder);
    // --exclude-dir is checked before --exclude, so the first match gives the reason that is
    // reported.
    if (AnyFolderGlobMatches(rules_.excludeDir, false, relative, name)) {
        leftOut(folder, LeftOutReason::ExcludedFolder);
        return false;
    }
    if (AnyFolderGlobMatches(rules_.exclude, true, relative, name)) {
        leftOut(folder, LeftOutReason::ExcludedAsFolder);
        return false;
    }
    return true;
}

bool TreeFilter::takeFile(const std::string& path, std::string_view name) {
    const std::string relative = below(path);
    // An empty include list takes every file. Includes are checked before excludes, so a file that
    // both match is reported as Excluded.
    if (!rules_.include.empty() && !AnyFileGlobMatches(rules_.include, relative, name)) {
        leftOut(path, LeftOutReason::NotIncluded);
        return false;
    }
    if (AnyFileGlobMatches(rules_.exclude, relative, name)) {
        leftOut(path, LeftOutReason::Excluded);
        return false;
    }
    return true;
}

void TreeFilter::leftOut(const std::string& path, LeftOutReason reason) {
    // Without a sink, refusals are dropped without a report.
    if (sink_)
        sink_(path, reason);
}

}  // namespace cleftwise
