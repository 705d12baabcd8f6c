#include "platform/ui/KeyFloodGuard.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include "platform/DispatchQueue.h"
#include "platform/Log.h"

namespace nw::platform {

bool KeyFloodGuard::admitPress(std::uint8_t keycode, std::uint32_t serverTimeMs) {
    if (started_) {
        // Server time wraps after 49 days: a step back counts as no time.
        const std::uint32_t elapsed = serverTimeMs - lastTime_;
        if (elapsed < 0x80000000u) budget_ = std::min(kBurst, budget_ + elapsed * kPressesPerSecond / 1000.0);
    }
    started_ = true;
    lastTime_ = serverTimeMs;
    if (budget_ >= 1) {
        budget_ -= 1;
        admittedDown_[keycode] = true;
        return true;
    }
    // Said once a flood: again only after 10 s without a drop.
    if (dropped_ == 0 || serverTimeMs - lastDrop_ > 10'000u)
        Log::notice("[Input] Keys arrive faster than any keyboard types them (another program sends them): presses beyond " +
                    std::to_string(static_cast<int>(kPressesPerSecond)) + " a second are dropped");
    lastDrop_ = serverTimeMs;
    ++dropped_;
    return false;
}

bool KeyFloodGuard::admitRelease(std::uint8_t keycode) {
    if (admittedDown_[keycode]) {
        admittedDown_[keycode] = false;
        return true;
    }
    ++dropped_;
    return false;
}

namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt takes every event that arrives while it handles the last one: under a flood its loop would
// never end, however little each dropped key costs. So a window flooded stops taking keys from
// the server for a while (its event mask without the key events), and takes them again after.
class KeyFloodFilter final : public QAbstractNativeEventFilter {
public:
    static constexpr double kMuteSeconds = 1.0;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const bool admitted = kind == XCB_KEY_PRESS ? guard_.admitPress(key->detail, key->time) : guard_.admitRelease(key->detail);
        if (!admitted && kind == XCB_KEY_PRESS) mute(key->event);
        return !admitted;
    }

private:
    void mute(xcb_window_t window) {
        xcb_connection_t* c = x11Connection();
        if (!c || std::any_of(muted_.begin(), muted_.end(), [&](const auto& m) { return m.first == window; })) return;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        if (!attributes) return;
        const std::uint32_t mask = attributes->your_event_mask;
        std::free(attributes);
        const std::uint32_t without = mask & ~std::uint32_t(XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &without);
        xcb_flush(c);
        muted_.emplace_back(window, mask);
        if (muted_.size() == 1) MainQueue::asyncAfter(kMuteSeconds, [this] { unmute(); });
    }

    void unmute() {
        xcb_connection_t* c = x11Connection();
        if (!c) return;
        for (const auto& [window, mask] : muted_) {
            // The window may be gone meanwhile: its error is answered here, not logged by Qt.
            if (xcb_generic_error_t* error =
                    xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask)))
                std::free(error);
        }
        muted_.clear();
    }

    KeyFloodGuard guard_;
    std::vector<std::pair<xcb_window_t, std::uint32_t>> muted_;  // window, its event mask before
};

}  // namespace

void KeyFloodGuard::install() {
    if (!QCoreApplication::instance() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    static auto* filter = [] {
        auto* f = new KeyFloodFilter;  // for the life of the process
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    (void)filter;
}

}  // namespace nw::platform
