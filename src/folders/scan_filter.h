// Filters for the folder scan of the command line: globs on the paths below
// the start folder, folders never entered, and what the scan's own rules left
// out. The window's "Add All Files In Folder" passes no filter and keeps its
// rules unchanged.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cleftwise {

// Matches a glob against a path whose folders are separated by "/", byte for
// byte and case-sensitively: "*" matches any run of bytes within one folder
// name, "?" one byte other than "/", "[abc]", "[a-z]" and "[!a-z]" (or
// "[^a-z]") one byte of the class, and "**" as a whole name ("**/x", "a/**/x",
// "a/**") any number of folders, none included. A "[" without its "]" is an
// ordinary byte.
bool GlobMatch(std::string_view glob, std::string_view path) noexcept;

// The globs that a glob with braces stands for, as bash, ripgrep and fd read
// them: "*.{c,h}" -> "*.c", "*.h"; groups nest and several groups multiply
// out. A "{" without its "}", braces with no "," between them, and braces
// inside a [class] are ordinary bytes; past 1024 globs the glob is taken as
// written.
std::vector<std::string> ExpandBraces(std::string_view glob);

// Why a file or a folder was left out of a scan.
enum class LeftOutReason {
    NotIncluded,        // a file that no --include matches
    Excluded,           // a file that an --exclude matches
    OtherExtension,     // a file whose name --ext does not match
    NotAFile,           // a FIFO, a device, a socket, or a link to one
    Unreachable,        // a link that leads nowhere, or a name that can't be looked up
    ExcludedFolder,     // a folder that an --exclude-dir matches
    ExcludedAsFolder,   // a folder that an --exclude ending in "/" matches
    VersionControl,     // .git, .hg, .svn, .bzr, _darcs
    LinkOrSystem,       // a link to a folder, or a hidden system folder
    LinkOrSystemStart,  // a start folder that is one: its files are taken, not its folders
    BadName,            // a folder name with control characters or "?"
    LongPath,           // a folder whose path or name is too long to enter
    Unreadable,         // a folder that can't be listed
    TildeName,          // a file whose name begins with "~"
    HiddenFile,         // a hidden file that is not read-only (attribute value 34)
    Binary,             // a NUL byte anywhere (--skip-binary)
    Hidden,             // the command line's walk: a hidden file (--hidden takes it)
    HiddenFolder,       // the command line's walk: a hidden folder (--hidden enters it)
    FolderLink,         // the command line's walk: a link to a folder, not followed
};

// Whether the reason is about a folder (and everything below it).
bool IsFolderReason(LeftOutReason reason) noexcept;
// The reason as --verbose words it.
std::string_view LeftOutText(LeftOutReason reason) noexcept;

// Consulted by ListSubfolders and AddFolderFiles when one is given.
class ScanFilter {
public:
    virtual ~ScanFilter() = default;
    // A subfolder about to be appended (its path ends with the separator):
    // false leaves it and everything below it out, never listed.
    virtual bool enterFolder(const std::string& folder, std::string_view name) = 0;
    // A file the collection is about to add: false leaves it out.
    virtual bool takeFile(const std::string& path, std::string_view name) = 0;
    // Told about everything the scan's own rules left out.
    virtual void leftOut(const std::string& path, LeftOutReason reason) = 0;
};

// The names of version-control folders: the files inside are the version
// control's own.
bool IsVersionControlFolder(std::string_view name) noexcept;

struct TreeRules {
    std::vector<std::string> include;     // files: at least one must match, when any
    std::vector<std::string> exclude;     // files, and folders for a glob ending in "/"
    std::vector<std::string> excludeDir;  // folders: never entered when one matches
    bool skipVersionControl = true;
};

// The command line's filter for one --folder. A glob with a "/" other than
// at its end is matched against the path below the start folder ("src/a.c",
// "/build"), one without against the name alone, at any depth. A glob ending
// in "/" matches folders only: as an --include it takes the files below the
// folders it matches, as an --exclude it leaves those folders out. Where a
// glob is matched against folders (every --exclude-dir, and those ending in
// "/"), one ending in "/**" also matches the folder before the "/**", so
// "vendor/**" leaves out the files directly in vendor as well. Braces in a
// glob stand for the globs they expand to (ExpandBraces), each read so.
// Whatever the filter or the scan leaves out goes to the sink.
class TreeFilter final : public ScanFilter {
public:
    using Sink = std::function<void(const std::string& path, LeftOutReason reason)>;
    // start: the folder as the scan was given it, without trailing separator.
    TreeFilter(const std::string& start, TreeRules rules, Sink sink);

    bool enterFolder(const std::string& folder, std::string_view name) override;
    bool takeFile(const std::string& path, std::string_view name) override;
    void leftOut(const std::string& path, LeftOutReason reason) override;

private:
    std::string below(const std::string& path) const;
    static bool AnyFileGlobMatches(const std::vector<std::string>& globs, std::string_view relative,
                                   std::string_view name);
    static bool AnyFolderGlobMatches(const std::vector<std::string>& globs, bool foldersOnly,
                                     std::string_view relative, std::string_view name);

    std::string prefix_;
    TreeRules rules_;
    Sink sink_;
};

}  // namespace cleftwise
