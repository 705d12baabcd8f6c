// The older bar handled as a user does on a real desktop: a popover dragged away from the bar
// tears off and its window stays under the hand to the end of the drag; the bar's close button
// closes the bar and ends the program, and does nothing else on the way.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// Places on the bar's window (772 x 384; the row of buttons 167 to 217 from its top), in pixels
// from its top left.
constexpr QPoint kOlderBarCloseButton(41, 181);
constexpr QPoint kOlderBarPresetsButton(703, 192);

QRect olderBarRow(const XWindowInfo& bar) { return QRect(bar.geometry.x() + 10, bar.geometry.y() + 170, 740, 44); }

class OlderBarHandling : public DesktopTest {
protected:
    void startWithTheBar(bool compositor = true) {
        startDesktop({.compositor = compositor});
        auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) { d.setBool("legacyMenuBar", true); }));
        bar = nw.waitForWindowOfClass("MenuContainerWindow");
        ASSERT_TRUE(bar) << nw.log();
        shown = waitForScreen([&](const QImage& s) { return image::spread(s, olderBarRow(*bar)) > 60; });
        ASSERT_GT(image::spread(shown, olderBarRow(*bar)), 60) << "the bar does not show";
    }

    std::optional<XWindowInfo> bar;
    QImage shown;
};

struct PopoverHold {
    const char* name;
    QPoint at;  // on the presets popover's window, from its top left (negative y: from its bottom)
};

class PopoverTearOff : public OlderBarHandling, public ::testing::WithParamInterface<std::tuple<PopoverHold, bool>> {};

TEST_P(PopoverTearOff, APopoverDraggedAwayEndsTornOffUnderThePointer) {
    const auto [hold, compositor] = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithTheBar(compositor));
    auto& nw = nibwise();
    x().click(bar->geometry.topLeft() + kOlderBarPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open";
    waitForScreen([&](const QImage& s) { return image::changed(s, shown, popover->geometry) > 1000; }, 10s, "open");
    // Where the popover is once it shows (placed, and drawn there).
    const QRect placed = x().geometry(popover->id);

    const QPoint at = hold.at;
    const QPoint from = at.y() < 0 ? placed.bottomLeft() + QPoint(at.x(), at.y() + 1) : placed.topLeft() + at;
    const QPoint to = from + QPoint(320, 260);
    // The hand moves on as the program follows it, never by the clock (a busy machine delays the
    // program, not the X server's queue of timed motions): step by step until the popover tears
    // off, then to the end, and it lets go once the torn-off window is under it.
    constexpr int kSteps = 30;
    x().movePointer(from);
    x().pressButton();
    std::optional<XWindowInfo> torn;
    int step = 0;
    while (!torn && step < kSteps) {
        x().movePointer(from + (to - from) * ++step / kSteps);
        torn = nw.waitForWindowOfClass("MenuDetachableWindow", 500ms);
    }
    if (!torn) x().releaseButton();
    ASSERT_TRUE(torn) << "the popover did not tear off";
    // The torn-off window took the popover's top left and goes with the hand from there, step by
    // step (the hand waits for it: the window manager takes up the new window meanwhile).
    const QPoint taken = from - placed.topLeft();
    bool followed = true;
    while (followed && step < kSteps) {
        const QPoint p = from + (to - from) * ++step / kSteps;
        x().movePointer(p);
        followed = x().waitUntil([&] { return x().geometry(torn->id).topLeft() == p - taken; }, 10s);
    }
    const QPoint expected = placed.topLeft() + (to - from);
    x().releaseButton();
    EXPECT_TRUE(followed) << "the torn-off window is at " << x().geometry(torn->id).x() << ","
                          << x().geometry(torn->id).y() << " at step " << step << ", the hand took the popover at "
                          << taken.x() << "," << taken.y();
    // Letting go leaves it there.
    x().sync();
    EXPECT_EQ(x().geometry(torn->id).topLeft(), expected) << "the torn-off window moved when the hand let go";
    EXPECT_TRUE(x().geometry(torn->id).contains(to)) << "the torn-off window is not under the pointer";
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(popover->id); }, 5s)) << "the popover stayed";
    const QImage after = waitForScreen(
        [&](const QImage& s) { return image::spread(s, x().geometry(torn->id).adjusted(4, 4, -4, -4)) > 60; }, 10s,
        "torn");
    EXPECT_GT(image::spread(after, x().geometry(torn->id).adjusted(4, 4, -4, -4)), 60) << "the torn-off window is empty";
}

INSTANTIATE_TEST_SUITE_P(Holds, PopoverTearOff,
                         ::testing::Combine(::testing::Values(PopoverHold{"ByItsBackground", QPoint(30, -8)},
                                                              PopoverHold{"ByItsTitle", QPoint(40, 36)}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<PopoverHold, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithCompositor" : "WithoutCompositor");
                         });

TEST_F(OlderBarHandling, TheCloseButtonClosesTheBarAndEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startWithTheBar());
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    x().click(bar->geometry.topLeft() + kOlderBarCloseButton);
    ASSERT_TRUE(x().waitUntil([&] { return !nw.running(); }, 10s)) << "the program runs on\n" << nw.log();
    EXPECT_EQ(nw.exitStatus(), 0);
    EXPECT_TRUE(nw.logContains("[App] Ende")) << "the program did not stop in order";
    // Nothing else on the way: the panel did not dock itself (it answers a close by docking).
    EXPECT_EQ(nw.storedDefaults().integerForKey("v4PanelState"), 0);
    EXPECT_FALSE(nw.logContains("showNotch"));
}

}  // namespace
}  // namespace nw::e2e
