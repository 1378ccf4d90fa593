/*
 * Tests the folder commands against recording fakes. AddAllFilesInFolder asks for an extension,
 * then a folder, saves both answers in settings, shows a busy pointer while the folder's tree is
 * scanned and adds the matching files to the list. ChooseResultsFolder asks for a folder starting
 * from a saved one and returns it with one trailing separator. The dialogs fake answers from
 * queued replies and treats an empty queue as cancel, so each test queues its answers before the
 * run and checks prompts, defaults, saved settings, pointer history and reports afterwards. The
 * last tests pin the path helpers that trim separators and take the final component.
 */
#include "folders/folder_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "filelist/file_list.h"
#include "files/fs.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "support/test_file_system.h"

namespace cleftwise {
namespace {

using test::Native;

namespace fs = std::filesystem;
using test::HookYielder;
using test::MemorySettings;
using test::RecordingDialogs;
using test::TempDir;
using test::TestFileSystem;

// Keeps every pointer change in order; before any change pointer() reports Default, so an
// untouched pointer reads as not busy.
class RecordingPointer : public PointerState {
public:
    std::vector<Pointer> history;
    Pointer pointer() const override { return history.empty() ? Pointer::Default : history.back(); }
    void setPointer(Pointer p) override { history.push_back(p); }
};

class AddAllTest : public ::testing::Test {
protected:
    TempDir tmp;
    FileList files;
    RecordingDialogs dialogs;
    MemorySettings settings;
    RecordingPointer pointer;
    HookYielder yielder;
    TestFileSystem fsys;

    // Services are rebuilt on each run but refer to the same fakes, so answers, settings and
    // history carry over between runs within one test.
    void run() {
        AddAllFilesInFolder(files,
                            FolderCommandServices{dialogs, settings, pointer, yielder, fsys});
    }
    // Turns paths relative to the temporary folder into the absolute rows the list is expected to
    // hold.
    std::vector<std::string> rows(std::initializer_list<const char*> rels) const {
        std::vector<std::string> out;
        for (const char* r : rels)
            out.push_back(tmp.at(r));
        return out;
    }
};

TEST_F(AddAllTest, AddsTheTreesFilesOfTheTypedExtension) {
    tmp.write("a.txt", "");
    tmp.write("B.TXT", "");
    tmp.write("c.doc", "");
    tmp.write("~a.txt", "");
    tmp.write("sub/d.Txt", "");
    dialogs.inputAnswers = {"txt"};
    dialogs.folderAnswers = {tmp.str()};
    run();
    // Matching ignores case, ~a.txt is left out, and c.doc is not txt; the expected order puts
    // B.TXT before a.txt.
    EXPECT_EQ(files.rows(), rows({"B.TXT", "a.txt", "sub/d.Txt"}));
    EXPECT_EQ(dialogs.inputPrompts,
              (std::vector<std::string>{"Enter file extension to load:\r\r(* for all files, txt "
                                        "for all txt files, doc for all doc files, etc.)"}));
    EXPECT_EQ(dialogs.inputDefaults, (std::vector<std::string>{"txt"}));
    EXPECT_EQ(dialogs.folderPrompts, (std::vector<std::string>{"Please select folder:"}));
    // With nothing saved yet, the extension defaults to txt and the chooser starts from an empty
    // path.
    EXPECT_EQ(dialogs.folderStarts, (std::vector<std::string>{""}));
    // Busy is set once a folder is chosen, and Default is restored after the scan.
    EXPECT_EQ(pointer.history, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_TRUE(dialogs.messages.empty());

    // The next click offers what was used, and "*" takes every file.
    tmp.write("README", "");
    dialogs.inputAnswers = {"*"};
    dialogs.folderAnswers = {tmp.at("sub")};
    run();
    EXPECT_EQ(dialogs.inputDefaults.back(), "txt");
    EXPECT_EQ(dialogs.folderStarts.back(), tmp.str());
    EXPECT_EQ(settings.read("Extension"), "*");
    EXPECT_EQ(settings.read("LastFolder"), tmp.at("sub"));
    // Three rows from the first run plus d.Txt from sub give four; README sits in the parent
    // folder, outside the chosen sub.
    EXPECT_EQ(files.rowCount(), 4u);
    EXPECT_EQ(files.rows().back(), tmp.at("sub/d.Txt"));
}

TEST_F(AddAllTest, CancelInEitherDialogEndsTheCommandQuietly) {
    tmp.write("a.txt", "");
    settings.write("Extension", "doc");
    settings.write("LastFolder", "/old");
    const auto writesBefore = settings.writes.size();

    // Cancel (or OK on an empty field) in the input box: no folder chooser.
    run();
    // With no answer queued, the input box reads as cancelled, the chooser is never shown and
    // settings get no writes.
    EXPECT_TRUE(dialogs.folderPrompts.empty());
    EXPECT_EQ(settings.writes.size(), writesBefore);

    // Cancel in the folder chooser: the extension is kept, nothing else.
    dialogs.inputAnswers = {"txt"};
    run();
    // The chooser starts from the saved LastFolder.
    EXPECT_EQ(dialogs.folderStarts, (std::vector<std::string>{"/old"}));
    // The extension is saved as soon as it is entered, before the folder is asked for.
    EXPECT_EQ(settings.read("Extension"), "txt");
    EXPECT_EQ(settings.read("LastFolder"), "/old");
    // The pointer only changes once a folder is chosen, so a cancel in the chooser leaves its
    // history empty.
    EXPECT_TRUE(pointer.history.empty());
    EXPECT_EQ(files.rowCount(), 0u);
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AddAllTest, ListingFailureIsReportedAndThePointerStillComesBack) {
    tmp.write("A/a.txt", "");
    tmp.write("B/b.txt", "");
    tmp.write("C/c.txt", "");
    // Kind::Other on B's listing is expected to produce one report, while A and C are still
    // scanned and added.
    fsys.listFailures[tmp.at("B") + kSeparator] = FileSystemError::Kind::Other;
    dialogs.inputAnswers = {"txt"};
    dialogs.folderAnswers = {tmp.str()};
    run();
    EXPECT_EQ(files.rows(), rows({"A/a.txt", "C/c.txt"}));
    ASSERT_EQ(dialogs.reports.size(), 1u);
    EXPECT_EQ(dialogs.reports[0].location, location::kAddAllFilesInFolder);
    // Location and step identify where in the command the failure was reported.
    EXPECT_EQ(dialogs.reports[0].step, 120);
    EXPECT_EQ(pointer.history, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
}

TEST_F(AddAllTest, RootFolderIsSavedWithItsSeparator) {
    // The root's listing is refused here so that the test doesn't walk the
    // whole machine; the scan then drops it silently.
#ifdef _WIN32
    const std::string root = "C:\\";
#else
    const std::string root = "/";
#endif
    // PermissionDenied, unlike Other in the test above, ends in no report.
    fsys.listFailures[root + kSeparator] = FileSystemError::Kind::PermissionDenied;
    dialogs.inputAnswers = {"txt"};
    dialogs.folderAnswers = {root};
    run();
    // The root keeps its separator when saved, yet the listing asked for is the root with another
    // separator appended, and it is asked for exactly once.
    EXPECT_EQ(settings.read("LastFolder"), root);
    EXPECT_EQ(files.rowCount(), 0u);
    EXPECT_EQ(fsys.listed, (std::vector<std::string>{root + kSeparator}));
    EXPECT_TRUE(dialogs.reports.empty());
    EXPECT_EQ(pointer.history, (std::vector<Pointer>{Pointer::Busy, Pointer::Default}));
}

// One chooser scenario: an empty answer queues nothing, so the chooser cancels; text3 is the
// expected return value and saved is the expected LastFolderDot afterwards.
struct ChooserCase {
    const char* name;
    std::string answer;
    std::optional<std::string> text3;
    std::optional<std::string> saved;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ChooserCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultsFolderTest : public ::testing::TestWithParam<ChooserCase> {};

TEST_P(ResultsFolderTest, SetsTheResultsFolderWithOneTrailingSeparator) {
    const auto& c = GetParam();
    RecordingDialogs dialogs;
    MemorySettings settings;
    settings.write("LastFolderDot", Native("/last"));
    if (!c.answer.empty())
        dialogs.folderAnswers = {c.answer};
    // The returned path ends in exactly one separator, so /data/out gives /data/out/ while the
    // root / stays /.
    EXPECT_EQ(ChooseResultsFolder(dialogs, settings), c.text3);
    EXPECT_EQ(dialogs.folderStarts, (std::vector<std::string>{Native("/last")}));
    EXPECT_EQ(dialogs.folderPrompts, (std::vector<std::string>{"Please select folder:"}));
    // The saved folder has no trailing separator except at the root; a cancel leaves the previous
    // value.
    EXPECT_EQ(settings.read("LastFolderDot"), c.saved);
    EXPECT_TRUE(dialogs.reports.empty());
}

// The case names become the parameter suffixes in the generated test names.
INSTANTIATE_TEST_SUITE_P(Answers, ResultsFolderTest,
                         ::testing::Values(ChooserCase{"cancel", "", std::nullopt, Native("/last")},
                                           ChooserCase{"folder", Native("/data/out"),
                                                       Native("/data/out/"), Native("/data/out")},
                                           ChooserCase{"root", Native("/"), Native("/"),
                                                       Native("/")}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST(ChosenFolder, NormalisedToTheChooserContract) {
    struct Case {
        const char* chosen;
        const char* normalised;
    };
    // Trailing separators are trimmed unless that would change a root: a drive root, a share root
    // or a lone separator keeps one, so // gives /; on Windows a trailing / is trimmed too, while
    // elsewhere a backslash is an ordinary character.
    const Case cases[] = {
        {"", ""},
#ifdef _WIN32
        {"C:\\", "C:\\"},
        {"C:\\\\", "C:\\"},
        {"C:", "C:"},
        {"C:\\data\\out\\", "C:\\data\\out"},
        {"C:\\data\\out/", "C:\\data\\out"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server\\share\\out\\", "\\\\server\\share\\out"},
        {"\\", "\\"},
#else
        {"/", "/"},
        {"//", "/"},
        {"/data/out/", "/data/out"},
        {"/data/out", "/data/out"},
        {"/data/out\\", "/data/out\\"},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormaliseChosenFolder(c.chosen), c.normalised) << c.chosen;
}

TEST(ChosenFolder, PathPartsOnThePlatformsSeparator) {
    struct Case {
        const char* path;
        const char* withoutTrailing;  // WithoutTrailingSeparators
        const char* last;             // LastPathComponent
    };
    const Case cases[] = {
#ifdef _WIN32
        {"C:\\", "C:\\", ""},
        {"C:\\data\\\\", "C:\\data", "data"},
        {"\\\\server\\share\\", "\\\\server\\share\\", ""},
        {"\\\\server\\share\\x\\", "\\\\server\\share\\x", "x"},
        {"a\\b", "a\\b", "b"},
#else
        {"/", "/", ""},
        {"///", "/", ""},
        {"/data//", "/data", "data"},
        {"a/b", "a/b", "b"},
        {"a\\b\\", "a\\b\\", "a\\b\\"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WithoutTrailingSeparators(c.path), c.withoutTrailing);
        EXPECT_EQ(LastPathComponent(c.path), c.last);
    }
}

}  // namespace
}  // namespace cleftwise
