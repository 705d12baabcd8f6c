// A fresh profile's vanishing point shows the 16 rays its ray pickers offer as the count, before
// anything was saved (no count is stored yet).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// How many pixels of `area` differ from the desktop.
int inkedPixels(const QImage& shot, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(kDesktopColour)), std::abs(qGreen(p) - qGreen(kDesktopColour)),
                                    std::abs(qBlue(p) - qBlue(kDesktopColour))});
            n += d >= 3;  // helper-line rays are faint: 0.5 pt at a fifth of the indicator colour
        }
    return n;
}

class RaysOnDesktop : public DesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RaysOnDesktop, AFreshProfilesVanishingPointShowsItsRays) {
    startDesktop({.compositor = GetParam()});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setInteger("perspectiveToggle", 1);
        d.setInteger("perspectiveToolType", 1);  // one point, placed in the middle of the screen
        d.setBool("showHelperLines", true);
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
        d.removeObjectForKey("perspectiveRayAmount");
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    // The point sits at (640, 400) of the 1280 x 800 screen; its first ray runs straight up, the
    // fifth to the right, the ninth down (16 rays, 22.5 degrees apart).
    const QRect up(636, 150, 9, 200), right(690, 396, 200, 9), down(636, 450, 9, 200);
    // The overlay is painted once the desktop shows through it far from every ray (towards the top
    // left corner, between the rays at 45 and 67.5 degrees): under a compositing manager a window
    // not painted yet shows black, which would count as ray everywhere.
    const QRect clear(5, 5, 20, 20);
    const auto shows = [&](const QImage& shot) {
        return inkedPixels(shot, clear) == 0 && inkedPixels(shot, up) >= 150 && inkedPixels(shot, right) >= 150 &&
               inkedPixels(shot, down) >= 150;
    };
    const QImage shot = waitForScreen(shows, 20s, "rays");
    EXPECT_TRUE(shows(shot)) << "up " << inkedPixels(shot, up) << ", right " << inkedPixels(shot, right) << ", down "
                             << inkedPixels(shot, down) << " pixels of ray";
    // Halfway between the first two rays (11.25 degrees clockwise from up, 200 px out) nothing is
    // drawn: 16 rays, not more.
    EXPECT_EQ(inkedPixels(shot, QRect(677, 202, 5, 5)), 0) << "more than 16 rays";
}

INSTANTIATE_TEST_SUITE_P(Desktop, RaysOnDesktop, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e
