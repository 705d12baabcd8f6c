#include "panel/controls/PanelPainting.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

#include "panel/controls/PanelAssetArt.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/InkMarks.h"

namespace nw {

namespace {

// The gear of the header's settings button: a toothed ring.
void drawGear(QPainter& p, const QRectF& r, const QColor& c) {
    const QPointF centre = r.center();
    const double outer = std::min(r.width(), r.height()) / 2, inner = outer * 0.72, hole = outer * 0.32;
    QPainterPath path;
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = M_PI * i / teeth, a1 = M_PI * (i + 1) / teeth;
        const double radius = i % 2 == 0 ? outer : inner;
        const QPointF p0 = centre + QPointF(std::cos(a0) * radius, std::sin(a0) * radius);
        const QPointF p1 = centre + QPointF(std::cos(a1) * radius, std::sin(a1) * radius);
        if (i == 0) path.moveTo(p0);
        else path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(centre, hole, hole);
    path.setFillRule(Qt::OddEvenFill);
    p.fillPath(path, c);
}

// The perspective section's icon: a horizon with rays to one vanishing point.
void drawPerspective(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(QPen(c, std::max(1.0, r.width() / 12), Qt::SolidLine, Qt::RoundCap));
    const QPointF vp(r.center().x(), r.top() + r.height() * 0.35);
    p.drawLine(QPointF(r.left(), vp.y()), QPointF(r.right(), vp.y()));
    for (double x : {0.0, 0.33, 0.67, 1.0}) p.drawLine(vp, QPointF(r.left() + x * r.width(), r.bottom()));
}

// The preset browser's new-folder button: a folder outline with a plus on it.
void drawAddFolder(QPainter& p, const QRectF& r, const QColor& c) {
    const double w = r.width(), h = r.height(), line = std::max(1.0, w / 14);
    p.setPen(QPen(c, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath folder;
    folder.moveTo(r.left() + w * 0.08, r.top() + h * 0.22);
    folder.lineTo(r.left() + w * 0.38, r.top() + h * 0.22);
    folder.lineTo(r.left() + w * 0.48, r.top() + h * 0.32);
    folder.lineTo(r.left() + w * 0.92, r.top() + h * 0.32);
    folder.lineTo(r.left() + w * 0.92, r.top() + h * 0.82);
    folder.lineTo(r.left() + w * 0.08, r.top() + h * 0.82);
    folder.closeSubpath();
    p.drawPath(folder);
    const QPointF plus(r.left() + w * 0.5, r.top() + h * 0.57);
    p.drawLine(plus - QPointF(w * 0.14, 0), plus + QPointF(w * 0.14, 0));
    p.drawLine(plus - QPointF(0, h * 0.14), plus + QPointF(0, h * 0.14));
}

}  // namespace

void drawPanelSymbol(QPainter& p, const std::string& name, const QRectF& rect, double pointSize, const QColor& tint,
                     platform::FontWeight weight, double degrees) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (degrees != 0) {
        p.translate(rect.center());
        p.rotate(degrees);
        p.translate(-rect.center());
    }
    const QRectF square(rect.center().x() - pointSize / 2, rect.center().y() - pointSize / 2, pointSize, pointSize);
    // A tint faded below half is a control that cannot act, dim on purpose: it must still show.
    const auto role = tint.alphaF() < 0.5 ? platform::InkRole::faintText : platform::InkRole::glyph;
    if (name == "NWV4_GearshapeFillSmall" || name == "NWV4_Perspective" || name == "NWV4_AddFolder" || hasPanelAsset(name))
        platform::InkMarks::note(p, square, role, name);
    if (name == "NWV4_GearshapeFillSmall") {
        drawGear(p, square, tint);
    } else if (name == "NWV4_Perspective") {
        drawPerspective(p, square, tint);
    } else if (name == "NWV4_AddFolder") {
        drawAddFolder(p, square, tint);
    } else if (name == "checkmark.circle.fill") {
        // A filled badge: the disc in the tint and the mark in white on it (a mark cut out of the
        // disc would show only the background, which reads poorly against an accent disc).
        drawPanelSymbol(p, "circle.fill", rect, pointSize, tint, weight);
        // White on a deep tint, dark on a light one (the accent of the dark appearance).
        const bool light = 0.2126 * tint.redF() + 0.7152 * tint.greenF() + 0.0722 * tint.blueF() > 0.55;
        drawPanelSymbol(p, "checkmark", rect, pointSize * 0.6, light ? QColor::fromRgbF(0.1, 0.1, 0.1) : QColor(Qt::white),
                        platform::FontWeight::bold);
    } else if (drawPanelAsset(p, name, square, tint)) {
        // One of the application's own tile images.
    } else if (auto image = platform::Image::systemSymbol(name, pointSize, weight)) {
        // Rendered at the pixels it covers, with an odd pixel count so that a stroke through the
        // symbol's middle (the plus, a chevron's tip) lies on a whole pixel column instead of
        // being smeared over two half-covered ones; and placed on the pixel grid.
        // Device pixels per point of the surface painted on (a widget's painter may be redirected
        // into an image of another pixel ratio, as in a grab).
        const QTransform toDevice = p.deviceTransform();
        const qreal scale = std::hypot(toDevice.m11(), toDevice.m12());
        auto oddPixels = [](double v) { return std::max(1, int(std::floor(v / 2)) * 2 + 1); };
        const QSize px(oddPixels(image->size().width * scale), oddPixels(image->size().height * scale));
        const QSizeF size(px.width() / scale, px.height() / scale);
        const QPointF origin = toDevice.map(rect.center() - QPointF(size.width() / 2, size.height() / 2));
        const QPointF snapped = toDevice.inverted().map(QPointF(std::round(origin.x()), std::round(origin.y())));
        QImage bitmap = image->render(px, platform::Color::sRGB(tint.redF(), tint.greenF(), tint.blueF(), tint.alphaF()));
        p.drawImage(QRectF(snapped, size), bitmap);
        platform::InkMarks::note(p, QRectF(snapped, size), role, name);
    } else {
        // An icon the platform lacks (the look-up noted it absent for the contrast check): a small
        // dot keeps the layout readable.
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(square.center(), pointSize / 4, pointSize / 4);
    }
    p.restore();
}

void drawPanelText(QPainter& p, const QRectF& rect, int flags, const QString& text, bool faint) {
    QRectF drawn;
    p.drawText(rect, flags, text, &drawn);
    platform::InkMarks::note(p, drawn.intersected(rect), faint ? platform::InkRole::faintText : platform::InkRole::text,
                             text.toStdString());
}

void notePanelShape(QPainter& p, const QRectF& rect, const std::string& what) {
    platform::InkMarks::note(p, rect, platform::InkRole::glyph, what);
}

void setWindowDragBlocker(QWidget* w) { w->setProperty("nwWindowDragBlocker", true); }

bool blocksWindowDrag(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property("nwWindowDragBlocker").toBool()) return true;
    return false;
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

QColor panelLabelColor() { return platform::Color::labelColor().toQColor(); }

}  // namespace nw
