#pragma once
// A desktop for tests on a real X server: a private Xvfb, the small helper programs with a window
// each, and the test in the window manager's place (the stacking list, the frame extents, the
// active window on the root). Programs are stopped before the server.
//
//     test::X11TestDesktop desktop;
//     if (!desktop.started()) GTEST_SKIP() << "Xvfb is not installed or did not start";
//     const auto& paint = desktop.start("nwtest_paint", {"30", "40", "200", "100"});
//     desktop.activate(paint.window);
#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/support/X11TestServer.h"
#include "support/PrivateXServer.h"

namespace nw::test {

class X11TestDesktop {
public:
    struct Program {
        ChildProcess process;
        std::uint32_t window = 0;
    };

    X11TestDesktop();
    ~X11TestDesktop();
    X11TestDesktop(const X11TestDesktop&) = delete;
    X11TestDesktop& operator=(const X11TestDesktop&) = delete;

    bool started() const { return wm_ != nullptr; }
    const std::string& display() const { return server_.display(); }

    // Starts a helper program (its arguments after the name) and waits for its window.
    const Program& start(const std::string& program, const std::vector<std::string>& arguments = {});

    // The window manager's part; each is carried out by the server when it returns.
    xcb_atom_t atom(const char* name);
    void setStacking(const std::vector<std::uint32_t>& bottomToTop);
    void setFrameExtents(std::uint32_t window, std::uint32_t left, std::uint32_t right, std::uint32_t top,
                         std::uint32_t bottom);
    void activate(std::uint32_t window);
    // What a program (or a sandbox around it) writes on its own window: a STRING property such as
    // WM_CLASS (instance and class, each ended by a NUL) or WM_CLIENT_MACHINE, and _NET_WM_PID.
    void setStringProperty(std::uint32_t window, const char* property, const std::string& bytes);
    void setWindowProcess(std::uint32_t window, std::uint32_t pid);
    // A manager's check window, named on the root window and on itself; the window destroyed
    // again (the root's property left behind, as by a manager that crashed).
    std::uint32_t nameCheckWindow();
    void destroyWindow(std::uint32_t window);
    // A window of the desktop's own connection that is never mapped.
    std::uint32_t unmappedWindow();
    // A mapped window of the desktop's own connection at (x, y), naming no process (as many X
    // programs' windows do).
    std::uint32_t anonymousWindow(int x, int y, int width, int height);

private:
    void sync();

    PrivateXServer server_;
    xcb_connection_t* wm_ = nullptr;
    xcb_window_t root_ = 0;
    std::deque<Program> programs_;
};

}  // namespace nw::test
