#include "app/file_list_view.h"
#include "app/local_text.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <optional>

#include "folders/drop.h"

namespace cleftwise {

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // The list never starts a drag of its own; rows move by the window's own handling.
    setDragEnabled(false);
    // A drop target for files, never a drag source of its own.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    carry_.setInterval(kCarryTickMs);
    connect(&carry_, &QTimer::timeout, this, [this] { carryOn(); });
}

bool FileListView::atAnEdge(const QPoint& viewportPos) const {
    return viewportPos.y() < kCarryEdge || viewportPos.y() >= viewport()->height() - kCarryEdge;
}

void FileListView::carryOn() {
    if (!buttonHeld_ || !events_ || !atAnEdge(heldAt_)) {
        carry_.stop();
        return;
    }
    // As a move just past the edge the pointer is held at, onto the row
    // beyond the carried (selected) one when that is the last row shown.
    const bool up = heldAt_.y() < kCarryEdge;
    const QPoint past(heldAt_.x(), up ? -1 : viewport()->height());
    std::size_t onto = rowUnderMovingPointer(past);
    const std::size_t carried = selectedRow();
    if (carried != 0 && (onto == carried || onto == 0))
        onto = up ? carried - 1 : carried + 1;
    if (onto == 0 || onto > rows())
        return;
    events_->listMouseMove(onto, viewport()->mapToGlobal(past).y(), visibleSpan());
}

std::size_t FileListView::selectedRow() const {
    const auto items = selectedItems();
    if (items.isEmpty())
        return 0;
    return static_cast<std::size_t>(indexOfTopLevelItem(items.front())) + 1;
}

void FileListView::selectRow(std::size_t row) {
    if (row == 0 || row > rows())
        return;
    QTreeWidgetItem* item = topLevelItem(static_cast<int>(row - 1));
    setCurrentItem(item);
    item->setSelected(true);
}

void FileListView::makeRowVisible(std::size_t row) {
    if (row == 0 || row > rows())
        return;
    scrollToItem(topLevelItem(static_cast<int>(row - 1)));
}

std::size_t FileListView::rowAt(const QPoint& viewportPos) const {
    QTreeWidgetItem* item = itemAt(viewportPos);
    return item ? static_cast<std::size_t>(indexOfTopLevelItem(item)) + 1 : 0;
}

std::size_t FileListView::rowUnderMovingPointer(const QPoint& viewportPos) const {
    const int height = viewport()->height();
    if (viewportPos.y() >= 0 && viewportPos.y() < height)
        return rowAt(viewportPos);
    if (height <= 0)
        return 0;
    if (viewportPos.y() < 0)
        return rowAt(QPoint(viewportPos.x(), 0));
    // Below the rows: the last one shown whole, so that the row made visible
    // by the last step is the next one met.
    std::size_t row = rowAt(QPoint(viewportPos.x(), height - 1));
    if (row > 1) {
        const QRect r = visualItemRect(topLevelItem(static_cast<int>(row - 1)));
        if (r.bottom() >= height && r.top() > 0)
            --row;
    }
    return row;
}

VisibleSpan FileListView::visibleSpan() const {
    const int top = viewport()->mapToGlobal(QPoint(0, 0)).y();
    return VisibleSpan{top, top + viewport()->height() - 1};
}

QString FileListView::rowString(std::size_t row) const {
    if (row == 0 || row > rows())
        return {};
    return topLevelItem(static_cast<int>(row - 1))->text(0);
}

void FileListView::rowAppended(std::size_t /*row*/, const std::string& text) {
    auto* item = new QTreeWidgetItem(QStringList{Local(text)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    addTopLevelItem(item);
}

void FileListView::rowRemoved(std::size_t row) {
    delete takeTopLevelItem(static_cast<int>(row - 1));
}

void FileListView::rowChanged(std::size_t row, const std::string& text) {
    if (QTreeWidgetItem* item = topLevelItem(static_cast<int>(row - 1))) {
        item->setText(0, Local(text));
    }
}

void FileListView::cleared() {
    clear();
}

namespace {

// The key as the list's handler knows it, by meaning: Qt's own numbers are
// no key codes of the handler (Qt's code of "." equals its Delete code).
int ListKeyCode(const QKeyEvent& event) {
    return event.key() == Qt::Key_Delete ? kDeleteKeyCode : kOtherKeyCode;
}

}  // namespace

void FileListView::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 opens the row's menu, as the Menu key does.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        contextMenuEvent(&menu);
        return;
    }
    if (events_)
        events_->listKeyDown(ListKeyCode(*event));
    // The key is not consumed: the list handles it as usual.
    QTreeWidget::keyPressEvent(event);
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    // The right button selects the row under it for the list's menu; it
    // neither starts moving a row nor keeps a button held for the mover,
    // since the menu takes the release.
    if (event->button() == Qt::RightButton) {
        if (itemAt(event->position().toPoint()))
            QTreeWidget::mousePressEvent(event);
        else
            event->accept();
        return;
    }
    if (events_)
        events_->listMouseDown();
    buttonHeld_ = true;
    pressOnEmptySpace_ = !itemAt(event->position().toPoint());
    if (pressOnEmptySpace_) {
        // A click on empty space keeps the selection: a double-click there
        // removes the selected row, and the view would clear it on release.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
    if (events_)
        events_->listItemClick();
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    heldAt_ = event->position().toPoint();
    if (buttonHeld_ && (event->buttons() & Qt::LeftButton) && atAnEdge(heldAt_)) {
        if (!carry_.isActive())
            carry_.start();
    } else {
        carry_.stop();
    }
    if (events_) {
        events_->listMouseMove(rowUnderMovingPointer(event->position().toPoint()),
                               qRound(event->globalPosition().y()), visibleSpan());
    }
    // With a button held the window moves rows itself; the list's own
    // drag-selection would fight it.
    if (event->buttons() == Qt::NoButton)
        QTreeWidget::mouseMoveEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    buttonHeld_ = false;
    carry_.stop();
    if (pressOnEmptySpace_) {
        pressOnEmptySpace_ = false;
        event->accept();
    } else {
        QTreeWidget::mouseReleaseEvent(event);
    }
    if (events_)
        events_->listMouseUp();
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (events_)
        events_->listDoubleClick();
}

bool FileListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && rowToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::size_t row = rowAt(help->pos());
        const QString own = row > 0 ? rowToolTip(row) : QString();
        if (!own.isEmpty()) {
            QToolTip::showText(help->globalPos(), toolTip() + QStringLiteral("\n\n") + own,
                               viewport());
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

void FileListView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (!events_)
        return;
    if (event->reason() == QContextMenuEvent::Mouse) {
        events_->listContextMenu(rowAt(event->pos()), event->globalPos(), false);
        return;
    }
    // From the keyboard: the selected row, at its place in the list.
    const std::size_t row = selectedRow();
    const QPoint at =
        row ? visualItemRect(topLevelItem(static_cast<int>(row - 1))).center() : QPoint();
    events_->listContextMenu(row, viewport()->mapToGlobal(at), true);
}

namespace {

// The "text/uri-list" payload of a drag, as bytes; empty when it has none.
QByteArray UriList(const QMimeData* data) {
    static const QString kUriList = QStringLiteral("text/uri-list");
    if (!data || !data->hasFormat(kUriList))
        return {};
    return data->data(kUriList);
}

std::string_view ByteView(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

void FileListView::onDragEnter(QDragEnterEvent* event) {
    if (AcceptsDrop(ByteView(UriList(event->mimeData()))))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::onDragMove(QDragMoveEvent* event) {
    if (AcceptsDrop(ByteView(UriList(event->mimeData()))))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::onDrop(QDropEvent* event) {
    const QByteArray uris = UriList(event->mimeData());
    auto paths = LocalPathsFromUriList(ByteView(uris));
    if (!paths) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (events_)
        events_->listDrop(*paths);
}

}  // namespace cleftwise
