#include "app/main_window.h"
#include "app/local_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/app_icon.h"
#include "app/core/app_title.h"
#include "app/core/help_text.h"
#include "app/core/samples.h"
#include "app/core/settings_store.h"
#include "app/dialog_fit.h"
#include "app/field_edits.h"
#include "app/preview_dialog.h"
#include "filelist/add_files.h"
#include "files/fs.h"
#include "files/text_chunks.h"
#include "files/text_encoding.h"
#include "folders/drop.h"
#include "folders/folder_commands.h"
#include "services/recent_sets.h"

namespace cleftwise {

namespace {

QFont ArialBold(qreal pointSize) {
    // Liberation Sans stands in for Arial where Arial is missing: same metrics.
    QFont font(QStringLiteral("Arial"));
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

// The drag pointer of the list: "drag.ico" beside the program, read afresh
// on every click, or a built-in one.
QCursor DragCursor(const std::string& appFolder) {
    const QString file = Local(appFolder) + QLatin1Char('/') + QStringLiteral("drag.ico");
    if (QFile::exists(file)) {
        QPixmap image(file);
        if (!image.isNull())
            return QCursor(image);
    }
    return QCursor(Qt::DragMoveCursor);
}

int ToCheckState(Qt::CheckState state) {
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

// The service a test handed in, or one of the window's own, kept in own.
template <class T, class Own, class Make>
T* GivenOrOwn(T* given, std::unique_ptr<Own>& own, Make make) {
    if (given)
        return given;
    own.reset(make());
    return own.get();
}

// Hands Escape, pressed in any control of one window, to a handler instead
// of the control. Installed on the application, so that it comes first.
class EscapeWatch final : public QObject {
public:
    EscapeWatch(QWidget* window, std::function<void()> onEscape)
        : window_(window), onEscape_(std::move(onEscape)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
            static_cast<QWidget*>(watched)->window() != window_) {
            return false;
        }
        onEscape_();
        return true;
    }

private:
    QWidget* window_;
    std::function<void()> onEscape_;
};

// The folder holding a file, with its closing separator.
std::string ContainingFolder(const std::string& path) {
    const auto pos = path.rfind(kSeparator);
    if (pos == std::string::npos)
        return std::string(".") + kSeparator;
    return path.substr(0, pos + 1);
}

// Does the work on a thread of its own and returns once it is done; until
// then the window goes on answering its user (Escape, Help, repaints).
void WorkAside(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

// The messages of one "Start Removing": each "String not found in: " box
// offers to show no more of them during the run, and so does each error
// report; once ticked, the rest are kept for the run's summary, which names
// every file once after the run's last message. Everything else passes on
// unchanged.
class RunMessages final : public Dialogs {
public:
    // beforeLast is called before the run's last message is shown.
    RunMessages(Dialogs& inner, std::function<void()> beforeLast)
        : inner_(inner), beforeLast_(std::move(beforeLast)) {}

    void showMessage(const std::string& text) override {
        if (text.starts_with(kNotFoundPrefix)) {
            // The summary names every file without the markers.
            if (!quiet_)
                quiet_ = inner_.showMessageOfferingOptOut(text, std::string(kDontShowAgain));
            return;
        }
        if (text == kDoneMessage || text.starts_with("Stopped. "))
            beforeLast_();
        inner_.showMessage(text);
    }
    bool askYesNo(const std::string& text) override { return inner_.askYesNo(text); }
    bool askYesNoDefaultNo(const std::string& text) override {
        return inner_.askYesNoDefaultNo(text);
    }
    std::string inputBox(const std::string& prompt, const std::string& defaultText) override {
        return inner_.inputBox(prompt, defaultText);
    }
    FileOpenAnswer openFiles(const FileOpenRequest& request) override {
        return inner_.openFiles(request);
    }
    std::string chooseFolder(const std::string& prompt, const std::string& startFolder) override {
        return inner_.chooseFolder(prompt, startFolder);
    }
    // Each error report offers the same: once ticked, the reports of the
    // rest of the run are kept for the summary.
    void showErrorReport(const ErrorReport& report) override {
        if (quietReports_)
            unshown_.push_back(report.description);
        else
            quietReports_ =
                inner_.showErrorReportOfferingOptOut(report, std::string(kDontShowAgain));
    }

    // The descriptions of the reports not shown, in their order.
    const std::vector<std::string>& unshownReports() const { return unshown_; }

    static constexpr std::string_view kDontShowAgain = "Don't show this again during this run";

private:
    Dialogs& inner_;
    std::function<void()> beforeLast_;
    bool quiet_ = false;
    bool quietReports_ = false;
    std::vector<std::string> unshown_;
};

}  // namespace

// One marker set as a menu item shows it: the markers (and the replacement)
// on one line, cut to a readable length, and the options in words.
QString DescribeMarkerSet(const MarkerSet& set) {
    const auto shown = [](const std::string& bytes) {
        QString text = LocalMarker(bytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), QChar(0x23CE));
        text.replace(QLatin1Char('\t'), QChar(0x21E5));
        constexpr qsizetype kShown = 32;
        if (text.size() > kShown)
            text = text.left(kShown - 1) + QChar(0x2026);
        return text;
    };
    QString text = shown(set.start) + QStringLiteral("  \u2026  ") + shown(set.end);
    if (!set.replacement.empty())
        text += QStringLiteral("  \u2192  ") + shown(set.replacement);
    if (set.removeMarkers == 1)
        text += QStringLiteral("  (markers too)");
    if (set.lineBreak == 1)
        text += QStringLiteral("  (line break)");
    // A menu item's "&" marks its access key.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Hands a key pressed on a menu's highlighted item to a handler, which gets
// the item (one that stands for a recent set).
class KeyToAction final : public QObject {
public:
    KeyToAction(QMenu* menu, int key, std::function<void(QAction*)> handle)
        : QObject(menu), menu_(menu), key_(key), handle_(std::move(handle)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != key_)
            return false;
        QAction* item = menu_->activeAction();
        if (!item || !item->property("recentIndex").isValid())
            return false;
        handle_(item);
        return true;
    }

private:
    QMenu* menu_;
    int key_;
    std::function<void(QAction*)> handle_;
};

// Gives a menu's first item the highlight once the menu shows, so that
// Return takes it: for a menu opened from the keyboard.
void ActivateFirstItemWhenShown(QMenu* menu) {
    QTimer::singleShot(0, menu, [menu] {
        if (!menu->activeAction() && !menu->actions().isEmpty())
            menu->setActiveAction(menu->actions().first());
    });
}

// Holds the window's run state for the length of one run, whatever way it ends.
struct MainWindow::ObservedRun {
    explicit ObservedRun(MainWindow& owner) : window(owner) { window.beginObservedRun(); }
    ~ObservedRun() { window.endObservedRun(); }
    ObservedRun(const ObservedRun&) = delete;
    ObservedRun& operator=(const ObservedRun&) = delete;
    MainWindow& window;
};

MainWindow::MainWindow(MainWindowDeps deps, QWidget* parent)
    : QWidget(parent), desktopFolder_(std::move(deps.desktopFolder)), mover_(list_) {
    setObjectName(QStringLiteral("Form1"));
    dialogsOnScreen_ = std::make_unique<DialogsOnScreen>();
    QCoreApplication::instance()->installEventFilter(dialogsOnScreen_.get());
    dialogs_ = GivenOrOwn(deps.dialogs, ownDialogs_, [this] { return new QtDialogs(this); });
    shell_ = GivenOrOwn(deps.shell, ownShell_, [] { return new QtShell(); });
    settings_ = GivenOrOwn(deps.settings, ownSettings_, [] { return new QtSettingsStore(); });
    random_ = GivenOrOwn(deps.random, ownRandom_, [] { return new TimeSeededRandom(); });
    fileSystem_ = deps.fileSystem ? deps.fileSystem : &RealFileSystem();
    appFolder_ =
        deps.appFolder.empty() ? Bytes(QCoreApplication::applicationDirPath()) : deps.appFolder;

    buildControls();
    mover_.setNext(listView_);
    listView_->setEvents(this);
    connectHandlers();

    RunStartUp(*this, StartupServices{appFolder_, *settings_, *dialogs_, *shell_, yielder_,
                                      *random_, desktopFolder_});
    showEncoding(false);
    // A row whose file is read as text says in which encoding.
    listView_->rowToolTip = [this](std::size_t row) {
        if (!list_.hasRow(row))
            return QString();
        std::string why;
        const auto unmarked = NamedEncoding(unmarkedEncoding(), why);
        const std::string words =
            DescribeFileEncoding(list_.rowText(row), unmarked ? *unmarked : FileEncoding());
        return words.empty() ? QString() : QStringLiteral("Read as ") + Local(words);
    };
    // What the start-up stored is in the file at once, in one write.
    if (auto* store = dynamic_cast<QtSettingsStore*>(settings_))
        store->flush();
}

MainWindow::~MainWindow() {
    listView_->setEvents(nullptr);
}

void MainWindow::buildControls() {
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Twips(8040), Twips(9705));
    setFont(ArialBold(9));
    applyPaletteColours();
    setAutoFillBackground(true);
    setMouseTracking(true);

    // Made in the design's order, which is also the order they are stacked in.
    buildListAndItsButtons();
    buildMarkerFields();
    buildOptionsAndResultsFolder();
    describeControlsForScreenReaders();
    setDesignTabOrder();
}

QPushButton* MainWindow::placedButton(QWidget* parent, const char* name, const char* caption,
                                      int left, int top, int width, int height) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(ArialBold(11.25));
    b->setAutoDefault(false);
    b->setMouseTracking(true);
    b->installEventFilter(this);
    Place(b, left, top, width, height);
    return b;
}

QGroupBox* MainWindow::placedFrame(QWidget* parent, const char* name, const char* caption, int left,
                                   int top, int width, int height) {
    auto* f = new QGroupBox(QString::fromLatin1(caption), parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setMouseTracking(true);
    f->installEventFilter(this);
    Place(f, left, top, width, height);
    return f;
}

void MainWindow::buildListAndItsButtons() {
    helpButton_ = placedButton(this, "PushButton2", "&Help", 120, 120, 7800, 405);

    listView_ = new FileListView(this);
    listView_->setObjectName(QStringLiteral("ListView1"));
    listView_->setFont(ArialBold(9));
    listView_->setToolTip(
        QString::fromLatin1(kListToolTip.data(), static_cast<qsizetype>(kListToolTip.size())));
    Place(listView_, 120, 630, 7800, 1575);

    addFilesButton_ = placedButton(this, "PushButton1", "&Add Files", 120, 2295, 3840, 405);
    addFolderButton_ =
        placedButton(this, "PushButton5", "Add All Files &In Folder", 4080, 2295, 3840, 405);
    clearListButton_ = placedButton(this, "PushButton7", "&Clear List", 120, 2805, 3840, 405);
    samplesButton_ =
        placedButton(this, "PushButton3", "&Load Sample/Example Files", 4080, 2805, 3840, 405);
}

void MainWindow::buildMarkerFields() {
    markersFrame_ = placedFrame(this, "Frame1", "Remove Text Between X and Y (Repeatedly)", 120,
                                3270, 7800, 2925);
    startMarkerFrame_ =
        placedFrame(markersFrame_, "Frame5", "Start with (&X)", 120, 240, 7560, 1245);
    startMarkerEdit_ = new MarkerEdit(startMarkerFrame_);
    startMarkerEdit_->setObjectName(QStringLiteral("Text1"));
    startMarkerEdit_->setTabChangesFocus(true);
    Place(startMarkerEdit_, 240, 300, 7200, 765);
    // The recent sets: a button on the frame's caption line, at its right end.
    recentSetsButton_ = new QToolButton(startMarkerFrame_);
    recentSetsButton_->setObjectName(QStringLiteral("RecentSets"));
    recentSetsButton_->setText(QStringLiteral("Rece&nt sets \u25BE"));
    recentSetsButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    recentSetsButton_->setAutoRaise(true);
    recentSetsButton_->setFocusPolicy(Qt::NoFocus);
    recentSetsButton_->setToolTip(
        QStringLiteral("The markers, replacement and options of the last runs (Alt+Down)"));
    Place(recentSetsButton_, 5640, 0, 1800, 285);
    endMarkerFrame_ = placedFrame(markersFrame_, "Frame6", "End with (&Y)", 120, 1530, 7560, 1245);
    endMarkerEdit_ = new MarkerEdit(endMarkerFrame_);
    endMarkerEdit_->setObjectName(QStringLiteral("Text2"));
    endMarkerEdit_->setTabChangesFocus(true);
    Place(endMarkerEdit_, 240, 300, 7200, 765);
}

void MainWindow::buildOptionsAndResultsFolder() {
    optionsFrame_ = placedFrame(this, "Frame3", "Options", 120, 6270, 7800, 1065);
    lineBreakBox_ = new QCheckBox(QStringLiteral("Add &enter after removing"), optionsFrame_);
    lineBreakBox_->setObjectName(QStringLiteral("Check2"));
    lineBreakBox_->setMouseTracking(true);
    lineBreakBox_->installEventFilter(this);
    Place(lineBreakBox_, 240, 300, 2685, 255);
    // How files without a byte-order mark are read: a button at the right
    // end of the first option's line, as the recent sets have theirs.
    encodingButton_ = new QToolButton(optionsFrame_);
    encodingButton_->setObjectName(QStringLiteral("EncodingButton"));
    encodingButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    encodingButton_->setAutoRaise(true);
    // Reached by its access key (Alt+O), outside the tab order.
    encodingButton_->setFocusPolicy(Qt::NoFocus);
    encodingButton_->setToolTip(
        QStringLiteral("How files without a byte-order mark are read: as bytes, or as text "
                       "in an encoding. Files with a UTF-16 or UTF-32 mark are always read "
                       "as that text."));
    encodingButton_->setAccessibleName(
        QStringLiteral("Encoding of files without a byte-order mark"));
    Place(encodingButton_, 4200, 285, 3450, 285);
    removeMarkersBox_ = new QCheckBox(
        QStringLiteral("In addition to removing &between, remove 'Start with' and 'End with' also"),
        optionsFrame_);
    removeMarkersBox_->setObjectName(QStringLiteral("Check10"));
    // Wider than designed (6405), and the label below too (3600): at the
    // design widths the last letters of their captions are cut off.
    Place(removeMarkersBox_, 240, 650, 6525, 255);

    replaceFrame_ =
        placedFrame(this, "Frame2", "Additional Feature: Replace", 120, 7410, 7800, 765);
    replacementLabel_ =
        new QLabel(QStringLiteral("Instead of removing, re&place with this text:"), replaceFrame_);
    replacementLabel_->setObjectName(QStringLiteral("Label5"));
    Place(replacementLabel_, 240, 300, 3705, 225);
    replacementEdit_ = new QLineEdit(replaceFrame_);
    replacementEdit_->setObjectName(QStringLiteral("Text5"));
    replacementEdit_->setMaxLength(static_cast<int>(kFieldCapacity));
    replacementEdit_->setValidator(new CapacityValidator(replacementEdit_));
    Place(replacementEdit_, 3960, 255, 3600, 345);
    replacementLabel_->setBuddy(replacementEdit_);

    resultsFolderFrame_ =
        placedFrame(this, "Frame4", "Save Results To This &Folder", 120, 8250, 7800, 810);
    resultsFolderEdit_ = new QLineEdit(resultsFolderFrame_);
    resultsFolderEdit_->setObjectName(QStringLiteral("Text3"));
    resultsFolderEdit_->setMaxLength(static_cast<int>(kFieldCapacity));
    resultsFolderEdit_->setValidator(new CapacityValidator(resultsFolderEdit_));
    Place(resultsFolderEdit_, 240, 300, 6630, 345);
    resultsFolderButton_ =
        placedButton(resultsFolderFrame_, "PushButton4", "&...", 6960, 300, 600, 345);

    startRemovingButton_ =
        placedButton(this, "PushButton8", "Start &Removing", 120, 9180, 7800, 405);
}

void MainWindow::describeControlsForScreenReaders() {
    // What a screen reader says of each control.
    const struct {
        QWidget* control;
        const char* name;
        const char* description;
    } spoken[] = {
        {helpButton_, "Help", "Shows how the tool is used, with a worked example"},
        {listView_, "Files", "The files to remove text from; drag a row to move it"},
        {addFilesButton_, "Add Files", "Chooses files to add to the list"},
        {addFolderButton_, "Add All Files In Folder",
         "Adds every file with one extension in a folder and its subfolders"},
        {clearListButton_, "Clear List",
         "Removes every file from the list; Ctrl+Z puts several back"},
        {samplesButton_, "Load Sample/Example Files", "Adds the sample files and their markers"},
        {startMarkerEdit_, "Start with (X)", "The text that starts what is removed"},
        {endMarkerEdit_, "End with (Y)", "The text that ends what is removed"},
        {lineBreakBox_, "Add enter after removing", "Puts a line break where text was removed"},
        {removeMarkersBox_, "Remove 'Start with' and 'End with' also",
         "Removes the start and end texts together with the text between them"},
        {replacementEdit_, "Replace with this text",
         "Put in place of what is removed; empty removes"},
        {resultsFolderEdit_, "Save Results To This Folder",
         "The folder the changed files are written to"},
        {resultsFolderButton_, "Choose results folder",
         "Chooses the folder the results are saved to"},
        {startRemovingButton_, "Start Removing", "Removes the text in every file of the list"},
        {recentSetsButton_, "Recent marker sets",
         "Fills the markers, the replacement and the options with those of a recent run; "
         "Alt+Down in a marker field"},
    };
    for (const auto& s : spoken) {
        s.control->setAccessibleName(QString::fromLatin1(s.name));
        s.control->setAccessibleDescription(QString::fromLatin1(s.description));
    }
    // The two frames inside "Remove Text Between X and Y (Repeatedly)" are
    // announced by their own captions.
    for (QGroupBox* frame : {startMarkerFrame_, endMarkerFrame_})
        frame->setAccessibleName(QString(frame->title()).remove(QLatin1Char('&')));
}

void MainWindow::setDesignTabOrder() {
    // Tab order of the design; frames and the label take no focus.
    const QList<QWidget*> order{listView_,        addFilesButton_,      addFolderButton_,
                                clearListButton_, startRemovingButton_, helpButton_,
                                samplesButton_,   resultsFolderEdit_,   resultsFolderButton_,
                                lineBreakBox_,    removeMarkersBox_,    replacementEdit_,
                                startMarkerEdit_, endMarkerEdit_};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    tabOrder_ = order;
    listView_->setFocus();
}

void MainWindow::connectHandlers() {
    // The six field handlers: every change is stored at once.
    connect(startMarkerEdit_, &QPlainTextEdit::textChanged, this,
            &MainWindow::onStartMarkerChanged);
    connect(endMarkerEdit_, &QPlainTextEdit::textChanged, this, &MainWindow::onEndMarkerChanged);
    // A one-line field that an edit leaves full had the edit cut there.
    for (QLineEdit* field : {resultsFolderEdit_, replacementEdit_}) {
        connect(field, &QLineEdit::textEdited, field, [field](const QString& t) {
            if (LocalSize(t) > static_cast<qsizetype>(kFieldCapacity) - 4)
                SayFieldCut(field);
        });
    }
    connect(replacementEdit_, &QLineEdit::textChanged, this, &MainWindow::onReplacementChanged);
    connect(resultsFolderEdit_, &QLineEdit::textChanged, this, &MainWindow::onResultsFolderChanged);
    connect(removeMarkersBox_, &QCheckBox::stateChanged, this, &MainWindow::onRemoveMarkersChanged);
    connect(lineBreakBox_, &QCheckBox::stateChanged, this, &MainWindow::onLineBreakChanged);

    connect(startRemovingButton_, &QPushButton::clicked, this, &MainWindow::startRemoving);
    connect(clearListButton_, &QPushButton::clicked, this, &MainWindow::clearList);
    connect(samplesButton_, &QPushButton::clicked, this, &MainWindow::loadSamples);
    connect(helpButton_, &QPushButton::clicked, this, &MainWindow::showHelp);
    connect(addFilesButton_, &QPushButton::clicked, this, &MainWindow::addFiles);
    connect(addFolderButton_, &QPushButton::clicked, this, &MainWindow::addAllFilesInFolder);
    connect(resultsFolderButton_, &QPushButton::clicked, this, &MainWindow::chooseResultsFolder);
    // Ctrl+Z outside the text fields (which undo their own typing) puts
    // back the files of the last "Clear List".
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, &MainWindow::undoClearList);
    // The recent sets: the button, and Alt+Down in either marker field.
    connect(recentSetsButton_, &QToolButton::clicked, this, [this] { showRecentSets(); });
    connect(encodingButton_, &QToolButton::clicked, this, [this] { showEncoding(); });
    auto* recent = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), markersFrame_);
    recent->setContext(Qt::WidgetWithChildrenShortcut);
    connect(recent, &QShortcut::activated, this, [this] { showRecentSets(true); });
}

// ---- field handlers ----

void MainWindow::onStartMarkerChanged() {
    StoreFieldText(*settings_, Field::StartMarker, MarkerBytes(startMarkerEdit_->toPlainText()));
}

void MainWindow::onEndMarkerChanged() {
    StoreFieldText(*settings_, Field::EndMarker, MarkerBytes(endMarkerEdit_->toPlainText()));
}

void MainWindow::onReplacementChanged(const QString& text) {
    StoreFieldText(*settings_, Field::Replacement, MarkerBytes(text));
}

void MainWindow::onResultsFolderChanged(const QString& text) {
    StoreFieldText(*settings_, Field::ResultsFolder, Bytes(text));
}

void MainWindow::onRemoveMarkersChanged(int state) {
    storeCheckBox(removeMarkersBox_, Field::RemoveMarkers, state);
}

void MainWindow::onLineBreakChanged(int state) {
    storeCheckBox(lineBreakBox_, Field::LineBreak, state);
}

void MainWindow::storeCheckBox(QCheckBox* box, Field field, int state) {
    // The indeterminate state only comes from the store; a click leaves it
    // for good and the box goes back to on and off.
    if (state != Qt::PartiallyChecked)
        box->setTristate(false);
    StoreCheckState(*settings_, field, ToCheckState(static_cast<Qt::CheckState>(state)));
}

// ---- colours ----

void MainWindow::applyPaletteColours() {
    // White behind the dark text of a light palette, as designed; a dark
    // palette's light text keeps the palette's own background.
    const QPalette given = QApplication::palette(this);
    QPalette p = palette();
    const bool darkText = given.color(QPalette::WindowText).lightness() < 128;
    p.setColor(QPalette::Window, darkText ? QColor(Qt::white) : given.color(QPalette::Window));
    setPalette(p);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyPaletteColours();
    QWidget::changeEvent(event);
}

// ---- fields ----

std::string MainWindow::text(Field field) const {
    switch (field) {
        case Field::StartMarker:
            return MarkerBytes(startMarkerEdit_->toPlainText());
        case Field::EndMarker:
            return MarkerBytes(endMarkerEdit_->toPlainText());
        case Field::ResultsFolder:
            return Bytes(resultsFolderEdit_->text());
        case Field::Replacement:
            return MarkerBytes(replacementEdit_->text());
        case Field::RemoveMarkers:
        case Field::LineBreak:
            return std::to_string(checkState(field));
    }
    return {};
}

void MainWindow::setText(Field field, const std::string& value) {
    if (IsCheckField(field)) {
        setCheckState(field, ParseCheckState(value));
        return;
    }
    // Setting the text a field already holds fires no handler.
    if (text(field) == value)
        return;
    // The results folder is a path; the others are the files' bytes.
    const QString t = field == Field::ResultsFolder ? Local(value) : LocalMarker(value);
    switch (field) {
        case Field::StartMarker:
            startMarkerEdit_->setFieldText(t);
            break;
        case Field::EndMarker:
            endMarkerEdit_->setFieldText(t);
            break;
        case Field::ResultsFolder:
            resultsFolderEdit_->setText(FittingStart(t, kFieldCapacity));
            break;
        case Field::Replacement:
            replacementEdit_->setText(FittingStart(t, kFieldCapacity));
            break;
        default:
            break;
    }
}

int MainWindow::checkState(Field field) const {
    const QCheckBox* box = field == Field::RemoveMarkers ? removeMarkersBox_ : lineBreakBox_;
    return ToCheckState(box->checkState());
}

void MainWindow::setCheckState(Field field, int state) {
    QCheckBox* box = field == Field::RemoveMarkers ? removeMarkersBox_ : lineBreakBox_;
    box->setCheckState(state == 1   ? Qt::Checked
                       : state == 2 ? Qt::PartiallyChecked
                                    : Qt::Unchecked);
}

// ---- start-up pieces ----

void MainWindow::applySkin(const std::string& skinFile) {
    // The skin is a style sheet; the window, its frames, check boxes and
    // label take the colour of button faces.
    QFile file(Local(skinFile));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure("Cannot open the skin file " + skinFile);
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (QWidget* w :
         std::initializer_list<QWidget*>{this, markersFrame_, replaceFrame_, optionsFrame_,
                                         resultsFolderFrame_, startMarkerFrame_, endMarkerFrame_,
                                         lineBreakBox_, removeMarkersBox_, replacementLabel_}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, face);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void MainWindow::loadCustomPointer(const std::string& cursorFile) {
    QPixmap image(Local(cursorFile));
    if (image.isNull())
        throw Failure("Cannot read the pointer image " + cursorFile);
    customCursor_ = QCursor(image);
    if (pointer_ == Pointer::Custom)
        setCursor(customCursor_);
}

void MainWindow::setCaptionAndIcon(const std::string& caption) {
    setWindowTitle(Local(caption));
    setWindowIcon(ApplicationIcon());
}

void MainWindow::addListColumn(const std::string& header) {
    listView_->setColumnCount(1);
    listView_->setHeaderLabels({Local(header)});
}

void MainWindow::setListColumnWidth(int twips) {
    listView_->setColumnWidth(0, Twips(twips));
}

// ---- pointer scheme ----

void MainWindow::setPointer(Pointer p) {
    pointer_ = p;
    switch (p) {
        case Pointer::Busy:
            setCursor(Qt::WaitCursor);
            break;
        case Pointer::Custom:
            setCursor(customCursor_);
            break;
        case Pointer::Default:
            unsetCursor();
            break;
    }
}

void MainWindow::hover(Pointer wanted) {
    if (pointer_ == Pointer::Busy)
        return;
    if (pointer_ != wanted)
        setPointer(wanted);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Return and Enter press the focused button, as Space does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    // A move that a child left unhandled reaches its parent as well; only a
    // move over the watched control's own surface counts.
    const bool enter = event->type() == QEvent::Enter;
    if (enter || event->type() == QEvent::MouseMove) {
        auto* widget = static_cast<QWidget*>(watched);
        const bool ownSurface =
            enter || !widget->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (!ownSurface) {
            // over a child: the child's own rule applies
        } else if (qobject_cast<QPushButton*>(watched) || watched == lineBreakBox_) {
            hover(Pointer::Custom);
        } else if (qobject_cast<QGroupBox*>(watched) ||
                   (scroller_ && watched == scroller_->widget())) {
            hover(Pointer::Default);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // Moves that the controls leave unhandled arrive here too.
    if (!childAt(event->position().toPoint()))
        hover(Pointer::Default);
    QWidget::mouseMoveEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (QScreen* s = screen())
            fitInto(s->availableGeometry());
        // The window system tells the frame it adds only once the window
        // is on the screen, a busy one late: the window is fitted again
        // then, looked for during the first seconds.
        auto* watch = new QTimer(this);
        watch->setInterval(100);
        connect(watch, &QTimer::timeout, this, [this, watch, ticks = 0]() mutable {
            refitToFrame();
            if (++ticks == 100)
                watch->deleteLater();
        });
        watch->start();
    }
    QWidget::showEvent(event);
}

bool MainWindow::event(QEvent* event) {
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)
        refitToFrame();
    return result;
}

// The window system's frame around the window: known once the window is
// shown in a frame, none before.
QMargins MainWindow::frameMargins() const {
    // Asked of the window system each time: the widget's own copy is
    // brought up to date only by some events.
    if (const QWindow* shown = windowHandle(); shown && isVisible())
        return shown->frameMargins();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void MainWindow::refitToFrame() {
    if (!centred_ || !isVisible() || refits_ >= 8)
        return;
    const QMargins frame = frameMargins();
    if (frame.isNull() || frame == fittedFrame_)
        return;
    ++refits_;
    if (QScreen* s = screen())
        fitInto(s->availableGeometry());
}

void MainWindow::fitInto(const QRect& available) {
    const QSize design(Twips(8040), Twips(9705));
    // Before the window is first shown in its frame, the frame is not known
    // yet, and a title bar and thin borders are allowed for.
    QMargins frame = frameMargins();
    fittedFrame_ = frame;
    if (frame.isNull())
        frame = QMargins(8, 32, 8, 8);
    // Scaled by a fraction, the frame's size in the window's pixels is
    // rounded: a pixel more keeps it whole on the screen.
    const qreal scale = devicePixelRatioF();
    if (scale != std::floor(scale))
        frame += QMargins(1, 1, 1, 1);
    const QSize room = available.size().shrunkBy(frame);
    if (!scroller_ && (design.width() > room.width() || design.height() > room.height())) {
        // Too small a screen: the controls, at their design places, scroll
        // inside a window that fits.
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("Form1Controls"));
        content->setMouseTracking(true);
        content->installEventFilter(this);
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isWindow())
                w->setParent(content);
        }
        content->setFixedSize(design);
        scroller_ = new QScrollArea(this);
        scroller_->setObjectName(QStringLiteral("Form1Scroller"));
        scroller_->setFrameShape(QFrame::NoFrame);
        // The scrolling takes no focus of its own: the first focus stays on
        // the list, and Tab walks the controls only.
        scroller_->setFocusPolicy(Qt::NoFocus);
        scroller_->setWidget(content);
        for (qsizetype i = 0; i + 1 < tabOrder_.size(); ++i)
            setTabOrder(tabOrder_[i], tabOrder_[i + 1]);
        listView_->setFocus();
        // A control that takes the focus is scrolled into view.
        connect(qApp, &QApplication::focusChanged, scroller_, [this](QWidget*, QWidget* now) {
            if (now && scroller_->widget()->isAncestorOf(now))
                scroller_->ensureWidgetVisible(now);
        });
    }
    if (scroller_) {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QSize size = design.boundedTo(room);
        if (size.height() < design.height())
            size.setWidth(std::min(design.width() + bar, room.width()));
        if (size.width() < design.width())
            size.setHeight(std::min(design.height() + bar, room.height()));
        setFixedSize(size);
        scroller_->setGeometry(rect());
        scroller_->show();
    }
    // Centred on the screen, the frame and its title bar never above it:
    // the place of the window's own area is set, inside its frame.
    const QSize outer = size().grownBy(frame);
    const int left = available.left() + std::max(0, (available.width() - outer.width()) / 2);
    const int top = available.top() + std::max(0, (available.height() - outer.height()) / 2);
    setGeometry(QRect(QPoint(left + frame.left(), top + frame.top()), size()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Closing during "Start Removing" asks to stop it; the window then
        // closes once the run has ended.
        event->ignore();
        if (!askingToStop_ && askToStop())
            closeAfterRun_ = true;
        return;
    }
    event->accept();
    // Closing ends the program at once. A long command that is yielding to
    // the window would otherwise go on without it; every setting is already
    // stored and no output file is open between two files, so nothing is lost.
    if (list_.runInProgress() || pointer_ == Pointer::Busy) {
        ownSettings_.reset();  // the store writes what it still holds
        std::quick_exit(0);
    }
}

// ---- the run under way ----

void MainWindow::beginObservedRun() {
    running_ = true;
    captionBeforeRun_ = windowTitle();
    askingToStop_ = closeAfterRun_ = false;
    tally_ = RunTally();
    stopWanted_ = false;
    escapeWatch_ = std::make_unique<EscapeWatch>(this, [this] { askToStop(); });
    QCoreApplication::instance()->installEventFilter(escapeWatch_.get());
}

void MainWindow::endObservedRun() {
    QCoreApplication::instance()->removeEventFilter(escapeWatch_.get());
    escapeWatch_.reset();
    running_ = false;
    setWindowTitle(captionBeforeRun_);
}

bool MainWindow::askToStop() {
    if (askingToStop_ || stopWanted_)
        return stopWanted_;
    askingToStop_ = true;
    const bool yes = dialogs_->askYesNo(std::string(kStopQuestion));
    askingToStop_ = false;
    stopWanted_ = yes;
    // The current file may take a while yet to finish.
    if (yes)
        setWindowTitle(captionBeforeRun_ + QStringLiteral(" \u2013 Stopping\u2026"));
    return yes;
}

void MainWindow::rowStarting(std::size_t row, std::size_t rows) {
    // Stopping: the next row is not begun.
    if (stopWanted_)
        return;
    setWindowTitle(captionBeforeRun_ + QStringLiteral(" \u2013 %1 of %2").arg(row).arg(rows));
}

void MainWindow::rowDone(std::size_t, const RowOutcome& outcome) {
    if (outcome.notWritten) {
        // A row for the same file and result as another row is that row's.
        if (!outcome.why.starts_with("the same file as "))
            tally_.failed.push_back(outcome.input + " (" + outcome.why + ")");
        return;
    }
    if (!outcome.error.empty()) {
        tally_.failed.push_back(outcome.input + " (" + outcome.error + ")");
        tally_.failedErrors.push_back(outcome.error);
        return;
    }
    // Each file in one class: one without the markers is copied or left as
    // it was, but counts as without them.
    if (!outcome.found)
        tally_.lacking.push_back(outcome.input);
    else if (outcome.unchanged)
        tally_.unchanged.push_back(outcome.input);
    else if (outcome.written)
        tally_.changed.push_back(outcome.input);
}

void MainWindow::rowNotPutInPlace(std::size_t, const std::string& input, const std::string& error) {
    // Counted once more, now as failed.
    for (auto* counted : {&tally_.changed, &tally_.lacking, &tally_.unchanged})
        std::erase(*counted, input);
    tally_.failed.push_back(input + " (" + error + ")");
    tally_.failedErrors.push_back(error);
}

void MainWindow::showRunSummary(const std::vector<std::string>& unshownReports) {
    // Reports not shown that no failed file names (a file that could not be
    // put in place after its row was done) are listed as they are.
    std::vector<std::string> otherErrors;
    for (const std::string& report : unshownReports) {
        if (std::find(tally_.failedErrors.begin(), tally_.failedErrors.end(), report) ==
            tally_.failedErrors.end())
            otherErrors.push_back(report);
    }
    if (tally_.failed.empty() && tally_.lacking.empty() && otherErrors.empty())
        return;
    const auto count = [](const char* what, const std::vector<std::string>& files) {
        return std::string(what) + std::to_string(files.size());
    };
    const std::string summary =
        "Not every file went as asked.\r\r" + count("Changed: ", tally_.changed) + "\r" +
        count("Unchanged: ", tally_.unchanged) + "\r" +
        count("Without the markers: ", tally_.lacking) + "\r" + count("Failed: ", tally_.failed);
    std::vector<std::string> lines;
    for (const auto& [what, files] :
         {std::pair{"Failed: ", &tally_.failed}, std::pair{"Error: ", &otherErrors},
          std::pair{"Without the markers: ", &tally_.lacking},
          std::pair{"Unchanged: ", &tally_.unchanged}, std::pair{"Changed: ", &tally_.changed}}) {
        for (const std::string& file : *files)
            lines.push_back(what + file);
    }
    if (dialogs_->showMessageWithListOffering(summary, lines, "Open results folder"))
        openFolderOrSay(text(Field::ResultsFolder));
}

// ---- run options ----

std::string MainWindow::startMarker() const {
    return text(Field::StartMarker);
}
std::string MainWindow::endMarker() const {
    return text(Field::EndMarker);
}
std::string MainWindow::resultsFolder() const {
    return text(Field::ResultsFolder);
}

RemovalOptions MainWindow::removalOptions() const {
    RemovalOptions o;
    o.start = text(Field::StartMarker);
    o.end = text(Field::EndMarker);
    o.replacement = text(Field::Replacement);
    o.removeMarkers = checkState(Field::RemoveMarkers);
    o.lineBreak = checkState(Field::LineBreak);
    return o;
}

// ---- buttons ----

void MainWindow::startRemoving() {
    // The run's last message stands beside the window's own caption, not
    // beside a count of the files that it would contradict.
    RunMessages messages(*dialogs_, [this] {
        if (running_)
            setWindowTitle(captionBeforeRun_);
    });
    RunServices services{messages, yielder_, *this};
    services.rowWork = [](const std::function<void()>& work) { WorkAside(work); };
    services.confirmReplacingInputs = true;
    {
        std::string why;
        if (auto encoding = NamedEncoding(unmarkedEncoding(), why))
            services.naming.write.unmarked = *encoding;
    }
    // Stopping also gives up a file that waits for its data (a FIFO).
    services.giveUpWaiting = &stopWanted_;
    // One large file at a time: its chunks on every core.
    services.chunkThreads = std::max(1u, std::thread::hardware_concurrency());
    // A click during a run is refused by the run; the run under way keeps
    // its caption and its stop.
    std::optional<ObservedRun> observed;
    if (!list_.runInProgress()) {
        observed.emplace(*this);
        services.observer = this;
    }
    const RemovalOptions used = removalOptions();
    lastRun_ = RunRemoval(list_, *this, services);
    // A run that went past its checks: its set comes first among the recent ones.
    if (lastRun_.outcome == RunResult::Outcome::Done ||
        lastRun_.outcome == RunResult::Outcome::Stopped) {
        RememberMarkerSet(*settings_, MarkerSet{used.start, used.end, used.replacement,
                                                used.removeMarkers, used.lineBreak});
    }
    if (!observed)
        return;
    observed.reset();
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
        return;
    }
    if (lastRun_.outcome == RunResult::Outcome::Done ||
        lastRun_.outcome == RunResult::Outcome::Stopped) {
        showRunSummary(messages.unshownReports());
    }
}

void MainWindow::clearList() {
    std::vector<std::string> rows = list_.rows();
    ClearList(list_, *this, *dialogs_);
    // Several files cleared can be put back with Ctrl+Z.
    if (list_.rowCount() == 0 && rows.size() > 1)
        clearedRows_ = std::move(rows);
}

void MainWindow::undoClearList() {
    if (clearedRows_.empty() || ListIsBusy(list_, *this))
        return;
    // The cleared rows in their order, in front of any added since.
    std::vector<std::string> added = list_.rows();
    list_.clear();
    for (std::string& row : clearedRows_)
        list_.AppendListRow(std::move(row));
    for (std::string& row : added)
        list_.AppendListRow(std::move(row));
    clearedRows_.clear();
}

void MainWindow::loadSamples() {
    LoadSamplesAndMarkers(list_, *this,
                          SampleServices{appFolder_, *settings_, *dialogs_, *shell_, yielder_});
}

void MainWindow::showHelp() {
    ShowHelp(*dialogs_);
}

void MainWindow::addFiles() {
    AddFilesCommand(list_, *dialogs_);
}

void MainWindow::addGivenFiles(const std::vector<std::string>& paths) {
    // Named outside the window, as a file manager names what it drops: every
    // file becomes a row, and a folder is handled as a dropped folder.
    std::vector<std::string> absolute;
    absolute.reserve(paths.size());
    for (const std::string& path : paths) {
        std::error_code ec;
        const auto full = std::filesystem::absolute(std::filesystem::path(path), ec);
        absolute.push_back(ec ? path : full.lexically_normal().string());
    }
    DropPaths(list_, absolute, ScanServices{*fileSystem_, yielder_, *dialogs_});
}

void MainWindow::addAllFilesInFolder() {
    AddAllFilesInFolder(
        list_, FolderCommandServices{*dialogs_, *settings_, *this, yielder_, *fileSystem_});
}

void MainWindow::chooseResultsFolder() {
    if (auto folder = ChooseResultsFolder(*dialogs_, *settings_))
        setText(Field::ResultsFolder, *folder);
}

void MainWindow::listDrop(const std::vector<std::string>& paths) {
    DropPaths(list_, paths, ScanServices{*fileSystem_, yielder_, *dialogs_});
}

// ---- file list events ----

std::unique_ptr<QMenu> MainWindow::rowMenu(std::size_t row) {
    if (!list_.hasRow(row))
        return nullptr;
    const std::string path = list_.rowText(row);
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("ListMenu"));
    QAction* preview = menu->addAction(QStringLiteral("Preview\u2026"));
    preview->setObjectName(QStringLiteral("PreviewAction"));
    connect(preview, &QAction::triggered, this, [this, path] { openPreview(path); });
    QAction* remove = menu->addAction(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("RemoveAction"));
    remove->setEnabled(!ListIsBusy(list_, *this));
    connect(remove, &QAction::triggered, this, [this, row, path] {
        // Only the row the menu was opened on, should the list have changed since.
        if (list_.hasRow(row) && list_.rowText(row) == path)
            RemoveSelectedRow(list_, row, *this);
    });
    QAction* folder = menu->addAction(QStringLiteral("Open containing folder"));
    folder->setObjectName(QStringLiteral("OpenFolderAction"));
    connect(folder, &QAction::triggered, this,
            [this, path] { openFolderOrSay(ContainingFolder(path)); });
    return menu;
}

namespace {

// The encodings the window offers for files without a byte-order mark: the
// name the settings keep (and the run is given), and the words the menu shows.
constexpr std::pair<std::string_view, std::string_view> kEncodings[] = {
    {"bytes", "Bytes as they are"},   {"UTF-8", "UTF-8"},
    {"UTF-16LE", "UTF-16 LE"},        {"UTF-16BE", "UTF-16 BE"},
    {"WINDOWS-1252", "Windows-1252"}, {"ISO-8859-1", "ISO-8859-1"},
};

}  // namespace

std::string MainWindow::unmarkedEncoding() const {
    const std::string kept = settings_->readOr(std::string(key::kEncoding), "bytes");
    std::string why;
    return NamedEncoding(kept, why) ? kept : std::string("bytes");
}

std::unique_ptr<QMenu> MainWindow::encodingMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("EncodingMenu"));
    menu->setAccessibleName(QStringLiteral("Encoding of files without a byte-order mark"));
    menu->addSection(QStringLiteral("Files without a byte-order mark are:"));
    const std::string chosen = unmarkedEncoding();
    for (const auto& [name, words] : kEncodings) {
        QAction* use = menu->addAction(Local(std::string(words)));
        use->setObjectName(QStringLiteral("Encoding_") + Local(std::string(name)));
        use->setCheckable(true);
        use->setChecked(name == chosen);
        connect(use, &QAction::triggered, this, [this, name = std::string(name)] {
            settings_->write(std::string(key::kEncoding), name);
            showEncoding(false);
        });
    }
    return menu;
}

void MainWindow::showEncoding(bool open) {
    const std::string chosen = unmarkedEncoding();
    std::string words = chosen;
    for (const auto& [name, shown] : kEncodings) {
        if (name == chosen)
            words = name == "bytes" ? "bytes" : std::string(shown);
    }
    encodingButton_->setText(QStringLiteral("Enc&oding: ") + Local(words) +
                             QStringLiteral(" \u25BE"));
    if (!open)
        return;
    auto menu = encodingMenu();
    menu->exec(encodingButton_->mapToGlobal(encodingButton_->rect().bottomLeft()));
}

std::unique_ptr<QMenu> MainWindow::recentSetsMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("RecentMenu"));
    menu->setAccessibleName(QStringLiteral("Recent marker sets"));
    const std::vector<MarkerSet> sets = ReadRecentSets(*settings_);
    if (sets.empty()) {
        QAction* none = menu->addAction(QStringLiteral("No run has used markers yet"));
        none->setObjectName(QStringLiteral("RecentNone"));
        none->setEnabled(false);
        return menu;
    }
    QMenu* shown = menu.get();
    auto* removeMenu = new QMenu(QStringLiteral("Remove from this list"), shown);
    removeMenu->setObjectName(QStringLiteral("RecentRemoveMenu"));
    // Taking a set off renumbers the sets after it, in both menus.
    const auto forget = [this, shown, removeMenu](QAction* item) {
        const int index = item->property("recentIndex").toInt();
        ForgetMarkerSet(*settings_, static_cast<std::size_t>(index));
        for (QMenu* m : {shown, removeMenu}) {
            for (QAction* a : m->actions()) {
                const QVariant at = a->property("recentIndex");
                if (!at.isValid())
                    continue;
                if (at.toInt() == index)
                    m->removeAction(a);
                else if (at.toInt() > index)
                    a->setProperty("recentIndex", at.toInt() - 1);
            }
        }
    };
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const QString text = DescribeMarkerSet(sets[i]);
        auto* use = new QAction(text, shown);
        use->setObjectName(QStringLiteral("RecentSet%1").arg(i + 1));
        use->setProperty("recentIndex", static_cast<int>(i));
        connect(use, &QAction::triggered, this, [this, use] {
            const auto now = ReadRecentSets(*settings_);
            const auto index = static_cast<std::size_t>(use->property("recentIndex").toInt());
            if (index >= now.size())
                return;
            const MarkerSet& set = now[index];
            setText(Field::StartMarker, set.start);
            setText(Field::EndMarker, set.end);
            setText(Field::Replacement, set.replacement);
            setCheckState(Field::RemoveMarkers, set.removeMarkers);
            setCheckState(Field::LineBreak, set.lineBreak);
        });
        shown->addAction(use);
        QAction* remove = removeMenu->addAction(text);
        remove->setProperty("recentIndex", static_cast<int>(i));
        connect(remove, &QAction::triggered, this, [forget, remove] { forget(remove); });
    }
    shown->addSeparator();
    shown->addMenu(removeMenu);
    // Delete takes the highlighted set off, and the menu stays open.
    shown->installEventFilter(new KeyToAction(shown, Qt::Key_Delete, forget));
    return menu;
}

void MainWindow::showRecentSets(bool fromKeyboard) {
    auto menu = recentSetsMenu();
    if (fromKeyboard)
        ActivateFirstItemWhenShown(menu.get());
    menu->exec(recentSetsButton_->mapToGlobal(recentSetsButton_->rect().bottomLeft()));
}

void MainWindow::openFolderOrSay(const std::string& folder) {
    if (!shell_->openFolder(folder))
        dialogs_->showMessage(NoFolderOpenerMessage(folder));
}

void MainWindow::openPreview(const std::string& path) {
    std::string why;
    const auto encoding = NamedEncoding(unmarkedEncoding(), why);
    auto* dialog =
        new PreviewDialog(path, removalOptions(), this, encoding ? *encoding : FileEncoding());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::listContextMenu(std::size_t row, const QPoint& globalPos, bool fromKeyboard) {
    auto menu = rowMenu(row);
    if (!menu)
        return;
    if (fromKeyboard)
        ActivateFirstItemWhenShown(menu.get());
    menu->exec(globalPos);
}

void MainWindow::listKeyDown(int keyCode) {
    RemoveRowOnDeleteKey(list_, keyCode, listView_->selectedRow(), *this);
}

void MainWindow::listDoubleClick() {
    RemoveSelectedRow(list_, listView_->selectedRow(), *this);
}

void MainWindow::listMouseDown() {
    mover_.mouseDown();
}

void MainWindow::listItemClick() {
    listView_->viewport()->setCursor(DragCursor(appFolder_));
    mover_.itemClick(listView_->selectedRow());
}

void MainWindow::listMouseMove(std::size_t hoveredRow, int screenY, VisibleSpan visible) {
    if (pointer_ != Pointer::Busy)
        setPointer(Pointer::Default);
    const MoveStep step = mover_.mouseMove(hoveredRow, screenY, visible);
    if (!step.exchanged)
        return;
    listView_->selectRow(step.select);
    if (step.makeVisible)
        listView_->makeRowVisible(step.makeVisible);
}

void MainWindow::listMouseUp() {
    mover_.mouseUp();
    listView_->viewport()->setCursor(Qt::ArrowCursor);
}

}  // namespace cleftwise
