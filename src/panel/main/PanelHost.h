#pragma once
// What the panel asks of the rest of the program, installed by the application core when it
// creates the panel: the overlay's tap switch and its view (replay and stamps), the application
// filter, the preferences window and quitting. An unset call does nothing (tests set only what
// they watch).
#include <functional>

namespace nw::platform {
struct Notification;
}

namespace nw {

class OverlayView;

struct PanelHost {
    // Sets the overlay controller's tap flag and the proxy gate's; false when there is no
    // overlay controller (then neither is written).
    std::function<bool(bool enabled)> setEventTapEnabled;
    // The overlay's view while its controller exists.
    std::function<OverlayView*()> overlayView;
    // Another application became frontmost: judge the application filter.
    std::function<void(const platform::Notification&)> applicationDidActivate;
    std::function<void()> showPreferences;
    std::function<void()> terminate;

    static PanelHost& shared();
};

}  // namespace nw
