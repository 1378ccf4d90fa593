// Where a run writes when others change the paths under it: a results folder
// swapped for a link during the run, an in-place file whose folder or name
// is swapped, links owned by other users, a file that changes while it is
// read, files and folders that may only be appended to, and attributes that
// belong to the old content only.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "filelist/file_list.h"
#include "files/byte_file.h"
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

using Fields = test::RunFieldValues;

using HookYield = test::NumberedYield;

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool HasTemporaryFile(const std::string& folder) {
    for (const std::string& name : NamesIn(folder)) {
        if (name.rfind(".cleftwise-", 0) == 0)
            return true;
    }
    return false;
}

// Tests hand their seams a function; these hold it for the plain hooks.
std::function<void(const std::string&)> gCheckHook, gChunkHook;
void CallCheckHook(const std::string& path) {
    if (gCheckHook)
        gCheckHook(path);
}
void CallChunkHook(const std::string& path) {
    if (gChunkHook)
        gChunkHook(path);
}

// Sets both seams for one test and clears them whatever way the test ends.
class Seams {
public:
    Seams(std::function<void(const std::string&)> check,
          std::function<void(const std::string&)> chunk) {
        gCheckHook = std::move(check);
        gChunkHook = std::move(chunk);
        gBetweenCheckAndOpen = CallCheckHook;
        gAfterChunkRead = CallChunkHook;
    }
    ~Seams() {
        gBetweenCheckAndOpen = nullptr;
        gAfterChunkRead = nullptr;
        gCheckHook = nullptr;
        gChunkHook = nullptr;
    }
};

// Puts a link to `to` under the name of `folder`, keeping the folder itself
// under `keptAs`.
void SwapFolderForLink(const std::string& folder, const std::string& keptAs,
                       const std::string& to) {
    ASSERT_EQ(::rename(folder.c_str(), keptAs.c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(::symlink(to.c_str(), folder.c_str()), 0) << std::strerror(errno);
}

// The results folder is opened once, as the run starts: a folder of the
// path swapped for a link once the first result is there cannot send the
// later results anywhere else, flat or below subfolders that the run makes.
TEST(PathSafety, ResultsGoIntoTheFolderOpenedAtTheStart) {
    for (const bool keepTree : {false, true}) {
        SCOPED_TRACE(keepTree ? "below subfolders" : "flat");
        TempDir dir;
        FileList list;
        for (const char* name : {"a", "b", "c"})
            list.AppendListRow(dir.write(std::string("in/") + name, "x<y>z"));
        fs::create_directories(dir.at("u/out"));
        fs::create_directories(dir.at("private"));
        Fields f;
        f.folder = dir.at("u/out");
        RecordingDialogs d;
        HookYield y;
        y.hook = [&](int call) {
            if (call == 2)
                SwapFolderForLink(dir.at("u/out"), dir.at("u/first"), dir.at("private"));
        };
        PlainPointerState p;
        RunServices services{d, y, p};
        if (keepTree) {
            services.naming.pathBelowResults = [](std::size_t, const std::string& input) {
                return "sub/" + input.substr(input.size() - 1);
            };
        }
        const RunResult r = RunRemoval(list, f, services);
        EXPECT_EQ(y.calls, 3);
        EXPECT_TRUE(d.reports.empty());
        EXPECT_EQ(r.filesWritten, 3u);
        EXPECT_TRUE(NamesIn(dir.at("private")).empty()) << "a result went through the link";
        const std::string below = keepTree ? "u/first/sub/" : "u/first/";
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(ReadFile(dir.at(below + name)), "x<>z") << name;
    }
}

// In place, a run only ever replaces the file it opened: a folder of the
// path swapped for a link to a folder without that name (and back, for the
// input's open), or the name given to another file while the input is read,
// never gives a new file anywhere nor replaces the other file.
TEST(PathSafety, InPlaceReplacesOnlyTheFileItOpened) {
    struct Case {
        const char* name;
        bool swapFolder;  // at the checks; else the name, once read
    };
    const Case cases[] = {{"a folder of the path swapped", true},
                          {"the name given to another file", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("d/f", "mine <x>");
        const std::string other = dir.write("other", "other <y>");
        fs::create_directories(dir.at("elsewhere"));
        int checks = 0;
        auto atCheck = [&](const std::string& path) {
            if (!c.swapFolder || path != file)
                return;
            // The first check finds the link, the next the folder again.
            if (++checks == 1) {
                SwapFolderForLink(dir.at("d"), dir.at("d-real"), dir.at("elsewhere"));
            } else if (checks == 2) {
                ASSERT_EQ(::unlink(dir.at("d").c_str()), 0);
                ASSERT_EQ(::rename(dir.at("d-real").c_str(), dir.at("d").c_str()), 0);
            }
        };
        bool swapped = false;
        auto afterChunk = [&](const std::string&) {
            if (c.swapFolder || swapped)
                return;
            swapped = true;
            ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
        };
        Seams seams(atCheck, afterChunk);
        RecordingDialogs d;
        ConvertCounts counts;
        ConvertFile(file, file, kAngle, d, 4, WriteOptions(), &counts);
        EXPECT_TRUE(NamesIn(dir.at("elsewhere")).empty()) << "a file was created elsewhere";
        if (checks == 1) {  // the input was not looked up by its path again
            ASSERT_EQ(::unlink(dir.at("d").c_str()), 0);
            ASSERT_EQ(::rename(dir.at("d-real").c_str(), dir.at("d").c_str()), 0);
        }
        if (c.swapFolder) {
            // Either refused or the real file edited: never a new file.
            EXPECT_TRUE(ReadFile(file) == "mine <>" || ReadFile(file) == "mine <x>");
        } else {
            EXPECT_TRUE(swapped);
            EXPECT_EQ(d.reports.size(), 1u);
            EXPECT_FALSE(counts.written);
            EXPECT_EQ(ReadFile(file), "other <y>") << "the other file was replaced";
        }
        EXPECT_FALSE(HasTemporaryFile(dir.at("d")));
    }
}

// Lowers the size from which inputs are read through memory maps for one
// test, whatever way the test ends.
class MapFrom {
public:
    explicit MapFrom(std::uint64_t bytes) { gMapFromBytes = bytes; }
    ~MapFrom() { gMapFromBytes = kMapFromBytes; }
};

// A file that changes while it is read (grows, shrinks or is rewritten with
// other bytes of the same size) is left as it is and reported; no result is
// made of the torn read. Read with read() or through mapped pages: a file
// cut below the mapped length faults on the pages past its new end, which
// must neither end the process nor pass for the file's bytes (NUL bytes
// that would make it binary).
TEST(PathSafety, AFileChangedWhileItIsReadIsLeftAndReported) {
    enum class Change { Append, Truncate, Rewrite };
    struct Case {
        const char* name;
        bool inPlace;
        Change change;
        bool mapped = false;
        bool skipBinary = false;
    };
    const Case cases[] = {
        {"in place, appended to", true, Change::Append},
        {"in place, truncated", true, Change::Truncate},
        {"into a results folder, appended to", false, Change::Append},
        {"into a results folder, truncated", false, Change::Truncate},
        {"skipping binary files, truncated", false, Change::Truncate, false, true},
        {"mapped, in place, appended to", true, Change::Append, true},
        {"mapped, in place, truncated", true, Change::Truncate, true},
        {"mapped, in place, rewritten", true, Change::Rewrite, true},
        {"mapped, into a results folder, truncated", false, Change::Truncate, true},
        {"mapped, into a results folder, rewritten", false, Change::Rewrite, true},
        {"mapped, skipping binary files, truncated", false, Change::Truncate, true, true},
    };
    const std::string line = "one <x> two <y> three <z>\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Mapped: several chunks of several pages each, so that the file cut
        // to 8 bytes leaves whole mapped pages past its end.
        std::string content = line;
        while (c.mapped && content.size() < 3 * kChunkSize + 100)
            content += line;
        const std::size_t chunkSize = c.mapped ? kChunkSize : 4;
        MapFrom mapFrom(c.mapped ? 1 : std::numeric_limits<std::uint64_t>::max());
        const std::string file = dir.write("f", content);
        std::string rewritten = content;
        std::replace(rewritten.begin(), rewritten.end(), 'o', '0');
        if (c.change == Change::Rewrite) {
            // Long since written: the rewrite moves its modification time.
            const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
        }
        fs::create_directories(dir.at("out"));
        const std::string output = c.inPlace ? file : dir.at("out/f");
        bool changed = false;
        Seams seams(nullptr, [&](const std::string& path) {
            if (changed || path != file)
                return;
            changed = true;
            switch (c.change) {
                case Change::Append: {
                    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(::write(fd, "four\n", 5), 5);
                    ::close(fd);
                    break;
                }
                case Change::Truncate:
                    ASSERT_EQ(::truncate(file.c_str(), 8), 0);
                    break;
                case Change::Rewrite: {
                    const int fd = ::open(file.c_str(), O_WRONLY);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(::pwrite(fd, rewritten.data(), rewritten.size(), 0),
                              static_cast<ssize_t>(rewritten.size()));
                    ::close(fd);
                    break;
                }
            }
        });
        RecordingDialogs d;
        ConvertCounts counts;
        WriteOptions write;
        write.skipBinary = c.skipBinary;
        ConvertFile(file, output, kAngle, d, chunkSize, write, &counts);
        EXPECT_TRUE(changed);
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_NE(d.reports[0].description.find("changed while it was read"), std::string::npos)
            << d.reports[0].description;
        EXPECT_FALSE(counts.written);
        EXPECT_FALSE(counts.binary);
        const std::string expected = c.change == Change::Append     ? content + "four\n"
                                     : c.change == Change::Truncate ? content.substr(0, 8)
                                                                    : rewritten;
        EXPECT_EQ(ReadFile(file), expected);
        EXPECT_FALSE(fs::exists(dir.at("out/f")));
        EXPECT_FALSE(HasTemporaryFile(dir.str()));
    }
}

// The owner of a path's object, set as root.
void Own(const std::string& path, uid_t uid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, static_cast<gid_t>(-1)), 0) << path;
}

constexpr uid_t kOtherUser = 4242;
constexpr uid_t kNoMiddleLink = static_cast<uid_t>(-1);

// A symbolic link is followed only when it belongs to the runner or to the
// owner of what it leads to: a link that another user puts in a folder they
// may write cannot aim a run at a file of someone else. Every way a run
// meets a link: the name of a file in place, an input read into a results
// folder, a result name written through, a folder on the results path. In
// a chain of links every link is held to the rule, whichever comes first.
TEST(PathSafety, LinksOfOtherUsersToFilesNotTheirsAreRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files and links to other users";
    enum class Way { InPlace, Input, ResultName, ResultsFolder };
    struct Case {
        const char* name;
        Way way;
        uid_t linkOwner;
        uid_t targetOwner;
        bool followed;
        uid_t middleOwner = kNoMiddleLink;  // else: link -> middle link -> target
    };
    const Case cases[] = {
        {"in place, another user's link to root's file", Way::InPlace, kOtherUser, 0, false},
        {"in place, a user's link to their own file", Way::InPlace, kOtherUser, kOtherUser, true},
        {"in place, the runner's link to a user's file", Way::InPlace, 0, kOtherUser, true},
        {"input, another user's link to root's file", Way::Input, kOtherUser, 0, false},
        {"input, a user's link to their own file", Way::Input, kOtherUser, kOtherUser, true},
        {"result name, another user's link to root's file", Way::ResultName, kOtherUser, 0, false},
        {"result name, a user's link to their own file", Way::ResultName, kOtherUser, kOtherUser,
         true},
        {"results folder, another user's link to root's folder", Way::ResultsFolder, kOtherUser, 0,
         false},
        {"results folder, a user's link to their own folder", Way::ResultsFolder, kOtherUser,
         kOtherUser, true},
        {"in place, another user's link to root's link to root's file", Way::InPlace, kOtherUser, 0,
         false, 0},
        {"in place, root's link to another user's link to root's file", Way::InPlace, 0, 0, false,
         kOtherUser},
        {"input, another user's link to root's link to root's file", Way::Input, kOtherUser, 0,
         false, 0},
        {"input, root's link to another user's link to root's file", Way::Input, 0, 0, false,
         kOtherUser},
        {"result name, another user's link to root's link to root's file", Way::ResultName,
         kOtherUser, 0, false, 0},
        {"result name, root's link to another user's link to root's file", Way::ResultName, 0, 0,
         false, kOtherUser},
        {"in place, root's link to root's link to a user's file", Way::InPlace, 0, kOtherUser, true,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.at("u"));
        const std::string target =
            c.way == Way::ResultsFolder ? dir.at("target") : dir.write("target", "secret <s>");
        if (c.way == Way::ResultsFolder)
            fs::create_directories(target);
        Own(target, c.targetOwner);
        const std::string link = dir.at("u/link");
        if (c.middleOwner != kNoMiddleLink) {
            const std::string middle = dir.at("u/middle");
            ASSERT_EQ(::symlink(target.c_str(), middle.c_str()), 0);
            Own(middle, c.middleOwner);
            ASSERT_EQ(::symlink(middle.c_str(), link.c_str()), 0);
        } else {
            ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        }
        Own(link, c.linkOwner);
        const std::string input =
            c.way == Way::Input || c.way == Way::InPlace ? link : dir.write("in/f", "mine <m>");
        fs::create_directories(dir.at("out"));
        FileList list;
        list.AppendListRow(input);
        Fields f;
        RecordingDialogs d;
        NoYield y;
        PlainPointerState p;
        RunServices services{d, y, p};
        if (c.way == Way::InPlace) {
            services.naming.inPlace = true;
        } else {
            f.folder = c.way == Way::ResultsFolder ? dir.at("u/link") : dir.at("u");
            if (c.way == Way::Input)
                f.folder = dir.at("out");
            else if (c.way == Way::ResultName)
                services.naming.pathBelowResults = [](std::size_t, const std::string&) {
                    return std::string("link");
                };
        }
        const RunResult r = RunRemoval(list, f, services);
        if (c.followed) {
            EXPECT_TRUE(d.reports.empty()) << d.reports.front().description;
            EXPECT_EQ(r.filesWritten, 1u);
        } else {
            ASSERT_EQ(d.reports.size(), 1u);
            EXPECT_NE(d.reports[0].description.find("symbolic link"), std::string::npos)
                << d.reports[0].description;
            EXPECT_EQ(r.filesWritten, 0u);
            if (c.way != Way::ResultsFolder)
                EXPECT_EQ(ReadFile(target), "secret <s>");
            else
                EXPECT_TRUE(NamesIn(target).empty());
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
}

// Sets or clears the append-only flag of a file or folder; false when the
// file system or the runner can't.
bool SetAppendOnly(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Clears the flag whatever way the test ends, so the folder can be removed.
class AppendOnly {
public:
    explicit AppendOnly(std::string path) : path_(std::move(path)) {
        set_ = SetAppendOnly(path_, true);
    }
    ~AppendOnly() {
        if (set_)
            SetAppendOnly(path_, false);
    }
    bool set() const { return set_; }

private:
    std::string path_;
    bool set_ = false;
};

// In place with a backup, a file or folder that may only be appended to:
// the rename could never happen. The run reports the file before it
// replaces anything, so an older backup survives and no temporary file is
// left that could not be removed; a dry run says the same.
TEST(PathSafety, AnAppendOnlyFileOrFolderKeepsTheOldBackup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a file append-only";
    for (const bool folder : {false, true}) {
        for (const RunMode mode : {RunMode::Write, RunMode::DryRun}) {
            SCOPED_TRACE(std::string(folder ? "the folder" : "the file") +
                         (mode == RunMode::DryRun ? ", dry run" : ""));
            TempDir dir;
            const std::string file = dir.write("d/f", "new <x>");
            dir.write("d/f.orig", "older backup");
            AppendOnly flag(folder ? dir.at("d") : file);
            if (!flag.set())
                GTEST_SKIP() << "no append-only flag on this file system";
            FileList list;
            list.AppendListRow(file);
            Fields f;
            RecordingDialogs d;
            NoYield y;
            PlainPointerState p;
            RunServices services{d, y, p};
            services.naming.inPlace = true;
            services.naming.write.backupSuffix = ".orig";
            services.mode = mode;
            struct Rows : RunObserver {
                std::vector<RowOutcome> done;
                void rowDone(std::size_t, const RowOutcome& row) override { done.push_back(row); }
            } rows;
            services.observer = &rows;
            const RunResult r = RunRemoval(list, f, services);
            EXPECT_EQ(r.filesFailed, 1u);
            EXPECT_EQ(r.filesWritten, 0u);
            ASSERT_EQ(rows.done.size(), 1u);
            EXPECT_NE(rows.done[0].error.find("append-only"), std::string::npos)
                << rows.done[0].error;
            EXPECT_EQ(ReadFile(dir.at("d/f.orig")), "older backup");
            EXPECT_EQ(ReadFile(file), "new <x>");
            EXPECT_FALSE(HasTemporaryFile(dir.at("d")));
        }
    }
}

// In place, a folder or file made append-only while its results wait in
// the batch: nothing is named in a folder that could never lose the name
// again, and each held file is left as it is and reported.
std::function<void()> gBatchHook;
void CallBatchHook() {
    if (gBatchHook)
        gBatchHook();
}

TEST(PathSafety, AFolderMadeAppendOnlyWhileResultsAreHeldKeepsNoTemporaryName) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a folder append-only";
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "the folder" : "one file");
        TempDir dir;
        FileList list;
        for (const char* name : {"d/a", "d/b", "d/c"})
            list.AppendListRow(dir.write(name, "text <x>"));
        std::unique_ptr<AppendOnly> flag;
        gBatchHook = [&] {
            if (!flag)
                flag = std::make_unique<AppendOnly>(folder ? dir.at("d") : dir.at("d/b"));
        };
        gBeforeBatchSync = CallBatchHook;
        Fields f;
        RecordingDialogs d;
        NoYield y;
        PlainPointerState p;
        RunServices services{d, y, p};
        services.naming.inPlace = true;
        const RunResult r = RunRemoval(list, f, services);
        gBeforeBatchSync = nullptr;
        gBatchHook = nullptr;
        ASSERT_TRUE(flag);
        if (!flag->set())
            GTEST_SKIP() << "no append-only flag on this file system";
        const std::size_t refused = folder ? 3 : 1;
        EXPECT_EQ(r.filesFailed, refused);
        EXPECT_EQ(r.filesWritten, 3 - refused);
        ASSERT_EQ(d.reports.size(), refused);
        for (const ErrorReport& e : d.reports)
            EXPECT_NE(e.description.find("append-only"), std::string::npos) << e.description;
        EXPECT_EQ(ReadFile(dir.at("d/b")), "text <x>");
        EXPECT_EQ(ReadFile(dir.at("d/a")), folder ? "text <x>" : "text <>");
        EXPECT_FALSE(HasTemporaryFile(dir.at("d")));
        flag.reset();
    }
}

// In place, the refusals say what is true: a file on a file system
// mounted read-only is not "read-only" itself, and a /proc link to an open
// file is no file of its own that a result could replace. A dry run says
// the same.
TEST(PathSafety, ARefusedFileIsRefusedForWhatItIs) {
    TempDir dir;
    const std::string file = dir.write("rw/f.txt", "a<x>b");
    fs::create_directories(dir.at("ro"));
    const bool mounted = ::geteuid() == 0 && ::mount(dir.at("rw").c_str(), dir.at("ro").c_str(),
                                                     nullptr, MS_BIND, nullptr) == 0;
    const bool readOnly = mounted && ::mount(nullptr, dir.at("ro").c_str(), nullptr,
                                             MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    const int open = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(open, 0);
    struct Case {
        std::string path;
        const char* why;
    };
    std::vector<Case> cases{{"/proc/self/fd/" + std::to_string(open), "a link of /proc"}};
    if (readOnly)
        cases.push_back({dir.at("ro/f.txt"), "it is on a read-only file system"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingDialogs d;
        WriteOptions write;
        write.inPlace = true;
        ConvertFile(c.path, c.path, kAngle, d, kChunkSize, write);
        ASSERT_EQ(d.reports.size(), 1u);
        EXPECT_NE(d.reports[0].description.find(c.why), std::string::npos)
            << d.reports[0].description;
        try {
            OutputFile::check(c.path, c.path, write);
            ADD_FAILURE() << "the check let it pass";
        } catch (const Failure& f) {
            EXPECT_NE(std::string(f.what()).find(c.why), std::string::npos) << f.what();
        }
    }
    ::close(open);
    if (mounted) {
        EXPECT_EQ(::umount(dir.at("ro").c_str()), 0);
    }
    EXPECT_EQ(ReadFile(file), "a<x>b");
    if (!readOnly) {
        GTEST_SKIP() << "no read-only mount here (needs root): only the /proc link was tried";
    }
}

// A file's capabilities belong to its content: a result that changes the
// content never keeps them, whether or not it is empty.
TEST(PathSafety, ChangedContentDropsTheFilesCapabilities) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file capabilities";
    struct Case {
        const char* name;
        RemovalOptions options;
    };
    const Case cases[] = {{"a result with bytes", {"<", ">", "", 0, 0}},
                          {"an empty result", {"<", ">", "", 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("f", "<x>");
        vfs_cap_data cap{};
        cap.magic_etc = VFS_CAP_REVISION_2;
        cap.data[0].permitted = 1u << CAP_NET_BIND_SERVICE;
        if (::setxattr(file.c_str(), "security.capability", &cap, XATTR_CAPS_SZ_2, 0) != 0)
            GTEST_SKIP() << "no capabilities on this file system: " << std::strerror(errno);
        RecordingDialogs d;
        ConvertCounts counts;
        ConvertFile(file, file, c.options, d, kChunkSize, WriteOptions(), &counts);
        EXPECT_TRUE(d.reports.empty());
        EXPECT_TRUE(counts.written);
        EXPECT_LT(::getxattr(file.c_str(), "security.capability", nullptr, 0), 0);
        EXPECT_EQ(errno, ENODATA);
    }
}

}  // namespace
}  // namespace cleftwise
