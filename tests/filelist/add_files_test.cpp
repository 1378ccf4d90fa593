#include "filelist/add_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "filelist/file_list.h"
#include "support/recorders.h"

namespace cleftwise {
namespace {

using test::RecordingDialogs;

using namespace std::string_literals;

class AddFilesTest : public ::testing::Test {
protected:
    FileList files;
    RecordingDialogs dialogs;

    void click(std::string answer, bool tooSmall = false) {
        dialogs.fileAnswers = {FileOpenAnswer{std::move(answer), tooSmall}};
        AddFilesCommand(files, dialogs);
    }
};

TEST_F(AddFilesTest, AsksTheDialogTheSameWayOnEveryClick) {
    click("/a/one.txt");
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
        {"one file", "/data//odd.txt", {"/data//odd.txt"}},
        {"three files",
         "/data\0b.txt\0a.txt\0c.txt"s,
         {"/data/b.txt", "/data/a.txt", "/data/c.txt"}},
        {"in the root", "/\0x\0y"s, {"/x", "/y"}},
        {"same file twice", "/d\0f\0f"s, {"/d/f", "/d/f"}},
    };
    for (const auto& c : cases) {
        files.clear();
        click(c.answer);
        EXPECT_EQ(files.rows(), c.rows) << c.name;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.reports.empty());
}

TEST_F(AddFilesTest, TooManyFilesGivesTheMessageAndAddsNothing) {
    click("", true);
    EXPECT_EQ(files.rowCount(), 0u);
    EXPECT_EQ(dialogs.messages,
              (std::vector<std::string>{"You've selected too many files to add.\r\r"
                                        "Please try adding via the \"Add All\" button."}));
}

// Files given on the command line or by "Open with" become the rows that
// Add Files makes of the same selection: absolute, one folder and its names.
TEST_F(AddFilesTest, GivenFilesAreAddedAsAddFilesAddsThem) {
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one absolute path, as given", {"/data/x.txt"}, {"/data/x.txt"}},
        {"relative paths are made absolute",
         {"a.txt", "sub/../b.txt"},
         {here + "/a.txt", here + "/b.txt"}},
        {"two folders", {"/d/one/x", "/d/two/y"}, {"/d/one/x", "/d/two/y"}},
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
    AddGivenFiles(files, dialogs,
                  std::vector<std::string>(3000, "/some/folder/a-long-file-name.txt"));
    EXPECT_TRUE(files.rows().empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
              "button.");
}

TEST(FileOpenAnswer, BuiltFromTheSelectedPaths) {
    EXPECT_EQ(BuildFileOpenAnswer({"/a/b.txt"}).text, "/a/b.txt");
    EXPECT_EQ(BuildFileOpenAnswer({"/a/b.txt", "/a/c.txt"}).text, "/a\0b.txt\0c.txt"s);
    EXPECT_EQ(BuildFileOpenAnswer({"/x", "/y"}).text, "/\0x\0y"s);
    // Files typed in from different folders keep their own folders.
    const struct {
        std::vector<std::string> paths;
        std::string answer;
    } mixed[] = {
        {{"/data/a/x.txt", "/data/b/y.txt"}, "/data\0a/x.txt\0b/y.txt"s},
        {{"/data/a/x.txt", "/data/a/sub/y.txt"}, "/data/a\0x.txt\0sub/y.txt"s},
        {{"/data/ab/x.txt", "/data/a/y.txt"}, "/data\0ab/x.txt\0a/y.txt"s},
        {{"/one/x.txt", "/two/y.txt"}, "/\0one/x.txt\0two/y.txt"s},
        {{"/x", "/data/y"}, "/\0x\0data/y"s},
    };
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
    const std::vector<std::string> paths{"/abc/d", "/abc/e"};  // "/abc\0d\0e": 8 characters
    EXPECT_TRUE(BuildFileOpenAnswer(paths, 9).fits);
    EXPECT_FALSE(BuildFileOpenAnswer(paths, 8).fits);
    const FileOpenAnswer refused = FileOpenAnswerFor(paths, 8);
    EXPECT_TRUE(refused.bufferTooSmall);
    EXPECT_TRUE(refused.answer.empty());

    // What the window's dialog hands over is what the command understands.
    FileList files;
    RecordingDialogs dialogs;
    dialogs.fileAnswers = {FileOpenAnswerFor({"/x", "/y"})};
    AddFilesCommand(files, dialogs);
    EXPECT_EQ(files.rows(), (std::vector<std::string>{"/x", "/y"}));
}

}  // namespace
}  // namespace cleftwise
