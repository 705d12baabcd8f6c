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

// Places in the preferences, from their top left: the Shortcuts tab's button, the recorder of the
// Grid shortcut (the "Grids" card of the left column).
constexpr int kShortcutsTabX = 395;
const QPoint kGridRecorder(229, 720);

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

// After the user worked in another program, a click on the preferences' title bar gives them the
// keyboard back: a shortcut recorder clicked then records the combination typed (stored, shown),
// Ctrl+W closes them, and the other program receives none of those keys.
TEST_F(Keyboard, ThePreferencesTakeTheKeyboardBackWhenClickedAfterAnotherProgramHadIt) {
    startDesktop();
    auto& other = startOtherProgram("Notes", qRgb(0x99, 0x99, 0x66), QRect(760, 420, 480, 340));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const auto prefs = openPreferences(nw, *panel);
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";
    const QImage general = screenshot("general");
    x().click(prefs->geometry.topLeft() + QPoint(kShortcutsTabX, 24));  // "Shortcuts"
    const QImage tab = waitForScreen([&](const QImage& s) { return image::changed(s, general, prefs->geometry) > 1000; },
                                     10s, "shortcuts");

    // The user types into the other program: it has the keyboard.
    x().click(x().geometry(other.window()).center());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }));
    x().typeText("a");
    ASSERT_TRUE(x().waitUntil([&] { return other.typedText() == "a"; }));

    // The preferences' title bar (the window manager's, above the window).
    x().click(QPoint(prefs->geometry.center().x(), prefs->geometry.top() - 8));
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), prefs->id); }, 5s))
        << "the preferences did not take the keyboard back";
    const QPoint recorder = prefs->geometry.topLeft() + kGridRecorder;
    x().click(recorder);
    const QRect field(recorder - QPoint(66, 10), QSize(132, 20));
    const QImage recording =
        waitForScreen([&](const QImage& s) { return image::changed(s, tab, field) > 30; }, 5s, "recording");
    x().pressKeys("ctrl+alt+k");
    // A recorded combination shows with its clear button at the field's right end.
    const QRect clearButton(recorder + QPoint(51, -6), QSize(12, 12));
    const auto showsClearButton = [&](const QImage& s) { return image::ink(s, clearButton, s.pixel(recorder)) > 20; };
    EXPECT_FALSE(showsClearButton(recording));
    const QImage recorded = waitForScreen(showsClearButton, 5s, "recorded");
    EXPECT_TRUE(showsClearButton(recorded)) << "the recorder shows no combination";
    x().pressKeys("ctrl+w");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s)) << "Ctrl+W left the preferences open";
    x().waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(other.typedText(), "a") << "the other program got keys meant for the preferences";

    ASSERT_TRUE(nw.quit());
    const auto stored = nw.storedDefaults().dictionaryForKey("GlobalShortcut_toggleGrid");
    ASSERT_TRUE(stored) << "no combination stored for the Grid shortcut";
    EXPECT_EQ(stored->find("keyCode")->asInt(), 40);  // K
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x40000 | 0x80000);  // Ctrl+Alt
}

}  // namespace
}  // namespace nw::e2e
