#pragma once
// Which application is in front, on an X11 desktop: the window manager names the active window
// in the root window's _NET_ACTIVE_WINDOW, and the window names its process in _NET_WM_PID and
// its program in WM_CLASS. The application is that process as the workspace sees it, matched to
// a desktop entry with the help of the window's class; a window that names no process (xlogo,
// xcalc set no _NET_WM_PID) is known by its class alone. The windows of _NET_CLIENT_LIST give the
// workspace the applications that have windows. While connected, the provider answers the workspace's
// frontmost application and posts the workspace's activation notice whenever the active window
// changes to another application - the window manager's property change, read on the main loop -
// or the active window's class or process changes.
//
// Wayland compositors tell no other program which window is active; there (and without a
// display) nothing is connected and the frontmost application stays unknown, unless the
// compositor runs X11 programs through Xwayland, whose active windows are then followed.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Workspace.h"

namespace nw::platform {

class X11FrontmostApplicationProvider {
public:
    // Connects to `display` ($DISPLAY when empty) and installs itself in the workspace; nothing
    // when there is no X display or the window manager does not publish the active window.
    static std::unique_ptr<X11FrontmostApplicationProvider> connect(const std::string& display = {});
    ~X11FrontmostApplicationProvider();  // uninstalls
    X11FrontmostApplicationProvider(const X11FrontmostApplicationProvider&) = delete;
    X11FrontmostApplicationProvider& operator=(const X11FrontmostApplicationProvider&) = delete;

    std::optional<RunningApplication> frontmost() const { return frontmost_; }
    // Reads what the X server sent (the main loop calls it when the connection is readable).
    void processEvents();
    // The applications of the window manager's client windows, in its order.
    std::vector<RunningApplication> windowApplications() const;

    struct Connection;

private:
    explicit X11FrontmostApplicationProvider(std::unique_ptr<Connection> connection);
    void refresh();
    void watch(std::uint32_t window);
    std::optional<RunningApplication> applicationOfWindow(std::uint32_t window) const;

    std::unique_ptr<Connection> connection_;
    std::optional<RunningApplication> frontmost_;
    std::uint32_t unidentifiedWindow_ = 0;  // the last active window that named nothing (logged once)
    std::uint32_t watchedWindow_ = 0;       // the active window, whose property changes are heard
};

}  // namespace nw::platform
