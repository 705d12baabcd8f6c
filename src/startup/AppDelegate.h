#pragma once
// The application delegate of the main program: runs the launch sequence when launching has
// finished, holds the top-level controllers for the life of the process, answers activation,
// key-window and open-file messages, and stops the program in order at termination.
//
// The program's main interface description (MainInterface.h) makes the one delegate and installs
// it as the application's delegate; the start-up code reaches it through applicationDelegate(),
// the core and the interfaces through what it is to them (ApplicationHost::shared()).
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationHost.h"
#include "hid/CoreHIDConfig.h"
#include "hid/CoreHIDProxy.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "settings/SettingsStore.h"

namespace nw {

class AppCoordinator;
class AppProxyHost;
struct LegacyMenuBar;
class OverlayViewController;
class V4PanelWindowController;

class AppDelegate final : public ApplicationHost {
public:
    // The launcher handshake.
    static constexpr const char* kKillLauncherNotification = "killLauncher";
    static constexpr const char* kLaunchOnStartupKey = "launchOnStartup";
    // Document type of preset documents.
    static constexpr const char* kPresetDocumentType = "com.quorvale.Nibwise-doc";
    // Launch mode: the older menu bar is shown beside the panel when this Boolean is set.
    static constexpr const char* kLegacyMenuBarKey = "legacyMenuBar";
    // Version of the installed default shortcuts.
    static constexpr const char* kShortcutDefaultsVersionKey = "shortcutDefaultsVersion";

    // Which of the three ways the last launch went.
    enum class LaunchMode { notLaunched, seizeTest, standaloneProxy, normal };

    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The application's delegate (set by the main interface description); null before.
    static std::shared_ptr<AppDelegate> applicationDelegate();
    static void setApplicationDelegate(std::shared_ptr<AppDelegate> delegate);

    // The developer's seize test is requested: it replaces the whole start.
    static bool seizeTestRequested();

    // ---- application messages ----
    void applicationDidFinishLaunching();
    void startMainUI();
    void installPanelHost();
    // Builds the older menu bar (once) and shows it.
    void showLegacyMenuBar();
    void applicationWillTerminate();
    // The process ends without the main loop's end: Qt ends it at once when the X server goes away
    // (the session's end on many desktops). What was recorded is kept as at a quit; the devices
    // are the kernel's to give back. Once, and not after applicationWillTerminate.
    void applicationWillEndAbruptly();
    void applicationDidBecomeActive();
    void applicationDidResignActive();
    // Screen changes are handled by ScreenManager.
    void applicationDidChangeScreenParameters() {}
    // Opens a preset document; answers true in every case (the open request was taken).
    bool applicationOpenFile(const std::string& path);
    // A later start of the program handed these over (one program per session): the panel comes
    // forward and each opens as a document of the command line does.
    void applicationOpenDocumentsOfLaterStart(const std::vector<std::string>& paths);

    // ---- window messages (for the windows that name this delegate) ----
    // While one of the program's windows is key, the tap and the proxy gate are off; when it
    // resigns key or closes, both follow the power switch again.
    void windowDidBecomeKey(platform::Window& window) override;
    void windowDidResignKey(platform::Window& window) override;
    void windowWillClose(platform::Window& window) override;

    // ---- operations of the launch ----
    CoreHIDConfig loadCoreHIDConfig();
    // The developer modes: the seize test replaces the whole start; the latency baseline
    // replaces the proxy. Both need the tablet reader of the virtual-device model.
    void runSeizeTestIfRequested();
    bool startLatencyBaseline();
    void migratePreferences();
    // Migrates the previous version's settings, loads the stored settings and refreshes the engine
    // from them; once per run, later calls do nothing. The main interface runs it before the
    // overlay's view loads, because the view's restores and display check save settings: run
    // against the built-in values they would overwrite the stored ones.
    void loadStoredSettings();
    // Login item from "launchOnStartup", then "killLauncher" when a launcher runs.
    void quitRunningLauncher();
    void startCoreHIDProxy();
    void teardownCoreHID();
    // Answers false (and logs) when the file is not a readable preset document; the stored
    // preset list is then left as it was.
    bool openPresetDocument(const std::string& path);

    // Driver process queries (run pgrep / ps; block the caller).
    std::optional<std::int32_t> wacomDriverPID();
    std::optional<double> wacomDriverProcessAge();

    // ---- state ----
    std::shared_ptr<V4PanelWindowController> v4WindowController;
    std::shared_ptr<LegacyMenuBar> legacyMenuBar;
    bool applicationsIsActive = true;
    bool appIsTerminating = false;
    // The virtual-device model: its set-up, supervision and state.
    CoreHIDProxy& coreHID() { return *coreHID_; }

    LaunchMode launchMode() const { return launchMode_; }
    // Number of times startMainUI ran (tests).
    int mainUIStarts() const { return mainUIStarts_; }

private:
    void setTapFromPower(bool allowOn);
    std::unique_ptr<AppProxyHost> proxyHost_;
    std::unique_ptr<CoreHIDProxy> coreHID_;
    LaunchMode launchMode_ = LaunchMode::notLaunched;
    int mainUIStarts_ = 0;
    bool storedSettingsLoaded_ = false;
    platform::ObserverToken settingsSetAsideObserver_;
};

// Writes a diagnostics line with the system-log echo (the application core logs this way).
void appLog(const std::string& text);

}  // namespace nw
