#include "startup/AppDelegate.h"

#include <QCoreApplication>
#include <filesystem>

#include "app/AppCoordinator.h"
#include "app/AppProxyHost.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "app/PresetDocumentReports.h"
#include "app/ScreenManager.h"
#include "app/SettingsMigration.h"
#include "hid/WacomDriverProcess.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/TabletDriverControl.h"
#include "legacy/LegacyMenuBar.h"
#include "panel/main/PanelHost.h"
#include "panel/main/PanelSectionViews.h"
#include "panel/main/V4PanelWindowController.h"
#include "panel/presets/PresetsSectionView.h"
#include "panel/sections/SectionRegistration.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Process.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/input/EventSystem.h"
#include "platform/input/InputBackend.h"
#include "platform/input/Shortcuts.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/Updater.h"
#include "presets/PresetManager.h"
#include "preferences/DefaultShortcuts.h"
#include "preferences/LegacyShortcutMigration.h"
#include "preferences/ShortcutsManager.h"
#include "preferences/V4PrefsWindowController.h"
#include "recording/RecordingEngine.h"

namespace nw {

using platform::UserDefaults;

void appLog(const std::string& text) { HIDDiagnosticsLog::shared().log(text, true); }

namespace {

std::string ownBundleIdentifier() {
    const auto id = platform::Bundle::main().identifier;
    return id.empty() ? AppDelegate::kBundleIdentifier : id;
}

// Settings files that could not be read were set aside as their domains loaded, before the
// diagnostics log took lines and before anything showed: said now in the log and in an alert.
// One broken by another program while this one runs is met by the next save, which keeps the
// settings in memory: said as it happens.
void reportSetAsideSettings(const std::vector<UserDefaults::SetAsideFile>& files, bool whileRunning = false) {
    if (files.empty()) return;
    std::string informative;
    for (const auto& file : files) {
        // The standard error has had the line since the domain loaded; the log file gets it here.
        const std::string kept = whileRunning ? "the settings in memory stay" : "starting with an empty domain";
        HIDDiagnosticsLog::shared().log("[UserDefaults] Could not read domain " + file.domain + " from " + file.path +
                                            ": " + file.why +
                                            (file.keptAs.empty()
                                                 ? "; could not move it aside, " + kept + " and are not saved over it"
                                                 : "; kept it as " + file.keptAs + ", " + kept),
                                        false);
        // The files' paths, quoted in the sentence, set apart from it (a folder's name is the user's).
        const std::string keptAs = platform::isolatedName(file.keptAs);
        const std::string sentence =
            "The settings file " + platform::isolatedName(file.path) + " could not be read (" + file.why + "). " +
            (whileRunning
                 ? (file.keptAs.empty()
                        ? "It could not be moved aside and stays as it is; Nibwise keeps its settings but will not "
                          "save over it, so changes made now are not kept."
                        : "It was kept as " + keptAs + ", and the settings Nibwise holds were saved in its place.")
                 : (file.keptAs.empty()
                        ? "It could not be moved aside and stays as it is; Nibwise started with default settings and "
                          "will not save over it, so changes made now are not kept."
                        : "It was kept as " + keptAs + ", and Nibwise started with default settings."));
        informative += (informative.empty() ? "" : "\n\n") + sentence;
    }
    platform::Alert alert;
    alert.setStyle(platform::AlertStyle::warning);
    alert.setMessageText(files.size() == 1 ? "Your settings could not be read" : "Some settings could not be read");
    alert.setInformativeText(informative);
    alert.addButton("OK");
    alert.setLevel(platform::WindowLevel::floating);
    // Told at the start, while the user may already be in another program.
    alert.setActivatesApplication(true);
    alert.runModal();
}

}  // namespace

AppDelegate::AppDelegate()
    : ApplicationHost(AppCoordinator::shared()),
      proxyHost_(std::make_unique<AppProxyHost>(coordinator)),
      coreHID_(std::make_unique<CoreHIDProxy>(*proxyHost_)) {}

AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::applicationDelegate() {
    return std::dynamic_pointer_cast<AppDelegate>(ApplicationHost::shared());
}

void AppDelegate::setApplicationDelegate(std::shared_ptr<AppDelegate> delegate) {
    ApplicationHost::setShared(std::move(delegate));
}

// ---- launch ---------------------------------------------------------------------------------

bool AppDelegate::seizeTestRequested() { return UserDefaults::standard().boolForKey(kCoreHIDSeizeTestKey); }

void AppDelegate::loadStoredSettings() {
    if (storedSettingsLoaded_) return;
    storedSettingsLoaded_ = true;
    migratePreferences();
    coordinator.settings.loadPersistedSettings();
    coordinator.algorithmState.syncFromSettings(coordinator.settings);
}

void AppDelegate::applicationDidFinishLaunching() {
    if (seizeTestRequested()) {
        launchMode_ = LaunchMode::seizeTest;
        runSeizeTestIfRequested();
        return;
    }

    const CoreHIDConfig config = loadCoreHIDConfig();
    if (config.standalone) {
        if (!config.enabled || !config.proxy) {
            appLog("[CoreHID] COREHID_PROXY_STANDALONE gesetzt, aber CoreHID/Proxy nicht aktiv — normaler UI-Start");
        } else {
            launchMode_ = LaunchMode::standaloneProxy;
            appLog("[CoreHID] Standalone-Proxy — UI/EventTap/V4-Pipeline übersprungen");
            loadStoredSettings();
            const auto& s = coordinator.settings;
            appLog(std::string("[CoreHID] Standalone-Konfiguration: slots=") + (s.v4SmoothingSlots() ? "set" : "nil") +
                   " pressureMap=" + (s.pressureMapEnabled() ? "1" : "0") +
                   " modulation=" + (s.v4ModulationConfig() ? "set" : "nil") +
                   " power=" + (s.powerEnabled() ? "1" : "0") +
                   " deactivateOnEraser=" + (s.deactivateOnEraser() ? "1" : "0"));
            startCoreHIDProxy();
            return;
        }
    }

    launchMode_ = LaunchMode::normal;
    loadStoredSettings();
    {
        char timing[160];
        std::snprintf(timing, sizeof timing,
                      "real (Geräterate-Uhr, Seed %.1f ms; 1€ dCutoff %.2f Hz, CatchUp-1D-Horizont log %.2f–%.0f s)",
                      5.5, 2.0 / 11.0, 0.15, 30.0);
        appLog(std::string("[Smoothing] dt-Modus der Filter: ") + timing);
    }
    coordinator.presets().migrateToCodable();
    coordinator.presets().migrateToEntries();
    // Told once the panel shows (and the presets set aside are written as documents).
    coordinator.presets().setAsideWhatCannotBeLoaded(reportSetAsidePresets);
    // "System" means the desktop's colour scheme, heard from its settings portal from now on.
    platform::Workspace::shared().followDesktopAppearance();
    applyAppearance(coordinator.settings.skinMode());
    quitRunningLauncher();
    // Before the panel's first listing, on the same thread: recordings an earlier run had to set
    // aside show with the others.
    RecordingEngine::takeBackSetAsideRecordingsInBackground();
    startMainUI();
    // Told once the panel shows.
    if (auto setAside = UserDefaults::takeSetAsideFiles(); !setAside.empty())
        platform::MainQueue::async([setAside = std::move(setAside)] { reportSetAsideSettings(setAside); });
    // From now on, as a save meets a file another program broke.
    settingsSetAsideObserver_ = platform::NotificationCenter::shared().addObserver(
        UserDefaults::kDidSetAsideFileNotification, {}, &platform::DispatchQueue::main(), [](const platform::Notification&) {
            reportSetAsideSettings(UserDefaults::takeSetAsideFiles(), true);
        });
    ScreenManager::shared().startObserving();
    // The updater starts with the program; its start closes the launch in the diagnostics log.
    const bool automatic = coordinator.updaterController().updater().automaticallyChecksForUpdates();
    appLog(automatic ? "[Update] Updater gestartet, automatische Prüfung an"
                     : "[Update] Updater gestartet, automatische Prüfung aus");
    startCoreHIDProxy();
}

void AppDelegate::startMainUI() {
    ++mainUIStarts_;
    installPanelHost();
    registerEditingSections();
    v4WindowController = std::make_shared<V4PanelWindowController>(&coordinator.settings);
    coordinator.v4PanelController = v4WindowController;
    v4WindowController->showWindow();
    // The pen is filtered with the power on before the older bar comes up: the bar takes the
    // keyboard as it shows, and lets the pen pass until the user goes back to the drawing program.
    if (coordinator.settings.powerEnabled())
        if (auto overlay = coordinator.overlay()) overlay_bridge::setEventTapEnabled(*overlay, true);
    if (UserDefaults::standard().boolForKey(kLegacyMenuBarKey)) showLegacyMenuBar();

    migrateLegacyShortcutsIfNeeded();
    installDefaultShortcuts(UserDefaults::standard(), platform::Shortcuts::shared());
    ShortcutsManager::shared().registerAllShortcuts();

    coordinator.applySettings();
}

void AppDelegate::showLegacyMenuBar() {
    if (!legacyMenuBar) {
        // The first time, the bar keeps off the panel shown beside it: off its frame now, and
        // once more off the frame it takes at its content's height.
        std::optional<platform::Rect> panel;
        const bool panelShown =
            v4WindowController && v4WindowController->window() && v4WindowController->window()->isVisible();
        if (panelShown) panel = v4WindowController->window()->frame();
        legacyMenuBar = std::make_shared<LegacyMenuBar>(makeLegacyMenuBar(nullptr, panel));
        // The panel, growing as sections open, stops at the bar's edge instead of being pushed
        // into it at the screen's edge.
        if (v4WindowController) {
            std::weak_ptr<LegacyMenuBar> shown = legacyMenuBar;
            v4WindowController->setKeepsClearOf([shown] {
                auto b = shown.lock();
                return b ? b->coveredParts() : std::vector<platform::Rect>{};
            });
        }
        if (panelShown) {
            std::weak_ptr<LegacyMenuBar> bar = legacyMenuBar;
            std::weak_ptr<V4PanelWindowController> controller = v4WindowController;
            v4WindowController->whenFittedToContent([bar, controller] {
                auto b = bar.lock();
                auto c = controller.lock();
                if (!b || !c || !c->window() || !c->window()->isVisible()) return;
                b->placeClearOf(c->window()->frame());
                // Where no place of the bar is clear of a panel as tall as the screen lets it be,
                // the panel keeps clear of the bar instead.
                c->scheduleSizeToFit();
            });
        }
        coordinator.presets().readLegacyListAhead();  // its presets popover then opens at once
    }
    legacyMenuBar->show();
}

// What the panel reaches of the rest of the program.
void AppDelegate::installPanelHost() {
    auto& host = PanelHost::shared();
    host.setEventTapEnabled = [](bool enabled) {
        auto overlay = AppCoordinator::shared().overlay();
        if (!overlay) return false;
        overlay_bridge::setEventTapEnabled(*overlay, enabled);
        return true;
    };
    host.overlayView = []() -> OverlayView* {
        auto overlay = AppCoordinator::shared().overlay();
        return overlay ? &overlay->overlayView() : nullptr;
    };
    host.applicationDidActivate = [](const platform::Notification& n) { updateAppSuspension(&n); };
    host.showPreferences = [] { V4PrefsWindowController::show(); };
    host.terminate = [] { QCoreApplication::exit(0); };
    host.setPerspectivePointPosition = [](PerspectiveToolType tool, int index, platform::Point position, bool live) {
        AppCoordinator::shared().setPerspectivePointPosition(tool, index, position, live);
    };
    host.setPerspectivePointState = [](PerspectiveToolType tool, int index, bool dragging, bool released) {
        AppCoordinator::shared().setPerspectivePointState(tool, index, dragging, released);
    };
    host.setFourPointHighlight = [](PerspectiveToolType tool, int index, bool highlighted) {
        AppCoordinator::shared().setFourPointHighlight(tool, index, highlighted);
    };
    PanelSectionViews::setBuilder(FeatureSection::presets, [](bool, SettingsStore&) -> QWidget* {
        return new PresetsSectionView();
    });
}

namespace {

// A recording still running when the program ends (quit, a signal, the session's end) is stopped
// and kept as the Record button's stop keeps it, an open stroke included: what was drawn is not
// lost with the process.
void keepRunningRecording() {
    auto& recorder = RecordingEngine::shared();
    if (!recorder.isRecording) return;
    const StopRecordingResult kept = recorder.stopRecordingAndSave();
    if (kept.saved())
        appLog("[App] Laufende Aufnahme beim Beenden gespeichert: " + kept.file.string());
    else if (kept.status == StopRecordingResult::Status::NothingRecorded)
        appLog("[App] Laufende Aufnahme beim Beenden beendet, nichts gezeichnet");
}

// The recorder's thread ends before anything static goes: a read is broken off, a recording's
// file being written is finished. Recordings whose file could not be written live only in memory:
// a last try, then a folder of their own, from which the next start takes them back.
void finishRecordings() {
    auto& recorder = RecordingEngine::shared();
    recorder.finishBackgroundWork();
    if (recorder.saveUnsavedSessions() > 0) recorder.setAsideUnsavedSessions();
}

}  // namespace

void AppDelegate::applicationWillTerminate() {
    appIsTerminating = true;
    // A replay or stamp cut off mid-stroke releases the button it holds down: the applications
    // are not left with a press that nothing ends.
    if (overlayViewController) overlay_bridge::overlayView(*overlayViewController).stopInjection();
    keepRunningRecording();
    teardownCoreHID();
    finishRecordings();
    HIDDiagnosticsLog::shared().flushAndWait();
}

void AppDelegate::applicationWillEndAbruptly() {
    if (appIsTerminating) return;
    appIsTerminating = true;
    appLog("[App] Das Programm endet ohne geordnetes Beenden (Verbindung zum X-Server verloren?)");
    // The windows are gone with the X server: nothing may be drawn or rebuilt on the way out.
    RecordingEngine::shared().announcesChanges = false;
    keepRunningRecording();
    finishRecordings();
    HIDDiagnosticsLog::shared().flushAndWait();
}

void AppDelegate::applicationDidBecomeActive() {
    applicationsIsActive = true;
    coordinator.applicationsIsActive = true;
}

void AppDelegate::applicationDidResignActive() {
    applicationsIsActive = false;
    coordinator.applicationsIsActive = false;
}

// ---- windows --------------------------------------------------------------------------------

void AppDelegate::windowDidBecomeKey(platform::Window&) {
    if (overlayViewController) overlay_bridge::setEventTapEnabled(*overlayViewController, false);
}

void AppDelegate::windowDidResignKey(platform::Window&) {
    if (!overlayViewController) return;
    const auto screens = platform::Screen::screens();
    const double firstHeight = screens.empty() ? 0 : screens.front()->frame().height();
    const auto mouse = platform::UIEvent::mouseLocation();
    overlay_bridge::setPreviousLocation(*overlayViewController, {mouse.x, firstHeight - mouse.y});
    setTapFromPower(true);
}

void AppDelegate::windowWillClose(platform::Window&) {
    if (overlayViewController) setTapFromPower(true);
}

void AppDelegate::setTapFromPower(bool allowOn) {
    if (!overlayViewController) return;
    overlay_bridge::setEventTapEnabled(*overlayViewController, allowOn && coordinator.settings.powerEnabled());
}

// ---- documents ------------------------------------------------------------------------------

bool AppDelegate::applicationOpenFile(const std::string& path) {
    openPresetDocument(path);
    return true;
}

void AppDelegate::applicationOpenDocumentsOfLaterStart(const std::vector<std::string>& paths) {
    // The panel comes forward, unless an alert waits for an answer: it must stay in front.
    if (v4WindowController && !platform::Alert::isRunning()) v4WindowController->showWindow();
    for (const auto& path : paths) applicationOpenFile(path);
}

bool AppDelegate::openPresetDocument(const std::string& path) {
    const bool barShown = legacyMenuBar && legacyMenuBar->window && legacyMenuBar->window->isVisible();
    // The document's presets are in the older bar's list: the alert shows the bar where it is
    // hidden, from now on at every start too.
    std::string failure;
    if (openPresetDocumentForUser(path, coordinator.presets(), &failure, barShown, [this] {
            UserDefaults::standard().setBool(kLegacyMenuBarKey, true);
            showLegacyMenuBar();
        })) {
        // The bar's presets popover may be open, or torn off into a window that stays.
        if (legacyMenuBar && legacyMenuBar->bar) legacyMenuBar->bar->presetListChanged();
        return true;
    }
    reportDocumentNotOpened(path, failure);
    return false;
}

// ---- settings migration, login item ---------------------------------------------------------

void AppDelegate::migratePreferences() {
    migratePreviousVersionSettings(UserDefaults::standard(), platform::Bundle::main().identifier);
}

void AppDelegate::quitRunningLauncher() {
    auto& workspace = platform::Workspace::shared();
    bool launcherRuns = false;
    for (const auto& app : workspace.runningApplications())
        if (app.bundleIdentifier == std::string(kLauncherBundleIdentifier)) launcherRuns = true;
    const bool launchOnStartup = UserDefaults::standard().boolForKey(kLaunchOnStartupKey);
    (void)workspace.setLoginItemEnabled(kLauncherBundleIdentifier, launchOnStartup);
    if (launcherRuns) platform::DistributedNotificationCenter::shared().post(kKillLauncherNotification, ownBundleIdentifier());
}

// ---- driver process -------------------------------------------------------------------------

std::optional<std::int32_t> AppDelegate::wacomDriverPID() { return coreHID_->wacomDriverPID(); }

std::optional<double> AppDelegate::wacomDriverProcessAge() { return coreHID_->wacomDriverProcessAge(); }

// ---- virtual-device model -------------------------------------------------------------------

CoreHIDConfig AppDelegate::loadCoreHIDConfig() {
    return nw::loadCoreHIDConfig(UserDefaults::standard(), [](const std::string& line) { appLog(line); });
}

void AppDelegate::runSeizeTestIfRequested() {
    if (!UserDefaults::standard().boolForKey(kCoreHIDSeizeTestKey)) return;
    appLog("[CoreHID] Seize-Test: Tablet-Leser wird exklusiv geöffnet");
    coreHID_->runSeizeTest();
}

bool AppDelegate::startLatencyBaseline() { return coreHID_->startLatencyBaseline(); }

void AppDelegate::startCoreHIDProxy() {
    // On the hidraw road the clone is adopted by the kernel's own tablet driver, not a process.
    if (const auto* backend = platform::EventSystem::shared().backend(); backend && backend->name() == "hidraw")
        coreHID_->setDriverControl(std::make_unique<KernelDriverControl>());
    coreHID_->startCoreHIDProxy(loadCoreHIDConfig());
}

void AppDelegate::teardownCoreHID() {
    coreHID_->appIsTerminating = appIsTerminating;
    coreHID_->teardownCoreHID();
}

}  // namespace nw
