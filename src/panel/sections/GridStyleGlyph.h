#pragma once
// The grid card's line-style symbol: one diagonal from the lower left to the upper right corner of
// a `side` square, inset by the line width, solid or dotted (dashes of 1 pt, gaps of 2 pt).
class QColor;
class QPainter;
class QPointF;

namespace nw {

struct GridStyleGlyph {
    bool dotted = false;
    double side = 12;      // pt
    double lineWidth = 1;  // pt; also the inset of the line's ends

    // Draws the glyph with its top-left corner at `origin` (y down).
    void draw(QPainter& painter, const QPointF& origin, const QColor& color) const;
};

}  // namespace nw
