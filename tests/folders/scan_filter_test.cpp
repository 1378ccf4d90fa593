// Globs, and the command line's filter on the folder scan: what it keeps,
// what it never reads, and what it says was left out.
#include "folders/scan_filter.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "filelist/file_list.h"
#include "files/fs.h"
#include "folders/folder_scan.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "support/test_file_system.h"

namespace cleftwise {
namespace {

using test::HookYielder;
using test::RecordingDialogs;
using test::TempDir;
using test::TestFileSystem;

// Each case runs GlobMatch on a path written with "/" between names. The cases cover "*" and "?"
// staying inside one name, case-sensitive bytes, bracket classes negated by "!" or "^", a "["
// without a closing "]" read literally, and "**" as a whole segment standing for zero or more
// folders.
TEST(Glob, MatchTable) {
    struct Case {
        const char* glob;
        const char* path;
        bool match;
    };
    const Case cases[] = {
        {"*.c", "a.c", true},
        {"*.c", "a.h", false},
        {"*.c", "src/a.c", false},  // "*" stays within one name
        {"src/*.c", "src/a.c", true},
        {"src/*.c", "src/x/a.c", false},
        {"?.c", "a.c", true},
        {"?.c", "ab.c", false},
        {"a?c", "a/c", false},  // "?" is never a separator
        {"*.C", "a.c", false},  // bytes, case counts
        {"[abc].txt", "b.txt", true},
        {"[abc].txt", "d.txt", false},
        {"[a-c]x", "cx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"[^a-c]x", "ax", false},
        {"[]]x", "]x", true},  // "]" first belongs to the class
        {"[*]", "*", true},    // a class holds "*" literally
        {"[*]", "a", false},
        {"[ab", "[ab", true},  // no "]": an ordinary "["
        {"[ab", "a", false},
        {"**/*.c", "a.c", true},  // no folder at all
        {"**/*.c", "x/y/z/a.c", true},
        {"src/**/*.c", "src/a.c", true},
        {"src/**/*.c", "src/x/y/a.c", true},
        {"src/**/*.c", "srcx/a.c", false},
        {"src/**/*.c", "lib/src/a.c", false},
        {"src/**", "src/x/a.c", true},
        {"src/**", "src", false},  // only what is below it
        {"**", "any/thing/at/all", true},
        {"a/**/b/**/c", "a/b/c", true},
        {"a/**/b/**/c", "a/x/b/y/z/c", true},
        {"a/**/b/**/c", "a/x/c", false},
        {"x**y", "x/y", false},  // "**" inside a name is two "*"
        {"x**y", "xaby", true},
        {"caf\xc3\xa9", "caf\xc3\xa9", true},
        {"*", "\xff\xfe", true},  // invalid UTF-8 is just bytes
        {"?", "\xff", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        // Streaming the glob and path names the failing row, since otherwise a table loop reports
        // only this assertion's line.
        EXPECT_EQ(GlobMatch(c.glob, c.path), c.match) << c.glob << " on " << c.path;
    }
}

// ExpandBraces returns globs in left-to-right order with nested groups expanded in place, so
// "a{b,{c,d}e}f" gives abf, then acef and adef from the inner group.
TEST(Glob, BracesExpandAsBashReadsThem) {
    using V = std::vector<std::string>;
    struct Case {
        const char* glob;
        V globs;
    };
    const Case cases[] = {
        {"*.{c,h}", {"*.c", "*.h"}},
        {"{src,lib}/**/*.{c,h}", {"src/**/*.c", "src/**/*.h", "lib/**/*.c", "lib/**/*.h"}},
        {"a{b,{c,d}e}f", {"abf", "acef", "adef"}},
        {"x{,.bak}", {"x", "x.bak"}},
        // Ordinary bytes: no ",", no "}", inside a class.
        {"{a}", {"{a}"}},
        {"a{b,c", {"a{b,c"}},
        {"[{,}]x", {"[{,}]x"}},
        {"{[,],x}", {"[,]", "x"}},
        {"plain", {"plain"}},
    };
    // Each case compares the whole expanded list, so the order of the expanded globs matters as
    // well as their content.
    for (const Case& c : cases)
        EXPECT_EQ(ExpandBraces(c.glob), c.globs) << c.glob;
    // Past 1024 globs the glob is taken as written.
    const std::string ten = "{0,1,2,3,4,5,6,7,8,9}";
    // Three groups of ten give 10*10*10 = 1000 globs, which is within the 1024 limit, so every one
    // is expanded.
    EXPECT_EQ(ExpandBraces(ten + ten + ten).size(), 1000u);
    // A fourth group would give 10000 globs, past the limit, so the result is one glob equal to
    // the input.
    EXPECT_EQ(ExpandBraces(ten + ten + ten + ten), V{ten + ten + ten + ten});
}

TEST(Glob, ManyStarsStayCheap) {
    // Backtracking on every "*" would take forever here.
    const std::string path(200, 'a');
    // Both answers are false because neither path holds a "b". The point of the test is that
    // GlobMatch returns at all over 200 'a' bytes and sixteen stars.
    EXPECT_FALSE(GlobMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", path));
    // This path has just two names, so the eight "**" segments can cover at most one folder
    // between them, and the final "b" never matches.
    EXPECT_FALSE(GlobMatch("**/**/**/**/**/**/**/**/b", std::string(100, 'a') + "/" + path));
}

// A tree scanned as the command line's --folder scans it.
class TreeFilterTest : public ::testing::Test {
protected:
    TempDir tmp;
    TestFileSystem fsys;
    HookYielder yielder;
    RecordingDialogs dialogs;
    // Each report from the filter's callback, as a path below the start folder with its reason.
    // Folders end in "/", and the start folder itself is "". Tests clear it before comparing it.
    std::vector<std::pair<std::string, LeftOutReason>> leftOut;
    // Scan and Below read this, so a test may point it elsewhere, as at a link. Listed always
    // builds its paths from "t" instead.
    std::string start = "t";  // below the temporary folder

    // The files collected below the start folder, as paths below it.
    std::vector<std::string> Scan(const TreeRules& rules, std::string_view pattern = "*.*") {
        // One TreeFilter goes to both the folder scan, through ScanServices, and the file
        // collection. A folder it rejects is never listed, and files are judged by the same rules
        // and reported through the same callback.
        TreeFilter filter(tmp.at(start), rules, [&](const std::string& path, LeftOutReason why) {
            leftOut.emplace_back(Below(path), why);
        });
        ScanServices services{fsys, yielder, dialogs, &filter};
        // The start entry ends in the separator, as every folder entry does.
        FolderList folders{tmp.at(start) + kSeparator};
        ListSubfolders(folders, true, services);
        FileList files;
        // The empty handler means a listing failure during collection throws to the test, as the
        // collection tests show.
        AddFolderFiles(folders, pattern, files, fsys, {}, &filter);
        std::vector<std::string> found;
        for (const std::string& row : files.rows())
            found.push_back(Below(row));
        // Sorting keeps the comparisons independent of the scan's level-by-level order.
        std::sort(found.begin(), found.end());
        return found;
    }

    // Strips the start folder and its separator, then writes separators as "/". A path outside the
    // start comes back whole, and a path equal to the prefix gives "".
    std::string Below(const std::string& path) const {
        const std::string prefix = tmp.at(start) + kSeparator;
        std::string rest =
            path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
        std::replace(rest.begin(), rest.end(), kSeparator, '/');
        return rest;
    }

    // Tells whether the test file system was asked to list this folder. The entry is built as the
    // scan writes entries, with a trailing separator, so callers pass the folder without one.
    bool Listed(const std::string& below) const {
        const std::string folder = tmp.at("t") + kSeparator + test::Native(below) + kSeparator;
        return std::find(fsys.listed.begin(), fsys.listed.end(), folder) != fsys.listed.end();
    }
};

TEST_F(TreeFilterTest, GlobsOnNamesAndOnPathsBelowTheFolder) {
    for (const char* name : {"t/a.c", "t/a.h", "t/src/b.c", "t/src/deep/c.c", "t/doc/d.md",
                             "t/build/e.c", "t/src/build/f.c", "t/with space/g.c"}) {
        tmp.write(name, "x");
    }
    struct Case {
        const char* name;
        // The three braces in each case fill TreeRules in order as include globs, exclude globs
        // and folder-exclude globs, as the case names and expected files show.
        TreeRules rules;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"no globs",
         {},
         {"a.c", "a.h", "build/e.c", "doc/d.md", "src/b.c", "src/build/f.c", "src/deep/c.c",
          "with space/g.c"}},
        {"include by name, at any depth",
         {{"*.c"}, {}, {}},
         {"a.c", "build/e.c", "src/b.c", "src/build/f.c", "src/deep/c.c", "with space/g.c"}},
        {"include by path: one level only", {{"src/*.c"}, {}, {}}, {"src/b.c"}},
        {"include by path with **",
         {{"src/**/*.c"}, {}, {}},
         {"src/b.c", "src/build/f.c", "src/deep/c.c"}},
        {"includes add up", {{"*.h", "*.md"}, {}, {}}, {"a.h", "doc/d.md"}},
        {"exclude by name", {{}, {"*.c"}, {}}, {"a.h", "doc/d.md"}},
        {"exclude wins over include",
         {{"*.c"}, {"[ab].c"}, {}},
         {"build/e.c", "src/build/f.c", "src/deep/c.c", "with space/g.c"}},
        {"exclude-dir by name, at any depth",
         {{}, {}, {"build"}},
         {"a.c", "a.h", "doc/d.md", "src/b.c", "src/deep/c.c", "with space/g.c"}},
        {"exclude-dir by path: only that one",
         {{}, {}, {"src/build/"}},
         {"a.c", "a.h", "build/e.c", "doc/d.md", "src/b.c", "src/deep/c.c", "with space/g.c"}},
        {"exclude-dir with a class and a space",
         {{}, {}, {"[dw]*"}},
         {"a.c", "a.h", "build/e.c", "src/b.c", "src/build/f.c"}},
    };
    // Only the found files are compared here, but leftOut is cleared so reports do not pile up
    // across cases.
    for (const Case& c : cases) {
        leftOut.clear();
        EXPECT_EQ(Scan(c.rules), c.found) << c.name;
    }
}

TEST_F(TreeFilterTest, FolderGlobsLeaveOutTheFolderAndEverythingBelow) {
    // A file directly in each folder that a glob leaves out, one deeper, and
    // a file named as such a folder.
    for (const char* name :
         {"t/a.c", "t/vendor/top.html", "t/vendor/lib/v.html", "t/build/e.c", "t/src/b.c",
          "t/src/build/f.c", "t/src/vendor/w.html", "t/doc/build"}) {
        tmp.write(name, "x");
    }
    // Every file written above, already sorted, is what an empty rule set finds.
    const std::vector<std::string> all{
        "a.c",           "build/e.c",         "doc/build",         "src/b.c",
        "src/build/f.c", "src/vendor/w.html", "vendor/lib/v.html", "vendor/top.html"};
    // allBut keeps the order of all, which is sorted, so its result compares directly with Scan's
    // sorted output.
    auto allBut = [&](std::vector<std::string> gone) {
        std::vector<std::string> kept;
        for (const std::string& path : all) {
            if (std::find(gone.begin(), gone.end(), path) == gone.end())
                kept.push_back(path);
        }
        return kept;
    };
    struct Case {
        const char* name;
        TreeRules rules;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"exclude-dir a/**: the folder itself too",
         {{}, {}, {"vendor/**"}},
         allBut({"vendor/top.html", "vendor/lib/v.html"})},
        {"exclude-dir a/**/: the same",
         {{}, {}, {"vendor/**/"}},
         allBut({"vendor/top.html", "vendor/lib/v.html"})},
        {"exclude-dir **/a/**: at any depth",
         {{}, {}, {"**/vendor/**"}},
         allBut({"vendor/top.html", "vendor/lib/v.html", "src/vendor/w.html"})},
        {"exclude-dir a/*: only the folders in it",
         {{}, {}, {"vendor/*"}},
         allBut({"vendor/lib/v.html"})},
        {"exclude-dir with a leading /: only below the start",
         {{}, {}, {"/build"}},
         allBut({"build/e.c"})},
        {"exclude a/**: every file below",
         {{}, {"vendor/**"}, {}},
         allBut({"vendor/top.html", "vendor/lib/v.html"})},
        {"exclude a/: folders of that name, at any depth, not the file",
         {{}, {"build/"}, {}},
         allBut({"build/e.c", "src/build/f.c"})},
        {"exclude /a/: only below the start", {{}, {"/build/"}, {}}, allBut({"build/e.c"})},
        {"exclude a/b/: that folder", {{}, {"src/build/"}, {}}, allBut({"src/build/f.c"})},
        {"exclude a/**/: the folder itself too",
         {{}, {"vendor/**/"}, {}},
         allBut({"vendor/top.html", "vendor/lib/v.html"})},
        {"exclude a: files of that name only", {{}, {"build"}, {}}, allBut({"doc/build"})},
        {"include a/: the files below folders of that name",
         {{"build/"}, {}, {}},
         {"build/e.c", "src/build/f.c"}},
        {"include a/b/: the files below that folder",
         {{"src/"}, {}, {}},
         {"src/b.c", "src/build/f.c", "src/vendor/w.html"}},
        {"include a/ and a name glob add up",
         {{"vendor/", "*.c"}, {}, {}},
         {"a.c", "build/e.c", "src/b.c", "src/build/f.c", "src/vendor/w.html", "vendor/lib/v.html",
          "vendor/top.html"}},
    };
    // leftOut grows over these cases unchecked and is cleared before the report is compared below.
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.rules), c.found) << c.name;
    }

    // A folder an --exclude leaves out is named once, as a folder, and never read.
    leftOut.clear();
    // Clearing the record of listings lets Listed reflect only the next scan.
    fsys.listed.clear();
    Scan({{}, {"build/"}, {}});
    // Not being listed shows the folder was rejected before its contents were read.
    EXPECT_FALSE(Listed("build"));
    EXPECT_FALSE(Listed("src/build"));
    // Reports arrive in scan order, so they are sorted before the comparison.
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(leftOut, (std::vector<std::pair<std::string, LeftOutReason>>{
                           {"build/", LeftOutReason::ExcludedAsFolder},
                           {"src/build/", LeftOutReason::ExcludedAsFolder}}));
}

#ifndef _WIN32
TEST_F(TreeFilterTest, EveryLeftOutEntryIsNamedOnceWithItsReason) {
    tmp.write("t/a.c", "x");
    tmp.write("t/b.txt", "x");
    tmp.write("t/sub/c.c", "x");
    tmp.write("elsewhere/d.c", "x");
    tmp.write("elsewhere/deep/e.c", "x");
    // A FIFO and a link to /dev/null match "*.c" by name but are not regular files.
    ASSERT_EQ(::mkfifo(tmp.at("t/pipe.c").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/null", tmp.at("t/null.c"));
    std::filesystem::create_symlink(tmp.at("t/missing"), tmp.at("t/broken.c"));
    std::filesystem::create_symlink(tmp.at("t/a.c"), tmp.at("t/alias.c"));
    std::filesystem::create_symlink(tmp.at("t/a.c"), tmp.at("t/alias.txt"));
    // Both folder links point outside the start; lnk2 sits one level down to show the rule applies
    // at depth.
    std::filesystem::create_directory_symlink(tmp.at("elsewhere"), tmp.at("t/lnk"));
    std::filesystem::create_directory_symlink(tmp.at("elsewhere"), tmp.at("t/sub/lnk2"));
    // A folder link whose name matches the pattern is still reported as a folder link, not as a
    // file.
    std::filesystem::create_directory_symlink(tmp.at("elsewhere"), tmp.at("t/dirlink.c"));

    // alias.c, a link to a regular file, is collected like a file. The other "*.c" entries that
    // are not regular files are only reported.
    EXPECT_EQ(Scan({}, "*.c"), (std::vector<std::string>{"a.c", "alias.c", "sub/c.c"}));
    std::sort(leftOut.begin(), leftOut.end());
    // alias.txt shows that a link to a good file is still judged by its own name against the
    // pattern.
    EXPECT_EQ(leftOut, (std::vector<std::pair<std::string, LeftOutReason>>{
                           {"alias.txt", LeftOutReason::OtherExtension},
                           {"b.txt", LeftOutReason::OtherExtension},
                           {"broken.c", LeftOutReason::Unreachable},
                           {"dirlink.c/", LeftOutReason::LinkOrSystem},
                           {"lnk/", LeftOutReason::LinkOrSystem},
                           {"null.c", LeftOutReason::NotAFile},
                           {"pipe.c", LeftOutReason::NotAFile},
                           {"sub/lnk2/", LeftOutReason::LinkOrSystem}}));

    // A link as the start folder gives its own files, not its folders'.
    start = "t/lnk";
    leftOut.clear();
    // The link's target holds d.c directly and e.c one folder down, so only d.c is found.
    EXPECT_EQ(Scan({}, "*.c"), std::vector<std::string>{"d.c"});
    // The start is reported exactly once. The empty path means the filter named it by its entry
    // with the trailing separator.
    EXPECT_EQ(leftOut, (std::vector<std::pair<std::string, LeftOutReason>>{
                           {"", LeftOutReason::LinkOrSystemStart}}));
}
#endif

TEST_F(TreeFilterTest, AnExcludedFolderIsNeverRead) {
    tmp.write("t/keep/a.txt", "x");
    tmp.write("t/secret/b.txt", "x");
    tmp.write("t/secret/inner/c.txt", "x");
    // Listing "secret" fails as a folder without read permission does.
    fsys.listFailures[tmp.at("t/secret") + kSeparator] = FileSystemError::Kind::PermissionDenied;

    // Here the folder is listed and the listing fails, and with a filter present the failure is
    // reported as Unreadable.
    EXPECT_EQ(Scan({}), std::vector<std::string>{"keep/a.txt"});
    EXPECT_TRUE(Listed("secret"));
    EXPECT_EQ(leftOut, (std::vector<std::pair<std::string, LeftOutReason>>{
                           {"secret/", LeftOutReason::Unreadable}}));

    fsys.listed.clear();
    leftOut.clear();
    // A folder-exclude glob rejects "secret" before any listing is tried, so the failure never
    // happens and the reason changes to ExcludedFolder.
    EXPECT_EQ(Scan({{}, {}, {"secret"}}), std::vector<std::string>{"keep/a.txt"});
    EXPECT_FALSE(Listed("secret"));
    EXPECT_FALSE(Listed("secret/inner"));
    EXPECT_EQ(leftOut, (std::vector<std::pair<std::string, LeftOutReason>>{
                           {"secret/", LeftOutReason::ExcludedFolder}}));
}

// Default TreeRules reject folders named .git, .hg, .svn, .bzr and _darcs at any depth without
// listing them, and report each with VersionControl.
TEST_F(TreeFilterTest, VersionControlFoldersAreLeftOutUnlessAsked) {
    for (const char* name : {"t/a.txt", "t/.git/config", "t/.git/objects/x", "t/sub/.hg/h",
                             "t/.svn/s", "t/.bzr/b", "t/_darcs/d", "t/.github/w.yml", "t/git/g"}) {
        tmp.write(name, "x");
    }
    // .github is an ordinary hidden folder, git an ordinary one.
    EXPECT_EQ(Scan({}), (std::vector<std::string>{".github/w.yml", "a.txt", "git/g"}));
    EXPECT_FALSE(Listed(".git"));
    EXPECT_FALSE(Listed("sub/.hg"));
    std::vector<std::string> vcs;
    for (const auto& [path, why] : leftOut) {
        if (why == LeftOutReason::VersionControl)
            vcs.push_back(path);
    }
    std::sort(vcs.begin(), vcs.end());
    EXPECT_EQ(vcs, (std::vector<std::string>{".bzr/", ".git/", ".svn/", "_darcs/", "sub/.hg/"}));

    // With skipVersionControl off, these folders are scanned like any other, down to .git/objects.
    TreeRules all;
    all.skipVersionControl = false;
    leftOut.clear();
    EXPECT_EQ(Scan(all),
              (std::vector<std::string>{".bzr/b", ".git/config", ".git/objects/x", ".github/w.yml",
                                        ".svn/s", "_darcs/d", "a.txt", "git/g", "sub/.hg/h"}));
    EXPECT_TRUE(Listed(".git/objects"));
}

// Without a filter in ScanServices, only ListSubfolders' own attribute and name checks decide what
// is entered.
TEST(TreeFilterScan, NoFilterKeepsTheWindowsRules) {
    // The window passes no filter: a .git folder is entered as before.
    TempDir tmp;
    tmp.write("t/.git/config.txt", "x");
    TestFileSystem fsys;
    HookYielder yielder;
    RecordingDialogs dialogs;
    FolderList folders{tmp.at("t") + kSeparator};
    ListSubfolders(folders, true, ScanServices{fsys, yielder, dialogs});
    // The start and its .git folder are the two entries, so .git was entered.
    EXPECT_EQ(folders.size(), 2u);
}

}  // namespace
}  // namespace cleftwise
