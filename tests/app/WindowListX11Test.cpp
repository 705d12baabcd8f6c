// The window list of an X11 desktop on a real X server: Xvfb, two small programs with a window
// each, and this test in the window manager's place keeping the stacking list and the frame
// extents. The list runs front to back, names each window's process, leaves out windows that are
// not mapped, and gives the decorated rectangle; fitting the frame takes the front window of the
// frontmost program.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/support/X11TestDesktop.h"
#include "overlay/FrameInteraction.h"
#include "overlay/OverlayView.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/Screen.h"
#include "platform/ui/X11FrontmostApplicationProvider.h"
#include "platform/ui/X11WindowListProvider.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

class WindowListOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop.started()) GTEST_SKIP() << "Xvfb is not installed or did not start";
        display = desktop.display();
        // Xvfb's one screen, one pixel per point.
        platform::FakeScreens::install({platform::FakeScreen{{0, 0, 640, 480}, {0, 0, 640, 480}, 1, "Xvfb"}});
    }
    void TearDown() override {
        list.reset();
        frontmost.reset();
        if (desktop.started()) platform::FakeScreens::uninstall();
    }

    test::X11TestDesktop desktop;
    std::string display;
    std::unique_ptr<platform::X11WindowListProvider> list;
    std::unique_ptr<platform::X11FrontmostApplicationProvider> frontmost;
    test::TempDefaults defaults;
};

std::map<std::string, double> rect(double x, double y, double w, double h) {
    return {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}};
}

TEST_F(WindowListOnX11, FrontToBackWithProcessesAndDecoratedRectangles) {
    const auto& paint = desktop.start("nwtest_paint", {"30", "40", "200", "100"});
    const auto& notes = desktop.start("nwtest_notes", {"100", "80", "150", "120"});
    const auto hidden = desktop.unmappedWindow();
    desktop.setStacking({paint.window, hidden, notes.window});  // notes on top
    desktop.setFrameExtents(notes.window, 2, 3, 20, 4);

    list = platform::X11WindowListProvider::connect(display);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(platform::WindowList::isAvailable());
    const auto windows = platform::WindowList::onScreenWindows();
    ASSERT_EQ(windows.size(), 2u);  // the unmapped one is left out
    EXPECT_EQ(windows[0].ownerProcessIdentifier, notes.process.pid);
    EXPECT_EQ(windows[0].bounds, rect(98, 60, 155, 144));
    EXPECT_EQ(windows[1].ownerProcessIdentifier, paint.process.pid);
    EXPECT_EQ(windows[1].bounds, rect(30, 40, 200, 100));

    // Another order, read afresh.
    desktop.setStacking({notes.window, paint.window});
    EXPECT_EQ(platform::WindowList::onScreenWindows().front().ownerProcessIdentifier, paint.process.pid);

    // On a desktop scaled to two pixels a point the rectangles are given in points.
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 320, 240}, {0, 0, 320, 240}, 1, "Xvfb", 2.0}});
    EXPECT_EQ(platform::WindowList::onScreenWindows().front().bounds, rect(15, 20, 100, 50));

    list.reset();
    EXPECT_FALSE(platform::WindowList::isAvailable());
    EXPECT_TRUE(platform::WindowList::onScreenWindows().empty());
}

// "Snap" with two programs: the frame takes the rectangle of the frontmost program's window.
TEST_F(WindowListOnX11, FittingTakesTheFrontmostProgramsWindow) {
    const auto& paint = desktop.start("nwtest_paint", {"30", "40", "200", "100"});
    const auto& notes = desktop.start("nwtest_notes", {"300", "200", "250", "150"});
    desktop.setStacking({paint.window, notes.window});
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
    for (const Case c : {Case{paint.window, {30, 40}, {200, 100}}, Case{notes.window, {300, 200}, {250, 150}}}) {
        desktop.activate(c.active);
        const pid_t pid = c.active == paint.window ? paint.process.pid : notes.process.pid;
        ASSERT_TRUE(platform::RunLoop::runUntil(
            [&] { return frontmost->frontmost() && frontmost->frontmost()->processIdentifier == pid; }, 10.0));
        fitFrameToFrontWindow(view);
        EXPECT_EQ(settings.frameBoundsOrigin(), c.origin);
        EXPECT_EQ(settings.frameBoundsSize(), c.size);
    }
}

// Many X programs' windows name no process: the active window is still the one fitted.
TEST_F(WindowListOnX11, FittingTakesTheActiveWindowThatNamesNoProcess) {
    const auto& paint = desktop.start("nwtest_paint", {"30", "40", "200", "100"});
    const auto anonymous = desktop.anonymousWindow(100, 120, 220, 90);
    desktop.setStacking({anonymous, paint.window});  // the program's window in front, not active
    desktop.activate(anonymous);
    list = platform::X11WindowListProvider::connect(display);
    frontmost = platform::X11FrontmostApplicationProvider::connect(display);
    ASSERT_NE(list, nullptr);

    const auto windows = platform::WindowList::onScreenWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_FALSE(windows[0].isActive);
    EXPECT_TRUE(windows[1].isActive);
    EXPECT_FALSE(windows[1].ownerProcessIdentifier);

    SettingsStore settings;
    OverlayView view(platform::Rect{0, 0, 1440, 900});
    view.setSettings(&settings);
    fitFrameToFrontWindow(view);
    EXPECT_EQ(settings.frameBoundsOrigin(), platform::Point(100, 120));
    EXPECT_EQ(settings.frameBoundsSize(), platform::Size(220, 90));
}

// Without a window manager there is no list to fit to, and the reason says so; one that starts
// later brings it.
TEST_F(WindowListOnX11, WithoutAWindowManagerTheListIsUnavailableWithItsReason) {
    const auto& paint = desktop.start("nwtest_paint", {"30", "40", "200", "100"});
    list = platform::X11WindowListProvider::connect(display);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(platform::WindowList::isAvailable());
    EXPECT_NE(platform::WindowList::unavailableReason().find("window manager"), std::string::npos)
        << platform::WindowList::unavailableReason();
    desktop.setStacking({paint.window});
    EXPECT_TRUE(platform::WindowList::isAvailable());
}

// A manager that ends while the program runs takes its check window with it (a crashed one leaves
// its lists on the root window): the list is unavailable from then on and the log says so; the
// next manager brings it back, and the log says that too.
TEST_F(WindowListOnX11, AManagerThatEndsOrStartsWhileTheProgramRunsIsSeenAndLogged) {
    const auto& paint = desktop.start("nwtest_paint", {"30", "40", "200", "100"});
    desktop.setStacking({paint.window});
    const auto manager = desktop.nameCheckWindow();
    platform::LogCapture log;
    list = platform::X11WindowListProvider::connect(display);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(platform::WindowList::isAvailable());

    desktop.destroyWindow(manager);
    EXPECT_TRUE(platform::RunLoop::runUntil([&] { return log.contains("[WindowList] Der Fenstermanager ist beendet"); }, 10.0));
    EXPECT_FALSE(platform::WindowList::isAvailable()) << "the list a crashed manager left behind was taken for a running one's";

    desktop.nameCheckWindow();
    EXPECT_TRUE(platform::RunLoop::runUntil([&] { return log.contains("[WindowList] Ein Fenstermanager läuft wieder"); }, 10.0));
    EXPECT_TRUE(platform::WindowList::isAvailable());
    EXPECT_EQ(log.count("[WindowList] Der Fenstermanager ist beendet"), 1u);
}

TEST(WindowListOnX11Connection, NoDisplayMeansNoListAndAReason) {
    EXPECT_EQ(platform::X11WindowListProvider::connect(":987654"), nullptr);
    EXPECT_FALSE(platform::WindowList::isAvailable());
    EXPECT_FALSE(platform::WindowList::unavailableReason().empty());
}

}  // namespace
}  // namespace nw
