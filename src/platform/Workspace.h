#pragma once
// The workspace: running applications, the frontmost one and its activation notice, opening URLs
// and revealing files, launching programs, login items and the light or dark appearance.
//
// On Linux a running application is a process of this user from /proc. Its bundle identifier is
// the program's own for our programs ("nibwise" -> "com.quorvale.NibwiseV4"), the desktop-file
// id it was launched under (GIO_LAUNCHED_DESKTOP_FILE), or else its executable's name. Which
// application is frontmost only the window system knows: the UI layer installs a provider.
// Login items are XDG autostart entries named after the bundle identifier.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // The running application of one process; none when it is gone.
    std::optional<RunningApplication> runningApplication(pid_t pid) const { return readProcess(pid); }
    std::optional<RunningApplication> frontmostApplication() const;
    using FrontmostProvider = std::function<std::optional<RunningApplication>()>;
    void setFrontmostProvider(FrontmostProvider provider);
    // Tells observers that `app` came to the front (the UI layer's window watcher, or tests).
    void noteApplicationActivated(const RunningApplication& app);
    // Tests: read processes from another folder laid out like /proc.
    void setProcRootForTesting(std::string root);

    // Starts the program at `path` with no arguments; false when it could not be started.
    bool launchApplication(const std::string& path);
    // Opens a URL with the desktop's handler (xdg-open, argument vector). The platform's own
    // settings links ("x-apple.systempreferences:...") have no counterpart here: logged, false.
    bool openURL(const std::string& url);
    // Shows a file or folder in the file manager (its folder is opened).
    bool revealFile(const std::string& path);

    // ---- login items ----
    // The autostart entry $XDG_CONFIG_HOME/autostart/<id>.desktop. Enabling needs the program's
    // path: for our own bundle identifiers it is the sibling program of the running one.
    bool setLoginItemEnabled(const std::string& bundleIdentifier, bool enabled);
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
    std::optional<RunningApplication> readProcess(pid_t pid) const;

    std::string procRoot_ = "/proc";
    FrontmostProvider frontmost_;
    std::optional<Appearance> override_;
    Appearance system_ = Appearance::Light;
    std::unique_ptr<DesktopColorScheme> desktopColorScheme_;
};

}  // namespace nw::platform
