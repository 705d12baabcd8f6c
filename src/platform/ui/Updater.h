#pragma once
// The software-update component: a standard updater controller with its updater, the automatic-
// check setting, the allowed channels, a user-initiated check and the user driver that shows the
// component's alerts and update windows.
//
// This build has no update service of its own: it is installed and updated by the system's package
// manager. The updater lives in the process and looks nowhere, so it never claims that the program
// is up to date: a check asks the delegate for its channels as a networked one would, logs that
// updates come from the package manager and, when the user asked for it, says so in the
// component's alert, bracketed by the modal-alert notices and closed by the end of the update
// session. Nothing is fetched from the network. Main thread only.
#include <memory>
#include <set>
#include <string>

namespace nw::platform {

class Updater;
class UserDefaults;

// The program's answers to the updater.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The channels the updater may offer besides its default one; asked at every check.
    virtual std::set<std::string> allowedChannels(Updater& updater) = 0;
};

// What the standard user driver tells the program around its windows and alerts.
class UserDriverDelegate {
public:
    virtual ~UserDriverDelegate() = default;
    virtual void willShowModalAlert() {}
    virtual void didShowModalAlert() {}
    // An update is about to be shown (found, downloading, ready to install: any state).
    virtual void willShowUpdate() {}
    virtual void willFinishUpdateSession() {}
};

class Updater {
public:
    // The component's own user-defaults key of the automatic-check setting (true when absent).
    static constexpr const char* kAutomaticChecksKey = "NWUpdaterEnableAutomaticChecks";
    // Where this build's updates come from, as the user reads it (the alert, the preferences).
    static constexpr const char* kUpdateSourceText = "This build gets its updates from the system's package manager.";

    Updater(UserDefaults& defaults, UpdaterDelegate* delegate, UserDriverDelegate* userDriverDelegate);

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);

    // Starts the updater; with automatic checks on it checks in the background at once.
    void start();
    bool isStarted() const { return started_; }

    // A check the user asked for: its answer is shown.
    void checkForUpdates();
    // A check nobody asked for: its answer is only logged.
    void checkForUpdatesInBackground();

    // Checks made so far and the channels the last one was allowed (tests, diagnostics).
    int checkCount() const { return checks_; }
    const std::set<std::string>& lastAllowedChannels() const { return lastChannels_; }

private:
    void check(bool userInitiated);

    UserDefaults& defaults_;
    UpdaterDelegate* delegate_;
    UserDriverDelegate* userDriverDelegate_;
    bool started_ = false;
    int checks_ = 0;
    std::set<std::string> lastChannels_;
};

// The standard updater controller: owns the updater and starts it when asked to at creation.
class StandardUpdaterController {
public:
    // The delegates are not owned and must outlive the controller.
    StandardUpdaterController(bool startingUpdater, UpdaterDelegate* updaterDelegate,
                              UserDriverDelegate* userDriverDelegate);
    StandardUpdaterController(bool startingUpdater, UpdaterDelegate* updaterDelegate,
                              UserDriverDelegate* userDriverDelegate, UserDefaults& defaults);

    Updater& updater() { return *updater_; }
    void startUpdater() { updater_->start(); }
    // The "Check for Updates" action (starts the updater first when it is not running).
    void checkForUpdates();

private:
    std::unique_ptr<Updater> updater_;
};

}  // namespace nw::platform
