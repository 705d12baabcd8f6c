#pragma once
// The one press gesture of a smoothing slot's tile: a click toggles the slot, a sideways drag sets
// its strength (100 pt for the whole range), holding still for 0.45 s opens the algorithm
// chooser. Translations in points from the press point.
#include <functional>

#include "panel/controls/LongPress.h"

namespace nw {

class AlgorithmToggleGesture {
public:
    static constexpr double kDragSensitivity = 100;  // pt of horizontal drag for strength 0 -> 1
    static constexpr double kSliderThreshold = 3;    // pt before a press becomes a strength drag

    struct Bindings {
        std::function<bool()> isActive;
        std::function<void(bool)> setActive;
        std::function<double()> sliderValue;
        std::function<void(double)> setSliderValue;
        std::function<void()> onLongPress;  // empty: holding does nothing special
    };
    explicit AlgorithmToggleGesture(Bindings b) : b_(std::move(b)) {}

    void changed(platform::Point translation);
    void ended(platform::Point translation);

    bool isDragging() const { return isDragging_; }

private:
    Bindings b_;
    LongPressTimer longPress_;
    bool isDragging_ = false;
    double dragStartValue_ = 0;
    bool gestureBegan_ = false;
    bool didFireLongPress_ = false;
};

}  // namespace nw
