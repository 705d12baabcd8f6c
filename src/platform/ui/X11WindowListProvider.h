#pragma once
// The window list of an X11 desktop, for platform::WindowList: the window manager's
// _NET_CLIENT_LIST_STACKING (bottom to top, read here front to back), each window's process
// (_NET_WM_PID, where the window names one), which one is active (_NET_ACTIVE_WINDOW), only the
// windows that are mapped and viewable, and each window's rectangle with
// the decoration the window manager puts around it (_NET_FRAME_EXTENTS), translated to the root
// window and given in display coordinates (origin top-left of the primary display, y down, the
// desktop's pixels divided by the screens' scale).
//
// The list is read when asked for, on the main thread; asking is rare (fitting the frame to a
// window). Wayland compositors do not tell other programs where windows are: there nothing is
// connected and WindowList says why; without a window manager (none yet, or it has gone) the
// list is not available and WindowList says so. A manager that ends or starts while the program
// runs is logged.
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowList.h"

namespace nw::platform {

class X11WindowListProvider {
public:
    // Connects to `display` ($DISPLAY when empty) and installs itself in WindowList; nothing (and
    // WindowList told why) when there is no X display.
    static std::unique_ptr<X11WindowListProvider> connect(const std::string& display = {});
    ~X11WindowListProvider();  // uninstalls
    X11WindowListProvider(const X11WindowListProvider&) = delete;
    X11WindowListProvider& operator=(const X11WindowListProvider&) = delete;

    // On-screen windows, front to back.
    std::vector<WindowInfo> windows() const;

    struct Connection;

private:
    explicit X11WindowListProvider(std::unique_ptr<Connection> connection);
    // Watches the running manager's check window for its end (none: nothing to watch).
    void watchManagersWindow();
    // A manager that ended or started is logged.
    void processEvents();
    std::unique_ptr<Connection> connection_;
};

}  // namespace nw::platform
