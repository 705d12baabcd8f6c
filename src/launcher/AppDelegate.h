#pragma once
// The login-item launcher: started at login, it starts the main program unless that already
// runs, then waits until the main program tells it to quit ("killLauncher").
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"

namespace nw::platform {
class DistributedNotificationCenter;
}

namespace nw::launcher {

inline constexpr const char* kMainBundleIdentifier = "com.quorvale.NibwiseV4";
inline constexpr const char* kKillLauncherNotification = "killLauncher";

// The main program inside the bundle that holds the launcher's bundle: the last three path
// components (launcher bundle, LoginItems, Library) replaced by "MacOS/Nibwise". Empty when the
// path has fewer components than that.
std::string mainProgramPathForLauncherBundle(const std::string& launcherBundlePath);

// Where the main program is for a launcher executable: inside a bundle layout
// (".../NWLauncher.app/Contents/MacOS/<exe>") the bundle rule above; in the plain install
// layout the sibling program "nibwise".
std::string mainProgramPathForLauncherExecutable(const std::string& executablePath);

class AppDelegate {
public:
    struct Services {
        std::function<std::vector<platform::RunningApplication>()> runningApplications;
        std::function<bool(const std::string&)> launchApplication;
        std::function<void()> terminateApplication;
        platform::DistributedNotificationCenter* notifications = nullptr;
        std::string executablePath;
        std::ostream* out = nullptr;
    };

    explicit AppDelegate(Services services);

    void applicationDidFinishLaunching();
    void launchMainAppIfNeeded();
    void terminate();

private:
    Services services_;
    platform::ObserverToken killObserver_;
};

}  // namespace nw::launcher
