/*
 * Draws evenly spaced inner lines over a rectangle, either as a widget or through the static
 * paint() on another painter.
 */
#include "panel/sections/CurveCanvasGrid.h"

#include <QPainter>

#include "panel/controls/PanelTokens.h"

namespace nw {

CurveCanvasGrid::CurveCanvasGrid(int verticalLines, int horizontalLines, QWidget* parent)
    : QWidget(parent), vertical_(verticalLines), horizontal_(horizontalLines) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CurveCanvasGrid::paint(QPainter& p, const QRectF& r, int vertical, int horizontal) {
    // The caller's pen is put back at the end, so its own drawing can go on unchanged.
    p.save();
    QColor c = qt(panelPrimaryText());
    c.setAlphaF(0.08);
    p.setPen(QPen(c, 0.5));
    // A width of 200 with 3 lines gives steps of 50: lines at 50, 100 and 150, none on the edges.
    const double dx = r.width() / (vertical + 1);
    for (int i = 1; i <= vertical; ++i) p.drawLine(QPointF(r.left() + i * dx, r.top()), QPointF(r.left() + i * dx, r.bottom()));
    const double dy = r.height() / (horizontal + 1);
    for (int j = 1; j <= horizontal; ++j) p.drawLine(QPointF(r.left(), r.top() + j * dy), QPointF(r.right(), r.top() + j * dy));
    p.restore();
}

void CurveCanvasGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), vertical_, horizontal_);
}

}  // namespace nw
