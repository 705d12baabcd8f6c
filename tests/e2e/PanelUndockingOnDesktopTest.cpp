// Pulling a docked panel away from its edge on a real desktop: it comes loose and the hand keeps
// it to the end of the drag, wherever on the panel it took hold (the header, which the panel
// rebuilds as it comes loose, or the middle).
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The first row of the docked panel's card from the top: the window spans the screen's height and
// the card sits in its middle. The card is light (a session without a desktop portal is light);
// the desktop and a compositing manager's shadow above it are not.
int cardTop(const QImage& shot, const QRect& panel) {
    const int x = panel.x() + panel.width() / 2;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        if (image::share(shot, QRect(x - 20, y, 40, 1), qRgb(236, 236, 236), 40) > 0.5) return y;
    return -1;
}

struct PanelHold {
    const char* name;
    int belowCardTop;  // where the hand takes the panel, pixels below the card's top edge
};

class PanelUndocking : public DesktopTest, public ::testing::WithParamInterface<std::tuple<PanelHold, bool>> {};

TEST_P(PanelUndocking, ADockedPanelDraggedSixHundredPixelsFromItsEdgeEndsUnderThePointer) {
    const auto [hold, compositor] = GetParam();
    startDesktop({.compositor = compositor});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setInteger("v4PanelState", 1);  // docked left
        d.setInteger("v4LastDockSide", 1);
    }));
    const auto docked = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.role == "V4PanelWindow" && w.geometry.x() == 0 && w.geometry.height() == x().screenSize().height();
    });
    ASSERT_TRUE(docked) << "the panel did not dock at the left edge\n" << nw.log();
    const QImage shown = waitForScreen([&](const QImage& s) { return cardTop(s, docked->geometry) > 0; });
    const int top = cardTop(shown, docked->geometry);
    ASSERT_GT(top, 0) << "the docked panel shows no card";

    const QPoint from(60, top + hold.belowCardTop);
    const QPoint to = from + QPoint(600, 0);
    x().drag(from, to, 30);
    // A slow program is still moving the panel after the drag's last motion (the panel already
    // under the pointer on its way): the case waits for the place the hand left it at.
    const auto left = [&] { return x().geometry(docked->id).x() == to.x() - from.x(); };
    EXPECT_TRUE(x().waitUntil(left, 10s)) << "the panel stopped at " << x().geometry(docked->id).x() << ","
                                          << x().geometry(docked->id).y() << ", the pointer ended at " << to.x()
                                          << "," << to.y() << ": the pointer slid across the panel";
    const QRect loose = x().geometry(docked->id);
    EXPECT_TRUE(loose.contains(to)) << "the panel is not under the pointer";
    EXPECT_LT(loose.height(), docked->geometry.height()) << "the panel did not come loose";
    screenshot("loose");

    // It stays where it was left, floating.
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(nw.storedDefaults().integerForKey("v4PanelState"), 0);
    EXPECT_EQ(nw.storedDefaults().doubleForKey("v4PanelPositionX"), loose.x());
}

INSTANTIATE_TEST_SUITE_P(Holds, PanelUndocking,
                         ::testing::Combine(::testing::Values(PanelHold{"ByItsHeader", 12}, PanelHold{"ByItsMiddle", 150}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<PanelHold, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithCompositor" : "WithoutCompositor");
                         });

}  // namespace
}  // namespace nw::e2e
