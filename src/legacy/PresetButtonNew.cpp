#include "legacy/PresetButtonNew.h"

#include "legacy/LegacyColors.h"
#include "platform/ui/BezierPath.h"

namespace nw {

using platform::Rect;

void PresetButtonNewCell::drawWithFrame(platform::GraphicsContext& g, const Rect& frame) {
    g.setFillColor(platform::Color::clear());
    g.fillRect(frame);
    g.setFillColor(plateColor());
    g.fillPath(platform::BezierPath::withRoundedRect(frame, kCornerRadius, kCornerRadius));
}

platform::Color PresetButtonNewCell::plateColor() {
    return platform::Color::dynamic(platform::Color::sRGB(0.0, 0.36, 0.80), platform::Color::sRGB(0.04, 0.40, 0.86));
}

PresetButtonNew::PresetButtonNew(const Rect& frame, std::string title) : MenuButton(frame), title_(std::move(title)) {}

void PresetButtonNew::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay();
}

platform::TextAttributes PresetButtonNew::titleAttributes() {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::system(kTitleFontSize);
    attributes.color = platform::Color::sRGB(0.999996, 1.0, 1.0, 1.0);
    attributes.alignment = platform::TextAlignment::center;
    attributes.overflow = platform::TextOverflow::clip;
    return attributes;
}

void PresetButtonNew::draw(const Rect& /*dirtyRect*/) {
    auto* g = platform::GraphicsContext::current();
    if (!g) return;
    const Rect b = bounds();
    PresetButtonNewCell::drawWithFrame(*g, b);
    if (title_.empty()) return;
    const auto attributes = titleAttributes();
    const double line = attributes.font.lineHeight();
    g->saveGraphicsState();
    g->clipToRect(b);
    g->drawText(title_, Rect{b.minX(), b.midY() - line / 2, b.size.width, line}, attributes);
    g->restoreGraphicsState();
}

}  // namespace nw
