// The full-screen overlay on a real desktop: see-through, above the applications, click-through,
// with and without a compositing manager.
#include <gtest/gtest.h>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The power on and a grid over the frame: guide lines across the windows below the overlay.
NibwiseOptions withGrid() {
    return withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setBool("gridEnabled", true);
        d.setDouble("gridOpacity", 1.0);
    });
}

constexpr QRgb kOtherColour = qRgb(0x33, 0x99, 0x33);

class OverlayOnDesktop : public DesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OverlayOnDesktop, IsSeeThroughFromItsFirstShowingWithGuidesOverOtherPrograms) {
    startDesktop({.compositor = GetParam()});
    auto& other = startOtherProgram("Drawing", kOtherColour, QRect(40, 150, 400, 300));
    auto& nw = startNibwise(withGrid());
    // A drawn window (an input-only one of the screen's size, which has no depth, is not the
    // overlay; under load it may be found first).
    const auto overlay = nw.waitForWindow(
        [&](const XWindowInfo& w) { return w.geometry.size() == x().screenSize() && w.depth != 0; });
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->depth, 32);

    const QRect inside = x().geometry(other.window()).adjusted(10, 10, -10, -10);
    const QImage shot = waitForScreen([&](const QImage& s) {
        return image::share(s, inside, kOtherColour) > 0.5 && image::ink(s, inside, kOtherColour) > 200;
    });
    EXPECT_GT(image::share(shot, inside, kOtherColour), 0.5) << "the other program's window is hidden";
    EXPECT_GT(image::ink(shot, inside, kOtherColour), 200) << "no guides drawn over the other program";
    const QRect desktop(900, 500, 300, 250);
    EXPECT_GT(image::share(shot, desktop, kDesktopColour), 0.5) << "the desktop is hidden";

    // Clicks go through the overlay (and whatever frame a window manager gives it) to the program.
    EXPECT_TRUE(x().isInside(x().windowUnderPoint(inside.center()), other.window()));
    x().click(inside.center());
    EXPECT_TRUE(x().waitUntil([&] { return other.clickCount() == 1; }, 5s)) << "the overlay took the click";
}

INSTANTIATE_TEST_SUITE_P(Desktop, OverlayOnDesktop, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e

namespace nw::e2e {
namespace {

using OverlayStacking = DesktopTest;

TEST_F(OverlayStacking, StaysAboveAProgramTheWindowManagerRaises) {
    startDesktop();
    auto& nw = startNibwise(withGrid());
    const auto overlay = nw.waitForWindow(
        [&](const XWindowInfo& w) { return w.geometry.size() == x().screenSize() && w.depth != 0; });
    ASSERT_TRUE(overlay);
    // The window manager notes the keep-above state a moment after it maps the window.
    EXPECT_TRUE(x().waitUntil([&] { return x().hasNetState(overlay->id, "_NET_WM_STATE_ABOVE"); }));

    // The drawing program comes later and is activated over everything in its layer.
    auto& other = startOtherProgram("Drawing", kOtherColour, QRect(150, 180, 400, 300));
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }));
    EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(overlay->id, other.window()); }));

    const QRect inside = x().geometry(other.window()).adjusted(10, 10, -10, -10);
    // The compositing manager fades a window in: its colour is its own once the fade is over.
    const QImage shot = waitForScreen([&](const QImage& s) {
        return image::ink(s, inside, kOtherColour) > 200 && image::share(s, inside, kOtherColour) > 0.5;
    });
    EXPECT_GT(image::ink(shot, inside, kOtherColour), 200) << "the guides went under the drawing program";
    EXPECT_GT(image::share(shot, inside, kOtherColour), 0.5);
}

}  // namespace
}  // namespace nw::e2e

namespace nw::e2e {
namespace {

using OverlayAtRest = DesktopTest;

// Without a compositing manager the see-through windows are reshaped after they draw; at rest
// nothing draws, so nothing is reshaped and the program uses no processor time.
TEST_F(OverlayAtRest, UsesNoProcessorTimeWithTheGuidesPanelAndPreferencesShown) {
    startDesktop({.compositor = false});
    auto& nw = startNibwise(withGrid());
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    waitForScreen([&](const QImage& s) { return image::spread(s, panel->geometry) > 60; });
    x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear: preferences
    const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs);
    x().movePointer(QPoint(5, 795));
    EXPECT_TRUE(waitUntilIdle()) << "the program never came to rest";  // what the clicks set going is done

    const auto [used, wall] = cpuUseAtRest(10s);
    EXPECT_LE(used, 0.01 * wall) << used << " s of processor time in " << wall << " s at rest";
    EXPECT_TRUE(x().isViewable(prefs->id)) << x().geometry(prefs->id).x() << "," << x().geometry(prefs->id).y();
}

}  // namespace
}  // namespace nw::e2e
