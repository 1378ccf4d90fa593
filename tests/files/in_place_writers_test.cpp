// Files edited in place while another program writes them: results wait in
// a batch for one sync, and whatever another program does to a held file
// meanwhile (appends, cuts it, rewrites it, changes its mode) is kept and
// reported, never undone. Also what the batch promises on its own: each
// result synced before its rename, a batch that has only waited long enough
// never stalling the run behind the one on its way, and batches sized by
// the descriptors the process may open.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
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

using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;
using Fields = test::RunFieldValues;

const RemovalOptions kAngle{"<", ">", "", 0, 0};

// The plain hooks call these, so that tests can hand them lambdas; cleared
// whatever way a test ends.
std::function<void()> gBatchHook;
std::function<void(int)> gSyncHook, gRenameHook;
void CallBatchHook() {
    if (gBatchHook)
        gBatchHook();
}
void CallSyncHook(int fd) {
    if (gSyncHook)
        gSyncHook(fd);
}
void CallRenameHook(int fd) {
    if (gRenameHook)
        gRenameHook(fd);
}
struct Hooks {
    Hooks() {
        gBeforeBatchSync = CallBatchHook;
        gAfterFileSync = CallSyncHook;
        gBeforePutInPlace = CallRenameHook;
    }
    ~Hooks() {
        gBeforeBatchSync = nullptr;
        gAfterFileSync = nullptr;
        gBeforePutInPlace = nullptr;
        gBatchHook = nullptr;
        gSyncHook = nullptr;
        gRenameHook = nullptr;
    }
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string Name(int k) {
    return std::string("f").append(std::to_string(k));
}

// A run in place over `files` files, each "log <k> line\n", mode 0644. When
// the first batch goes to the disk (every file of it long read), another
// program changes every file of the list. Each changed file must then hold
// the change: left as it is and reported, or, when it was read only after
// the change, edited with the change in it; never the result of the bytes
// before the change.
TEST(InPlaceWriters, AChangeMadeWhileAResultIsHeldIsKeptAndReported) {
    enum class Change { Append, Truncate, Rewrite, Chmod };
    struct Case {
        const char* name;
        Change change;
        int files;
    };
    const Case cases[] = {
        {"one file, appended to", Change::Append, 1},
        {"one file, cut", Change::Truncate, 1},
        {"one file, rewritten to the same size", Change::Rewrite, 1},
        {"one file, closed to others (chmod 600)", Change::Chmod, 1},
        {"300 files, appended to", Change::Append, 300},
        {"300 files, closed to others (chmod 600)", Change::Chmod, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FileList list;
        std::vector<std::string> paths, original;
        for (int k = 0; k < c.files; ++k) {
            original.push_back("log <" + std::to_string(k) + "> line\n");
            paths.push_back(dir.write(Name(k), original.back()));
            ASSERT_EQ(::chmod(paths.back().c_str(), 0644), 0);
            list.AppendListRow(paths.back());
        }
        auto changed = [&](std::size_t k) {
            switch (c.change) {
                case Change::Append:
                    return original[k] + "APPENDED\n";
                case Change::Truncate:
                    return original[k].substr(0, 4);
                case Change::Rewrite: {
                    std::string s = original[k];
                    s[0] = 'L';
                    return s;
                }
                case Change::Chmod:
                    break;
            }
            return original[k];
        };
        auto edited = [](const std::string& text) {
            std::string out;
            Remover r(kAngle);
            r.processChunk(text, out);
            return out;
        };
        int batches = 0;
        Hooks hooks;
        gBatchHook = [&] {
            if (++batches != 1)
                return;
            for (std::size_t k = 0; k < paths.size(); ++k) {
                const char* path = paths[k].c_str();
                switch (c.change) {
                    case Change::Append: {
                        const int fd = ::open(path, O_WRONLY | O_APPEND);
                        ASSERT_GE(fd, 0);
                        ASSERT_EQ(::write(fd, "APPENDED\n", 9), 9);
                        ::close(fd);
                        break;
                    }
                    case Change::Truncate:
                        ASSERT_EQ(::truncate(path, 4), 0);
                        break;
                    case Change::Rewrite: {
                        const int fd = ::open(path, O_WRONLY);
                        ASSERT_GE(fd, 0);
                        ASSERT_EQ(::pwrite(fd, "L", 1, 0), 1);
                        ::close(fd);
                        break;
                    }
                    case Change::Chmod:
                        ASSERT_EQ(::chmod(path, 0600), 0);
                        break;
                }
            }
        };
        Fields f;
        RecordingDialogs d;
        test::NumberedYield y;
        PlainPointerState p;
        RunServices services{d, y, p};
        services.naming.inPlace = true;
        // What the window hears: rows done as written, and those that
        // could not be put in place after all.
        struct Rows : RunObserver {
            std::set<std::string> written, notPutInPlace;
            void rowDone(std::size_t, const RowOutcome& row) override {
                if (row.written)
                    written.insert(row.input);
            }
            void rowNotPutInPlace(std::size_t, const std::string& input,
                                  const std::string& error) override {
                EXPECT_NE(error.find("changed while it was edited"), std::string::npos) << error;
                notPutInPlace.insert(input);
            }
        } rows;
        services.observer = &rows;
        const RunResult r = RunRemoval(list, f, services);
        EXPECT_GE(batches, 1);

        std::set<std::string> reported;
        for (const ErrorReport& e : d.reports) {
            for (const std::string& path : paths) {
                if (e.description.find(path + ":") != std::string::npos)
                    reported.insert(path);
            }
        }
        std::size_t kept = 0;
        for (std::size_t k = 0; k < paths.size(); ++k) {
            SCOPED_TRACE(paths[k]);
            if (reported.count(paths[k]) > 0) {
                ++kept;
                EXPECT_EQ(ReadFile(paths[k]), changed(k)) << "reported, yet not left as it is";
            } else {
                EXPECT_EQ(ReadFile(paths[k]), edited(changed(k))) << "the other change was undone";
            }
            EXPECT_EQ(ModeOf(paths[k]), c.change == Change::Chmod ? 0600u : 0644u);
        }
        // The first batch was read before the change: each of its files is
        // one report of the last step, and none counts as written.
        EXPECT_GE(kept, 1u);
        EXPECT_EQ(d.reports.size(), kept);
        for (const ErrorReport& e : d.reports) {
            EXPECT_TRUE(e.description.find("changed while it was edited") != std::string::npos ||
                        e.description.find("changed while it was read") != std::string::npos)
                << e.description;
        }
        EXPECT_EQ(r.filesFailed, kept);
        for (const std::string& path : rows.notPutInPlace) {
            EXPECT_EQ(rows.written.count(path), 1u) << path;
            EXPECT_EQ(reported.count(path), 1u) << path;
        }
        EXPECT_EQ(rows.written.size() - rows.notPutInPlace.size(), r.filesWritten);
        EXPECT_EQ(r.filesWritten, paths.size() - kept);
        EXPECT_EQ(r.replacements, paths.size() - kept);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().rfind(".cleftwise-", 0), std::string::npos)
                << "left behind: " << e.path();
    }
}

// Every file that a result replaces in place is on the disk before the
// rename that puts it there: the batch's syncs, not only their count.
TEST(InPlaceWriters, EachResultIsSyncedBeforeItsRename) {
    TempDir dir;
    FileList list;
    for (int k = 0; k < 20; ++k)
        list.AppendListRow(dir.write(Name(k), "a<" + std::to_string(k) + ">b"));
    auto identity = [](int fd) {
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    };
    std::mutex mutex;
    std::set<std::string> synced;
    int renames = 0, unsynced = 0;
    Hooks hooks;
    gSyncHook = [&](int fd) {
        std::lock_guard<std::mutex> lock(mutex);
        synced.insert(identity(fd));
    };
    gRenameHook = [&](int fd) {
        std::lock_guard<std::mutex> lock(mutex);
        ++renames;
        unsynced += synced.count(identity(fd)) == 0;
    };
    Fields f;
    RecordingDialogs d;
    test::NumberedYield y;
    PlainPointerState p;
    RunServices services{d, y, p};
    services.naming.inPlace = true;
    const RunResult r = RunRemoval(list, f, services);
    EXPECT_TRUE(d.reports.empty());
    EXPECT_EQ(r.filesWritten, 20u);
    EXPECT_EQ(renames, 20);
    EXPECT_EQ(unsynced, 0);
    EXPECT_EQ(ReadFile(dir.at("f7")), "a<>b");
}

// A batch that has only waited long enough is handed on once the one before
// is done: until then the run goes on, never held behind a slow disk.
TEST(InPlaceWriters, ABatchThatHasWaitedLongEnoughDoesNotStallTheRun) {
    TempDir dir;
    RecordingDialogs d;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    bool first = true;
    Hooks hooks;
    gBatchHook = [&] {
        if (!std::exchange(first, false))
            return;
        entered.set_value();
        released.wait();
    };
    const std::string a = dir.write("a", "a<1>b");
    const std::string b = dir.write("b", "a<2>b");
    {
        SyncBatch batch(std::chrono::milliseconds(0));
        WriteOptions write;
        write.batch = &batch;
        // The first file waited long enough at once: its batch goes, and its
        // sync is held.
        ConvertFile(a, a, kAngle, d, kChunkSize, write);
        entered.get_future().wait();
        auto second = std::async(std::launch::async,
                                 [&] { ConvertFile(b, b, kAngle, d, kChunkSize, write); });
        const bool returned =
            second.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        release.set_value();
        EXPECT_TRUE(returned) << "the run waited for the batch on its way";
        second.wait();
    }
    EXPECT_EQ(ReadFile(a), "a<>b");
    EXPECT_EQ(ReadFile(b), "a<>b");
    EXPECT_TRUE(d.reports.empty());
}

TEST(InPlaceWriters, ABatchHoldsAQuarterOfTheDescriptorsThreeToAFile) {
    const struct {
        std::uint64_t soft;
        std::size_t files;
    } cases[] = {{8, 1}, {64, 5}, {256, 21}, {1024, 85}, {3072, 256}, {4096, 256}, {1u << 20, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(SyncBatch::FilesFor(c.soft), c.files) << c.soft;
}

}  // namespace
}  // namespace cleftwise
