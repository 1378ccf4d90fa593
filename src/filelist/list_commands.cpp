/*
 * Removing, clearing and drag-moving of the list's rows, each refused while ListIsBusy holds.
 * RowMover puts itself in as the list's observer when it is built, so it sees every change before
 * passing it on to next_. That lets it keep movingRow_ on the same text when rows above it go. A
 * drag needs mouseDown, then itemClick to choose the row, then mouseMove calls.
 */
#include "filelist/list_commands.h"

namespace cleftwise {

bool ListIsBusy(const FileList& list, const PointerState& pointer) {
    return pointer.pointer() == Pointer::Busy || list.runInProgress();
}

bool RemoveSelectedRow(FileList& list, std::size_t selected, const PointerState& pointer) {
    if (ListIsBusy(list, pointer))
        return false;
    if (list.rowCount() == 0)
        return false;
    if (selected == 0)
        return false;
    return list.removeRow(selected);
}

bool RemoveRowOnDeleteKey(FileList& list, int keyCode, std::size_t selected,
                          const PointerState& pointer) {
    if (keyCode != kDeleteKeyCode)
        return false;
    return RemoveSelectedRow(list, selected, pointer);
}

void ClearList(FileList& list, const PointerState& pointer, ErrorReporter& reporter) {
    Steps steps(reporter, location::kClearList);
    if (steps.test(100, [&] { return !ListIsBusy(list, pointer); })) {
        steps.run(100, [&] { list.clear(); });
    }
}

RowMover::RowMover(FileList& list, FileListObserver* next) : list_(list), next_(next) {
    list_.setObserver(this);
}

// Hands the list back to next_, not to nullptr, so the view keeps getting changes after the mover
// is gone.
RowMover::~RowMover() {
    list_.setObserver(next_);
}

void RowMover::itemClick(std::size_t selectedRow) {
    if (list_.hasRow(selectedRow)) {
        movingRow_ = selectedRow;
    } else {
        movingRow_.reset();
    }
}

std::size_t AutoScrollRow(std::size_t h, std::size_t rowCount, int screenY, VisibleSpan visible) {
    if (screenY < visible.top) {
        // Row 1 has no row before it: h = 1 gives 0, while h = 5 gives 4.
        return h >= 2 ? h - 1 : 0;
    }
    // Only when row h + 1 exists: with h = rowCount = 7 the result is 0.
    if (screenY > visible.bottom && rowCount >= h + 1)
        return h + 1;
    return 0;
}

MoveStep RowMover::mouseMove(std::size_t hoveredRow, int screenY, VisibleSpan visible) {
    MoveStep step;
    if (!buttonHeld_)
        return step;
    if (!list_.hasRow(hoveredRow) || !movingRow_ || !list_.hasRow(*movingRow_))
        return step;
    // Equal texts, including the moving row hovering over itself, would make an exchange that
    // changes nothing.
    if (list_.rowText(hoveredRow) == list_.rowText(*movingRow_))
        return step;

    list_.exchange(*movingRow_, hoveredRow);
    // The moving row follows its text, so the next step exchanges from the hovered position.
    movingRow_ = hoveredRow;
    step.exchanged = true;
    step.select = hoveredRow;
    step.makeVisible = AutoScrollRow(hoveredRow, list_.rowCount(), screenY, visible);
    return step;
}

void RowMover::rowAppended(std::size_t row, const std::string& text) {
    if (next_)
        next_->rowAppended(row, text);
}

void RowMover::rowRemoved(std::size_t row) {
    if (movingRow_) {
        if (*movingRow_ == row) {
            movingRow_.reset();
        } else if (*movingRow_ > row) {
            // Example: while row 5 moves, removing row 2 shifts the text up, so movingRow_ becomes
            // 4.
            --*movingRow_;
        }
    }
    if (next_)
        next_->rowRemoved(row);
}

void RowMover::rowChanged(std::size_t row, const std::string& text) {
    if (next_)
        next_->rowChanged(row, text);
}

void RowMover::cleared() {
    movingRow_.reset();
    if (next_)
        next_->cleared();
}

}  // namespace cleftwise
