#pragma once
// Press-and-hold for the panel's controls: a cancellable one-shot timer that fires 0.45 s after
// it is scheduled, and the recogniser that tells a tap from a long press. Main thread only; the
// timer runs on the main queue, so a ManualClock steps it.
#include <functional>

#include "platform/DispatchQueue.h"
#include "platform/Geometry.h"

namespace nw {

class LongPressTimer {
public:
    static constexpr double kDelay = 0.45;  // s from the press

    LongPressTimer() = default;
    // A pending long press dies with its control: firing into a control that is gone would act
    // on a view the user no longer sees.
    ~LongPressTimer() { cancel(); }
    LongPressTimer(const LongPressTimer&) = delete;
    LongPressTimer& operator=(const LongPressTimer&) = delete;

    // Replaces a pending long press with `action`, due in 0.45 s.
    void schedule(std::function<void()> action);
    void cancel();
    bool isPending() const { return static_cast<bool>(item_); }

private:
    platform::DispatchWorkItem item_;
};

// Tap or long press from one press: a press held 0.45 s within 8 pt is a long press, a release
// within 8 pt that was not one is a tap. Locations in the control's own coordinates (points).
class TapAndLongPress {
public:
    static constexpr double kSlop = 8;  // pt the pointer may move and still tap or hold

    TapAndLongPress(std::function<void()> onTap, std::function<void()> onLongPress = {})
        : onTap_(std::move(onTap)), onLongPress_(std::move(onLongPress)) {}

    // Every change of the press, the press itself first.
    void changed(platform::Point translation);
    void ended(platform::Point translation);

    bool began() const { return began_; }
    bool didFire() const { return didFire_; }

private:
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    LongPressTimer timer_;
    bool began_ = false;
    bool didFire_ = false;
};

double distance(platform::Point translation);

}  // namespace nw
