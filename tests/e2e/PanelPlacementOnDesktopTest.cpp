// Where a floating panel opens on a real desktop: at the place stored for it (the bottom-left
// corner of its window, y counted up from the screen's bottom), with its content's height, and
// after a drag and a restart where the hand left it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

std::string rectText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class PanelPlacement : public DesktopTest, public ::testing::WithParamInterface<bool> {
protected:
    // The floating panel once it has taken its content's height (its window starts 500 high).
    QRect placedPanel(NibwiseProcess& nw) {
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        EXPECT_TRUE(panel) << nw.log();
        if (!panel) return {};
        const auto settled = [&] {
            const QRect p = x().geometry(panel->id);
            return p.height() > 100 && p.height() < 500;
        };
        EXPECT_TRUE(x().waitUntil(settled, 10s)) << "the panel kept its first height: " << rectText(x().geometry(panel->id));
        return x().geometry(panel->id);
    }
};

TEST_P(PanelPlacement, AFloatingPanelOpensAtItsStoredPlaceAndWhereItWasLeft) {
    startDesktop({.compositor = GetParam()});
    const int screenHeight = x().screenSize().height();
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 300);
        d.setDouble("v4PanelPositionY", 200);
    }));
    const QRect stored = placedPanel(nw);
    EXPECT_EQ(stored.x(), 300) << rectText(stored);
    EXPECT_EQ(screenHeight - (stored.y() + stored.height()), 200) << "the panel's bottom edge: " << rectText(stored);

    // Moved by its header, then the program ends and starts again.
    const QPoint from = stored.topLeft() + QPoint(60, 12);
    const QPoint to = from + QPoint(400, 150);
    x().drag(from, to, 20);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).topLeft() == stored.topLeft() + QPoint(400, 150); }, 5s))
        << "the drag left the panel at " << rectText(x().geometry(panel->id));
    const QRect left = x().geometry(panel->id);
    ASSERT_TRUE(nw.quit());
    auto& again = startNibwise();
    EXPECT_EQ(placedPanel(again), left) << "left at " << rectText(left);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PanelPlacement, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "WithCompositor" : "WithoutCompositor");
});

}  // namespace
}  // namespace nw::e2e
