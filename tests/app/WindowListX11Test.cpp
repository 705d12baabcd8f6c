// The window list of an X11 desktop on a real X server: Xvfb, two small programs with a window
// each, and this test in the window manager's place keeping the stacking list and the frame
// extents. The list runs front to back, names each window's process, leaves out windows that are
// not mapped, and gives the decorated rectangle; fitting the frame takes the front window of the
// frontmost program.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/support/X11TestServer.h"
#include "overlay/FrameInteraction.h"
#include "overlay/OverlayView.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/Screen.h"
#include "platform/ui/X11FrontmostApplicationProvider.h"
#include "platform/ui/X11WindowListProvider.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using test::ChildProcess;

class WindowListOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::findXvfb()) GTEST_SKIP() << "Xvfb is not installed";
        auto xvfb = test::XvfbServer::start();
        server = xvfb.process;
        if (xvfb.display.empty()) GTEST_SKIP() << "Xvfb did not start";
        display = xvfb.display;
        // Xvfb's one screen, one pixel per point.
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 640, 480}, {0, 0, 640, 480}, 1, "Xvfb"}});
        wm = xcb_connect(display.c_str(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
    }
    void TearDown() override {
        list.reset();
        frontmost.reset();
        for (auto* c : {&paint, &notes, &server}) c->stop();
        if (wm) xcb_disconnect(wm);
        if (!display.empty()) platform::FakeScreens::uninstall();
    }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(wm, xcb_intern_atom(wm, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    }
    // The window manager's part.
    void setStacking(const std::vector<std::uint32_t>& bottomToTop) {
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(bottomToTop.size()), bottomToTop.data());
        xcb_flush(wm);
    }
    void setFrameExtents(std::uint32_t window, std::uint32_t left, std::uint32_t right, std::uint32_t top,
                         std::uint32_t bottom) {
        const std::uint32_t extents[] = {left, right, top, bottom};
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                            extents);
        xcb_flush(wm);
    }
    void activate(std::uint32_t window) {
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &window);
        xcb_flush(wm);
    }
    // A window of this test's own connection that is never mapped.
    std::uint32_t unmappedWindow() {
        const xcb_window_t w = xcb_generate_id(wm);
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(wm)).data;
        xcb_create_window(wm, XCB_COPY_FROM_PARENT, w, root, 0, 0, 300, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_flush(wm);
        return w;
    }
    std::uint32_t start(ChildProcess& child, const char* program, const std::vector<std::string>& geometry) {
        std::vector<std::string> argv{test::helperProgram(program)};
        argv.insert(argv.end(), geometry.begin(), geometry.end());
        child = ChildProcess::spawn(argv, display);
        return static_cast<std::uint32_t>(std::stoul(child.readLine()));
    }

    std::string display;
    ChildProcess server, paint, notes;
    xcb_connection_t* wm = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<platform::X11WindowListProvider> list;
    std::unique_ptr<platform::X11FrontmostApplicationProvider> frontmost;
    test::TempDefaults defaults;
};

std::map<std::string, double> rect(double x, double y, double w, double h) {
    return {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}};
}

TEST_F(WindowListOnX11, FrontToBackWithProcessesAndDecoratedRectangles) {
    const auto paintWindow = start(paint, "nwtest_paint", {"30", "40", "200", "100"});
    const auto notesWindow = start(notes, "nwtest_notes", {"100", "80", "150", "120"});
    const auto hidden = unmappedWindow();
    setStacking({paintWindow, hidden, notesWindow});  // notes on top
    setFrameExtents(notesWindow, 2, 3, 20, 4);

    list = platform::X11WindowListProvider::connect(display);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(platform::WindowList::isAvailable());
    const auto windows = platform::WindowList::onScreenWindows();
    ASSERT_EQ(windows.size(), 2u);  // the unmapped one is left out
    EXPECT_EQ(windows[0].ownerProcessIdentifier, notes.pid);
    EXPECT_EQ(windows[0].bounds, rect(98, 60, 155, 144));
    EXPECT_EQ(windows[1].ownerProcessIdentifier, paint.pid);
    EXPECT_EQ(windows[1].bounds, rect(30, 40, 200, 100));

    // Another order, read afresh.
    setStacking({notesWindow, paintWindow});
    EXPECT_EQ(platform::WindowList::onScreenWindows().front().ownerProcessIdentifier, paint.pid);

    // On a desktop scaled to two pixels a point the rectangles are given in points.
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 320, 240}, {0, 0, 320, 240}, 1, "Xvfb", 2.0}});
    EXPECT_EQ(platform::WindowList::onScreenWindows().front().bounds, rect(15, 20, 100, 50));

    list.reset();
    EXPECT_FALSE(platform::WindowList::isAvailable());
    EXPECT_TRUE(platform::WindowList::onScreenWindows().empty());
}

// "Snap" with two programs: the frame takes the rectangle of the frontmost program's window.
TEST_F(WindowListOnX11, FittingTakesTheFrontmostProgramsWindow) {
    const auto paintWindow = start(paint, "nwtest_paint", {"30", "40", "200", "100"});
    const auto notesWindow = start(notes, "nwtest_notes", {"300", "200", "250", "150"});
    setStacking({paintWindow, notesWindow});
    list = platform::X11WindowListProvider::connect(display);
    frontmost = platform::X11FrontmostApplicationProvider::connect(display);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(frontmost, nullptr);

    SettingsStore settings;
    OverlayView view(platform::Rect{0, 0, 1440, 900});
    view.setSettings(&settings);
    struct Case {
        std::uint32_t active;
        platform::Point origin;
        platform::Size size;
    };
    for (const Case c : {Case{paintWindow, {30, 40}, {200, 100}}, Case{notesWindow, {300, 200}, {250, 150}}}) {
        activate(c.active);
        const pid_t pid = c.active == paintWindow ? paint.pid : notes.pid;
        ASSERT_TRUE(platform::RunLoop::runUntil(
            [&] { return frontmost->frontmost() && frontmost->frontmost()->processIdentifier == pid; }, 10.0));
        fitFrameToFrontWindow(view);
        EXPECT_EQ(settings.frameBoundsOrigin(), c.origin);
        EXPECT_EQ(settings.frameBoundsSize(), c.size);
    }
}

TEST(WindowListOnX11Connection, NoDisplayMeansNoListAndAReason) {
    EXPECT_EQ(platform::X11WindowListProvider::connect(":987654"), nullptr);
    EXPECT_FALSE(platform::WindowList::isAvailable());
    EXPECT_FALSE(platform::WindowList::unavailableReason().empty());
}

}  // namespace
}  // namespace nw
