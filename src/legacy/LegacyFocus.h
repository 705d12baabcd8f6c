#pragma once
// Giving the keyboard focus back to the application the user was drawing in, for the older
// interface's windows: when "automaticFocusSwitching" is on, the window of another program that
// was active last (before a window of the bar took the focus) is activated again.
//
// The window is what the window system remembers (WindowActivation); the application is recorded
// from the workspace's activation notices, the last application other than this program that came
// to the front, and names the window in the log. A window that has gone, or one of this program's,
// is never activated.
#include <optional>

#include "platform/Workspace.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class LegacyFocus {
public:
    static constexpr const char* kAutomaticFocusSwitchingKey = "automaticFocusSwitching";

    static LegacyFocus& shared();

    // The application to give the focus back to (for the log; the window is the window system's).
    std::optional<platform::RunningApplication> frontMostConcurrentApplication;

    // On only when a number is stored and it is not zero.
    static bool automaticFocusSwitching(const platform::UserDefaults& defaults);
    // Activates the last active window of another program when automatic focus switching is on;
    // true when the window manager was asked to.
    bool returnFocus(const platform::UserDefaults& defaults);
    // Records `app` unless it is this program.
    void noteActivation(const platform::RunningApplication& app);

private:
    LegacyFocus();
    int observer_ = 0;
};

}  // namespace nw
