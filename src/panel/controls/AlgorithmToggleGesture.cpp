/*
 * Sorts the moves and the release of one press into a toggle, a strength drag or a long press; the
 * flags set in changed() tell ended() which of them already happened.
 */
#include "panel/controls/AlgorithmToggleGesture.h"

#include <algorithm>

namespace nw {

void AlgorithmToggleGesture::changed(platform::Point t) {
    if (!gestureBegan_) {
        gestureBegan_ = true;
        didFireLongPress_ = false;
        isDragging_ = false;
        if (b_.onLongPress)
            longPress_.schedule([this] {
                didFireLongPress_ = true;
                b_.onLongPress();
                // The chooser may take the rest of the press: a further move starts a new cycle.
                gestureBegan_ = false;
            });
    }
    if (distance(t) >= kSliderThreshold) {
        longPress_.cancel();
        if (!isDragging_) {
            isDragging_ = true;
            dragStartValue_ = b_.sliderValue();
        }
        // Counts from the value at the drag's start, not from the last move, so clamping loses
        // nothing on the way back: from 0.4, 25 pt to the right gives 0.65 and 80 pt stops at 1.
        b_.setSliderValue(std::clamp(dragStartValue_ + t.x / kDragSensitivity, 0.0, 1.0));
    }
}

void AlgorithmToggleGesture::ended(platform::Point t) {
    longPress_.cancel();
    if (!isDragging_ && !didFireLongPress_ && distance(t) < kSliderThreshold) b_.setActive(!b_.isActive());
    gestureBegan_ = false;
    isDragging_ = false;
}

}  // namespace nw
