#include "app/AppProxyHost.h"

#include <QCoreApplication>

#include "app/AppCoordinator.h"
#include "app/OverlayViewController.h"
#include "hid/ProxyReportPipeline.h"
#include "overlay/OwnWindows.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nw {

SettingsStore& AppProxyHost::settings() { return coordinator_.settings; }

PenReportFiltering& AppProxyHost::filterChain() { return coordinator_.algorithmState.filterChain(); }

std::array<bool, 4> AppProxyHost::chainFlags() {
    // The chain keeps these to itself; the settings it was configured from say the same.
    const auto& s = coordinator_.settings;
    const auto modulation = s.v4ModulationConfig();
    std::array<bool, 4> flags{s.pressureMapEnabled(), false, false, false};
    const auto on = [](const std::optional<ModulationSlot>& slot) { return slot && slot->enabled; };
    if (modulation) {
        flags[1] = on(modulation->positionX) || on(modulation->positionY) || on(modulation->positionXY);
        flags[2] = on(modulation->pressure);
        flags[3] = on(modulation->tilt);
    }
    return flags;
}

void AppProxyHost::seedProxyGates() {
    auto& flags = coordinator_.algorithmState.gateFlags;
    if (coordinator_.overlay()) {
        flags.mirrorAll();
    } else {
        flags.setGridStrokeActive(flags.gridStrokeActive());
    }
}

void AppProxyHost::setPenFilteringInProxy(bool on) { coordinator_.penFilteringInProxy = on; }

void AppProxyHost::setProxyPipeline(std::weak_ptr<ProxyReportPipeline> pipeline) {
    coordinator_.proxyPipeline = std::move(pipeline);
}

void AppProxyHost::clearProxiedTabletDeviceID() { coordinator_.proxiedTabletDeviceID = 0; }

void AppProxyHost::clearForeignTabletDeviceIDs() { coordinator_.foreignTabletDeviceIDs.clear(); }

void AppProxyHost::setProxiedTablet(std::int64_t vendorID, std::int64_t productID) {
    coordinator_.proxiedTabletVendorID = vendorID;
    coordinator_.proxiedTabletProductID = productID;
}

std::int64_t AppProxyHost::proxiedTabletEventCount() { return coordinator_.proxiedTabletEventCount; }

bool AppProxyHost::eventTapInstalled() {
    const auto overlay = coordinator_.overlay();
    return overlay && overlay->eventTap != nullptr;
}

std::vector<platform::Rect> AppProxyHost::ownWindowFrames() {
    std::vector<platform::Rect> frames;
    for (auto* window : platform::Window::windows())
        if (window->isVisible() && dynamic_cast<const OwnWindow*>(window)) frames.push_back(window->frame());
    return frames;
}

double AppProxyHost::primaryScreenHeight() {
    const auto screens = platform::Screen::screens();
    return screens.empty() ? 0 : screens.front()->frame().height();
}

void AppProxyHost::terminate() { QCoreApplication::exit(0); }

}  // namespace nw
