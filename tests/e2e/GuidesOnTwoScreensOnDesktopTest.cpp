// The guides on a desktop of two screens side by side: the overlay covers the screen the mouse is
// on, follows the mouse to the other one and back, and a vanishing point (kept in the overlay's
// coordinates) is dragged by the mouse on the second screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

using GuidesOnTwoScreens = DesktopTest;

TEST_F(GuidesOnTwoScreens, TheOverlayFollowsTheMouseToTheOtherScreenWhereAPointIsDragged) {
    startDesktop({.compositor = false, .screen = QSize(2560, 800)});
    for (const std::vector<std::string>& monitor :
         {std::vector<std::string>{"--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen"},
          std::vector<std::string>{"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}}) {
        std::vector<std::string> argv{findProgram("xrandr")};
        argv.insert(argv.end(), monitor.begin(), monitor.end());
        ChildProcess xrandr({argv, session().environment(), (session().folder() / "xrandr.log").string()});
        ASSERT_TRUE(xrandr.waitForExit(10s) && xrandr.exitStatus() == 0) << "xrandr " << monitor[2];
    }
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setInteger("perspectiveToggle", 1);
        d.setInteger("perspectiveToolType", 1);  // one point
        auto point = std::make_shared<RulerPoint>();
        point->position = {640, 400};  // the middle of the screen the overlay covers
        point->state = RulerPoint::State::Locked;
        d.set("perspectiveOnePointData", archiveSetting(RulerPointList{point}));
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 20);
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    const auto overlayAt = [&](int left) {
        return x().waitUntil([&] {
            const auto overlay = nw.waitForWindow([](const XWindowInfo& w) { return w.role == "Window"; }, 0ms);
            return overlay && overlay->geometry == QRect(left, 0, 1280, 800);
        });
    };
    x().movePointer({600, 300});
    x().movePointer({640, 300});
    ASSERT_TRUE(overlayAt(0)) << "the overlay does not cover the left screen";

    x().movePointer({1800, 300});
    x().movePointer({1850, 300});
    ASSERT_TRUE(overlayAt(1280)) << "the overlay did not follow the mouse to the right screen";
    const auto under = [&](QPoint at) {
        return x().waitUntil([&] {
            const XWindowId window = x().windowUnderPoint(at);
            return nw.waitForWindow([&](const XWindowInfo& w) { return w.id == window || x().isInside(window, w.id); }, 0ms)
                .has_value();
        });
    };
    // The point in the middle of the right screen now.
    ASSERT_TRUE(under({1920, 400})) << "the vanishing point does not take the mouse on the right screen";
    x().drag({1920, 400}, {1980, 350}, 12);
    screenshot("dragged");

    x().movePointer({700, 300});
    x().movePointer({640, 300});
    EXPECT_TRUE(overlayAt(0)) << "the overlay did not come back with the mouse";

    ASSERT_TRUE(nw.quit());
    const auto data = nw.storedDefaults().dataForKey("perspectiveOnePointData");
    const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
    ASSERT_TRUE(points && !points->empty() && points->front());
    EXPECT_NEAR(points->front()->position.x, 700, 1);
    EXPECT_NEAR(points->front()->position.y, 450, 1);
}

}  // namespace
}  // namespace nw::e2e
