// A monitor deleted and set again under its name with another geometry in one batch of the X
// server's events (`xrandr --delmonitor RIGHT --setmonitor RIGHT ...`): Qt takes that for no change
// at all and keeps the old geometry for the screen. The program asks the window system for its
// monitors when it tells of a change, and lays out its windows for the monitor where it is now.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

class ScreensSetAgain : public DesktopTest {
protected:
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
    startDesktop({.compositor = false, .screen = QSize(2560, 800)});
    x().paintDesktop(kDesktopColour);
    ASSERT_TRUE(xrandr({"--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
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
    }));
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

    ASSERT_TRUE(xrandr({"--delmonitor", "RIGHT", "--setmonitor", "RIGHT", "960/254x800/211+1280+0", "none"}));
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id) == QRect(2000, 0, 240, 800); }, 10s))
        << "the panel is at " << where(panel->id) << ", not docked at the narrowed monitor's right edge";
    x().movePointer(QPoint(1600, 600));
    x().movePointer(QPoint(1602, 600));
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(guides->id) == QRect(1280, 0, 960, 800); }, 10s))
        << "the guides lie at " << where(guides->id) << ", not on the narrowed monitor";
    EXPECT_TRUE(nw.logContains("[Screens] Monitore")) << "the program did not tell of the monitors it found";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
