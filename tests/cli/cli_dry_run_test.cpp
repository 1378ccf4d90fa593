// cleftwise-cli's --dry-run, --diff and --jobs: what they print, that they
// write nothing, that patch turns a diff into the real run's output, and
// that a run over several files at once says and writes what a run one file
// after the other does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_harness.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using Outcome = test::CliOutcome;
using test::InFolder;
using test::Invoke;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every file and folder below root with its bytes (folders: "<dir>"), for
// checking that nothing was created, changed or removed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    // Folders are listed as well as files, so a folder made or removed shows up; the map orders
    // entries by path, so two snapshots compare equal whatever order the walk met them in.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        // Files are compared by their bytes only, so a change of permissions or times alone would
        // not make two snapshots differ.
        files[name] = e.is_directory() ? "<dir>" : ReadFile(e.path().string());
    }
    return files;
}

// The files of the dry-run and diff tables, below the folder "in".
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"changed.txt", "keep\na<1>b\nkeep\n<22>c\n"},
    {"empty-pieces.txt", "a<>b\n"},
    {"no-marker.txt", "plain\n"},
    {"binary.bin", std::string("\0<\xff>\0\n\xfe", 7)},
    {"crlf.txt", "x<y>\r\nz\r\nw<v>\r\n"},
    {"no-final-newline.txt", "one\ntwo<2>"},
};

TEST(CliDryRun, PrintsOneLinePerFileAndCreatesNothing) {
    TempDir dir;
    for (const auto& [name, bytes] : kFiles)
        dir.write("in/" + name, bytes);
    // Besides the kFiles entries, two inputs fail: in/missing.txt does not exist, and the output
    // name of in/folder.txt is already a folder.
    fs::create_directories(dir.at("out/folder.txt"));
    dir.write("in/folder.txt", "f<1>");
    InFolder here(dir.path());
    // Taken after the tree is set up, so anything the dry runs create, change or remove makes the
    // later comparisons fail.
    const auto before = Snapshot(dir.path());

    std::vector<std::string> args = {"--dry-run", "--start", "<", "--end", ">", "--out", "out"};
    for (const auto& [name, bytes] : kFiles)
        args.push_back("in/" + name);
    args.push_back("in/missing.txt");
    args.push_back("in/folder.txt");
    // One job and three jobs must print the same lines, in argument order, and write nothing.
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        Outcome r = Invoke(args, jobs);
        // 3 because two files end in an error, even though the other six would be written.
        EXPECT_EQ(r.code, 3);
        // Traced: changed.txt is 5+6+5+6 = 22 bytes and loses "1" and "22", leaving 19; crlf.txt
        // is 6+3+6 = 15 and loses "y" and "v"; an already empty piece, as in "a<>b", is not
        // counted.
        EXPECT_EQ(r.out,
                  "in/changed.txt: 2 replacements, 22 -> 19 bytes\n"
                  "in/empty-pieces.txt: 0 replacements, 5 -> 5 bytes\n"
                  "in/no-marker.txt: 0 replacements, 6 -> 6 bytes; lacks the markers\n"
                  "in/binary.bin: 1 replacement, 7 -> 6 bytes\n"
                  "in/crlf.txt: 2 replacements, 15 -> 13 bytes\n"
                  "in/no-final-newline.txt: 1 replacement, 10 -> 9 bytes\n"
                  "in/missing.txt: error: Cannot open in/missing.txt: No such file or directory\n"
                  "in/folder.txt: error: Cannot create the output file, a folder has its name: " +
                      test::Native("out/folder.txt") + "\n");
        // 6 replacements is 2+0+0+1+2+1 over the lines above; the file without the markers is
        // among the 6 that would be written, and the two errors are not.
        EXPECT_EQ(r.err,
                  "cleftwise-cli: dry run: 6 files would be written, 6 replacements, 1 file "
                  "without the markers, 2 errors\n");
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
    // Without errors, the exit code is the real run's: 1 for a file without the markers.
    EXPECT_EQ(Invoke({"--dry-run", "--start", "<", "--end", ">", "--out", "out", "in/changed.txt",
                      "in/no-marker.txt"})
                  .code,
              1);
    // With only a changed file and no errors the exit code is 0.
    EXPECT_EQ(
        Invoke({"--dry-run", "--start", "<", "--end", ">", "--out", "out", "in/changed.txt"}).code,
        0);
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(CliDiff, IsExactAndPatchMakesTheRealOutput) {
    TempDir dir;
    for (const auto& [name, bytes] : kFiles)
        dir.write("in/" + name, bytes);
    fs::create_directories(dir.at("out"));
    InFolder here(dir.path());
    const auto before = Snapshot(dir.path());

    std::vector<std::string> args = {"--start", "<", "--end", ">", "--out", "out"};
    for (const auto& [name, bytes] : kFiles)
        args.push_back("in/" + name);
    std::vector<std::string> diffArgs = args;
    // Only --diff is added, so the real run below differs from this one in that option alone.
    diffArgs.insert(diffArgs.begin(), "--diff");
    Outcome diff = Invoke(diffArgs);
    EXPECT_EQ(diff.code, 1) << diff.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
    // Files that do not change have no diff; the file without the markers
    // is named on standard error, as the real run names it.
    EXPECT_EQ(diff.out.find("empty-pieces"), std::string::npos);
    EXPECT_EQ(diff.err,
              "cleftwise-cli: in/no-marker.txt: 0 replacements, 6 -> 6 bytes; lacks the markers\n"
              "cleftwise-cli: dry run: 6 files would be written, 6 replacements, 1 file without "
              "the markers, 0 errors\n");
    // The first file's diff, as git diff prints it (a tab ends each name, so
    // that patch takes names with spaces).
    const std::string changed =
        "--- a/in/changed.txt\t\n"
        "+++ b/in/changed.txt\t\n"
        "@@ -1,4 +1,4 @@\n"
        " keep\n"
        "-a<1>b\n"
        "+a<>b\n"
        " keep\n"
        "-<22>c\n"
        "+<>c\n";
    EXPECT_EQ(diff.out.substr(0, changed.size()), changed);
    const std::string noNewline =
        "--- a/in/no-final-newline.txt\t\n"
        "+++ b/in/no-final-newline.txt\t\n"
        "@@ -1,2 +1,2 @@\n"
        " one\n"
        "-two<2>\n"
        "\\ No newline at end of file\n"
        "+two<>\n"
        "\\ No newline at end of file\n";
    // Both sides lack a final newline, so each gets its own marker line, which patch needs to
    // write a last line without one.
    EXPECT_NE(diff.out.find(noNewline), std::string::npos) << diff.out;

    // The real run, then patch on a copy of the inputs.
    Outcome real = Invoke(args);
    EXPECT_EQ(real.code, 1) << real.err;
    // Checked only after the real run, so its exit code is tested even where patch is missing.
    if (std::system("patch --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "patch is not installed";
    fs::create_directories("copy");
    fs::copy("in", "copy/in", fs::copy_options::recursive);
    WriteFile("run.diff", diff.out);
    // -p1 strips the a/ and b/ prefixes and -d copy runs patch there, so in/changed.txt resolves
    // to copy/in/changed.txt; every hunk must apply.
    ASSERT_EQ(std::system("patch -s -p1 -d copy <run.diff"), 0);
    // Files without a diff keep their input bytes in the copy, so this also checks that the real
    // run wrote them out unchanged.
    for (const auto& [name, bytes] : kFiles)
        EXPECT_EQ(ReadFile("copy/in/" + name), ReadFile("out/" + name)) << name;
    // Colour only when asked for, or on a terminal.
    EXPECT_EQ(diff.out.find('\x1b'), std::string::npos);
    diffArgs.insert(diffArgs.begin(), "--color=always");
    EXPECT_NE(Invoke(diffArgs).out.find("\x1b["), std::string::npos);
}

// The lists of the parallel table: files below "t", some of them written
// by the list's own rows.
struct ParallelCase {
    const char* name;
    std::vector<std::string> args;  // after --start < --end >
};

void Put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    WriteFile(path.string(), bytes);
}

void MakeTree(const fs::path& root) {
    // Removed first so every run, one by one or several at once, starts from the same tree,
    // including the out/ files an earlier run overwrote.
    test::RemoveTree(root);
    for (int i = 0; i < 24; ++i) {
        // Sizes differ per file: for i = 6 that is 5982 % 5000 = 982 bytes of 'a', then "<6>", a
        // newline and 6 bytes of 'b'.
        std::string bytes(static_cast<std::size_t>(i * 997 % 5000), 'a');
        bytes += '<';
        bytes += std::to_string(i);
        bytes += '>';
        // Every fifth file, i = 0, 5, 10, 15 and 20, has no newline after its marker.
        if (i % 5 != 0)
            bytes += '\n';
        bytes.append(static_cast<std::size_t>(i % 7), 'b');
        std::string name = "f";
        name += std::to_string(i);
        name += ".txt";
        Put(root / "in" / name, bytes);
    }
    Put(root / "in/plain.txt", "no markers here");
    Put(root / "in/a/same.txt", "a<1>");
    Put(root / "in/b/same.txt", "b<2>");
    // For the in-place case: q.txt.bak is given as an input and is also the backup name that
    // --backup .bak gives q.txt.
    Put(root / "in/q.txt", "q<new>");
    Put(root / "in/q.txt.bak", "q<old>");
    // out/later.txt is the output of in/later.txt and, in the same case, an input named after it.
    Put(root / "out/later.txt", "later<0>");
    Put(root / "in/later.txt", "first<1>");
    Put(root / "in/readonly.txt", "r<1>");
    Put(root / "out/readonly.txt", "keep");
    fs::permissions(root / "out/readonly.txt", fs::perms::owner_read);
    fs::create_directories(root / "in/folder");
    // A long file that a first row reads while a later row replaces it.
    std::string slow;
    for (int i = 0; i < 40000; ++i)
        slow += "line <" + std::to_string(i) + "> of the file read first\n";
    // With --keep-tree and --folder src, the output of src/sub/f.txt is out/sub/f.txt, the long
    // file that the case names first as an input.
    Put(root / "out/sub/f.txt", slow);
    Put(root / "src/sub/f.txt", "short<1>");
}

TEST(CliJobs, SeveralAtOnceSayAndWriteWhatOneByOneDoes) {
    std::vector<std::string> many;
    for (int i = 0; i < 24; ++i)
        many.push_back("in/f" + std::to_string(i) + ".txt");
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), many.begin(), many.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const ParallelCase cases[] = {
        {"many files, errors and a file without markers mixed in",
         with({"--out", "out", "in/missing.txt"},
              {"in/plain.txt", "in/folder", "in/readonly.txt", "in/f3.txt"})},
        {"one name twice", with({"--out", "out", "in/a/same.txt"}, {"in/b/same.txt"})},
        {"an output that a later row reads",
         with({"--out", "out", "in/later.txt"}, {"out/later.txt"})},
        {"in place, a backup name that an earlier row writes",
         with({"--in-place", "--backup", ".bak", "in/q.txt.bak"}, {"in/q.txt"})},
        {"a later row replaces a file that an earlier row reads",
         with({"--out", "out", "--keep-tree", "out/sub/f.txt"}, {"--folder", "src"})},
        {"dry run", with({"--dry-run", "--out", "out", "in/missing.txt"}, {"in/plain.txt"})},
    };
    TempDir dir;
    InFolder here(dir.path());
    const fs::path root = dir.path() / "t";
    fs::create_directories(root);
    for (const ParallelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--start", "<", "--end", ">"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The working folder is set again after MakeTree, since the tree under it was just removed
        // and made anew.
        MakeTree(root);
        fs::current_path(root);
        std::vector<std::string> one = args;
        one.insert(one.begin(), {"--jobs", "1"});
        // The --jobs 1 run gives the expected exit code, texts and written tree for the case.
        const Outcome expected = Invoke(one);
        const auto written = Snapshot(root);
        for (int round = 0; round < 12; ++round) {
            MakeTree(root);
            fs::current_path(root);
            std::vector<std::string> several = args;
            // Rounds cycle through 2, 3, 4 and 5 jobs, three rounds each.
            const std::string jobs = std::to_string(2 + round % 4);
            several.insert(several.begin(), {"--jobs", jobs});
            ASSERT_EQ(Invoke(several), expected) << "--jobs " << jobs;
            ASSERT_EQ(Snapshot(root), written) << "--jobs " << jobs;
        }
        // Leaves root, so the next case's MakeTree does not remove the working folder.
        fs::current_path(dir.path());
    }
}

TEST(CliJobs, BadValuesAreUsageErrors) {
    for (const char* bad : {"0", "-1", "x", "", "10000"}) {
        SCOPED_TRACE(bad);
        Outcome r = Invoke({"--jobs", bad, "--start", "<", "--end", ">", "--out", ".", "f"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("--jobs"), std::string::npos) << r.err;
    }
    // Split on spaces, so the second entry gives two arguments, --dry-run and --diff, which are
    // refused together.
    for (const char* bad : {"--color=sometimes", "--dry-run --diff"}) {
        SCOPED_TRACE(bad);
        std::vector<std::string> args;
        std::istringstream words(bad);
        for (std::string w; words >> w;)
            args.push_back(w);
        args.insert(args.end(), {"--start", "<", "--end", ">", "--out", ".", "f"});
        EXPECT_EQ(Invoke(args).code, 2);
    }
}

}  // namespace
}  // namespace cleftwise
