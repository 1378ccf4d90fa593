// The list's own editing: removal of the selected row, Clear List, and
// moving a row by dragging it over the others.
#include "filelist/list_commands.h"

#include <gtest/gtest.h>

#include "support/recorders.h"

namespace cleftwise {
namespace {

using Rows = std::vector<std::string>;

FileList ListOf(const Rows& rows) {
    FileList list;
    for (const auto& r : rows)
        list.AppendListRow(r);
    return list;
}

TEST(RemoveSelectedRow, RemovesOnlyWhenIdleWithARowSelected) {
    struct Case {
        const char* name;
        Rows rows;
        std::size_t selected;
        int key;
        Pointer pointer;
        bool runInProgress;
        Rows after;
    };
    const Rows five{"1", "2", "3", "4", "5"};
    const Case cases[] = {
        {"third of five", five, 3, kDeleteKeyCode, Pointer::Default, false, {"1", "2", "4", "5"}},
        {"last row", five, 5, kDeleteKeyCode, Pointer::Custom, false, {"1", "2", "3", "4"}},
        {"empty list", {}, 1, kDeleteKeyCode, Pointer::Default, false, {}},
        {"busy pointer", five, 3, kDeleteKeyCode, Pointer::Busy, false, five},
        {"run in progress", five, 3, kDeleteKeyCode, Pointer::Default, true, five},
        {"no selection", five, 0, kDeleteKeyCode, Pointer::Default, false, five},
        {"other key", five, 3, 8, Pointer::Default, false, five},
    };
    for (const auto& c : cases) {
        FileList list = ListOf(c.rows);
        list.setRunInProgress(c.runInProgress);
        PlainPointerState pointer;
        pointer.setPointer(c.pointer);
        RemoveRowOnDeleteKey(list, c.key, c.selected, pointer);
        EXPECT_EQ(list.rows(), c.after) << c.name;

        // A double-click removes the same way, whatever key rules.
        if (c.key == kDeleteKeyCode) {
            FileList again = ListOf(c.rows);
            again.setRunInProgress(c.runInProgress);
            RemoveSelectedRow(again, c.selected, pointer);
            EXPECT_EQ(again.rows(), c.after) << c.name << " (double-click)";
        }
    }
}

TEST(ClearList, RefusedWhileBusyThenEmptiesTheList) {
    FileList list = ListOf({"a", "b"});
    PlainPointerState pointer;
    test::RecordingDialogs dialogs;

    pointer.setPointer(Pointer::Busy);
    ClearList(list, pointer, dialogs);
    EXPECT_EQ(list.rowCount(), 2u);

    pointer.setPointer(Pointer::Default);
    list.setRunInProgress(true);
    ClearList(list, pointer, dialogs);
    EXPECT_EQ(list.rowCount(), 2u);

    list.setRunInProgress(false);
    ClearList(list, pointer, dialogs);
    EXPECT_EQ(list.rowCount(), 0u);
    EXPECT_TRUE(dialogs.reports.empty());
}

// The list's visible rows on the screen, and a position between its edges:
// no scrolling there.
constexpr VisibleSpan kList{305, 364};
constexpr int kQuietY = 330;

TEST(RowMover, MovesTheClickedRowDownOneExchangeAtATime) {
    FileList list = ListOf({"a", "b", "c", "d", "e"});
    RowMover mover(list);
    mover.mouseDown();
    mover.itemClick(1);
    for (std::size_t hovered : {1u, 2u, 3u, 4u}) {
        const MoveStep step = mover.mouseMove(hovered, kQuietY, kList);
        EXPECT_EQ(step.exchanged, hovered != 1) << hovered;
        if (step.exchanged) {
            EXPECT_EQ(step.select, hovered);
        }
        EXPECT_EQ(step.makeVisible, 0u);
    }
    EXPECT_EQ(list.rows(), (Rows{"b", "c", "d", "a", "e"}));
    EXPECT_EQ(mover.movingRow(), 4u);

    // The button is up: moves change nothing. MovingRow stays, so the next
    // press anywhere moves the same row again without a click.
    mover.mouseUp();
    EXPECT_FALSE(mover.mouseMove(5, kQuietY, kList).exchanged);
    mover.mouseDown();
    EXPECT_TRUE(mover.mouseMove(5, kQuietY, kList).exchanged);
    EXPECT_EQ(list.rows(), (Rows{"b", "c", "d", "e", "a"}));

    // Jumping over rows exchanges only the two rows involved.
    EXPECT_TRUE(mover.mouseMove(2, kQuietY, kList).exchanged);
    EXPECT_EQ(list.rows(), (Rows{"b", "a", "d", "e", "c"}));
}

TEST(RowMover, RowsWithEqualTextsAreNotExchanged) {
    FileList list = ListOf({"same", "same", "other"});
    RowMover mover(list);
    mover.mouseDown();
    mover.itemClick(1);
    EXPECT_FALSE(mover.mouseMove(2, kQuietY, kList).exchanged);
    EXPECT_EQ(mover.movingRow(), 1u);
    EXPECT_FALSE(mover.mouseMove(0, kQuietY, kList).exchanged);  // no row under the pointer
    EXPECT_TRUE(mover.mouseMove(3, kQuietY, kList).exchanged);
    EXPECT_EQ(list.rows(), (Rows{"other", "same", "same"}));
}

TEST(RowMover, AutoScrollsWhenThePointerPassesAnEdgeOfTheVisibleRows) {
    // A list whose rows show lower on the screen: the edges decide, not fixed places.
    constexpr VisibleSpan kLower{600, 700};
    struct Case {
        std::size_t moving, hovered;
        int screenY;
        VisibleSpan visible;
        std::size_t makeVisible;
    };
    const Case cases[] = {
        {2, 1, 304, kList, 0},  // no row 0
        {4, 5, 365, kList, 0},  // no row 6
        {2, 3, 304, kList, 2},  {2, 3, 305, kList, 0},  {2, 3, 364, kList, 0},
        {2, 3, 365, kList, 4},  {4, 3, 0, kList, 2},    {2, 4, 1000, kList, 5},
        {2, 3, 330, kLower, 2}, {2, 3, 599, kLower, 2}, {2, 3, 600, kLower, 0},
        {2, 3, 700, kLower, 0}, {2, 3, 701, kLower, 4},
    };
    for (const auto& c : cases) {
        FileList list = ListOf({"1", "2", "3", "4", "5"});
        RowMover mover(list);
        mover.mouseDown();
        mover.itemClick(c.moving);
        const MoveStep step = mover.mouseMove(c.hovered, c.screenY, c.visible);
        EXPECT_TRUE(step.exchanged);
        EXPECT_EQ(step.makeVisible, c.makeVisible) << c.hovered << " at " << c.screenY << " in "
                                                   << c.visible.top << ".." << c.visible.bottom;
    }
}

// A view that records what reaches it through the mover.
class RecordingObserver : public FileListObserver {
public:
    int removed = 0, clears = 0, appended = 0, changed = 0;
    void rowAppended(std::size_t, const std::string&) override { ++appended; }
    void rowRemoved(std::size_t) override { ++removed; }
    void rowChanged(std::size_t, const std::string&) override { ++changed; }
    void cleared() override { ++clears; }
};

TEST(RowMover, MovingRowFollowsRemovalsAndNeverDangles) {
    FileList list = ListOf({"a", "b", "c", "d"});
    RecordingObserver view;
    RowMover mover(list, &view);
    PlainPointerState pointer;
    mover.mouseDown();
    mover.itemClick(3);  // "c"

    RemoveSelectedRow(list, 1, pointer);  // a row above it goes: "c" is now row 2
    EXPECT_EQ(mover.movingRow(), 2u);
    EXPECT_TRUE(mover.mouseMove(3, kQuietY, kList).exchanged);  // "c" over "d"
    EXPECT_EQ(list.rows(), (Rows{"b", "d", "c"}));

    RemoveSelectedRow(list, 3, pointer);  // the moving row itself goes
    EXPECT_EQ(mover.movingRow(), std::nullopt);
    EXPECT_FALSE(mover.mouseMove(1, kQuietY, kList).exchanged);
    EXPECT_EQ(list.rows(), (Rows{"b", "d"}));

    mover.itemClick(2);
    test::RecordingDialogs dialogs;
    ClearList(list, pointer, dialogs);
    EXPECT_EQ(mover.movingRow(), std::nullopt);
    list.AppendListRow("x");
    list.AppendListRow("y");
    EXPECT_FALSE(mover.mouseMove(1, kQuietY, kList).exchanged);

    // Every change reached the view behind the mover.
    EXPECT_EQ(view.removed, 2);
    EXPECT_EQ(view.clears, 1);
    EXPECT_EQ(view.appended, 2);
    EXPECT_EQ(view.changed, 2);
}

}  // namespace
}  // namespace cleftwise
