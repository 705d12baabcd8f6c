#pragma once
// Which application is in front, on an X11 desktop: the window manager names the active window
// in the root window's _NET_ACTIVE_WINDOW, and the window names its process in _NET_WM_PID. The
// application is that process as the workspace sees it (its desktop-entry id when it was started
// from one, else its executable's name). While connected, the provider answers the workspace's
// frontmost application and posts the workspace's activation notice whenever the active window
// changes to another application - the window manager's property change, read on the main loop.
//
// Wayland compositors tell no other program which window is active; there (and without a
// display) nothing is connected and the frontmost application stays unknown, unless the
// compositor runs X11 programs through Xwayland, whose active windows are then followed.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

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

    struct Connection;

private:
    explicit X11FrontmostApplicationProvider(std::unique_ptr<Connection> connection);
    void refresh();

    std::unique_ptr<Connection> connection_;
    std::optional<RunningApplication> frontmost_;
};

}  // namespace nw::platform
