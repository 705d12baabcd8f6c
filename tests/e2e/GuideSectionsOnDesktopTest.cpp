// The guides' sections of the panel under a user's hands on a real desktop: what the pointer
// and the keyboard do there reaches the guides and is kept.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
    std::optional<XWindowInfo> startWithPerspectiveOpen(int tool, bool compositor) {
        startDesktop({.compositor = compositor});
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
class ToolTipOverAField : public GuideSections, public ::testing::WithParamInterface<bool> {};

TEST_P(ToolTipOverAField, LetsTheClickThrough) {
    const auto panel = startWithPerspectiveOpen(1, GetParam());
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

INSTANTIATE_TEST_SUITE_P(Compositing, ToolTipOverAField, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

// The composition guides' menu on a screen too short for it scrolls in one column, as wide as
// on a tall screen and wholly on the screen: split into columns, a section's header ended one
// column with its items at the top of the next. Its last guide is reached with the keyboard.
struct Desktop {
    const char* name;
    bool compositor;
    bool dark;
};

class GuideMenuOnAShortScreen : public GuideSections, public ::testing::WithParamInterface<Desktop> {};

TEST_P(GuideMenuOnAShortScreen, ScrollsInOneColumn) {
    startDesktop({.compositor = GetParam().compositor, .screen = QSize(1280, 800)});
    ASSERT_TRUE(xrandr({"--newmode", "1280x560", "0", "1280", "0", "0", "0", "560", "0", "0", "0"}));
    ASSERT_TRUE(xrandr({"--addmode", "screen", "1280x560"}));
    auto& nw = startNibwise(withInkMarks(withDefaults([](platform::UserDefaults& d) {
        d.setInteger("skinMode", GetParam().dark ? 1 : 2);
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
        d.setStringArray("v4ExpandedSections", {"grids"});
        d.setBool("frameEnabled", true);
    })));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const std::string panelMarks = inkMarksFile(*panel);
    // Opens the menu from its button, which shows "None", and returns the menu's window.
    const auto openMenu = [&](const std::string& label) -> std::optional<XWindowInfo> {
        const QRect panelFrame = x().settledGeometry(panel->id);
        std::optional<QRect> button;
        if (!x().waitUntil([&] { return (button = textOnScreen(panelMarks, panelFrame, "None")).has_value(); }, 10s))
            return std::nullopt;
        x().click(button->center());
        auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 200; });
        if (menu) menu->geometry = x().settledGeometry(menu->id, 200ms);
        if (menu) waitForStillScreen(menu->geometry, 200ms, 5s, label);
        return menu;
    };
    const auto tall = openMenu("tall");
    ASSERT_TRUE(tall) << "the guide menu did not open";
    x().pressKeys("Escape");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(tall->id); }, 5s));

    ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "1280x560", "--fb", "1280x560"}));
    ASSERT_TRUE(x().waitUntil([&] { return x().screenSize() == QSize(1280, 560); }, 5s));
    ASSERT_TRUE(x().waitUntil([&] { return QRect(0, 0, 1280, 560).contains(x().geometry(panel->id)); }, 10s))
        << "the panel did not come onto the shorter screen";
    const auto menu = openMenu("short");
    ASSERT_TRUE(menu) << "the guide menu did not open on the short screen";
    ASSERT_LT(tall->geometry.height(), 800) << "the menu fits no tall screen: the case tests nothing";
    ASSERT_GT(tall->geometry.height(), 560) << "the menu fits the short screen: the case tests nothing";
    EXPECT_TRUE(QRect(0, 0, 1280, 560).contains(menu->geometry)) << "the menu lies off the screen";
    EXPECT_NEAR(menu->geometry.width(), tall->geometry.width(), 2) << "the menu was split into columns";

    // The last guide: the first Down reaches "None", 24 more the last item (headers are passed over).
    for (int i = 0; i < 25; ++i) x().pressKeys("Down");
    waitForStillScreen(menu->geometry, 200ms, 5s, "last");
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(menu->id); }, 5s));
    EXPECT_TRUE(x().waitUntil([&] { return nw.storedDefaults().integerForKey("frameGuideType") == 11; }, 5s))
        << "the last guide (Quincunx) was not chosen";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(Desktops, GuideMenuOnAShortScreen,
                         ::testing::Values(Desktop{"Light", false, false}, Desktop{"Dark", false, true},
                                           Desktop{"LightWithCompositor", true, false},
                                           Desktop{"DarkWithCompositor", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame, its rulers shown, dragged by its move tab with the mouse: the screen then shows what a
// new start of the program shows for the frame's new place, without the rulers' labels of the
// places it passed (they stayed on the screen beside the new ones, the area repainted held only
// the ticks).
class FrameMovedOnTheDesktop : public GuideSections, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameMovedOnTheDesktop, LeavesNoLabelsBehind) {
    startDesktop({.compositor = GetParam()});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setBool("frameShowRulers", true);
        for (const char* side : {"framePaddingLeft", "framePaddingRight", "framePaddingTop", "framePaddingBottom"})
            d.setDouble(side, 20);
        d.setInteger("frameGuideType", 2);  // thirds
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    // The frame of 400 x 300 at (200, 200), its move tab above the middle of its top edge.
    const QRect around(100, 100, 800, 600);
    waitForStillScreen(around, 400ms, 10s, "before");
    x().drag({400, 195}, {450, 225}, 12);
    x().movePointer({900, 750});
    const QImage moved = waitForStillScreen(around, 400ms, 10s, "moved");
    ASSERT_TRUE(nw.quit());
    ASSERT_TRUE(startNibwise().waitForWindowOfClass("V4PanelWindow"));
    const QImage restarted = waitForStillScreen(around, 400ms, 10s, "restarted");
    EXPECT_LT(image::changed(moved, restarted, around), 20) << "the moved frame shows otherwise than after a new start";
}

INSTANTIATE_TEST_SUITE_P(Compositing, FrameMovedOnTheDesktop, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e
