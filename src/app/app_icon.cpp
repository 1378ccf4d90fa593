/*
 * Draws the icon at six pixel sizes and gathers them into one QIcon. Each size is painted on a
 * transparent pixmap, using a 64 by 64 design grid that is scaled to the target size. The page,
 * the text lines and the two brackets all share that grid, so their positions stay in proportion
 * at every size.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace cleftwise {

namespace {

// Coordinates below are in the 64-unit grid; for size 16 the scale is 0.25, so the page rectangle
// from x 10 to 54 lands at 2.5 to 13.5 pixels.
QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // The page.
    p.setPen(QPen(QColor(40, 60, 110), 2.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 4, 44, 56), 4, 4);

    // Lines of text, the middle ones cut away.
    p.setPen(QPen(QColor(90, 100, 120), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17, 14), QPointF(47, 14));
    p.drawLine(QPointF(17, 50), QPointF(47, 50));
    // The two middle rows are split, running from x 17 to 24 and from x 40 to 47, which leaves
    // room for the brackets drawn at x 26 to 38.
    p.drawLine(QPointF(17, 22), QPointF(24, 22));
    p.drawLine(QPointF(40, 22), QPointF(47, 22));
    p.drawLine(QPointF(17, 42), QPointF(24, 42));
    p.drawLine(QPointF(40, 42), QPointF(47, 42));

    // The two markers with the gap between them.
    p.setPen(QPen(QColor(200, 40, 40), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath left;
    left.moveTo(30, 20);
    left.lineTo(26, 20);
    left.lineTo(26, 44);
    left.lineTo(30, 44);
    p.drawPath(left);
    QPainterPath right;
    right.moveTo(34, 20);
    right.lineTo(38, 20);
    right.lineTo(38, 44);
    right.lineTo(34, 44);
    p.drawPath(right);
    return pixmap;
}

}  // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    // Adding several sizes lets the QIcon choose the closest pixmap for each use instead of
    // scaling a single image.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

}  // namespace cleftwise
