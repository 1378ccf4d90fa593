/*
 * Tests how dropped paths reach the list: DropPaths takes dropped files and folders in the given
 * order, puts the files of each listable folder's tree in that folder's place, and returns how
 * many folders it had to leave out. LocalPathsFromUriList and AcceptsDrop decide whether a dropped
 * URI list names only local files. Every test shares one fixture whose ScanServices bundles the
 * test file system, yielder and recording dialogs, so listing failures can be injected by path and
 * reports inspected afterwards.
 */
#include "folders/drop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "filelist/file_list.h"
#include "files/fs.h"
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

class DropTest : public ::testing::Test {
protected:
    TempDir tmp;
    FileList files;
    TestFileSystem fsys;
    HookYielder yielder;
    RecordingDialogs dialogs;
    // Declared after the three members it refers to, so those are constructed before it.
    ScanServices services{fsys, yielder, dialogs};
};

// Linux: dot names are hidden, and a link to a folder is taken as it is.
#ifndef _WIN32
TEST_F(DropTest, FilesAndFoldersArriveInTheOrderDropped) {
    const std::string first = tmp.write("loose/~first.txt", "");  // "~" counts only in folders
    const std::string hiddenFile = tmp.write("loose/.cfg", "");   // 34 too
    tmp.write("A/a.txt", "");
    tmp.write("A/~skip.txt", "");
    tmp.write("A/sub/README", "");
    tmp.write("B/b.doc", "");
    tmp.write(".secret/inside.txt", "");
    fs::create_directory_symlink(tmp.at("A"), tmp.at("linkToA"));
    const std::string missing = tmp.at("missing.txt");

    const int cut = DropPaths(files,
                              {first, tmp.at("A"), hiddenFile, tmp.at("B"), tmp.at(".secret"),
                               tmp.at("linkToA"), missing},
                              services);
    EXPECT_EQ(cut, 0);
    // Each folder's files take the folder's place in the drop order: A becomes a.txt then
    // sub/README with ~skip.txt left out, while .secret, linkToA and the never-written missing.txt
    // each stay a single row.
    EXPECT_EQ(files.rows(), (std::vector<std::string>{
                                first, tmp.at("A/a.txt"), tmp.at("A/sub/README"), hiddenFile,
                                tmp.at("B/b.doc"), tmp.at(".secret"), tmp.at("linkToA"), missing}));
    EXPECT_TRUE(dialogs.reports.empty());
}
#endif

TEST_F(DropTest, AFolderWhoseCollectionFailsDoesNotStopTheDrop) {
    tmp.write("A/a.txt", "");
    tmp.write("B/b.txt", "");
    // Failures are keyed by the folder path with a separator appended, the form in which the scan
    // lists it.
    fsys.listFailures[tmp.at("A") + kSeparator] = FileSystemError::Kind::Other;
    const int cut = DropPaths(files, {tmp.at("A"), tmp.at("B")}, services);
    // One folder's listing failed, so the count is 1, and B's file still arrives after it.
    EXPECT_EQ(cut, 1);
    EXPECT_EQ(files.rows(), (std::vector<std::string>{tmp.at("B/b.txt")}));
}

TEST_F(DropTest, SameFolderDroppedTwiceGivesItsFilesTwice) {
    tmp.write("A/a.txt", "");
    DropPaths(files, {tmp.at("A")}, services);
    // The second drop appends again; rows already in the list are not checked for repeats.
    DropPaths(files, {tmp.at("A")}, services);
    EXPECT_EQ(files.rows(), (std::vector<std::string>{tmp.at("A/a.txt"), tmp.at("A/a.txt")}));
}

TEST(DropData, OnlyLocalFileListsAreAccepted) {
    struct Case {
        const char* name;
        std::string uriList;
        std::optional<std::vector<std::string>> paths;
    };
    // Expected paths are in the platform's own form, with separators converted and percent escapes
    // decoded, as %20 to a space; a single non-local or malformed entry rejects the whole list
    // rather than being skipped.
    const Case cases[] = {
#ifdef _WIN32
        {"two files", "file:///C:/a/b.txt\r\nfile:///c:/c%20d/e\r\n",
         std::vector<std::string>{"C:\\a\\b.txt", "c:\\c d\\e"}},
        {"localhost and comment", "# from a file manager\nfile://localhost/C:/x\n",
         std::vector<std::string>{"C:\\x"}},
        {"a name outside the ANSI code page", "file:///C:/caf%C3%A9/%CE%B1.txt",
         std::vector<std::string>{"C:\\caf\xc3\xa9\\\xce\xb1.txt"}},
        {"short form", "file:/C:/x", std::vector<std::string>{"C:\\x"}},
        {"network path", "file://server/share/a%20b",
         std::vector<std::string>{"\\\\server\\share\\a b"}},
#else
        {"two files", "file:///a/b.txt\r\nfile:///c%20d/e\r\n",
         std::vector<std::string>{"/a/b.txt", "/c d/e"}},
        {"localhost and comment", "# from a file manager\nfile://localhost/x\n",
         std::vector<std::string>{"/x"}},
        {"raw bytes", "file:///bad%FF%0Aname", std::vector<std::string>{"/bad\xff\nname"}},
        {"short form", "file:/x", std::vector<std::string>{"/x"}},
        {"remote host", "file://server/share/a", std::nullopt},
#endif
        {"web address", "https://example.com/a", std::nullopt},
        {"one of them remote", "file:///a\r\nhttp://x/b\r\n", std::nullopt},
        {"broken escape", "file:///a%2", std::nullopt},
        {"nothing", "", std::nullopt},
        {"plain text", "just some words", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalPathsFromUriList(c.uriList), c.paths) << c.name;
        // AcceptsDrop must agree with whether LocalPathsFromUriList produced a list.
        EXPECT_EQ(AcceptsDrop(c.uriList), c.paths.has_value()) << c.name;
    }
}

}  // namespace
}  // namespace cleftwise
