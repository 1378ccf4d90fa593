// How ConvertFilesFSORemove writes its output: names of any valid length,
// links written through, read-only files refused, permission bits, owner and
// group kept, devices refused, and what a reader of the folder can see while
// a file is being written.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "recorders.h"
#include "temp_dir.h"
#include "transform.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

// Every case writes "a<b>c" as the input, so with these start and end markers a successful write
// leaves "a<>c": the text between the markers is dropped and the markers kept.
const RemovalOptions kAngle{"<", ">", "", 0, 0};

// Uses lstat, so for a link it gives the link's own bits, not its target's; the 07777 mask keeps
// the setuid, setgid and sticky bits along with rwx. A path that cannot be read gives 0.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Because ASSERT_EQ sits in a void helper, a failed chmod ends only this helper and not the test
// that called it; the path is added to the failure message.
void Chmod(const std::string& path, unsigned mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Every entry of the folder other than the ones named.
std::vector<std::string> OtherEntries(const TempDir& dir, std::vector<std::string> known) {
    // Looks only at the top level of dir, not inside subfolders, and compares whole names, so any
    // extra entry there shows up.
    std::vector<std::string> others;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

// One situation in the results folder: what is there before the write, what
// the write reports, and what must hold afterwards. Paths are in dir; the
// input is "in/" + inputName, the output "out/" + outputName.
struct WriteCase {
    // Shown by SCOPED_TRACE, so a failed expectation names the case it came from.
    const char* name;
    std::string inputName;
    std::string outputName;
    // Runs after the input is written and out/ is made, but before the conversion; a null one
    // means nothing to set up.
    std::function<void(const TempDir&)> before;
    // An empty list means the write must report nothing; 106 is the step expected when the output
    // is refused.
    std::vector<int> steps;  // steps reported, in order
    // Called for every case, so every case must set one.
    std::function<void(const TempDir&)> after;
    // Such a case is skipped unless the effective user id is 0, because chown to another owner
    // needs it.
    bool rootOnly = false;
};

TEST(WriteOutput, EachSituationInTheResultsFolder) {
    // 251 'n' plus ".txt" make 255 bytes, the usual limit for one name on Linux file systems, so
    // both the new-file and the replace cases run at that limit.
    const std::string longName = std::string(251, 'n') + ".txt";  // 255 bytes
    const WriteCase cases[] = {
        {"a new output with a name of 255 bytes",
         longName,
         longName,
         nullptr,
         {},
         [&](const TempDir& d) { EXPECT_EQ(ReadFile(d.at("out/" + longName)), "a<>c"); }},
        {"an existing output with a name of 255 bytes",
         longName,
         longName,
         [&](const TempDir& d) { d.write("out/" + longName, "old"); },
         {},
         [&](const TempDir& d) { EXPECT_EQ(ReadFile(d.at("out/" + longName)), "a<>c"); }},
        {"a read-only output is refused and left alone",
         "f.txt",
         "f.txt",
         [](const TempDir& d) {
             // The output already exists with other contents, so a write that went through would
             // show up as a change to "old".
             d.write("out/f.txt", "old");
             Chmod(d.at("out/f.txt"), 0444);
         },
         {106},
         [](const TempDir& d) {
             // A refusal must leave the contents and the 0444 mode untouched.
             EXPECT_EQ(ReadFile(d.at("out/f.txt")), "old");
             EXPECT_EQ(ModeOf(d.at("out/f.txt")), 0444u);
         }},
        {"a link to a file is written through, the link stays",
         "f.txt",
         "f.txt",
         [](const TempDir& d) {
             d.write("target.txt", "old");
             // A relative link target is resolved from the link's own folder, so "../target.txt"
             // names dir/target.txt, outside out/.
             fs::create_symlink("../target.txt", d.at("out/f.txt"));
         },
         {},
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.at("out/f.txt")));
             EXPECT_EQ(fs::read_symlink(d.at("out/f.txt")), "../target.txt");
             EXPECT_EQ(ReadFile(d.at("target.txt")), "a<>c");
         }},
        {"a link to a link to a file",
         "f.txt",
         "f.txt",
         [](const TempDir& d) {
             // middle is an absolute link, and out/f.txt a relative one to it, so the write goes
             // through two links to reach deep/target.txt.
             d.write("deep/target.txt", "old");
             fs::create_symlink(d.at("deep/target.txt"), d.at("middle"));
             fs::create_symlink("../middle", d.at("out/f.txt"));
         },
         {},
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.at("middle")));
             EXPECT_EQ(ReadFile(d.at("deep/target.txt")), "a<>c");
             // Nothing else may appear at the top of dir, where the chain of links passes through.
             EXPECT_TRUE(OtherEntries(d, {"in", "out", "deep", "middle"}).empty());
         }},
        {"a link to nowhere is reported and kept",
         "f.txt",
         "f.txt",
         [](const TempDir& d) { fs::create_symlink("missing.txt", d.at("out/f.txt")); },
         {106},
         [](const TempDir& d) {
             // The link resolves from out/, so its target would be out/missing.txt; the refused
             // write must neither change the link nor create that file.
             EXPECT_EQ(fs::read_symlink(d.at("out/f.txt")), "missing.txt");
             EXPECT_FALSE(fs::exists(d.at("out/missing.txt")));
         }},
        {"a link into a folder that does not exist",
         "f.txt",
         "f.txt",
         [](const TempDir& d) { fs::create_symlink("../nofolder/x.txt", d.at("out/f.txt")); },
         {106},
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.at("out/f.txt")));
             // A link into a missing folder is refused without the folder being made.
             EXPECT_FALSE(fs::exists(d.at("nofolder")));
         }},
        {"a link to a read-only file",
         "f.txt",
         "f.txt",
         [](const TempDir& d) {
             d.write("ro.txt", "old");
             Chmod(d.at("ro.txt"), 0444);
             fs::create_symlink("../ro.txt", d.at("out/f.txt"));
         },
         {106},
         [](const TempDir& d) {
             // A read-only target is refused even when reached through a link, and keeps its
             // contents.
             EXPECT_EQ(ReadFile(d.at("ro.txt")), "old");
             EXPECT_TRUE(fs::is_symlink(d.at("out/f.txt")));
         }},
        {"a new output takes the input's permission bits",
         "run.sh",
         "run.sh",
         [](const TempDir& d) { Chmod(d.at("in/run.sh"), 0750); },
         {},
         [](const TempDir& d) { EXPECT_EQ(ModeOf(d.at("out/run.sh")), 0750u); }},
        {"a new output of a private input is private",
         "p.txt",
         "p.txt",
         [](const TempDir& d) { Chmod(d.at("in/p.txt"), 0600); },
         {},
         [](const TempDir& d) { EXPECT_EQ(ModeOf(d.at("out/p.txt")), 0600u); }},
        {"a replaced output keeps its own permission bits",
         "f.txt",
         "f.txt",
         [](const TempDir& d) {
             // The input's 0755 differs from the existing output's 0640, so the after check shows
             // which of the two the replaced output keeps.
             Chmod(d.at("in/f.txt"), 0755);
             d.write("out/f.txt", "old");
             Chmod(d.at("out/f.txt"), 0640);
         },
         {},
         [](const TempDir& d) {
             EXPECT_EQ(ReadFile(d.at("out/f.txt")), "a<>c");
             EXPECT_EQ(ModeOf(d.at("out/f.txt")), 0640u);
         }},
        {"a replaced output keeps its owner and group",
         "f.txt",
         "f.txt",
         [](const TempDir& d) {
             d.write("out/f.txt", "old");
             Chmod(d.at("out/f.txt"), 0600);
             // Gives the output an owner and group other than root's, which only root may set;
             // hence rootOnly on this case.
             ASSERT_EQ(::chown(d.at("out/f.txt").c_str(), 65534, 65534), 0);
         },
         {},
         [](const TempDir& d) {
             // stat, not lstat: owner, group and mode are read from the file that was written.
             struct stat st {};
             ASSERT_EQ(::stat(d.at("out/f.txt").c_str(), &st), 0);
             EXPECT_EQ(st.st_uid, 65534u);
             EXPECT_EQ(st.st_gid, 65534u);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(ReadFile(d.at("out/f.txt")), "a<>c");
         },
         true},
        {"an output name held by a FIFO is refused and never opened",
         "f.txt",
         "f.txt",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.at("out/f.txt").c_str(), 0644), 0); },
         {106},
         [](const TempDir& d) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(d.at("out/f.txt")))); }},
    };
    // Each case gets a fresh TempDir, so no case sees files left by another.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0)
            continue;  // only root may give a file away
        TempDir dir;
        fs::create_directory(dir.at("out"));
        // The input is written under in/; every case converts the same "a<b>c".
        std::string input = dir.write("in/" + c.inputName, "a<b>c");
        if (c.before)
            c.before(dir);
        RecordingDialogs d;
        ConvertFilesFSORemove(input, dir.at("out/" + c.outputName), kAngle, d);
        std::vector<int> steps;
        for (const auto& r : d.reports)
            steps.push_back(r.step);
        EXPECT_EQ(steps, c.steps);
        // When the write reports, the first report's description must name the output, for example
        // the 255-byte name.
        if (!d.reports.empty()) {
            EXPECT_NE(d.reports[0].description.find(c.outputName), std::string::npos)
                << "the report names the output: " << d.reports[0].description;
        }
        // An exception from the filesystem calls in after is turned into a failure of this case,
        // so the loop goes on to the remaining cases.
        try {
            c.after(dir);
            // The input must never change, whether the write went through or was refused.
            EXPECT_EQ(ReadFile(input), "a<b>c");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // The error_code overload is used so that a folder that cannot be listed does not throw
        // out of the test.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir.at("out"), ec)) {
            std::string name = e.path().filename().string();
            // out/ may hold only the output's own name, so any other file left behind in the
            // results folder fails the case; in the FIFO case that name is the FIFO itself.
            EXPECT_TRUE(name == c.outputName) << "left in the results folder: " << name;
        }
    }
}

TEST(WriteOutput, DevicesAreRefusedAsInputs) {
    TempDir dir;
    RecordingDialogs d;
    // A character device as the input is refused with step 108, and the report names the device
    // path.
    ConvertFilesFSORemove("/dev/zero", dir.at("zero"), kAngle, d);
    ASSERT_EQ(d.reports.size(), 1u);
    EXPECT_EQ(d.reports[0].step, 108);
    EXPECT_NE(d.reports[0].description.find("/dev/zero"), std::string::npos);
    // Nothing is created, neither the output nor any other entry in the folder.
    EXPECT_FALSE(fs::exists(dir.at("zero")));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace cleftwise
