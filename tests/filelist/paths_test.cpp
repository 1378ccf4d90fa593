// The path rules of the file list on the platform's separator: clean-up,
// the file name part, and the root of a path.
#include "filelist/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "files/native_path.h"

namespace cleftwise {
namespace {

// Both rules, whatever the platform: "\" with network paths, "/" without.
TEST(PathRules, CleanPathWithEitherRule) {
    // Each case passes its separator and network flag straight to CleanPathWith and names the
    // exact string expected back.
    struct Case {
        const char* path;
        char separator;
        bool network;
        const char* clean;
    };
    const Case cases[] = {
        {"", '\\', true, ""},
        {"C:\\a\\\\b\\\\\\c", '\\', true, "C:\\a\\b\\\\c"},
        {"\\\\server\\share\\x.txt", '\\', true, "\\\\server\\share\\x.txt"},
        {"\\x.txt", '\\', true, "\\\\x.txt"},
        {"\\\\\\\\server\\\\share", '\\', true, "\\\\server\\share"},
        {"a/b\\\\c", '\\', true, "a/b\\c"},
        {"//server/share", '/', false, "/server/share"},
        {"///a//b///c", '/', false, "/a/b//c"},
        {"a\\\\b//c", '/', false, "a\\\\b/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Going by the table, a run of n separators inside a path shrinks to n - 1, so three in a
        // row keep two. A leading run becomes one separator without network and two with it, even
        // when it starts as a single one. The other separator character is never touched.
        EXPECT_EQ(CleanPathWith(c.path, c.separator, c.network), c.clean);
    }
}

// The same paths go through all four functions, so each row shows them agreeing on where a path's
// root ends.
TEST(PathRules, PlatformRules) {
    struct Case {
        const char* path;
        const char* clean;     // CleanPath
        // On POSIX a backslash is plain text, so "/data\\a.txt" gives the name "data\\a.txt". On
        // Windows "/" also splits names, yet CleanPath leaves it as it is.
        const char* fileName;  // FileNameOfPath
        // For example, "\\\\server\\share\\a.txt" has root 15: two backslashes, "server", a
        // backslash, "share" and a backslash. On POSIX the whole leading run of slashes counts, so
        // "///data" gives 3.
        std::size_t root;      // PathRootLength
        // "c:" and "\\\\server\\share" count as roots, but "\\\\server" alone does not.
        bool isRoot;           // IsRootPath
    };
    const Case cases[] = {
#ifdef _WIN32
        {"C:\\", "C:\\", "", 3, true},
        {"c:", "c:", "c:", 2, true},
        {"C:\\data\\\\out\\a.txt", "C:\\data\\out\\a.txt", "a.txt", 3, false},
        {"C:\\data/a.txt", "C:\\data/a.txt", "a.txt", 3, false},
        {"\\\\server\\share\\a.txt", "\\\\server\\share\\a.txt", "a.txt", 15, false},
        {"\\\\server\\share\\", "\\\\server\\share\\", "", 15, true},
        {"\\\\server\\share", "\\\\server\\share", "share", 14, true},
        {"\\\\server\\", "\\\\server\\", "", 9, false},
        {"\\\\server", "\\\\server", "server", 8, false},
        {"\\a.txt", "\\\\a.txt", "a.txt", 1, false},
        {"/", "/", "", 1, true},
        {"a.txt", "a.txt", "a.txt", 0, false},
#else
        {"/", "/", "", 1, true},
        {"//", "/", "", 2, true},
        {"///data//out/a.txt", "/data/out/a.txt", "a.txt", 3, false},
        {"/data\\a.txt", "/data\\a.txt", "data\\a.txt", 1, false},
        {"C:\\a.txt", "C:\\a.txt", "C:\\a.txt", 0, false},
        {"a.txt", "a.txt", "a.txt", 0, false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CleanPath(c.path), c.clean);
        EXPECT_EQ(FileNameOfPath(c.path), c.fileName);
        EXPECT_EQ(PathRootLength(c.path), c.root);
        EXPECT_EQ(IsRootPath(c.path), c.isRoot);
    }
}

}  // namespace
}  // namespace cleftwise
