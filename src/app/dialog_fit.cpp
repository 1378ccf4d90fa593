#include "app/dialog_fit.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>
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
    if (const QWindow* shown = window->windowHandle(); shown && window->isVisible())
        frame = shown->frameMargins();
    if (frame.isNull())
        frame = QMargins(8, 32, 8, 8);
    const qreal scale = window->devicePixelRatioF();
    if (scale != std::floor(scale))
        frame += QMargins(1, 1, 1, 1);
    return frame;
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

bool DialogsOnScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show)
        return QObject::eventFilter(watched, event);
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow())
        return QObject::eventFilter(watched, event);
    // The dialog takes its Show first: a message box sizes itself to its
    // text, and a dialog not placed by hand centres itself over the window
    // it belongs to. Only then is it fitted: fitted before, its size would
    // still change, and the move would count as a place set by hand, which
    // keeps it from centring.
    static_cast<QObject*>(dialog)->event(event);
    if (dialog->screen())
        FitWindowInto(dialog, dialog->screen()->availableGeometry());
    return true;
}

}  // namespace cleftwise
