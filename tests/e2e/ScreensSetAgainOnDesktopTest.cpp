// A monitor deleted and set again under its name with another geometry in one batch of the X
// server's events (`xrandr --delmonitor RIGHT --setmonitor RIGHT ...`): Qt takes that for no change
// at all and keeps the old geometry for the screen. The program asks the window system for its
// monitors when it tells of a change, and lays out its windows for the monitor where it is now.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

constexpr QRect kNarrowedRight(1280, 0, 960, 800);

class ScreensSetAgain : public DesktopTest {
protected:
    // Two monitors side by side on a 2560 x 800 screen, the program started with `write`'s settings.
    NibwiseProcess& startOnTwoMonitors(const std::function<void(platform::UserDefaults&)>& write) {
        startDesktop({.compositor = false, .screen = QSize(2560, 800)});
        x().paintDesktop(kDesktopColour);
        EXPECT_TRUE(xrandr({"--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen"}));
        EXPECT_TRUE(xrandr({"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}));
        return startNibwise(withDefaults(write));
    }
    // The right monitor deleted and set again narrower in one batch of the server's events.
    bool narrowTheRightMonitor() {
        return xrandr({"--delmonitor", "RIGHT", "--setmonitor", "RIGHT", "960/254x800/211+1280+0", "none"});
    }
    std::string where(XWindowId window) {
        const QRect g = x().geometry(window);
        return std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
               std::to_string(g.height());
    }
};

// The panel docked at the right monitor's right edge and the guides of a one-point perspective on
// that monitor (the pointer there) when it is narrowed in place: the panel docks at its new right
// edge and the guides cover it as it is now. Both kept the old, wider monitor's frame.
TEST_F(ScreensSetAgain, AMonitorNarrowedUnderItsNameTakesThePanelAndTheGuidesAlong) {
    auto& nw = startOnTwoMonitors([](platform::UserDefaults& d) {
        d.setString("v4PanelScreenID", "2");
        d.setInteger("v4PanelState", 2);  // docked right
        d.setInteger("v4LastDockSide", 2);
        d.setBool("powerEnabled", true);
        d.setBool("perspectiveToggle", true);
        d.setInteger("perspectiveToolType", 1);  // one point
        auto point = std::make_shared<RulerPoint>();
        point->position = {300, 400};
        point->state = RulerPoint::State::Locked;
        d.set("perspectiveOnePointData", archiveSetting(RulerPointList{point}));
    });
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(panel && guides) << nw.log();
    ASSERT_EQ(x().settledGeometry(panel->id), QRect(2320, 0, 240, 800))
        << "the panel did not dock at the right monitor's right edge";
    x().movePointer(QPoint(1600, 600));
    x().movePointer(QPoint(1602, 600));
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(guides->id) == QRect(1280, 0, 1280, 800); }, 10s))
        << "the guides lie at " << where(guides->id) << ", not on the right monitor";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));

    ASSERT_TRUE(narrowTheRightMonitor());
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id) == QRect(2000, 0, 240, 800); }, 10s))
        << "the panel is at " << where(panel->id) << ", not docked at the narrowed monitor's right edge";
    x().movePointer(QPoint(1600, 600));
    x().movePointer(QPoint(1602, 600));
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(guides->id) == kNarrowedRight; }, 10s))
        << "the guides lie at " << where(guides->id) << ", not on the narrowed monitor";
    EXPECT_TRUE(nw.logContains("[Screens] Monitore")) << "the program did not tell of the monitors it found";
    screenshot("narrowed");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// The panel floating at the right monitor's right end when the monitor is narrowed under it in
// place: it comes back whole onto the monitor as it is now. It stayed where the monitor had been.
TEST_F(ScreensSetAgain, AFloatingPanelOnThePartOfAMonitorThatIsGoneComesBackOntoIt) {
    auto& nw = startOnTwoMonitors([](platform::UserDefaults& d) {
        d.setString("v4PanelScreenID", "2");
        d.setDouble("v4PanelPositionX", 2300);
        d.setDouble("v4PanelPositionY", 200);
    });
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    ASSERT_GE(x().settledGeometry(panel->id).left(), 2240) << "the panel would lie on the narrowed monitor as it is";
    EXPECT_TRUE(waitUntilIdle(Idle::programAndServer, 300ms, 60s));

    ASSERT_TRUE(narrowTheRightMonitor());
    EXPECT_TRUE(x().waitUntil([&] { return kNarrowedRight.contains(x().geometry(panel->id)); }, 10s))
        << "the panel is at " << where(panel->id) << ", not on the narrowed monitor";
    screenshot("narrowed");
    EXPECT_TRUE(nw.quit()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
