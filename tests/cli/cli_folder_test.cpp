#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
    EXPECT_FALSE(std::filesystem::exists(out.at("~temp.txt")));
    // The files without markers are named in the order of the arguments,
    // with the paths the scan made; the summary counts "~temp.txt", which
    // the collection's rules leave out.
    EXPECT_EQ(r.err, "String not found in: " + in.at("tree/one.TXT") + "\n" +
                         "String not found in: " + single + "\n" +
                         "String not found in: " + in.at("other/three.txt") + "\n" +
                         "cleftwise-cli: 4 files written, 1 replacement, 3 files without the "
                         "markers, 0 errors, 1 file left out\n");
    EXPECT_NE(r.out.find("Done. The files have been modified."), std::string::npos);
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
        EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    }
    const auto r =
        Invoke({"--start", "<", "--end", ">", "--out", out.str(), "--folder", in.at("missing")});
    EXPECT_NE(r.err.find("folder does not exist: " + in.at("missing")), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out.at("f.txt")));
}

}  // namespace
}  // namespace cleftwise
