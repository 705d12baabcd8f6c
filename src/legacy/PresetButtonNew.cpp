/*
 * Paints the button's background from nothing but the context and frame it is given, keeping no
 * state between draws.
 */
#include "legacy/PresetButtonNew.h"

#include "legacy/LegacyColors.h"
#include "platform/ui/BezierPath.h"

namespace nw {

void PresetButtonNewCell::drawWithFrame(platform::GraphicsContext& g, const platform::Rect& frame) {
    g.setFillColor(platform::Color::clear());
    g.fillRect(frame);
    g.setFillColor(valueBlue());
    g.fillPath(platform::BezierPath::withRoundedRect(frame, kCornerRadius, kCornerRadius));
}

}  // namespace nw
