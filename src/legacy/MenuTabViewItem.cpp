#include "legacy/MenuTabViewItem.h"

#include "legacy/LegacyColors.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

void MenuTabViewItem::drawLabel(bool /*shouldTruncate*/, const platform::Rect& rect) {
    auto* g = platform::GraphicsContext::current();
    if (!g) return;
    g->setFillColor(legacyColor(legacy_color::sliderTop));
    // A point of the tab's width on each side keeps neighbouring pills apart.
    g->fillPath(platform::BezierPath::withRoundedRect(rect.insetBy(1, 0), kCornerRadius, kCornerRadius));
}

}  // namespace nw
