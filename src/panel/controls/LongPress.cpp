#include "panel/controls/LongPress.h"

#include <cmath>

namespace nw {

void LongPressTimer::schedule(std::function<void()> action) {
    cancel();
    // The item clears itself from the timer before acting; the timer cancels it when it goes,
    // so `this` is alive whenever the body runs.
    item_ = platform::DispatchWorkItem([this, action = std::move(action)] {
        item_ = {};
        if (action) action();
    });
    platform::MainQueue::asyncAfter(kDelay, item_);
}

void LongPressTimer::cancel() {
    if (item_) item_.cancel();
    item_ = {};
}

double distance(platform::Point t) { return std::hypot(t.x, t.y); }

void TapAndLongPress::changed(platform::Point translation) {
    if (!began_) {
        began_ = true;
        didFire_ = false;
        if (onLongPress_)
            timer_.schedule([this] {
                didFire_ = true;
                onLongPress_();
                began_ = false;
            });
    }
    if (distance(translation) > kSlop) timer_.cancel();
}

void TapAndLongPress::ended(platform::Point translation) {
    timer_.cancel();
    if (!didFire_ && distance(translation) <= kSlop && onTap_) onTap_();
    began_ = false;
}

}  // namespace nw
