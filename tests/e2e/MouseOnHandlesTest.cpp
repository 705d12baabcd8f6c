// The mouse on the guides' handles: the overlay takes the mouse only on them, so a press there
// drags the frame's corner as the pen does, and a click beside them reaches the program below.
#include <gtest/gtest.h>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

constexpr QRgb kBelowColour = qRgb(0x33, 0x99, 0x33);

NibwiseOptions withFrameAndPanelRight() {
    return withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", 100);
        d.setDouble("frameBoundsOriginY", 150);
        d.setDouble("frameBoundsWidth", 300);
        d.setDouble("frameBoundsHeight", 200);
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
    });
}

class MouseOnHandles : public DesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MouseOnHandles, DragsTheFramesCornerAndLetsAClickBesideThroughToTheProgramBelow) {
    startDesktop({.compositor = GetParam()});
    auto& other = startOtherProgram("Drawing", kBelowColour, QRect(50, 100, 600, 450));
    auto& nw = startNibwise(withFrameAndPanelRight());
    const auto overlay = nw.waitForWindowOfClass("Window");
    const auto guides = nw.waitForWindowOfClass("OverlayGuidesWindow");
    ASSERT_TRUE(overlay && guides) << nw.log();
    // The overlay's windows take the mouse on a handle (without a compositing manager where the
    // handle's lines are drawn: each window takes it only where it shows something).
    const auto takenByOverlay = [&](QPoint at) {
        const XWindowId under = x().windowUnderPoint(at);
        return x().isInside(under, overlay->id) || x().isInside(under, guides->id);
    };
    // The bottom-right corner of the frame (display coordinates): the overlay takes the mouse there.
    const QPoint corner(400, 350);
    ASSERT_TRUE(x().waitUntil([&] { return takenByOverlay(corner); }))
        << "the overlay does not take the mouse on the frame's corner";

    // Beside the handles the program below gets the click.
    const QPoint beside(250, 250);
    EXPECT_TRUE(x().isInside(x().windowUnderPoint(beside), other.window()));
    x().click(beside);
    EXPECT_TRUE(x().waitUntil([&] { return other.clickCount() == 1; }, 5s)) << "the overlay took the click";

    // The corner follows the mouse.
    x().drag(corner, corner + QPoint(120, 80), 12);
    x().waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(other.clickCount(), 1) << "the drag on the handle reached the program below";
    // The corner's new place takes the mouse now.
    EXPECT_TRUE(x().waitUntil([&] { return takenByOverlay(corner + QPoint(120, 80)); }));
    screenshot("dragged");

    ASSERT_TRUE(nw.quit());
    auto& stored = nw.storedDefaults();
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginX"), 100);
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginY"), 150);
    EXPECT_NEAR(stored.doubleForKey("frameBoundsWidth"), 420, 2);
    EXPECT_NEAR(stored.doubleForKey("frameBoundsHeight"), 280, 2);
}

INSTANTIATE_TEST_SUITE_P(Desktop, MouseOnHandles, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e
