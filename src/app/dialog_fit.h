// Keeps the program's dialogs (message boxes, the preview, the file and
// folder dialogs) on the screen: none is larger than the screen's
// available area or stands partly outside it.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QMessageBox;
class QWidget;

namespace cleftwise {

// The window system's frame around a window once it is shown in one; before
// that, room for a title bar and thin borders. A frame scaled by a fraction
// gets a pixel more on each side, since its size in the window's pixels is
// rounded.
QMargins FrameAllowance(const QWidget* window);

// Makes the window no larger than the available area less its frame (its
// minimum size included) and moves it, frame and all, inside the area.
void FitWindowInto(QWidget* window, const QRect& available);

// A message box too tall for its screen shows its text in a scrolling area
// (named "MessageTextScroller") and becomes about height high: all of its
// text and its buttons stay in reach.
void ScrollMessageText(QMessageBox* box, int height);

// Fits every dialog into its screen's available area as it is shown, and
// once more where it was put when the window system has framed it.
// Installed on the application.
class DialogsOnScreen final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace cleftwise
