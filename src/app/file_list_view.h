// The file list on screen: a one-column tree widget headed "File(s)" that
// mirrors the FileList model and hands its mouse and key events to the window.
#pragma once

#include <QTimer>
#include <QTreeWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "filelist/file_list.h"
#include "filelist/list_commands.h"

class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace cleftwise {

// The list's own events, as the window handles them.
class FileListEvents {
public:
    virtual ~FileListEvents() = default;
    virtual void listKeyDown(int keyCode) = 0;
    virtual void listDoubleClick() = 0;
    virtual void listMouseDown() = 0;
    virtual void listItemClick() = 0;
    // hoveredRow: the row under the pointer (0: none); screenY: the pointer's
    // vertical position on the screen; visible: where the visible rows lie.
    virtual void listMouseMove(std::size_t hoveredRow, int screenY, VisibleSpan visible) = 0;
    virtual void listMouseUp() = 0;
    // Local files and folders dropped onto the list, in the order given.
    virtual void listDrop(const std::vector<std::string>& paths) = 0;
    // The list's menu asked for at a row (from 1; 0: empty space), to be
    // shown at a point of the screen; fromKeyboard: by Shift+F10 or the Menu key.
    virtual void listContextMenu(std::size_t row, const QPoint& globalPos, bool fromKeyboard) = 0;
};

class FileListView final : public QTreeWidget, public FileListObserver {
public:
    // Pixels inside the rows' edges that count as at the edge, and the time
    // between two rows carried on while the pointer is held there.
    static constexpr int kCarryEdge = 3;
    static constexpr int kCarryTickMs = 80;

    explicit FileListView(QWidget* parent = nullptr);

    void setEvents(FileListEvents* events) { events_ = events; }

    // The selected row, from 1; 0 when none is selected.
    std::size_t selectedRow() const;
    void selectRow(std::size_t row);
    void makeRowVisible(std::size_t row);
    // The row at a point of the viewport, from 1; 0 for none.
    std::size_t rowAt(const QPoint& viewportPos) const;
    // The row a moving pointer is over: as rowAt, but a pointer above or below
    // the visible rows counts as over the first or last of them, so a row
    // carried past an edge goes on one row per move.
    std::size_t rowUnderMovingPointer(const QPoint& viewportPos) const;
    // The vertical span of the visible rows on the screen.
    VisibleSpan visibleSpan() const;
    std::size_t rows() const { return static_cast<std::size_t>(topLevelItemCount()); }
    // A row's own words for its tooltip (from 1), shown after the list's
    // tooltip; empty: the list's alone.
    std::function<QString(std::size_t row)> rowToolTip;
    QString rowString(std::size_t row) const;

    // FileListObserver: mirrors the model.
    void rowAppended(std::size_t row, const std::string& text) override;
    void rowRemoved(std::size_t row) override;
    void rowChanged(std::size_t row, const std::string& text) override;
    void cleared() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    // Dropping files and folders onto the list: only data that names local
    // files is accepted; anything else shows that it can't be dropped here.
    void dragEnterEvent(QDragEnterEvent* event) override { onDragEnter(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { onDragMove(event); }
    void dropEvent(QDropEvent* event) override { onDrop(event); }
    void onDragEnter(QDragEnterEvent* event);
    void onDragMove(QDragMoveEvent* event);
    void onDrop(QDropEvent* event);

private:
    // A row carried with the button held at or past the top or bottom edge
    // of the rows goes on one row at every tick while the pointer stays there.
    void carryOn();
    bool atAnEdge(const QPoint& viewportPos) const;

    FileListEvents* events_ = nullptr;
    bool pressOnEmptySpace_ = false;
    bool buttonHeld_ = false;
    QPoint heldAt_;
    QTimer carry_;
};

}  // namespace cleftwise
