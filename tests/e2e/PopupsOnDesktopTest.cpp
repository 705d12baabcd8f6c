// The program's short-lived windows on a real desktop, with and without a compositing manager:
// a context menu, a popover of the older bar and a tool-tip show their content in a screenshot of
// the screen (not black, not see-through), where they open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// Places, in pixels from a window's top left: the panel with the preset list and the grid open.
constexpr QPoint kSmoothingRowUnderOpenPresets(60, 190);
constexpr QPoint kFrameTile(27, 429);
constexpr QPoint kBarPresetsButton(703, 192);

// A pop-up shows content: not black, not the desktop, and with ink (text, symbols) on its own
// background.
void expectContent(const QImage& shot, const QRect& area, const std::string& what) {
    const QRect inner = area.adjusted(3, 3, -3, -3);
    EXPECT_LT(image::blackShare(shot, inner), 0.2) << what << " is black";
    EXPECT_LT(image::share(shot, inner, kDesktopColour), 0.2) << what << " shows the desktop through";
    EXPECT_GT(image::ink(shot, inner, shot.pixel(inner.topLeft() + QPoint(2, 2))), 30) << what << " shows nothing";
}

class Popups : public DesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Popups, AContextMenuAPopoverAndAToolTipShowTheirContent) {
    startDesktop({.compositor = GetParam()});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {"presets", "grids"});
        d.setBool("gridEnabled", true);
    }));
    auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(panel && bar) << nw.log();
    // Where they are once fitted to their content (and the bar placed clear of the panel).
    panel->geometry = x().settledGeometry(panel->id);
    bar->geometry = x().settledGeometry(bar->id);
    const QImage start = waitForScreen([&](const QImage& s) { return image::share(s, panel->geometry, kDesktopColour) < 0.05; });

    // The panel's context menu, on a section row.
    x().click(panel->geometry.topLeft() + kSmoothingRowUnderOpenPresets, 3);
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
    ASSERT_TRUE(menu) << "no context menu";
    const QImage withMenu = waitForScreen([&](const QImage& s) { return image::changed(s, start, menu->geometry) > 500; }, 10s, "menu");
    expectContent(withMenu, menu->geometry, "the context menu");
    x().pressKeys("Escape");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(menu->id); }, 5s));

    // A tool-tip, on the grid's frame tile.
    x().movePointer(panel->geometry.topLeft() + kFrameTile);
    x().movePointer(panel->geometry.topLeft() + kFrameTile + QPoint(2, 1));
    const auto tip = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.overrideRedirect && w.id != menu->id && w.geometry.height() < 60 && w.geometry.width() > 20;
    }, 10s);
    ASSERT_TRUE(tip) << "no tool-tip";
    const QImage withTip = waitForScreen([&](const QImage& s) { return image::changed(s, start, tip->geometry) > 100; }, 10s, "tooltip");
    expectContent(withTip, tip->geometry, "the tool-tip");

    // The older bar's presets popover.
    x().click(bar->geometry.topLeft() + kBarPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "no popover";
    const QImage withPopover =
        waitForScreen([&](const QImage& s) { return image::changed(s, start, popover->geometry) > 1000; }, 10s, "popover");
    // The popover draws a plate with an arrow inside its window: its middle is content.
    expectContent(withPopover, popover->geometry.adjusted(10, 20, -10, -10), "the popover");
}

// The screens change under an open context menu (another resolution chosen, a monitor
// unplugged): the menu closes rather than stay where it was, off the smaller screen, with the
// pointer and keyboard still its own.
using PopupsAndScreens = DesktopTest;

TEST_F(PopupsAndScreens, AnOpenContextMenuClosesWhenTheScreenChanges) {
    startDesktop({.compositor = false, .screen = QSize(1920, 1080)});
    ASSERT_TRUE(xrandr({"--newmode", "1280x800", "0", "1280", "0", "0", "0", "800", "0", "0", "0"}));
    ASSERT_TRUE(xrandr({"--addmode", "screen", "1280x800"}));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 1500);
        d.setDouble("v4PanelPositionY", 100);
        d.setStringArray("v4ExpandedSections", {"presets", "grids"});
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    x().click(panel->geometry.topLeft() + kSmoothingRowUnderOpenPresets, 3);
    const auto menu = nw.waitForWindow([&](const XWindowInfo& w) { return isPopUp(w) && w.geometry.height() > 60; });
    ASSERT_TRUE(menu) << "no context menu";
    ASSERT_GT(menu->geometry.left(), 1280) << "the menu opened where the smaller screen still shows it";

    ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "1280x800", "--fb", "1280x800"}));
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(menu->id); }, 5s))
        << "the menu stayed open at " << x().geometry(menu->id).x() << "," << x().geometry(menu->id).y()
        << ", off the screen of 1280x800";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

INSTANTIATE_TEST_SUITE_P(Compositing, Popups, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e
