#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_harness.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

using test::Invoke;
using test::ReadFile;
using test::TempDir;

TEST(CliFolders, FilesAndFoldersAreTakenInTheOrderGiven) {
    TempDir in, out;
    const std::string single = in.write("single.txt", "no markers");
    in.write("tree/one.TXT", "no markers");
    in.write("tree/skip.doc", "e<z>f");
    in.write("tree/deep/two.txt", "g<w>h");
    in.write("tree/~temp.txt", "i<v>j");
    in.write("other/three.txt", "no markers");
    const auto r =
        Invoke({"--start", "<", "--end", ">", "--out", out.str(), "--folder", in.at("tree") + "/",
                single, "--folder", in.at("other"), "--ext", "txt"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(ReadFile(out.at("two.txt")), "g<>h");
    EXPECT_FALSE(std::filesystem::exists(out.at("skip.doc")));
    // A name is taken byte for byte: a leading "~" is a name like others.
    EXPECT_EQ(ReadFile(out.at("~temp.txt")), "i<>j");
    // The files without markers are named in the order of the arguments,
    // with the paths the walk made; the summary counts "skip.doc", which
    // --ext leaves out.
    const std::string notFound = "cleftwise-cli: markers not found in '";
    EXPECT_EQ(r.err, notFound + in.at("tree/one.TXT") + "'\n" + notFound + single + "'\n" +
                         notFound + in.at("other/three.txt") + "'\n" +
                         "cleftwise-cli: 5 files written, 2 replacements, 3 files without the "
                         "markers, 0 errors, 1 file left out\n");
    // Standard output is for results: a run that writes files prints none.
    EXPECT_EQ(r.out, "");
}

TEST(CliFolders, ExtensionDefaultsToEveryFile) {
    TempDir in, out;
    in.write("tree/Makefile", "<a>");
    in.write("tree/b.md", "<b>");
    const auto r =
        Invoke({"--start", "<", "--end", ">", "--out", out.str(), "--folder=" + in.at("tree")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(out.at("Makefile")), "<>");
    EXPECT_EQ(ReadFile(out.at("b.md")), "<>");
}

TEST(CliFolders, MissingFolderOrEmptyExtensionIsAUsageError) {
    TempDir in, out;
    const std::string file = in.write("f.txt", "<a>");
    for (const auto& extra : std::vector<std::vector<std::string>>{{"--folder", in.at("missing")},
                                                                   {"--folder", file},
                                                                   {"--ext", "", file},
                                                                   {"--folder"}}) {
        std::vector<std::string> args{"--start", "<", "--end", ">", "--out", out.str()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = Invoke(args);
        EXPECT_EQ(r.code, 2) << extra[0];
        EXPECT_NE(r.err.find("Try 'cleftwise-cli --help'"), std::string::npos);
    }
    const auto r =
        Invoke({"--start", "<", "--end", ">", "--out", out.str(), "--folder", in.at("missing")});
    EXPECT_NE(r.err.find("folder does not exist: " + in.at("missing")), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out.at("f.txt")));
}

#ifndef _WIN32
TEST(CliFolders, EachLeftOutEntryIsCountedOnceWithItsReason) {
    TempDir in, out;
    in.write("t/a.c", "<a>");
    in.write("t/b.txt", "<a>");
    in.write("t/vendor/top.c", "<a>");
    in.write("t/vendor/lib/v.c", "<a>");
    in.write("t/build/gen.c", "<a>");
    in.write("t/src/build/gen.c", "<a>");
    in.write("elsewhere/e.c", "<a>");
    ASSERT_EQ(::mkfifo(in.at("t/pipe.c").c_str(), 0644), 0);
    std::filesystem::create_symlink(in.at("t/missing.c"), in.at("t/broken.c"));
    std::filesystem::create_directory_symlink(in.at("elsewhere"), in.at("t/lnk"));
    std::filesystem::create_directory_symlink(in.at("elsewhere"), in.at("t/src/lnk2"));
    const std::vector<std::string> args{"--start",   "<",         "--out",       out.str(),
                                        "--end",     ">",         "--keep-tree", "--ext",
                                        "c",         "--folder",  in.at("t"),    "--exclude-dir",
                                        "vendor/**", "--exclude", "build/",      "--verbose"};
    const auto r = Invoke(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(out.at("a.c")), "<>");
    for (const char* gone : {"vendor/top.c", "vendor/lib/v.c", "build/gen.c", "src/build/gen.c"})
        EXPECT_FALSE(std::filesystem::exists(out.at(gone))) << gone;

    const std::string t = in.at("t") + "/";
    const std::vector<std::string> lines{
        t + "b.txt (--ext does not match it)",
        t + "pipe.c (not a regular file: a FIFO, a device or a socket)",
        t + "broken.c (no file it can reach: a link that leads nowhere, or a name it may not "
            "look up)",
        t + "vendor/ (folder not entered: an --exclude-dir matches it)",
        t + "build/ (folder not entered: an --exclude matches it)",
        t + "src/build/ (folder not entered: an --exclude matches it)",
        t + "lnk/ (folder not entered: a link to a folder, which is not followed)",
        t + "src/lnk2/ (folder not entered: a link to a folder, which is not followed)"};
    for (const std::string& line : lines) {
        const std::string full = "cleftwise-cli: left out: " + line + "\n";
        const auto at = r.err.find(full);
        EXPECT_NE(at, std::string::npos) << line << "\n" << r.err;
        EXPECT_EQ(r.err.find(full, at + 1), std::string::npos) << "twice: " << line;
    }
    auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (auto at = r.err.find(what); at != std::string::npos; at = r.err.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("left out: "), lines.size()) << r.err;
    EXPECT_NE(r.err.find("cleftwise-cli: 1 file written, 1 replacement, 0 files without the "
                         "markers, 0 errors, 3 files left out, 5 folders left out\n"),
              std::string::npos)
        << r.err;

    // A link given as the folder is walked as the folder it leads to (the
    // user named it), as fd and rg do; links below it are not followed.
    in.write("elsewhere/deep/f.c", "<a>");
    std::filesystem::create_directory_symlink(in.at("t"), in.at("elsewhere/back"));
    const auto link = Invoke({"--start", "<", "--end", ">", "--dry-run", "--in-place", "--folder",
                              in.at("t/lnk"), "--verbose"});
    EXPECT_EQ(link.out, in.at("t/lnk/e.c") + ": 1 replacement, 3 -> 2 bytes\n" +
                            in.at("t/lnk/deep/f.c") + ": 1 replacement, 3 -> 2 bytes\n");
    EXPECT_NE(link.err.find("left out: " + t +
                            "lnk/back/ (folder not entered: a link to a folder, which is not "
                            "followed)\n"),
              std::string::npos)
        << link.err;
}

// A folder that can't be listed (here: its path is longer than the system
// takes, 4,096 bytes) may hold files the run was meant to edit: it is named
// and the run fails, with or without --verbose; the files beside it are
// still edited.
TEST(CliFolders, AFolderThatCannotBeListedIsAnError) {
    TempDir in;
    const std::string top = in.at("top");
    std::filesystem::create_directories(top);
    in.write("top/f.txt", "a<x>b");
    // Made one level at a time from an open folder: the whole path is
    // longer than any call takes.
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'd');
    std::string deep = top;
    while (deep.size() <= 4200) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deep += "/" + name;
    }
    ::close(fd);
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "plain");
        std::vector<std::string> args{"--start", "<", "--end", ">", "--in-place", "--folder", top};
        if (verbose)
            args.push_back("--verbose");
        const auto r = Invoke(args);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("can't be listed"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(name + "/"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(in.at("top/f.txt")), "a<>b");
    }
    // Removed from the inside out: the path is too long to remove by name.
    std::vector<int> levels{::open(top.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int next; (next = ::openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY)) >= 0;)
        levels.push_back(next);
    for (std::size_t k = levels.size() - 1; k > 0; --k) {
        ::close(levels[k]);
        EXPECT_EQ(::unlinkat(levels[k - 1], name.c_str(), AT_REMOVEDIR), 0);
    }
    ::close(levels[0]);
}
#endif

}  // namespace
}  // namespace cleftwise
