#include "panel/controls/PanelGlyphs.h"

#include <QPainter>

#include "panel/controls/PanelPainting.h"
#include "panel/controls/PanelTokens.h"
#include "platform/ui/InkMarks.h"

namespace nw {

std::vector<QRectF> BoxGlyph::bars(Marks marks, double side, double lw) {
    const double c = side / 2, off = 0.28 * side, half = side / 2, longBar = side - 2 * lw;
    auto vertical = [&](double dx, double length) { return QRectF(c + dx - lw / 2, c - length / 2, lw, length); };
    auto horizontal = [&](double dy, double length) { return QRectF(c - length / 2, c + dy - lw / 2, length, lw); };
    switch (marks) {
    case Marks::left: return {vertical(-off, half)};
    case Marks::right: return {vertical(off, half)};
    case Marks::top: return {horizontal(-off, half)};
    case Marks::bottom: return {horizontal(off, half)};
    case Marks::horizontal: return {vertical(-off, half), vertical(off, half)};
    case Marks::vertical: return {horizontal(-off, half), horizontal(off, half)};
    case Marks::all: return {vertical(-off, half), vertical(off, half), horizontal(-off, half), horizontal(off, half)};
    case Marks::frame: return {};
    case Marks::cross: return {vertical(0, longBar), horizontal(0, longBar)};
    case Marks::columns: return {vertical(-off, longBar), vertical(0, longBar), vertical(off, longBar)};
    case Marks::rows: return {horizontal(-off, longBar), horizontal(0, longBar), horizontal(off, longBar)};
    }
    return {};
}

const char* BoxGlyph::name(Marks marks) {
    switch (marks) {
    case Marks::left: return "BoxGlyph.left";
    case Marks::right: return "BoxGlyph.right";
    case Marks::top: return "BoxGlyph.top";
    case Marks::bottom: return "BoxGlyph.bottom";
    case Marks::horizontal: return "BoxGlyph.horizontal";
    case Marks::vertical: return "BoxGlyph.vertical";
    case Marks::all: return "BoxGlyph.all";
    case Marks::frame: return "BoxGlyph.frame";
    case Marks::cross: return "BoxGlyph.cross";
    case Marks::columns: return "BoxGlyph.columns";
    case Marks::rows: return "BoxGlyph.rows";
    }
    return "BoxGlyph";
}

void BoxGlyph::draw(QPainter& p, Marks marks, const QRectF& square, double lw, const QColor& color) {
    platform::InkMarks::note(p, square, platform::InkRole::glyph, name(marks));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.topLeft());
    const double side = square.width();
    if (hasOutline(marks)) {
        p.setPen(QPen(color, lw));
        p.setBrush(Qt::NoBrush);
        const double r = side / 6;
        p.drawRoundedRect(QRectF(lw / 2, lw / 2, side - lw, side - lw), r, r);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const auto& bar : bars(marks, side, lw)) p.drawRect(bar);
    p.restore();
}

BoxGlyph::BoxGlyph(Marks marks, double side, double lineWidth, QWidget* parent)
    : QWidget(parent), marks_(marks), lineWidth_(lineWidth), color_(panelSecondaryText()) {
    setFixedSize(int(side), int(side));
}

void BoxGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw(p, marks_, QRectF(rect()), lineWidth_, qt(color_));
}

ActivationGlyph::ActivationGlyph(std::string asset, QWidget* parent)
    : QWidget(parent), asset_(std::move(asset)), color_(panelPrimaryText()) {
    setFixedSize(22, 22);
}

void ActivationGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawPanelSymbol(p, asset_, QRectF(rect()), 22, qt(color_));
}

}  // namespace nw
