#include "app/dialog_fit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace cleftwise {

QMargins FrameAllowance(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                   outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // Asked of the window system once the window is on the screen: before,
    // it knows no frame yet, or a stale one.
    if (const QWindow* shown = window->windowHandle(); shown && shown->isExposed())
        frame = shown->frameMargins();
    if (frame.isNull())
        frame = QMargins(8, 32, 8, 8);
    const qreal scale = window->devicePixelRatioF();
    if (scale != std::floor(scale))
        frame += QMargins(1, 1, 1, 1);
    return frame;
}

namespace {

// A scrolling area that asks for a size of its own: the text's width and
// a scroll bar beside it, and the height it is given.
class TextScroller final : public QScrollArea {
public:
    TextScroller(QWidget* parent, QSize size) : QScrollArea(parent), size_(size) {}
    QSize sizeHint() const override {
        return size_ + QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QSize size_;
};

}  // namespace

void ScrollMessageText(QMessageBox* box, int height) {
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    const int at = grid && label ? grid->indexOf(label) : -1;
    if (at < 0 || box->findChild<QScrollArea*>(QStringLiteral("MessageTextScroller")))
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    // The text's area is as high as the text less what the box has to lose.
    const int lose = box->height() - height;
    auto* area = new TextScroller(
        box,
        QSize(label->width(), std::max(label->height() - lose, 3 * label->fontMetrics().height())));
    area->setObjectName(QStringLiteral("MessageTextScroller"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->removeWidget(label);
    area->setWidget(label);
    grid->addWidget(area, row, column, rows, columns);
    // A message box sizes itself again on its layout's request.
    QCoreApplication::sendPostedEvents(box, QEvent::LayoutRequest);
}

void FitWindowInto(QWidget* window, const QRect& available) {
    const QMargins frame = FrameAllowance(window);
    const QSize room = available.size().shrunkBy(frame);
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    const QSize size = window->size().boundedTo(room);
    // Where it stands (its frame's top left), moved in as far as it takes.
    const QSize outer = size.grownBy(frame);
    const QPoint at = window->geometry().topLeft() - QPoint(frame.left(), frame.top());
    const int left = std::clamp(at.x(), available.left(),
                                std::max(available.left(), available.right() + 1 - outer.width()));
    const int top = std::clamp(at.y(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - outer.height()));
    window->setGeometry(QRect(QPoint(left + frame.left(), top + frame.top()), size));
}

namespace {

// Where the fitting put a dialog, and until when (ms since the epoch) it is
// put back there should the window manager place it by a rule of its own
// as it frames it; the corrections made so far.
constexpr const char* kFittedAt = "cleftwiseFittedAt";
constexpr const char* kFittedUntil = "cleftwiseFittedUntil";
constexpr const char* kCorrections = "cleftwiseCorrections";
constexpr qint64 kWatchMs = 1000;
constexpr int kMaxCorrections = 3;

}  // namespace

bool DialogsOnScreen::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::WindowActivate)
        return QObject::eventFilter(watched, event);
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow() || !dialog->screen())
        return QObject::eventFilter(watched, event);
    const QRect available = dialog->screen()->availableGeometry();
    if (type != QEvent::Show) {
        const QVariant at = dialog->property(kFittedAt);
        const QWindow* shown = dialog->windowHandle();
        if (!at.isValid() || !shown || !shown->isExposed() || shown->frameMargins().isNull())
            return QObject::eventFilter(watched, event);
        const int corrections = dialog->property(kCorrections).toInt();
        if (QDateTime::currentMSecsSinceEpoch() > dialog->property(kFittedUntil).toLongLong() ||
            corrections >= kMaxCorrections) {
            dialog->setProperty(kFittedAt, QVariant());
            return QObject::eventFilter(watched, event);
        }
        if (dialog->geometry().topLeft() != at.toPoint() || corrections == 0) {
            // Framed now: back where it was put, and fitted with its real frame.
            dialog->setProperty(kCorrections, corrections + 1);
            dialog->setGeometry(QRect(at.toPoint(), dialog->size()));
            FitWindowInto(dialog, available);
            dialog->setProperty(kFittedAt, dialog->geometry().topLeft());
        }
        return QObject::eventFilter(watched, event);
    }
    // The dialog takes its Show first: a message box sizes itself to its
    // text, and a dialog not placed by hand centres itself over the window
    // it belongs to. Only then is it fitted: fitted before, its size would
    // still change, and the move would count as a place set by hand, which
    // keeps it from centring.
    static_cast<QObject*>(dialog)->event(event);
    auto* box = qobject_cast<QMessageBox*>(dialog);
    const QMargins frame = FrameAllowance(dialog);
    const int room = available.height() - frame.top() - frame.bottom();
    if (box && box->height() > room)
        ScrollMessageText(box, room);
    FitWindowInto(dialog, available);
    dialog->setProperty(kFittedAt, dialog->geometry().topLeft());
    dialog->setProperty(kFittedUntil, QDateTime::currentMSecsSinceEpoch() + kWatchMs);
    dialog->setProperty(kCorrections, 0);
    return true;
}

}  // namespace cleftwise
