#pragma once
// The workspace: running applications, the frontmost one and its activation notice, opening URLs
// and revealing files, launching programs, login items and the light or dark appearance.
//
// On Linux a running application is a process of this user from /proc, or a window that names no
// process. Its bundle identifier is the program's own for our programs ("nibwise" ->
// "com.quorvale.NibwiseV4"), else the id of the desktop entry it is matched to (DesktopEntries.h:
// the launcher's entry, the window's class, the entry's program), else its window's class or its
// executable's name. Which application is frontmost, and which have windows, only the window
// system knows: the UI layer installs providers.
// Login items are XDG autostart entries named after the bundle identifier.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopEntries.h"

namespace nw::platform {

struct RunningApplication {
    pid_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::string localizedName;
    std::string executablePath;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

enum class Appearance { Light, Dark };

class DesktopColorScheme;

class Workspace {
public:
    // Posted on NotificationCenter::shared() when another application comes to the front;
    // the user info holds the RunningApplication under kApplicationKey (as a UserInfoObject).
    static constexpr const char* kDidActivateApplicationNotification = "NSWorkspaceDidActivateApplicationNotification";
    static constexpr const char* kApplicationKey = "NSWorkspaceApplicationKey";
    // Posted on the default centre when the effective appearance changes.
    static constexpr const char* kAppearanceDidChangeNotification = "NWAppearanceDidChange";
    // Posted when the desktop's own light or dark preference changes (whatever the override).
    static constexpr const char* kSystemAppearanceDidChangeNotification = "NWSystemAppearanceDidChange";

    static Workspace& shared();

    // ---- applications ----
    std::vector<RunningApplication> runningApplications() const;
    // Those of this program's session: the same login session (where the kernel or the session
    // manager tells) and the same X11 and Wayland displays.
    std::vector<RunningApplication> sessionApplications() const;
    // The running application of one process, as its window's class tells too; none when it is gone.
    std::optional<RunningApplication> runningApplication(pid_t pid, const std::optional<WindowClass>& window = {}) const;
    // The application of a window that names no process (no _NET_WM_PID), by its class.
    std::optional<RunningApplication> applicationOfWindow(const WindowClass& window) const;
    // The applications a user would pick from: those with a window (from the window system's
    // provider) and the processes of an installed, shown entry; one per application, not the
    // program itself.
    std::vector<RunningApplication> userApplications() const;
    using WindowApplicationsProvider = std::function<std::vector<RunningApplication>()>;
    void setWindowApplicationsProvider(WindowApplicationsProvider provider);
    std::optional<RunningApplication> frontmostApplication() const;
    using FrontmostProvider = std::function<std::optional<RunningApplication>()>;
    void setFrontmostProvider(FrontmostProvider provider);
    // Tells observers that `app` came to the front (the UI layer's window watcher, or tests).
    void noteApplicationActivated(const RunningApplication& app);
    // Tests: read processes from another folder laid out like /proc.
    void setProcRootForTesting(std::string root);

    // Starts the program at `path` with no arguments; false when it could not be started. `ended`,
    // when given, is told on the main queue once the program has ended (its status in a few words).
    bool launchApplication(const std::string& path, std::function<void(const std::string& how)> ended = {});
    // Told what could not be opened and why, in words for the user: at once when the launcher is
    // missing or cannot start, else on the main queue once it has ended with a failure.
    using OpenFailureHandler = std::function<void(const std::string& what, const std::string& reason)>;
    // Opens a URL with the desktop's launcher (xdg-open found on PATH, argument vector). False
    // when it could not be started. The platform's own settings links
    // ("x-apple.systempreferences:...") have no counterpart here: logged, false, not a failure
    // the user is told of.
    bool openURL(const std::string& url, OpenFailureHandler onFailure = {});
    // Shows a file or folder in the file manager (its folder is opened).
    bool revealFile(const std::string& path, OpenFailureHandler onFailure = {});
    // The desktop's launcher: the first executable "xdg-open" on PATH; none when there is none.
    static std::optional<std::string> launcherPath();

    // ---- login items ----
    // The autostart entry $XDG_CONFIG_HOME/autostart/<id>.desktop. Enabling needs the program's
    // path: for our own bundle identifiers it is the sibling program of the running one.
    // Enabling writes no entry (and returns false) when the program is not there to be started:
    // loginItemUnavailable says why, in words for the user. An entry that cannot be written or
    // removed returns false too, the reason logged.
    bool setLoginItemEnabled(const std::string& bundleIdentifier, bool enabled);
    std::optional<std::string> loginItemUnavailable(const std::string& bundleIdentifier) const;
    bool isLoginItemEnabled(const std::string& bundleIdentifier) const;
    static std::string autostartDirectory();
    // Our programs by bundle identifier and executable name.
    static std::optional<std::string> executableNameForBundleIdentifier(const std::string& bundleIdentifier);
    static std::optional<std::string> bundleIdentifierForExecutableName(const std::string& name);

    // ---- appearance ----
    // The desktop's preference: light until followDesktopAppearance() hears otherwise.
    Appearance systemAppearance() const { return system_; }
    // Follows the desktop's colour scheme from its settings portal on the session bus (or the
    // bus at `busAddress`), from now on; a second call replaces the first.
    void followDesktopAppearance(std::optional<std::string> busAddress = std::nullopt);
    // Stops following it; the system appearance stays as last heard.
    void stopFollowingDesktopAppearance();
    // The desktop's preference changed (the portal watcher, or tests).
    void noteSystemAppearance(Appearance appearance);
    // The application's own choice; nothing follows the system.
    void setAppearanceOverride(std::optional<Appearance> appearance);
    std::optional<Appearance> appearanceOverride() const;
    Appearance effectiveAppearance() const;

private:
    Workspace();
    ~Workspace();
    std::optional<RunningApplication> readProcess(pid_t pid, const std::optional<WindowClass>& window,
                                                  const std::vector<DesktopEntry>& entries) const;

    std::string procRoot_ = "/proc";
    FrontmostProvider frontmost_;
    WindowApplicationsProvider windowApplications_;
    std::optional<Appearance> override_;
    Appearance system_ = Appearance::Light;
    std::unique_ptr<DesktopColorScheme> desktopColorScheme_;
};

}  // namespace nw::platform
