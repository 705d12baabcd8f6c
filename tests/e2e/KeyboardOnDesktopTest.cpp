// The keyboard on a real desktop: the program's windows do not take it from each other at rest
// (no CPU spent while nothing happens, with every window shown), the preferences close with the
// close command (but for a shortcut recorder recording, which takes it, as a click beside it ends
// the recording), come back from the gear when minimised and are worked by Tab; a stored shortcut
// never takes a typing key from the other programs; a recorder receives, and refuses with the
// reason, the combinations another program or the window manager grabbed; one combination runs
// one action, stored or migrated twice; the longest combination shows its key; a flood of keys
// from another client neither starves the pen nor delays the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "e2e/support/DesktopTest.h"
#include "platform/PropertyList.h"
#include "support/OlderShortcutArchive.h"

#include <functional>
#include <regex>
#include <vector>

#include <X11/Xlib.h>  // last: its macros
#include <X11/keysym.h>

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
    // Switches the preferences to their Shortcuts tab: the tab once drawn whole (the preferences no
    // longer change).
    QImage showShortcutsTab(const XWindowInfo& prefs) {
        const QImage general = screenshot("general");
        x().click(prefs.geometry.topLeft() + QPoint(kShortcutsTabX, 24));  // "Shortcuts"
        waitForScreen([&](const QImage& s) { return image::changed(s, general, prefs.geometry) > 1000; }, 10s);
        return waitForStillScreen(prefs.geometry, 300ms, 5s, "shortcuts");
    }
    // Starts the program with the panel at the left (and these defaults), opens the preferences.
    struct Started {
        NibwiseProcess* nw = nullptr;
        std::optional<XWindowInfo> panel, prefs;
    };
    Started startWithPreferences(std::function<void(platform::UserDefaults&)> more = {},
                                 std::vector<std::string> arguments = {"--input=simulated"}) {
        NibwiseOptions options = withDefaults([more](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 300);
            if (more) more(d);
        });
        options.arguments = std::move(arguments);
        if (inkMarks) options = withInkMarks(std::move(options));
        Started started;
        started.nw = &startNibwise(options);
        started.panel = started.nw->waitForWindowOfClass("V4PanelWindow");
        if (started.panel) started.prefs = openPreferences(*started.nw, *started.panel);
        return started;
    }
    // Starts the program without a compositing manager, opens the preferences and shows their
    // Shortcuts tab, the preferences holding the keyboard; empty (the failure said) where they did not.
    struct OnShortcutsTab {
        NibwiseProcess* nw = nullptr;
        std::optional<XWindowInfo> panel, prefs;
        QImage tab;       // the tab as first drawn whole
        QPoint recorder;  // the Grid shortcut's recorder, on the screen
    };
    std::optional<OnShortcutsTab> startOnShortcutsTab(std::function<void(platform::UserDefaults&)> more = {}) {
        startDesktop({.compositor = false});
        const Started started = startWithPreferences(std::move(more));
        if (!started.panel || !started.prefs) {
            ADD_FAILURE() << "the gear did not open the preferences";
            return std::nullopt;
        }
        if (!x().waitUntil([&] { return x().activeWindow() == started.prefs->id; }, 5s)) {
            ADD_FAILURE() << "the preferences opened without the keyboard";
            return std::nullopt;
        }
        return OnShortcutsTab{started.nw, started.panel, started.prefs, showShortcutsTab(*started.prefs),
                              started.prefs->geometry.topLeft() + kGridRecorder};
    }
    // The program notes the texts its windows draw (set before it starts).
    bool inkMarks = false;
    // How many texts the window's last picture drew that are `what` exactly.
    static int drawnTimes(const std::string& marksFile, const QString& what) {
        QFile file(QString::fromStdString(marksFile));
        if (!file.open(QIODevice::ReadOnly)) return 0;
        int times = 0;
        for (const QJsonValue v : QJsonDocument::fromJson(file.readAll()).array())
            if (v.toObject()["role"].toString() == "text" && v.toObject()["what"].toString() == what) ++times;
        return times;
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
    EXPECT_TRUE(waitUntilIdle()) << "the program never came to rest";
    const auto [cpu, wall] = cpuUseAtRest(20s);
    EXPECT_LE(cpu, 0.01 * wall) << "the program works while nothing happens";
    EXPECT_TRUE(x().isViewable(bar->id) && x().isViewable(panel->id) && x().isViewable(prefs->id));
    screenshot();
}

// Ctrl+W closes the preferences on a US keyboard, and on a Russian one without a Latin layout
// beside it (the key in the place of W, which Qt names by its Cyrillic letter).
class KeyboardCloseCommand : public Keyboard, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeyboardCloseCommand, TheCloseCommandClosesThePreferencesAndLeavesThePanel) {
    startDesktop();
    NibwiseOptions options;
    options.defaults = [](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    };
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    ASSERT_EQ(std::system(("setxkbmap -display " + session().display() + " " + GetParam()).c_str()), 0);
    const auto prefs = openPreferences(nw, *panel);
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";
    // The preferences have the keyboard once they are shown.
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == prefs->id; }, 5s))
        << "the preferences did not take the keyboard";
    x().pressKeys("ctrl+#25");  // the key of W
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s)) << "Ctrl+W left the preferences open";
    EXPECT_TRUE(x().isViewable(panel->id));
    EXPECT_EQ(x().geometry(panel->id), panel->geometry) << "the panel moved";
    screenshot();
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardCloseCommand, ::testing::Values("us", "ru"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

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
    // A key typed into the other program now arrives after any it got of those: it ends what the
    // program received.
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    x().typeText("z");
    ASSERT_TRUE(x().waitUntil([&] { return other.typedText().ends_with("z"); }, 5s));
    EXPECT_EQ(other.typedText(), "az") << "the other program got keys meant for the preferences";

    ASSERT_TRUE(nw.quit());
    const auto stored = nw.storedDefaults().dictionaryForKey("GlobalShortcut_toggleGrid");
    ASSERT_TRUE(stored) << "no combination stored for the Grid shortcut";
    EXPECT_EQ(stored->find("keyCode")->asInt(), 40);  // K
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x40000 | 0x80000);  // Ctrl+Alt
}

// A combination stored without Ctrl, Alt or Super (written by another tool, or by an older
// version) would take the key from every program: it is refused with a log line, and the program
// that has the keyboard receives each Space typed.
TEST_F(Keyboard, AStoredPlainSpaceLeavesTypingToTheProgramInFront) {
    startDesktop({.compositor = false});
    auto& other = startOtherProgram("Notes", qRgb(0x99, 0x99, 0x66), QRect(500, 200, 480, 340));
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
        platform::PlistDictionary plainSpace{{"keyCode", platform::PropertyList(std::int64_t{49})},
                                             {"modifierFlags", platform::PropertyList(std::int64_t{0})}};
        d.set("GlobalShortcut_toggleGrid", platform::PropertyList(plainSpace));
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    x().typeText("a b c", 60ms);
    EXPECT_TRUE(x().waitUntil([&] { return other.typedText() == "a b c"; }, 5s))
        << "the program in front received \"" << other.typedText() << "\"";
    EXPECT_TRUE(nw.logContains("GlobalShortcut_toggleGrid")) << "no log line says why the stored Space was ignored";
}

// A minimised preferences window comes back, raised and with the keyboard, from the panel's gear;
// with a compositing manager and without.
class KeyboardMinimised : public Keyboard, public ::testing::WithParamInterface<bool> {};

TEST_P(KeyboardMinimised, TheGearBringsTheMinimisedPreferencesBack) {
    startDesktop({.compositor = GetParam()});
    const Started started = startWithPreferences();
    const std::optional<XWindowInfo>& panel = started.panel;
    const std::optional<XWindowInfo>& prefs = started.prefs;
    ASSERT_TRUE(panel && prefs) << "the gear did not open the preferences";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The preferences as the program left them (at rest, the window manager done with what it
        // asked): a minimise sent amid their restoring may be undone by it, on a loaded machine.
        EXPECT_TRUE(waitUntilIdle());
        EXPECT_TRUE(x().roundTripWithWindowManager());
        x().minimise(prefs->id);
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s)) << "the window manager did not minimise";
        x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the gear
        EXPECT_TRUE(x().waitUntil([&] { return x().isViewable(prefs->id); }, 5s)) << "the preferences stayed minimised";
        EXPECT_TRUE(x().waitUntil([&] { return x().activeWindow() == prefs->id; }, 5s))
            << "the preferences came back without the keyboard";
        EXPECT_TRUE(x().isAbove(prefs->id, panel->id) || !prefs->geometry.intersects(panel->geometry));
    }
    screenshot();
}

INSTANTIATE_TEST_SUITE_P(Compositing, KeyboardMinimised, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

// In the Shortcuts tab every recorder is reached by Tab (past the header's controls), and Space
// then records the combination typed: the tab worked by keyboard alone.
TEST_F(Keyboard, TabReachesEveryShortcutRecorderAndSpaceRecords) {
    const auto started = startOnShortcutsTab();
    ASSERT_TRUE(started);
    NibwiseProcess* const nw = started->nw;
    const std::optional<XWindowInfo>& prefs = started->prefs;
    const QImage& tab = started->tab;
    const QPoint recorder = started->recorder;
    // Tab after Tab, until the Grid recorder (the thirteenth of 23) shows it has the keyboard.
    const QRect field(recorder - QPoint(68, 12), QSize(136, 24));
    const auto focusedHere = [&](const QImage& s) { return image::changed(s, tab, field) > 30; };
    int presses = 0;
    bool reached = false;
    while (!reached && presses < 60) {
        x().pressKeys("Tab");
        ++presses;
        reached = focusedHere(waitForScreen(focusedHere, 700ms));
    }
    ASSERT_TRUE(reached) << "Tab never reached the Grid shortcut's recorder (" << presses << " presses)";
    EXPECT_GT(presses, 1) << "the recorder had the keyboard before any Tab";
    const QImage focused = screenshot("focused");
    x().pressKeys("space");
    waitForScreen([&](const QImage& s) { return image::changed(s, focused, field) > 30; }, 5s, "recording");
    x().pressKeys("ctrl+alt+k");
    // A recorded combination shows with its clear button at the field's right end.
    const QRect clearButton(recorder + QPoint(51, -6), QSize(12, 12));
    waitForScreen([&](const QImage& s) { return image::ink(s, clearButton, s.pixel(recorder)) > 20; }, 5s, "recorded");
    x().pressKeys("ctrl+w");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s));
    ASSERT_TRUE(nw->quit());
    const auto stored = nw->storedDefaults().dictionaryForKey("GlobalShortcut_toggleGrid");
    ASSERT_TRUE(stored) << "the combination typed after Space was not recorded";
    EXPECT_EQ(stored->find("keyCode")->asInt(), 40);  // K
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x40000 | 0x80000);  // Ctrl+Alt
}

// A click beside the recorder gives up recording: the Ctrl+W typed next closes the preferences and
// becomes no shortcut (recording went on, and took it). Typed while the recorder records, Ctrl+W is
// the combination recorded, and the preferences stay (the close command took it: they vanished).
TEST_F(Keyboard, AClickBesideTheRecorderEndsRecordingAndCtrlWTypedWhileRecordingIsRecorded) {
    const auto started = startOnShortcutsTab();
    ASSERT_TRUE(started);
    NibwiseProcess* const nw = started->nw;
    const std::optional<XWindowInfo>& panel = started->panel;
    const std::optional<XWindowInfo>& prefs = started->prefs;
    const QImage& tab = started->tab;
    const QPoint recorder = started->recorder;
    // The field's text ("Type Shortcut" while it records), inside the ring it keeps while it has the
    // keyboard.
    const QRect text(recorder - QPoint(50, 6), QSize(100, 12));
    const auto recording = [&](const QImage& s) { return image::changed(s, tab, text) > 30; };

    x().click(recorder);
    waitForScreen(recording, 5s, "recording");
    x().click(recorder - QPoint(150, 0));  // the card, between the label and the field
    const QImage given = waitForScreen([&](const QImage& s) { return !recording(s); }, 5s, "given-up");
    EXPECT_FALSE(recording(given)) << "the click beside the recorder left it recording";
    x().pressKeys("ctrl+w");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s)) << "Ctrl+W left the preferences open";

    // Back from the gear, on the same tab: Ctrl+W typed into the recorder is recorded.
    ASSERT_TRUE(openPreferences(*nw, *panel)) << "the gear did not bring the preferences back";
    x().click(recorder);
    waitForScreen(recording, 5s, "recording-again");
    x().pressKeys("ctrl+w");
    const QRect clearButton(recorder + QPoint(51, -6), QSize(12, 12));
    waitForScreen([&](const QImage& s) { return image::ink(s, clearButton, s.pixel(recorder)) > 20; }, 5s, "recorded");
    EXPECT_TRUE(x().isViewable(prefs->id)) << "Ctrl+W typed into the recorder closed the preferences";
    ASSERT_TRUE(nw->quit());
    const auto stored = nw->storedDefaults().dictionaryForKey("GlobalShortcut_toggleGrid");
    ASSERT_TRUE(stored) << "Ctrl+W typed into the recorder was not recorded";
    EXPECT_EQ(stored->find("keyCode")->asInt(), 13);  // W
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x40000);  // Ctrl
}

// The keyboard on a control of one tab (a shortcut recorder, the application list's "+") while the
// tab row switches to another: Tab and Shift+Tab then walk through the new tab's controls (they
// moved nothing, the tab row keeping its ring).
TEST_F(Keyboard, AfterATabSwitchTabAndShiftTabWalkThroughTheNewTabsControls) {
    const auto started = startOnShortcutsTab();
    ASSERT_TRUE(started);
    const std::optional<XWindowInfo>& prefs = started->prefs;
    // Presses `key` until something in `area` looks otherwise than in `before`.
    const auto pressUntilChanged = [&](const char* key, const QImage& before, const QRect& area) {
        const auto moved = [&](const QImage& s) { return image::changed(s, before, area) > 30; };
        for (int presses = 0; presses < 30; ++presses) {
            x().pressKeys(key);
            if (moved(waitForScreen(moved, 700ms))) return true;
        }
        return false;
    };
    // Switches to Options; Tab then reaches a control of the page below the header, Shift+Tab goes back.
    const auto expectTabWalksAfterSwitching = [&](const char* from) {
        SCOPED_TRACE(from);
        const QRect before = x().geometry(prefs->id);
        x().click(before.topLeft() + QPoint(92, 24));  // "Options"
        const QRect geometry = x().geometry(prefs->id);
        const QImage switched = waitForStillScreen(geometry, 300ms, 5s, "options");
        EXPECT_TRUE(pressUntilChanged("Tab", switched, geometry.adjusted(0, 130, 0, 0)))
            << "Tab moves to no control of the new tab";
        const QImage forward = waitForStillScreen(geometry, 300ms, 5s, "forward");
        EXPECT_TRUE(pressUntilChanged("shift+Tab", forward, geometry)) << "Shift+Tab moves nothing";
    };

    const QRect field(started->recorder - QPoint(68, 12), QSize(136, 24));
    ASSERT_TRUE(pressUntilChanged("Tab", started->tab, field)) << "Tab never reached the Grid recorder";
    expectTabWalksAfterSwitching("the Grid recorder");

    x().click(x().geometry(prefs->id).topLeft() + QPoint(244, 24));  // "Applications"
    const QRect geometry = x().geometry(prefs->id);
    const QImage applications = waitForStillScreen(geometry, 300ms, 5s, "applications");
    const QRect add(geometry.topLeft() + QPoint(595, 323), QSize(24, 24));
    ASSERT_TRUE(pressUntilChanged("Tab", applications, add)) << "Tab never reached the list's \"+\"";
    expectTabWalksAfterSwitching("the list's \"+\"");
}

// The Options tab by the keyboard alone: Tab reaches the hover delay's slider, whose arrows, End
// and Home store the delay in tenths of a second; then the indicator's colour well, whose Space
// opens the colour chooser (Escape closes it, and Space opens it again), and its opacity slider, whose Page Down stores ten
// percent less.
TEST_F(Keyboard, TabReachesTheSlidersAndColourWellsOfTheOptionsAndTheKeysWorkThem) {
    startDesktop({.compositor = false});
    const Started started = startWithPreferences();
    ASSERT_TRUE(started.panel && started.prefs) << "the gear did not open the preferences";
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == started.prefs->id; }, 5s));
    NibwiseProcess& nw = *started.nw;
    const QRect geometry = x().geometry(started.prefs->id);
    const QImage opened = waitForStillScreen(geometry, 300ms, 5s, "options");
    // Controls of the Options tab, from the window's top left.
    const auto at = [&](QPoint place, QSize size) { return QRect(geometry.topLeft() + place, size); };
    const QRect hoverDelay = at({106, 421}, {150, 24}), indicatorWell = at({419, 332}, {32, 24}),
                indicatorOpacity = at({419, 361}, {140, 24});
    // Tab until the control shows the ring (it looks otherwise than when the window opened).
    const auto tabTo = [&](const QRect& control, int presses) {
        const auto ringed = [&](const QImage& s) { return image::changed(s, opened, control) > 30; };
        for (int i = 0; i < presses; ++i) {
            x().pressKeys("Tab");
            if (ringed(waitForScreen(ringed, 700ms))) return true;
        }
        return false;
    };
    const auto stored = [&](const char* key, double expected) {
        x().waitUntil([&] { return std::abs(nw.storedDefaults().doubleForKey(key) - expected) < 1e-9; }, 5s);
        return nw.storedDefaults().doubleForKey(key);
    };

    ASSERT_TRUE(tabTo(hoverDelay, 20)) << "Tab never reached the hover delay's slider";
    for (const char* key : {"Right", "Right"}) x().pressKeys(key);
    EXPECT_NEAR(stored("v4HoverExpandDelay", 0.8), 0.8, 1e-9) << "two Right arrows from 0.6 s";
    x().pressKeys("End");
    EXPECT_NEAR(stored("v4HoverExpandDelay", 1.5), 1.5, 1e-9) << "End";
    x().pressKeys("Home");
    EXPECT_NEAR(stored("v4HoverExpandDelay", 0.2), 0.2, 1e-9) << "Home";

    ASSERT_TRUE(tabTo(indicatorWell, 15)) << "Tab never reached the indicator's colour well";
    const auto chooserShown = [&] {
        return nw.waitForWindow([](const XWindowInfo& w) { return w.title == "Colors" && w.viewable; }, 100ms).has_value();
    };
    x().pressKeys("space");
    ASSERT_TRUE(x().waitUntil(chooserShown, 5s)) << "Space on the colour well opened no colour chooser";
    // The chooser takes the keyboard (its fields are worked by keys too); Escape closes it and the
    // keyboard goes back to the well.
    EXPECT_TRUE(x().waitUntil([&] { return x().activeWindow() != started.prefs->id; }, 5s));
    screenshot("chooser");
    x().pressKeys("Escape");
    EXPECT_TRUE(x().waitUntil([&] { return !chooserShown(); }, 5s)) << "Escape left the colour chooser open";
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == started.prefs->id; }, 5s))
        << "the keyboard did not come back to the preferences";
    // The well is no longer active: one Space opens the chooser again (the first only let go of it).
    x().pressKeys("space");
    EXPECT_TRUE(x().waitUntil(chooserShown, 5s)) << "Space after Escape opened no colour chooser";
    x().pressKeys("Escape");
    EXPECT_TRUE(x().waitUntil([&] { return !chooserShown(); }, 5s)) << "Escape left the colour chooser open";
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == started.prefs->id; }, 5s));

    ASSERT_TRUE(tabTo(indicatorOpacity, 3)) << "Tab never reached the indicator's opacity slider";
    x().pressKeys("Next");  // Page Down
    EXPECT_NEAR(stored("indicatorAlpha", 0.9), 0.9, 1e-9) << "Page Down from 100 %";
    screenshot("moved");
}

// A window opened with the mouse has no control chosen for the keyboard: Space or Return pressed
// then ticks no box and presses no button (the toolkit gave the keyboard to the first control,
// unseen: Space switched "Launch on Startup" in the older preferences, and opened the web site from
// the preferences). Tab chooses the first control, and Space then ticks it.
TEST_F(Keyboard, AFreshlyOpenedWindowPressesNothingBeforeTabChoosesAControl) {
    startDesktop({.compositor = false});
    auto& nw = startNibwise(withBarPanelAndPowerOn());
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(panel && bar) << nw.log();
    const QRect barRow(bar->geometry.x() + 10, bar->geometry.y() + 170, 740, 44);
    waitForScreen([&](const QImage& s) { return showsSomething(s, panel->geometry) && image::spread(s, barRow) > 60; });

    x().click(bar->geometry.topLeft() + QPoint(65, 192));  // the older preferences, from the bar's dial
    const auto older = nw.waitForWindowOfClass("MenuPreferencesWindow");
    ASSERT_TRUE(older) << "the bar's dial did not open its preferences";
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), older->id); }, 5s));
    const QRect firstBox(older->geometry.topLeft() + QPoint(26, 90), QSize(150, 20));  // "Launch on Startup"
    const QImage opened = waitForStillScreen(older->geometry, 300ms, 10s, "older");
    x().pressKeys("space");
    x().pressKeys("Return");
    EXPECT_FALSE(x().waitUntil([&] { return image::changed(x().screenshot(), opened, firstBox) > 20; }, 1s))
        << "a key pressed in the freshly opened older preferences ticked their first box";
    x().pressKeys("Tab");
    const QImage chosen = waitForScreen([&](const QImage& s) { return image::changed(s, opened, firstBox) > 20; }, 5s,
                                        "tab");
    EXPECT_GT(image::changed(chosen, opened, firstBox), 20) << "Tab shows no control chosen";
    x().pressKeys("space");
    waitForScreen([&](const QImage& s) { return image::changed(s, chosen, firstBox) > 20; }, 5s, "ticked");
    x().click(older->geometry.topLeft() + QPoint(17, 14));  // their close button
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(older->id); }, 5s));

    const auto prefs = openPreferences(nw, *panel);
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";
    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), prefs->id); }, 5s));
    x().pressKeys("space");
    x().pressKeys("Return");
    EXPECT_FALSE(nw.waitForLog("xdg-open", 1500ms)) << "a key pressed in the freshly opened preferences opened the web site";
    ASSERT_TRUE(nw.quit());
    EXPECT_TRUE(nw.storedDefaults().boolForKey("launchOnStartup")) << "Space after Tab did not tick the first box";
}

// The older bar's preferences and the preferences window open side by side, each on its shortcuts
// page: a combination recorded in one shows at once in the other's recorder of that shortcut, and
// clearing it there empties the first, with no page switched in between.
TEST_F(Keyboard, EachPreferencesShowAShortcutChangedInTheOtherAtOnce) {
    startDesktop({.compositor = false, .screen = QSize(1920, 1080)});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setBool("afterFirstShortcutsEnter", true);  // the first-time warning was seen
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(panel && bar) << nw.log();
    const QRect barRow(bar->geometry.x() + 10, bar->geometry.y() + 170, 740, 44);
    waitForScreen([&](const QImage& s) { return showsSomething(s, panel->geometry) && image::spread(s, barRow) > 60; });

    // The older preferences from the bar's dial, on their shortcuts page (the third pill).
    x().click(bar->geometry.topLeft() + QPoint(65, 192));
    const auto older = nw.waitForWindowOfClass("MenuPreferencesWindow");
    ASSERT_TRUE(older) << "the bar's dial did not open its preferences";
    const QRect olderContent = older->geometry.adjusted(20, 40, -20, -20);
    const QImage general = waitForScreen([&](const QImage& s) { return showsSomething(s, olderContent); });
    x().click(older->geometry.topLeft() + QPoint(350, 36));
    waitForScreen([&](const QImage& s) { return image::changed(s, general, olderContent) > 1000; }, 10s);

    // The preferences from the gear, moved beside the older ones by their title bar, on their
    // Shortcuts tab.
    auto prefs = openPreferences(nw, *panel);
    ASSERT_TRUE(prefs) << "the gear did not open the preferences";
    x().drag(prefs->geometry.topLeft() + QPoint(200, -8), QPoint(older->geometry.right() + 10 + 200, 280 - 8), 20);
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(prefs->id).left() > older->geometry.right(); }, 5s))
        << "the preferences could not be moved aside";
    prefs->geometry = x().settledGeometry(prefs->id);
    const QImage options = screenshot("options");
    x().click(prefs->geometry.topLeft() + QPoint(kShortcutsTabX, 24));
    waitForScreen([&](const QImage& s) { return image::changed(s, options, prefs->geometry) > 1000; }, 10s);

    // The two recorders of "Previous Preset", each as it shows now.
    const QPoint prefsRecorder = prefs->geometry.topLeft() + QPoint(228, 338);
    const QRect prefsField(prefsRecorder - QPoint(68, 12), QSize(136, 24));
    const QPoint olderRecorder = older->geometry.topLeft() + QPoint(205, 128);
    const QRect olderField(olderRecorder - QPoint(60, 11), QSize(120, 22));
    const QImage both = waitForStillScreen(QRect(), 300ms, 10s, "both");
    ASSERT_TRUE(showsSomething(both, prefsField) && showsSomething(both, olderField)) << "a recorder does not show";

    x().click(olderRecorder);
    waitForScreen([&](const QImage& s) { return image::changed(s, both, olderField) > 30; }, 5s, "recording");
    x().pressKeys("ctrl+alt+p");
    const QImage recorded = waitForScreen([&](const QImage& s) { return image::changed(s, both, prefsField) > 30; }, 5s,
                                          "recorded");
    EXPECT_GT(image::changed(recorded, both, prefsField), 30)
        << "the preferences window still shows no shortcut for the one recorded in the older preferences";

    // Cleared by the clear button at the right end of the preferences window's recorder.
    const QImage beforeClear = waitForStillScreen(QRect(), 300ms, 10s);
    x().click(prefsRecorder + QPoint(58, 0));
    const QImage cleared = waitForScreen([&](const QImage& s) { return image::changed(s, beforeClear, olderField) > 30; },
                                         5s, "cleared");
    EXPECT_GT(image::changed(cleared, beforeClear, olderField), 30)
        << "the older preferences still show the shortcut cleared in the preferences window";
    ASSERT_TRUE(nw.quit());
    EXPECT_FALSE(nw.storedDefaults().contains("GlobalShortcut_presetUp")) << "the shortcut was not cleared";
}

// On every layout a combination recorded in the Shortcuts tab fires from the key it was recorded
// from, while another program has the keyboard: the 105th key (left of Z), which a US keyboard
// reads as "," when shifted, is not taken for the comma key. The layout is set while the program
// runs.
class KeyboardLayouts : public Keyboard, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeyboardLayouts, TheRecordedKeyFiresTheShortcutFromAnotherProgram) {
    startDesktop({.compositor = false});
    auto& other = startOtherProgram("Notes", qRgb(0x99, 0x99, 0x66), QRect(700, 300, 480, 340));
    const Started started = startWithPreferences();
    NibwiseProcess* const nw = started.nw;
    const std::optional<XWindowInfo>& panel = started.panel;
    const std::optional<XWindowInfo>& prefs = started.prefs;
    ASSERT_TRUE(panel && prefs) << "the gear did not open the preferences";
    const std::string layout = GetParam();
    ASSERT_EQ(std::system(("setxkbmap -display " + session().display() + " " + layout).c_str()), 0);

    const QImage general = screenshot("general");
    x().click(prefs->geometry.topLeft() + QPoint(kShortcutsTabX, 24));  // "Shortcuts"
    const QImage tab = waitForScreen([&](const QImage& s) { return image::changed(s, general, prefs->geometry) > 1000; },
                                     10s, "shortcuts");
    const QPoint recorder = prefs->geometry.topLeft() + kGridRecorder;
    x().click(recorder);
    const QRect field(recorder - QPoint(66, 10), QSize(132, 20));
    waitForScreen([&](const QImage& s) { return image::changed(s, tab, field) > 30; }, 5s);
    constexpr const char* kIsoKey = "ctrl+super+#94";  // the key left of Z
    x().pressKeys(kIsoKey);
    // Recorded: the field shows the combination ("Ctrl+Super+<", "Ctrl+Super+\\" on a British
    // keyboard) with its clear button.
    const QRect clearButton(recorder + QPoint(51, -6), QSize(12, 12));
    waitForScreen([&](const QImage& s) { return image::ink(s, clearButton, s.pixel(recorder)) > 20; }, 5s, "recorded");
    // A Russian or Greek keyboard has no W: the key in its place.
    x().pressKeys(layout == "ru" || layout == "gr" ? "ctrl+#25" : "ctrl+w");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(prefs->id); }, 5s));

    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    const auto gridOn = [&] { return nw->storedDefaults().boolForKey("gridEnabled"); };
    ASSERT_FALSE(gridOn());
    x().pressKeys("ctrl+super+#59");  // the comma key
    EXPECT_FALSE(x().waitUntil(gridOn, 1s)) << "the comma key fired the shortcut recorded from the 105th key";
    x().pressKeys(kIsoKey);
    EXPECT_TRUE(x().waitUntil(gridOn, 5s)) << "the key recorded did not fire its shortcut";
    ASSERT_TRUE(nw->quit());
    const auto stored = nw->storedDefaults().dictionaryForKey("GlobalShortcut_toggleGrid");
    ASSERT_TRUE(stored) << "nothing recorded";
    EXPECT_EQ(stored->find("keyCode")->asInt(), 10) << "not stored as the 105th key";
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x40000 | 0x100000);  // Ctrl+Super
}

// "ru,us": a Russian keyboard, its Latin layout second; "ru": without a Latin layout. On a
// Brazilian ABNT2 keyboard the key left of Z is "\\", on a Dvorak one the comma key types W.
INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardLayouts,
                         ::testing::Values("us", "de", "fr", "gb", "ru,us", "ru", "gr", "-model abnt2 br",
                                           "us -variant dvorak"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                                 else if (!name.empty() && name.back() != '_')
                                     name += '_';
                             return name;
                         });

// Keys that a US keyboard lacks, or reads otherwise in another group of the keymap: each is
// recorded with the label its layout gives it (the log names what was stored), stored as the
// key it was typed on, and fires from another program, also after the desktop switched the
// keymap to another group; a key beside it does not fire it.
struct KeyOfALayout {
    const char* name;
    const char* layout;       // setxkbmap's arguments
    int group;                // the group active while recording (0: the first layout)
    const char* key;          // as XClient::pressKeys takes it, with Ctrl+Super
    const char* label;        // what the recorder and the log show
    int storedKeyCode;
    const char* otherKey;     // a key beside it that must not fire it
    std::vector<int> switchTo;  // groups the shortcut must also fire in
};

void PrintTo(const KeyOfALayout& key, std::ostream* out) { *out << key.name; }

class KeyboardKeysOfLayouts : public Keyboard, public ::testing::WithParamInterface<KeyOfALayout> {};

TEST_P(KeyboardKeysOfLayouts, AKeyIsRecordedWithItsLabelAndFiresFromAnotherProgram) {
    const KeyOfALayout& c = GetParam();
    startDesktop({.compositor = false});
    auto& other = startOtherProgram("Notes", qRgb(0x99, 0x99, 0x66), QRect(700, 300, 480, 340));
    const Started started = startWithPreferences();
    NibwiseProcess* const nw = started.nw;
    ASSERT_TRUE(started.panel && started.prefs) << "the gear did not open the preferences";
    ASSERT_EQ(std::system(("setxkbmap -display " + session().display() + " " + c.layout).c_str()), 0);
    x().lockKeyboardGroup(c.group);
    const QImage tab = showShortcutsTab(*started.prefs);
    const QPoint recorder = started.prefs->geometry.topLeft() + kGridRecorder;
    const QRect field(recorder - QPoint(66, 10), QSize(132, 20));
    const QRect clearButton(recorder + QPoint(51, -6), QSize(12, 12));
    x().click(recorder);
    waitForScreen([&](const QImage& s) { return image::changed(s, tab, field) > 30; }, 5s, "recording");
    const std::string combination = std::string("ctrl+super+") + c.key;
    x().pressKeys(combination);
    waitForScreen([&](const QImage& s) { return image::ink(s, clearButton, s.pixel(recorder)) > 20; }, 5s, "recorded");
    const std::string logged = std::string("toggleGrid gespeichert: Ctrl+Super+") + c.label + "\n";
    EXPECT_TRUE(x().waitUntil([&] { return nw->log().find(logged) != std::string::npos; }, 5s))
        << "not recorded as \"" << c.label << "\"\n" << nw->log();
    const QImage recordedShot = waitForStillScreen(field, 300ms, 5s, "recorded");

    if (!c.switchTo.empty()) {
        // Another group relabels the key at once; back in the first, it reads as recorded.
        x().lockKeyboardGroup(c.switchTo.front());
        EXPECT_TRUE(x().waitUntil([&] { return image::changed(screenshot(), recordedShot, field) > 10; }, 5s))
            << "the label did not follow the group";
        x().lockKeyboardGroup(c.group);
        EXPECT_TRUE(x().waitUntil([&] { return image::changed(screenshot(), recordedShot, field) == 0; }, 5s))
            << "the label did not come back with the group";
    }
    x().lockKeyboardGroup(0);  // where the key of W types "w"
    x().pressKeys("ctrl+w");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(started.prefs->id); }, 5s));

    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    const auto gridOn = [&] { return nw->storedDefaults().boolForKey("gridEnabled"); };
    ASSERT_FALSE(gridOn());
    x().lockKeyboardGroup(c.group);
    x().pressKeys(std::string("ctrl+super+") + c.otherKey);
    EXPECT_FALSE(x().waitUntil(gridOn, 1s)) << c.otherKey << " fired the shortcut recorded from " << c.key;
    bool expected = false;
    std::vector<int> groups{c.group};
    groups.insert(groups.end(), c.switchTo.begin(), c.switchTo.end());
    for (int group : groups) {
        x().lockKeyboardGroup(group);
        x().pressKeys(combination);
        expected = !expected;
        EXPECT_TRUE(x().waitUntil([&] { return gridOn() == expected; }, 5s)) << "it did not fire in group " << group;
    }
    ASSERT_TRUE(nw->quit());
    const auto stored = nw->storedDefaults().dictionaryForKey("GlobalShortcut_toggleGrid");
    ASSERT_TRUE(stored) << "nothing recorded";
    EXPECT_EQ(stored->find("keyCode")->asInt(), c.storedKeyCode);
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x40000 | 0x100000);  // Ctrl+Super
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardKeysOfLayouts,
    ::testing::Values(
        // The Y key in German (the third group) is Z; the Russian group reads as its Latin caps.
        KeyOfALayout{"ThirdGroup", "us,ru,de", 2, "#29", "Z", 16, "#52", {0, 1}},
        KeyOfALayout{"FourthGroup", "us,ru,de,fr", 3, "#38", "Q", 0, "#24", {2}},
        KeyOfALayout{"ZenkakuHankaku", "jp", 0, "#49", "Zenkaku/Hankaku", 50, "#10", {}},
        // The JIS keypad comma (KP_JPCOMMA), which the layout leaves empty.
        KeyOfALayout{"JisKeypadComma", "-model jp106 jp", 0, "#103", "Keypad ,", 95, "#91", {}},
        // The ABNT2 keypad: its decimal key gives the comma, the key below the plus the point.
        KeyOfALayout{"AbntKeypadComma", "-model abnt2 br", 0, "#91", "Keypad ,", 65, "#129", {}},
        KeyOfALayout{"AbntKeypadPoint", "-model abnt2 br", 0, "#129", "Keypad .", 0x400 + 129, "#91", {}},
        // A key without a code of its own reads as its symbol's name.
        KeyOfALayout{"Calculator", "us", 0, "#148", "XF86Calculator", 0x400 + 148, "#10", {}}),
    [](const ::testing::TestParamInfo<KeyOfALayout>& info) { return std::string(info.param.name); });

// On a German keyboard the right Alt is AltGr: Ctrl+AltGr+Q typed into a recorder is refused (it
// was stored as Ctrl+Q), and Ctrl+Alt+Q, recorded next, fires from another program while
// Ctrl+AltGr+Q there (Ctrl with an "@") does not.
TEST_F(Keyboard, ACombinationWithAltGrIsRefusedAndOneWithAltFiresFromAnotherProgram) {
    startDesktop({.compositor = false});
    auto& other = startOtherProgram("Notes", qRgb(0x99, 0x99, 0x66), QRect(700, 300, 480, 340));
    const Started started = startWithPreferences();
    ASSERT_TRUE(started.panel && started.prefs) << "the gear did not open the preferences";
    ASSERT_EQ(std::system(("setxkbmap -display " + session().display() + " de").c_str()), 0);
    const QImage tab = showShortcutsTab(*started.prefs);
    const QPoint recorder = started.prefs->geometry.topLeft() + kGridRecorder;
    const QRect field(recorder - QPoint(66, 10), QSize(132, 20));
    const QRect clearButton(recorder + QPoint(51, -6), QSize(12, 12));
    x().click(recorder);
    const QImage recording = waitForScreen([&](const QImage& s) { return image::changed(s, tab, field) > 30; }, 5s,
                                           "recording");
    constexpr const char* kCtrlAltGrQ = "ctrl+#108+#24";
    x().pressKeys(kCtrlAltGrQ);
    const QImage refused = waitForScreen([&](const QImage& s) { return image::changed(s, recording, field) > 30; }, 5s,
                                         "refused");
    EXPECT_LE(image::ink(refused, clearButton, refused.pixel(recorder)), 20) << "Ctrl+AltGr+Q was recorded";
    x().pressKeys("ctrl+alt+#24");
    waitForScreen([&](const QImage& s) { return image::ink(s, clearButton, s.pixel(recorder)) > 20; }, 5s, "recorded");
    x().pressKeys("ctrl+w");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(started.prefs->id); }, 5s));

    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    NibwiseProcess* const nw = started.nw;
    const auto gridOn = [&] { return nw->storedDefaults().boolForKey("gridEnabled"); };
    ASSERT_FALSE(gridOn());
    x().pressKeys(kCtrlAltGrQ);
    EXPECT_FALSE(x().waitUntil(gridOn, 1s)) << "Ctrl+AltGr+Q fired the shortcut";
    x().pressKeys("ctrl+alt+#24");
    EXPECT_TRUE(x().waitUntil(gridOn, 5s)) << "Ctrl+Alt+Q did not fire its shortcut";
    ASSERT_TRUE(nw->quit());
    const auto stored = nw->storedDefaults().dictionaryForKey("GlobalShortcut_toggleGrid");
    ASSERT_TRUE(stored) << "nothing recorded";
    EXPECT_EQ(stored->find("keyCode")->asInt(), 12) << "not stored as Q";
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x40000 | 0x80000);  // Ctrl+Alt
}

// Combinations the X server hands to another client while the preferences have the keyboard: one
// another program grabbed (Ctrl+Super+J) and the window manager's own (Super+E, Alt+Print, Print,
// Alt+Space). Typed into a recorder, each reaches it and is refused with the reason; the
// preferences keep the keyboard (the window manager's menu did not take it), Escape ends the
// recording, and nothing is stored.
TEST_F(Keyboard, CombinationsOtherClientsHoldAreRefusedWithTheReasonAndThePreferencesKeepTheKeyboard) {
    inkMarks = true;
    const auto started = startOnShortcutsTab();
    ASSERT_TRUE(started);
    const XWindowInfo& prefs = *started->prefs;
    Display* holder = XOpenDisplay(session().display().c_str());
    ASSERT_NE(holder, nullptr);
    const KeyCode j = XKeysymToKeycode(holder, XK_j);
    XGrabKey(holder, j, ControlMask | Mod4Mask, DefaultRootWindow(holder), True, GrabModeAsync, GrabModeAsync);
    XSync(holder, False);

    const std::string marks = inkMarksFile(prefs);
    const auto shows = [&](const char* text, bool shown = true) {
        return x().waitUntil([&] { return textOnScreen(marks, prefs.geometry, text).has_value() == shown; }, 5s);
    };
    for (const char* combination : {"ctrl+super+j", "super+e", "alt+Print", "Print", "alt+space"}) {
        SCOPED_TRACE(combination);
        x().click(started->recorder);
        ASSERT_TRUE(shows("Type Shortcut")) << "the click did not start recording";
        x().pressKeys(combination);
        EXPECT_TRUE(shows("Already used by another program")) << "not refused with the reason";
        EXPECT_EQ(x().activeWindow(), prefs.id) << "the preferences lost the keyboard";
        EXPECT_TRUE(x().isInside(x().inputFocus(), prefs.id)) << "the keys go elsewhere now";
        x().pressKeys("Escape");
        EXPECT_TRUE(shows("Already used by another program", false)) << "Escape did not reach the recorder";
    }
    screenshot("refused");
    XCloseDisplay(holder);
    NibwiseProcess* const nw = started->nw;
    ASSERT_TRUE(nw->quit());
    EXPECT_FALSE(nw->storedDefaults().contains("GlobalShortcut_toggleGrid")) << "a combination held elsewhere was stored";
}

platform::PropertyList olderShortcut(std::int64_t keyCode, std::int64_t modifierFlags) {
    return platform::PropertyList::data(test::olderShortcutArchive(keyCode, modifierFlags));
}

// One combination, one action: Frame and Grid stored with Ctrl+Alt+G, and two older shortcuts
// (the instant ruler, the precise angles) both with Ctrl+Alt+K. Frame and the ruler keep theirs;
// the Shortcuts tab shows each combination once (Grid and the angles empty), and one press runs one
// action (the frame, the ruler alone: the angles would have switched the ruler off again).
TEST_F(Keyboard, ACombinationStoredOrMigratedForTwoShortcutsRunsOneAction) {
    inkMarks = true;
    constexpr std::int64_t kCtrlAlt = 0x40000 | 0x80000;
    const auto started = startOnShortcutsTab([](platform::UserDefaults& d) {
        d.setInteger("shortcutDefaultsVersion", 2);
        for (const char* flag : {"frameEnabled", "gridEnabled"}) d.setBool(flag, false);
        for (const char* toggle : {"rulersToggle", "perspectiveToggle"}) d.setInteger(toggle, 0);
        const platform::PropertyList ctrlAltG(platform::PlistDictionary{
            {"keyCode", platform::PropertyList(std::int64_t{5})}, {"modifierFlags", platform::PropertyList(kCtrlAlt)}});
        d.set("GlobalShortcut_toggleFrame", ctrlAltG);
        d.set("GlobalShortcut_toggleGrid", ctrlAltG);
        d.set("shortcutToggleInstantRuler", olderShortcut(40, kCtrlAlt));
        d.set("shortcutTogglePreciseAngles", olderShortcut(40, kCtrlAlt));
    });
    ASSERT_TRUE(started);
    const std::string marks = inkMarksFile(*started->prefs);
    for (const char* combination : {"Ctrl+Alt+G", "Ctrl+Alt+K"}) {
        EXPECT_TRUE(x().waitUntil([&] { return drawnTimes(marks, combination) > 0; }, 5s)) << combination;
        EXPECT_EQ(drawnTimes(marks, combination), 1) << combination << " shows for two shortcuts";
    }

    NibwiseProcess* const nw = started->nw;
    const auto stored = [&](const char* key) { return nw->storedDefaults().boolForKey(key); };
    const auto on = [&](const char* toggle) { return nw->storedDefaults().integerForKey(toggle) != 0; };
    x().pressKeys("ctrl+alt+g");
    ASSERT_TRUE(x().waitUntil([&] { return stored("frameEnabled"); }, 10s)) << "Ctrl+Alt+G did not toggle the frame";
    x().pressKeys("ctrl+alt+k");
    ASSERT_TRUE(x().waitUntil([&] { return on("rulersToggle"); }, 10s)) << "Ctrl+Alt+K did not take the ruler";
    ASSERT_TRUE(nw->quit());
    EXPECT_FALSE(stored("gridEnabled")) << "Ctrl+Alt+G toggled the grid too";
    EXPECT_FALSE(on("perspectiveToggle")) << "Ctrl+Alt+K ran the precise angles too";
    EXPECT_TRUE(on("rulersToggle"));
    EXPECT_FALSE(nw->storedDefaults().contains("GlobalShortcut_toggleGrid"));
    EXPECT_FALSE(nw->storedDefaults().contains("GlobalShortcut_togglePreciseAngles"));
    EXPECT_TRUE(nw->storedDefaults().contains("shortcutTogglePreciseAngles")) << "the older record was removed";
}

// The longest combination a recorder can show (four modifiers and the longest key name) is drawn
// with its key whole: the modifiers give up letters; the whole text is the tool-tip.
TEST_F(Keyboard, TheLongestCombinationIsDrawnWithItsKey) {
    inkMarks = true;
    const auto started = startOnShortcutsTab([](platform::UserDefaults& d) {
        d.set("GlobalShortcut_toggleGrid",
              platform::PropertyList(platform::PlistDictionary{
                  {"keyCode", platform::PropertyList(std::int64_t{76})},  // Keypad Enter
                  {"modifierFlags", platform::PropertyList(std::int64_t{0x40000 | 0x80000 | 0x20000 | 0x100000})}}));
    });
    ASSERT_TRUE(started);
    const std::string marks = inkMarksFile(*started->prefs);
    std::optional<QString> drawn;
    x().waitUntil([&] {
        QFile file(QString::fromStdString(marks));
        if (!file.open(QIODevice::ReadOnly)) return false;
        for (const QJsonValue v : QJsonDocument::fromJson(file.readAll()).array())
            if (v.toObject()["what"].toString().startsWith("Ctrl+")) drawn = v.toObject()["what"].toString();
        return drawn.has_value();
    }, 5s);
    ASSERT_TRUE(drawn) << "the combination is not drawn";
    EXPECT_TRUE(drawn->endsWith("+Keypad Enter")) << drawn->toStdString();
    const auto place = textOnScreen(marks, started->prefs->geometry, *drawn);
    ASSERT_TRUE(place);
    // Inside the field, left of its clear button, with ink there.
    const QImage shot = screenshot("longest");
    const QPoint recorder = started->recorder;
    EXPECT_GE(place->left(), recorder.x() - 80) << "drawn beyond the field";
    EXPECT_LE(place->right(), recorder.x() + 52) << "drawn under the clear button";
    EXPECT_GT(image::ink(shot, *place, shot.pixel(place->topLeft())), 30) << "no text shows";
    keep(shot.copy(QRect(recorder - QPoint(90, 20), QSize(180, 40))), "field");
}

// Another client floods the server with key presses (XTEST, 25,000 a second, far faster than
// anyone types) while the preferences have the keyboard: the simulated pen keeps its rate all
// along, and the program ends within a second of SIGTERM after.
constexpr int kFloodRate = 25000;
TEST_F(Keyboard, AFloodOfKeysFromAnotherClientNeitherStarvesThePenNorDelaysTheEnd) {
    startDesktop({.compositor = false});
    // The guides that follow the pointer and the keys shown (a ruler, a perspective, the frame);
    // the preferences have the keyboard, so the keys reach the program's own window too.
    const Started started = startWithPreferences(
        [](platform::UserDefaults& d) {
            d.setBool("powerEnabled", true);
            d.setBool("frameEnabled", true);
            d.setBool("gridEnabled", true);
            d.setBool("rulersToggle", true);
            d.setInteger("rulersToolType", 0);
            d.setBool("perspectiveToggle", true);
            d.setInteger("perspectiveToolType", 2);
            d.setBool("showHelperLines", true);
        },
        {"--input=simulated:rate=1000,pattern=line"});
    NibwiseProcess* const nw = started.nw;
    const std::optional<XWindowInfo>& panel = started.panel;
    const std::optional<XWindowInfo>& prefs = started.prefs;
    ASSERT_TRUE(panel && prefs) << "the gear did not open the preferences";
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == prefs->id; }, 5s));
    ASSERT_TRUE(nw->waitForLog("[Tablet]", 15s)) << "the simulated pen reports no rate";
    const std::size_t before = nw->log().size();

    const auto start = std::chrono::steady_clock::now();
    const long sent = x().floodKeys(11s, kFloodRate);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("keyEventsSent", static_cast<int>(sent));
    RecordProperty("keyEventsPerSecond", static_cast<int>(sent / seconds));

    // The pen's own count, every 5 s, of the reports it posted.
    const std::string during = nw->log().substr(before);
    const std::regex rate(R"(\[Tablet\] \d+ Berichte in [0-9.]+ s \((\d+)/s)");
    int lines = 0;
    for (auto it = std::sregex_iterator(during.begin(), during.end(), rate); it != std::sregex_iterator(); ++it) {
        ++lines;
        // Starved, it fell to a few reports a second. A machine with no core to spare costs it more
        // than half of its rate (its turns come late, and it makes up at most 20 ms of them), so
        // the bound is a tenth of the rate, still far above a starved pen.
        EXPECT_GE(std::stoi((*it)[1]), 100) << "the pen fell behind during the flood: " << (*it)[0];
    }
    EXPECT_GE(lines, 1) << "the pen reported nothing during the flood";
    // A second after the flood the preferences take keys again: the close command closes them.
    bool closed = false;
    for (int attempt = 0; attempt < 10 && !closed; ++attempt) {
        x().pressKeys("ctrl+w");
        closed = x().waitUntil([&] { return !x().isViewable(prefs->id); }, 500ms);
    }
    EXPECT_TRUE(closed) << "the keys did not come back after the flood";
    const auto stop = std::chrono::steady_clock::now();
    EXPECT_TRUE(nw->quit(1000ms)) << "the program did not end within a second of SIGTERM after " << sent << " keys";
    RecordProperty("quitMilliseconds",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop).count()));
}

}  // namespace
}  // namespace nw::e2e
