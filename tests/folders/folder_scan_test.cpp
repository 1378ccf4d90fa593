#include "folders/folder_scan.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <thread>

#include "filelist/file_list.h"
#include "files/fs.h"
#include "files/native_path.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "support/test_file_system.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::HookYielder;
using test::RecordingDialogs;
using test::TempDir;
using test::TestFileSystem;

// A temporary tree and the scan's services over it.
class ScanTest : public ::testing::Test {
protected:
    TempDir tmp;
    TestFileSystem fsys;
    HookYielder yielder;
    RecordingDialogs dialogs;
    ScanServices services{fsys, yielder, dialogs};

    std::string dir(const std::string& rel) const {
        fs::create_directories(tmp.path() / rel);
        return tmp.at(rel);
    }
    std::string file(const std::string& rel, std::string_view bytes = "x") const {
        return tmp.write(rel, bytes);
    }
    // The entry for a folder below the temporary folder, with its separator.
    std::string entry(const std::string& rel) const { return tmp.at(rel) + kSeparator; }

    // Entries relative to the temporary folder, written with "/", for
    // readable comparisons on every platform.
    std::vector<std::string> relative(const FolderList& list) const {
        std::vector<std::string> out;
        const std::string base = tmp.str() + kSeparator;
        for (const auto& e : list) {
            std::string rel = e.rfind(base, 0) == 0 ? e.substr(base.size()) : e;
            std::replace(rel.begin(), rel.end(), kSeparator, '/');
            out.push_back(rel);
        }
        return out;
    }
    std::vector<std::string> relativeRows(const FileList& files) const {
        return relative(files.rows());
    }
    FolderList scan(const std::string& rel, bool recurse = true) {
        FolderList list{entry(rel)};
        ListSubfolders(list, recurse, services);
        return list;
    }
};

TEST_F(ScanTest, AppendsFoldersLevelByLevelGroupedByParent) {
    dir("S/P/R");
    dir("S/Q/T");
    EXPECT_EQ(relative(scan("S")),
              (std::vector<std::string>{"S/", "S/P/", "S/Q/", "S/P/R/", "S/Q/T/"}));
    EXPECT_TRUE(dialogs.reports.empty());
    // One yield per folder opened, per subfolder taken and per merged folder.
    EXPECT_GT(yielder.calls, 4);
}

TEST_F(ScanTest, RecurseClearTakesOneLevelOnly) {
    dir("S/P/R");
    dir("S/Q");
    EXPECT_EQ(relative(scan("S", false)), (std::vector<std::string>{"S/", "S/P/", "S/Q/"}));
}

TEST_F(ScanTest, ScanningTwiceExpandsTheEntriesAgain) {
    dir("S/P");
    FolderList list = scan("S");
    ListSubfolders(list, true, services);
    EXPECT_EQ(relative(list), (std::vector<std::string>{"S/", "S/P/", "S/P/"}));
}

#ifndef _WIN32
// Linux: a name starting with "." is hidden and a link to a folder is hidden and system.
TEST_F(ScanTest, HiddenSystemFoldersAndLinksAreLeftOutWithTheirSubtrees) {
    dir("S/A/inside");
    dir("S/H/inside");
    dir("S/.dot/inside");
    dir("S/Y/inside");
    fsys.attributeOverrides[tmp.at("S/H")] = attr::kHiddenSystemFolder;
    fsys.attributeOverrides[tmp.at("S/Y")] = 54;  // hidden, system, archive: entered
    fs::create_directory_symlink(tmp.at("S/.dot"), tmp.at("S/link"));
    // A link back up the tree would loop (up to the length limit) if it were entered.
    fs::create_directory_symlink(tmp.at("S"), tmp.at("S/A/inside/up"));
    EXPECT_EQ(relative(scan("S")),
              (std::vector<std::string>{"S/", "S/.dot/", "S/A/", "S/Y/", "S/.dot/inside/",
                                        "S/A/inside/", "S/Y/inside/"}));
    EXPECT_EQ(fsys.attributes(tmp.at("S/link")), attr::kHiddenSystemLink);
}
#endif

TEST_F(ScanTest, ExcludedStartStaysButIsNotExpandedUnlessItIsTheRoot) {
    dir("S/P");
    fsys.attributeOverrides[tmp.at("S")] = attr::kHiddenSystemFolder;
    EXPECT_EQ(relative(scan("S")), (std::vector<std::string>{"S/"}));

    fsys.roots.insert(tmp.at("S"));
    EXPECT_EQ(relative(scan("S")), (std::vector<std::string>{"S/", "S/P/"}));
}

#ifndef _WIN32
TEST_F(ScanTest, TheFileSystemRootIsReportedAsRoot) {
    FolderInfo info = RealFileSystem().folderInfo("//");
    EXPECT_TRUE(info.isRoot);
    EXPECT_FALSE(RealFileSystem().folderInfo(dir("S") + "/").isRoot);
}
#endif

#ifndef _WIN32
// Windows names hold no control characters, no "?" and no bytes that are not UTF-8.
TEST_F(ScanTest, FoldersWithBadNamesAreSkippedWithTheirSubtrees) {
    dir("S/ok/deep");
    dir("S/new\nline/deep");
    dir("S/what?/deep");
    dir(std::string("S/bad\xff") + "utf8/deep");
    dir("S/c1\xc2\x85/deep");   // U+0085, a C1 control
    dir("S/caf\xc3\xa9/deep");  // é is fine
    EXPECT_EQ(relative(scan("S")), (std::vector<std::string>{"S/", "S/caf\xc3\xa9/", "S/ok/",
                                                             "S/caf\xc3\xa9/deep/", "S/ok/deep/"}));
}
#endif

#ifndef _WIN32
TEST_F(ScanTest, LongPathsAreListedButNotExpanded) {
    // Each level adds 51 characters; find the first folder whose entry
    // reaches 260 characters.
    std::string rel = "S";
    const std::string part(50, 'd');
    std::string firstLong;
    while (firstLong.empty()) {
        rel += "/" + part;
        if (entry(rel).size() >= kMaxPathChars)
            firstLong = rel;
    }
    dir(firstLong + "/below");
    const FolderList list = scan("S");
    const auto rels = relative(list);
    EXPECT_EQ(rels.back(), firstLong + "/");
    EXPECT_GE(list.back().size(), kMaxPathChars);
    EXPECT_EQ(std::count(rels.begin(), rels.end(), firstLong + "/below/"), 0);

    // A long entry in the starting list stays there, unexpanded.
    FolderList start{list.back()};
    ListSubfolders(start, true, services);
    EXPECT_EQ(start.size(), 1u);
}
#endif

TEST_F(ScanTest, FolderThatCannotBeListedIsDroppedSilently) {
    dir("S/A/A1");
    dir("S/B/B1");
    dir("S/C/C1");
    for (auto kind :
         {FileSystemError::Kind::PermissionDenied, FileSystemError::Kind::PathNotFound}) {
        fsys.listFailures = {{entry("S/B"), kind}};
        EXPECT_EQ(relative(scan("S")),
                  (std::vector<std::string>{"S/", "S/A/", "S/C/", "S/A/A1/", "S/C/C1/"}));
    }
    EXPECT_TRUE(dialogs.reports.empty());

    // Any other failure keeps the folder, but not what lies below it.
    fsys.listFailures = {{entry("S/B"), FileSystemError::Kind::Other}};
    EXPECT_EQ(relative(scan("S")),
              (std::vector<std::string>{"S/", "S/A/", "S/B/", "S/C/", "S/A/A1/", "S/C/C1/"}));
    EXPECT_TRUE(dialogs.reports.empty());

    // A start folder that can't be listed leaves the list empty.
    fsys.listFailures = {{entry("S"), FileSystemError::Kind::PermissionDenied}};
    EXPECT_TRUE(scan("S").empty());
}

TEST_F(ScanTest, FolderRemovedMidScanIsDroppedAndTheRestScanned) {
    dir("S/A/A1");
    dir("S/B/B1");
    dir("S/C/C1");
    // After A's subfolder A1 is taken, the next yield comes once B has been
    // opened: removing B there makes its listing fail as a path that is gone.
    int yieldsAfterA = 0;
    yielder.onYield = [&](int) {
        if (!fsys.listed.empty() && fsys.listed.back() == entry("S/A") && ++yieldsAfterA == 2) {
            fs::remove_all(tmp.at("S/B"));
        }
    };
    EXPECT_EQ(relative(scan("S")),
              (std::vector<std::string>{"S/", "S/A/", "S/C/", "S/A/A1/", "S/C/C1/"}));
    EXPECT_EQ(std::count(fsys.listed.begin(), fsys.listed.end(), entry("S/B")), 1);
    EXPECT_FALSE(fs::exists(tmp.at("S/B")));
    EXPECT_TRUE(dialogs.reports.empty());
}

TEST_F(ScanTest, FailureBeforeTheFirstExpansionShowsTheScanReport) {
    dir("S/P");
    fsys.openFailures.insert(entry("S"));
    FolderList list = scan("S");
    ASSERT_EQ(dialogs.reports.size(), 2u);
    EXPECT_EQ(dialogs.reports[0].location, location::kListSubfolders);
    EXPECT_EQ(dialogs.reports[0].step, 112);
    EXPECT_EQ(dialogs.reports[1].step, 116);
    EXPECT_NE(dialogs.reports[0].description.find("Device unavailable"), std::string::npos);
    // The folder's attributes are unknown, so the test counts as met and the
    // folder is still expanded.
    EXPECT_EQ(relative(list), (std::vector<std::string>{"S/", "S/P/"}));
}

TEST_F(ScanTest, FailureWhileMergingShowsTheReportAndKeepsTheFolder) {
    dir("S/P");
    fsys.openFailures.insert(entry("S/P"));
    FolderList list = scan("S");
    EXPECT_EQ(relative(list), (std::vector<std::string>{"S/", "S/P/"}));
    std::vector<int> steps;
    for (const auto& r : dialogs.reports)
        steps.push_back(r.step);
    // In the deeper call P's open fails before any expansion (112, 116), and
    // the merge's test (158) fails too and counts as met.
    EXPECT_EQ(steps, (std::vector<int>{112, 116, 158}));
}

TEST(NameChars, BadCharactersTable) {
    struct Case {
        std::string name;
        NameEncoding encoding;
        bool bad;
    };
    const Case cases[] = {
        {"", NameEncoding::Utf8, false},
        {"plain name.txt", NameEncoding::Utf8, false},
        {"tab\there", NameEncoding::Utf8, true},
        {"a?b", NameEncoding::Utf8, true},
        {"del\x7f", NameEncoding::Utf8, true},
        {"c1\xc2\x80", NameEncoding::Utf8, true},     // U+0080
        {"c1\xc2\x9f", NameEncoding::Utf8, true},     // U+009F
        {"nbsp\xc2\xa0", NameEncoding::Utf8, false},  // U+00A0
        {"euro\xe2\x82\xac", NameEncoding::Utf8, false},
        {"dash\xe2\x80\x93", NameEncoding::Utf8, false},
        {"lone\x80", NameEncoding::Utf8, true},
        {"overlong\xc0\xaf", NameEncoding::Utf8, true},
        {"cut\xe2\x82", NameEncoding::Utf8, true},
        {"surrogate\xed\xa0\x80", NameEncoding::Utf8, true},
        {"latin\xe9", NameEncoding::SingleByte, false},
        {"c1\x85", NameEncoding::SingleByte, true},
        {"a?b", NameEncoding::SingleByte, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasBadNameChars(c.name, c.encoding), c.bad) << c.name;
    }
}

TEST(Wildcards, MatchTable) {
    struct Case {
        std::string pattern, name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".hidden", true},
        {"*.txt", "notes.txt", true},
        {"*.txt", "NOTES.TXT", true},
        {"*.TXT", "notes.Txt", true},
        {"*.txt", "notes.txt.bak", false},
        {"*.txt", "notestxt", false},
        {"*.txt", "a.txt.txt", true},
        {"*.t?t", "a.tXt", true},
        {"*.t?t", "a.tt", false},
        {"?.txt", "\xc3\xa9.txt", true},
        {"*.*x", "ab", false},
        {"*.", "a.", true},
        {"*", "", true},
        {"a*b*c", "aXbYbZc", true},
        {"*.md", "\xff.md", true},
        {"*.txt", "notes.tx", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

class CollectTest : public ScanTest {
protected:
    FileList files;
};

#ifndef _WIN32
TEST_F(CollectTest, AddsMatchingFilesFolderByFolderWithTheirFilters) {
    file("S/b.txt");
    file("S/a.TXT");
    file("S/c.doc");
    file("S/~lock.txt");
    file("S/.hidden.txt");                           // 34: left out
    const std::string readOnly = file("S/.ro.txt");  // 35: added
    ::chmod(readOnly.c_str(), 0444);
    file("S/P/d.txt");
    dir("S/P/folder.txt");
    FolderList list = scan("S");
    AddFolderFiles(list, "*.txt", files, fsys);
    EXPECT_EQ(relativeRows(files),
              (std::vector<std::string>{"S/.ro.txt", "S/a.TXT", "S/b.txt", "S/P/d.txt"}));

    // Collecting again adds them all again; "*.*" also takes names without a dot.
    file("S/Makefile");
    files.clear();
    AddFolderFiles(list, "*.*", files, fsys);
    EXPECT_EQ(relativeRows(files), (std::vector<std::string>{"S/.ro.txt", "S/Makefile", "S/a.TXT",
                                                             "S/b.txt", "S/c.doc", "S/P/d.txt"}));
}
#endif

#ifndef _WIN32
TEST_F(CollectTest, FifosDevicesAndBrokenLinksAreNotFiles) {
    file("S/real.txt");
    dir("S/folder.txt");
    ASSERT_EQ(::mkfifo(tmp.at("S/pipe.txt").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", tmp.at("S/null.txt"));
    fs::create_symlink(tmp.at("S/missing"), tmp.at("S/broken.txt"));
    fs::create_symlink(tmp.at("S/real.txt"), tmp.at("S/alias.txt"));
    FolderList list = scan("S");
    AddFolderFiles(list, "*.txt", files, fsys);
    // A folder whose name matches is not a file either.
    EXPECT_EQ(relativeRows(files), (std::vector<std::string>{"S/alias.txt", "S/real.txt"}));
}
#endif

TEST_F(CollectTest, ListingFailureGoesToTheHandlerAndTheNextFolderFollows) {
    file("S/A/a.txt");
    file("S/B/b.txt");
    file("S/C/c.txt");
    FolderList list = scan("S");
    fsys.listFailures = {{entry("S/B"), FileSystemError::Kind::Other}};
    std::vector<int> items;
    AddFolderFiles(list, "*.*", files, fsys,
                   [&](int item, const std::string&) { items.push_back(item); });
    EXPECT_EQ(items, (std::vector<int>{collect_item::kListing}));
    EXPECT_EQ(relativeRows(files), (std::vector<std::string>{"S/A/a.txt", "S/C/c.txt"}));

    // Without a handler the failure ends the collection and reaches the caller.
    files.clear();
    EXPECT_THROW(AddFolderFiles(list, "*.*", files, fsys), FileSystemError);
    EXPECT_EQ(relativeRows(files), (std::vector<std::string>{"S/A/a.txt"}));
}

#ifndef _WIN32
TEST_F(CollectTest, OddFileNamesAreAddedByteForByte) {
    const std::string newline = "S/new\nline.txt";
    const std::string invalid = std::string("S/bad\xff") + ".txt";
    file(newline);
    file(invalid);
    file("S/what?.txt");
    FolderList list = scan("S");
    AddFolderFiles(list, "*.txt", files, fsys);
    EXPECT_EQ(relativeRows(files), (std::vector<std::string>{invalid, newline, "S/what?.txt"}));
}
#endif

#ifdef _WIN32
// Windows: the files' own attributes decide, as the listing gives them.
TEST_F(CollectTest, WindowsAttributesDecideWhatIsScannedAndCollected) {
    struct Case {
        const char* path;  // below the temporary folder
        DWORD set;         // given with SetFileAttributesW
        int value;         // what the file system answers
    };
    const Case cases[] = {
        {"S/plain.txt", FILE_ATTRIBUTE_ARCHIVE, 32},
        {"S/hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 34},
        {"S/hidden-ro.txt",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 35},
        {"S/system.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, 36},
        {"S/ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 33},
        {"S/H", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 22},
        {"S/Y", FILE_ATTRIBUTE_SYSTEM, 20},
        {"S/P", FILE_ATTRIBUTE_HIDDEN, 18},
    };
    for (const Case& c : cases) {
        const std::string name = c.path;
        if (name.find('.') == std::string::npos) {
            file(name + "/inside.txt");
        } else {
            file(name);
        }
        ASSERT_TRUE(::SetFileAttributesW(Widen(tmp.at(c.path)).c_str(), c.set)) << c.path;
    }
    for (const Case& c : cases)
        EXPECT_EQ(RealFileSystem().attributes(tmp.at(c.path)), c.value) << c.path;
    // Hidden and system together (22) keep a folder out with all it holds;
    // a hidden file (34) is left out, read-only or system ones are taken.
    FolderList list = scan("S");
    EXPECT_EQ(relative(list), (std::vector<std::string>{"S/", "S/P/", "S/Y/"}));
    AddFolderFiles(list, "*.txt", files, fsys);
    EXPECT_EQ(relativeRows(files),
              (std::vector<std::string>{"S/hidden-ro.txt", "S/plain.txt", "S/ro.txt",
                                        "S/system.txt", "S/P/inside.txt", "S/Y/inside.txt"}));
}

TEST_F(ScanTest, TheDrivesRootIsReportedAsRoot) {
    EXPECT_TRUE(RealFileSystem().folderInfo("C:\\").isRoot);
    dir("S");
    EXPECT_FALSE(RealFileSystem().folderInfo(entry("S")).isRoot);
    const std::string drive = tmp.str().substr(0, 3);  // "C:\"
    EXPECT_TRUE(RealFileSystem().folderInfo(drive).isRoot) << drive;
    EXPECT_NE(RealFileSystem().folderInfo(drive).attributes & attr::kDirectory, 0);
}

TEST_F(CollectTest, NamesOutsideTheAnsiCodePageArriveWhole) {
    // Greek, CJK and an emoji (a surrogate pair in UTF-16), as UTF-8.
    const std::string greek = "S/\xce\xb1\xce\xb2\xce\xb3.txt";
    const std::string cjk = "S/\xe6\xbc\xa2\xe5\xad\x97/\xe6\x96\x87.txt";
    const std::string emoji = "S/\xf0\x9f\x99\x82.txt";
    file(greek, "a<1>");
    file(cjk, "b<2>");
    file(emoji, "c<3>");
    FolderList list = scan("S");
    AddFolderFiles(list, "*.txt", files, fsys);
    ASSERT_EQ(relativeRows(files).size(), 3u);
    for (const std::string& row : files.rows()) {
        EXPECT_FALSE(test::ReadFile(row).empty()) << row;
    }
    std::vector<std::string> rows = relativeRows(files);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> expected{greek, cjk, emoji};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
}
#endif

TEST_F(CollectTest, EntriesWithADoubledSeparatorGiveCleanRows) {
    // A root's entry ends in two separators ("//"); its rows must not.
    file("S/a.txt");
    file("S/P/b.txt");
    FolderList list{tmp.at("S") + kSeparator + kSeparator};
    ListSubfolders(list, true, services);
    AddFolderFiles(list, "*.*", files, fsys);
    EXPECT_EQ(files.rows(), (std::vector<std::string>{tmp.at("S/a.txt"), tmp.at("S/P/b.txt")}));
}

}  // namespace
}  // namespace cleftwise
