#include "panel/sections/GridStyleGlyph.h"

#include "platform/ui/InkMarks.h"

#include <QPainter>

namespace nw {

void GridStyleGlyph::draw(QPainter& p, const QPointF& origin, const QColor& color) const {
    p.save();
    // One point wide at one pixel per point, a smoothed diagonal spreads each dot over pixels it
    // half covers and reads at half its contrast: there it is drawn on whole pixels.
    const qreal scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.setRenderHint(QPainter::Antialiasing, scale * lineWidth >= 2);
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dash patterns in line widths.
    if (dotted) pen.setDashPattern({1.0 / lineWidth, 2.0 / lineWidth});
    p.setPen(pen);
    p.translate(origin);
    p.drawLine(QPointF(lineWidth, side - lineWidth), QPointF(side - lineWidth, lineWidth));
    platform::InkMarks::note(p, QRectF(0, 0, side, side), platform::InkRole::glyph, "grid line style");
    p.restore();
}

}  // namespace nw
