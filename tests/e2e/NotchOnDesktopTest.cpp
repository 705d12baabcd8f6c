// The notch of a collapsed panel under the pointer, with and without a compositing manager: its
// window is larger than the bar it draws, so that the pointer finds it; resting anywhere on that
// window brings the panel back, as does a click there; passing by beside it does not.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

class Notch : public DesktopTest, public ::testing::WithParamInterface<bool> {
protected:
    // The panel docked at the right edge, collapsed to its notch once the pointer came near and left.
    void collapse() {
        startDesktop({.compositor = GetParam(), .screen = QSize(1366, 768)});
        if (IsSkipped() || HasFatalFailure()) return;
        auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
            d.setInteger("v4PanelState", 2);
            d.setDouble("v4HoverExpandDelay", 0.5);
        }));
        const auto window = nw.waitForWindowOfClass("V4PanelWindow");
        ASSERT_TRUE(window) << nw.log();
        panel_ = window->id;
        x().movePointer(x().settledGeometry(panel_).center());
        ASSERT_TRUE(waitUntilIdle());
        x().movePointer(QPoint(200, 300));
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(panel_); }, 5s)) << "the panel did not collapse";
        const auto notch = nw.waitForWindow([&](const XWindowInfo& w) {
            return w.id != panel_ && x().isViewable(w.id) && w.geometry.width() < 60 && w.geometry.height() < 120;
        });
        ASSERT_TRUE(notch) << nw.log();
        notch_ = x().settledGeometry(notch->id);
    }
    XWindowId panel_ = 0;
    QRect notch_;
};

TEST_P(Notch, RestingOrClickingAnywhereOnItsWindowBringsThePanelBack) {
    ASSERT_NO_FATAL_FAILURE(collapse());
    if (IsSkipped()) return;
    // Beside the bar, in the window's see-through part, in one move (a hand flung to the edge).
    const QPoint besideTheBar(notch_.left() + 4, notch_.center().y());
    x().movePointer(besideTheBar);
    EXPECT_TRUE(x().waitUntil([&] { return x().isViewable(panel_); }, 3s))
        << "resting on the notch's window beside its bar did not bring the panel back";
    // Collapsed again (the pointer comes over the panel and leaves); then a click on the window's
    // see-through part above the bar.
    x().movePointer(x().settledGeometry(panel_).center());
    ASSERT_TRUE(waitUntilIdle());
    x().movePointer(QPoint(200, 300));
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(panel_); }, 5s)) << "the panel did not collapse again";
    const QPoint aboveTheBar(notch_.right() - 3, notch_.top() + 4);
    x().click(aboveTheBar);
    EXPECT_TRUE(x().waitUntil([&] { return x().isViewable(panel_); }, 3s))
        << "a click on the notch's window above its bar did not bring the panel back";
}

TEST_P(Notch, APointerPassingBesideTheWindowLeavesThePanelCollapsed) {
    ASSERT_NO_FATAL_FAILURE(collapse());
    if (IsSkipped()) return;
    x().movePointer(QPoint(notch_.left() - 6, notch_.center().y()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the hover delay
    EXPECT_FALSE(x().isViewable(panel_)) << "the panel came back though the pointer never reached the notch";
}

INSTANTIATE_TEST_SUITE_P(Compositing, Notch, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "WithCompositor" : "WithoutCompositor";
});

}  // namespace
}  // namespace nw::e2e
