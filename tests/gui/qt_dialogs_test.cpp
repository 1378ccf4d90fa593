// The Qt dialog layer driven through real dialogs: each test answers the
// modal box or file dialog that the call shows, as a user would.
#include "app/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "app/dialog_fit.h"
#include "app/main_window.h"
#include "engine/report.h"
#include "filelist/add_files.h"
#include "filelist/file_list.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

using test::TempDir;
using namespace std::string_literals;

// Calls answer with the next modal dialog of type D once it is shown, from
// the event loop that the dialog's exec() runs.
template <class D>
void WhenShown(std::function<void(D*)> answer) {
    // The timer is parented to qApp, so it outlives this call and keeps firing every 5 ms while
    // the caller's next call is blocked in the dialog's exec(). WhenShown must therefore be called
    // before the call that shows the dialog, because that call does not return until the dialog is
    // answered.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        // A modal widget of another type, or one not visible yet, is skipped, and the timer tries
        // again on its next tick.
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // The timer is stopped before answering so each WhenShown answers one dialog only.
        // deleteLater is used because this code runs inside the timer's own slot.
        timer->stop();
        timer->deleteLater();
        // This runs inside the dialog's exec() event loop. Closing the dialog here lets the call
        // under test return.
        answer(dialog);
    });
    timer->start(5);
}

// Lets the file dialog's model read a folder, until it lists count entries.
int ListedIn(QFileDialog* dialog, const QString& folder, int count) {
    // The file system model exists only as a child of Qt's own widget-based dialog. Without that
    // model the function returns -1, which fails any count a caller expects.
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model)
        return -1;
    // Asking the model for the folder's index starts its reading. Rows then arrive through events,
    // which is why the loop below pumps them.
    const QModelIndex index = model->index(folder);
    // The wait lasts at most 10 seconds, pumping events in 20 ms slices. On timeout the short
    // count is returned, so the caller's expectation shows what was listed.
    QDeadlineTimer patience(10000);
    while (model->rowCount(index) < count && !patience.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return model->rowCount(index);
}

// The string is read as UTF-8, as fromStdString does.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Filled in by the timer callback while the box is open, and read after the blocking call has
// returned.
struct ShownBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Kept as flags so a test can compare them with a combination such as Yes | No.
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Reads the box that is shown and presses one of its buttons.
ShownBox* ReadBoxAndPress(ShownBox& shown, QMessageBox::StandardButton press) {
    // shown is captured by reference, so it must live until the box is answered. Each test
    // declares it as a local before the call that shows the box.
    WhenShown<QMessageBox>([&shown, press](QMessageBox* box) {
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.buttons = box->standardButtons();
        // defaultButton() gives the push button, and standardButton() maps it back to its enum
        // value, so the default can be compared with QMessageBox::Yes or QMessageBox::No.
        shown.defaultButton = box->standardButton(box->defaultButton());
        // The pressed button must be one that the box offers.
        box->button(press)->click();
    });
    return &shown;
}

TEST(QtDialogsShown, MessageBoxesHaveTheirCaptionsIconsAndButtons) {
    QtDialogs dialogs(nullptr);

    ShownBox message;
    ReadBoxAndPress(message, QMessageBox::Ok);
    // The carriage returns reach the box as newlines: the two '\r' here become the blank line
    // before "Next line".
    dialogs.showMessage("No files added.\r\rNext line");
    EXPECT_EQ(message.title, QStringLiteral("Cleftwise"));
    EXPECT_EQ(message.text, QStringLiteral("No files added.\n\nNext line"));
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);
    EXPECT_EQ(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    ShownBox question;
    ReadBoxAndPress(question, QMessageBox::No);
    EXPECT_FALSE(dialogs.askYesNo("Open it?"));
    EXPECT_EQ(question.title, QStringLiteral("Cleftwise"));
    EXPECT_EQ(question.icon, QMessageBox::NoIcon);
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    // askYesNo makes Yes the default, whereas askYesNoDefaultNo below makes No the default. Either
    // way the pressed button alone decides the result: No gives false and Yes gives true.
    EXPECT_EQ(question.defaultButton, QMessageBox::Yes);
    // The same ShownBox is reused, and each answered box overwrites its fields.
    ReadBoxAndPress(question, QMessageBox::Yes);
    EXPECT_TRUE(dialogs.askYesNo("Open it?"));

    ShownBox risky;
    ReadBoxAndPress(risky, QMessageBox::Yes);
    EXPECT_TRUE(dialogs.askYesNoDefaultNo("Replace them?"));
    EXPECT_EQ(risky.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(risky.defaultButton, QMessageBox::No);

    ShownBox report;
    ReadBoxAndPress(report, QMessageBox::Ok);
    dialogs.showErrorReport(
        ErrorReport{"in Snipwell2021/08/31.Form1.PushButton1_Click ", 108, "Disk gone"});
    EXPECT_EQ(report.title, QStringLiteral("Application Error"));
    EXPECT_EQ(report.icon, QMessageBox::Warning);
    EXPECT_EQ(report.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(report.text,
              QStringLiteral("Disk gone\nin Snipwell2021/08/31.Form1.PushButton1_Click at line "
                             "108\n\nPlease email screenshot of this message to "
                             "support@cleftwise.example.com"));
}

// Each test gets a fresh folder holding files/README, files/Makefile, files/a.txt and other/b.txt,
// an empty list, and dialogs with no parent.
class FileDialogTest : public ::testing::Test {
protected:
    TempDir dir;
    QtDialogs dialogs{nullptr};
    FileList list;

    FileDialogTest() {
        dir.write("files/README", "r");
        dir.write("files/Makefile", "m");
        dir.write("files/a.txt", "a");
        dir.write("other/b.txt", "b");
    }

    // "Add Files" with the dialog answered by typing names and pressing Open.
    void addTyping(const QString& folder, const QString& typed) {
        // The names are typed into the dialog's own name field, found by its object name, and
        // accept is invoked by name. This way the dialog resolves the typed names against the
        // folder it was just moved to, as it would for a user pressing Open.
        WhenShown<QFileDialog>([folder, typed](QFileDialog* dialog) {
            dialog->setDirectory(folder);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // The command blocks while the dialog is open, then turns the accepted paths into rows of
        // list.
        AddFilesCommand(list, dialogs);
    }
};

TEST_F(FileDialogTest, AllFilesMatchesNamesWithoutADotUnderItsOwnCaption) {
    const QString files = Q(dir.at("files"));
    int listed = -1;
    QString caption, title;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        // The filter combo's current text is the caption of the filter that the command selected.
        caption = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
        dialog->setDirectory(files);
        // Three entries are expected because the "*.*" filter here also lists README and Makefile,
        // which have no dot.
        listed = ListedIn(dialog, files, 3);
        // reject() acts as Cancel, so the command must leave the list empty.
        dialog->reject();
    });
    AddFilesCommand(list, dialogs);
    EXPECT_EQ(title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    EXPECT_EQ(caption, QStringLiteral("All Files (*.*)"));
    EXPECT_EQ(listed, 3) << "README and Makefile are listed beside a.txt";
    EXPECT_EQ(list.rowCount(), 0u) << "Cancel adds nothing";
}

TEST_F(FileDialogTest, OneManyAndFilesFromTwoFoldersBecomeRows) {
    const QString files = Q(dir.at("files"));
    addTyping(files, QStringLiteral("README"));
    // A single bare name resolves to its full path in the folder the dialog was moved to.
    EXPECT_EQ(list.rows(), (std::vector<std::string>{dir.at("files/README")}));

    list.clear();
    addTyping(files, QStringLiteral("\"Makefile\" \"a.txt\""));
    std::vector<std::string> rows = list.rows();
    // The rows are sorted because the order in which several chosen files are added is not relied
    // upon.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{dir.at("files/Makefile"), dir.at("files/a.txt")}));

    // Clearing between additions makes each check see only the rows of that addition.
    list.clear();
    // Quoted absolute paths take no notice of the dialog's current folder. This is how files from
    // two folders are chosen with one press of Open.
    addTyping(
        files,
        QStringLiteral("\"%1\" \"%2\"").arg(Q(dir.at("files/a.txt")), Q(dir.at("other/b.txt"))));
    rows = list.rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{dir.at("files/a.txt"), dir.at("other/b.txt")}));
}

TEST_F(FileDialogTest, FolderPickerOpensAtItsStartAndGivesTheChosenFolder) {
    QString title, openedAt;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        openedAt = dialog->directory().absolutePath();
        // Moving the dialog to another folder and accepting chooses that folder, not the start
        // folder.
        dialog->setDirectory(Q(dir.at("other")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::string chosen = dialogs.chooseFolder("Pick a folder", dir.at("files"));
    EXPECT_EQ(title, QStringLiteral("Pick a folder"));
    EXPECT_EQ(openedAt, Q(dir.at("files")));
    EXPECT_EQ(chosen, dir.at("other"));

    // Cancel makes chooseFolder return an empty string.
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(dialogs.chooseFolder("Pick a folder", dir.at("files")), "");
}

// Always returns 0.5, so any random choice the window makes comes out the same on every run.
class HalfRandom : public RandomSource {
public:
    double uniform() override { return 0.5; }
};

// The window with its own Qt dialogs: the sample question as the user reads it.
TEST(QtDialogsShown, SampleFolderQuestionAsShownByTheWindow) {
    TempDir dir;
    // The sample folder holds one file containing a marked span, under the app folder that is
    // passed to the window.
    dir.write("app/Samples/one.txt", "a<removeme>1</removeme>b");
    test::MemorySettings settings;
    test::RecordingShell shell;
    HalfRandom random;
    MainWindowDeps deps;
    deps.shell = &shell;
    deps.settings = &settings;
    deps.random = &random;
    deps.appFolder = dir.at("app");
    // The desktop folder is given with a trailing '/'.
    deps.desktopFolder = [&dir] { return dir.str() + "/"; };
    MainWindow window(std::move(deps));

    ShownBox question;
    // Yes is pressed so the window asks the shell to open the samples folder. RecordingShell only
    // records that request.
    ReadBoxAndPress(question, QMessageBox::Yes);
    window.loadSamples();
    EXPECT_EQ(question.text,
              QStringLiteral("Would you like this software to open the folder where these sample "
                             "files are stored (so that you can view them before working with "
                             "them)?"));
    EXPECT_EQ(question.title, QStringLiteral("Cleftwise"));
    EXPECT_EQ(question.icon, QMessageBox::NoIcon);
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.defaultButton, QMessageBox::Yes);
    // The folder is passed with a '/' after app/Samples.
    EXPECT_EQ(shell.openedFolders, (std::vector<std::string>{dir.at("app/Samples") + "/"}));
    // Loading the samples also adds each sample file as a row.
    EXPECT_EQ(window.fileList().rows(), (std::vector<std::string>{dir.at("app/Samples/one.txt")}));
}

// A report during start-up, while the window is not shown yet, stands in the
// middle of the screen as the other messages do.
TEST(QtDialogsShown, ReportBeforeTheWindowShowsIsCentred) {
    // The window is given a size but never shown, so the box has no visible window to centre over.
    QWidget window;
    window.setGeometry(0, 0, 536, 647);
    QtDialogs dialogs(&window);
    QPoint centre, screenCentre;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        centre = box->frameGeometry().center();
        screenCentre = box->screen()->availableGeometry().center();
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.showErrorReport(ErrorReport{"in Form1.Form_Load ", 104, "Bad Check10"});
    // A tolerance of 4 pixels, in Manhattan distance, allows for rounding in the frame.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 4)
        << centre.x() << "," << centre.y() << " vs " << screenCentre.x() << "," << screenCentre.y();
}

// With the fitting installed, as the window installs it: a box opens centred
// over the window it belongs to, and a box that centring would put partly
// off the screen is moved onto it, whole.
TEST(QtDialogsShown, BoxesOpenOverTheirWindowThenFitTheScreen) {
    // The fitting is installed as an event filter on the whole application and removed at the end,
    // so other tests see plain boxes.
    DialogsOnScreen fitting;
    qApp->installEventFilter(&fitting);
    QWidget window;
    const struct {
        const char* name;
        QPoint at;  // the window's top left; the screen is at least 640x480
        bool overWindow;
    } cases[] = {
        {"window inside the screen", {150, 120}, true},
        {"window past the bottom right", {0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect available = window.screen()->availableGeometry();
        // In the first case a 320x240 window at (150,120) from the screen's top left ends at
        // (470,360), inside even a 640x480 screen. In the second, the window's top left is 150
        // pixels left of and 100 above the screen's bottom right, so it sticks out by 170 and 140
        // pixels. A box centred on it would cross the screen's edge.
        const QPoint at =
            c.overWindow ? available.topLeft() + c.at : available.bottomRight() - QPoint(150, 100);
        window.setGeometry(QRect(at, QSize(320, 240)));
        window.show();
        // Waiting until the window is exposed makes its geometry real before a box is centred on
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QtDialogs dialogs(&window);
        QRect box;
        WhenShown<QMessageBox>([&](QMessageBox* shown) {
            // geometry() leaves out the frame. Adding FrameAllowance's margins widens the
            // rectangle so the containment check covers the frame as well.
            box = shown->geometry().marginsAdded(FrameAllowance(shown));
            shown->button(QMessageBox::Ok)->click();
        });
        dialogs.showMessage("Done. The files have been modified.");
        const QPoint windowCentre = window.geometry().center();
        EXPECT_TRUE(available.contains(box))
            << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        if (c.overWindow) {
            // The frame's title bar lifts the box a little above the middle.
            EXPECT_LE(std::abs(box.center().x() - windowCentre.x()), 4) << box.center().x();
            // The vertical tolerance is 24 pixels against 4 for the horizontal, leaving room for
            // the lift the title bar causes.
            EXPECT_LE(std::abs(box.center().y() - windowCentre.y()), 24) << box.center().y();
        } else {
            // As near the window as the screen lets it be: at the screen's bottom right.
            EXPECT_GE(box.right(), available.right() - 4) << box.right();
            EXPECT_GE(box.bottom(), available.bottom() - 4) << box.bottom();
        }
        // Hiding the window lets the next case show it again at its new place. The dialogs are
        // made anew for each case.
        window.hide();
    }
    qApp->removeEventFilter(&fitting);
}

// A box taller than its screen (as Help on 800x600 at 200%) is fitted with
// its text in a scrolling area: the whole text is still there, and its
// button within the box.
TEST(QtDialogsShown, ABoxTallerThanTheScreenScrollsItsText) {
    DialogsOnScreen fitting;
    qApp->installEventFilter(&fitting);
    QtDialogs dialogs(nullptr);
    std::string text = "The rain in Spain falls mainly on the plain.";
    // The first sentence is followed by 80 more lines, 81 in all, which makes the box taller than
    // the screen.
    for (int i = 0; i < 80; ++i) {
        text += '\r';
        text += std::to_string(i);
    }
    QRect box, available, button;
    QString shown;
    bool scrolls = false;
    WhenShown<QMessageBox>([&](QMessageBox* b) {
        box = b->geometry().marginsAdded(FrameAllowance(b));
        available = b->screen()->availableGeometry();
        auto* ok = b->button(QMessageBox::Ok);
        // The button's position is mapped into the box and then moved by the box's top left, so it
        // can be checked against the screen's available area.
        button = QRect(ok->mapTo(b, QPoint(0, 0)), ok->size());
        button.translate(b->geometry().topLeft());
        auto* area = b->findChild<QScrollArea*>(QStringLiteral("MessageTextScroller"));
        // This is true only when the fitting has put the text into the named scroll area and its
        // vertical bar can actually move, meaning the text does not fit.
        scrolls = area && area->widget() && area->verticalScrollBar()->maximum() > 0;
        if (area && area->widget())
            shown = qobject_cast<QLabel*>(area->widget())->text();
        ok->click();
    });
    dialogs.showMessage(text);
    // The filter is removed as soon as the box has been answered, before the checks.
    qApp->removeEventFilter(&fitting);
    EXPECT_TRUE(available.contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_TRUE(available.contains(button));
    EXPECT_TRUE(scrolls);
    // DisplayText is the text as the box shows it, with each '\r' already turned into a newline.
    EXPECT_EQ(shown, DisplayText(text));
}

// The box with the check box under its text, ticked or not, and the message
// with a list that can be selected and copied.
TEST(QtDialogsShown, OptOutBoxAndMessageWithAList) {
    QtDialogs dialogs(nullptr);
    for (const bool tick : {true, false}) {
        SCOPED_TRACE(tick);
        QString caption, text;
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            ASSERT_NE(box->checkBox(), nullptr);
            caption = box->checkBox()->text();
            box->checkBox()->setChecked(tick);
            box->button(QMessageBox::Ok)->click();
        });
        // The result is the state of the check box when OK is pressed.
        EXPECT_EQ(dialogs.showMessageOfferingOptOut("String not found in: /a.txt",
                                                    "Don't show this again during this run"),
                  tick);
        EXPECT_EQ(text, QStringLiteral("String not found in: /a.txt"));
        EXPECT_EQ(caption, QStringLiteral("Don't show this again during this run"));
    }
    // An error report keeps its caption, icon and text under the same offer.
    for (const bool tick : {true, false}) {
        SCOPED_TRACE(tick);
        QString title, text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            ASSERT_NE(box->checkBox(), nullptr);
            caption = box->checkBox()->text();
            box->checkBox()->setChecked(tick);
            box->button(QMessageBox::Ok)->click();
        });
        const ErrorReport report{std::string(location::kConvertFile), 108,
                                 "Cannot open /x/a.txt: No such file or directory"};
        EXPECT_EQ(
            dialogs.showErrorReportOfferingOptOut(report, "Don't show this again during this run"),
            tick);
        EXPECT_EQ(title, QStringLiteral("Application Error"));
        EXPECT_EQ(icon, QMessageBox::Warning);
        // The text is the report's composed text in display form, not its bare message.
        EXPECT_EQ(text, DisplayText(report.text()));
        EXPECT_EQ(caption, QStringLiteral("Don't show this again during this run"));
    }

    QString heading, listed;
    bool readOnly = false;
    WhenShown<QDialog>([&](QDialog* box) {
        if (box->objectName() != QStringLiteral("MessageWithList"))
            return;
        // The first label in the dialog holds the heading.
        heading = box->findChild<QLabel*>()->text();
        auto* list = box->findChild<QPlainTextEdit*>(QStringLiteral("MessageList"));
        listed = list->toPlainText();
        readOnly = list->isReadOnly();
        // Selecting and copying through the read-only edit puts the list on the system clipboard,
        // which is checked below.
        list->selectAll();
        list->copy();
        box->accept();
    });
    // The entries are shown one per line, joined by newlines.
    dialogs.showMessageWithList("String not found in these 2 files:", {"/x/a.txt", "/x/b.txt"});
    EXPECT_EQ(heading, QStringLiteral("String not found in these 2 files:"));
    EXPECT_EQ(listed, QStringLiteral("/x/a.txt\n/x/b.txt"));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/x/a.txt\n/x/b.txt"));

    // With a further button: pressing it, or OK, answers.
    for (const bool act : {true, false}) {
        SCOPED_TRACE(act);
        QString caption;
        WhenShown<QDialog>([&](QDialog* box) {
            if (box->objectName() != QStringLiteral("MessageWithList"))
                return;
            auto* action = box->findChild<QPushButton*>(QStringLiteral("MessageAction"));
            ASSERT_NE(action, nullptr);
            caption = action->text();
            if (act) {
                action->click();
            } else {
                // Return in the list may close the box through its default button. If the box is
                // still open, reject() closes it. Either way the further button is not pressed, so
                // the call must return false.
                QTest::keyClick(box->findChild<QPlainTextEdit*>(), Qt::Key_Return);
                if (box->isVisible())
                    box->reject();
            }
        });
        // The result is true only when the further button was pressed.
        EXPECT_EQ(dialogs.showMessageWithListOffering("Not every file went as asked.",
                                                      {"Failed: /x/a.txt"}, "Open results folder"),
                  act);
        EXPECT_EQ(caption, QStringLiteral("Open results folder"));
    }
}

}  // namespace
}  // namespace cleftwise
