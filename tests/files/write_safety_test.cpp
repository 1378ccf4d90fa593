// The write path in an untidy or hostile file system: a name changed between
// its check and its open, ACLs and extended attributes, files whose result is
// their own content, hard links to a replaced output, backups through links,
// and rows run side by side that must wait for one another.
#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/transform.h"
#include "filelist/file_list.h"
#include "files/convert_file.h"
#include "files/fs.h"
#include "run/run.h"
#include "support/recorders.h"
#include "support/run_fixtures.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

const RemovalOptions kAngle{"<", ">", "", 0, 0};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Sets the seam for one test and clears it whatever way the test ends.
class SeamFor {
public:
    explicit SeamFor(void (*hook)(const std::string&)) { gBetweenCheckAndOpen = hook; }
    ~SeamFor() { gBetweenCheckAndOpen = nullptr; }
};

// What the seam does in the swap tests: once, when the watched path comes
// by, it puts a link to the private file in its place.
struct Swap {
    std::string watched;      // the path whose check is undercut
    std::string privateFile;  // what the link leads to
    int swaps = 0;
};
Swap* gSwap = nullptr;

void SwapForLink(const std::string& path) {
    if (!gSwap || gSwap->swaps > 0 || path != gSwap->watched)
        return;
    ++gSwap->swaps;
    // A result's name may not be taken yet.
    ASSERT_TRUE(::unlink(path.c_str()) == 0 || errno == ENOENT) << path;
    ASSERT_EQ(::symlink(gSwap->privateFile.c_str(), path.c_str()), 0);
}

// A folder that another user may write holds the listed file or its
// result; between the check of a name and its open, the name becomes a
// link to a private file. Neither the private file's text may reach any
// file of those folders, nor its name, mode or content change, nor a result
// take its mode: the link is refused when the name is opened.
TEST(WriteSafety, ANameSwappedForALinkAfterItsCheckIsRefused) {
    struct Case {
        const char* name;
        bool inPlace;
        bool swapResult;     // the result's name is swapped, not the input's
        bool resultExisted;  // a result of an earlier run was there
        int step;            // refused at the open of the output (106) or input (108)
    };
    const Case cases[] = {
        {"in place", true, false, false, 106},
        {"into a results folder", false, false, false, 108},
        {"the result's new name", false, true, false, 106},
        {"the result's existing name", false, true, true, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string secret = dir.write("private/secret", "SECRET <keep>\n");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        const std::string shared = dir.write("shared/f.txt", "public <text>\n");
        ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
        fs::create_directories(dir.at("out"));
        const std::string output = c.inPlace ? shared : dir.at("out/f.txt");
        if (c.resultExisted)
            dir.write("out/f.txt", "earlier result\n");
        const struct stat before = StatOf(secret);

        Swap swap{c.swapResult ? output : shared, secret};
        gSwap = &swap;
        SeamFor seam(SwapForLink);
        RecordingDialogs d;
        ConvertFile(shared, output, kAngle, d);
        gSwap = nullptr;

        EXPECT_EQ(swap.swaps, 1) << "the seam was never reached";
        ASSERT_EQ(d.reports.size(), 1u) << "one report for the changed file";
        EXPECT_EQ(d.reports[0].step, c.step) << "refused at its open, before anything is written";
        EXPECT_NE(d.reports[0].description.find("it was replaced while it was"), std::string::npos)
            << d.reports[0].description;
        EXPECT_EQ(ReadFile(secret), "SECRET <keep>\n");
        const struct stat after = StatOf(secret);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        for (const char* folder : {"shared", "out"}) {
            for (const auto& e : fs::directory_iterator(dir.at(folder))) {
                if (fs::is_symlink(e.symlink_status()))
                    continue;
                EXPECT_EQ(ReadFile(e.path().string()).find("SECRET"), std::string::npos)
                    << "the private text leaked into " << e.path();
                EXPECT_NE(StatOf(e.path().string()).st_mode & 07777, 0600u)
                    << e.path() << " took the private file's mode";
            }
        }
    }
}

// Owner, ACL and extended attributes of a file replaced by its result.
TEST(WriteSafety, AReplacedFileKeepsItsAclAndAttributes) {
    TempDir dir;
    const std::string file = dir.write("f.txt", "a<b>c");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    acl_t acl = acl_from_text("u::rw-,u:1:rw-,g::r--,m::rw-,o::---");
    ASSERT_NE(acl, nullptr);
    if (acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl) != 0) {
        acl_free(acl);
        GTEST_SKIP() << "no ACLs on this file system";
    }
    acl_free(acl);
    ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "kept", 4, 0), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::setxattr(file.c_str(), "trusted.note", "mine", 4, 0), 0);
    }
    const ino_t oldInode = StatOf(file).st_ino;

    RecordingDialogs d;
    ConvertFile(file, file, kAngle, d);
    EXPECT_TRUE(d.reports.empty());
    EXPECT_EQ(ReadFile(file), "a<>c");
    EXPECT_NE(StatOf(file).st_ino, oldInode) << "the file was replaced, not overwritten";

    acl_t kept = acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
    ASSERT_NE(kept, nullptr);
    char* text = acl_to_any_text(kept, nullptr, ',', TEXT_NUMERIC_IDS);
    EXPECT_STREQ(text, "user::rw-,user:1:rw-,group::r--,mask::rw-,other::---");
    acl_free(text);
    acl_free(kept);
    // The group class shows the mask; the owning group itself stays r--.
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0660u);
    char value[16] = {};
    EXPECT_EQ(::getxattr(file.c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    if (root) {
        char note[16] = {};
        EXPECT_EQ(::getxattr(file.c_str(), "trusted.note", note, sizeof note), 4);
        EXPECT_STREQ(note, "mine");
    }
}

// A file that its result would replace with the very same bytes is left
// exactly as it is: same inode, hard links intact, times untouched.
TEST(WriteSafety, AnUnchangedFileIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"no markers", "plain text\n"},
        {"markers with nothing between them", "a<>b\n"},
        {"an empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("f.txt", c.bytes);
        ASSERT_EQ(::link(file.c_str(), dir.at("other").c_str()), 0);
        const auto then = fs::last_write_time(file) - std::chrono::hours(24);
        fs::last_write_time(file, then);
        const struct stat before = StatOf(file);

        RecordingDialogs d;
        ConvertCounts counts;
        ConvertFile(file, file, kAngle, d, kChunkSize, WriteOptions(), &counts);
        EXPECT_TRUE(d.reports.empty());
        const struct stat after = StatOf(file);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(fs::last_write_time(file), then);
        EXPECT_EQ(ReadFile(file), c.bytes);
        EXPECT_FALSE(counts.written);
    }
}

// An output replaced without a backup gets a new file: another hard link
// to the old output keeps the old bytes.
TEST(WriteSafety, AReplacedOutputIsANewFileAndItsOtherLinksKeepTheOldBytes) {
    TempDir dir;
    const std::string input = dir.write("in/f.txt", "a<b>c");
    const std::string output = dir.write("out/f.txt", "old output");
    ASSERT_EQ(::link(output.c_str(), dir.at("out/second").c_str()), 0);
    const ino_t oldInode = StatOf(output).st_ino;
    RecordingDialogs d;
    ConvertFile(input, output, kAngle, d);
    EXPECT_TRUE(d.reports.empty());
    EXPECT_EQ(ReadFile(output), "a<>c");
    EXPECT_NE(StatOf(output).st_ino, oldInode);
    EXPECT_EQ(ReadFile(dir.at("out/second")), "old output");
    EXPECT_EQ(StatOf(dir.at("out/second")).st_nlink, 1u);
}

// A backup name is held to the rules of a result name: what is there and
// may not be replaced (a folder, a link, a read-only file) is reported and
// left alone, and so is the file that would have been replaced.
TEST(WriteSafety, ABackupNameThatMayNotBeReplacedIsReported) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> before;
    };
    const Case cases[] = {
        {"a folder", [](const TempDir& d) { d.write("f.txt.bak/inside", "x"); }},
        {"a link", [](const TempDir& d) { fs::create_symlink("elsewhere", d.at("f.txt.bak")); }},
        {"a read-only file",
         [](const TempDir& d) {
             d.write("f.txt.bak", "old backup");
             fs::permissions(d.at("f.txt.bak"), fs::perms::owner_read);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("f.txt", "a<b>c");
        c.before(dir);
        const struct stat before = StatOf(dir.at("f.txt.bak"));
        WriteOptions write;
        write.backupSuffix = ".bak";
        RecordingDialogs d;
        ConvertFile(file, file, kAngle, d, kChunkSize, write);
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_EQ(d.reports[0].step, 164);
        EXPECT_EQ(d.reports[0].description.rfind("Cannot keep a backup of " + file, 0), 0u)
            << d.reports[0].description;
        EXPECT_EQ(ReadFile(file), "a<b>c");
        const struct stat after = StatOf(dir.at("f.txt.bak"));
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// Every regular file below the folder, by its path under it, with its bytes.
std::map<std::string, std::string> FilesBelow(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (e.is_regular_file() && !e.is_symlink())
            files[e.path().lexically_relative(dir.path()).string()] = ReadFile(e.path().string());
    }
    return files;
}

// A backup is the replaced file itself under its name and the suffix, beside
// it (beside a link's target, not the link): the old bytes, the old inode,
// an older backup replaced, nothing else left in the folders.
TEST(WriteSafety, ABackupKeepsTheReplacedFileBesideIt) {
    const std::string longName(251, 'n');  // with ".bak" 255 bytes, the limit
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> before;
        std::string input, output;  // below the temp dir
        std::map<std::string, std::string> after;
        std::string replaced;  // the file whose old inode the backup is, if any
    };
    const Case cases[] = {
        {"in place",
         nullptr,
         "f.txt",
         "f.txt",
         {{"f.txt", "a<>c"}, {"f.txt.bak", "a<b>c"}},
         "f.txt"},
        {"in place over an older backup",
         [](const TempDir& d) { d.write("f.txt.bak", "older"); },
         "f.txt",
         "f.txt",
         {{"f.txt", "a<>c"}, {"f.txt.bak", "a<b>c"}},
         "f.txt"},
        {"a backup name of 255 bytes",
         [&](const TempDir& d) { d.write(longName, "a<b>c"); },
         longName,
         longName,
         {{"f.txt", "a<b>c"}, {longName, "a<>c"}, {longName + ".bak", "a<b>c"}},
         longName},
        {"in place through a link",
         [](const TempDir& d) {
             d.write("real/f.txt", "a<b>c");
             fs::create_symlink("real/f.txt", d.at("link"));
         },
         "link",
         "link",
         {{"f.txt", "a<b>c"}, {"real/f.txt", "a<>c"}, {"real/f.txt.bak", "a<b>c"}},
         "real/f.txt"},
        {"an earlier result in a results folder",
         [](const TempDir& d) { d.write("out/f.txt", "earlier"); },
         "f.txt",
         "out/f.txt",
         {{"f.txt", "a<b>c"}, {"out/f.txt", "a<>c"}, {"out/f.txt.bak", "earlier"}},
         "out/f.txt"},
        {"a new result has nothing to keep",
         [](const TempDir& d) { d.write("out/keep", ""); },
         "f.txt",
         "out/f.txt",
         {{"f.txt", "a<b>c"}, {"out/f.txt", "a<>c"}, {"out/keep", ""}},
         ""},
        {"a file left as it is has none",
         [](const TempDir& d) { d.write("same.txt", "plain"); },
         "same.txt",
         "same.txt",
         {{"f.txt", "a<b>c"}, {"same.txt", "plain"}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("f.txt", "a<b>c");
        if (c.before)
            c.before(dir);
        const ino_t replaced = c.replaced.empty() ? 0 : StatOf(dir.at(c.replaced)).st_ino;
        WriteOptions write;
        write.backupSuffix = ".bak";
        RecordingDialogs d;
        ConvertFile(dir.at(c.input), dir.at(c.output), kAngle, d, kChunkSize, write);
        EXPECT_TRUE(d.reports.empty()) << d.reports[0].description;
        EXPECT_EQ(FilesBelow(dir), c.after);
        if (!c.replaced.empty()) {
            EXPECT_EQ(StatOf(dir.at(c.replaced + ".bak")).st_ino, replaced);
        }
        if (fs::is_symlink(fs::symlink_status(dir.at("link")))) {
            EXPECT_EQ(fs::read_symlink(dir.at("link")), "real/f.txt");
        }
    }
}

using Fields = test::RunFieldValues;

// A new result takes its input's permission bits less the umask, as cp
// does: under umask 077 no one else may read what the run creates.
TEST(WriteSafety, ANewResultTakesItsInputsModeLessTheUmask) {
    struct Case {
        mode_t umask;
        mode_t input;
        mode_t result;
    };
    const Case cases[] = {{077, 0666, 0600}, {022, 0666, 0644}, {027, 0755, 0750}, {0, 0640, 0640}};
    for (const Case& c : cases) {
        char trace[32];
        std::snprintf(trace, sizeof trace, "umask %03o, input %04o", static_cast<unsigned>(c.umask),
                      static_cast<unsigned>(c.input));
        SCOPED_TRACE(trace);
        TempDir dir;
        const std::string input = dir.write("in/f.txt", "a<b>c");
        ASSERT_EQ(::chmod(input.c_str(), c.input), 0);
        fs::create_directories(dir.at("direct"));
        fs::create_directories(dir.at("run"));
        const mode_t was = ::umask(c.umask);
        RecordingDialogs d;
        ConvertFile(input, dir.at("direct/f.txt"), kAngle, d);
        FileList list;
        list.AppendListRow(input);
        Fields f;
        f.folder = dir.at("run");
        NoYield y;
        PlainPointerState p;
        RunRemoval(list, f, {d, y, p});
        ::umask(was);
        EXPECT_TRUE(d.reports.empty());
        EXPECT_EQ(StatOf(dir.at("direct/f.txt")).st_mode & 07777, c.result);
        EXPECT_EQ(StatOf(dir.at("run/f.txt")).st_mode & 07777, c.result);
    }
}

// A dry run checks what the real run checks, backups included, and reads
// nothing it could take away from someone else: a FIFO is refused unopened
// for reading, with or without a writer.
TEST(WriteSafety, ADryRunChecksBackupsAndLeavesFifosAlone) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> before;
        std::string row;  // below the temp dir
        std::string errorHas;
    };
    const Case cases[] = {
        {"a folder holds the backup name",
         [](const TempDir& d) { d.write("f.txt.bak/inside", "x"); }, "f.txt",
         "Cannot keep a backup of "},
        {"a read-only file holds the backup name",
         [](const TempDir& d) {
             d.write("f.txt.bak", "old");
             fs::permissions(d.at("f.txt.bak"), fs::perms::owner_read);
         },
         "f.txt", "Cannot keep a backup of "},
        {"the backup name is too long",
         // 252 bytes fit, with ".bak" 256 do not
         [](const TempDir& d) { d.write(std::string(252, 'n'), "a<b>c"); }, std::string(252, 'n'),
         "Cannot keep a backup of "},
        {"a FIFO without a writer",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.at("fifo").c_str(), 0644), 0); }, "fifo",
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("f.txt", "a<b>c");
        c.before(dir);
        FileList list;
        list.AppendListRow(dir.at(c.row));
        Fields f;
        RecordingDialogs d;
        NoYield y;
        PlainPointerState p;
        RunServices services{d, y, p};
        services.naming.inPlace = true;
        services.naming.write.backupSuffix = ".bak";
        services.mode = RunMode::DryRun;
        struct Rows : RunObserver {
            std::vector<RowOutcome> done;
            void rowDone(std::size_t, const RowOutcome& row) override { done.push_back(row); }
        } rows;
        services.observer = &rows;
        RunResult r = RunRemoval(list, f, services);
        ASSERT_EQ(rows.done.size(), 1u);
        EXPECT_NE(rows.done[0].error.find(c.errorHas), std::string::npos) << rows.done[0].error;
        EXPECT_EQ(r.filesWritten, 0u);
        EXPECT_EQ(r.filesFailed, 1u);
    }
}

// In place with a backup: a file listed through a link has its backup
// beside the file the link leads to, and that name is checked against every
// other name of the run, whichever row comes first.
TEST(WriteSafety, ABackupThroughALinkClashesWithTheNamesOfOtherRows) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;  // below the temp dir
    };
    const Case cases[] = {
        {"the backup name is an earlier row's file", {"real/doc.bak", "link"}},
        {"the backup name is a later row's file", {"link", "real/doc.bak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned jobs : {1u, 2u}) {
            SCOPED_TRACE("jobs: " + std::to_string(jobs));
            TempDir dir;
            dir.write("real/doc", "doc <1>");
            dir.write("real/doc.bak", "bak <2>");
            fs::create_symlink("real/doc", dir.at("link"));
            FileList list;
            for (const std::string& row : c.rows)
                list.AppendListRow(dir.at(row));
            Fields f;
            RecordingDialogs d;
            NoYield y;
            PlainPointerState p;
            RunServices services{d, y, p};
            services.naming.inPlace = true;
            services.naming.write.backupSuffix = ".bak";
            services.jobs = jobs;
            RunResult r = RunRemoval(list, f, services);
            EXPECT_EQ(r.filesNotWritten, 1u);
            ASSERT_FALSE(d.messages.empty());
            EXPECT_EQ(d.messages[0].rfind("These files are not written", 0), 0u) << d.messages[0];
            // The row of real/doc.bak is written, the row whose backup
            // would have replaced it is not.
            const std::string bak = ReadFile(dir.at("real/doc.bak"));
            const std::string doc = ReadFile(dir.at("real/doc"));
            EXPECT_EQ(bak, "bak <>");
            EXPECT_EQ(doc, "doc <1>");
        }
    }
}

using HookYield = test::NumberedYield;

// In place, results are put in place a batch at a time after one sync: a
// run of more files than a batch holds writes every one of them, and a
// result that can no longer be put in place when its batch is (its name is
// now a folder) is one report of the transform's last step, counted as an
// error and not as written. Nothing temporary is left.
TEST(WriteSafety, ResultsInPlaceArePutInPlaceABatchAtATime) {
    constexpr int kRows = 600;  // more than two batches of 256
    TempDir dir;
    FileList list;
    // Names and texts built by appending (GCC 12 warns wrongly of a
    // prefix put before a temporary string).
    auto name = [](int k) { return std::string("f").append(std::to_string(k)); };
    for (int k = 0; k < kRows; ++k)
        list.AppendListRow(dir.write(name(k), std::string("a<").append(std::to_string(k)) + ">b"));
    Fields f;
    RecordingDialogs d;
    HookYield y;
    // Before the third row, the first row's file (held, not yet in place)
    // gives way to a folder of that name.
    y.hook = [&](int call) {
        if (call != 3)
            return;
        fs::remove(dir.at("f0"));
        dir.write("f0/inside", "x");
    };
    PlainPointerState p;
    RunServices services{d, y, p};
    services.naming.inPlace = true;
    RunResult r = RunRemoval(list, f, services);
    ASSERT_EQ(d.reports.size(), 1u);
    EXPECT_EQ(d.reports[0].step, 164);
    EXPECT_EQ(d.reports[0].location, location::kConvertFile);
    EXPECT_NE(d.reports[0].description.find(dir.at("f0")), std::string::npos)
        << d.reports[0].description;
    EXPECT_EQ(r.filesWritten, static_cast<std::size_t>(kRows - 1));
    EXPECT_EQ(r.filesFailed, 1u);
    EXPECT_EQ(ReadFile(dir.at("f0/inside")), "x");
    for (int k = 1; k < kRows; ++k)
        EXPECT_EQ(ReadFile(dir.at(name(k))), "a<>b") << k;
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("f", 0), 0u) << "left behind: " << e.path();
}

// A batch is put in place once it holds 256 files or 32 MiB, not before
// (the time it may wait is made long here).
TEST(WriteSafety, ABatchIsPutInPlaceAt256FilesOr32MiB) {
    TempDir dir;
    RecordingDialogs d;
    SyncBatch batch(std::chrono::hours(1));
    WriteOptions write;
    write.batch = &batch;
    auto inPlace = [&](const std::string& path) {
        ConvertFile(path, path, kAngle, d, kChunkSize, write);
    };
    std::vector<std::string> small;
    for (int k = 0; k < 256; ++k)
        small.push_back(dir.write(std::string("f").append(std::to_string(k)), "a<1>b"));
    for (int k = 0; k < 255; ++k)
        inPlace(small[static_cast<std::size_t>(k)]);
    batch.settle();
    EXPECT_EQ(ReadFile(small[0]), "a<1>b") << "put in place before the batch was full";
    inPlace(small[255]);
    batch.settle();
    EXPECT_EQ(ReadFile(small[0]), "a<>b");
    EXPECT_EQ(ReadFile(small[255]), "a<>b");

    // Results of 16 MiB and of 16 MiB less one byte wait; a third one of
    // three bytes passes 32 MiB.
    const std::string big = dir.write("big", "a<1>" + std::string((16u << 20) - 3, 'c'));
    const std::string bigger = dir.write("bigger", "a<1>" + std::string((16u << 20) - 4, 'c'));
    const std::string tiny = dir.write("tiny", "a<1>");
    inPlace(big);
    inPlace(bigger);
    batch.settle();
    EXPECT_EQ(ReadFile(big).substr(0, 4), "a<1>") << "put in place before 32 MiB";
    inPlace(tiny);
    batch.settle();
    EXPECT_EQ(ReadFile(big).substr(0, 4), "a<>c");
    EXPECT_EQ(ReadFile(bigger).size(), (16u << 20) - 1);
    EXPECT_EQ(ReadFile(tiny), "a<>");
    EXPECT_TRUE(d.reports.empty());
}

// A run of 900 files in place in a child process whose descriptors are
// limited, with the first batch's sync slowed: what the child's run
// reported (files written, failed, reports), and its soft limit afterwards.
// Each held file keeps up to three descriptors open, so a second batch
// filling beside one on its way needs more than 1,024.
struct LimitedRun {
    std::size_t written = 0, failed = 0, reports = 0;
    rlim_t softAfter = 0;
    bool operator==(const LimitedRun&) const = default;
};
LimitedRun InPlaceRunWithDescriptors(rlim_t soft, rlim_t hard) {
    TempDir dir;
    FileList list;
    for (int k = 0; k < 900; ++k)
        list.AppendListRow(dir.write(std::string("f").append(std::to_string(k)), "a<1>b"));
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit limit{soft, hard};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(2);
        // The disk is slow for the first batch: the next one fills meanwhile.
        gBeforeBatchSync = [] {
            static bool first = true;
            if (std::exchange(first, false))
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
        };
        Fields f;
        RecordingDialogs d;
        NoYield y;
        PlainPointerState p;
        RunServices services{d, y, p};
        services.naming.inPlace = true;
        services.jobs = 2;
        const RunResult r = RunRemoval(list, f, services);
        rlimit after{};
        getrlimit(RLIMIT_NOFILE, &after);
        const LimitedRun out{r.filesWritten, r.filesFailed, d.reports.size(), after.rlim_cur};
        _exit(write(channel[1], &out, sizeof out) == sizeof out ? 0 : 1);
    }
    close(channel[1]);
    LimitedRun out;
    const bool got = read(channel[0], &out, sizeof out) == sizeof out;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    for (int k = 0; k < 900; ++k)
        if (ReadFile(dir.at(std::string("f").append(std::to_string(k)))) != "a<>b")
            out.written = 0;  // reported as written, yet not in place
    return out;
}

// The soft limit is raised towards 4,096 within the hard one, and batches
// are sized by what it then allows: no file fails for want of a
// descriptor, even under limits of 64 or 256.
TEST(WriteSafety, BatchesAreSizedByTheDescriptorsThereAre) {
    const struct {
        rlim_t soft, hard;
        LimitedRun expected;
    } cases[] = {
        {1024, 8192, {900, 0, 0, 4096}}, {1024, 1024, {900, 0, 0, 1024}},
        {1024, 3000, {900, 0, 0, 3000}}, {8192, 8192, {900, 0, 0, 8192}},
        {64, 64, {900, 0, 0, 64}},       {256, 256, {900, 0, 0, 256}},
        {64, 4096, {900, 0, 0, 4096}},
    };
    for (const auto& c : cases) {
        const LimitedRun got = InPlaceRunWithDescriptors(c.soft, c.hard);
        EXPECT_EQ(got, c.expected)
            << c.soft << "/" << c.hard << ": written " << got.written << ", failed " << got.failed
            << ", reports " << got.reports << ", soft limit after " << got.softAfter;
    }
}

// Two rows side by side: the first reads a file that the second replaces.
// The seam holds the first row just before it opens its input; the second
// row must still wait for it, or the first reads the second's result.
std::string gHeldInput;
void HoldBeforeOpen(const std::string& path) {
    if (path == gHeldInput)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(WriteSafety, ARowWaitsForAnEarlierRowThatReadsWhatItReplaces) {
    TempDir dir;
    const std::string first = dir.write("out/sub/f.txt", "first <1>");
    const std::string second = dir.write("src/sub/f.txt", "second <2>");
    FileList list;
    list.AppendListRow(first);
    list.AppendListRow(second);
    Fields f;
    f.folder = dir.at("out");
    RecordingDialogs d;
    NoYield y;
    PlainPointerState p;
    RunServices services{d, y, p};
    // The first row's result goes to out/f.txt, the second's to out/sub/f.txt.
    services.naming.pathBelowResults = [](std::size_t row, const std::string&) {
        return row == 1 ? std::string("f.txt") : std::string("sub/f.txt");
    };
    services.jobs = 2;
    gHeldInput = first;
    SeamFor seam(HoldBeforeOpen);
    RunResult r = RunRemoval(list, f, services);
    gHeldInput.clear();
    EXPECT_EQ(r.filesWritten, 2u);
    EXPECT_TRUE(d.reports.empty());
    EXPECT_EQ(ReadFile(dir.at("out/f.txt")), "first <>");
    EXPECT_EQ(ReadFile(dir.at("out/sub/f.txt")), "second <>");
}

}  // namespace
}  // namespace cleftwise
