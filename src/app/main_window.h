// The main window: every control of the tool at its design place, the
// start-up that restores the user's fields, the pointer scheme, and the
// handlers of the buttons and the file list.
#pragma once

#include <QCursor>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/home_page.h"
#include "app/core/startup.h"
#include "app/file_list_view.h"
#include "app/qt_dialogs.h"
#include "filelist/file_list.h"
#include "filelist/list_commands.h"
#include "folders/file_system.h"
#include "run/run.h"
#include "services/messages.h"
#include "services/services.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace cleftwise {

class MarkerEdit;

// What the window takes from outside. Every empty member is filled with the
// real thing: message boxes, the desktop shell, the user's settings store,
// the executable's folder, a time-seeded draw, the desktop folder, the
// machine's file system.
struct MainWindowDeps {
    Dialogs* dialogs = nullptr;
    Shell* shell = nullptr;
    SettingsStore* settings = nullptr;
    RandomSource* random = nullptr;
    std::string appFolder;
    std::function<std::string()> desktopFolder;
    FileSystem* fileSystem = nullptr;  // the folder scan's view of the disk
};

// 15 twips are one pixel.
constexpr int Twips(int twips) {
    return (twips + 7) / 15;
}

class MainWindow final : public QWidget,
                         public FormView,
                         public PointerState,
                         public RunFields,
                         private RunObserver,
                         private FileListEvents {
    Q_OBJECT

public:
    explicit MainWindow(MainWindowDeps deps = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    FileList& fileList() { return list_; }
    FileListView* listView() const { return listView_; }
    const RowMover& rowMover() const { return mover_; }
    const std::string& appFolder() const { return appFolder_; }
    Dialogs& dialogs() { return *dialogs_; }
    Shell& shell() { return *shell_; }
    SettingsStore& settings() { return *settings_; }
    Yielder& yielder() { return yielder_; }

    // FormFields / FormView
    std::string text(Field field) const override;
    void setText(Field field, const std::string& text) override;
    int checkState(Field field) const override;
    void setCheckState(Field field, int state) override;
    void applySkin(const std::string& skinFile) override;
    void loadCustomPointer(const std::string& cursorFile) override;
    void setCaptionAndIcon(const std::string& caption) override;
    void addListColumn(const std::string& header) override;
    void setListColumnWidth(int twips) override;

    // PointerState: the window's pointer, mirrored onto its cursor.
    Pointer pointer() const override { return pointer_; }
    void setPointer(Pointer p) override;

    // RunFields
    std::string startMarker() const override;
    std::string endMarker() const override;
    std::string resultsFolder() const override;
    RemovalOptions removalOptions() const override;

    // Adds files named outside the window (the program's arguments) as
    // dropped files and folders are added.
    void addGivenFiles(const std::vector<std::string>& paths);

    // Fits the window into a screen's available area and centres it there.
    // Where the design does not fit, the controls keep their places and
    // scroll inside a smaller window.
    void fitInto(const QRect& available);

    // The result of the last "Start Removing".
    const RunResult& lastRun() const { return lastRun_; }

    // The file list's menu for a row: "Preview…", "Remove" and "Open
    // containing folder". None for a row the list does not hold (0: empty space).
    std::unique_ptr<QMenu> rowMenu(std::size_t row);

    // The menu of the marker sets that runs used last ("RecentMenu"): an
    // item a set ("RecentSet1", …) fills the markers, the replacement and
    // the two options at once; Delete on an item, or its twin under
    // "Remove from this list", takes the set off the list.
    std::unique_ptr<QMenu> recentSetsMenu();
    // The encoding of files without a byte-order mark: the menu that
    // chooses it, and the choice as the settings keep it.
    std::unique_ptr<QMenu> encodingMenu();
    std::string unmarkedEncoding() const;
    // Shows the choice on its button; open: and the menu that changes it.
    void showEncoding(bool open = true);

public Q_SLOTS:
    void startRemoving();        // "Start Removing"
    void clearList();            // "Clear List"
    void loadSamples();          // "Load Sample/Example Files"
    void showHelp();             // "Help"
    void addFiles();             // "Add Files"
    void addAllFilesInFolder();  // "Add All Files In Folder"
    void chooseResultsFolder();  // "..." (results folder)
    // The recent sets' menu under its button; from the keyboard (Alt+Down
    // in a marker field) with its first item active.
    void showRecentSets(bool fromKeyboard = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildControls();
    // A push button or a frame at its design place, in twips.
    QPushButton* placedButton(QWidget* parent, const char* name, const char* caption, int left,
                              int top, int width, int height);
    QGroupBox* placedFrame(QWidget* parent, const char* name, const char* caption, int left,
                           int top, int width, int height);
    void buildListAndItsButtons();
    void buildMarkerFields();
    void buildOptionsAndResultsFolder();
    void describeControlsForScreenReaders();
    void setDesignTabOrder();
    void applyPaletteColours();
    void connectHandlers();
    // The fields' change handlers: each change is stored at once.
    void onStartMarkerChanged();
    void onEndMarkerChanged();
    void onReplacementChanged(const QString& text);
    void onResultsFolderChanged(const QString& text);
    void onRemoveMarkersChanged(int state);
    void onLineBreakChanged(int state);
    void storeCheckBox(QCheckBox* box, Field field, int state);
    void hover(Pointer wanted);
    QMargins frameMargins() const;
    // Fits the window again once the window system has told its frame.
    void refitToFrame();

    // "Start Removing" under way: the caption shows the progress, Escape
    // and closing ask to stop it.
    struct ObservedRun;
    void beginObservedRun();
    void endObservedRun();
    // Asks whether to stop the run, once at a time; true when it is to stop.
    bool askToStop();
    void openPreview(const std::string& path);
    // Opens a folder in the file manager, or says that none could open it.
    void openFolderOrSay(const std::string& folder);

    // RunObserver
    void rowStarting(std::size_t row, std::size_t rows) override;
    bool stopRequested() override { return stopWanted_.load(); }
    void rowDone(std::size_t row, const RowOutcome& outcome) override;
    void rowNotPutInPlace(std::size_t row, const std::string& input,
                          const std::string& error) override;
    // After a run in which something did not go as asked: one box that
    // counts and names the files changed, unchanged, without the markers
    // and failed, each file once in one of them, and any error report not
    // shown that names none of them; it offers to open the results folder.
    void showRunSummary(const std::vector<std::string>& unshownReports);
    // Ctrl+Z: the rows of the last "Clear List" of several rows come back.
    void undoClearList();

    // FileListEvents
    void listKeyDown(int keyCode) override;
    void listDoubleClick() override;
    void listMouseDown() override;
    void listItemClick() override;
    void listMouseMove(std::size_t hoveredRow, int screenY, VisibleSpan visible) override;
    void listMouseUp() override;
    void listDrop(const std::vector<std::string>& paths) override;
    void listContextMenu(std::size_t row, const QPoint& globalPos, bool fromKeyboard) override;

    // Every dialog shown while the window lives fits the screen.
    std::unique_ptr<QObject> dialogsOnScreen_;
    std::unique_ptr<Dialogs> ownDialogs_;
    std::unique_ptr<Shell> ownShell_;
    std::unique_ptr<SettingsStore> ownSettings_;
    std::unique_ptr<RandomSource> ownRandom_;
    Dialogs* dialogs_ = nullptr;
    Shell* shell_ = nullptr;
    SettingsStore* settings_ = nullptr;
    RandomSource* random_ = nullptr;
    FileSystem* fileSystem_ = nullptr;
    std::string appFolder_;
    std::function<std::string()> desktopFolder_;
    QtYielder yielder_;

    FileList list_;
    FileListView* listView_ = nullptr;
    RowMover mover_;
    Pointer pointer_ = Pointer::Default;
    QCursor customCursor_{Qt::PointingHandCursor};
    RunResult lastRun_;
    bool centred_ = false;
    QMargins fittedFrame_;  // the frame the last fit knew (none: guessed)
    int refits_ = 0;
    QList<QWidget*> tabOrder_;
    QScrollArea* scroller_ = nullptr;

    // The run started by this window's "Start Removing", while it lasts.
    bool running_ = false;
    QString captionBeforeRun_;
    std::unique_ptr<QObject> escapeWatch_;
    bool askingToStop_ = false;
    // Also read by the row's worker: a read waiting for its input gives up.
    std::atomic<bool> stopWanted_{false};
    bool closeAfterRun_ = false;
    // What became of the run's rows, one line each ("path" or "path (why)").
    struct RunTally {
        std::vector<std::string> changed, unchanged, lacking, failed;
        std::vector<std::string> failedErrors;  // the errors the failed lines name
    } tally_;
    // The rows of the last "Clear List" of several rows, until Ctrl+Z.
    std::vector<std::string> clearedRows_;

    QPushButton* addFilesButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* samplesButton_ = nullptr;
    QPushButton* resultsFolderButton_ = nullptr;
    QPushButton* addFolderButton_ = nullptr;
    QPushButton* clearListButton_ = nullptr;
    QPushButton* startRemovingButton_ = nullptr;
    QGroupBox* markersFrame_ = nullptr;
    QGroupBox* replaceFrame_ = nullptr;
    QGroupBox* optionsFrame_ = nullptr;
    QGroupBox* resultsFolderFrame_ = nullptr;
    QGroupBox* startMarkerFrame_ = nullptr;
    QGroupBox* endMarkerFrame_ = nullptr;
    MarkerEdit* startMarkerEdit_ = nullptr;
    MarkerEdit* endMarkerEdit_ = nullptr;
    QLineEdit* resultsFolderEdit_ = nullptr;
    QLineEdit* replacementEdit_ = nullptr;
    QCheckBox* lineBreakBox_ = nullptr;
    QCheckBox* removeMarkersBox_ = nullptr;
    QLabel* replacementLabel_ = nullptr;
    QToolButton* recentSetsButton_ = nullptr;
    QToolButton* encodingButton_ = nullptr;
};

}  // namespace cleftwise
