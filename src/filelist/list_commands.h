// The editing the file list offers by itself: removing the selected row
// (Delete key, double-click), "Clear List", and moving a row by dragging it
// over the other rows. GUI-free: the window hands in row numbers and the
// pointer's position and mirrors the answers.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/report.h"
#include "filelist/file_list.h"
#include "services/services.h"

namespace cleftwise {

// Key codes the list's key handler tells apart. A front end maps its keys
// to these by meaning: the Delete key to kDeleteKeyCode, every other key to
// kOtherKeyCode.
inline constexpr int kDeleteKeyCode = 46;
inline constexpr int kOtherKeyCode = 0;

// Where the list's visible rows lie on the screen: the vertical positions of
// their top and bottom edges, in pixels from the top of the screen, both
// inclusive. A move step with the pointer above top makes the row before the
// hovered one visible, below bottom the row after it.
struct VisibleSpan {
    int top = 0;
    int bottom = 0;
};

// True while a long command shows the busy pointer or a removal run works
// through the list; rows are not removed meanwhile.
bool ListIsBusy(const FileList& list, const PointerState& pointer);

// Removes the selected row (selected = 0: none). Does nothing while busy or
// on an empty list. Returns whether a row was removed.
bool RemoveSelectedRow(FileList& list, std::size_t selected, const PointerState& pointer);

// The list's key handler: the Delete key removes the selected row; other keys do nothing.
bool RemoveRowOnDeleteKey(FileList& list, int keyCode, std::size_t selected,
                          const PointerState& pointer);

// "Clear List": empties the list unless busy.
void ClearList(FileList& list, const PointerState& pointer, ErrorReporter& reporter);

// What one pointer move over the list asks the view to do.
struct MoveStep {
    bool exchanged = false;
    std::size_t select = 0;       // row to select after an exchange (0: keep the selection)
    std::size_t makeVisible = 0;  // row to scroll into view (0: no scrolling)
};

// Moving a row by dragging. ButtonHeld is true while a mouse button is down
// over the list; MovingRow is the row that holds the text being moved. The
// mover watches the list, so MovingRow follows rows that move up when a row
// above it is removed and is cleared when its own row goes.
class RowMover final : public FileListObserver {
public:
    // Watches the list and passes every change on to next (the view), if any.
    explicit RowMover(FileList& list, FileListObserver* next = nullptr);
    ~RowMover() override;
    RowMover(const RowMover&) = delete;
    RowMover& operator=(const RowMover&) = delete;

    // Where the list's changes go after the mover has seen them.
    void setNext(FileListObserver* next) { next_ = next; }

    // Mouse button down over the list.
    void mouseDown() { buttonHeld_ = true; }
    // A click on a row: the list's selected row starts to move.
    void itemClick(std::size_t selectedRow);
    // Mouse button up over the list. MovingRow stays.
    void mouseUp() { buttonHeld_ = false; }

    // Pointer move over the list: hoveredRow is the row under the pointer
    // (0: none), screenY the pointer's vertical position on the screen and
    // visible the span of the list's visible rows. The window resets its own
    // pointer before calling this.
    MoveStep mouseMove(std::size_t hoveredRow, int screenY, VisibleSpan visible);

    bool buttonHeld() const { return buttonHeld_; }
    std::optional<std::size_t> movingRow() const { return movingRow_; }

    // FileListObserver
    void rowAppended(std::size_t row, const std::string& text) override;
    void rowRemoved(std::size_t row) override;
    void rowChanged(std::size_t row, const std::string& text) override;
    void cleared() override;

private:
    FileList& list_;
    FileListObserver* next_;
    bool buttonHeld_ = false;
    std::optional<std::size_t> movingRow_;
};

// The row to make visible after an exchange onto row h, or 0 for none: the
// row before h when the pointer is above the visible rows, the row after h
// when it is below them, one row per exchange.
std::size_t AutoScrollRow(std::size_t h, std::size_t rowCount, int screenY, VisibleSpan visible);

}  // namespace cleftwise
