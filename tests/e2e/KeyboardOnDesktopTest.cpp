// The keyboard on a real desktop: the program's windows do not take it from each other at rest
// (no CPU spent while nothing happens, with every window shown), and the preferences close with
// the close command.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The older bar at its default place (top centre), the panel at the left clear of it, the power on.
NibwiseOptions withBarPanelAndPowerOn() {
    NibwiseOptions o;
    o.defaults = [](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setBool("powerEnabled", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    };
    return o;
}

bool showsSomething(const QImage& shot, const QRect& region) {
    return image::blackShare(shot, region) < 0.5 && image::spread(shot, region) > 60;
}

class Keyboard : public DesktopTest {
protected:
    // Starts the program with the bar and the panel, opens the preferences from the panel's gear.
    std::optional<XWindowInfo> openPreferences(NibwiseProcess& nw, const XWindowInfo& panel) {
        waitForScreen([&](const QImage& s) { return showsSomething(s, panel.geometry); });
        x().click(panel.geometry.topLeft() + QPoint(175, 22));  // the header's gear
        auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        if (prefs) waitForScreen([&](const QImage& s) { return showsSomething(s, prefs->geometry); });
        return prefs;
    }
};

TEST_F(Keyboard, AtRestWithTheOlderBarPanelAndPreferencesShownTheProgramUsesNoCpu) {
    startDesktop();
    auto& nw = startNibwise(withBarPanelAndPowerOn());
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(bar && panel) << nw.log();
    const auto prefs = openPreferences(nw, *panel);
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";
    ASSERT_TRUE(x().isViewable(bar->id) && x().isViewable(panel->id));

    // What the clicks started settles first (a popover's fade, the panel's hover).
    x().waitUntil([] { return false; }, 2s);
    const auto [cpu, wall] = cpuUseAtRest(20s);
    EXPECT_LE(cpu, 0.01 * wall) << "the program works while nothing happens";
    EXPECT_TRUE(x().isViewable(bar->id) && x().isViewable(panel->id) && x().isViewable(prefs->id));
    screenshot();
}

TEST_F(Keyboard, TheCloseCommandClosesThePreferencesAndLeavesThePanel) {
    startDesktop();
    NibwiseOptions options;
    options.defaults = [](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    };
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const auto prefs = openPreferences(nw, *panel);
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";
    // The preferences have the keyboard once they are shown.
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == prefs->id; }, 5s))
        << "the preferences did not take the keyboard";
    x().pressKeys("ctrl+w");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s)) << "Ctrl+W left the preferences open";
    EXPECT_TRUE(x().isViewable(panel->id));
    EXPECT_EQ(x().geometry(panel->id), panel->geometry) << "the panel moved";
    screenshot();
}

}  // namespace
}  // namespace nw::e2e
