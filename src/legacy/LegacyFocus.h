#pragma once
// Giving the keyboard focus back to the application the user was drawing in, for the older
// interface's windows: when "automaticFocusSwitching" is on and an application was recorded, that
// application is activated.
//
// The application is recorded from the workspace's activation notices: the last application
// other than this program that came to the front. Activating another application is the window
// system's business; `activate` does it (tests and the application core replace it).
#include <functional>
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

    // The application to give the focus back to.
    std::optional<platform::RunningApplication> frontMostConcurrentApplication;
    // Activates an application, ignoring other applications (the default logs the request).
    std::function<void(const platform::RunningApplication&)> activate;

    // On only when a number is stored and it is not zero.
    static bool automaticFocusSwitching(const platform::UserDefaults& defaults);
    // Activates the recorded application when automatic focus switching is on; true when it did.
    bool returnFocus(const platform::UserDefaults& defaults);
    // Records `app` unless it is this program.
    void noteActivation(const platform::RunningApplication& app);

private:
    LegacyFocus();
    int observer_ = 0;
};

}  // namespace nw
