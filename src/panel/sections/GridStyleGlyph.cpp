#include "panel/sections/GridStyleGlyph.h"

#include <QPainter>

namespace nw {

void GridStyleGlyph::draw(QPainter& p, const QPointF& origin, const QColor& color) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dash patterns in line widths.
    if (dotted) pen.setDashPattern({1.0 / lineWidth, 2.0 / lineWidth});
    p.setPen(pen);
    p.translate(origin);
    p.drawLine(QPointF(lineWidth, side - lineWidth), QPointF(side - lineWidth, lineWidth));
    p.restore();
}

}  // namespace nw
