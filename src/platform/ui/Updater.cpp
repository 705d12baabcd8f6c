/*
 * Answers update checks with a log line and, on request, an alert. Background and user-initiated
 * checks meet in check(), which counts the check, records the delegate's channels and logs them;
 * only a user-initiated one goes on to the modal alert and the user driver's notices. start()
 * takes effect once and may itself run a background check, so the controller can reach the
 * delegate from its constructor.
 */
#include "platform/ui/Updater.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"

namespace nw::platform {

Updater::Updater(UserDefaults& defaults, UpdaterDelegate* delegate, UserDriverDelegate* userDriverDelegate)
    : defaults_(defaults), delegate_(delegate), userDriverDelegate_(userDriverDelegate) {}

bool Updater::automaticallyChecksForUpdates() const {
    // An absent key counts as on; only a stored false turns the checks off, which is why
    // contains() is asked first.
    return !defaults_.contains(kAutomaticChecksKey) || defaults_.boolForKey(kAutomaticChecksKey);
}

void Updater::setAutomaticallyChecksForUpdates(bool on) { defaults_.setBool(kAutomaticChecksKey, on); }

void Updater::start() {
    if (started_) return;
    // Set before the check, so that a delegate calling start() from allowedChannels() does not
    // start a second one.
    started_ = true;
    if (automaticallyChecksForUpdates()) checkForUpdatesInBackground();
}

void Updater::checkForUpdates() { check(true); }

void Updater::checkForUpdatesInBackground() { check(false); }

void Updater::check(bool userInitiated) {
    ++checks_;
    lastChannels_ = delegate_ ? delegate_->allowedChannels(*this) : std::set<std::string>{};
    // A std::set iterates in sorted order, so {nightly, beta} is logged as "Standard, beta,
    // nightly"; without a delegate it stays "Standard".
    std::string channels = "Standard";
    for (const auto& c : lastChannels_) channels += ", " + c;
    Log::info("[Update] Kein Update-Dienst in diesem Build, Updates kommen über die Paketverwaltung des Systems (Kanäle: " +
              channels + ")");
    if (!userInitiated) return;

    if (userDriverDelegate_) userDriverDelegate_->willShowModalAlert();
    Alert alert;
    alert.setStyle(AlertStyle::informational);
    alert.setMessageText("Updates come from your package manager");
    const auto bundle = Bundle::main();
    std::string text(kUpdateSourceText);
    text.append(" You have version ").append(bundle.shortVersion.empty() ? std::string_view("?") : bundle.shortVersion);
    text.append("; to look for a newer one, use the package manager or software centre that installed it.");
    alert.setInformativeText(text);
    alert.addButton("OK");
    // The component's alerts come in front of every program, with the keyboard.
    alert.setActivatesApplication(true);
    (void)alert.runModal();
    if (userDriverDelegate_) {
        userDriverDelegate_->didShowModalAlert();
        userDriverDelegate_->willFinishUpdateSession();
    }
}

StandardUpdaterController::StandardUpdaterController(bool startingUpdater, UpdaterDelegate* updaterDelegate,
                                                     UserDriverDelegate* userDriverDelegate)
    : StandardUpdaterController(startingUpdater, updaterDelegate, userDriverDelegate, UserDefaults::standard()) {}

StandardUpdaterController::StandardUpdaterController(bool startingUpdater, UpdaterDelegate* updaterDelegate,
                                                     UserDriverDelegate* userDriverDelegate, UserDefaults& defaults)
    : updater_(std::make_unique<Updater>(defaults, updaterDelegate, userDriverDelegate)) {
    if (startingUpdater) updater_->start();
}

void StandardUpdaterController::checkForUpdates() {
    // On an updater not yet started, with automatic checks on, this runs a background check first
    // and then the user's own, so checkCount() rises by two.
    updater_->start();
    updater_->checkForUpdates();
}

}  // namespace nw::platform
