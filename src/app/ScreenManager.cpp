/*
 * Listens for screen changes on the main queue and aims the overlay anew: first its primary
 * screen, then the active one under the mouse, and last the coordinator's display.
 */
#include "app/ScreenManager.h"

#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "settings/ScreenHelpers.h"

namespace nw {

ScreenManager& ScreenManager::shared() {
    // Not deleted, so the pointer captured by the detached observer stays valid.
    static ScreenManager* manager = new ScreenManager();
    return *manager;
}

void ScreenManager::startObserving() {
    platform::NotificationCenter::shared()
        .addObserver(platform::kScreenParametersDidChangeNotification, {}, &platform::DispatchQueue::main(),
                     [this](const platform::Notification&) { screenParametersDidChange(); })
        .detach();
}

void ScreenManager::screenParametersDidChange() {
    auto delegate = ApplicationHost::shared();
    // Until the overlay exists the coordinator is not told either.
    if (!delegate || !delegate->overlayViewController) return;
    const auto screens = platform::Screen::screens();
    // front() below needs a screen; with none, the overlay keeps what it had.
    if (screens.empty()) return;
    auto& overlay = *delegate->overlayViewController;
    overlay_bridge::setPrimaryScreen(overlay, screens.front());
    // With the mouse outside every frame, the active screen stays unchanged.
    if (auto under = screenUnderMouse()) overlay_bridge::setActiveScreen(overlay, under);
    AppCoordinator::shared().updateActiveDisplay();
}

std::shared_ptr<platform::Screen> ScreenManager::screenUnderMouse() {
    const auto mouse = platform::UIEvent::mouseLocation();
    for (const auto& screen : platform::Screen::screens())
        if (mouseInRect(mouse, screen->frame())) return screen;
    return nullptr;
}

}  // namespace nw
