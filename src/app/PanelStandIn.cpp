/*
 * Hands each application-activation notice to updateAppSuspension on the main queue, from
 * construction on and whether or not showWindow has been called.
 */
#include "app/PanelStandIn.h"

#include "app/AppCoordinator.h"
#include "app/AppDelegate.h"
#include "platform/DispatchQueue.h"
#include "platform/Workspace.h"

namespace nw::standin {

PanelWindowController::PanelWindowController() {
    activationObserver_ = platform::NotificationCenter::shared().addObserver(
        platform::Workspace::kDidActivateApplicationNotification, {}, &platform::DispatchQueue::main(),
        [](const platform::Notification& n) { updateAppSuspension(&n); });
}

void PanelWindowController::showWindow() {
    // Logged on the first call alone, since shown_ is never cleared again.
    if (!shown_) appLog("[App] Panel ist in diesem Stand noch nicht verfügbar");
    shown_ = true;
}

}  // namespace nw::standin
