// The Options tab as a user meets it: the reset button, the appearance menu, the colour wells and
// opacity sliders, the Dock Side and Hover Delay reaching the panel, and the virtual-device lines.
#include "preferences/V4PrefsOptionsView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>

#include "panel/main/PanelHost.h"
#include "panel/main/V4NotchView.h"
#include "panel/main/V4PanelWindowController.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/ui/PlainText.h"
#include "platform/hid/HIDAccess.h"
#include "platform/input/InputBackendSelection.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SegmentedControl.h"
#include "preferences/LaunchOnStartup.h"
#include "preferences/support/PrefsFixture.h"
#include "settings/SettingsArchiving.h"
#include "startup/AppDelegate.h"
#include "support/FakeProcessRunner.h"

namespace nw {
namespace {

using platform::Color;
using platform::ControlState;

class V4PrefsOptionsViewTest : public test::PrefsFixture {
protected:
    V4PrefsOptionsView& open() {
        make();
        return tab<V4PrefsOptionsView>();
    }
    const V4PrefsOptionsView::Controls& controls() { return tab<V4PrefsOptionsView>().controls(); }
    // Presses a hosted slider at a fraction of its width.
    void pressSlider(QWidget* slider, double fraction) {
        test::performClick(*slider, QPoint(int(fraction * (slider->width() - 1)), slider->height() / 2));
        settle();
    }
    // The settings a fresh start loads.
    std::unique_ptr<SettingsStore> reloaded() {
        auto s = std::make_unique<SettingsStore>(&defaults());
        s->loadPersistedSettings();
        return s;
    }
};

TEST_F(V4PrefsOptionsViewTest, ResetToolsToDefaultsResetsReloadsAndSavesButKeepsTheGeneralSettings) {
    settings().setRulersToolType(RulersToolType::Circular);
    settings().setRulersEnabled(true);
    settings().setPerspectiveRayAmount(184);
    settings().setAppChooserBundleIDs({"org.example.Paint"});
    settings().setLaunchOnStartup(true);
    settings().setV4HoverExpandDelay(1.0);
    settings().savePersistedSettings();
    open();
    EXPECT_EQ(controls().rays->titleOfSelectedItem(), "184");

    test::performClick(*controls().reset);
    settle();
    EXPECT_EQ(settings().rulersToolType(), RulersToolType::Instant);
    EXPECT_FALSE(settings().rulersEnabled());
    EXPECT_EQ(settings().perspectiveRayAmount(), 16);
    EXPECT_EQ(settings().appChooserBundleIDs(), std::vector<std::string>{"com.apple.finder"});
    EXPECT_TRUE(settings().launchOnStartup());
    EXPECT_DOUBLE_EQ(settings().v4HoverExpandDelay(), 1.0);
    EXPECT_EQ(controls().rays->titleOfSelectedItem(), "16") << "the tab shows the reset values";
    auto fresh = reloaded();
    EXPECT_EQ(fresh->perspectiveRayAmount(), 16);
    EXPECT_TRUE(fresh->launchOnStartup());
}

// The guide tools draw the count stored under "perspectiveRayAmount" (none for 0): a fresh profile,
// and one whose first save stored 0, show and store the same count.
TEST_F(V4PrefsOptionsViewTest, TheRayPickerShowsTheCountTheToolsDraw) {
    for (const bool storedZero : {false, true}) {
        SCOPED_TRACE(storedZero ? "0 stored" : "fresh profile");
        if (storedZero) defaults().setInteger("perspectiveRayAmount", 0);
        settings().loadPersistedSettings();
        settings().savePersistedSettings();
        open();
        EXPECT_EQ(controls().rays->titleOfSelectedItem(), "16");
        EXPECT_EQ(defaults().integerForKey("perspectiveRayAmount"), 16);
        EXPECT_EQ(reloaded()->perspectiveRayAmount(), 16);
    }
}

// "Launch on Startup" where no launcher is installed beside the program: no entry that would fail
// at every login; the switch goes back off and says why under it. Installed, it is turned on.
TEST_F(V4PrefsOptionsViewTest, LaunchOnStartupWithoutTheLauncherBesideTheProgramSaysSoUnderTheSwitch) {
    AppDelegate::setApplicationDelegate(std::make_shared<AppDelegate>());
    const std::filesystem::path bin = std::filesystem::path(temp.configHome()) / "bin";
    std::filesystem::create_directories(bin);
    platform::Bundle::setMain({kOwnBundleID, "4.2", "421", (bin / "nibwise").string()});
    const std::filesystem::path entry =
        std::filesystem::path(platform::Workspace::autostartDirectory()) / "com.quorvale.NWLauncherV4.desktop";
    open();
    const auto& note = *controls().launchOnStartupRefused;
    EXPECT_TRUE(note.isHidden());

    test::performClick(*controls().launchOnStartup);
    settle();
    EXPECT_FALSE(settings().launchOnStartup());
    EXPECT_EQ(controls().launchOnStartup->state(), ControlState::off);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(note.isHidden());
    EXPECT_NE(note.text().find("nwlauncher is not installed beside nibwise (" + bin.string() + ")"), std::string::npos)
        << note.text();
    screenshot("prefs-options-launch-on-startup-refused");

    std::ofstream(bin / "nwlauncher") << "#!/bin/sh\n";
    std::filesystem::permissions(bin / "nwlauncher", std::filesystem::perms::owner_all);
    test::performClick(*controls().launchOnStartup);
    settle();
    EXPECT_TRUE(settings().launchOnStartup());
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(note.isHidden());
    test::performClick(*controls().launchOnStartup);
    settle();
    EXPECT_FALSE(std::filesystem::exists(entry));
    AppDelegate::setApplicationDelegate(nullptr);
}

// Opened after a start that could not write the login item (a copy of the program without the
// launcher beside it): the switch keeps the stored choice, which every start applies again, and the
// line under it says at once why the next login does otherwise; with the entry there it says nothing.
TEST_F(V4PrefsOptionsViewTest, OpenedWhileTheLoginDoesOtherwiseTheSwitchSaysWhyUnderIt) {
    AppDelegate::setApplicationDelegate(std::make_shared<AppDelegate>());
    const std::filesystem::path bin = std::filesystem::path(temp.configHome()) / "bin";
    std::filesystem::create_directories(bin);
    platform::Bundle::setMain({kOwnBundleID, "4.2", "421", (bin / "nibwise").string()});
    settings().setLaunchOnStartup(true);
    settings().savePersistedSettings();
    open();
    const auto& note = *controls().launchOnStartupRefused;
    EXPECT_FALSE(note.isHidden());
    EXPECT_NE(note.text().find("Nibwise cannot launch on startup: nwlauncher is not installed beside nibwise"),
              std::string::npos)
        << note.text();
    EXPECT_EQ(controls().launchOnStartup->state(), ControlState::on);
    EXPECT_TRUE(reloaded()->launchOnStartup()) << "the stored choice stays";
    screenshot("prefs-options-launch-on-startup-refused-at-open");

    std::ofstream(bin / "nwlauncher") << "#!/bin/sh\n";
    std::filesystem::permissions(bin / "nwlauncher", std::filesystem::perms::owner_all);
    ASSERT_FALSE(LaunchOnStartup::set(true)) << "the next start writes the entry";
    open();
    EXPECT_TRUE(controls().launchOnStartupRefused->isHidden()) << controls().launchOnStartupRefused->text();
    AppDelegate::setApplicationDelegate(nullptr);
}

// A login item that cannot be written (the autostart folder's place taken by a file) or removed
// (its place a folder with something in it) leaves the switch as the next login will be, saved so,
// with the reason under it as the sentence it is, and in the log.
TEST_F(V4PrefsOptionsViewTest, ALoginItemThatCannotBeWrittenOrRemovedLeavesTheSwitchAsTheLoginIsAndSaysWhy) {
    AppDelegate::setApplicationDelegate(std::make_shared<AppDelegate>());
    const std::filesystem::path bin = std::filesystem::path(temp.configHome()) / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "nwlauncher") << "#!/bin/sh\n";
    std::filesystem::permissions(bin / "nwlauncher", std::filesystem::perms::owner_all);
    platform::Bundle::setMain({kOwnBundleID, "4.2", "421", (bin / "nibwise").string()});
    const std::filesystem::path folder = platform::Workspace::autostartDirectory();
    const std::filesystem::path entry = folder / "com.quorvale.NWLauncherV4.desktop";
    platform::LogCapture log;
    const struct {
        const char* what;
        bool from;
        std::function<void()> block;
        const char* note;
        const char* logged;
    } cases[] = {
        {"unwritable", false, [&] { std::ofstream(folder) << "not a folder"; },
         "Nibwise cannot launch on startup: The login item could not be written to ",
         "[Workspace] Kein Autostart-Eintrag geschrieben"},
        {"unremovable", true, [&] { std::filesystem::create_directories(entry / "kept"); },
         "Nibwise still launches on startup: The login item could not be removed from ",
         "[Workspace] Autostart-Eintrag nicht entfernt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        c.block();
        settings().setLaunchOnStartup(c.from);
        settings().savePersistedSettings();
        open();
        test::performClick(*controls().launchOnStartup);
        settle();
        EXPECT_EQ(settings().launchOnStartup(), c.from);
        EXPECT_EQ(controls().launchOnStartup->state(), c.from ? ControlState::on : ControlState::off);
        EXPECT_EQ(reloaded()->launchOnStartup(), c.from) << "the setting saved is not what the login does";
        EXPECT_FALSE(controls().launchOnStartupRefused->isHidden());
        EXPECT_NE(controls().launchOnStartupRefused->text().find(c.note + platform::isolatedName(folder.string())),
                  std::string::npos)
            << controls().launchOnStartupRefused->text();
        EXPECT_TRUE(log.contains(c.logged));
        screenshot(std::string("prefs-options-login-item-") + c.what);
    }
    std::filesystem::remove_all(folder);
    AppDelegate::setApplicationDelegate(nullptr);
}

TEST_F(V4PrefsOptionsViewTest, TheAppearanceMenuStoresAndAppliesSystemLightAndDark) {
    AppDelegate::setApplicationDelegate(std::make_shared<AppDelegate>());
    open();
    auto& workspace = platform::Workspace::shared();
    const struct {
        const char* item;
        std::int64_t stored;
        std::optional<platform::Appearance> applied;
    } cases[] = {
        {"Light", 2, platform::Appearance::Light},
        {"Dark", 1, platform::Appearance::Dark},
        {"System", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        controls().appearance->chooseItemAtIndex(controls().appearance->indexOfItemWithTitle(c.item));
        settle();
        EXPECT_EQ(settings().skinMode(), c.stored) << c.item;
        EXPECT_EQ(defaults().integerForKey("skinMode"), c.stored) << c.item;
        EXPECT_EQ(workspace.appearanceOverride(), c.applied) << c.item;
    }
    AppDelegate::setApplicationDelegate(nullptr);
    workspace.setAppearanceOverride(std::nullopt);
}

TEST_F(V4PrefsOptionsViewTest, ColoursAndOpacitiesRoundTripThroughTheStoredArchiveAndKeys) {
    open();
    auto& panel = platform::ColorPanel::shared();
    EXPECT_EQ(controls().indicatorWell->color(), V4PrefsOptionsView::accentBlue()) << "no colour stored yet";

    // The indicator opacity alone stores the whole blue and the opacity, leaving the setting empty.
    pressSlider(controls().indicatorOpacity, 0.0);
    EXPECT_DOUBLE_EQ(settings().indicatorAlpha(), 0.1);
    EXPECT_EQ(controls().indicatorOpacityValue->text(), "10%");
    auto archived = defaults().dataForKey("indicatorColor");
    ASSERT_TRUE(archived);
    auto blue = unarchiveSetting<platform::ArchivedColor>(*archived);
    ASSERT_TRUE(blue);
    EXPECT_DOUBLE_EQ(blue->green, 165.0 / 255.0);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("indicatorAlpha"), 0.1);
    EXPECT_FALSE(settings().indicatorColor().has_value());

    const struct {
        const char* name;
        std::shared_ptr<platform::ColorWell> well;
        Color picked;
    } picks[] = {
        {"indicator", controls().indicatorWell, Color::calibratedRGB(0.2, 0.4, 0.6)},
        {"frame", controls().frameWell, Color::deviceRGB(0.9, 0.1, 0.3)},
        {"grid", controls().gridWell, Color::deviceRGB(0.25, 0.5, 0.75)},
    };
    for (const auto& p : picks) {
        test::click(*p.well);  // the user opens the colour panel on the well ...
        EXPECT_FALSE(panel.showsAlpha()) << p.name << ": the opacity has its own slider";
        panel.pickColor(p.picked);  // ... and picks a colour
        settle();
    }
    panel.orderOut();
    pressSlider(controls().frameOpacity, 1.0);
    pressSlider(controls().gridOpacity, 0.0);
    EXPECT_EQ(controls().frameOpacityValue->text(), "100%");

    auto fresh = reloaded();
    ASSERT_TRUE(fresh->indicatorColor());
    EXPECT_DOUBLE_EQ(fresh->indicatorColor()->red, 0.2);
    EXPECT_DOUBLE_EQ(fresh->indicatorColor()->blue, 0.6);
    EXPECT_DOUBLE_EQ(fresh->indicatorAlpha(), 0.1);
    EXPECT_DOUBLE_EQ(fresh->frameColorR(), 0.9);
    EXPECT_DOUBLE_EQ(fresh->frameColorB(), 0.3);
    EXPECT_DOUBLE_EQ(fresh->frameAlpha(), 1.0);
    EXPECT_DOUBLE_EQ(fresh->gridColorG(), 0.5);
    EXPECT_DOUBLE_EQ(fresh->gridOpacity(), 0.1);
    EXPECT_EQ(controls().frameWell->color().alphaComponent(), 1.0) << "the wells show full opacity";
}

TEST_F(V4PrefsOptionsViewTest, DockSideAndHoverDelayReachThePanel) {
    auto held = std::make_shared<V4PanelWindowController>(&settings(), &defaults());
    V4PanelWindowController& panel = *held;
    panel.showWindow();
    settle();
    AppCoordinator::shared().v4PanelController = held;
    open();
    EXPECT_EQ(controls().dockSide->selectedSegment(), -1) << "a floating panel selects no side";

    const auto left = controls().dockSide->rectForSegment(0);
    test::click(*controls().dockSide, {left.midX(), left.midY()});
    settle();
    EXPECT_EQ(panel.panelState(), PanelState::dockedLeft);
    EXPECT_EQ(controls().dockSide->selectedSegment(), 0);

    pressSlider(controls().hoverDelaySlider, 1.0);
    EXPECT_DOUBLE_EQ(settings().v4HoverExpandDelay(), 1.5);
    EXPECT_EQ(controls().hoverDelayValue->text(), "1.5s");
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("v4HoverExpandDelay"), 1.5) << "saved at once";
    panel.setPanelState(PanelState::collapsed);
    settle();
    ASSERT_NE(panel.notchView(), nullptr);
    EXPECT_DOUBLE_EQ(panel.notchView()->expandDelay, 1.5) << "the notch takes the stored delay";
    EXPECT_EQ(controls().dockSide->selectedSegment(), 0) << "collapsed on the left still shows Left";

    test::performClick(*controls().autoCollapse);  // off while docked: the auto-hide timer stops
    settle();
    EXPECT_FALSE(defaults().boolForKey("v4AutoCollapse"));
    panel.setPanelState(PanelState::dockedRight);
    settle();
    EXPECT_EQ(controls().dockSide->selectedSegment(), 1);
    AppCoordinator::shared().v4PanelController.reset();
}

TEST_F(V4PrefsOptionsViewTest, TheVirtualDeviceLinesFollowTheChoiceThePermissionAndThePhase) {
    using Phase = HIDVirtualDevicePhase;
    platform::hid::HIDAccess::setSimulatedStatus(platform::hid::AccessStatus::denied, false);
    open();
    const auto& c = controls();
    auto shown = [&] {
        std::string s;
        if (!c.inputMonitoringWarning->isHidden()) s += "warning ";
        if (!c.restartToEnableRow->isHidden()) s += "enable:" + c.restartToEnableCaption->text() + " ";
        if (!c.restartToDisableRow->isHidden()) s += "disable ";
        if (!c.status->isHidden()) s += "status";
        return s;
    };
    // Missing rights are shown on the default road too, naming the rule and the group.
    EXPECT_EQ(shown(), "warning ");
    EXPECT_TRUE(c.openSettings->isHidden()) << "no settings pane to open on this desktop";
    test::performClick(*c.useHIDVirtualDevice);
    settle();
    EXPECT_TRUE(defaults().boolForKey("useHIDVirtualDevice")) << "stored for the next start";
    EXPECT_EQ(shown(), "warning ");

    platform::hid::HIDAccess::setSimulatedStatus(platform::hid::AccessStatus::granted);
    test::performClick(*c.checkAgain);
    settle();
    const struct {
        bool on;
        Phase phase;
        std::string status;
        std::string expected;
    } cases[] = {
        {true, Phase::off, "", "enable:Takes effect after a restart. "},
        {true, Phase::active, "Virtual pen live", "status"},
        {true, Phase::fallback, "No tablet", "enable:Restart to try again. status"},
        {false, Phase::connecting, "", "disable "},
        {false, Phase::fallback, "", ""},
    };
    for (const auto& k : cases) {
        settings().setUseHIDVirtualDevice(k.on);
        settings().setHidVirtualDevicePhase(k.phase);
        settings().setHidVirtualDeviceStatus(k.status);
        settle();
        EXPECT_EQ(shown(), k.expected) << int(k.phase) << " " << k.on;
    }
    // A road named at start wins over the choice and a restart keeps it: instead of a restart
    // that would change nothing, a line says so; where the named road is the one the choice
    // asks for, the restart is offered (to try again).
    const struct {
        platform::InstalledInputBackend installed;
        bool on;
        Phase phase;
        std::string expected, note;
    } named[] = {
        {{"evdev", "evdev:/dev/input/event7", "", "--input"}, true, Phase::fallback, "note",
         "Started with --input=evdev, which a restart keeps: start Nibwise without it to use the HID virtual device."},
        {{"simulated", "simulated", "", "NW_INPUT"}, true, Phase::off, "note",
         "Started with NW_INPUT=simulated, which a restart keeps: start Nibwise without it to use the HID virtual "
         "device."},
        {{"hidraw", "hidraw", "", "--input"}, false, Phase::active, "note",
         "Started with --input=hidraw, which a restart keeps: start Nibwise without it to switch back to standard "
         "mode."},
        {{"hidraw", "hidraw", "", "--input"}, true, Phase::fallback, "enable:Restart to try again. ", ""},
        {{"evdev", "evdev", "", "NW_INPUT"}, false, Phase::connecting, "disable ", ""},
        {{"evdev", "evdev", "", ""}, true, Phase::off, "enable:Takes effect after a restart. ", ""},
    };
    for (const auto& k : named) {
        SCOPED_TRACE(k.installed.namedBy + " " + k.installed.selected);
        platform::setInstalledInputBackend(k.installed);
        settings().setUseHIDVirtualDevice(k.on);
        settings().setHidVirtualDevicePhase(k.phase);
        settings().setHidVirtualDeviceStatus("");
        settle();
        EXPECT_EQ(shown() + (c.namedInputNote->isHidden() ? "" : "note"), k.expected);
        if (!k.note.empty()) {
            EXPECT_EQ(c.namedInputNote->text(), k.note);
        }
    }
    settings().setUseHIDVirtualDevice(true);
    settings().setHidVirtualDevicePhase(Phase::fallback);
    platform::setInstalledInputBackend(named[0].installed);
    settle();
    screenshot("prefs-options-virtual-device-named-road");
    platform::setInstalledInputBackend({});
    settings().setUseHIDVirtualDevice(true);
    settings().setHidVirtualDevicePhase(Phase::off);
    settings().setHidVirtualDeviceStatus("");
    settle();
    screenshot("prefs-options-virtual-device");

    // "Restart Nibwise now" starts the program again by its own path with the options it was
    // started with, with no shell, then quits; when it cannot be started the program stays open
    // and says so in the log.
    const std::vector<std::string> options = {"--input", "hidraw", "-display", ":3"};
    platform::Bundle::setLaunchArguments(options);
    const std::string self = platform::Bundle::main().executablePath;
    for (const bool fails : {false, true}) {
        test::FakeProcessRunner runner;
        if (fails) runner.failSpawn(self, "Permission denied");
        platform::ScopedProcessRunnerOverride useRunner(runner);
        platform::LogCapture log;
        int terminations = 0;
        PanelHost::shared().terminate = [&] { ++terminations; };
        test::performClick(*c.restartToEnable);
        PanelHost::shared().terminate = {};
        const auto spawned = runner.calls(test::FakeProcessRunner::Kind::SpawnDetached);
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(spawned[0].path, self);
        EXPECT_EQ(spawned[0].arguments, options);
        EXPECT_EQ(terminations, fails ? 0 : 1);
        EXPECT_EQ(log.contains("[Prefs] Relaunch-Helper konnte nicht starten: Permission denied — App bleibt offen"), fails);
    }
    platform::Bundle::setLaunchArguments({});
    platform::hid::HIDAccess::setSimulatedStatus(platform::hid::AccessStatus::unknown);
}

// Another writer (the older bar, the defaults tool) stored new values, the store loads them while
// the panel and this tab are shown: the panel saves when the power changes and the tab writes the
// indicator colour when the opacity changes, both halfway through the load. Every stored value
// must come through as stored, in memory and in the defaults.
TEST_F(V4PrefsOptionsViewTest, AReloadWithThePanelAndTheTabShownKeepsEveryStoredValue) {
    auto panel = std::make_shared<V4PanelWindowController>(&settings(), &defaults());
    panel->showWindow();
    open();
    settle();
    auto& d = defaults();
    d.setBool("powerEnabled", true);
    d.set("indicatorColor", archiveSetting(platform::ArchivedColor::calibratedRGB(0.9, 0.1, 0.2, 1)));
    d.setDouble("indicatorAlpha", 0.35);
    d.setInteger("appChooserMode", 1);
    d.setStringArray("appChooserBundleIDs", {"org.example.Paint"});
    d.setBool("autoColapseMenu", true);
    d.setBool("v4AutoCollapse", false);
    d.setDouble("v4HoverExpandDelay", 1.1);
    d.setBool("v4SectionVisibleGrids", false);
    d.setStringArray("v4ExpandedSections", {"grids", "rulers"});
    const platform::PropertyList stored = d.dictionaryRepresentation();

    settings().loadPersistedSettings();
    settle();
    for (const auto& [key, value] : stored.asDictionary()) EXPECT_EQ(d.objectForKey(key), value) << key;
    EXPECT_TRUE(settings().powerEnabled());
    ASSERT_TRUE(settings().indicatorColor());
    EXPECT_DOUBLE_EQ(settings().indicatorColor()->red, 0.9);
    EXPECT_DOUBLE_EQ(settings().indicatorAlpha(), 0.35);
    EXPECT_EQ(settings().appChooserBundleIDs(), std::vector<std::string>{"org.example.Paint"});
    EXPECT_DOUBLE_EQ(settings().v4HoverExpandDelay(), 1.1);
    EXPECT_EQ(settings().v4ExpandedSectionsRaw(), (std::vector<std::string>{"grids", "rulers"}));
    EXPECT_EQ(controls().indicatorWell->color().redComponent(), 0.9) << "the tab shows the loaded colour";
    panel.reset();
    settle();
    test::deleteDisposedWidgets();
}

// A desktop whose font is large (15 points, 20 pixels) changes no control of the tab: its boxes,
// buttons and menus keep the program's own text size, so that no title is cut at its column's edge.
TEST_F(V4PrefsOptionsViewTest, ALargeDesktopFontCutsNoControlsTitle) {
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPixelSize(20);
    QApplication::setFont(large);
    open();
    settle();
    int controlsRead = 0;
    for (QWidget* w : window().qtWindow()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window().qtWindow()) || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)))
            continue;
        ++controlsRead;
        const QString title = qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                                : qobject_cast<QComboBox*>(w)->currentText();
        EXPECT_LE(w->sizeHint().width(), w->width()) << "cut: " << title.toStdString();
        EXPECT_LT(w->font().pixelSize(), 20) << title.toStdString();
    }
    EXPECT_GT(controlsRead, 8);
    QApplication::setFont(desktop);
}

}  // namespace
}  // namespace nw
