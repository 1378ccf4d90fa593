// How ConvertFile writes its output: names of any valid length,
// links written through, read-only files refused, permission bits, owner and
// group kept, devices refused, and what a reader of the folder can see while
// a file is being written.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/transform.h"
#include "filelist/file_list.h"
#include "files/convert_file.h"
#include "run/run.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

// Single-character markers, so the input "a<b>c" used by the cases below becomes "a<>c": only the
// bytes between the markers go and the markers stay.
const RemovalOptions kAngle{"<", ">", "", 0, 0};

// Uses lstat, so for a link this gives the link's own bits, not its target's; 0 when the path
// cannot be examined, so a missing file compares as mode 0.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// As an ASSERT inside a helper, a failure returns only from this function and the calling case
// carries on.
void Chmod(const std::string& path, unsigned mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Every entry of the folder other than the ones named.
std::vector<std::string> OtherEntries(const TempDir& dir, std::vector<std::string> known) {
    // Compares bare names, not paths; used to prove that a write created nothing beside the
    // folders a case made itself.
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
    // Used for SCOPED_TRACE, so a failure names its case.
    const char* name;
    std::string inputName;
    std::string outputName;
    // Runs after the input is written and "out" is made, so it can change the input's mode or fill
    // "out"; null when nothing is prepared.
    std::function<void(const TempDir&)> before;
    // Compared with the steps of every report in order, so an empty list means the write must
    // report nothing.
    std::vector<int> steps;  // steps reported, in order
    // Called inside a try, so a filesystem exception fails only this case instead of ending the
    // loop.
    std::function<void(const TempDir&)> after;
    // Cases that give a file to another owner, skipped unless the effective user is root.
    bool rootOnly = false;
};

TEST(WriteOutput, EachSituationInTheResultsFolder) {
    // 251 bytes plus ".txt" make 255, the longest single name Linux file systems usually allow, so
    // any name the writer derives from it must still fit.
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
             d.write("out/f.txt", "old");
             Chmod(d.at("out/f.txt"), 0444);
         },
         {106},
         [](const TempDir& d) {
             EXPECT_EQ(ReadFile(d.at("out/f.txt")), "old");
             EXPECT_EQ(ModeOf(d.at("out/f.txt")), 0444u);
         }},
        {"a link to a file is written through, the link stays",
         "f.txt",
         "f.txt",
         [](const TempDir& d) {
             d.write("target.txt", "old");
             // Relative link text resolves from "out", so "../target.txt" points at
             // dir/target.txt; the write must go through it and leave the link itself in place.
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
             d.write("deep/target.txt", "old");
             // Two links in a row, the first relative and the second absolute; the check at the
             // end also proves nothing was created beside them at the top of dir.
             fs::create_symlink(d.at("deep/target.txt"), d.at("middle"));
             fs::create_symlink("../middle", d.at("out/f.txt"));
         },
         {},
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.at("middle")));
             EXPECT_EQ(ReadFile(d.at("deep/target.txt")), "a<>c");
             EXPECT_TRUE(OtherEntries(d, {"in", "out", "deep", "middle"}).empty());
         }},
        {"a link to nowhere is reported and kept",
         "f.txt",
         "f.txt",
         [](const TempDir& d) { fs::create_symlink("missing.txt", d.at("out/f.txt")); },
         {106},
         [](const TempDir& d) {
             // The dangling link keeps its text, and nothing is created at the place it names.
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
             // Owner and group 65534 differ from the runner's, so keeping them shows the replaced
             // file is rewritten rather than recreated by this process.
             ASSERT_EQ(::chown(d.at("out/f.txt").c_str(), 65534, 65534), 0);
         },
         {},
         [](const TempDir& d) {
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
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // chown to another user needs root, so such cases are skipped silently for others.
        if (c.rootOnly && ::geteuid() != 0)
            continue;  // only root may give a file away
        TempDir dir;
        fs::create_directory(dir.at("out"));
        // The input is always "a<b>c"; it is written before before() runs so that cases can change
        // its mode.
        std::string input = dir.write("in/" + c.inputName, "a<b>c");
        if (c.before)
            c.before(dir);
        RecordingDialogs d;
        // Default chunk size and write options; only the output situation differs between cases.
        ConvertFile(input, dir.at("out/" + c.outputName), kAngle, d);
        std::vector<int> steps;
        for (const auto& r : d.reports)
            steps.push_back(r.step);
        EXPECT_EQ(steps, c.steps);
        if (!d.reports.empty()) {
            // Only the first report is checked for the output name, since every refused case
            // expects exactly one.
            EXPECT_NE(d.reports[0].description.find(c.outputName), std::string::npos)
                << "the report names the output: " << d.reports[0].description;
        }
        try {
            c.after(dir);
            // The input must be unchanged whatever happened to the output.
            EXPECT_EQ(ReadFile(input), "a<b>c");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        std::error_code ec;
        // The error_code form keeps a missing folder from throwing; any name other than the
        // output, such as a leftover temporary file, fails the case.
        for (const auto& e : fs::directory_iterator(dir.at("out"), ec)) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name == c.outputName) << "left in the results folder: " << name;
        }
    }
}

TEST(WriteOutput, DevicesAreRefusedAsInputs) {
    TempDir dir;
    RecordingDialogs d;
    // Reading /dev/zero would never end, so a device must be refused before anything is created.
    ConvertFile("/dev/zero", dir.at("zero"), kAngle, d);
    ASSERT_EQ(d.reports.size(), 1u);
    EXPECT_EQ(d.reports[0].step, 108);
    EXPECT_NE(d.reports[0].description.find("/dev/zero"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.at("zero")));
    // Not even a temporary file may be left in dir.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A chunk of input with markers in it.
std::string Chunk() {
    // The 11-byte pattern "text <cut> " is repeated and cut to exactly kChunkSize, so the chunk
    // can end in the middle of a marker.
    std::string chunk;
    while (chunk.size() < kChunkSize)
        chunk += "text <cut> ";
    chunk.resize(kChunkSize);
    return chunk;
}

// Loops over partial writes; returns false on an error or a write of zero bytes, without retrying
// interrupted calls.
bool WriteAllTo(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file that process pid holds open in the folder (the input aside), as a
// /proc path, once it holds bytes; empty when none shows up within a minute.
std::string WaitForTemporary(const std::string& folder, const std::string& input, pid_t pid) {
    // Polls every 2 ms for 30000 rounds, about a minute; the /proc fd path is returned because it
    // can still be examined when the file has no name in the folder.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 30000; ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fds, ec)) {
            std::string target = fs::read_symlink(e.path(), ec).string();
            struct stat st {};
            // rfind at 0 tests that the target starts with folder + "/"; the FIFO is excluded and
            // an empty file is not counted until bytes reach it.
            if (!ec && target.rfind(folder + "/", 0) == 0 && target != input &&
                ::stat(e.path().c_str(), &st) == 0 && st.st_size > 0) {
                return e.path().string();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

// Feeds a FIFO from a thread: one chunk, then midway() while the reader
// waits for more, then a short tail.
class FifoFeeder {
public:
    // The thread opens the FIFO itself, so construction returns at once and ConvertFile on the
    // caller's thread is the reader that lets the open finish.
    FifoFeeder(const std::string& fifo, std::function<void()> midway)
        : thread_([fifo, midway] {
              int fd = ::open(fifo.c_str(), O_WRONLY);  // until the reader opens it
              if (fd < 0)
                  return;
              WriteAllTo(fd, Chunk());
              // The write end is still open, so the reader blocks waiting for more input and
              // midway() sees the output in its mid-write state.
              midway();
              WriteAllTo(fd, "tail <x>");
              ::close(fd);
          }) {}
    // Joins, so leaving the scope around ConvertFile waits for the feeder to finish.
    ~FifoFeeder() { thread_.join(); }

private:
    std::thread thread_;
};

struct Way {
    const char* name;
    bool unnamed;
};
const Way kWays[] = {{"unnamed temporary file", true}, {"named temporary file", false}};

TEST(WriteOutput, TheTemporaryFileOfAPrivateInputIsPrivateWhileWritten) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        TempDir dir;
        fs::create_directory(dir.at("out"));
        const std::string fifo = dir.at("secret.txt");
        // A FIFO of mode 0600 stands as the private input; the output takes its bits.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        unsigned midMode = 0;
        std::vector<std::string> readableByOthers;
        RecordingDialogs d;
        WriteOptions options;
        options.unnamedTemporary = way.unnamed;
        {
            // midway() runs on the feeder thread while ConvertFile blocks on the FIFO, so the
            // folder is seen with the temporary file open.
            FifoFeeder feeder(fifo, [&] {
                std::string open = WaitForTemporary(dir.at("out"), fifo, ::getpid());
                struct stat st {};
                if (::stat(open.c_str(), &st) == 0)
                    midMode = st.st_mode & 07777;
                for (const auto& e : fs::directory_iterator(dir.at("out"))) {
                    // Any group or other bit on any entry in "out" counts as a leak.
                    if (ModeOf(e.path().string()) & 0077)
                        readableByOthers.push_back(e.path().string());
                }
            });
            ConvertFile(fifo, dir.at("out/secret.txt"), kAngle, d, kChunkSize, options);
        }
        EXPECT_TRUE(d.reports.empty());
        EXPECT_EQ(midMode, 0600u);
        EXPECT_EQ(readableByOthers, std::vector<std::string>{});
        EXPECT_EQ(ModeOf(dir.at("out/secret.txt")), 0600u);
        EXPECT_EQ(ReadFile(dir.at("out/secret.txt")), RemoveInMemory(Chunk() + "tail <x>", kAngle));
    }
}

TEST(WriteOutput, ResultsFolderRemovedMidFileIsOneReport) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        TempDir dir;
        fs::create_directory(dir.at("out"));
        const std::string fifo = dir.at("in.txt");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        RecordingDialogs d;
        WriteOptions options;
        options.unnamedTemporary = way.unnamed;
        {
            // The folder is removed only once the temporary file holds bytes, so the failure comes
            // mid-file; the feeder then writes the tail and the write must fail once, at step 164.
            FifoFeeder feeder(fifo, [&] {
                EXPECT_NE(WaitForTemporary(dir.at("out"), fifo, ::getpid()), "");
                fs::remove_all(dir.at("out"));
            });
            ConvertFile(fifo, dir.at("out/in.txt"), kAngle, d, kChunkSize, options);
        }
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_EQ(d.reports[0].step, 164);
        // The writer must not recreate the removed folder.
        EXPECT_FALSE(fs::exists(dir.at("out")));
    }
}

TEST(WriteOutput, AKilledWriteLeavesTheOldFileAndNoTemporaryFileAfterTheNextRun) {
    struct Case {
        const char* name;
        bool unnamed;
        std::size_t leftAfterKill;  // temporary files the killed process leaves
    };
    // A named temporary file outlives the killed process; an unnamed one goes with it.
    const Case cases[] = {{"unnamed temporary file", true, 0}, {"named temporary file", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string output = dir.write("out/f.txt", "old content");
        const std::string fifo = dir.at("f.txt");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        WriteOptions options;
        options.unnamedTemporary = c.unnamed;
        // The write runs in a child so that SIGKILL ends it mid-file without ending the test.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordingDialogs d;
            ConvertFile(fifo, output, kAngle, d, kChunkSize, options);
            ::_exit(0);
        }
        int fd = -1;
        for (int i = 0; i < 30000 && fd < 0; ++i) {
            // A non-blocking open for writing fails until a reader has the FIFO open, so this loop
            // waits for the child to start reading.
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails until the child reads
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GE(fd, 0);
        ::fcntl(fd, F_SETFL, 0);
        EXPECT_TRUE(WriteAllTo(fd, Chunk()));
        EXPECT_NE(WaitForTemporary(dir.at("out"), fifo, child), "");
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fd);
        ASSERT_TRUE(WIFSIGNALED(status));

        EXPECT_EQ(ReadFile(output), "old content");
        std::size_t left = 0;
        for (const auto& e : fs::directory_iterator(dir.at("out"))) {
            std::string name = e.path().filename().string();
            if (name != "f.txt") {
                // Leftovers must carry a name IsTemporaryFileName recognises, since that is how a
                // later run can find them.
                EXPECT_TRUE(IsTemporaryFileName(name)) << "not recognisable: " << name;
                ++left;
            }
        }
        EXPECT_EQ(left, c.leftAfterKill);

        // The next run into the folder clears it.
        FileList list;
        // A second input whose run writes into the same "out".
        list.AppendListRow(dir.write("g.txt", "<g>"));
        RecordingDialogs d;
        NoYield y;
        PlainPointerState p;
        // Gives the run the same markers and results folder as ConvertFile used above.
        struct Fields : RunFields {
            std::string folder;
            std::string startMarker() const override { return "<"; }
            std::string endMarker() const override { return ">"; }
            std::string resultsFolder() const override { return folder; }
            RemovalOptions removalOptions() const override { return kAngle; }
        } fields;
        fields.folder = dir.at("out");
        RunRemoval(list, fields, {d, y, p});
        EXPECT_TRUE(d.reports.empty());
        // The run must create nothing at the top of dir.
        EXPECT_EQ(OtherEntries(dir, {"out", "f.txt", "g.txt"}).size(), 0u);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.at("out")))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        // The run has cleared the leftover temporary file: only the old output and the new one
        // remain.
        EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "g.txt"}));
    }
}

// The disk fills up mid-file: a small tmpfs where this process may mount one
// (root), and everywhere a file size limit, which the kernel enforces for
// root as well.
TEST(WriteOutput, AFullDiskKeepsTheOldOutputAndLeavesNoTemporaryFile) {
    struct Case {
        const char* name;
        bool tmpfs;
        bool unnamed;
    };
    const Case cases[] = {{"tmpfs, unnamed", true, true},
                          {"tmpfs, named", true, false},
                          {"size limit, unnamed", false, true},
                          {"size limit, named", false, false}};
    std::string input;
    // Each 29-byte line becomes the 15-byte "line <> to cut\n"; the loop ends at 36159 lines,
    // about 1 MiB, so the output of about 542,000 bytes exceeds both the 256k tmpfs and the 200
    // KiB limit.
    while (input.size() < 1024 * 1024)
        input += "line <with a stretch> to cut\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.write("in.txt", input);
        fs::create_directory(dir.at("out"));
        // Mounting needs privilege; without it the tmpfs cases are skipped and reported as
        // skipped.
        if (c.tmpfs && ::mount("tmpfs", dir.at("out").c_str(), "tmpfs", 0, "size=256k") != 0) {
            std::cout << "[   SKIP   ] " << c.name << ": cannot mount a tmpfs here\n";
            continue;
        }
        // Detaches the tmpfs however the case ends, including an ASSERT return; an empty path
        // means nothing was mounted.
        struct Unmount {
            std::string at;
            ~Unmount() {
                if (!at.empty())
                    ::umount2(at.c_str(), MNT_DETACH);
            }
        } unmount{c.tmpfs ? dir.at("out") : ""};
        // Written after the mount, so the old output lives on the small file system.
        const std::string output = dir.write("out/in.txt", "old");
        WriteOptions options;
        options.unnamedTemporary = c.unnamed;
        RecordingDialogs d;
        if (c.tmpfs) {
            ConvertFile(in, output, kAngle, d, kChunkSize, options);
        } else {
            struct rlimit old {};
            ::getrlimit(RLIMIT_FSIZE, &old);
            struct rlimit small = old;
            // 200 KiB soft limit; SIGXFSZ is ignored because by default it ends the process, so
            // the write fails with EFBIG instead.
            small.rlim_cur = 200 * 1024;
            auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            ConvertFile(in, output, kAngle, d, kChunkSize, options);
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, oldHandler);
        }
        ASSERT_EQ(d.reports.size(), 1u);
        // Both ways of filling up must give the one report at step 158.
        EXPECT_EQ(d.reports[0].step, 158);
        EXPECT_EQ(ReadFile(output), "old");
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.at("out")))
            names.push_back(e.path().filename().string());
        // Only the old output is left: no temporary file stays on the full disk.
        EXPECT_EQ(names, std::vector<std::string>{"in.txt"});
    }
}

}  // namespace
}  // namespace cleftwise
