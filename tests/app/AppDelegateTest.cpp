/*
 * Takes an application delegate through its life, from the choice of launch mode to a normal or
 * abrupt end, and checks what each step leaves behind. A case usually prepares the defaults first,
 * since launching reads them, then calls a delegate method and looks at the shared proxy state,
 * the overlay's gate flags, the captured log or the alerts. Alerts are answered by a test
 * responder, which is global and refers to locals of the case, so it is removed before the case
 * ends. The coordinator, the recorder and the proxy state belong to the process and carry over
 * between cases, which is why known values are set before and restored after.
 */
#include "startup/AppDelegate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/AppCoordinator.h"
#include "app/PresetDocumentReports.h"
#include "app/OverlayViewController.h"
#include "engine/ProxyGateState.h"
#include "hid/HIDDiagnosticsLog.h"
#include "legacy/LegacyMenuBar.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/input/EventSystem.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "preferences/DefaultShortcuts.h"
#include "preferences/ShortcutsManager.h"
#include "presets/PresetData.h"
#include "recording/RecordingEngine.h"
#include "platform/ui/PlainText.h"
#include "support/FakeProcessRunner.h"
#include "support/NamesSetApart.h"
#include "support/TempDataHome.h"
#include "platform/ui/Alert.h"
#include "support/TempDefaults.h"

using namespace nw;
using platform::UserDefaults;
namespace fs = std::filesystem;

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::FakeScreens::install(platform::FakeScreens::standardPair());
        // The proxy state outlives a case, so the tap starts out on each time; cases that expect
        // it off, or untouched, depend on this.
        ProxyGateState::shared().setFlag(&ProxyGateState::tapEnabled, true);
    }
    void TearDown() override {
        platform::UIEvent::simulateMouseLocation(std::nullopt);
        platform::FakeScreens::uninstall();
    }
    // Joins the captured messages into one text, one message to a line, so that a case can search
    // it and compare the positions of two records.
    std::string logged() {
        // Diagnostic records are queued, so without waiting for the flush the newest ones could be
        // missing from the text.
        HIDDiagnosticsLog::shared().flushAndWait();
        std::string all;
        for (const auto& r : capture.records()) all += r.message + "\n";
        return all;
    }

    nw::test::TempDefaults defaults;
    // Captures from the moment the fixture is constructed, so a case can search everything its
    // launch has logged.
    platform::LogCapture capture;
};

// A delegate with a registered overlay controller over its own event system.
struct WithOverlay {
    // The member initialisers have run by now, so both the delegate and the overlay exist. The
    // view is loaded here because the gate flags and windows are used right after.
    WithOverlay() {
        delegate->overlayViewController = overlay;
        (void)overlay->view();
    }
    // Declared first because the overlay is given its address: members are initialised in this
    // order and destroyed in reverse, so the event system outlives the overlay.
    platform::EventSystem events;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
    std::shared_ptr<OverlayViewController> overlay =
        std::make_shared<OverlayViewController>(&AppCoordinator::shared(), &events);
};

}  // namespace

// ---- the three launch modes ------------------------------------------------------------------

TEST_F(AppDelegateTest, SeizeTestRunsAloneWithoutLoadingTheSettings) {
    auto& d = UserDefaults::standard();
    d.setBool(kCoreHIDSeizeTestKey, true);
    // Stored as on while the store below is set to off: the store still being off after the launch
    // proves that the stored settings were not read.
    d.setBool("powerEnabled", true);
    // The store and the shortcuts are the process's own: what an earlier case loaded or registered
    // stays. The store starts from a known value here; the shortcuts can only be judged when no
    // earlier case registered them.
    AppCoordinator::shared().settings.setPowerEnabled(false);
    const bool shortcutsRegisteredBefore = platform::Shortcuts::shared().hasHandlers("togglePower");
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    EXPECT_EQ(delegate.launchMode(), AppDelegate::LaunchMode::seizeTest);
    EXPECT_FALSE(delegate.coordinator.settings.powerEnabled());  // nothing loaded
    EXPECT_EQ(delegate.mainUIStarts(), 0);
    EXPECT_EQ(delegate.v4WindowController, nullptr);
    if (!shortcutsRegisteredBefore) {
        EXPECT_FALSE(platform::Shortcuts::shared().hasHandlers("togglePower"));
    }
    // The migration of older preferences leaves this mark when it has run, so its absence shows
    // that the launch turned off before that step.
    EXPECT_FALSE(d.contains("prefsMigratedFromNibwise3_v1"));
    EXPECT_NE(logged().find("Seize-Test"), std::string::npos);
}

TEST_F(AppDelegateTest, StandaloneProxyLoadsTheSettingsAndStartsNoUserInterface) {
    auto& d = UserDefaults::standard();
    // Both keys are needed for this mode: the virtual device and the standalone switch.
    d.setBool(kUseHIDVirtualDeviceKey, true);
    d.setBool(kCoreHIDProxyStandaloneKey, true);
    d.setBool("powerEnabled", true);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    EXPECT_EQ(delegate.launchMode(), AppDelegate::LaunchMode::standaloneProxy);
    EXPECT_TRUE(delegate.coordinator.settings.powerEnabled());
    // Unlike the seize test, this mode does migrate and load the settings, because the proxy works
    // from them without any window.
    EXPECT_TRUE(d.boolForKey("prefsMigratedFromNibwise3_v1"));
    EXPECT_EQ(delegate.mainUIStarts(), 0);
    EXPECT_EQ(delegate.v4WindowController, nullptr);
    EXPECT_TRUE(delegate.coreHID().proxyStandalone);
    const auto log = logged();
    EXPECT_NE(log.find("[CoreHID] Standalone-Proxy — UI/EventTap/V4-Pipeline übersprungen"), std::string::npos);
    // The line reports the configuration the proxy starts with; power=1 is the stored value set
    // above, so it was already loaded when the line was written.
    EXPECT_NE(log.find("slots=nil pressureMap=0 modulation=nil power=1 deactivateOnEraser=0"), std::string::npos);
    // The settings are loaded before the virtual device is started.
    EXPECT_LT(log.find("Standalone-Konfiguration"), log.find("[CoreHID] Config (pref)"));
}

TEST_F(AppDelegateTest, StandaloneWithoutProxyFallsBackToTheNormalStart) {
    auto& d = UserDefaults::standard();
    d.setBool(kUseHIDVirtualDeviceKey, true);
    // The proxy has to be switched off explicitly. The case before leaves this key unset and still
    // gets the standalone mode, so an absent key counts as on.
    d.setBool(kCoreHIDProxyKey, false);
    d.setBool(kCoreHIDProxyStandaloneKey, true);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    EXPECT_EQ(delegate.launchMode(), AppDelegate::LaunchMode::normal);
    EXPECT_EQ(delegate.mainUIStarts(), 1);
    ASSERT_NE(delegate.v4WindowController, nullptr);
    // The coordinator holds the panel's controller weakly and the delegate owns it, so the two
    // pointers must be the same object.
    EXPECT_EQ(delegate.coordinator.v4PanelController.lock(), delegate.v4WindowController);
    EXPECT_NE(logged().find("COREHID_PROXY_STANDALONE gesetzt, aber CoreHID/Proxy nicht aktiv — normaler UI-Start"),
              std::string::npos);
}

TEST_F(AppDelegateTest, NormalStartTurnsTheTapOnOnlyWithThePower) {
    for (const bool power : {false, true}) {
        // Each round has its own defaults, so nothing the first launch stored reaches the second.
        nw::test::TempDefaults scoped;
        UserDefaults::standard().setBool("powerEnabled", power);
        WithOverlay w;
        // Both copies of the tap flag are turned off first. Without this the fixture's initial
        // value could pass for a tap that the launch switched on.
        w.overlay->gateFlags().setTapEnabled(false);
        ProxyGateState::shared().setFlag(&ProxyGateState::tapEnabled, false);
        w.delegate->applicationDidFinishLaunching();
        EXPECT_EQ(w.delegate->launchMode(), AppDelegate::LaunchMode::normal);
        EXPECT_EQ(w.overlay->gateFlags().tapEnabled(), power) << power;
        EXPECT_EQ(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled), power) << power;
    }
}

// The older bar comes up with the keyboard: the pen passes unfiltered while it has it, and is
// filtered with the power on once the user has gone back to the drawing program.
TEST_F(AppDelegateTest, AStartWithTheOlderBarLeavesThePenUnfilteredWhileTheBarHasTheKeyboard) {
    UserDefaults::standard().setBool("powerEnabled", true);
    UserDefaults::standard().setBool("legacyMenuBar", true);
    WithOverlay w;
    // The bar finds the overlay through the application's delegate. The shortcuts manager, made
    // once for the process, would keep this case's delegate (and its overlay) for the cases after.
    (void)ShortcutsManager::shared();
    AppDelegate::setApplicationDelegate(w.delegate);
    w.delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(w.delegate->legacyMenuBar && w.delegate->legacyMenuBar->window);
    auto& bar = *w.delegate->legacyMenuBar->window;
    // The rest depends on this: the tap is off because the bar is the key window, not because the
    // launch left it off.
    ASSERT_TRUE(bar.isKeyWindow());
    EXPECT_FALSE(w.overlay->gateFlags().tapEnabled());
    EXPECT_FALSE(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled));
    platform::Window drawing(platform::Rect(100, 100, 300, 200), platform::WindowStyle::titled);
    // Making another window key takes the keyboard from the bar, and its resigning sets the tap
    // from the power, which is on.
    drawing.makeKeyWindow();
    EXPECT_TRUE(w.overlay->gateFlags().tapEnabled());
    EXPECT_TRUE(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled));
    // The program's windows and the bar go with the case (a panel left on the screen, or an
    // overlay kept by the bar, would take later cases' strokes).
    bar.orderOut();
    if (auto* panel = w.delegate->v4WindowController->window()) panel->orderOut();
    w.delegate->legacyMenuBar.reset();
    w.delegate->menuViewController.reset();
    AppDelegate::setApplicationDelegate(nullptr);
    // Blocks still queued for these windows run now, while the delegate and the overlay exist, and
    // not in the middle of a later case.
    platform::MainQueue::drain();
}

// A settings file that cannot be read is set aside as the domain loads, long before anything
// shows: the start tells the user once the panel is there, saying which file and where it went.
TEST_F(AppDelegateTest, ASettingsFileSetAsideAtLoadingIsToldInAnAlert) {
    std::vector<std::pair<std::string, std::string>> alerts;
    // The responder answers in place of a user, so the alert returns at once and its texts can be
    // compared afterwards.
    platform::Alert::setTestResponder([&](const platform::Alert& a) {
        alerts.emplace_back(a.messageText(), a.informativeText());
        EXPECT_TRUE(a.activatesApplication()) << "shown behind the program in use";
        return platform::kAlertFirstButton;
    });
    // The content begins like a binary property list and then breaks off into plain text, so it is
    // recognised by its start but cannot be parsed.
    defaults.writeDomainFile(UserDefaults::kStandardDomain, "bplist00 not a property list");
    const std::string file = defaults.domainFile(UserDefaults::kStandardDomain);
    WithOverlay w;
    w.delegate->applicationDidFinishLaunching();
    // The launch only queues the alert; it is shown when the main queue runs.
    EXPECT_TRUE(alerts.empty()) << "told once the panel shows, not during the launch";
    platform::MainQueue::drain();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Your settings could not be read");
    // The files' paths are set apart from the sentence.
    EXPECT_NE(alerts[0].second.find("The settings file " + platform::isolatedName(file) + " could not be read ("),
              std::string::npos)
        << alerts[0].second;
    // The name of the kept copy is the old path with .corrupt- and a varying ending, so the
    // comparison stops before the ending. The character before the path opens a Unicode isolate,
    // which keeps the name's text direction from affecting the sentence.
    EXPECT_NE(alerts[0].second.find("It was kept as \u2068" + file + ".corrupt-"), std::string::npos) << alerts[0].second;
    // Taking the list also empties it, so the alert's own taking is what leaves nothing here.
    EXPECT_TRUE(UserDefaults::takeSetAsideFiles().empty()) << "told once";

    // A later start with a readable file says nothing.
    alerts.clear();
    WithOverlay again;
    again.delegate->applicationDidFinishLaunching();
    platform::MainQueue::drain();
    EXPECT_TRUE(alerts.empty());
    platform::Alert::setTestResponder({});
}

// ---- default shortcuts ------------------------------------------------------------------------

TEST_F(AppDelegateTest, DefaultShortcutsFollowTheirVersionAndNeverReplaceTheUsers) {
    using platform::KeyCombination;
    // The user's combination differs from both defaults, so the table can tell a kept choice from
    // an installed one.
    const KeyCombination power{4, 0x1A0000}, hiding{4, 0x1C0000}, users{12, 0x100000};
    // An absent version counts as 0 and gets both shortcuts. From version 1 only toggleHiding is
    // new, so a togglePower that is missing by then stays missing. A version higher than the
    // current 2 installs nothing and is not lowered.
    const struct {
        std::optional<std::int64_t> version;
        bool userHasPower;
        std::optional<KeyCombination> expectPower;
        std::optional<KeyCombination> expectHiding;
        std::int64_t expectVersion;
    } cases[] = {
        {std::nullopt, false, power, hiding, 2},
        {0, false, power, hiding, 2},
        {std::nullopt, true, users, hiding, 2},
        {1, false, std::nullopt, hiding, 2},
        {2, false, std::nullopt, std::nullopt, 2},
        {5, false, std::nullopt, std::nullopt, 5},
    };
    for (const auto& c : cases) {
        nw::test::TempDefaults scoped;
        auto& d = UserDefaults::standard();
        platform::EventSystem events;
        // A separate shortcuts object over this round's defaults leaves the process's shared
        // shortcuts alone.
        platform::Shortcuts shortcuts(events, d);
        if (c.version) d.setInteger("shortcutDefaultsVersion", *c.version);
        // Set before the installation, as by a user who chose a shortcut before the defaults
        // existed; togglePower must then keep it while toggleHiding is still added.
        if (c.userHasPower) shortcuts.setCombination("togglePower", users.keyCode, users.modifiers);
        installDefaultShortcuts(d, shortcuts);
        const auto label = "version " + (c.version ? std::to_string(*c.version) : std::string("absent"));
        EXPECT_EQ(shortcuts.combination("togglePower"), c.expectPower) << label;
        EXPECT_EQ(shortcuts.combination("toggleHiding"), c.expectHiding) << label;
        EXPECT_EQ(d.integerForKey("shortcutDefaultsVersion"), c.expectVersion) << label;
    }
}

// ---- window and activation handlers -------------------------------------------------------------

TEST_F(AppDelegateTest, KeyWindowSwitchesTheTapOffAndResigningRestoresItFromThePower) {
    for (const bool power : {true, false}) {
        WithOverlay w;
        w.delegate->coordinator.settings.setPowerEnabled(power);
        platform::Window window(platform::Rect(100, 100, 300, 200), platform::WindowStyle::titled);

        // The tap is turned on even in the round without power, so that becoming key has something
        // to switch off.
        w.overlay->gateFlags().setTapEnabled(true);
        w.delegate->windowDidBecomeKey(window);
        EXPECT_FALSE(w.overlay->gateFlags().tapEnabled());
        EXPECT_FALSE(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled));

        platform::UIEvent::simulateMouseLocation(platform::Point(300, 200));
        // Resigning does two things: it takes the mouse position anew, turned from bottom-up to
        // top-down (900 - 200 = 700), and sets the tap from the power instead of simply turning it
        // on.
        w.delegate->windowDidResignKey(window);
        EXPECT_EQ(w.overlay->previousLocation, platform::Point(300, 900 - 200));  // from the first screen's top
        EXPECT_EQ(w.overlay->gateFlags().tapEnabled(), power);
        EXPECT_EQ(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled), power);

        // Here the window closes while it still has the keyboard and without resigning first, so
        // closing has to restore the tap by itself.
        w.delegate->windowDidBecomeKey(window);
        w.delegate->windowWillClose(window);
        EXPECT_EQ(w.overlay->gateFlags().tapEnabled(), power);
        EXPECT_EQ(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled), power);
    }
}

TEST_F(AppDelegateTest, WindowHandlersDoNothingWithoutAnOverlay) {
    AppDelegate delegate;
    platform::Window window(platform::Rect(0, 0, 10, 10), platform::WindowStyle::titled);
    delegate.windowDidBecomeKey(window);
    delegate.windowDidResignKey(window);
    delegate.windowWillClose(window);
    // Becoming key normally turns this flag off. It still has the fixture's value, so without an
    // overlay the handlers leave the proxy state alone as well.
    EXPECT_TRUE(ProxyGateState::shared().flag(&ProxyGateState::tapEnabled));
}

// Resigning is tried before becoming active, which leaves the shared coordinator marked as active
// for later cases.
TEST_F(AppDelegateTest, ActivationIsMirroredInTheCoordinator) {
    AppDelegate delegate;
    delegate.applicationDidResignActive();
    EXPECT_FALSE(delegate.applicationsIsActive);
    EXPECT_FALSE(delegate.coordinator.applicationsIsActive);
    delegate.applicationDidBecomeActive();
    EXPECT_TRUE(delegate.applicationsIsActive);
    EXPECT_TRUE(delegate.coordinator.applicationsIsActive);
}

// ---- preset documents ---------------------------------------------------------------------------

TEST_F(AppDelegateTest, OpeningAPresetDocumentAddsItsPresetsAfterTheStoredOnesAndSaysHowMany) {
    std::vector<std::pair<std::string, std::string>> alerts;
    platform::Alert::setTestResponder([&](const platform::Alert& a) {
        alerts.emplace_back(a.messageText(), a.informativeText());
        EXPECT_TRUE(a.activatesApplication()) << "shown behind the program in use";
        return platform::kAlertFirstButton;
    });
    auto& d = UserDefaults::standard();
    PresetDataList stored;
    stored.push_back(std::make_shared<PresetData>("Inking steady", platform::Uuid::random(), nullptr));
    stored.push_back(std::make_shared<PresetData>("Keep", platform::Uuid::random(), nullptr));
    d.set("presets", platform::PropertyList(archivePresetList(stored)));
    // The raw bytes are kept, so that a refused document can be shown to leave the list exactly as
    // it was and not merely with equal titles.
    const auto before = d.dataForKey("presets");

    const fs::path dir = fs::path(defaults.configHome());
    const fs::path broken = dir / "broken.nwv3";
    std::ofstream(broken) << "not an archive";
    AppDelegate delegate;
    // Refused documents are named in an alert with the reason (a failing disk: EIO), and nothing
    // is added.
    EXPECT_FALSE(delegate.openPresetDocument(broken.string()));
    EXPECT_FALSE(delegate.openPresetDocument((dir / "missing.nwv3").string()));
    // This path can be opened, but reading it from the start fails, so the error arises while
    // reading. The missing file above fails at opening instead.
    EXPECT_FALSE(delegate.openPresetDocument("/proc/self/mem"));
    EXPECT_TRUE(delegate.applicationOpenFile(broken.string()));  // the request is still taken
    EXPECT_EQ(d.dataForKey("presets"), before);
    EXPECT_NE(logged().find("[PresetManager] Preset-Dokument nicht geöffnet"), std::string::npos);
    // One alert for each of the four requests, the one made through applicationOpenFile included.
    ASSERT_EQ(alerts.size(), 4u);
    for (const auto& [message, informative] : alerts) EXPECT_EQ(message, "Preset document not opened");
    // A search that may only match at position 0 tests the beginning of the text. Only the file's
    // name appears, without its folder, and it stands between the marks that open and close an
    // isolate.
    EXPECT_EQ(alerts[0].second.rfind("\"\u2068broken.nwv3\u2069\" was not opened: ", 0), 0u) << alerts[0].second;
    EXPECT_EQ(alerts[1].second, "\"\u2068missing.nwv3\u2069\" was not opened: No such file or directory. No presets "
                                "were added; the stored presets are unchanged.");
    EXPECT_EQ(alerts[2].second, "\"\u2068mem\u2069\" was not opened: Input/output error. No presets were added; the "
                                "stored presets are unchanged.");
    alerts.clear();

    PresetDataList document;
    document.push_back(std::make_shared<PresetData>("One", platform::Uuid::random(), nullptr));
    const auto bytes = archivePresetList(document);
    const fs::path good = dir / "good.nwv4";
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_TRUE(delegate.openPresetDocument(good.string()));
    // The list is read back from the defaults and not from the delegate, so this proves that the
    // addition was stored.
    const auto after = unarchivePresetList(*d.dataForKey("presets"));
    ASSERT_TRUE(after);
    std::vector<std::optional<std::string>> titles;
    for (const auto& p : *after) titles.push_back(p->title);
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{"Inking steady", "Keep", "One"}));
    EXPECT_NE(logged().find("geöffnet: 1 Presets an die Preset-Liste der Menüleiste angehängt"), std::string::npos)
        << logged();
    ASSERT_EQ(alerts.size(), 1u);
    // One preset gives the singular wording.
    EXPECT_EQ(alerts[0].first, "1 preset added");
    EXPECT_NE(alerts[0].second.find("good.nwv4"), std::string::npos) << alerts[0].second;
    platform::Alert::setTestResponder({});
}

// A document's file name quoted in its alerts (added, not opened) is set apart from the sentence: a
// right-to-left override in it turns its own letters only, never the words after it.
TEST_F(AppDelegateTest, ADocumentsNameInItsAlertsTurnsNothingAfterIt) {
    std::vector<std::string> texts;
    platform::Alert::setTestResponder([&](const platform::Alert& a) {
        texts.push_back(a.informativeText());
        // The second button is OK while the older bar is hidden, so opening the document does not
        // bring up a window in this case.
        return platform::kAlertSecondButton;
    });
    PresetDataList document;
    document.push_back(std::make_shared<PresetData>("One", platform::Uuid::random(), nullptr));
    const auto bytes = archivePresetList(document);
    const fs::path dir = fs::path(defaults.configHome());
    // U+202E turns the text after it from right to left until something closes it. In the alert
    // only the isolate around the name can do that before the sentence goes on.
    const std::string good = "Mine \u202Eabc.nwv4", broken = "Old \u202Exyz.nwv3";
    std::ofstream(dir / good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::ofstream(dir / broken) << "not an archive";
    AppDelegate delegate;
    EXPECT_TRUE(delegate.openPresetDocument((dir / good).string()));
    EXPECT_FALSE(delegate.openPresetDocument((dir / broken).string()));
    // The alerts come in the order of the calls: the added document first, the refused one second.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(test::nameSetApart(texts[0], good)) << "added";
    EXPECT_TRUE(test::nameSetApart(texts[1], broken)) << "not opened";
    platform::Alert::setTestResponder({});
}

// The alert says where a document's presets went (the older bar's list, not the panel's) and, where
// the older bar is hidden, shows it by its first button (for this and every later start).
TEST_F(AppDelegateTest, TheDocumentAlertSaysWhereThePresetsWentAndShowsTheHiddenBar) {
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> buttons;
    platform::Alert::setTestResponder([&](const platform::Alert& a) {
        texts.push_back(a.informativeText());
        buttons.push_back(a.buttons());
        // The first button has two meanings here: while the bar is hidden it shows the bar, and
        // once the bar is visible it is OK.
        return platform::kAlertFirstButton;
    });
    PresetDataList document;
    document.push_back(std::make_shared<PresetData>("One", platform::Uuid::random(), nullptr));
    const auto bytes = archivePresetList(document);
    const fs::path path = fs::path(defaults.configHome()) / "mine.nwv3";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    AppDelegate delegate;
    EXPECT_TRUE(delegate.openPresetDocument(path.string()));
    // The delegate was never launched, so the bar did not exist before; the button's handler has
    // to create it as well as show it.
    ASSERT_TRUE(delegate.legacyMenuBar && delegate.legacyMenuBar->window) << "the alert's button showed no bar";
    EXPECT_TRUE(delegate.legacyMenuBar->window->isVisible());
    // The choice is stored under the key that a launch reads, which is what makes the bar appear
    // at later starts.
    EXPECT_TRUE(UserDefaults::standard().boolForKey("legacyMenuBar"));
    // The same document is opened again, now with the bar visible, so the button for showing it is
    // no longer offered.
    EXPECT_TRUE(delegate.openPresetDocument(path.string()));
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& text : texts) EXPECT_NE(text.find("older menu bar's preset list"), std::string::npos) << text;
    EXPECT_EQ(buttons[0], (std::vector<std::string>{kShowOlderBarButton, "OK"})) << "hidden bar: " << texts[0];
    EXPECT_EQ(buttons[1], (std::vector<std::string>{"OK"})) << "bar shown: " << texts[1];
    EXPECT_NE(texts[1].find("presets button"), std::string::npos) << texts[1];
    // The bar is taken off the screen by hand, because this case has no launch or termination that
    // would do it.
    delegate.legacyMenuBar->window->orderOut();
    platform::Alert::setTestResponder({});
}

// Answered by its second button, the alert leaves the bar hidden.
TEST_F(AppDelegateTest, TheDocumentAlertsOKLeavesTheBarHidden) {
    platform::Alert::setTestResponder([](const platform::Alert&) { return platform::kAlertSecondButton; });
    PresetDataList document{std::make_shared<PresetData>("One", platform::Uuid::random(), nullptr)};
    const auto bytes = archivePresetList(document);
    const fs::path path = fs::path(defaults.configHome()) / "mine.nwv3";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    AppDelegate delegate;
    EXPECT_TRUE(delegate.openPresetDocument(path.string()));
    // The bar may never have been made, may have no window or may be hidden; each of these counts
    // as not shown.
    EXPECT_FALSE(delegate.legacyMenuBar && delegate.legacyMenuBar->window && delegate.legacyMenuBar->window->isVisible());
    EXPECT_FALSE(UserDefaults::standard().boolForKey("legacyMenuBar"));
    platform::Alert::setTestResponder({});
}

// A stored older list the reader refuses (one preset longer than a list holds) is not "kept": it
// is set aside as documents that import again, and the alert says so and where.
TEST_F(AppDelegateTest, ADocumentOpenedOverAnUnreadableStoredListSaysThatListWasSetAside) {
    // The set-aside documents are written below the data folder, so it is replaced by a temporary
    // one for this case.
    test::TempDataHome data;
    std::vector<std::pair<std::string, std::string>> alerts;
    platform::Alert::setTestResponder([&](const platform::Alert& a) {
        alerts.emplace_back(a.messageText(), a.informativeText());
        EXPECT_TRUE(a.activatesApplication()) << "shown behind the program in use";
        return platform::kAlertFirstButton;
    });
    PresetDataList tooMany;
    // The loop includes the limit itself, which makes one preset more than the reader accepts.
    for (std::size_t i = 0; i <= kMaxPresetRecords; ++i)
        tooMany.push_back(std::make_shared<PresetData>("Old " + std::to_string(i), platform::Uuid::random(), nullptr));
    auto& d = UserDefaults::standard();
    // Archiving does not enforce the limit, so this stores a well-formed list that is refused only
    // when it is read.
    d.set("presets", platform::PropertyList(archivePresetList(tooMany)));

    PresetDataList document{std::make_shared<PresetData>("One", platform::Uuid::random(), nullptr)};
    const auto bytes = archivePresetList(document);
    const fs::path good = fs::path(defaults.configHome()) / "good.nwv4";
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    AppDelegate delegate;
    ASSERT_TRUE(delegate.openPresetDocument(good.string()));
    const auto after = unarchivePresetList(*d.dataForKey("presets"));
    // The unreadable list contributes nothing to the new one, which holds just the document's
    // single preset.
    ASSERT_TRUE(after && after->size() == 1u);
    ASSERT_EQ(alerts.size(), 1u);
    const std::string& text = alerts[0].second;
    EXPECT_EQ(text.find("were kept"), std::string::npos) << text;
    EXPECT_NE(text.find("menu bar's stored preset list could not be read"), std::string::npos) << text;
    // 5001 presets are one more than fit in a document that can be read again, so they are divided
    // between two files.
    EXPECT_NE(text.find("5001 presets were saved as 2 files in " + (data.path() / "Nibwise" / "Set-Aside Presets").string()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("now make up the older menu bar's preset list"), std::string::npos) << text;
    EXPECT_NE(logged().find("beiseitegelegt"), std::string::npos) << logged();
    platform::Alert::setTestResponder({});
}

// ---- appearance, login item and launcher handshake ------------------------------------------------

TEST_F(AppDelegateTest, SkinModeSetsTheAppearance) {
    AppDelegate delegate;
    auto& workspace = platform::Workspace::shared();
    // The order of the rows matters: 0 comes after the light appearance and must remove that
    // override. Numbers without a meaning, here 3 and -1, also give no override, so the system's
    // appearance applies.
    const struct {
        std::int64_t skin;
        std::optional<platform::Appearance> expected;
    } cases[] = {{1, platform::Appearance::Dark}, {2, platform::Appearance::Light},
                 {0, std::nullopt},              {3, std::nullopt},
                 {-1, std::nullopt}};
    for (const auto& c : cases) {
        delegate.applyAppearance(c.skin);
        EXPECT_EQ(workspace.appearanceOverride(), c.expected) << c.skin;
    }
}

TEST_F(AppDelegateTest, LoginItemFollowsTheSettingAndARunningLauncherIsToldToQuit) {
    const fs::path proc = fs::path(defaults.configHome()) / "proc";
    auto& workspace = platform::Workspace::shared();
    // Running programs are looked up under this root, so the case can invent a launcher process
    // without starting one.
    workspace.setProcRootForTesting(proc.string());
    // Installed: the launcher beside the program.
    const fs::path bin = fs::path(defaults.configHome()) / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "nwlauncher") << "#!/bin/sh\n";
    // The launcher is a real file with its execute permission set, so that it can be found as an
    // installed program.
    fs::permissions(bin / "nwlauncher", fs::perms::owner_all);
    const platform::BundleInfo previousBundle = platform::Bundle::main();
    platform::Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", (bin / "nibwise").string()});
    std::vector<std::string> objects;
    auto observer = platform::DistributedNotificationCenter::shared().addObserver(
        "killLauncher", "", [&](const platform::DistributedNotification& n) { objects.push_back(n.object); });

    // An absent setting means the login item is off. The launcher is told to quit only in the row
    // where it is running, and exactly once.
    const struct {
        std::optional<bool> launchOnStartup;
        bool launcherRuns;
        bool expectEnabled;
        std::size_t expectPosts;
    } cases[] = {{std::nullopt, false, false, 0}, {true, false, true, 0}, {false, true, false, 1}};
    for (const auto& c : cases) {
        fs::remove_all(proc);
        // A process is a numbered folder whose comm file holds the program's name and a line
        // break, as in the system's own /proc.
        fs::create_directories(proc / "77");
        std::ofstream(proc / "77" / "comm") << (c.launcherRuns ? "nwlauncher\n" : "bash\n");
        auto& d = UserDefaults::standard();
        if (c.launchOnStartup)
            d.setBool("launchOnStartup", *c.launchOnStartup);
        else
            d.removeObjectForKey("launchOnStartup");
        // The login item starts out as the opposite of what is expected, so the call itself must
        // have changed it.
        workspace.setLoginItemEnabled(AppDelegate::kLauncherBundleIdentifier, !c.expectEnabled);
        objects.clear();

        AppDelegate delegate;
        delegate.quitRunningLauncher();
        // Waits up to two seconds for the expected notifications. With none expected the wait ends
        // at once, and draining the queue then lets an unwanted one that is already queued come in
        // before the exact count.
        platform::RunLoop::runUntil([&] { return objects.size() >= c.expectPosts; }, 2.0);
        platform::MainQueue::drain();
        EXPECT_EQ(workspace.isLoginItemEnabled(AppDelegate::kLauncherBundleIdentifier), c.expectEnabled);
        ASSERT_EQ(objects.size(), c.expectPosts);
        if (c.expectPosts) {
            EXPECT_EQ(objects[0], "com.quorvale.NibwiseV4");
        }
    }
    // The process root and the main bundle are global, so both are put back for the cases that
    // follow.
    workspace.setProcRootForTesting("/proc");
    platform::Bundle::setMain(previousBundle);
}

// ---- termination ------------------------------------------------------------------------------

TEST_F(AppDelegateTest, TerminationWritesKeptAndRunningRecordingsMarksItselfAndFlushesTheLog) {
    // A recording stopped while its folder could not be made lives only in memory.
    nw::test::TempDataHome data;
    fs::create_directories(data.path() / "Nibwise");
    { std::ofstream(data.recordings()) << "in the way"; }
    auto& recorder = RecordingEngine::shared();
    recorder.startRecording(RecordMode::session);
    recorder.beginStroke(0);
    recorder.appendSample({10, 10, 11, 11, 0.5, 0, 0, 0}, 0);
    recorder.endStroke();
    // The failed write is expected: it keeps the session in memory, where the termination has to
    // find it.
    ASSERT_EQ(recorder.stopRecordingAndSave().status, StopRecordingResult::Status::WriteFailed);
    // Another, stopped from the panel just before the end: its file is written on the recorder's
    // thread, whose outcome never comes back through the main loop, which has ended.
    recorder.startRecording(RecordMode::stroke);
    recorder.beginStroke(0);
    recorder.appendSample({20, 20, 21, 21, 0.5, 0, 0, 0}, 0);
    recorder.endStroke();
    recorder.stopRecordingAndSaveInBackground();
    // The obstacle goes only after the background save was started, so that save may meet it or
    // not. Either way the termination must leave its file behind.
    fs::remove(data.recordings());
    // A third still running when the program ends, its stroke open.
    recorder.startRecording(RecordMode::session);
    recorder.beginStroke(0);
    recorder.appendSample({30, 30, 31, 31, 0.5, 0, 0, 0}, 0);

    AppDelegate delegate;
    appLog("[App] letzte Zeile");
    delegate.applicationWillTerminate();
    EXPECT_TRUE(delegate.appIsTerminating);
    // No main loop runs after the call, so the background save has to be finished by the time the
    // termination returns.
    EXPECT_FALSE(recorder.isSaving());
    EXPECT_TRUE(recorder.unsavedSessions().empty());
    EXPECT_FALSE(recorder.isRecording);
    // The three files are the session kept in memory, the one saved in the background and the one
    // cut off during its stroke.
    EXPECT_EQ(RecordingEngine::listRecordings().size(), 3u);
    // Everything queued before the flush has reached the log.
    bool seen = false;
    for (const auto& r : capture.records()) seen = seen || r.message == "[App] letzte Zeile";
    EXPECT_TRUE(seen);
}

TEST_F(AppDelegateTest, AnAbruptEndKeepsTheRunningRecordingOnce) {
    nw::test::TempDataHome data;
    auto& recorder = RecordingEngine::shared();
    recorder.startRecording(RecordMode::stroke);
    recorder.beginStroke(0);
    recorder.appendSample({40, 40, 41, 41, 0.5, 0, 0, 0}, 0);
    // Counting starts after the recording has begun, so only announcements made by the ending
    // itself would show.
    int announced = 0;
    auto observer = platform::NotificationCenter::shared().addObserver(
        RecordingEngine::didChangeNotification, {}, nullptr, [&](const platform::Notification&) { ++announced; });
    AppDelegate delegate;
    delegate.applicationWillEndAbruptly();
    EXPECT_TRUE(delegate.appIsTerminating);
    EXPECT_FALSE(recorder.isRecording);
    EXPECT_EQ(RecordingEngine::listRecordings().size(), 1u);
    // The windows went with the X server: no view is told to draw the change.
    EXPECT_EQ(announced, 0);
    // The recorder is shared by the process, so its announcements are turned on again before it is
    // used further.
    recorder.announcesChanges = true;
    // Once: a recording begun after it (or the quit's own end afterwards) is not the abrupt end's.
    recorder.startRecording(RecordMode::stroke);
    delegate.applicationWillEndAbruptly();
    // The second call leaves the new recording running: the delegate has already done its abrupt
    // end and does not repeat it.
    EXPECT_TRUE(recorder.isRecording);
    // Stops the recording on the shared recorder, so that it does not run on into the next case.
    recorder.stopRecordingAndSave();
}

// ---- driver process queries ---------------------------------------------------------------------

TEST_F(AppDelegateTest, DriverQueriesRunPgrepAndPsWithArgumentVectors) {
    nw::test::FakeProcessRunner runner;
    platform::ScopedProcessRunnerOverride use(runner);
    AppDelegate delegate;

    EXPECT_EQ(delegate.wacomDriverPID(), std::nullopt);  // pgrep prints nothing
    EXPECT_EQ(delegate.wacomDriverProcessAge(), std::nullopt);
    // Each query runs pgrep once. The age needs a process number first, and without one ps is not
    // started.
    EXPECT_TRUE(runner.calls(nw::test::FakeProcessRunner::Kind::Run).size() == 2);  // ps never ran
    for (const auto& call : runner.calls()) {
        EXPECT_EQ(call.path, "/usr/bin/pgrep");
    }

    // Two processes match, and the first number printed, 412, is the one used.
    runner.onRun("/usr/bin/pgrep", [](const auto&) { return nw::test::FakeProcessRunner::exited(0, "412\n519\n"); });
    runner.onRun("/bin/ps", [](const auto&) { return nw::test::FakeProcessRunner::exited(0, "  01-02:03:04\n"); });
    EXPECT_EQ(delegate.wacomDriverPID(), 412);
    // The elapsed time reads as days-hours:minutes:seconds with leading blanks ignored: 86400 + 2
    // × 3600 + 3 × 60 + 4 = 93784 seconds.
    EXPECT_EQ(delegate.wacomDriverProcessAge(), 93784.0);
    const auto calls = runner.calls();
    ASSERT_GE(calls.size(), 2u);
    // Only the user's own driver process counts.
    EXPECT_EQ(calls[calls.size() - 2].arguments,
              (std::vector<std::string>{"-U", std::to_string(::getuid()), "-x", "WacomTabletDriver"}));
    EXPECT_EQ(calls.back().path, "/bin/ps");
    EXPECT_EQ(calls.back().arguments, (std::vector<std::string>{"-o", "etime=", "-p", "412"}));

    // A pgrep that cannot be started gives the same answer as one that finds nothing, so a caller
    // sees no driver in both cases.
    runner.onRun("/usr/bin/pgrep", [](const auto&) { return nw::test::FakeProcessRunner::failedToStart(); });
    EXPECT_EQ(delegate.wacomDriverPID(), std::nullopt);
}
