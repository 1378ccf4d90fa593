// The main window driven through its controls: layout, the removal run,
// start-up and restart, the list's editing and the sample and Help buttons.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/help_text.h"
#include "app/core/samples.h"
#include "app/core/settings_store.h"
#include "app/dialog_fit.h"
#include "app/field_edits.h"
#include "files/fs.h"
#include "gui/contrast.h"
#include "services/recent_sets.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

using test::CaptionContrast;
using test::DarkPalette;
using test::ReadFile;
using test::RecordingDialogs;
using test::RecordingShell;
using test::TempDir;
using Rows = std::vector<std::string>;

// A RandomSource that answers 0.5 to every uniform() call, so whatever the window draws through
// deps.random comes out the same in every test run.
class FixedRandom : public RandomSource {
public:
    double uniform() override { return 0.5; }
};

// Each test gets its own temporary folder, with three sample files under app/Samples and an empty
// out folder, plus recording dialogs and shell and a settings store on user.ini. Windows from
// makeWindow hold raw pointers to these members. A test therefore replaces settings only after the
// windows built on the old store are gone, as the restart tests do with an inner block.
class MainWindowTest : public ::testing::Test {
protected:
    // Root of every path the tests use: app (with Samples), in, out, Desktop and the ini files.
    TempDir dir;
    // Answers are scripted before a click and the texts shown are read after it. Several tests
    // assign a fresh RecordingDialogs to drop what earlier runs in the same test queued or
    // recorded.
    RecordingDialogs dialogs;
    // Records the folders the window asks to open. With canOpenFolders false it reports that no
    // program can open them, as the row menu test shows.
    RecordingShell shell;
    FixedRandom random;
    // A unique_ptr, so a test can put a new store on the same file (a restart) or on another file
    // (a first start) between windows.
    std::unique_ptr<QtSettingsStore> settings;

    MainWindowTest() {
        // user.ini is the file that storedKeys reads raw and that the settings-file tests stamp
        // and read back.
        settings = std::make_unique<QtSettingsStore>(QString::fromStdString(dir.at("user.ini")));
        // The samples carry <removeme> markers, the ones the sample button puts into Text1 and
        // Text2, so a run changes each file. With the markers kept by default, two.txt becomes
        // "c<removeme></removeme>d".
        dir.write("app/Samples/one.txt", "a<removeme>1</removeme>b");
        dir.write("app/Samples/two.txt", "c<removeme>2</removeme>d");
        dir.write("app/Samples/three.txt", "e<removeme>3</removeme>f");
        // With out present, a run passes the folder check unless a test names another folder.
        std::filesystem::create_directories(dir.at("out"));
    }

    // Builds a new window on the fixture's collaborators at each call. Tests that need a fresh
    // start (new settings, cleared dialogs) prepare those first, because the window reads them as
    // it is made.
    std::unique_ptr<MainWindow> makeWindow() {
        MainWindowDeps deps;
        deps.dialogs = &dialogs;
        deps.shell = &shell;
        deps.settings = settings.get();
        deps.random = &random;
        // The samples are looked for under this folder, and so is a skin file such as app/x/o.cjs.
        deps.appFolder = dir.at("app");
        // A function rather than a value, asked when the window needs it. The trailing slash is
        // what a first start puts in Text3.
        deps.desktopFolder = [this] { return dir.at("Desktop") + "/"; };
        return std::make_unique<MainWindow>(std::move(deps));
    }

    template <class W>
    static W* child(MainWindow& window, const char* name) {
        // Looks up by objectName among all descendants. A missing name is a non-fatal failure and
        // the null still comes back, so a caller that must go on checks it, as the layout loop
        // does.
        W* w = window.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Shown and laid out, as the user sees it.
    static void show(MainWindow& window) {
        // Exposed means mapped and laid out, which the tests that measure pixels, scroll or send
        // real key presses need. An ASSERT failure here ends this helper, not the calling test.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    static void click(MainWindow& window, const char* button) {
        // QTest presses and releases at the button's centre, so the button's clicked signal fires
        // as it does for a user.
        QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
    }
    // A run as the user sets it up: the files in the list, then the results
    // folder and the markers in their fields.
    static void prepareRun(MainWindow& window, const Rows& files, const std::string& folder,
                           const std::string& start, const std::string& end) {
        // Rows go straight into the list model, without the file dialog and without any check of
        // the path.
        for (const std::string& f : files)
            window.fileList().AppendListRow(f);
        // Text3 takes the results folder, Text1 the start marker and Text2 the end marker, each
        // set whole rather than typed.
        child<QLineEdit>(window, "Text3")->setText(QString::fromStdString(folder));
        child<QPlainTextEdit>(window, "Text1")->setPlainText(QString::fromStdString(start));
        child<QPlainTextEdit>(window, "Text2")->setPlainText(QString::fromStdString(end));
    }
    // A window set to run files into an emptied results folder "out",
    // answering the offer to stop showing a message with tick; the messages
    // shown go to shown.
    std::unique_ptr<MainWindow> windowForRun(const Rows& files, bool tick, Rows& shown) {
        // Drops answers and records left from an earlier call in the same test, so the
        // expectations see this run alone.
        dialogs = RecordingDialogs();
        // The folder is emptied so that the files found in out afterwards are this run's.
        std::filesystem::remove_all(dir.at("out"));
        std::filesystem::create_directories(dir.at("out"));
        auto window = makeWindow();
        // Markers <x> and </x>: a file holding "a<x>cut</x>b" comes out as "a<x></x>b".
        prepareRun(*window, files, dir.at("out"), "<x>", "</x>");
        // shown is captured by reference, so the caller keeps it alive for as long as the window
        // may show messages.
        dialogs.onMessage = [&shown](const std::string& text) { shown.push_back(text); };
        // The one answer to the first offer to stop showing a message. With tick false the offer
        // keeps coming, as NotFoundBoxesCanBeSilencedForTheRun counts.
        dialogs.optOutAnswers = {tick};
        return window;
    }
    // Reads the ini straight through QSettings, past the store, and lists the keys of group
    // "Cleftwise" sorted, so the comparison does not depend on write order. A first start gives
    // Snapshot and Text3.
    static QStringList storedKeys(const std::string& ini) {
        QSettings raw(QString::fromStdString(ini), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Cleftwise"));
        QStringList keys = raw.childKeys();
        keys.sort();
        return keys;
    }
    // The row (from 1) that holds text in the window's list.
    static std::size_t rowNumberOf(MainWindow& window, const std::string& text) {
        // A text not in the list gives rows().size() + 1, since find then returns the end.
        const Rows now = window.fileList().rows();
        return static_cast<std::size_t>(std::find(now.begin(), now.end(), text) - now.begin()) + 1;
    }
    // Rows count from 1 and items from 0, so row 3 is topLevelItem(2). The centre is in the
    // viewport's coordinates, where the list's mouse events are sent.
    static QPoint rowCentre(MainWindow& window, std::size_t row) {
        FileListView* view = window.listView();
        return view->visualItemRect(view->topLevelItem(static_cast<int>(row - 1))).center();
    }
    static void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        // A move carries no button of its own. buttons holds what is down after the event:
        // LeftButton on a press and while carrying, NoButton after a release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The global position is mapped from the widget, so a window moved on screen, as in the
        // scrolling test, still gets matching local and global points.
        QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons,
                          Qt::NoModifier);
        // Sent at once rather than posted, so the list has handled the event when sendMouse
        // returns.
        QApplication::sendEvent(w, &event);
    }
    // A double-click as the window system delivers it.
    static void doubleClick(QWidget* w, QPoint pos) {
        // Both presses come before the MouseButtonDblClick, so a handler that acts on a press sees
        // the second press before the double-click itself.
        sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
        sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
        sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
        sendMouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
        sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
    }
};

TEST_F(MainWindowTest, ControlsStandAtTheirDesignPlaces) {
    auto window = makeWindow();
    // The design size. Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->size(), QSize(536, 647));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Cleftwise"));
    EXPECT_FALSE(window->windowIcon().isNull());

    // One entry per named control: its caption as shown (null for the fields and the list, which
    // have none) and its geometry in its parent's coordinates. So Frame5 at (8, 16) lies inside
    // Frame1, and Check2 at (16, 20) inside Frame3.
    const struct {
        const char* name;
        const char* caption;
        QRect rect;  // left, top, width, height in pixels (15 twips each)
    } controls[] = {
        {"PushButton2", "Help", {8, 8, 520, 27}},
        {"PushButton1", "Add Files", {8, 153, 256, 27}},
        {"PushButton5", "Add All Files In Folder", {272, 153, 256, 27}},
        {"PushButton7", "Clear List", {8, 187, 256, 27}},
        {"PushButton3", "Load Sample/Example Files", {272, 187, 256, 27}},
        {"Frame1", "Remove Text Between X and Y (Repeatedly)", {8, 218, 520, 195}},
        {"Frame5", "Start with (X)", {8, 16, 504, 83}},
        {"Frame6", "End with (Y)", {8, 102, 504, 83}},
        {"Frame3", "Options", {8, 418, 520, 71}},
        {"Check2", "Add enter after removing", {16, 20, 179, 17}},
        {"Check10",
         "In addition to removing between, remove 'Start with' and 'End with' also",
         {16, 43, 435, 17}},
        {"Frame2", "Additional Feature: Replace", {8, 494, 520, 51}},
        {"Label5", "Instead of removing, replace with this text:", {16, 20, 247, 15}},
        {"Frame4", "Save Results To This Folder", {8, 550, 520, 54}},
        {"PushButton4", "...", {464, 20, 40, 23}},
        {"PushButton8", "Start Removing", {8, 612, 520, 27}},
        {"Text1", nullptr, {16, 20, 480, 51}},
        {"Text2", nullptr, {16, 20, 480, 51}},
        {"Text5", nullptr, {264, 17, 240, 23}},
        {"Text3", nullptr, {16, 20, 442, 23}},
        {"ListView1", nullptr, {8, 42, 520, 105}},
    };
    for (const auto& c : controls) {
        QWidget* w = child<QWidget>(*window, c.name);
        // child has already recorded the missing name, and the rest of this entry cannot be
        // checked.
        if (!w)
            continue;
        // geometry() is relative to the parent widget, so a nested control is compared against its
        // own frame's origin.
        EXPECT_EQ(w->geometry(), c.rect) << c.name;
        if (!c.caption)
            continue;
        // As shown: an access key is underlined, not written.
        const QString caption = QString::fromLatin1(c.caption);
        // "&Help" compares as "Help".
        const auto shown = [](QString text) { return text.remove(QLatin1Char('&')); };
        // Push buttons and check boxes both take the first branch as QAbstractButton and show
        // text(). Group boxes show title(), and labels show text().
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(shown(b->text()), caption) << c.name;
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(shown(g->title()), caption) << c.name;
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(shown(l->text()), caption) << c.name;
        }
    }
    // These parent checks back the relative rectangles above: Text1 sits in Frame5, and
    // PushButton4 in Frame4.
    EXPECT_EQ(child<QWidget>(*window, "Text1")->parentWidget()->objectName(),
              QStringLiteral("Frame5"));
    EXPECT_EQ(child<QWidget>(*window, "PushButton4")->parentWidget()->objectName(),
              QStringLiteral("Frame4"));

    FileListView* list = window->listView();
    // The list's tooltip, matched whole.
    EXPECT_EQ(list->toolTip(),
              QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | "
                             "line to right and out of window to reveal full names."));
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("File(s)"));
    // 467 of the list's 520 pixels go to its one column.
    EXPECT_EQ(list->columnWidth(0), 467);
    EXPECT_FALSE(list->rootIsDecorated());
    // The window's own font is bold; the font test checks the sizes.
    EXPECT_TRUE(window->font().bold());

    // Tab order from the list through the buttons and fields.
    const char* order[] = {"ListView1",   "PushButton1", "PushButton5", "PushButton7",
                           "PushButton8", "PushButton2", "PushButton3", "Text3",
                           "PushButton4", "Check2",      "Check10",     "Text5",
                           "Text1",       "Text2"};
    // Walk the focus chain once round, keeping the named controls in the order met.
    QStringList expected, met;
    for (const char* name : order)
        expected << QString::fromLatin1(name);
    // The walk starts at the list and follows nextInFocusChain, which visits widgets whether or
    // not they take focus. The named controls are kept in first-met order, and names met again are
    // skipped.
    QWidget* w = window->listView();
    // 500 steps bound the walk, so a chain that never reaches one of the names ends with a shorter
    // list instead of looping.
    for (int i = 0; i < 500 && met.size() < expected.size(); ++i, w = w->nextInFocusChain()) {
        if (expected.contains(w->objectName()) && !met.contains(w->objectName())) {
            met << w->objectName();
        }
    }
    // Checks the chain's order only; TabKeyWalksTheDesignOrderFromTheListOnward checks real Tab
    // presses.
    EXPECT_EQ(met, expected);
}

TEST_F(MainWindowTest, SkinFileGivesTheButtonFaceColourAndAStyle) {
    const QColor white(Qt::white);
    {
        // Without a skin file the window is white and carries no style sheet. The block ends this
        // window before the skin file is written.
        auto plain = makeWindow();
        EXPECT_EQ(plain->palette().color(QPalette::Window), white);
        EXPECT_TRUE(plain->styleSheet().isEmpty());
    }
    // A skin file under the app folder; makeWindow takes its text as the window's style sheet.
    dir.write("app/x/o.cjs", "QPushButton { font-style: italic; }");
    auto skinned = makeWindow();
    const QColor face = QApplication::palette().color(QPalette::Button);
    // The application's Button colour must differ from white, or the checks below could not tell a
    // skinned window from a plain one.
    ASSERT_NE(face, white);
    EXPECT_EQ(skinned->styleSheet(), QStringLiteral("QPushButton { font-style: italic; }"));
    // The window itself (Form1) and the named frames, check boxes and label take the button face
    // colour as their Window colour.
    for (const char* name :
         {"Form1", "Frame1", "Frame5", "Frame3", "Check2", "Check10", "Label5"}) {
        // Form1 is the window itself, not a child, so it is not looked up.
        QWidget* w = QString::fromLatin1(name) == QStringLiteral("Form1")
                         ? skinned.get()
                         : child<QWidget>(*skinned, name);
        EXPECT_EQ(w->palette().color(QPalette::Window), face) << name;
    }
    // No error report was raised while the skin was read.
    EXPECT_TRUE(dialogs.reports.empty());
}

TEST_F(MainWindowTest, StartRemovingChecksListThenFolderThenMarkers) {
    // One existing file, so only the checks can stop the run; a run that went on would make
    // out/a.txt appear.
    const std::string input = dir.write("in/a.txt", "xpyn");
    struct Case {
        const char* name;
        bool rows;
        std::string folder, start, end;
        std::string_view message;
    };
    // Each case leaves one thing wrong, or several, and its message shows which check comes first:
    // the list before the folder, and the folder before the markers.
    const Case cases[] = {
        {"all missing", false, "", "", "", "No files added."},
        {"empty list wins", false, dir.at("out"), "p", "n", "No files added."},
        {"empty folder", true, "", "", "", "Folder does not exist. Please select another folder."},
        {"folder is a file", true, input, "p", "n",
         "Folder does not exist. Please select another folder."},
        {"missing folder", true, dir.at("nowhere"), "p", "",
         "Folder does not exist. Please select another folder."},
        {"no start", true, dir.at("out"), "", "n",
         "Fill out starting text (or character) and fill out ending text (or character)."},
        {"no end", true, dir.at("out"), "p", "",
         "Fill out starting text (or character) and fill out ending text (or character)."},
    };
    for (const auto& c : cases) {
        // A new window per case on the same settings store. The messages are cleared so that each
        // case sees its own.
        auto window = makeWindow();
        dialogs.messages.clear();
        prepareRun(*window, c.rows ? Rows{input} : Rows{}, c.folder, c.start, c.end);
        click(*window, "PushButton8");
        // Exactly one message, with nothing written.
        EXPECT_EQ(dialogs.messages, (Rows{std::string(c.message)})) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.at("out/a.txt"))) << c.name;
    }
    EXPECT_TRUE(dialogs.reports.empty());
}

TEST_F(MainWindowTest, FullRunWritesEveryFileWithTheChosenOptions) {
    // Worked example with markers p and n: "Spain" holds "ai" between p and n, so it becomes
    // "Spn". With the markers removed it becomes "S", with replacement "-" it becomes "Sp-n", and
    // with a line break "Sp\r\nn". "The rain in" holds no p and stays as it is.
    const std::string rain =
        dir.write("in/rain.txt", "The rain in Spain falls mainly on the plain.");
    // Mixed line endings: the file's own \r\n and \n are kept, and an added break is \r\n either
    // way, as "p\r\nn\n" at the end of the line-break case shows.
    const std::string lines = dir.write("in/lines.txt", "pan\r\npin\n");
    // No markers: the file is written unchanged to out and named in a "String not found in:"
    // message.
    const std::string plainFile = dir.write("in/plain.txt", "no markers here");
    struct Case {
        bool removeMarkers, lineBreak;
        const char* replacement;
        std::string rain, lines;
    };
    // The last two cases show that a replacement takes the place of the added line break: "-" with
    // the line break on gives "Sp-n", with no break.
    const Case cases[] = {
        {false, false, "", "The rain in Spn falls mainly on the pn.", "pn\r\npn\n"},
        {true, false, "", "The rain in S falls mainly on the .", "\r\n\n"},
        {false, false, "-", "The rain in Sp-n falls mainly on the p-n.", "p-n\r\np-n\n"},
        {false, true, "", "The rain in Sp\r\nn falls mainly on the p\r\nn.", "p\r\nn\r\np\r\nn\n"},
        {true, true, "-", "The rain in S- falls mainly on the -.", "-\r\n-\n"},
        {false, true, "-", "The rain in Sp-n falls mainly on the p-n.", "p-n\r\np-n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("remove markers ") + (c.removeMarkers ? "on" : "off") +
                     ", line break " + (c.lineBreak ? "on" : "off") + ", replacement '" +
                     c.replacement + "'");
        // Every case starts from a first start.
        settings = std::make_unique<QtSettingsStore>(QString::fromStdString(
            dir.at(std::string("user") + c.replacement + (c.removeMarkers ? "1" : "0") +
                   (c.lineBreak ? "1" : "0") + ".ini")));
        auto window = makeWindow();
        dialogs.messages.clear();
        // Row order matters: the not-found message for plain.txt comes before the final message.
        for (const auto& f : {rain, plainFile, lines})
            window->fileList().AppendListRow(f);
        child<QLineEdit>(*window, "Text3")->setText(QString::fromStdString(dir.at("out")));
        // Typed key by key, so the field's change handling runs as it does for a user; the stored
        // Text1 is checked below.
        QTest::keyClicks(child<QPlainTextEdit>(*window, "Text1"), QStringLiteral("p"));
        QTest::keyClicks(child<QPlainTextEdit>(*window, "Text2"), QStringLiteral("n"));
        child<QLineEdit>(*window, "Text5")->setText(QString::fromLatin1(c.replacement));
        auto* removeMarkersBox = child<QCheckBox>(*window, "Check10");
        auto* lineBreakBox = child<QCheckBox>(*window, "Check2");
        // A first start leaves both boxes unticked, so a box is clicked only for the cases that
        // want it on.
        if (removeMarkersBox->isChecked() != c.removeMarkers)
            QTest::mouseClick(removeMarkersBox, Qt::LeftButton);
        if (lineBreakBox->isChecked() != c.lineBreak)
            QTest::mouseClick(lineBreakBox, Qt::LeftButton);
        ASSERT_EQ(removeMarkersBox->isChecked(), c.removeMarkers);

        click(*window, "PushButton8");

        // All three files land in out under their own names.
        EXPECT_EQ(ReadFile(dir.at("out/rain.txt")), c.rain);
        EXPECT_EQ(ReadFile(dir.at("out/lines.txt")), c.lines);
        EXPECT_EQ(ReadFile(dir.at("out/plain.txt")), "no markers here");
        // One message for the file without markers, then the final message.
        EXPECT_EQ(dialogs.messages, (Rows{"String not found in: " + plainFile,
                                          "Done. The files have been modified."}));
        // After the run, the pointer and the list's run flag are back to idle.
        EXPECT_EQ(window->pointer(), Pointer::Default);
        EXPECT_FALSE(window->fileList().runInProgress());
        // Only a change of the box is stored; an untouched box leaves no key.
        EXPECT_EQ(settings->read("Check10"),
                  c.removeMarkers ? std::optional<std::string>("1") : std::nullopt);
        EXPECT_EQ(settings->read("Text1"), "p");
    }
    EXPECT_TRUE(dialogs.reports.empty());
}

// Results folder = the files' own folder: the window asks before the
// results replace them, and No leaves them as they were.
TEST_F(MainWindowTest, AsksBeforeReplacingListedFilesByTheirResults) {
    // The file sits in home and the results folder is home, so its result would take its place.
    const std::string file = dir.write("home/notes.txt", "keep <this> here");
    auto window = makeWindow();
    window->fileList().AppendListRow(file);
    child<QLineEdit>(*window, "Text3")->setText(QString::fromStdString(dir.at("home")));
    QTest::keyClicks(child<QPlainTextEdit>(*window, "Text1"), QStringLiteral("<"));
    QTest::keyClicks(child<QPlainTextEdit>(*window, "Text2"), QStringLiteral(">"));
    const std::string question =
        "1 file of the list is in the results folder and would be replaced by its result. "
        "Replace it?";

    // No: nothing is written, no final message comes, and the file keeps "<this>".
    dialogs.yesNoAnswers = {false};
    click(*window, "PushButton8");
    EXPECT_EQ(dialogs.questions, Rows{question});
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(ReadFile(file), "keep <this> here");

    // The recorder keeps earlier questions, so the second click brings the list to two.
    dialogs.yesNoAnswers = {true};
    click(*window, "PushButton8");
    EXPECT_EQ(dialogs.questions, (Rows{question, question}));
    EXPECT_EQ(dialogs.messages, Rows{"Done. The files have been modified."});
    // Yes: "<this>" loses what lies between < and >, leaving "<>".
    EXPECT_EQ(ReadFile(file), "keep <> here");
}

TEST_F(MainWindowTest, FirstStartThenRestartShowsEveryFieldAsLeft) {
    const std::string desktop = dir.at("Desktop") + "/";
    {
        // First start, on an empty user.ini.
        auto window = makeWindow();
        // The results folder defaults to the path from deps.desktopFolder, with its trailing
        // slash.
        EXPECT_EQ(child<QLineEdit>(*window, "Text3")->text().toStdString(), desktop);
        EXPECT_TRUE(child<QPlainTextEdit>(*window, "Text1")->toPlainText().isEmpty());
        EXPECT_TRUE(child<QLineEdit>(*window, "Text5")->text().isEmpty());
        EXPECT_FALSE(child<QCheckBox>(*window, "Check10")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*window, "Check2")->isChecked());
        // A first start writes just these two keys; the fields and boxes leave theirs unwritten
        // until they are changed.
        EXPECT_EQ(storedKeys(dir.at("user.ini")),
                  (QStringList{QStringLiteral("Snapshot"), QStringLiteral("Text3")}));

        // Each key is stored as it is typed: the store already holds "[[" before the next field is
        // touched.
        QTest::keyClicks(child<QPlainTextEdit>(*window, "Text1"), QStringLiteral("[["));
        EXPECT_EQ(settings->read("Text1"), "[[");
        QTest::keyClicks(child<QPlainTextEdit>(*window, "Text2"), QStringLiteral("]]"));
        QTest::keyClicks(child<QLineEdit>(*window, "Text5"), QStringLiteral("gone"));
        // One click ticks Check10, which the restart must show ticked.
        QTest::mouseClick(child<QCheckBox>(*window, "Check10"), Qt::LeftButton);
        // Text3 is emptied, so the restart can show that an empty folder is kept rather than
        // replaced by the default.
        child<QLineEdit>(*window, "Text3")->clear();
    }
    // Read after the first window is gone; the second start must leave this value as it is.
    const auto snapshot = settings->read("Snapshot");
    // A new store on the same file, as after a restart of the program.
    settings = std::make_unique<QtSettingsStore>(QString::fromStdString(dir.at("user.ini")));
    auto window = makeWindow();
    // Each field and box comes back as the first window left it. Check2 was never touched and
    // stays unticked.
    EXPECT_EQ(child<QPlainTextEdit>(*window, "Text1")->toPlainText(), QStringLiteral("[["));
    EXPECT_EQ(child<QPlainTextEdit>(*window, "Text2")->toPlainText(), QStringLiteral("]]"));
    EXPECT_EQ(child<QLineEdit>(*window, "Text5")->text(), QStringLiteral("gone"));
    EXPECT_TRUE(child<QCheckBox>(*window, "Check10")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*window, "Check2")->isChecked());
    // An emptied folder stays empty: the desktop applies only to a missing key.
    EXPECT_TRUE(child<QLineEdit>(*window, "Text3")->text().isEmpty());
    EXPECT_EQ(settings->read("Snapshot"), snapshot);
    EXPECT_TRUE(dialogs.reports.empty());
}

TEST_F(MainWindowTest, RowsAreNotRemovedWhileBusy) {
    auto window = makeWindow();
    // Five rows. selectRow counts from 1, so row 3 is "c".
    for (const char* r : {"a", "b", "c", "d", "e"})
        window->fileList().AppendListRow(r);
    FileListView* list = window->listView();
    QWidget* viewport = list->viewport();
    list->selectRow(3);

    // The three ways to take rows off: Delete on the selected row, a double-click on row 3, and
    // Clear List.
    const auto tryEverything = [&] {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(*window, 3));
        click(*window, "PushButton7");
    };
    // A busy pointer alone blocks all three.
    window->setPointer(Pointer::Busy);
    tryEverything();
    EXPECT_EQ(window->fileList().rowCount(), 5u);
    window->setPointer(Pointer::Default);
    // So does a run in progress with the pointer at Default.
    window->fileList().setRunInProgress(true);
    tryEverything();
    EXPECT_EQ(window->fileList().rowCount(), 5u);
    window->fileList().setRunInProgress(false);

    // Idle: Delete removes the selected row, a double-click the clicked one.
    list->selectRow(3);
    // Delete removes "c", the selected row 3.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(window->fileList().rows(), (Rows{"a", "b", "d", "e"}));
    // Backspace removes nothing.
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(window->fileList().rowCount(), 4u);
    // A double-click on row 1 removes "a", and the view follows the model: "b" becomes its first
    // item.
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(*window, 1));
    EXPECT_EQ(window->fileList().rows(), (Rows{"b", "d", "e"}));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("b"));
    // Clear List empties both the model and the view.
    click(*window, "PushButton7");
    EXPECT_EQ(window->fileList().rowCount(), 0u);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // On an empty list nothing happens.
    QTest::keyClick(list, Qt::Key_Delete);
    // A Delete on the empty list raises no error report.
    EXPECT_TRUE(dialogs.reports.empty());
}

TEST_F(MainWindowTest, PointerFollowsTheHoverRulesButBusyStays) {
    // A hover is a plain move with no button, sent at (3, 3) inside each control.
    auto window = makeWindow();
    const auto hover = [&](const char* name) {
        sendMouse(child<QWidget>(*window, name), QEvent::MouseMove, QPoint(3, 3), Qt::NoButton);
    };
    // The button brings the Custom pointer, the frame brings Default back, and the check box
    // brings Custom again.
    hover("PushButton1");
    EXPECT_EQ(window->pointer(), Pointer::Custom);
    hover("Frame3");
    EXPECT_EQ(window->pointer(), Pointer::Default);
    hover("Check2");
    EXPECT_EQ(window->pointer(), Pointer::Custom);
    hover("Check10");
    // Only the pointer after the last of these three moves is checked.
    hover("Text5");
    hover("Label5");
    EXPECT_EQ(window->pointer(), Pointer::Custom);
    // Busy stays through moves over a button, a frame and the list, and the window shows the wait
    // cursor.
    window->setPointer(Pointer::Busy);
    hover("PushButton8");
    hover("Frame1");
    sendMouse(window->listView()->viewport(), QEvent::MouseMove, QPoint(3, 3), Qt::NoButton);
    EXPECT_EQ(window->pointer(), Pointer::Busy);
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
}

TEST_F(MainWindowTest, DraggingARowCarriesItOverSeveralRows) {
    auto window = makeWindow();
    for (const char* r : {"a", "b", "c", "d", "e"})
        window->fileList().AppendListRow(r);
    QWidget* viewport = window->listView()->viewport();
    // The press on row 1 already puts the drag cursor on the viewport.
    sendMouse(viewport, QEvent::MouseButtonPress, rowCentre(*window, 1), Qt::LeftButton);
    EXPECT_EQ(viewport->cursor().shape(), Qt::DragMoveCursor);
    // Each move over the next row carries "a" one place further; over row 4 it stands between "d"
    // and "e".
    for (std::size_t row : {1u, 2u, 3u, 4u}) {
        sendMouse(viewport, QEvent::MouseMove, rowCentre(*window, row), Qt::LeftButton);
    }
    sendMouse(viewport, QEvent::MouseButtonRelease, rowCentre(*window, 4), Qt::NoButton);
    // The carried row stays selected at its new place, and the view's fourth item shows it.
    EXPECT_EQ(window->fileList().rows(), (Rows{"b", "c", "d", "a", "e"}));
    EXPECT_EQ(window->listView()->selectedRow(), 4u);
    EXPECT_EQ(window->listView()->topLevelItem(3)->text(0), QStringLiteral("a"));
    // The release ends the carry and the arrow comes back.
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
    // Released: moving over the rows changes nothing.
    sendMouse(viewport, QEvent::MouseMove, rowCentre(*window, 5), Qt::NoButton);
    EXPECT_EQ(window->fileList().rows(), (Rows{"b", "c", "d", "a", "e"}));
}

TEST_F(MainWindowTest, SampleButtonAddsTheSamplesOnceAndSetsTheMarkers) {
    auto window = makeWindow();
    // The first click answers No to the question about opening the samples' folder, and the second
    // answers Yes.
    dialogs.yesNoAnswers = {false, true};
    // Adds the three files found in app/Samples. Their order is not checked, hence the sort.
    click(*window, "PushButton3");
    ASSERT_EQ(window->fileList().rowCount(), 3u);
    Rows rows = window->fileList().rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Rows{dir.at("app/Samples/one.txt"), dir.at("app/Samples/three.txt"),
                          dir.at("app/Samples/two.txt")}));
    // No means no folder was opened.
    EXPECT_TRUE(shell.openedFolders.empty());
    EXPECT_EQ(child<QPlainTextEdit>(*window, "Text1")->toPlainText(), QStringLiteral("<removeme>"));
    EXPECT_EQ(child<QPlainTextEdit>(*window, "Text2")->toPlainText(),
              QStringLiteral("</removeme>"));
    // The markers are stored as well as shown.
    EXPECT_EQ(settings->read("Text1"), "<removeme>");
    EXPECT_EQ(settings->read("Text2"), "</removeme>");

    // A second click asks again but adds no second copy of the samples. Its Yes opens the folder,
    // with a trailing slash.
    click(*window, "PushButton3");
    EXPECT_EQ(window->fileList().rowCount(), 3u);
    EXPECT_EQ(dialogs.questions,
              (Rows(2,
                    "Would you like this software to open the folder where these sample files "
                    "are stored (so that you can view them before working with them)?")));
    EXPECT_EQ(shell.openedFolders, (Rows{dir.at("app/Samples") + "/"}));
    EXPECT_TRUE(dialogs.reports.empty());

    // The samples run as they are.
    child<QLineEdit>(*window, "Text3")->setText(QString::fromStdString(dir.at("out")));
    dialogs.messages.clear();
    click(*window, "PushButton8");
    // Markers are kept by default, so only the text between them goes.
    EXPECT_EQ(ReadFile(dir.at("out/two.txt")), "c<removeme></removeme>d");
    EXPECT_EQ(dialogs.messages, (Rows{"Done. The files have been modified."}));
}

TEST_F(MainWindowTest, HelpShowsTheWorkedExample) {
    auto window = makeWindow();
    click(*window, "PushButton2");
    // Lines are broken with bare \r, and blank lines are written as \r\r.
    const std::string expected =
        "If one of the files has this for content:\r\r"
        "The rain in Spain falls mainly on the plain.\r\r"
        "and your input is: \r"
        "p\r"
        "n\r\r"
        "then contents between p and n will be deleted.\r\r"
        "So the results will be\r\r"
        "The rain in S falls mainly on the .";
    ASSERT_EQ(dialogs.messages, (Rows{expected}));
    const QStringList lines = QString::fromStdString(dialogs.messages[0]).split(QLatin1Char('\r'));
    // Split on \r, the text gives 13 lines, 5 of them the empty lines between paragraphs.
    EXPECT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.count(QString()), 5);
}

}  // namespace
}  // namespace cleftwise

namespace cleftwise {
namespace {

TEST_F(MainWindowTest, IndeterminateRemoveMarkersBoxLeavesEveryPieceUntilClicked) {
    // The stored value "2" loads the box in its third state.
    settings->write("Check10", "2");
    auto window = makeWindow();
    auto* removeMarkersBox = child<QCheckBox>(*window, "Check10");
    EXPECT_EQ(removeMarkersBox->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(dialogs.reports.empty());
    const std::string in = dir.write("in/a.txt", "x<removeme>keep</removeme>y");
    // With the box in its third state the run changes nothing: the result keeps the markers and
    // "keep" between them.
    prepareRun(*window, {in}, dir.at("out"), "<removeme>", "</removeme>");
    click(*window, "PushButton8");
    EXPECT_EQ(ReadFile(dir.at("out/a.txt")), "x<removeme>keep</removeme>y");
    // A click takes the box out of the third state for good.
    QTest::mouseClick(removeMarkersBox, Qt::LeftButton, {},
                      QPoint(6, removeMarkersBox->height() / 2));
    // The click moves the box from the third state to Checked, stored as "1"; the next click moves
    // it to Unchecked, not back to the third state.
    EXPECT_EQ(removeMarkersBox->checkState(), Qt::Checked);
    EXPECT_EQ(settings->read("Check10"), "1");
    QTest::mouseClick(removeMarkersBox, Qt::LeftButton, {},
                      QPoint(6, removeMarkersBox->height() / 2));
    EXPECT_EQ(removeMarkersBox->checkState(), Qt::Unchecked);
}

TEST_F(MainWindowTest, AddFilesTakesOneOrManyAndRefusesTooMany) {
    auto window = makeWindow();
    // Four scripted answers, taken one per click: a single path; a folder and two names joined by
    // NULs; a buffer too small; and an empty answer.
    FileOpenAnswer one;
    one.answer = "/data/only one.txt";
    FileOpenAnswer many;
    // The folder "/" with the names "a.txt" and "b.txt" gives "/a.txt" and "/b.txt", with no
    // doubled slash.
    many.answer = std::string("/") + '\0' + "a.txt" + '\0' + "b.txt";
    FileOpenAnswer tooMany;
    tooMany.bufferTooSmall = true;
    dialogs.fileAnswers = {one, many, tooMany, FileOpenAnswer{}};
    for (int i = 0; i < 4; ++i)
        click(*window, "PushButton1");
    // The too-small answer adds nothing and shows a message; the empty answer adds nothing and
    // says nothing.
    EXPECT_EQ(window->fileList().rows(), (Rows{"/data/only one.txt", "/a.txt", "/b.txt"}));
    ASSERT_EQ(dialogs.fileRequests.size(), 4u);
    // Only the first request's title is checked.
    EXPECT_EQ(dialogs.fileRequests[0].title, "Add File(s) - Hold Ctrl to select multiple files");
    EXPECT_EQ(dialogs.messages,
              Rows{"You've selected too many files to add.\r\rPlease try adding via the "
                   "\"Add All\" button."});
}

TEST_F(MainWindowTest, AddAllFilesInFolderRemembersExtensionAndFolder) {
    auto window = makeWindow();
    // a.TXT matches "txt" despite its case and b.doc does not. ~skip.txt is left out for its
    // leading ~, and sub/c.txt shows that the search goes into subfolders.
    dir.write("tree/a.TXT", "1");
    dir.write("tree/b.doc", "2");
    dir.write("tree/~skip.txt", "3");
    dir.write("tree/sub/c.txt", "4");
    const std::string tree = dir.at("tree");
    // First click: extension "txt", then the folder. Second click: an empty answer at the
    // extension, which cancels before the folder is asked for.
    dialogs.inputAnswers = {"txt", ""};
    dialogs.folderAnswers = {tree};
    click(*window, "PushButton5");
    EXPECT_EQ(window->fileList().rows(), (Rows{tree + "/a.TXT", tree + "/sub/c.txt"}));
    EXPECT_EQ(window->pointer(), Pointer::Default);
    // The second click proposes what was typed and chosen before; Cancel adds nothing.
    click(*window, "PushButton5");
    // Both proposals are "txt", because the first start's default and the typed extension agree.
    EXPECT_EQ(dialogs.inputDefaults, (Rows{"txt", "txt"}));
    // The folder dialog opened once, from an empty start.
    EXPECT_EQ(dialogs.folderStarts, Rows{""});
    // The chosen folder is kept under LastFolder, without a trailing slash.
    EXPECT_EQ(settings->read("LastFolder"), tree);
    EXPECT_EQ(window->fileList().rowCount(), 2u);
}

TEST_F(MainWindowTest, ResultsFolderButtonFillsTheFolderFieldWithOneSeparator) {
    auto window = makeWindow();
    auto* resultsFolderEdit = child<QLineEdit>(*window, "Text3");
    // Three answers: a folder, a cancel (empty), and the root.
    dialogs.folderAnswers = {dir.at("out"), "", "/"};
    click(*window, "PushButton4");
    // The field gets one trailing slash, while LastFolderDot keeps the folder without it.
    EXPECT_EQ(resultsFolderEdit->text().toStdString(), dir.at("out") + "/");
    EXPECT_EQ(settings->read("Text3"), dir.at("out") + "/");
    EXPECT_EQ(settings->read("LastFolderDot"), dir.at("out"));
    click(*window, "PushButton4");  // cancel
    EXPECT_EQ(resultsFolderEdit->text().toStdString(), dir.at("out") + "/");
    click(*window, "PushButton4");
    // The root already ends in a slash and stays "/", not "//".
    EXPECT_EQ(resultsFolderEdit->text().toStdString(), "/");
    // The first dialog starts empty; the later ones start at the last folder chosen.
    EXPECT_EQ(dialogs.folderStarts, (Rows{"", dir.at("out"), dir.at("out")}));
}

TEST_F(MainWindowTest, DroppedFilesAndFoldersArriveInOrderAndTextIsRefused) {
    auto window = makeWindow();
    QWidget* viewport = window->listView()->viewport();
    // A file whose name starts with ~ is added when dropped, unlike in the folder search.
    const std::string file = dir.write("drop/~single.txt", "x");
    dir.write("drop/folder/one.txt", "1");
    dir.write("drop/folder/deeper/two", "2");
    dir.write("drop/.hidden/three.txt", "3");
    // All three events go to the viewport's centre.
    const QPoint at = viewport->rect().center();

    // Enter, move and drop in turn, as a drag arrives. The result is whether the list took the
    // enter and the move; the drop's own acceptance is not looked at.
    auto drag = [&](QMimeData& data) {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return enter.isAccepted() && move.isAccepted();
    };

    QMimeData text;
    text.setText(QStringLiteral("just some text"));
    // Plain text is refused at the enter and adds no row.
    EXPECT_FALSE(drag(text));
    EXPECT_EQ(window->fileList().rowCount(), 0u);

    QMimeData files;
    // Drop order: a folder, a file, then a folder whose name starts with a dot.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.at("drop/folder"))),
                   QUrl::fromLocalFile(QString::fromStdString(file)),
                   QUrl::fromLocalFile(QString::fromStdString(dir.at("drop/.hidden")))});
    EXPECT_TRUE(drag(files));
    // The first folder's files, subfolders included, take its place, and the file follows. The
    // dotted folder comes in as its own path, not as its files.
    EXPECT_EQ(window->fileList().rows(),
              (Rows{dir.at("drop/folder/one.txt"), dir.at("drop/folder/deeper/two"), file,
                    dir.at("drop/.hidden")}));
}

TEST(QtDialogs, FileOpenAnswerFitsTheCapacityOrIsRefused) {
    const QStringList one{QStringLiteral("/data/a.txt")};
    // One path is answered as it is.
    EXPECT_EQ(BuildFileOpenAnswer(one, 30000).answer, "/data/a.txt");
    const QStringList three{QStringLiteral("/data/a.txt"), QStringLiteral("/data/bb.txt"),
                            QStringLiteral("/data/c.txt")};
    // Several paths give the common folder once, then each name, with a NUL between them.
    const std::string joined =
        std::string("/data") + '\0' + "a.txt" + '\0' + "bb.txt" + '\0' + "c.txt";
    // The dialog's buffer also holds the closing NUL: one more than the answer fits.
    const FileOpenAnswer fits = BuildFileOpenAnswer(three, joined.size() + 1);
    EXPECT_EQ(fits.answer, joined);
    EXPECT_FALSE(fits.bufferTooSmall);
    // joined.size() bytes leave no room for the closing NUL, so the answer is refused with no
    // partial answer.
    const FileOpenAnswer overflow = BuildFileOpenAnswer(three, joined.size());
    EXPECT_TRUE(overflow.bufferTooSmall);
    EXPECT_TRUE(overflow.answer.empty());
    // No paths give no answer.
    EXPECT_TRUE(BuildFileOpenAnswer({}, 30000).answer.empty());

    // Bare carriage returns show as line breaks.
    EXPECT_EQ(DisplayText("a\r\rb\r\nc"), QStringLiteral("a\n\nb\nc"));
}

}  // namespace
}  // namespace cleftwise

namespace cleftwise {
namespace {

// Names r01 to r09, then r10 onward. The zero makes string order match row order, so a sorted copy
// of the rows equals Numbered(12) again.
Rows Numbered(int count) {
    Rows rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back((i < 10 ? "r0" : "r") + std::to_string(i));
    return rows;
}

TEST_F(MainWindowTest, OnlyTheDeleteKeyRemovesTheSelectedRow) {
    // Qt's code of "." (also on the keypad) is 46, the Delete key's code in the
    // list's handler: keys must reach it by meaning.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool removes;
    } keys[] = {
        {"period", Qt::Key_Period, Qt::NoModifier, false},
        {"keypad period", Qt::Key_Period, Qt::KeypadModifier, false},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, false},
        {"insert", Qt::Key_Insert, Qt::NoModifier, false},
        {"letter", Qt::Key_D, Qt::NoModifier, false},
        {"delete", Qt::Key_Delete, Qt::NoModifier, true},
        {"keypad delete", Qt::Key_Delete, Qt::KeypadModifier, true},
    };
    // A new window per key, holding rows a, b and c with row 2 ("b") selected.
    for (const auto& k : keys) {
        auto window = makeWindow();
        for (const char* r : {"a", "b", "c"})
            window->fileList().AppendListRow(r);
        FileListView* list = window->listView();
        list->setFocus();
        list->selectRow(2);
        QTest::keyClick(list, k.key, k.modifiers);
        // Only Delete, plain or on the keypad, removes "b".
        const Rows left = k.removes ? Rows{"a", "c"} : Rows{"a", "b", "c"};
        EXPECT_EQ(window->fileList().rows(), left) << k.name;
    }
}

TEST_F(MainWindowTest, DoubleClickOnEmptySpaceRemovesTheSelectedRow) {
    auto window = makeWindow();
    // Shown, so the viewport has its real height and there is empty space below the three rows.
    show(*window);
    for (const char* r : {"a", "b", "c"})
        window->fileList().AppendListRow(r);
    FileListView* list = window->listView();
    QWidget* viewport = list->viewport();
    list->selectRow(2);
    // Three pixels above the viewport's bottom, in row 3's column; rowAt gives 0 where no row
    // lies.
    const QPoint below(rowCentre(*window, 3).x(), viewport->height() - 3);
    ASSERT_EQ(list->rowAt(below), 0u) << "the point must lie below the rows";
    // A double-click where no row lies removes the selected row 2, "b".
    doubleClick(viewport, below);
    EXPECT_EQ(window->fileList().rows(), (Rows{"a", "c"}));
    // Right of the column is empty space as well.
    list->selectRow(1);
    // Three pixels from the viewport's right edge, at row 1's height; the assert shows that this
    // point counts as no row.
    const QPoint right(viewport->width() - 3, rowCentre(*window, 1).y());
    ASSERT_EQ(list->rowAt(right), 0u);
    doubleClick(viewport, right);
    EXPECT_EQ(window->fileList().rows(), (Rows{"c"}));
}

TEST_F(MainWindowTest, ARowCarriedPastAnEdgeScrollsTheListOneRowPerMove) {
    auto window = makeWindow();
    // Wherever the window stands, only the list's own edges count.
    window->move(120, 310);
    show(*window);
    // Twelve rows, more than the list shows at once, so carrying a row past an edge has something
    // to scroll.
    const Rows rows = Numbered(12);
    for (const auto& r : rows)
        window->fileList().AppendListRow(r);
    FileListView* list = window->listView();
    QWidget* viewport = list->viewport();
    const auto rowOf = [&](const std::string& text) { return rowNumberOf(*window, text); };
    // A row counts as visible only when its whole rectangle lies within the viewport.
    const auto fullyVisible = [&](std::size_t row) {
        const QRect r = list->visualItemRect(list->topLevelItem(static_cast<int>(row - 1)));
        return viewport->rect().contains(r);
    };
    const int x = rowCentre(*window, 1).x();
    // Twenty pixels beyond each edge of the viewport, in the rows' column.
    const QPoint below(x, viewport->height() + 20);
    const QPoint above(x, -20);

    // The press on row 2 picks up r02. The first move below the edge carries it to some row past
    // 2, and the later moves are counted from there.
    sendMouse(viewport, QEvent::MouseButtonPress, rowCentre(*window, 2), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, below, Qt::LeftButton);
    const std::size_t first = rowOf("r02");
    ASSERT_GT(first, 2u);
    // Four more moves below: r02 moves one row per move, and the row under it is shown, so the
    // list has scrolled.
    for (std::size_t step = 1; step <= 4; ++step) {
        sendMouse(viewport, QEvent::MouseMove, below, Qt::LeftButton);
        EXPECT_EQ(rowOf("r02"), first + step);
        EXPECT_TRUE(fullyVisible(first + step + 1)) << "the next row down is shown";
    }
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    // The selection follows the carried row.
    EXPECT_EQ(list->selectedRow(), first + 4);

    // Back up past the top edge: onto the first row shown, then one row per
    // move until the first row.
    sendMouse(viewport, QEvent::MouseMove, above, Qt::LeftButton);
    std::size_t at = rowOf("r02");
    // The first move above lands r02 somewhere above where it was.
    ASSERT_LT(at, first + 4);
    // Twenty moves are more than enough to reach row 1 from the rows shown; once there, further
    // moves leave it at 1.
    for (int i = 0; i < 20; ++i) {
        sendMouse(viewport, QEvent::MouseMove, above, Qt::LeftButton);
        const std::size_t now = rowOf("r02");
        EXPECT_TRUE(now == at - 1 || (at == 1 && now == 1)) << at << " -> " << now;
        at = now;
        if (at > 1) {
            EXPECT_TRUE(fullyVisible(at - 1)) << "the next row up is shown";
        }
    }
    // Released above, with r02 first and the list scrolled back to the top.
    sendMouse(viewport, QEvent::MouseButtonRelease, above, Qt::NoButton);
    EXPECT_EQ(at, 1u);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // Rows were exchanged, never lost or doubled.
    Rows now = window->fileList().rows();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, rows);
}

}  // namespace
}  // namespace cleftwise

namespace cleftwise {
namespace {

// The room a control's caption needs and the room the control gives it.
struct CaptionRoom {
    // needed is the caption's size in the control's font, with the access-key ampersand not
    // counted; given is the room the style leaves for it.
    QSize needed, given;
};

// Asks the control's own style where its caption goes, by type: a push button's contents
// rectangle; a group box's label from its left offset on; a check box's contents beside its
// indicator. For anything else it compares the widget's size hint with its size.
CaptionRoom RoomFor(QWidget* w) {
    const QFontMetrics metrics = w->fontMetrics();
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // TextShowMnemonic measures "&Add Files" as the drawn "Add Files", with the ampersand
        // drawn as an underline.
        return {metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, button->text()),
                contents.size()};
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        // The label's rectangle depends on which sub-controls the option names, so both are set,
        // as for a drawn box.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        // The title is drawn from its left offset to the frame's right edge.
        return {metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, box->title()),
                QSize(box->width() - label.left(), label.height())};
    }
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect contents =
            box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return {metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, box->text()),
                contents.size()};
    }
    // A label asks for what its caption needs.
    return {w->sizeHint(), w->size()};
}

TEST_F(MainWindowTest, EveryCaptionFitsItsControl) {
    auto window = makeWindow();
    show(*window);
    int checked = 0;
    // Every named push button, check box, group box and label; unnamed ones are skipped.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool captioned = qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w) ||
                               qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w);
        if (!captioned || w->objectName().isEmpty())
            continue;
        ++checked;
        const CaptionRoom room = RoomFor(w);
        EXPECT_LE(room.needed.width(), room.given.width()) << w->objectName().toStdString();
        EXPECT_LE(room.needed.height(), room.given.height()) << w->objectName().toStdString();
    }
    // Sixteen in all: PushButton1 to 5, 7 and 8; Frame1 to Frame6; Check2 and Check10; and Label5.
    EXPECT_EQ(checked, 7 + 6 + 2 + 1);  // buttons, frames, check boxes, the label
    // The label ends before the replacement box begins.
    EXPECT_LT(child<QWidget>(*window, "Label5")->geometry().right(),
              child<QWidget>(*window, "Text5")->geometry().left());
}

TEST_F(MainWindowTest, ButtonsAndListUseTheirOwnFontSizes) {
    auto window = makeWindow();
    // All seven buttons use bold Arial at 11.25 points.
    for (const char* name : {"PushButton1", "PushButton2", "PushButton3", "PushButton4",
                             "PushButton5", "PushButton7", "PushButton8"}) {
        const QFont font = child<QWidget>(*window, name)->font();
        EXPECT_EQ(font.pointSizeF(), 11.25) << name;
        EXPECT_TRUE(font.bold()) << name;
        EXPECT_EQ(font.family(), QStringLiteral("Arial")) << name;
    }
    // The list and the other controls use bold at 9 points.
    const QFont list = window->listView()->font();
    EXPECT_EQ(list.pointSizeF(), 9.0);
    EXPECT_TRUE(list.bold());
    for (const char* name : {"Form1", "Text1", "Check10", "Label5", "Frame4"}) {
        QWidget* w = QString::fromLatin1(name) == QStringLiteral("Form1")
                         ? window.get()
                         : child<QWidget>(*window, name);
        EXPECT_EQ(w->font().pointSizeF(), 9.0) << name;
        EXPECT_TRUE(w->font().bold()) << name;
    }
}

TEST_F(MainWindowTest, TabKeyWalksTheDesignOrderFromTheListOnward) {
    auto window = makeWindow();
    show(*window);
    // Tab moves the focus only in the active window, hence the activation and the wait.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Fifteen stops: the fourteen controls, then the list again, so the cycle closes.
    const QStringList expected{
        QStringLiteral("ListView1"),   QStringLiteral("PushButton1"), QStringLiteral("PushButton5"),
        QStringLiteral("PushButton7"), QStringLiteral("PushButton8"), QStringLiteral("PushButton2"),
        QStringLiteral("PushButton3"), QStringLiteral("Text3"),       QStringLiteral("PushButton4"),
        QStringLiteral("Check2"),      QStringLiteral("Check10"),     QStringLiteral("Text5"),
        QStringLiteral("Text1"),       QStringLiteral("Text2"),       QStringLiteral("ListView1")};
    QStringList met;
    // Each Tab goes to whatever has the focus, and that widget's name is noted before the press.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "after " << i << " Tab presses";
        met << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(met, expected);
    // The Tab presses went to the focus, not into the fields.
    EXPECT_TRUE(child<QPlainTextEdit>(*window, "Text1")->toPlainText().isEmpty());
    EXPECT_TRUE(child<QPlainTextEdit>(*window, "Text2")->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, EachCheckBoxIsStoredAndRestoredOnItsOwn) {
    // Each box gets its own ini file, so the store holds nothing from the other box.
    for (const char* name : {"Check10", "Check2"}) {
        SCOPED_TRACE(name);
        const std::string ini = dir.at(std::string("boxes-") + name + ".ini");
        settings = std::make_unique<QtSettingsStore>(QString::fromStdString(ini));
        {
            auto window = makeWindow();
            auto* box = child<QCheckBox>(*window, name);
            // Clicked at x 6 and mid height, on the indicator; the tick is stored at once as "1".
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            ASSERT_TRUE(box->isChecked());
            EXPECT_EQ(settings->read(name), "1");
        }
        // The block's window is gone, so a new store on the same file stands for a restart.
        settings = std::make_unique<QtSettingsStore>(QString::fromStdString(ini));
        auto window = makeWindow();
        // Only the clicked box comes back ticked.
        for (const char* other : {"Check10", "Check2"}) {
            EXPECT_EQ(child<QCheckBox>(*window, other)->isChecked(),
                      std::string_view(other) == name)
                << other;
        }
        // Unticked again, it stays unticked at the next start.
        QTest::mouseClick(child<QCheckBox>(*window, name), Qt::LeftButton, {},
                          QPoint(6, child<QCheckBox>(*window, name)->height() / 2));
        // Unticking stores "0", and the next start shows the box unticked.
        EXPECT_EQ(settings->read(name), "0");
        settings = std::make_unique<QtSettingsStore>(QString::fromStdString(ini));
        auto again = makeWindow();
        EXPECT_FALSE(child<QCheckBox>(*again, name)->isChecked());
    }
}

}  // namespace
}  // namespace cleftwise

namespace cleftwise {
namespace {

TEST_F(MainWindowTest, HugeStoredFieldsAreCutSoTheWindowStaysUsable) {
    // A megabyte in a text box took most of a minute to lay out at start and
    // half a minute per key; ten megabytes never showed the window.
    const std::string huge(1 << 20, 'x');
    // One MiB in each of the four text keys.
    for (const char* key : {"Text1", "Text2", "Text5", "Text3"})
        settings->write(key, huge);
    auto window = makeWindow();
    show(*window);
    // Each field loads the first 65,536 characters, each an x of one byte in UTF-8.
    const QString full(65536, QLatin1Char('x'));
    auto* startMarkerEdit = child<QPlainTextEdit>(*window, "Text1");
    auto* replacementEdit = child<QLineEdit>(*window, "Text5");
    EXPECT_EQ(startMarkerEdit->toPlainText(), full);
    EXPECT_EQ(child<QPlainTextEdit>(*window, "Text2")->toPlainText(), full);
    EXPECT_EQ(replacementEdit->text(), full);
    EXPECT_EQ(child<QLineEdit>(*window, "Text3")->text(), full);
    // One report per cut field, each told by its step number, in this order.
    std::vector<int> steps;
    for (const auto& r : dialogs.reports)
        steps.push_back(r.step);
    EXPECT_EQ(steps, (std::vector<int>{128, 130, 132, 138}));
    // The cut text is written back to the store.
    EXPECT_EQ(settings->read("Text1"), std::string(65536, 'x'));

    // Full fields take no more, typed or pasted.
    startMarkerEdit->setFocus();
    // At the start of a full field, typed letters and Return add nothing.
    startMarkerEdit->moveCursor(QTextCursor::Start);
    QTest::keyClicks(startMarkerEdit, QStringLiteral("ab"));
    QTest::keyClick(startMarkerEdit, Qt::Key_Return);
    EXPECT_EQ(startMarkerEdit->toPlainText(), full);
    // Delete takes one x off, leaving room for one byte. So of the pasted "<<<" only the first "<"
    // goes in: 1 + 65,535 = 65,536.
    QTest::keyClick(startMarkerEdit, Qt::Key_Delete);
    QApplication::clipboard()->setText(QStringLiteral("<<<"));
    startMarkerEdit->paste();
    EXPECT_EQ(startMarkerEdit->toPlainText(), QStringLiteral("<") + full.left(65535));
    EXPECT_EQ(settings->read("Text1"), "<" + std::string(65535, 'x'));
    // The replacement line edit refuses typing when full as well.
    replacementEdit->setFocus();
    QTest::keyClicks(replacementEdit, QStringLiteral("ab"));
    EXPECT_EQ(replacementEdit->text(), full);
    // Emptied, the fields take text as ever.
    startMarkerEdit->clear();
    QTest::keyClicks(startMarkerEdit, QStringLiteral("[["));
    EXPECT_EQ(settings->read("Text1"), "[[");
}

TEST(FieldEdits, FittingStartCountsBytesAndKeepsCharactersWhole) {
    const QString e(QChar(0xE9));                                 // two bytes in UTF-8
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // four bytes, two units
    // A text, the room in UTF-8 bytes, and the longest start of the text that fits.
    struct Case {
        QString text;
        qsizetype room;
        QString start;
    };
    // "ééé" needs 6 bytes, so 5 bytes hold two. 40,000 é need 80,000 bytes, so 65,536 hold 32,768.
    // The emoji is one character of four bytes: 7 bytes hold one, 3 hold none, and a start never
    // ends between its two UTF-16 units.
    const Case cases[] = {
        {QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {QStringLiteral("abc"), 2, QStringLiteral("ab")},
        {QStringLiteral("abc"), 0, QString()},
        {e + e + e, 5, e + e},
        {QString(40000, QChar(0xE9)), 65536, QString(32768, QChar(0xE9))},
        {smile + smile, 7, smile},
        {smile, 3, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FittingStart(c.text, c.room), c.start) << c.text.size() << " in " << c.room;
    }
}

}  // namespace
}  // namespace cleftwise

#include <QContextMenuEvent>
#include <QMenu>

#include "app/preview_dialog.h"

namespace cleftwise {
namespace {

TEST_F(MainWindowTest, EscapeOrClosingDuringARunAsksToStopAfterTheCurrentFile) {
    // Two ways to ask for a stop during a run, each answered Yes or No.
    enum class Ask { Escape, Close };
    const struct {
        const char* name;
        Ask ask;
        bool yes;
    } cases[] = {
        {"Escape, Yes", Ask::Escape, true},
        {"Escape, No", Ask::Escape, false},
        {"close, Yes", Ask::Close, true},
        {"close, No", Ask::Close, false},
    };
    // Row 1 lacks the markers; its message comes after the file is done, and
    // the user asks to stop then: the question comes while row 2 waits.
    const std::string a = dir.write("in/a.txt", "flat");
    // b and c hold p...n, so a run that reaches them writes "xpny".
    const std::string b = dir.write("in/b.txt", "xp1ny");
    const std::string c = dir.write("in/c.txt", "xp2ny");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh out folder and recorder per case, so the files written and the questions asked
        // belong to this case.
        std::filesystem::remove_all(dir.at("out"));
        std::filesystem::create_directories(dir.at("out"));
        dialogs = RecordingDialogs();
        auto window = makeWindow();
        show(*window);
        prepareRun(*window, {a, b, c}, dir.at("out"), "p", "n");
        // The focus goes to the list, where Escape is sent.
        window->listView()->setFocus();

        QStringList captions;
        // Notes the caption at every message. At a's not-found message it either posts an Escape,
        // which the list handles once the callback has returned, or closes the window from inside
        // the callback.
        dialogs.onMessage = [&](const std::string& text) {
            captions << window->windowTitle();
            if (text != "String not found in: " + a)
                return;
            if (k.ask == Ask::Escape) {
                QCoreApplication::postEvent(
                    window->listView(),
                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            } else {
                window->close();
            }
        };
        // Notes the caption at every question and, at the first, sends a second Escape straight
        // into Text1.
        dialogs.onQuestion = [&](const std::string&) {
            captions << window->windowTitle();
            // A second Escape while the question is open asks nothing more
            // (sent once, so that a second question shows as one, not as
            // endless questions).
            if (dialogs.questions.size() > 1)
                return;
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(child<QPlainTextEdit>(*window, "Text1"), &again);
        };
        // The one answer, to "Stop after the current file?".
        dialogs.yesNoAnswers = {k.yes};
        click(*window, "PushButton8");

        // The second Escape asked nothing more.
        EXPECT_EQ(dialogs.questions, Rows{"Stop after the current file?"});
        // The caption counts files as "Cleftwise – n of 3".
        const QString first = QStringLiteral("Cleftwise \u2013 1 of 3");
        const QString second = QStringLiteral("Cleftwise \u2013 2 of 3");
        const QString last = QStringLiteral("Cleftwise \u2013 3 of 3");
        // a.txt, the file in hand, is written in every case, unchanged since it lacks the markers.
        EXPECT_EQ(ReadFile(dir.at("out/a.txt")), "flat");
        // Yes: the run stops after a, b and c are not written, and the outcome is Stopped.
        if (k.yes) {
            EXPECT_EQ(dialogs.messages,
                      (Rows{"String not found in: " + a, "Stopped. 1 of 3 files were done."}));
            // Once stopping, the caption no longer counts the files. The
            // summary (a file lacked the markers) comes after the run, unless
            // the window closes.
            // Beside "Stopped." the caption counts nothing.
            QStringList expected{first, k.ask == Ask::Escape ? second : first,
                                 QStringLiteral("Cleftwise")};
            if (k.ask == Ask::Escape)
                expected << QStringLiteral("Cleftwise");
            // With Escape, the posted key is handled after b's turn has begun, so the question
            // comes at "2 of 3"; a close asks during a's turn, at "1 of 3".
            EXPECT_EQ(captions, expected);
            EXPECT_FALSE(std::filesystem::exists(dir.at("out/b.txt")));
            EXPECT_FALSE(std::filesystem::exists(dir.at("out/c.txt")));
            EXPECT_EQ(window->lastRun().outcome, RunResult::Outcome::Stopped);
        } else {
            // No: the run goes on through b and c and ends Done.
            EXPECT_EQ(dialogs.messages,
                      (Rows{"String not found in: " + a, "Done. The files have been modified."}));
            EXPECT_EQ(captions,
                      (QStringList{first, k.ask == Ask::Escape ? second : first,
                                   QStringLiteral("Cleftwise"), QStringLiteral("Cleftwise")}));
            EXPECT_EQ(ReadFile(dir.at("out/b.txt")), "xpny");
            EXPECT_EQ(ReadFile(dir.at("out/c.txt")), "xpny");
            EXPECT_EQ(window->lastRun().outcome, RunResult::Outcome::Done);
        }
        // Whatever the answer, the run leaves the pointer, the run flag and the caption as they
        // were before it.
        EXPECT_EQ(window->pointer(), Pointer::Default);
        EXPECT_FALSE(window->fileList().runInProgress());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Cleftwise"));
        // Closing with Yes closes the window once the run has ended.
        EXPECT_EQ(window->isVisible(), !(k.ask == Ask::Close && k.yes));

        // After the run Escape asks nothing, and closing closes.
        dialogs.questions.clear();
        // With no run in progress, Escape asks nothing and a close closes at once.
        QTest::keyClick(window->listView(), Qt::Key_Escape);
        EXPECT_TRUE(dialogs.questions.empty());
        window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(dialogs.questions.empty());
    }
}

// The list's events as the view hands them on.
class ListEvents final : public FileListEvents {
public:
    std::vector<std::size_t> menuRows;
    int mouseDowns = 0;
    int itemClicks = 0;
    void listKeyDown(int) override {}
    void listDoubleClick() override {}
    void listMouseDown() override { ++mouseDowns; }
    void listItemClick() override { ++itemClicks; }
    void listMouseMove(std::size_t, int, VisibleSpan) override {}
    void listMouseUp() override {}
    void listDrop(const std::vector<std::string>&) override {}
    std::vector<bool> menuFromKeyboard;
    // Row 0 stands for no row, as on empty space.
    void listContextMenu(std::size_t row, const QPoint&, bool fromKeyboard) override {
        menuRows.push_back(row);
        menuFromKeyboard.push_back(fromKeyboard);
    }
};

TEST(FileListViewMenu, RightClickSelectsTheRowAndAsksForItsMenuWithoutMovingIt) {
    // A list without a window, to see just what the view itself reports.
    FileListView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const char* r : {"a", "b", "c"})
        view.rowAppended(0, r);
    // events is declared after view and so is destroyed before it; setEvents(nullptr) at the end
    // detaches it first.
    ListEvents events;
    view.setEvents(&events);
    QWidget* viewport = view.viewport();
    const QPoint row2 = view.visualItemRect(view.topLevelItem(1)).center();
    const QPoint empty(row2.x(), viewport->height() - 3);
    // A point below the three rows, where rowAt finds none.
    ASSERT_EQ(view.rowAt(empty), 0u);

    // A right press and release on row 2 select it without a mouse-down or an item click, so no
    // carry starts.
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, row2);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, row2);
    EXPECT_EQ(view.selectedRow(), 2u);
    // No row starts moving: the menu takes the release.
    EXPECT_EQ(events.mouseDowns, 0);
    EXPECT_EQ(events.itemClicks, 0);

    // Shift+F10 asks for the selected row's menu, as the Menu key does.
    QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
    // Shift+F10 asks for the selected row's menu, from the keyboard.
    EXPECT_EQ(events.menuRows, std::vector<std::size_t>{2});
    events.menuRows.clear();
    // A mouse menu request gives the row under the point: 2 on row 2, and 0 on empty space.
    for (const QPoint& at : {row2, empty}) {
        QContextMenuEvent mouse(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &mouse);
    }
    // From the keyboard the menu is the selected row's.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(viewport, &key);
    // The three events after the clear give rows 2, 0 and 2. The keyboard flags were not cleared
    // and still hold the Shift+F10 request: true, false, false, true.
    EXPECT_EQ(events.menuRows, (std::vector<std::size_t>{2, 0, 2}));
    EXPECT_EQ(events.menuFromKeyboard, (std::vector<bool>{true, false, false, true}));
    view.setEvents(nullptr);
}

TEST_F(MainWindowTest, RowMenuPreviewsRemovesAndOpensTheRowsFolder) {
    // Row 1's file holds "ap1nb" on its second line, for the preview. Row 2's file lies in in/sub,
    // for the folder item. Row 3 names no file.
    const std::string a = dir.write("in/a.txt", "same\nap1nb\n");
    const std::string b = dir.write("in/sub/b.txt", "b");
    auto window = makeWindow();
    prepareRun(*window, {a, b, "c"}, dir.at("out"), "p", "n");
    child<QLineEdit>(*window, "Text5")->setText(QStringLiteral("-"));

    // Empty space and rows the list does not hold have no menu.
    EXPECT_FALSE(window->rowMenu(0));
    EXPECT_FALSE(window->rowMenu(4));

    // Finds a menu item by objectName. A missing name fails without stopping the test and gives
    // null.
    const auto action = [](QMenu& menu, const char* name) {
        QAction* found = menu.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    // The menu for row 2 has three items, in this order, the first ending in an ellipsis.
    std::unique_ptr<QMenu> menu = window->rowMenu(2);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* act : menu->actions())
        texts << act->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Preview\u2026"), QStringLiteral("Remove"),
                                  QStringLiteral("Open containing folder")}));

    // Opens the folder of row 2's file, in/sub, with a trailing slash, and shows no message.
    action(*menu, "OpenFolderAction")->trigger();
    EXPECT_EQ(shell.openedFolders, Rows{dir.at("in/sub") + "/"});
    EXPECT_TRUE(dialogs.messages.empty());
    // A desktop without a file manager: the window says so and names the folder.
    shell.canOpenFolders = false;
    action(*menu, "OpenFolderAction")->trigger();
    EXPECT_EQ(dialogs.messages, Rows{"No program to open folders was found. The folder is:\r\r" +
                                     dir.at("in/sub") + "/"});
    // Back to a shell that opens folders, with no messages left over.
    dialogs.messages.clear();
    shell.canOpenFolders = true;

    // While a run works through the list, Remove is offered disabled and removes nothing.
    window->fileList().setRunInProgress(true);
    // A menu made during a run offers Remove disabled; triggered anyway, it leaves all three rows.
    std::unique_ptr<QMenu> busy = window->rowMenu(2);
    EXPECT_FALSE(action(*busy, "RemoveAction")->isEnabled());
    action(*busy, "RemoveAction")->trigger();
    EXPECT_EQ(window->fileList().rowCount(), 3u);
    window->fileList().setRunInProgress(false);

    // The earlier menu, made while idle, removes its row, in/sub/b.txt.
    action(*menu, "RemoveAction")->trigger();
    EXPECT_EQ(window->fileList().rows(), (Rows{a, "c"}));
    // A menu whose row has gone leaves the rows that are there alone.
    action(*menu, "RemoveAction")->trigger();
    // Row 2 is now "c", yet the second trigger leaves it: the menu acts on the file it was made
    // for, not on a position.
    EXPECT_EQ(window->fileList().rows(), (Rows{a, "c"}));

    // Preview on row 1 opens a dialog, found as a child of the window, that scans the file until
    // scanEnded.
    std::unique_ptr<QMenu> first = window->rowMenu(1);
    action(*first, "PreviewAction")->trigger();
    auto* preview = window->findChild<PreviewDialog*>(QStringLiteral("PreviewDialog"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->scanEnded(); }));
    // The window's markers and replacement at the time of the click.
    EXPECT_EQ(preview->findChild<QPlainTextEdit*>(QStringLiteral("PreviewAfter"))->toPlainText(),
              QStringLiteral("@@ line 1 @@\nsame\nap-nb"));
    // The preview writes nothing: out stays empty and the file keeps its text.
    EXPECT_TRUE(std::filesystem::is_empty(dir.at("out")));
    EXPECT_EQ(ReadFile(a), "same\nap1nb\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

// A file that arrives slowly (a pipe fed one line every 50 ms): while the run
// reads it, the window still answers Escape, and what is written stays the
// same.
TEST_F(MainWindowTest, ASlowFileLeavesTheWindowAnsweringEscape) {
    // A named pipe in place of in/slow.txt; reading it waits until the feeder writes.
    const std::string fifo = dir.at("in/slow.txt");
    std::filesystem::create_directories(dir.at("in"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Shared with the feeder thread: asked tells it to stop feeding, and fed tells the test that
    // the pipe was finished.
    std::atomic<bool> asked{false};
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        // fopen for writing blocks until the run opens the pipe for reading.
        std::FILE* out = std::fopen(fifo.c_str(), "w");
        if (!out)
            return;
        // Fed until the question comes, or for at most 5 s should it never come.
        for (int i = 0; i < 100 && !asked; ++i) {
            std::fprintf(out, "line %d <x>cut</x> end\n", i);
            std::fflush(out);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The last line is written however the loop ended; the close then gives the run its end of
        // file.
        std::fputs("last <x>cut</x>\n", out);
        fed = true;
        std::fclose(out);
    });
    auto window = makeWindow();
    show(*window);
    prepareRun(*window, {fifo}, dir.at("out"), "<x>", "</x>");
    bool askedWhileFeeding = false;
    // Notes whether the question came while the feeder was still writing.
    dialogs.onQuestion = [&](const std::string&) {
        askedWhileFeeding = !fed;
        asked = true;
    };
    // No: the run goes on and reads the pipe to its end.
    dialogs.yesNoAnswers = {false};
    // Meanwhile the user opens Help, then presses Escape.
    bool helpWhileFeeding = false;
    // 200 ms after the run starts, inside the run's own event processing, Help is clicked and
    // Escape pressed; both are answered only if the window handles events while it reads.
    QTimer::singleShot(200, window.get(), [&] {
        click(*window, "PushButton2");
        // HelpText() is the help message, so this shows that the Help button answered while the
        // pipe was still being fed.
        helpWhileFeeding = !fed && dialogs.messages == Rows{HelpText()};
        QTest::keyClick(window->listView(), Qt::Key_Escape);
    });
    // Returns when the run has ended, with the pipe read to its end.
    click(*window, "PushButton8");
    // The feeder closed the pipe before the run could end, so the join waits only for its last
    // steps.
    feeder.join();

    EXPECT_EQ(dialogs.questions, Rows{"Stop after the current file?"});
    EXPECT_TRUE(askedWhileFeeding);
    EXPECT_TRUE(helpWhileFeeding);
    EXPECT_EQ(dialogs.messages, (Rows{HelpText(), "Done. The files have been modified."}));
    const std::string written = ReadFile(dir.at("out/slow.txt"));
    EXPECT_EQ(written.substr(0, 20), "line 0 <x></x> end\nl");
    EXPECT_TRUE(written.ends_with("last <x></x>\n"));
    EXPECT_EQ(written.find("cut"), std::string::npos);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Cleftwise"));
}

// Every caption is readable under a dark palette as under a light one,
// measured from the pixels the window shows.
TEST_F(MainWindowTest, CaptionsKeepTheirContrastUnderDarkAndLightPalettes) {
    // The application palette is set per case and put back at the end.
    const QPalette original = QApplication::palette();
    const struct {
        const char* name;
        QPalette palette;
    } cases[] = {{"dark", DarkPalette()}, {"light", original}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);
        auto window = makeWindow();
        show(*window);
        // One picture of the shown window, in window coordinates, serves all nine captions.
        const QImage picture = window->grab().toImage();
        int measured = 0;
        // The six frames, the two check boxes and the label: every control with a caption drawn on
        // the window's background.
        for (const char* name : {"Frame1", "Frame2", "Frame3", "Frame4", "Frame5", "Frame6",
                                 "Check2", "Check10", "Label5"}) {
            auto* w = child<QWidget>(*window, name);
            // A label's caption fills its rectangle; for frames and check boxes it is narrowed
            // below.
            QRect caption = w->rect();
            if (auto* box = qobject_cast<QGroupBox*>(w)) {
                QStyleOptionGroupBox option;
                option.initFrom(box);
                option.text = box->title();
                option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
                // For a group box, the title's own rectangle as the style places it.
                caption = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, box);
            } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
                QStyleOptionButton option;
                option.initFrom(check);
                option.text = check->text();
                // For a check box, the text beside the indicator.
                caption =
                    check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
            }
            // The caption mapped into the picture's coordinates.
            const QRect onWindow(w->mapTo(window.get(), caption.topLeft()), caption.size());
            // 4.5:1 is the WCAG minimum for normal text. CaptionContrast takes the caption's
            // commonest colour as its background.
            EXPECT_GE(CaptionContrast(picture.copy(onWindow)), 4.5) << name;
            ++measured;
        }
        EXPECT_EQ(measured, 9);
    }
    // Later tests see the palette as it was.
    QApplication::setPalette(original);
}

// On a 1366x768 screen (a 40 px panel) at 100% to 200% scaling the window
// and its title bar fit the screen and every control can be scrolled into
// view; on a large screen the window keeps its design.
TEST_F(MainWindowTest, WindowFitsTheScreenAtEveryScaling) {
    // The small areas are 1366x768 less a 40 px panel, divided by the scaling: 1366 / 1.25 =
    // 1092.8 and 728 / 1.25 = 582.4 give 1093x582 at 125%. The panel-on-top case starts 40 / 1.5 ≈
    // 27 px down.
    const struct {
        const char* name;
        QRect available;  // in the window's own pixels
        bool design;
    } cases[] = {
        {"1920x1080 at 100%", QRect(0, 0, 1920, 1040), true},
        {"1366x768 at 100%", QRect(0, 0, 1366, 728), true},
        {"1366x768 at 125%", QRect(0, 0, 1093, 582), false},
        {"1366x768 at 150%", QRect(0, 0, 911, 485), false},
        {"1366x768 at 175%", QRect(0, 0, 781, 416), false},
        {"1366x768 at 200%", QRect(0, 0, 683, 364), false},
        {"panel on top, 150%", QRect(0, 27, 911, 485), false},
    };
    // The fourteen controls that must be reachable.
    const char* controls[] = {"PushButton2", "ListView1",   "PushButton1", "PushButton5",
                              "PushButton7", "PushButton3", "Text1",       "Text2",
                              "Check2",      "Check10",     "Text5",       "Text3",
                              "PushButton4", "PushButton8"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow();
        // Fitted before showing and again once shown.
        window->fitInto(c.available);
        show(*window);
        window->fitInto(c.available);
        // The title bar and borders the window system adds, at least.
        const QRect outer = window->frameGeometry().marginsAdded(
            window->frameGeometry() == window->geometry() ? QMargins(8, 32, 8, 8) : QMargins());
        // With no frame known, 8 px at the sides and bottom and 32 px at the top are added, so a
        // 536x647 window needs 552x687.
        EXPECT_TRUE(c.available.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        // Where the design fits, the window keeps 536x647, and Start Removing stays a direct child
        // at its design place.
        if (c.design) {
            EXPECT_EQ(window->size(), QSize(536, 647));
            EXPECT_EQ(child<QWidget>(*window, "PushButton8")->parentWidget(), window.get());
            EXPECT_EQ(child<QWidget>(*window, "PushButton8")->geometry(), QRect(8, 612, 520, 27));
        }
        auto* scroller = window->findChild<QScrollArea*>();
        // A scroll area appears exactly when the design does not fit.
        EXPECT_EQ(scroller == nullptr, c.design);
        for (const char* name : controls) {
            auto* w = child<QWidget>(*window, name);
            if (scroller) {
                // Scrolled as far as it takes to bring the control's far edge in.
                const QRect inside(w->mapTo(scroller->widget(), QPoint(0, 0)), w->size());
                const QSize view = scroller->viewport()->size();
                // A control whose right edge is at 527 in a 500-pixel-wide view scrolls to 28,
                // which brings that edge to the view's last pixel; negative values clamp to 0.
                scroller->horizontalScrollBar()->setValue(inside.right() + 1 - view.width());
                scroller->verticalScrollBar()->setValue(inside.bottom() + 1 - view.height());
            }
            // After scrolling, the control must lie wholly within the window.
            const QRect shown(w->mapTo(window.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(window->rect().contains(shown)) << name;
        }
        // Tab still walks the design order.
        window->listView()->setFocus();
        // Tab from the list reaches PushButton1 first, whether or not a scroll area sits between.
        QTest::keyClick(window->listView(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(*window, "PushButton1"));
    }
}

// Every button and field has its access key, underlined in its caption (or
// its frame's or label's): Alt and the letter presses the button, ticks the
// box or puts the focus in the field.
TEST_F(MainWindowTest, EveryButtonAndFieldHasAnAccessKey) {
    auto window = makeWindow();
    show(*window);
    // Alt shortcuts act only in the active window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Each access key, the control it reaches, and the caption that carries the "&". In "&..." the
    // first period is the key, pressed as Key_Period with Alt.
    const struct {
        Qt::Key key;
        const char* control;
        const char* caption;  // the caption that carries the key
    } keys[] = {
        {Qt::Key_H, "PushButton2", "&Help"},
        {Qt::Key_A, "PushButton1", "&Add Files"},
        {Qt::Key_I, "PushButton5", "Add All Files &In Folder"},
        {Qt::Key_C, "PushButton7", "&Clear List"},
        {Qt::Key_L, "PushButton3", "&Load Sample/Example Files"},
        {Qt::Key_X, "Text1", "Start with (&X)"},
        {Qt::Key_Y, "Text2", "End with (&Y)"},
        {Qt::Key_E, "Check2", "Add &enter after removing"},
        {Qt::Key_B, "Check10",
         "In addition to removing &between, remove 'Start with' and 'End with' also"},
        {Qt::Key_P, "Text5", "Instead of removing, re&place with this text:"},
        {Qt::Key_F, "Text3", "Save Results To This &Folder"},
        {Qt::Key_Period, "PushButton4", "&..."},
        {Qt::Key_R, "PushButton8", "Start &Removing"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.control);
        QWidget* control = child<QWidget>(*window, k.control);
        ASSERT_NE(control, nullptr);
        // The caption: the control's own, or its label's or frame's.
        QString caption;
        // The caption comes from the button itself, from Label5 when the control is its buddy
        // (Text5), or else from the frame around the control.
        if (auto* b = qobject_cast<QAbstractButton*>(control))
            caption = b->text();
        else if (auto* label = window->findChild<QLabel*>(QStringLiteral("Label5"));
                 label && label->buddy() == control)
            caption = label->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(control->parentWidget()))
            caption = frame->title();
        EXPECT_EQ(caption, QString::fromLatin1(k.caption));
        // Each key is pressed from the list, so a field's focus comes from the key and not from
        // before.
        window->listView()->setFocus();
        auto* button = qobject_cast<QAbstractButton*>(control);
        int clicks = 0;
        QMetaObject::Connection counted;
        // A button's clicks are counted through its clicked signal for this key only, then
        // disconnected.
        if (button)
            counted = QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        QTest::keyClick(window->listView(), k.key, Qt::AltModifier);
        if (button) {
            // Up to 2 s is allowed for the one click.
            EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 2000));
            QObject::disconnect(counted);
        } else {
            // A field takes the focus instead.
            EXPECT_EQ(QApplication::focusWidget(), control);
        }
    }
}

// The first focus is on the list, also when the controls scroll inside a
// window smaller than the design; from there Tab four times and Return press
// Start Removing, as in the design's order.
TEST_F(MainWindowTest, TheFirstFocusIsOnTheListAlsoWhenTheControlsScroll) {
    // Two rows to run. The results folder is set to a missing path, so the run stops at its folder
    // check with the rows untouched.
    const std::string a = dir.write("in/a.txt", "a");
    const std::string b = dir.write("in/b.txt", "b");
    // The design size fits the first area; the second forces the scroll area.
    for (const QRect available : {QRect(0, 0, 1366, 728), QRect(0, 0, 683, 364)}) {
        SCOPED_TRACE(available.width());
        dialogs = RecordingDialogs();
        auto window = makeWindow();
        window->fileList().AppendListRow(a);
        window->fileList().AppendListRow(b);
        window->setText(Field::ResultsFolder, dir.at("missing"));
        window->fitInto(available);
        show(*window);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The list holds the first focus in both cases.
        EXPECT_EQ(QApplication::focusWidget(), window->listView());
        // Four Tabs reach PushButton1, PushButton5, PushButton7, then PushButton8, Start Removing.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(*window, "PushButton8"));
        // Return presses it, and the folder message shows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(dialogs.messages, Rows{"Folder does not exist. Please select another folder."});
        EXPECT_EQ(window->fileList().rows(), (Rows{a, b}));
    }
}

// "Clear List" on a list of several files can be taken back at once with
// Ctrl+Z, the rows in their order in front of any added since; in a text
// field Ctrl+Z still undoes the field's own typing.
TEST_F(MainWindowTest, ClearingTheListCanBeUndone) {
    auto window = makeWindow();
    show(*window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Three rows, all removed at once by Clear List.
    const Rows rows{"/x/a.txt", "/x/b.txt", "/x/c.txt"};
    for (const std::string& r : rows)
        window->fileList().AppendListRow(r);
    click(*window, "PushButton7");
    EXPECT_TRUE(window->fileList().rows().empty());

    auto* replacement = child<QLineEdit>(*window, "Text5");
    replacement->setFocus();
    // Ctrl+Z in the field takes back the typed q and leaves the list empty.
    QTest::keyClick(replacement, Qt::Key_Q);
    QTest::keyClick(replacement, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(replacement->text(), QString());
    EXPECT_TRUE(window->fileList().rows().empty());

    // A row added after the clear stays behind the restored ones.
    window->fileList().AppendListRow("/x/later.txt");
    window->listView()->setFocus();
    // Ctrl+Z with the focus on the list brings the three rows back, in front of the later one.
    QTest::keyClick(window->listView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->fileList().rows(),
              (Rows{"/x/a.txt", "/x/b.txt", "/x/c.txt", "/x/later.txt"}));
    // Once only.
    QTest::keyClick(window->listView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->fileList().rows().size(), 4u);
}

// The row menu opened from the keyboard (Shift+F10 or the Menu key) has its
// first item, "Preview…", active: Return opens the preview.
TEST_F(MainWindowTest, TheRowMenuFromTheKeyboardHasItsFirstItemActive) {
    const std::string a = dir.write("in/a.txt", "ap1nb\n");
    for (const bool menuKey : {false, true}) {
        SCOPED_TRACE(menuKey ? "Menu key" : "Shift+F10");
        auto window = makeWindow();
        // One row, row 1, selected, with markers p and n.
        prepareRun(*window, {a}, dir.at("out"), "p", "n");
        show(*window);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        FileListView* list = window->listView();
        list->setFocus();
        list->selectRow(1);
        // Once the menu shows (and has had its turns), note its active item
        // and press Return.
        QString active;
        // A timer every 5 ms looks for the open menu and waits up to 20 turns for an active item.
        // It then notes that item, presses Return, and closes the menu if Return did not.
        QTimer look;
        int turns = 0;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || (!menu->activeAction() && ++turns < 20))
                return;
            look.stop();
            if (menu->activeAction())
                active = menu->activeAction()->objectName();
            QTest::keyClick(menu, Qt::Key_Return);
            if (menu->isVisible())
                menu->close();
        });
        look.start(5);
        // The Menu key arrives as a keyboard context menu event on the viewport, Shift+F10 as a
        // key press on the list.
        if (menuKey) {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            QApplication::sendEvent(list->viewport(), &key);
        } else {
            QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        }
        // The first item, PreviewAction, was active as the menu opened.
        EXPECT_EQ(active, QStringLiteral("PreviewAction"));
        // Return on it opened the preview, which is closed before the next case.
        auto* preview = window->findChild<PreviewDialog*>();
        ASSERT_NE(preview, nullptr);
        preview->close();
    }
}

// The marker sets of the last runs: each run that went past its checks puts
// its set first; Alt+Down in a marker field opens them with the first one
// active, Return fills the markers, the replacement and both options at
// once, and Delete takes a set off the list.
// How files without a byte-order mark are read: chosen from the menu of
// the Options' encoding button, shown on the button, kept in the settings
// for the next window, and given to the run: a Windows-1252 file's euro
// sign marks, and a UTF-16 file with its mark is read as text whatever the
// choice.
TEST_F(MainWindowTest, TheEncodingOfFilesWithoutAMarkIsChosenKeptAndUsed) {
    // Bytes a, 0x80, x, 0x80, b. Read as Windows-1252, each 0x80 is the euro sign, so with the
    // euro as both markers the x between them goes.
    const std::string latin = dir.write("in/latin.txt",
                                        "a\x80x\x80"
                                        "b");
    // The explicit length keeps the embedded NUL; a plain literal would stop at it.
    const std::string wide =
        dir.write("in/wide.txt", std::string("\xFF\xFE\xAC\x20x\0\xAC\x20", 8));
    {
        auto window = makeWindow();
        show(*window);
        auto* button = child<QToolButton>(*window, "EncodingButton");
        // At first start, files without a mark are read as bytes; Alt+O is the button's key from
        // "Enc&oding".
        EXPECT_EQ(button->text(), QStringLiteral("Enc&oding: bytes \u25BE"));
        EXPECT_FALSE(button->accessibleName().isEmpty());
        // Owned by the window, the timer goes with it. It waits for the popup, lists the encoding
        // items with " *" on the checked one, picks Windows-1252 and closes the menu.
        auto* look = new QTimer(window.get());
        QStringList items;
        QObject::connect(look, &QTimer::timeout, [&items, look] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            look->stop();
            for (QAction* item : menu->actions()) {
                if (item->objectName().startsWith(QStringLiteral("Encoding_")))
                    items << item->text() + (item->isChecked() ? QStringLiteral(" *") : QString());
            }
            menu->findChild<QAction*>(QStringLiteral("Encoding_WINDOWS-1252"))->trigger();
            menu->close();
        });
        look->start(5);
        // By its access key, from the keyboard alone.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->listView()->setFocus();
        // Alt+O opens the button's menu from the list, by keyboard alone.
        QTest::keyClick(window->listView(), Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !items.isEmpty(); }, 2000));
        // The first item, bytes as they are, was the checked one before the choice.
        EXPECT_EQ(items.join(QStringLiteral("|")),
                  QStringLiteral("Bytes as they are *|UTF-8|UTF-16 LE|UTF-16 BE|Windows-1252|"
                                 "ISO-8859-1"));
        EXPECT_EQ(button->text(), QStringLiteral("Enc&oding: Windows-1252 \u25BE"));
    }
    // Stored under Encoding by the time the first window is gone, and shown by the next window.
    EXPECT_EQ(settings->read("Encoding"), std::optional<std::string>("WINDOWS-1252"));
    auto window = makeWindow();
    EXPECT_EQ(child<QToolButton>(*window, "EncodingButton")->text(),
              QStringLiteral("Enc&oding: Windows-1252 \u25BE"));
    // The euro sign is given as both markers.
    prepareRun(*window, {latin, wide}, dir.at("out"), "\u20AC", "\u20AC");
    click(*window, "PushButton8");
    // latin.txt loses the x between its euro signs and keeps its other bytes; wide.txt keeps its
    // mark and its encoding and loses the two bytes of the x.
    EXPECT_EQ(test::ReadFile(dir.at("out/latin.txt")),
              "a\x80\x80"
              "b");
    EXPECT_EQ(test::ReadFile(dir.at("out/wide.txt")), std::string("\xFF\xFE\xAC\x20\xAC\x20", 6));

    // Each row's tooltip says how its file is read.
    show(*window);
    auto* list = child<QTreeWidget>(*window, "ListView1");
    // A tooltip event at the row's centre makes the list show its tip, which is read and hidden
    // again.
    const auto tipOf = [&](int row) {
        const QRect at = list->visualItemRect(list->topLevelItem(row));
        QHelpEvent help(QEvent::ToolTip, at.center(), list->viewport()->mapToGlobal(at.center()));
        QApplication::sendEvent(list->viewport(), &help);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    // Row 0 follows the chosen encoding, and row 1 follows its mark.
    EXPECT_TRUE(tipOf(0).endsWith(QStringLiteral("Read as WINDOWS-1252")))
        << tipOf(0).toStdString();
    EXPECT_TRUE(tipOf(1).endsWith(QStringLiteral("Read as UTF-16 LE (byte-order mark)")))
        << tipOf(1).toStdString();
}

TEST_F(MainWindowTest, RecentMarkerSetsAreFilledByRunsChosenByKeyAndRemoved) {
    // One file holding both sets' markers: <x>…</x> and [[…]].
    const std::string a = dir.write("in/a.txt", "a<x>cut</x>b [[1]]\n");
    auto window = makeWindow();
    show(*window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->fileList().AppendListRow(a);
    window->setText(Field::ResultsFolder, dir.at("out"));
    const struct {
        const char* start;
        const char* end;
        const char* replacement;
        int removeMarkers, lineBreak;
    } runs[] = {{"<x>", "</x>", "", 0, 0}, {"[[", "]]", "-", 1, 1}};
    for (const auto& r : runs) {
        window->setText(Field::StartMarker, r.start);
        window->setText(Field::EndMarker, r.end);
        window->setText(Field::Replacement, r.replacement);
        window->setCheckState(Field::RemoveMarkers, r.removeMarkers);
        window->setCheckState(Field::LineBreak, r.lineBreak);
        click(*window, "PushButton8");
    }
    // A run stopped by its checks is not remembered.
    window->setText(Field::EndMarker, "");
    click(*window, "PushButton8");
    // Newest first: the [[ set, then <x>.
    EXPECT_EQ(ReadRecentSets(*settings),
              (std::vector<MarkerSet>{{"[[", "]]", "-", 1, 1}, {"<x>", "</x>", "", 0, 0}}));
    auto* button = child<QWidget>(*window, "RecentSets");
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Recent marker sets"));

    // Alt+Down in the start marker field; Down to the second set, Return.
    const auto inMenu = [&](std::function<void(QMenu*)> act) {
        auto* look = new QTimer(window.get());
        int turns = 0;
        // act is held by copy, since the timer outlives this call.
        QObject::connect(look, &QTimer::timeout, [look, act, &turns] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || (!menu->activeAction() && ++turns < 20))
                return;
            look->stop();
            look->deleteLater();
            act(menu);
            if (menu->isVisible())
                menu->close();
        });
        look->start(5);
    };
    auto* startMarker = child<QPlainTextEdit>(*window, "Text1");
    startMarker->setFocus();
    QStringList items;
    QString first;
    // Notes the first active item and the sets' texts, then moves down to the second set and takes
    // it.
    inMenu([&](QMenu* menu) {
        first = menu->activeAction() ? menu->activeAction()->objectName() : QString();
        for (QAction* item : menu->actions()) {
            if (item->objectName().startsWith(QStringLiteral("RecentSet")))
                items << item->text();
        }
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Alt+Down in the start marker field opens the menu. The expectations after it rely on the
    // menu having shown and closed within this key press.
    QTest::keyClick(startMarker, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(first, QStringLiteral("RecentSet1"));
    // A set's text joins start and end with an ellipsis, adds an arrow and the replacement when
    // there is one, and names each option that is on; the <x> set has neither.
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("[[  \u2026  ]]  \u2192  -  (markers too)  (line break)"),
                           QStringLiteral("<x>  \u2026  </x>")}));
    // Return filled both markers, the replacement and both boxes from the second set.
    EXPECT_EQ(window->text(Field::StartMarker), "<x>");
    EXPECT_EQ(window->text(Field::EndMarker), "</x>");
    EXPECT_EQ(window->text(Field::Replacement), "");
    EXPECT_EQ(window->checkState(Field::RemoveMarkers), 0);
    EXPECT_EQ(window->checkState(Field::LineBreak), 0);
    // The fields' own keys hold what the set filled in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->hasUnwritten(); }));
    EXPECT_EQ(settings->read("Text2"), "</x>");

    // Delete on the highlighted set takes it off; the menu stays with the other.
    int left = -1;
    // Delete removes the highlighted set, the [[ one, and the menu stays open with one item
    // carrying recentIndex.
    inMenu([&](QMenu* menu) {
        QTest::keyClick(menu, Qt::Key_Delete);
        left = 0;
        for (QAction* item : menu->actions())
            left += item->property("recentIndex").isValid() ? 1 : 0;
    });
    // This time the menu is opened from Text2, the end marker field.
    QTest::keyClick(child<QPlainTextEdit>(*window, "Text2"), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(ReadRecentSets(*settings), (std::vector<MarkerSet>{{"<x>", "</x>", "", 0, 0}}));
}

// Return and Enter press the focused button as Space does.
TEST_F(MainWindowTest, ReturnPressesTheFocusedButton) {
    // Return, Enter and Space on the focused Help button each show the help.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        // A fresh recorder per key, so each key sees one message.
        dialogs = RecordingDialogs();
        auto window = makeWindow();
        show(*window);
        auto* help = child<QPushButton>(*window, "PushButton2");
        help->setFocus();
        QTest::keyClick(help, key);
        EXPECT_EQ(dialogs.messages, Rows{HelpText()});
    }
}

// The program's file arguments: every file is added, past what the file
// dialog could answer, and a folder adds the files in it as a drop does.
TEST_F(MainWindowTest, GivenFilesAndFoldersAreAddedAsDropped) {
    auto window = makeWindow();
    std::vector<std::string> given;
    Rows expected;
    // 2005 paths in many/, of which only file-0 is written; yet every path is added as given, in
    // order.
    for (int i = 0; i < 2005; ++i) {
        const std::string name = "many/file-" + std::to_string(i) + ".txt";
        given.push_back(dir.at(name));
        expected.push_back(dir.at(name));
    }
    dir.write("many/file-0.txt", "x");
    dir.write("folder/one.txt", "1");
    dir.write("folder/deeper/two.txt", "2");
    // A folder given last adds its files, subfolder included, after the others.
    given.push_back(dir.at("folder"));
    window->addGivenFiles(given);
    const Rows rows = window->fileList().rows();
    // The 2005 files and the folder's two.
    ASSERT_EQ(rows.size(), 2007u);
    EXPECT_EQ(Rows(rows.begin(), rows.begin() + 2005), expected);
    EXPECT_EQ(Rows(rows.begin() + 2005, rows.end()),
              (Rows{dir.at("folder/one.txt"), dir.at("folder/deeper/two.txt")}));
    EXPECT_TRUE(dialogs.messages.empty());
}

// An extension typed with its "*." or "." finds what the bare extension
// finds; it is stored as typed.
TEST_F(MainWindowTest, AddAllFilesInFolderTakesStarDotAndDotExtensions) {
    // a.txt and sub/c.TXT carry the extension. b.doc and d.xtxt do not, though "xtxt" ends in
    // "txt".
    dir.write("tree/a.txt", "1");
    dir.write("tree/b.doc", "2");
    dir.write("tree/sub/c.TXT", "3");
    dir.write("tree/d.xtxt", "4");
    const std::string tree = dir.at("tree");
    // "*.txt", ".txt" and "txt" find the same two files; "*." and "." leave no extension and find
    // none.
    const struct {
        const char* typed;
        Rows rows;
    } cases[] = {
        {"txt", {tree + "/a.txt", tree + "/sub/c.TXT"}},
        {"*.txt", {tree + "/a.txt", tree + "/sub/c.TXT"}},
        {".txt", {tree + "/a.txt", tree + "/sub/c.TXT"}},
        {"*.doc", {tree + "/b.doc"}},
        {"*.", {}},
        {".", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto window = makeWindow();
        dialogs.inputAnswers = {c.typed};
        dialogs.folderAnswers = {tree};
        click(*window, "PushButton5");
        EXPECT_EQ(window->fileList().rows(), c.rows);
        // The extension is stored as typed, so "*.txt" stays "*.txt".
        EXPECT_EQ(settings->read("Extension"), c.typed);
    }
}

// Pasted text past a field's 65,536 bytes is cut there, and the field says so.
TEST_F(MainWindowTest, APasteCutAtTheCapacityIsSaidAtTheField) {
    // The note the field shows as its tooltip after a cut paste.
    const QString note =
        QStringLiteral("This field holds at most 65,536 bytes: the text beyond them was left out.");
    // Text1 and Text2 are plain text edits, Text3 and Text5 line edits; the same paste handling is
    // expected of both kinds.
    for (const char* name : {"Text1", "Text2", "Text3", "Text5"}) {
        SCOPED_TRACE(name);
        auto window = makeWindow();
        show(*window);
        auto* field = child<QWidget>(*window, name);
        field->setFocus();
        // 30,000 bytes fit and leave the tooltip empty.
        QApplication::clipboard()->setText(QString(30000, QLatin1Char('s')));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(field->toolTip().isEmpty()) << "a paste that fits says nothing";
        // 100,000 more are pasted after them: 35,536 go in, the field reaches 65,536 bytes, and
        // the note appears.
        QApplication::clipboard()->setText(QString(100000, QLatin1Char('p')));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // Maps the field's name to its Field: Text1 start marker, Text2 end marker, Text3 results
        // folder, Text5 replacement.
        EXPECT_EQ(window
                      ->text(name == std::string("Text1")   ? Field::StartMarker
                             : name == std::string("Text2") ? Field::EndMarker
                             : name == std::string("Text3") ? Field::ResultsFolder
                                                            : Field::Replacement)
                      .size(),
                  65536u);
        EXPECT_EQ(field->toolTip(), note);
    }
}

// Typing into a field stores every change, but the settings file is
// rewritten once the typing pauses, not at every key.
TEST_F(MainWindowTest, TypingRewritesTheSettingsFileOnceItPauses) {
    auto window = makeWindow();
    show(*window);
    auto* startMarkerEdit = child<QPlainTextEdit>(*window, "Text1");
    // A long value first; the wait lets its write finish before the count starts.
    startMarkerEdit->setPlainText(QString(60000, QLatin1Char('k')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->hasUnwritten(); }));
    const std::size_t before = settings->fileWrites();
    startMarkerEdit->moveCursor(QTextCursor::End);
    // A hundred keys, each stored at once and read back whole below.
    QTest::keyClicks(startMarkerEdit, QString(100, QLatin1Char('t')));
    EXPECT_EQ(settings->read("Text1"), std::string(60000, 'k') + std::string(100, 't'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->hasUnwritten(); }));
    // At most two rewrites of the file for the hundred keys, and the file holds the typed text.
    EXPECT_LE(settings->fileWrites() - before, 2u);
    EXPECT_NE(ReadFile(dir.at("user.ini")).find(std::string(100, 't')), std::string::npos);
}

// Typing at one key every 100 ms, slower than a burst but well within the
// pause, writes the settings file once, after the last key: the pause is
// counted from the last change, not from the first since the last write.
TEST_F(MainWindowTest, SteadyTypingWritesTheSettingsOnceAfterTheLastKey) {
    auto window = makeWindow();
    show(*window);
    auto* startMarkerEdit = child<QPlainTextEdit>(*window, "Text1");
    startMarkerEdit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->hasUnwritten(); }));
    // A busy machine that holds the test longer than the pause between two
    // keys makes a pause of its own; such a try does not count.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Counts the store's file writes over fifteen keys 100 ms apart, and the longest gap
        // between two keys.
        const std::size_t before = settings->fileWrites();
        std::size_t writesWhileTyping = 0;
        qint64 longestGap = 0;
        QElapsedTimer gap;
        gap.start();
        for (int i = 0; i < 15; ++i) {
            QTest::keyClick(startMarkerEdit, Qt::Key_K);
            // restart returns the time since the last key and starts timing again.
            longestGap = std::max(longestGap, gap.restart());
            QTest::qWait(100);
        }
        writesWhileTyping = settings->fileWrites() - before;
        // The gap after the last key counts too.
        longestGap = std::max(longestGap, gap.elapsed());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->hasUnwritten(); }, 5000));
        // A gap of 250 ms or more drops the try, since the test could not then tell a pause it
        // made itself from one made by the typing.
        if (longestGap >= 250)
            continue;
        // No write while typing, and one after the last key.
        EXPECT_EQ(writesWhileTyping, 0u);
        EXPECT_EQ(settings->fileWrites() - before, 1u);
        return;
    }
    // Three held tries end the test as skipped, not failed.
    GTEST_SKIP() << "the machine held the test longer than the pause at every try";
}

// A row carried slowly down to the list's bottom edge and held there goes on
// down, the list scrolling with it, until the button is let go.
TEST_F(MainWindowTest, ARowHeldAtTheEdgeKeepsScrollingTheList) {
    auto window = makeWindow();
    show(*window);
    const Rows rows = Numbered(12);
    for (const auto& r : rows)
        window->fileList().AppendListRow(r);
    FileListView* list = window->listView();
    QWidget* viewport = list->viewport();
    const auto rowOf = [&](const std::string& text) { return rowNumberOf(*window, text); };
    // The press at row 2's centre picks up r02.
    const QPoint start = rowCentre(*window, 2);
    sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Two pixels at a time, down to the last pixel of the list.
    for (int y = start.y(); y <= viewport->height() - 1; y += 2)
        sendMouse(viewport, QEvent::MouseMove, QPoint(start.x(), y), Qt::LeftButton);
    // A last move exactly on the viewport's bottom pixel.
    sendMouse(viewport, QEvent::MouseMove, QPoint(start.x(), viewport->height() - 1),
              Qt::LeftButton);
    // Where the moves alone left r02, and how far the list had scrolled.
    const std::size_t reached = rowOf("r02");
    const int scrolled = list->verticalScrollBar()->value();
    // The assert shows that the moves left r02 short of the last two rows, so any further progress
    // comes from holding.
    ASSERT_LT(reached, rows.size() - 2) << "the moves alone stop at the last rows shown";
    // Held there: the row goes on to the end of the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf("r02") == rows.size(); }, 5000))
        << reached << " -> " << rowOf("r02");
    // The list scrolled further while it carried the row.
    EXPECT_GT(list->verticalScrollBar()->value(), scrolled);
    sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(start.x(), viewport->height() - 1),
              Qt::NoButton);
    // Let go: back up by moves alone, and nothing goes on by itself.
    sendMouse(viewport, QEvent::MouseButtonPress, rowCentre(*window, rowOf("r05")), Qt::LeftButton);
    // A press, a move and a release on the same point move nothing.
    sendMouse(viewport, QEvent::MouseMove, rowCentre(*window, rowOf("r05")), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, rowCentre(*window, rowOf("r05")), Qt::NoButton);
    const Rows after = window->fileList().rows();
    // Three carry ticks pass with nothing held, and the rows stay as they were.
    QTest::qWait(3 * FileListView::kCarryTickMs);
    EXPECT_EQ(window->fileList().rows(), after);
}

// A screen reader names and describes every control that takes the focus.
TEST_F(MainWindowTest, EveryControlHasAnAccessibleNameAndDescription) {
    auto window = makeWindow();
    show(*window);
    int controls = 0;
    // Only controls that take focus and whose names are PushButton, Text, Check or ListView
    // followed by digits.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() ||
            !w->objectName().contains(QRegularExpression(QStringLiteral("^(PushButton|Text|"
                                                                        "Check|ListView)\\d+$"))))
            continue;
        ++controls;
        // The interface Qt gives screen readers for the widget.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(spoken, nullptr) << w->objectName().toStdString();
        EXPECT_FALSE(spoken->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
        EXPECT_FALSE(spoken->text(QAccessible::Description).isEmpty())
            << w->objectName().toStdString();
    }
    // Seven buttons; Text1, Text2, Text3 and Text5; Check2 and Check10; and ListView1.
    EXPECT_EQ(controls, 14);
    // The frames around the two markers are told apart by their captions.
    for (const auto& [frame, name] :
         {std::pair{"Frame5", "Start with (X)"}, std::pair{"Frame6", "End with (Y)"}}) {
        QAccessibleInterface* spoken =
            QAccessible::queryAccessibleInterface(child<QWidget>(*window, frame));
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), QString::fromLatin1(name)) << frame;
    }
    // The "..." button has a spoken name of its own.
    EXPECT_EQ(child<QWidget>(*window, "PushButton4")->accessibleName(),
              QStringLiteral("Choose results folder"));
}

// "String not found in: " offers to show no more of itself during the run:
// left unticked, every box comes as before; ticked, the run goes on without
// them and names the rest in one list before "Done".
TEST_F(MainWindowTest, NotFoundBoxesCanBeSilencedForTheRun) {
    Rows files, lacking;
    // Twelve files. Those with i % 3 == 1 (1, 4, 7 and 10) are flat, so four lack the markers.
    for (int i = 0; i < 12; ++i) {
        const bool flat = i % 3 == 1;
        const std::string name = "in/f" + std::to_string(i) + ".txt";
        files.push_back(dir.write(name, flat ? "flat\n" : "a<x>cut</x>b\n"));
        if (flat)
            lacking.push_back(files.back());
    }
    // The offer's text, shown with each not-found message until ticked.
    const std::string kOffer = "Don't show this again during this run";
    // After "Done", the summary of a run with files that lack the markers:
    // each file counted once.
    const std::string kSummary =
        "Not every file went as asked.\r\rChanged: 8\rUnchanged: 0\rWithout the markers: "
        "4\rFailed: 0";
    // The results of the unticked and ticked runs, compared at the end.
    std::map<std::string, std::string> written[2];
    for (const bool tick : {false, true}) {
        SCOPED_TRACE(tick);
        Rows shown;
        // tick answers the first offer.
        auto window = windowForRun(files, tick, shown);
        click(*window, "PushButton8");

        if (tick) {
            // Ticked at the first offer: one offer and one not-found message.
            EXPECT_EQ(dialogs.optOuts, Rows{kOffer});
            // The run ends with its last message and the summary, which
            // names every file without the markers once.
            EXPECT_EQ(shown, (Rows{"String not found in: " + lacking[0],
                                   "Done. The files have been modified.", kSummary}));
        } else {
            // Unticked: the offer comes with each of the four messages.
            EXPECT_EQ(dialogs.optOuts, Rows(4, kOffer));
            Rows expected;
            for (const auto& f : lacking)
                expected.push_back("String not found in: " + f);
            expected.push_back("Done. The files have been modified.");
            expected.push_back(kSummary);
            EXPECT_EQ(shown, expected);
        }
        // One list box, twelve lines, naming every file with its outcome.
        ASSERT_EQ(dialogs.lists.size(), 1u);
        Rows named;
        for (const std::string& line : dialogs.lists[0].second) {
            // "Without the markers: " is 21 characters, so substr(21) leaves the path.
            if (line.starts_with("Without the markers: "))
                named.push_back(line.substr(21));
        }
        EXPECT_EQ(named, lacking);
        EXPECT_EQ(dialogs.lists[0].second.size(), 12u);
        EXPECT_EQ(window->lastRun().filesNotFound, 4u);
        for (const auto& entry : std::filesystem::directory_iterator(dir.at("out")))
            written[tick][entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    EXPECT_EQ(written[0].size(), 12u);
    // Ticking changes what is shown, not what is written.
    EXPECT_EQ(written[0], written[1]);
}

// A file that waits for its data (a FIFO whose writer writes nothing) does
// not hold the run: Escape or closing, answered Yes, gives it up at once,
// with nothing of it in the results folder, and the caption says that the
// run is stopping meanwhile.
TEST_F(MainWindowTest, AStopOrCloseGivesUpAFileThatWaitsForItsData) {
    const std::string a = dir.write("in/a.txt", "xp1ny");
    const std::string fifo = dir.at("in/fifo");
    const std::string c = dir.write("in/c.txt", "xp2ny");
    // The FIFO has no writer until the timer opens one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "close" : "Escape");
        std::filesystem::remove_all(dir.at("out"));
        std::filesystem::create_directories(dir.at("out"));
        dialogs = RecordingDialogs();
        auto window = makeWindow();
        show(*window);
        prepareRun(*window, {a, fifo, c}, dir.at("out"), "p", "n");
        QStringList captions;
        QObject::connect(window.get(), &QWidget::windowTitleChanged,
                         [&](const QString& t) { captions << t; });
        // A writer that writes nothing joins once the run has the FIFO open
        // for reading; then the user asks to stop.
        int writer = -1;
        // Every 10 ms, tries to open the write end without blocking. That fails until the run has
        // the FIFO open for reading, and then the stop is asked for.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
            // O_NONBLOCK makes the open fail rather than wait while no reader holds the FIFO.
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                return;
            watch.stop();
            if (byClosing) {
                window->close();
            } else {
                QCoreApplication::postEvent(
                    window->listView(),
                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            }
        });
        watch.start(10);
        // Should the stop not end the read, the writer leaves after 5 s and
        // the run goes on.
        dialogs.onQuestion = [&](const std::string&) {
            // Closing the writer gives the read an end of file.
            QTimer::singleShot(5000, window.get(), [&] {
                if (writer >= 0)
                    ::close(writer);
                writer = -1;
            });
        };
        // Yes to the stop.
        dialogs.yesNoAnswers = {true};
        click(*window, "PushButton8");
        // Closes the writer if the fallback has not already.
        if (writer >= 0)
            ::close(writer);

        EXPECT_EQ(dialogs.questions, Rows{"Stop after the current file?"});
        // One file done, the FIFO given up and c.txt never reached, with no error report for the
        // FIFO.
        EXPECT_EQ(dialogs.messages, Rows{"Stopped. 1 of 3 files were done."});
        EXPECT_TRUE(dialogs.reports.empty());
        // The caption shows a's turn, the FIFO's turn, stopping while the read is given up, then
        // idle.
        EXPECT_EQ(captions, (QStringList{QStringLiteral("Cleftwise \u2013 1 of 3"),
                                         QStringLiteral("Cleftwise \u2013 2 of 3"),
                                         QStringLiteral("Cleftwise \u2013 Stopping\u2026"),
                                         QStringLiteral("Cleftwise")}));
        Rows written;
        for (const auto& entry : std::filesystem::directory_iterator(dir.at("out")))
            written.push_back(entry.path().filename().string());
        // Only a.txt is in out.
        EXPECT_EQ(written, Rows{"a.txt"});
        EXPECT_EQ(ReadFile(dir.at("out/a.txt")), "xpny");
        EXPECT_EQ(window->lastRun().outcome, RunResult::Outcome::Stopped);
        EXPECT_EQ(window->lastRun().rowsDone, 1u);
        EXPECT_EQ(window->isVisible(), !byClosing);
    }
}

// Every error report of a run offers to show no more of them during the
// run, keeping its caption and text; ticked, the rest are listed once, one
// line each, before the run's last message.
TEST_F(MainWindowTest, ErrorReportsCanBeSilencedForTheRun) {
    Rows files, gone;
    for (int i = 0; i < 7; ++i) {
        const std::string name = "in/f" + std::to_string(i) + ".txt";
        // Files 0 and 4 exist; 1, 2, 3, 5 and 6 are paths never made.
        if (i == 0 || i == 4) {
            files.push_back(dir.write(name, "a<x>cut</x>b\n"));
        } else {
            files.push_back(dir.at(name));  // never made: it cannot be opened
            gone.push_back(files.back());
        }
    }
    const std::string kOffer = "Don't show this again during this run";
    for (const bool tick : {false, true}) {
        SCOPED_TRACE(tick);
        Rows order;
        auto window = windowForRun(files, tick, order);
        click(*window, "PushButton8");

        // The first report comes from the file conversion step and names the first missing file.
        ASSERT_FALSE(dialogs.reports.empty());
        EXPECT_EQ(dialogs.reports[0].location, std::string(location::kConvertFile));
        // rfind(x, 0) == 0 tests that the text begins with x.
        EXPECT_EQ(dialogs.reports[0].description.rfind("Cannot open " + gone[0] + ": ", 0), 0u);
        if (tick) {
            // Ticked at the first report: one offer and one report. Unticked: five of each.
            EXPECT_EQ(dialogs.optOuts, Rows{kOffer});
            EXPECT_EQ(dialogs.reports.size(), 1u);
        } else {
            EXPECT_EQ(dialogs.optOuts, Rows(5, kOffer));
            EXPECT_EQ(dialogs.reports.size(), 5u);
        }
        // The run's last message, then the summary alone: it names every
        // failed file once, with its error.
        EXPECT_EQ(order, (Rows{"Done. The files have been modified.",
                               "Not every file went as asked.\r\rChanged: 2\rUnchanged: 0\r"
                               "Without the markers: 0\rFailed: 5"}));
        ASSERT_EQ(dialogs.lists.size(), 1u);
        const Rows& lines = dialogs.lists[0].second;
        // Seven lines, the first five being the failures in list order.
        ASSERT_EQ(lines.size(), 7u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(lines[i].rfind("Failed: " + gone[i] + " (Cannot open " + gone[i] + ": ", 0),
                      0u)
                << lines[i];
        }
        // The two existing files are written as usual.
        EXPECT_EQ(ReadFile(dir.at("out/f0.txt")), "a<x></x>b\n");
        EXPECT_EQ(ReadFile(dir.at("out/f4.txt")), "a<x></x>b\n");
    }
}

// A run in which something did not go as asked still ends "Done. The files
// have been modified.", then one box counts and names what became of every
// file and offers to open the results folder; a run that went as asked
// shows no such box.
TEST_F(MainWindowTest, ARunThatDidNotGoAsAskedEndsWithASummary) {
    // ok changes, flat lacks the markers, and gone does not exist.
    const std::string ok = dir.write("in/ok.txt", "a<x>cut</x>b");
    const std::string flat = dir.write("in/flat.txt", "plain");
    const std::string gone = dir.at("in/gone.txt");  // never made
    const struct {
        const char* name;
        Rows files;
        // open answers the summary's offer to open the results folder.
        bool open;
    } cases[] = {
        {"all as asked", {ok}, false},
        {"lacking and failing, folder opened", {ok, flat, gone}, true},
        {"lacking and failing", {flat, gone, ok}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = RecordingDialogs();
        shell = RecordingShell();
        auto window = makeWindow();
        prepareRun(*window, c.files, dir.at("out"), "<x>", "</x>");
        Rows order;
        dialogs.onMessage = [&](const std::string& text) { order.push_back(text); };
        // The answer to the summary's action.
        dialogs.actionAnswers = {c.open};
        click(*window, "PushButton8");

        // One file that went as asked: just the final message, with no list and no folder opened.
        if (c.files.size() == 1) {
            EXPECT_EQ(order, Rows{"Done. The files have been modified."});
            EXPECT_TRUE(dialogs.lists.empty());
            EXPECT_TRUE(shell.openedFolders.empty());
            continue;
        }
        const std::string summary =
            "Not every file went as asked.\r\rChanged: 1\rUnchanged: 0\r"
            "Without the markers: 1\rFailed: 1";
        EXPECT_EQ(order, (Rows{"String not found in: " + flat,
                               "Done. The files have been modified.", summary}));
        // The summary offers one action.
        EXPECT_EQ(dialogs.actions, Rows{"Open results folder"});
        ASSERT_EQ(dialogs.lists.size(), 1u);
        // Failures first, then files without the markers, then changed ones, whatever their order
        // in the list, as the two orders of the cases show.
        const Rows& lines = dialogs.lists[0].second;
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("Failed: " + gone + " (Cannot open " + gone + ": ", 0), 0u)
            << lines[0];
        EXPECT_EQ(lines[1], "Without the markers: " + flat);
        EXPECT_EQ(lines[2], "Changed: " + ok);
        // Yes opens out, here without a trailing slash.
        EXPECT_EQ(shell.openedFolders, c.open ? Rows{dir.at("out")} : Rows{});
    }
}

// The summary counts each file once, in one class: a file without the
// markers is not also counted as changed, a file left as it was in place is
// unchanged, and a file listed twice is one file, not a failure.
TEST_F(MainWindowTest, TheSummaryCountsEachFileOnceInOneClass) {
    const std::string ok = dir.write("in/ok.txt", "a<x>cut</x>b");
    const std::string ok2 = dir.write("in/ok2.txt", "c<x>cut</x>d");
    const std::string flat = dir.write("in/flat.txt", "plain");
    const std::string same = dir.write("in/same.txt", "a<x>y</x>b");
    const struct {
        const char* name;
        Rows files;
        bool inPlace;
        const char* replacement;
    } cases[] = {
        {"into a results folder", {ok, flat, ok2}, false, ""},
        {"a file listed twice", {ok, flat, ok, ok2, flat}, false, ""},
        {"in place, one result equal to its file", {ok, same, flat}, true, "<x>y</x>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The in-place case changes these files, so each case writes them again; dir.str().size()
        // + 1 cuts the temporary root and its slash off the path for write.
        for (const auto& [file, text] :
             {std::pair{ok, "a<x>cut</x>b"}, std::pair{ok2, "c<x>cut</x>d"},
              std::pair{same, "a<x>y</x>b"}})
            dir.write(file.substr(dir.str().size() + 1), text);
        dialogs = RecordingDialogs();
        auto window = makeWindow();
        // In place, the results folder is the files' own folder.
        prepareRun(*window, c.files, c.inPlace ? dir.at("in") : dir.at("out"), "<x>", "</x>");
        // With the markers removed too, "<x>cut</x>" becomes "<x>y</x>". ok.txt turns into
        // "a<x>y</x>b", and same.txt comes out as it was, so it counts as unchanged.
        window->setText(Field::Replacement, c.replacement);
        window->setCheckState(Field::RemoveMarkers, c.inPlace ? 1 : 0);
        // Only the in-place case asks this question.
        dialogs.yesNoAnswers = {true};  // results replace the files of the list
        Rows order;
        dialogs.onMessage = [&](const std::string& text) { order.push_back(text); };
        click(*window, "PushButton8");

        ASSERT_FALSE(order.empty());
        // The summary is the last message.
        const std::string summary = order.back();
        const std::string expected =
            c.inPlace ? "Not every file went as asked.\r\rChanged: 1\rUnchanged: 1\r"
                        "Without the markers: 1\rFailed: 0"
                      : "Not every file went as asked.\r\rChanged: 2\rUnchanged: 0\r"
                        "Without the markers: 1\rFailed: 0";
        EXPECT_EQ(summary, expected);
        ASSERT_EQ(dialogs.lists.size(), 1u);
        Rows lines = dialogs.lists[0].second;
        // Both sides are sorted, so the order of the list is not part of the check.
        std::sort(lines.begin(), lines.end());
        const Rows want =
            c.inPlace ? Rows{"Changed: " + ok, "Unchanged: " + same, "Without the markers: " + flat}
                      : Rows{"Changed: " + ok, "Changed: " + ok2, "Without the markers: " + flat};
        Rows sortedWant = want;
        std::sort(sortedWant.begin(), sortedWant.end());
        EXPECT_EQ(lines, sortedWant);
    }
}

// A file whose result waited to be put in place with others and could not
// be (another program appended to it meanwhile) is counted as failed, not
// also as changed.
std::string gHeldFile;
TEST_F(MainWindowTest, AFileNotPutInPlaceAfterItsRowCountsAsFailedOnly) {
    const std::string ok = dir.write("in/ok.txt", "a<x>cut</x>b");
    // Held in the global gHeldFile, so the hook's lambda reaches the path without capturing.
    gHeldFile = dir.write("in/late.txt", "c<x>cut</x>d");
    // The hook appends a line to late.txt before the results are put in place, so its result no
    // longer matches the file.
    gBeforeBatchSync = [] {
        std::FILE* f = std::fopen(gHeldFile.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("appended\n", f);
        std::fclose(f);
    };
    auto window = makeWindow();
    // The results folder is in, the files' own folder, so the results wait to be put in place.
    prepareRun(*window, {ok, gHeldFile}, dir.at("in"), "<x>", "</x>");
    dialogs.yesNoAnswers = {true};  // results replace the files of the list
    Rows order;
    dialogs.onMessage = [&](const std::string& text) { order.push_back(text); };
    click(*window, "PushButton8");
    // The hook is cleared so that no later test runs it.
    gBeforeBatchSync = nullptr;

    // late.txt keeps its text and the appended line, while ok.txt got its result.
    EXPECT_EQ(test::ReadFile(gHeldFile), "c<x>cut</x>dappended\n");
    EXPECT_EQ(test::ReadFile(ok), "a<x></x>b");
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(),
              "Not every file went as asked.\r\rChanged: 1\rUnchanged: 0\r"
              "Without the markers: 0\rFailed: 1");
    ASSERT_EQ(dialogs.lists.size(), 1u);
    Rows lines = dialogs.lists[0].second;
    ASSERT_EQ(lines.size(), 2u);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines[0], "Changed: " + ok);
    EXPECT_EQ(lines[1].rfind("Failed: " + gHeldFile + " (", 0), 0u) << lines[1];
}

// Every dialog of ours fits the available screen: the preview opened from
// the row menu is fitted into the screen as it shows, and each dialog, even
// on 1366x768 at 200%, stands frame and all on the screen with its buttons.
TEST_F(MainWindowTest, EveryDialogFitsTheAvailableScreen) {
    const std::string file = dir.write("in/a.txt", "a<x>cut</x>b\n");
    {
        // The preview opened from the row menu, on the real screen.
        auto window = makeWindow();
        show(*window);
        window->fileList().AppendListRow(file);
        window->setText(Field::StartMarker, "<x>");
        window->setText(Field::EndMarker, "</x>");
        auto menu = window->rowMenu(1);
        ASSERT_NE(menu, nullptr);
        menu->findChild<QAction*>(QStringLiteral("PreviewAction"))->trigger();
        auto* preview = window->findChild<PreviewDialog*>();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
        // The screen's area less its panels; the frame allowance stands for the title bar and
        // borders.
        const QRect available = preview->screen()->availableGeometry();
        const QRect outer = preview->geometry().marginsAdded(FrameAllowance(preview));
        EXPECT_TRUE(available.contains(outer)) << outer.width() << "x" << outer.height() << " on "
                                               << available.width() << "x" << available.height();
        preview->close();
    }
    const QRect small(0, 0, 683, 364);  // 1366x768 at 200%, a 40 px panel
    // A preview made on its own, with markers <x> and </x>.
    RemovalOptions options;
    options.start = "<x>";
    options.end = "</x>";
    auto previewDialog = std::make_unique<PreviewDialog>(file, options);
    auto fileDialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Add Files"));
    // Qt's own file dialog, so its size and buttons can be measured.
    fileDialog->setOption(QFileDialog::DontUseNativeDialog);
    const struct {
        const char* name;
        QDialog* dialog;
        QDialogButtonBox::StandardButton button;
    } cases[] = {
        {"preview", previewDialog.get(), QDialogButtonBox::Close},
        {"add files", fileDialog.get(), QDialogButtonBox::Cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog));
        // Fitted after showing; the events are then handled so the new geometry takes effect
        // before it is measured.
        FitWindowInto(c.dialog, small);
        QApplication::processEvents();
        const QRect outer = c.dialog->geometry().marginsAdded(FrameAllowance(c.dialog));
        EXPECT_TRUE(small.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        QPushButton* button = nullptr;
        // Looks in every button box for the dialog's Close or Cancel button.
        for (auto* box : c.dialog->findChildren<QDialogButtonBox*>()) {
            if (box->button(c.button))
                button = box->button(c.button);
        }
        ASSERT_NE(button, nullptr);
        const QRect shown(button->mapTo(c.dialog, QPoint(0, 0)), button->size());
        // The button lies within the dialog.
        EXPECT_TRUE(c.dialog->rect().contains(shown));
        c.dialog->close();
    }
}

// Every rewrite of the settings file is one of the store's own, once a pause:
// the settings library does not write the file between them on its own, key
// by key. A rewrite puts a new file in place or changes its time.
TEST_F(MainWindowTest, TheSettingsFileIsRewrittenOnlyOncePerPause) {
    auto window = makeWindow();
    show(*window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->hasUnwritten(); }));
    const std::string ini = dir.at("user.ini");
    // The file's inode and its modification time in nanoseconds: a new file put in place changes
    // the first, and a rewrite in place changes the second.
    const auto stamp = [&] {
        struct stat st {};
        ::stat(ini.c_str(), &st);
        return std::pair{st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    };
    auto* startMarkerEdit = child<QPlainTextEdit>(*window, "Text1");
    startMarkerEdit->setFocus();
    const std::size_t before = settings->fileWrites();
    auto last = stamp();
    std::size_t rewrites = 0;
    // Twenty keys, with the event loop turned after each, counting the changes seen in the file.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(startMarkerEdit, Qt::Key_K);
        QCoreApplication::processEvents();
        if (stamp() != last) {
            ++rewrites;
            last = stamp();
        }
    }
    EXPECT_EQ(settings->read("Text1"), std::string(20, 'k'));
    // The rewrites seen cannot outnumber the store's own writes.
    EXPECT_LE(rewrites, settings->fileWrites() - before);
    // The store's end writes what waits.
    window.reset();
    settings.reset();
    EXPECT_NE(ReadFile(ini).find("Text1=" + std::string(20, 'k')), std::string::npos);
}

}  // namespace
}  // namespace cleftwise
