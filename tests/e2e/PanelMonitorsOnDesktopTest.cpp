// The panel and the sections taken out of it into windows of their own, on a real desktop of two
// monitors side by side, one of which is unplugged and plugged in again: whatever the window
// manager does with the windows it finds on no monitor, the program puts them where a hand can
// reach them, as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The Presets row of a floating panel, from its top-left corner.
constexpr QPoint kPresetsRowToDetach(60, 65);
constexpr QRect kLeftMonitor(0, 0, 1280, 800), kRightMonitor(1280, 0, 1280, 800);

class PanelMonitors : public DesktopTest {
protected:
    bool xrandr(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{findProgram("xrandr")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess p({argv, session().environment(), (session().folder() / "xrandr.log").string()});
        return p.waitForExit(10s) && p.exitStatus() == 0;
    }
    bool plugRight() { return xrandr({"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}); }
    bool unplugRight() { return xrandr({"--delmonitor", "RIGHT"}); }
    // Two monitors side by side; the panel on the right one (the program's second screen).
    void startOnTheRightMonitor(const std::function<void(platform::UserDefaults&)>& defaults) {
        startDesktop({.compositor = false, .screen = QSize(2560, 800)});
        ASSERT_TRUE(xrandr({"--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen"}));
        ASSERT_TRUE(plugRight());
        startNibwise(withDefaults([&](platform::UserDefaults& d) {
            d.setString("v4PanelScreenID", "2");
            defaults(d);
        }));
    }
    std::string where(XWindowId window) {
        const QRect g = x().geometry(window);
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height());
    }
};

// A section's window beside the panel: both come onto the monitor that is left, the window again
// beside the panel, not under it (where the window manager put it).
TEST_F(PanelMonitors, ASectionsWindowOnAMonitorUnpluggedComesBesideThePanelAgain) {
    ASSERT_NO_FATAL_FAILURE(startOnTheRightMonitor([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 1700);
        d.setDouble("v4PanelPositionY", 200);
    }));
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    ASSERT_TRUE(kRightMonitor.contains(panel->geometry)) << "the panel did not open on the right monitor";
    waitForStillScreen(panel->geometry, 300ms, 10s);

    x().click(panel->geometry.topLeft() + kPresetsRowToDetach, 3);
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
    ASSERT_TRUE(menu) << "no context menu";
    x().pressKeys("Down");  // "Detach"
    x().pressKeys("Return");
    const auto detached = nw.waitForWindowOfClass("DetachableSectionWindow");
    ASSERT_TRUE(detached) << "no section window";
    ASSERT_TRUE(kRightMonitor.contains(detached->geometry)) << "the section's window opened off the right monitor";
    screenshot("detached");

    ASSERT_TRUE(unplugRight());
    const auto placed = [&] {
        const QRect w = x().geometry(detached->id), p = x().geometry(panel->id);
        return x().isViewable(detached->id) && kLeftMonitor.contains(w) && kLeftMonitor.contains(p) && !w.intersects(p);
    };
    EXPECT_TRUE(x().waitUntil(placed, 5s)) << "the section's window is at " << where(detached->id) << ", the panel at "
                                           << where(panel->id) << ": on no monitor, or under the panel";
    screenshot("unplugged");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// A panel docked at the right monitor's right edge stays docked: at the left monitor's right edge
// while the right one is gone, back at its own when it comes again, and there at the next start.
TEST_F(PanelMonitors, APanelDockedOnAMonitorUnpluggedStaysDocked) {
    ASSERT_NO_FATAL_FAILURE(startOnTheRightMonitor([](platform::UserDefaults& d) {
        d.setInteger("v4PanelState", 2);  // docked right
        d.setInteger("v4LastDockSide", 2);
    }));
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect dockedRight(2320, 0, 240, 800), dockedLeftMonitor(1040, 0, 240, 800);
    ASSERT_EQ(panel->geometry, dockedRight) << "the panel did not dock at the right monitor's right edge";

    ASSERT_TRUE(unplugRight());
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id) == dockedLeftMonitor; }, 5s))
        << "the panel is at " << where(panel->id) << ", not docked at the left monitor's right edge";
    screenshot("unplugged");
    ASSERT_TRUE(plugRight());
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id) == dockedRight; }, 5s))
        << "the panel is at " << where(panel->id) << ", not docked at the right monitor's edge again";
    ASSERT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(nw.storedDefaults().integerForKey("v4PanelState"), 2) << "stored as undocked";

    auto& again = startNibwise();
    const auto restarted = again.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(restarted) << again.log();
    EXPECT_EQ(restarted->geometry, dockedRight) << "after a restart";
    EXPECT_TRUE(again.quit()) << again.log();
}

}  // namespace
}  // namespace nw::e2e
