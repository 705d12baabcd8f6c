// The guides' sections of the panel under a user's hands on a real desktop: what the pointer
// and the keyboard do there reaches the guides and is kept.
#include <gtest/gtest.h>

#include <optional>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

// Places in the perspective section of a panel whose other sections are closed, in pixels from
// the panel's top left: the "1-Point" tile and the point's X field below it.
constexpr QPoint kOnePointTile(64, 344);
constexpr QPoint kPointXField(80, 375);

class GuideSections : public DesktopTest {
protected:
    std::optional<XWindowInfo> startWithPerspectiveOpen(int tool) {
        startDesktop({.compositor = false});
        auto& nw = startNibwise(withDefaults([tool](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 20);
            d.setStringArray("v4ExpandedSections", {"perspective"});
            d.setBool("perspectiveToggle", true);
            d.setInteger("perspectiveToolType", tool);
        }));
        auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        if (panel) waitForStillScreen(panel->geometry, 300ms, 10s, "panel");
        return panel;
    }
    std::optional<double> storedOnePointX() {
        const auto data = nibwise().storedDefaults().dataForKey("perspectiveOnePointData");
        const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
        if (!points || points->empty() || !points->front()) return std::nullopt;
        return points->front()->position.x;
    }
};

// The pointer rests on the "1-Point" tile until its tool-tip shows, then goes straight down to
// the X field and clicks it: the tool-tip, still showing over the field for a moment, lets the
// click through to the field, which takes the number typed.
TEST_F(GuideSections, AToolTipOverAFieldLetsTheClickThrough) {
    const auto panel = startWithPerspectiveOpen(1);
    ASSERT_TRUE(panel) << nibwise().log();
    const QPoint tile = panel->geometry.topLeft() + kOnePointTile;
    const QPoint field = panel->geometry.topLeft() + kPointXField;
    x().movePointer(tile);
    x().movePointer(tile + QPoint(1, 1));
    const auto tip = nibwise().waitForWindow([&](const XWindowInfo& w) {
        return isPopUp(w) && w.geometry.height() < 60 && w.geometry.width() > 20;
    }, 10s);
    ASSERT_TRUE(tip) << "no tool-tip on the tile";
    ASSERT_TRUE(x().geometry(tip->id).contains(field)) << "the tool-tip does not lie over the field: the case tests nothing";
    x().click(field);
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), panel->id); }, 5s))
        << "the field did not take the click: the panel never took the keyboard";
    x().typeText("150");
    x().pressKeys("Return");
    // The field shows the point from the screen's middle.
    const double typedX = x().screenSize().width() / 2 + 150;
    EXPECT_TRUE(x().waitUntil([&] { return storedOnePointX() == typedX; }, 5s))
        << "the field did not take the number (its point's x is " << storedOnePointX().value_or(-1) << ")";
    EXPECT_TRUE(nibwise().quit()) << nibwise().log();
}

}  // namespace
}  // namespace nw::e2e
