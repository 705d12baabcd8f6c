/*
 * Joins a clickable magnet icon and a slider into one control. Dragging the slider and clicking
 * the icon both end in magnetValueDidChange, which passes the value to the delegate and then picks
 * the matching icon.
 */
#include "legacy/MagnetiserSliderView.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/InkMarks.h"

namespace nw {

using platform::Rect;

void MagnetIconView::draw(const Rect& dirtyRect) {
    LegacyImageView::draw(dirtyRect);
    if (auto* g = platform::GraphicsContext::current(); g && image && image->isValid())
        platform::InkMarks::note(g->painter(), QRectF(0, 0, bounds().width(), bounds().height()), platform::InkRole::glyph,
                                 "magnet");
}

MagnetiserSliderView::MagnetiserSliderView(const Rect& frame) : View(frame) {
    const double side = frame.size.height;
    magnetIcon = std::make_shared<MagnetIconView>(Rect{0, 0, side, side});
    // A frame 20 wide and 20 high would leave 20 - 20 - 4 = -4 for the slider; the lower bound
    // makes that 0.
    magnetSlider = std::make_shared<HorizontalSlider>(Rect{side + 4, 0, std::max(0.0, frame.size.width - side - 4), side});
    addSubview(magnetIcon);
    addSubview(magnetSlider);
    magnetSlider->delegate = this;
    magnetIcon->onClick = [this] { onMagnetiserIconClick(); };
}

// A boundary belongs to the upper step: 0.25 gives 1 and 0.75 gives 3. Values outside 0 to 1 still
// give a valid index.
int MagnetiserSliderView::iconIndex(double v) {
    if (v < 0.25) return 0;
    if (v < 0.5) return 1;
    if (v < 0.75) return 2;
    return 3;
}

void MagnetiserSliderView::magnetValueDidChange() {
    const double v = magnetSlider->doubleValue();
    if (delegate) delegate->didChangeMagnetValue(v);
    magnetIcon->image = magnetImages[static_cast<std::size_t>(iconIndex(v))];
    magnetIcon->setNeedsDisplay();
}

void MagnetiserSliderView::onMagnetiserIconClick() {
    const double v = magnetSlider->doubleValue();
    // Exactly 0.5 switches to full strength, while 0.6 switches to 0.
    magnetSlider->setDoubleValue(v > 0.5 ? 0.0 : 1.0);
    magnetValueDidChange();
}

// Each interaction state is handled alike, so the delegate hears of changes during a drag too.
void MagnetiserSliderView::didChangeMenuSlider(MenuSlider&, InteractionState) { magnetValueDidChange(); }

}  // namespace nw
