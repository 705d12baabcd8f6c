#pragma once
// Key grabs on the X server's root window, for global shortcuts while another program has the
// focus. libxcb is loaded at run time, so the program runs (with in-process shortcuts only) where
// it is missing. Presses and releases of grabbed combinations come back as key events on the main
// thread; X's auto-repeat (a release immediately followed by a press of the same key at the same
// server time) comes back as key-down events marked as auto-repeat, with no release in between.
// A combination is grabbed on the place of its key (platform/input/KeyCodes.h), whatever the
// layout gives there; the key labels follow the server's keyboard mapping, read at start and
// again whenever it changes (kKeyboardLayoutDidChangeNotification is posted then).
#include <functional>
#include <memory>
#include <vector>

#include "platform/input/Event.h"

namespace nw::platform {

struct KeyCombination;

class X11KeyGrabber {
public:
    using Deliver = std::function<void(const Event&)>;

    // Nothing when there is no X display ($DISPLAY), no libxcb, no Qt application to watch the
    // connection, or the connection fails.
    static std::unique_ptr<X11KeyGrabber> open(Deliver deliver);
    ~X11KeyGrabber();
    X11KeyGrabber(const X11KeyGrabber&) = delete;
    X11KeyGrabber& operator=(const X11KeyGrabber&) = delete;

    // Grabs exactly these combinations (with and without Caps Lock and Num Lock), releasing the
    // others. A combination another program holds is left out and answered: X does not say when
    // that program lets it go, so the caller asks again later.
    std::vector<KeyCombination> setGrabs(const std::vector<KeyCombination>& combinations);
    // True when another program holds the combination now (tried with a grab, let go at once).
    bool isHeldElsewhere(const KeyCombination& combination);

    struct Impl;

private:
    explicit X11KeyGrabber(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace nw::platform
