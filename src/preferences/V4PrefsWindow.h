#pragma once
// The preferences' floating utility panel: titled and closable, non-activating, at the overlay
// level on every space, staying when the program deactivates. Closing only hides it.
#include "overlay/OwnWindows.h"
#include "platform/ui/Window.h"

namespace nw {

class V4PrefsWindow final : public platform::Panel, public OwnWindow {
public:
    static constexpr double kInitialWidth = 640;   // pt
    static constexpr double kInitialHeight = 458;  // pt, until the content reports its height

    V4PrefsWindow();
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    OwnWindowKind ownWindowKind() const override { return OwnWindowKind::preferences; }
};

}  // namespace nw
