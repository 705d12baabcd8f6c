// The panel under a pointer at rest: what scrolls under the pointer (the panel's content taller
// than the screen, turned by the wheel) shows the hover look of what is under it now, the same as
// when the pointer moves onto that spot.
#include <gtest/gtest.h>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// At scale 1 and 2.
class PanelHover : public DesktopTest, public ::testing::WithParamInterface<int> {};

TEST_P(PanelHover, WhatTheWheelBringsUnderTheRestingPointerLooksAsIfThePointerHadMovedThere) {
    startDesktop({.screen = QSize(1024, 480)});
    if (IsSkipped()) return;
    const int scale = GetParam();
    auto options = withDefaults([](platform::UserDefaults& d) {
        d.setStringArray("v4ExpandedSections", {"presets", "recordingPlayback", "smoothing", "pressureMapping",
                                                "modulation", "rulers", "perspective", "grids"});
    });
    options.environment["QT_SCALE_FACTOR"] = std::to_string(scale);
    auto& nw = startNibwise(options);
    const auto window = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(window) << nw.log();
    const QRect panel = x().settledGeometry(window->id);
    ASSERT_GE(panel.height(), x().screenSize().height() - 60) << "the panel's content fits the screen: nothing scrolls";
    // On a low screen the panel's content scrolls. The pointer rests over the section rows' detach
    // buttons and the tiles below them while the wheel turns the content by a notch.
    for (int step = 0; step < 12; ++step) {
        const QPoint at = panel.topLeft() + QPoint(202, 100 + (step % 4) * 90) * scale;
        x().movePointer(at);
        ASSERT_TRUE(waitUntilIdle());
        x().click(at, 5);
        ASSERT_TRUE(waitUntilIdle());
        // Above the pointer and just below it: a tool tip that a move sets going opens lower down.
        const QRect around(panel.x(), at.y() - 40 * scale, panel.width(), 40 * scale + 10);
        const QImage atRest = x().screenshot();
        // The hand moves off by a point and back: what the panel shows under the pointer now.
        x().movePointer(at + QPoint(1, 1));
        x().movePointer(at);
        ASSERT_TRUE(waitUntilIdle());
        const QImage moved = x().screenshot();
        const int differ = image::changed(atRest, moved, around);
        if (differ > 0) {
            keep(atRest, "at-rest-" + std::to_string(step));
            keep(moved, "moved-" + std::to_string(step));
        }
        EXPECT_EQ(differ, 0) << "step " << step << ": under the resting pointer at " << at.x() << "," << at.y()
                             << " the hover look changed only once the pointer moved";
    }
    const auto rest = cpuUseAtRest(2s);
    EXPECT_LT(rest.cpuSeconds, 0.1) << "the program keeps working with the pointer at rest";
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelHover, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

}  // namespace
}  // namespace nw::e2e
