// Sections taken out of the panel into windows of their own, on a real desktop whose monitors
// change under them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The Presets row of a floating panel, from its top-left corner.
constexpr QPoint kPresetsRowToDetach(60, 65);

class DetachedSections : public DesktopTest {
protected:
    bool xrandr(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{findProgram("xrandr")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess p({argv, session().environment(), (session().folder() / "xrandr.log").string()});
        return p.waitForExit(10s) && p.exitStatus() == 0;
    }
};

// A monitor unplugged while a section's window stands on it beside the panel: both come onto the
// monitor that is left, the window again beside the panel, not under it where no hand reaches it.
TEST_F(DetachedSections, AWindowOnAMonitorUnpluggedComesOntoAMonitorLeft) {
    startDesktop({.compositor = false, .screen = QSize(2560, 800)});
    ASSERT_TRUE(xrandr({"--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 1700);
        d.setDouble("v4PanelPositionY", 200);
        d.setString("v4PanelScreenID", "2");
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    ASSERT_GE(panel->geometry.left(), 1280) << "the panel did not open on the right monitor";
    waitForStillScreen(panel->geometry, 300ms, 10s);

    x().click(panel->geometry.topLeft() + kPresetsRowToDetach, 3);
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
    ASSERT_TRUE(menu) << "no context menu";
    x().pressKeys("Down");
    x().pressKeys("Return");
    const auto detached = nw.waitForWindowOfClass("DetachableSectionWindow");
    ASSERT_TRUE(detached) << "no section window";
    ASSERT_GE(detached->geometry.left(), 1280) << "the section's window opened off the right monitor";
    screenshot("detached");

    ASSERT_TRUE(xrandr({"--delmonitor", "RIGHT"}));
    const QRect left(0, 0, 1280, 800);
    const auto placed = [&] {
        const QRect w = x().geometry(detached->id), p = x().geometry(panel->id);
        return x().isViewable(detached->id) && left.contains(w) && left.contains(p) && !w.intersects(p);
    };
    EXPECT_TRUE(x().waitUntil(placed, 5s))
        << "the section's window is at " << x().geometry(detached->id).x() << "," << x().geometry(detached->id).y()
        << ", the panel at " << x().geometry(panel->id).x() << "," << x().geometry(panel->id).y()
        << ": on no monitor, or under the panel";
    screenshot("unplugged");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
