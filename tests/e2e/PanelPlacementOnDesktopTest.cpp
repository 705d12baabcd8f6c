// Where a floating panel opens on a real desktop: at the place stored for it (the bottom-left
// corner of its window, y counted up from the screen's bottom), with its content's height, and
// after a drag and a restart where the hand left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // Starts the program with the panel's place stored (300 from the left, its bottom edge 200
    // above the screen's) and checks that it opens there.
    QRect startAtAStoredPlace() {
        auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 300);
            d.setDouble("v4PanelPositionY", 200);
        }));
        const QRect stored = placedPanel(nw);
        EXPECT_EQ(stored.x(), 300) << rectText(stored);
        EXPECT_EQ(x().screenSize().height() - (stored.y() + stored.height()), 200)
            << "the panel's bottom edge: " << rectText(stored);
        return stored;
    }
};

TEST_P(PanelPlacement, AFloatingPanelOpensAtItsStoredPlaceAndWhereItWasLeft) {
    startDesktop({.compositor = GetParam()});
    const QRect stored = startAtAStoredPlace();
    auto& nw = nibwise();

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

// The hand may take the panel by any of its section rows: the panel follows, and the release at
// the end of the drag (which lands on the row that rode along under the pointer) opens no section.
// A click on a row still opens it.
TEST_P(PanelPlacement, ADragByASectionRowMovesThePanelAndOpensNoSection) {
    startDesktop({.compositor = GetParam()});
    QRect at = startAtAStoredPlace();
    auto& nw = nibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    // The rows of presets, recording and smoothing, in the middle of each.
    for (int y : {68, 106, 144}) {
        const QPoint from = at.topLeft() + QPoint(60, y);
        x().drag(from, from + QPoint(100, 0), 20);
        ASSERT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).x() == at.x() + 100; }, 5s))
            << "the drag by the row at " << y << " left the panel at " << rectText(x().geometry(panel->id));
        at = x().geometry(panel->id);
    }
    const auto grown = [&] { return x().geometry(panel->id).height() > at.height(); };
    x().click(at.topLeft() + QPoint(60, 144));
    EXPECT_TRUE(x().waitUntil(grown, 5s)) << "the click on the smoothing row opened nothing";
    ASSERT_TRUE(nw.quit());
    EXPECT_EQ(nw.storedDefaults().stringArrayForKey("v4ExpandedSections"), std::vector<std::string>{"smoothing"});
}

// A slow reparenting window manager first puts each new window into a frame at the screen's
// top-left corner and places the frame later (openbox does so, seen under load). What the
// program hears meanwhile is no place of the window's: the panel opens where it was stored.
TEST_F(PanelPlacement, AFirstPlaceHoldsWhileASlowWindowManagerFramesThePanelInTheCorner) {
    startDesktop({.windowManagerCommand = {std::string(NW_BINARY_DIR) + "/tests/e2e/nwtest_slowwm", "700"},
                  .compositor = false});
    const QRect stored = startAtAStoredPlace();
    // Still there once the program has heard everything the manager said.
    ASSERT_TRUE(waitUntilIdle());
    const auto panel = nibwise().waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    EXPECT_EQ(x().geometry(panel->id), stored) << rectText(x().geometry(panel->id));
}

INSTANTIATE_TEST_SUITE_P(Desktops, PanelPlacement, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "WithCompositor" : "WithoutCompositor");
});

}  // namespace
}  // namespace nw::e2e
