/*
 * Paints in two layers, the shape from the subclass's drawCell and then the title. The title is
 * the only state kept here, and changing it asks for a redraw.
 */
#include "legacy/PresetTitleButton.h"

#include "platform/ui/PlainText.h"

namespace nw {

using platform::Rect;

PresetTitleButton::PresetTitleButton(const Rect& frame, std::string title)
    : MenuButton(frame), title_(std::move(title)) {}

void PresetTitleButton::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay();
}

platform::TextAttributes PresetTitleButton::titleAttributes() {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::system(kTitleFontSize);
    attributes.color = platform::Color::sRGB(0.999996, 1.0, 1.0, 1.0);
    attributes.alignment = platform::TextAlignment::center;
    attributes.overflow = platform::TextOverflow::clip;
    return attributes;
}

void PresetTitleButton::draw(const Rect& /*dirtyRect*/) {
    auto* g = platform::GraphicsContext::current();
    if (!g) return;
    const Rect b = bounds();
    drawCell(*g, b);
    if (title_.empty()) return;
    const auto attributes = titleAttributes();
    const double line = attributes.font.lineHeight();
    g->saveGraphicsState();
    // The clip lasts only until the graphics state is restored, so later drawing is not cut off.
    g->clipToRect(b);
    // The box is one line high and centred: a 17-point line in a 30-point button spans 6.5 to
    // 23.5.
    g->drawText(platform::isolatedName(QString::fromStdString(title_)).toStdString(), Rect{b.minX(), b.midY() - line / 2, b.size.width, line}, attributes);
    g->restoreGraphicsState();
}

}  // namespace nw
