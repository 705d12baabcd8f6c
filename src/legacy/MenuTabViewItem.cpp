#include "legacy/MenuTabViewItem.h"

#include "legacy/LegacyColors.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/InkMarks.h"

namespace nw {

void MenuTabViewItem::drawLabel(bool /*shouldTruncate*/, const platform::Rect& rect) {
    auto* g = platform::GraphicsContext::current();
    if (!g) return;
    // The pills carry no text; the selected one is blue, so that the page shown can be told.
    const bool selected = tabView() && tabView()->selectedItem() == this;
    g->setFillColor(selected ? readableBlue() : legacyColor(legacy_color::sliderTop));
    // A point of the tab's width on each side keeps neighbouring pills apart.
    const platform::Rect pill = rect.insetBy(1, 0);
    g->fillPath(platform::BezierPath::withRoundedRect(pill, kCornerRadius, kCornerRadius));
    if (selected)
        platform::InkMarks::note(g->painter(), QRectF(pill.minX(), pill.minY(), pill.width(), pill.height()).adjusted(-2, -2, 2, 2),
                                 platform::InkRole::glyph, "selected tab " + label());
}

}  // namespace nw
