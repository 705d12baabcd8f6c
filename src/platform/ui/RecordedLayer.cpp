#include "platform/ui/RecordedLayer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/GraphicsContext.h"

namespace nw::platform {
namespace {

// Antialiased edges reach a pixel beyond what the commands name.
constexpr int kEdgeSlack = 2;

// The record's extent in view coordinates; none for an empty record.
std::optional<Rect> extentInView(const QPicture& picture, double height) {
    if (picture.size() == 0) return std::nullopt;
    // (A straight line along an axis has a box of no height or width.)
    const QRect box = picture.boundingRect();
    if (box.width() < 0 || box.height() < 0 || (box.width() == 0 && box.height() == 0)) return std::nullopt;
    const QRect grown = box.adjusted(-kEdgeSlack, -kEdgeSlack, kEdgeSlack, kEdgeSlack);
    return Rect{double(grown.x()), height - double(grown.y() + grown.height()), double(grown.width()),
                double(grown.height())};
}

bool sameCommands(const QPicture& a, const QPicture& b) {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Runs `fn` with the painter back at the device's own coordinates (top left, y down), undoing the
// flip an unflipped context applies on top of them.
template <class Fn>
void inDeviceCoordinates(GraphicsContext& context, double height, Fn&& fn) {
    QPainter& painter = context.painter();
    painter.save();
    if (!context.isFlipped()) {
        painter.scale(1, -1);
        painter.translate(0, -height);
    }
    fn(painter);
    painter.restore();
}

// The alpha (of 65535) a pixel must reach to be kept as solid ink: 5%, below which a blending
// display shows a pixel a few levels from what lies below it (the far fringes of antialiased edges
// and glows), invisible; as solid ink they would thicken every line.
constexpr unsigned kSolidInkMinAlpha = 65535 / 20;

// Draws `picture` into `area` of `pixels` (pixel coordinates; `scale` pixels a point) as solid
// ink: each pixel the picture touches in its own colour at full opacity. The picture is rendered
// at 16 bits a channel first, so that the colour of a faint pixel (a thin line's edge, a ray at a
// fifth of full opacity) comes out right when the alpha is divided out.
void renderSolid(QImage& pixels, const QRect& area, double scale, const std::vector<QPicture>& parts) {
    const QRect r = area & pixels.rect();
    if (r.isEmpty()) return;
    QImage deep(r.size(), QImage::Format_RGBA64_Premultiplied);
    deep.fill(Qt::transparent);
    {
        QPainter render(&deep);
        render.translate(-r.left(), -r.top());
        render.scale(scale, scale);
        for (const QPicture& picture : parts) render.drawPicture(QPointF(0, 0), picture);
    }
    for (int y = 0; y < r.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgba64*>(deep.constScanLine(y));
        auto* target = reinterpret_cast<QRgb*>(pixels.scanLine(y + r.top())) + r.left();
        for (int x = 0; x < r.width(); ++x) {
            const QRgba64 p = source[x];
            const unsigned a = p.alpha();
            if (a < kSolidInkMinAlpha) {
                target[x] = 0;
                continue;
            }
            const auto channel = [a](unsigned c) { return int(std::min(255u, (c * 255u + a / 2) / a)); };
            target[x] = qRgba(channel(p.red()), channel(p.green()), channel(p.blue()), 255);
        }
    }
}

}  // namespace

void RecordedLayer::setSolidInk(bool solid) {
    if (solid == solidInk_) return;
    solidInk_ = solid;
    pixelsValid_ = false;
}

std::optional<Rect> RecordedLayer::record(Size size, const std::function<void()>& draw) { return record(size, {draw}); }

std::optional<Rect> RecordedLayer::record(Size size, std::initializer_list<std::function<void()>> parts) {
    const bool sizeChanged = size != size_;
    // A new size, or a drawing in another number of parts, differs everywhere.
    const bool whole = sizeChanged || parts.size() != parts_.size();
    if (whole) parts_.resize(parts.size());
    bool differs = whole;
    Rect area = Rect::null();
    bool somewhere = false;  // a part changed where its records cannot say
    auto kept = parts_.begin();
    for (const auto& draw : parts) {
        QPicture next;
        {
            QPainter painter(&next);
            GraphicsContext context(painter, size.height, false);
            draw();
        }
        QPicture& before = *kept++;
        if (!whole) {
            if (sameCommands(next, before)) continue;
            differs = true;
            const auto was = extentInView(before, size_.height);
            const auto now = extentInView(next, size.height);
            if (was) area = area.unionWith(*was);
            if (now) area = area.unionWith(*now);
            // Commands that changed where the record cannot say (a clipped drawing has no extent).
            somewhere = somewhere || (!was && before.size() != 0) || (!now && next.size() != 0);
        }
        before = next;
    }
    if (!differs) return std::nullopt;
    if (whole || somewhere) area = Rect{0, 0, size.width, size.height};
    size_ = size;
    if (sizeChanged) pixelsValid_ = false;
    stalePixels_ = stalePixels_.unionWith(area);
    return area;
}

bool RecordedLayer::isEmpty() const {
    return std::all_of(parts_.begin(), parts_.end(), [](const QPicture& p) { return p.size() == 0; });
}

void RecordedLayer::drawCached(GraphicsContext& context) {
    if (!(size_.width > 0) || !(size_.height > 0)) return;
    QPainter& painter = context.painter();
    const QTransform t = painter.worldTransform();
    const double scale = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) *
                         std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    if (!pixelsValid_ || scale != pixelScale_) {
        const QSize px(std::max(1, int(std::ceil(size_.width * scale))), std::max(1, int(std::ceil(size_.height * scale))));
        if (pixels_.size() != px) pixels_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
        pixels_.setDevicePixelRatio(scale);
        pixelScale_ = scale;
        pixelsValid_ = true;
        stalePixels_ = Rect{0, 0, size_.width, size_.height};
    }
    if (!stalePixels_.isNull() && !stalePixels_.isEmpty()) {
        // Only the part the records changed: cleared, and the record drawn into it.
        const Rect& r = stalePixels_;
        const QRectF area(r.minX(), size_.height - r.maxY(), r.width(), r.height());
        QPainter render(&pixels_);
        render.setClipRect(area);
        render.setCompositionMode(QPainter::CompositionMode_Source);
        render.fillRect(area, Qt::transparent);
        render.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (solidInk_) {
            render.end();
            const QRectF device(area.x() * pixelScale_, area.y() * pixelScale_, area.width() * pixelScale_,
                                area.height() * pixelScale_);
            renderSolid(pixels_, device.toAlignedRect(), pixelScale_, parts_);
        } else {
            for (const QPicture& picture : parts_) render.drawPicture(QPointF(0, 0), picture);
            render.end();
        }
        ++renders_;
    }
    stalePixels_ = Rect::null();
    if (isEmpty()) return;
    inDeviceCoordinates(context, size_.height, [this](QPainter& p) { p.drawImage(QPointF(0, 0), pixels_); });
}

void RecordedLayer::clear() {
    parts_.clear();
    size_ = {};
    pixels_ = QImage();
    pixelsValid_ = false;
    stalePixels_ = Rect::null();
}

}  // namespace nw::platform
