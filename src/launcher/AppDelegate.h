#pragma once
// The login-item launcher: started at login, it starts the main program unless that already
// runs, then waits until the main program tells it to quit ("killLauncher").
//
// "Already runs" means this user's program in this session: the main program owns its bus name
// (com.quorvale.NibwiseV4) on the session bus while it runs, so the launcher asks the session bus
// whether that name has an owner. When the bus cannot tell (none, or one that does not answer in
// time) it looks for a process of this user in this session (the same login session and
// displays); another user's program, or this user's on another display, never counts, and the
// launcher quits once it has started the program (no notification could reach it). A program that
// cannot be started at all lets the launcher quit at once too, and so does one that ends before it
// told the launcher to quit (it failed at its start, or handed itself to a program already running).
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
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
    // Told (on the main queue) how the program the launcher started ended, in a few words.
    using ProgramEnded = std::function<void(const std::string& how)>;
    struct Services {
        // Whether the main program's bus name has an owner in this session; none without a bus.
        std::function<std::optional<bool>()> mainProgramOnSessionBus;
        // This user's programs in this session, asked only when the session bus cannot tell.
        std::function<std::vector<platform::RunningApplication>()> runningApplications;
        // Starts the program at the path; false when it could not be started.
        std::function<bool(const std::string&, ProgramEnded)> launchApplication;
        std::function<void()> terminateApplication;
        platform::DistributedNotificationCenter* notifications = nullptr;
        std::string executablePath;
        std::ostream* out = nullptr;
    };

    explicit AppDelegate(Services services);
    ~AppDelegate();

    void applicationDidFinishLaunching();
    void launchMainAppIfNeeded();
    void terminate();

private:
    // Whether the main program runs, and whether the session bus could tell.
    struct Running {
        bool runs = false;
        bool busAnswered = false;
    };
    Running mainProgramRuns() const;

    Services services_;
    platform::ObserverToken killObserver_;
    bool terminating_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw::launcher
