#pragma once
// The window server's list of on-screen windows of all applications, front to back, without
// desktop elements: each window's owner process and its bounds in global display coordinates
// (origin top-left of the primary display, y down).
//
// The bounds come as the window server describes them, a dictionary of numbers under "X", "Y",
// "Width" and "Height"; a window without one, or with other values in it, has none here.
// Which windows other programs show only the window system knows: the UI layer installs a
// provider; without one the list is empty, and the controls that need it say why.
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {

struct WindowInfo {
    std::optional<pid_t> ownerProcessIdentifier;
    std::optional<std::map<std::string, double>> bounds;
    // The window the window system has made the user's (the active window), whatever process
    // it names, if any.
    bool isActive = false;
};

class WindowList {
public:
    using Provider = std::function<std::vector<WindowInfo>()>;
    // Main thread.
    static std::vector<WindowInfo> onScreenWindows();
    static void setProvider(Provider provider);

    // A provider is installed and can tell now where other programs' windows are.
    static bool isAvailable();
    // What the installed provider says of the window system now: empty while it can tell where
    // windows are, else why not (a window manager that keeps the list has gone, say).
    using AvailabilityCheck = std::function<std::string()>;
    static void setAvailabilityCheck(AvailabilityCheck check);
    // Why there is no list, for the user (a sentence; a general one unless set).
    static std::string unavailableReason();
    static void setUnavailableReason(std::string reason);
};

}  // namespace nw::platform
