/*
 * Passes the stored colour to the base setter, which ColorView's own one hides, at each layout.
 */
#include "legacy/ColorView.h"

namespace nw {

ColorView::ColorView(const platform::Rect& frame) : View(frame) { setWantsLayer(true); }

void ColorView::layout() {
    View::layout();
    View::setBackgroundColor(backgroundColor_);
}

}  // namespace nw
