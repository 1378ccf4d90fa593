// "Preview…" of the file list's menu: what "Start Removing" would make of
// one file with the window's markers and options, worked out on a thread of
// its own while the dialog shows the first changes. Nothing is written.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diff/file_scan.h"
#include "diff/text_diff.h"
#include "engine/options.h"
#include "files/convert_file.h"
#include "services/messages.h"

class QLabel;

namespace cleftwise {

// The changes shown: at most this many hunks, and once their shown text
// passes about this many bytes, no further hunk.
inline constexpr std::size_t kPreviewMaxHunks = 200;
inline constexpr std::size_t kPreviewMaxBytes = std::size_t{1} << 20;
// A run of changes longer than this many lines is shown in parts, so that
// its first lines show before the scan reaches its end.
inline constexpr std::size_t kPreviewHunkPartLines = 500;
// The panes take at most about this many lines between two looks at the
// user's keys and clicks (a part of a run of changes is not split).
inline constexpr std::size_t kPreviewSliceLines = 200;
// A longer line is cut to this many bytes for display.
inline constexpr std::size_t kPreviewMaxLineBytes = 4096;

// One line of a file as the preview shows it: without its line ending, cut
// to kPreviewMaxLineBytes (an ellipsis marks the cut), invalid UTF-8 shown
// as replacement characters and NUL as U+2400.
QString PreviewLineText(std::string_view bytes);

// A removed line and the added line that takes its place, as the preview
// shows them: where either is longer than kPreviewMaxLineBytes, the window
// of both around their first difference (kPreviewLineContext bytes before
// it, so that the difference shows inside a pane of some 50 characters),
// with an ellipsis on each side that is cut. Whole characters only.
inline constexpr std::size_t kPreviewLineContext = 16;
std::pair<QString, QString> PreviewLinePair(std::string_view removed, std::string_view added);

// The counts of a finished scan, as the dialog words them.
QString PreviewCountsText(std::size_t replacements, std::uint64_t bytesBefore,
                          std::uint64_t bytesAfter);

// The sentence for a file that a real run would report as lacking the
// markers. A file with replacements lacks them in some of the 64 KiB parts
// it is read in (parts: their first and last bytes, from 0): those are named.
std::string LacksMarkersSentence(const std::string& path);
std::string LacksMarkersInPartsSentence(const std::string& path, const ByteRanges& parts);

// One side of the preview: the lines, and a gutter beside them that marks a
// removed line "−" and an added one "+", so that they differ in more than
// their colour.
class PreviewPane final : public QPlainTextEdit {
public:
    enum Mark { None = 0, Removed = 1, Added = 2 };
    explicit PreviewPane(QWidget* parent);
    // Keeps this pane and partner on the same rows, whichever of them is
    // scrolled and however.
    void scrollWith(PreviewPane* partner);
    // The gutter's marks, one line per row ("" for an unmarked row).
    QString gutterMarks() const;
    int gutterWidth() const;
    void paintGutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The keys scroll the read-only pane: arrows, PageUp and PageDown,
    // Home and End, also with Ctrl.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* gutter_;
};

// A hunk ready for the panes.
struct ShownHunk {
    std::uint64_t beforeStart = 0;
    std::uint64_t afterStart = 0;
    std::vector<std::pair<DiffLine::Kind, QString>> lines;
};

class PreviewDialog final : public QDialog {
    Q_OBJECT

public:
    // unmarked: how the file is read when it has no byte-order mark.
    PreviewDialog(const std::string& path, const RemovalOptions& options, QWidget* parent = nullptr,
                  const FileEncoding& unmarked = FileEncoding());
    // Stops the scan and waits for its thread.
    ~PreviewDialog() override;
    PreviewDialog(const PreviewDialog&) = delete;
    PreviewDialog& operator=(const PreviewDialog&) = delete;

    // The scan has reached the end of the file (or never ran).
    bool scanEnded() const { return ended_; }

    void done(int result) override;

    // Lines that the scan has found and the panes do not show yet.
    std::size_t waitingLines() const { return waitingLines_; }

private:
    void addHunk(const ShownHunk& hunk);
    // Ends the open run of changes: pads its shorter side with empty rows.
    void endRun();
    // Ends the open run of changes where its shorter side ends, once no
    // further part of it will come.
    void cutRun();
    QColor removedColour() const;
    QColor addedColour() const;
    QColor separatorColour() const;
    void endScan(const FileScan& scan, bool moreChanges);
    void stopScan();
    void showMessage(const QString& text);

    std::string path_;
    QLabel* counts_ = nullptr;
    QLabel* notFound_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* more_ = nullptr;
    PreviewPane* before_ = nullptr;
    PreviewPane* after_ = nullptr;
    // Runs of removed or added lines shown, each one change; the rows they
    // take; the last line of the file shown.
    std::size_t changesShown_ = 0;
    std::size_t changedRowsShown_ = 0;
    std::uint64_t lastLineShown_ = 0;
    // Rows of the open run of changes on each side, and whether the last
    // part shown ended inside a run.
    std::size_t runBefore_ = 0;
    std::size_t runAfter_ = 0;
    bool runEndsInChange_ = false;
    bool ended_ = false;

    // What the scan handed on, shown a slice at a time.
    struct Waiting {
        std::function<void()> step;
        std::size_t lines = 0;
    };
    void later(std::function<void()> step, std::size_t lines);
    void showSlice();
    std::deque<Waiting> waiting_;
    std::size_t waitingLines_ = 0;
    QTimer slice_;

    std::atomic<bool> cancel_{false};
    std::thread worker_;
};

}  // namespace cleftwise
