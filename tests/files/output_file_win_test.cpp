// How ConvertFile writes its output on Windows: a temporary file
// beside the output that replaces it in one move, read-only files refused,
// the replaced file's attributes kept, names outside the ANSI code page,
// links written through, and the temporary files of killed runs swept.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "files/convert_file.h"
#include "files/native_path.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingDialogs;
using test::TempDir;

// Given the input "a<b>c", every case below expects "a<>c": the text between "<" and ">" goes and
// both markers stay.
const RemovalOptions kAngle{"<", ">", "", 0, 0};

DWORD AttributesOf(const std::string& path) {
    // Widen converts the UTF-8 path for the wide API, so names outside the ANSI code page reach
    // the file system whole. Returns INVALID_FILE_ATTRIBUTES when the path cannot be looked up.
    return ::GetFileAttributesW(Widen(path).c_str());
}

void SetAttributes(const std::string& path, DWORD attributes) {
    // A fatal assertion in a void helper ends only this helper: the caller goes on, but the test
    // is already marked failed.
    ASSERT_TRUE(::SetFileAttributesW(Widen(path).c_str(), attributes)) << path;
}

// The names in a folder, as UTF-8.
std::vector<std::string> Names(const TempDir& dir, const std::string& folder) {
    std::vector<std::string> names;
    // NativePath and PathText carry the names between UTF-8 and the file system's form, so the
    // Greek name compares as the same bytes that were written.
    for (const auto& e : fs::directory_iterator(NativePath(dir.at(folder))))
        names.push_back(PathText(e.path().filename()));
    // Directory order is unspecified, so the names are sorted before they are compared with the
    // expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

struct WriteCase {
    const char* name;
    std::string outputName;
    // Runs after "out" exists and before ConvertFile, to put something under the output's name.
    std::function<void(const TempDir&)> before;
    // Empty means no report is expected; 106 is the step the refused cases expect.
    std::vector<int> steps;  // steps reported, in order
    // Empty skips the content check, since in the folder case a directory holds the name.
    std::string output;      // the bytes under the output's name afterwards
    std::function<void(const TempDir&)> after;
};

TEST(WriteOutputWindows, EachSituationInTheResultsFolder) {
    const std::string longName = std::string(251, 'n') + ".txt";  // 255 characters
    const std::string greek = "\xce\xb1\xce\xb2\xce\xb3.txt";     // not in code page 1252
    const WriteCase cases[] = {
        {"a new output", "f.txt", nullptr, {}, "a<>c", nullptr},
        {"a new output with a name of 255 characters", longName, nullptr, {}, "a<>c", nullptr},
        {"a name outside the ANSI code page", greek, nullptr, {}, "a<>c", nullptr},
        {"an existing output is replaced and keeps its hidden attribute",
         "f.txt",
         [](const TempDir& d) {
             d.write("out/f.txt", "old");
             SetAttributes(d.at("out/f.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
         },
         {},
         "a<>c",
         [](const TempDir& d) {
             EXPECT_EQ(AttributesOf(d.at("out/f.txt")) & FILE_ATTRIBUTE_HIDDEN,
                       DWORD{FILE_ATTRIBUTE_HIDDEN});
         }},
        {"a read-only output is refused and left alone",
         "f.txt",
         [](const TempDir& d) {
             d.write("out/f.txt", "old");
             SetAttributes(d.at("out/f.txt"), FILE_ATTRIBUTE_READONLY);
         },
         {106},
         "old",
         [](const TempDir& d) {
             EXPECT_NE(AttributesOf(d.at("out/f.txt")) & FILE_ATTRIBUTE_READONLY, 0u);
         }},
        {"a folder with the output's name is refused",
         "f.txt",
         [](const TempDir& d) { fs::create_directories(NativePath(d.at("out/f.txt"))); },
         {106},
         "",
         [](const TempDir& d) { EXPECT_TRUE(fs::is_directory(NativePath(d.at("out/f.txt")))); }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so no attributes, files or links carry over from one case
        // to the next.
        TempDir d;
        // The input lives in "in", so listing "out" shows only what the write left behind.
        const std::string input = d.write("in/in.txt", "a<b>c");
        fs::create_directories(NativePath(d.at("out")));
        if (c.before)
            c.before(d);
        RecordingDialogs dialogs;
        // The return value is not checked here; the reports and the files on disk show the
        // outcome.
        ConvertFile(input, d.at("out/" + c.outputName), kAngle, dialogs);
        std::vector<int> steps;
        for (const auto& r : dialogs.reports)
            steps.push_back(r.step);
        EXPECT_EQ(steps, c.steps);
        if (!c.output.empty()) {
            // The read-only case expects "old", which shows the refused write did not replace the
            // file at all.
            EXPECT_EQ(ReadFile(d.at("out/" + c.outputName)), c.output);
        }
        // Only the output's name is there: no temporary file is left.
        EXPECT_EQ(Names(d, "out"), std::vector<std::string>{c.outputName});
        if (c.after)
            c.after(d);
    }
}

TEST(WriteOutputWindows, OutputOverInputUnderAnotherSpellingLosesNothing) {
    TempDir d;
    const std::string path = d.write("Same.txt", "keep <this> and <that>\n");
    RecordingDialogs dialogs;
    // Names compare without case on Windows: SAME.TXT is the input itself.
    EXPECT_TRUE(ConvertFile(path, d.at("SAME.TXT"), kAngle, dialogs));
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_EQ(ReadFile(path), "keep <> and <>\n");
    // Listing the folder root: one name means no temporary file and no second file under the other
    // spelling.
    EXPECT_EQ(Names(d, "").size(), 1u);
    // Spellings that differ only in case share one write identity, while a different name gets
    // another.
    EXPECT_EQ(WriteIdentity(d.at("SAME.TXT")), WriteIdentity(d.at("same.txt")));
    EXPECT_NE(WriteIdentity(d.at("same.txt")), WriteIdentity(d.at("other.txt")));
}

TEST(WriteOutputWindows, StaleTemporaryFilesAreSweptButNotOneStillOpen) {
    TempDir d;
    const std::string input = d.write("in.txt", "a<b>c");
    // Only a name with sixteen hex digits is taken as a temporary file. The lookalike name is
    // kept, and the file held open is kept as well.
    const std::string stale = d.write("out/.cleftwise-0123456789abcdef.tmp", "stale");
    const std::string open = d.write("out/.cleftwise-fedcba9876543210.tmp", "in use");
    const std::string lookalike = d.write("out/.cleftwise-notatemporary.tmp", "kept");
    // A writer of another run holds its temporary file open, sharing reading only.
    HANDLE held = ::CreateFileW(Widen(open).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TemporarySweeper sweeper;
    WriteOptions write;
    write.sweeper = &sweeper;
    RecordingDialogs dialogs;
    EXPECT_TRUE(ConvertFile(input, d.at("out/f.txt"), kAngle, dialogs, kChunkSize, write));
    ::CloseHandle(held);
    EXPECT_TRUE(dialogs.reports.empty());
    // Counts only the stale file: the held one and the lookalike are not counted.
    EXPECT_EQ(sweeper.removed(), 1u);
    EXPECT_EQ(Names(d, "out"), (std::vector<std::string>{".cleftwise-fedcba9876543210.tmp",
                                                         ".cleftwise-notatemporary.tmp", "f.txt"}));
}

TEST(WriteOutputWindows, BackupAndTimesAreKept) {
    TempDir d;
    const std::string input = d.write("in.txt", "a<b>c");
    const std::string output = d.write("out/in.txt", "old");
    // Moved back a day so a time kept from the input cannot match a fresh write by chance.
    const auto inputTime = fs::last_write_time(NativePath(input)) - std::chrono::hours(24);
    fs::last_write_time(NativePath(input), inputTime);
    WriteOptions write;
    write.backupSuffix = ".bak";
    write.keepTimes = true;
    RecordingDialogs dialogs;
    EXPECT_TRUE(ConvertFile(input, output, kAngle, dialogs, kChunkSize, write));
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_EQ(ReadFile(output), "a<>c");
    // The replaced content survives under the output's name plus the suffix.
    EXPECT_EQ(ReadFile(output + ".bak"), "old");
    EXPECT_EQ(fs::last_write_time(NativePath(output)), inputTime);
    EXPECT_EQ(Names(d, "out"), (std::vector<std::string>{"in.txt", "in.txt.bak"}));
}

TEST(WriteOutputWindows, ALinkIsWrittenThroughToItsTarget) {
    TempDir d;
    const std::string input = d.write("in.txt", "a<b>c");
    const std::string target = d.write("target.txt", "old");
    fs::create_directories(NativePath(d.at("out")));
    const std::string link = d.at("out/f.txt");
    // Wine 8 answers yes and makes nothing; Windows needs the right to make links.
    const BOOL made = ::CreateSymbolicLinkW(Widen(link).c_str(), Widen(target).c_str(),
                                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // Success alone is not trusted; the reparse-point attribute shows that a link was really made.
    const DWORD attributes = AttributesOf(link);
    if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "this system makes no symbolic links to files";
    }
    RecordingDialogs dialogs;
    EXPECT_TRUE(ConvertFile(input, link, kAngle, dialogs));
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_EQ(ReadFile(target), "a<>c");
    // The name is still a link afterwards, so the result went to the target and was not put in the
    // link's place.
    EXPECT_NE(AttributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

}  // namespace
}  // namespace cleftwise
