#include "hid/HIDStatusHUD.h"

#include <cstdlib>

#include "platform/RunLoop.h"

namespace nw {

namespace {
void requireMainThread() {
    if (!platform::isMainThread()) std::abort();  // a programming error: callers queue onto main first
}
}  // namespace

class HIDStatusHUDPanel {};

HIDStatusHUD& HIDStatusHUD::shared() {
    static HIDStatusHUD* instance = new HIDStatusHUD();
    return *instance;
}

HIDStatusHUD::HIDStatusHUD() = default;
HIDStatusHUD::~HIDStatusHUD() { hideWorkItem_.cancel(); }

bool HIDStatusHUD::isVisible() const { return visible_; }

void HIDStatusHUD::show(const std::string& text, Tone tone, std::optional<double> duration) {
    requireMainThread();
    hideWorkItem_.cancel();
    hideWorkItem_ = {};
    ++hideGeneration_;
    text_ = text;
    tone_ = tone;
    visible_ = true;
    if (!duration) return;
    hideWorkItem_ = platform::DispatchWorkItem([weak = std::weak_ptr<bool>(alive_), this] {
        if (weak.lock()) hide();
    });
    platform::MainQueue::asyncAfter(*duration, hideWorkItem_);
}

void HIDStatusHUD::hide() {
    requireMainThread();
    hideWorkItem_.cancel();
    hideWorkItem_ = {};
    if (!visible_) return;
    const std::uint64_t generation = ++hideGeneration_;
    // The fade-out ends by taking the window off the screen unless a show came in between.
    platform::MainQueue::asyncAfter(fadeOutSeconds, [weak = std::weak_ptr<bool>(alive_), this, generation] {
        if (weak.lock() && hideGeneration_ == generation) visible_ = false;
    });
}

}  // namespace nw
