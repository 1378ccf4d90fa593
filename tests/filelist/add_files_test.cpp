/*
 * Tests that the Add Files command turns a file-open dialog's answer into list rows, and that
 * paths given on the command line become the same rows. A fixture holds a FileList and a
 * RecordingDialogs. Its click helper queues one answer and runs AddFilesCommand. An answer for
 * several files is a folder followed by NUL-separated names, plus a flag for an answer too big for
 * its room. BuildFileOpenAnswer and FileOpenAnswerFor make such answers from paths, and the tests
 * feed them back through the command to get the same paths.
 */
#include "filelist/add_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

#include "filelist/file_list.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

// A path written the Linux way as the platform spells it: "/data/a.txt" is
// "C:\data\a.txt" on Windows.
std::string Native(std::string_view path) {
#ifdef _WIN32
    // Only a path that starts at the root gains a drive letter; test::Native handles the rest of
    // the spelling, so "/\0x\0y" becomes "C:" before its native form.
    if (!path.empty() && path[0] == '/')
        return "C:" + test::Native(path);
#endif
    return test::Native(path);
}

using test::RecordingDialogs;

using namespace std::string_literals;

class AddFilesTest : public ::testing::Test {
protected:
    FileList files;
    RecordingDialogs dialogs;

    // The queued answers are replaced by exactly one, so each command run reads only this click's
    // answer; tooSmall stands for a selection that did not fit the answer's room.
    void click(std::string answer, bool tooSmall = false) {
        dialogs.fileAnswers = {FileOpenAnswer{std::move(answer), tooSmall}};
        AddFilesCommand(files, dialogs);
    }
};

TEST_F(AddFilesTest, AsksTheDialogTheSameWayOnEveryClick) {
    click("/a/one.txt");
    // A cancelled click still records a request, which is why two requests are expected here.
    click("");
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    for (const auto& r : dialogs.fileRequests) {
        EXPECT_EQ(r.title, "Add File(s) - Hold Ctrl to select multiple files");
        EXPECT_EQ(r.filter, "All Files (*.*)|*.*|");
        EXPECT_EQ(r.flags, 2621953u);
        EXPECT_EQ(r.fileName, "");
        EXPECT_EQ(r.maxAnswerLength, 30000u);
    }
}

TEST_F(AddFilesTest, AnswersBecomeRows) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"cancel", "", {}},
        // One file: exactly as the dialog gave it, not cleaned.
        {"one file", Native("/data//odd.txt"), {Native("/data//odd.txt")}},
        {"three files",
         Native("/data\0b.txt\0a.txt\0c.txt"s),
         {Native("/data/b.txt"), Native("/data/a.txt"), Native("/data/c.txt")}},
        {"in the root", Native("/\0x\0y"s), {Native("/x"), Native("/y")}},
        {"same file twice", Native("/d\0f\0f"s), {Native("/d/f"), Native("/d/f")}},
    };
    for (const auto& c : cases) {
        // Rows would pile up across cases without this, since each click appends to the same list.
        files.clear();
        click(c.answer);
        EXPECT_EQ(files.rows(), c.rows) << c.name;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.reports.empty());
}

TEST_F(AddFilesTest, TooManyFilesGivesTheMessageAndAddsNothing) {
    // A refused answer carries no text, so only the message should follow and no row.
    click("", true);
    EXPECT_EQ(files.rowCount(), 0u);
    EXPECT_EQ(dialogs.messages,
              (std::vector<std::string>{"You've selected too many files to add.\r\r"
                                        "Please try adding via the \"Add All\" button."}));
}

// Files given on the command line or by "Open with" become the rows that
// Add Files makes of the same selection: absolute, one folder and its names.
TEST_F(AddFilesTest, GivenFilesAreAddedAsAddFilesAddsThem) {
    // Relative paths resolve against the process's current folder, so the expected rows are built
    // from it at run time.
    const std::string here = std::filesystem::current_path().string();
#ifdef _WIN32
    const std::string root = "C:\\";
    const char sep = '\\';
#else
    const std::string root = "/";
    const char sep = '/';
#endif
    // Joins names with the platform separator, skipping one where the folder already ends in it:
    // at("/", {"data", "x.txt"}) gives "/data/x.txt", not "//data/x.txt".
    auto at = [&](const std::string& folder, std::initializer_list<const char*> names) {
        std::string path = folder;
        for (const char* name : names)
            path += (path.back() == sep ? "" : std::string(1, sep)) + name;
        return path;
    };
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one absolute path, as given",
         {at(root, {"data", "x.txt"})},
         {at(root, {"data", "x.txt"})}},
        {"relative paths are made absolute",
         {"a.txt", at("sub", {"..", "b.txt"})},
         {at(here, {"a.txt"}), at(here, {"b.txt"})}},
        {"two folders",
         {at(root, {"d", "one", "x"}), at(root, {"d", "two", "y"})},
         {at(root, {"d", "one", "x"}), at(root, {"d", "two", "y"})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.clear();
        dialogs.fileRequests.clear();
        AddGivenFiles(files, dialogs, c.paths);
        EXPECT_EQ(files.rows(), c.rows);
    }
    EXPECT_TRUE(dialogs.messages.empty());
    // More than the dialog could answer: its message, and nothing added.
    files.clear();
    // 3000 names of 20 characters each, with their separators, come to over 60000 characters, well
    // past the 30000 the dialog is asked to hold.
    AddGivenFiles(files, dialogs,
                  std::vector<std::string>(3000, "/some/folder/a-long-file-name.txt"));
    EXPECT_TRUE(files.rows().empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
              "button.");
}

TEST(FileOpenAnswer, BuiltFromTheSelectedPaths) {
    EXPECT_EQ(BuildFileOpenAnswer({Native("/a/b.txt")}).text, Native("/a/b.txt"));
    EXPECT_EQ(BuildFileOpenAnswer({Native("/a/b.txt"), Native("/a/c.txt")}).text,
              Native("/a\0b.txt\0c.txt"s));
    EXPECT_EQ(BuildFileOpenAnswer({Native("/x"), Native("/y")}).text, Native("/\0x\0y"s));
    // Files typed in from different folders keep their own folders.
    const struct {
        std::vector<std::string> paths;
        std::string answer;
    } mixed[] = {
        {{Native("/data/a/x.txt"), Native("/data/b/y.txt")}, Native("/data\0a/x.txt\0b/y.txt"s)},
        {{Native("/data/a/x.txt"), Native("/data/a/sub/y.txt")},
         Native("/data/a\0x.txt\0sub/y.txt"s)},
        {{Native("/data/ab/x.txt"), Native("/data/a/y.txt")}, Native("/data\0ab/x.txt\0a/y.txt"s)},
        {{Native("/one/x.txt"), Native("/two/y.txt")}, Native("/\0one/x.txt\0two/y.txt"s)},
        {{Native("/x"), Native("/data/y")}, Native("/\0x\0data/y"s)},
    };
    // Each case is checked both ways: the built text, then that text run through the command gives
    // back the paths. The folder is the longest shared whole folder, so "/data/ab" and "/data/a"
    // share only "/data".
    for (const auto& m : mixed) {
        EXPECT_EQ(BuildFileOpenAnswer(m.paths).text, m.answer);
        FileList rows;
        RecordingDialogs answered;
        answered.fileAnswers = {FileOpenAnswerFor(m.paths)};
        AddFilesCommand(rows, answered);
        EXPECT_EQ(rows.rows(), m.paths) << m.answer;
    }
    EXPECT_TRUE(FileOpenAnswerFor({}).answer.empty());
    EXPECT_FALSE(FileOpenAnswerFor({}).bufferTooSmall);

    // The answer and its terminating NUL must fit the capacity.
    const std::vector<std::string> paths{Native("/abc/d"), Native("/abc/e")};
    const std::size_t length = Native("/abc\0d\0e"s).size();  // 8 characters on Linux
    EXPECT_TRUE(BuildFileOpenAnswer(paths, length + 1).fits);
    EXPECT_FALSE(BuildFileOpenAnswer(paths, length).fits);
    // A refused answer has no text and the too-small flag, the shape that click("", true) hands to
    // the command.
    const FileOpenAnswer refused = FileOpenAnswerFor(paths, length);
    EXPECT_TRUE(refused.bufferTooSmall);
    EXPECT_TRUE(refused.answer.empty());

    // What the window's dialog hands over is what the command understands.
    FileList files;
    RecordingDialogs dialogs;
    // The root case once more, now through a dialog answer rather than the built text alone: both
    // names come back whole.
    dialogs.fileAnswers = {FileOpenAnswerFor({Native("/x"), Native("/y")})};
    AddFilesCommand(files, dialogs);
    EXPECT_EQ(files.rows(), (std::vector<std::string>{Native("/x"), Native("/y")}));
}

}  // namespace
}  // namespace cleftwise
