// The virtual-device side of the application delegate until the HID proxy lands: the
// configuration is read and logged, the developer modes are recognised, and the start always
// ends in the event-tap model.
#include "app/AppCoordinator.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"

namespace nw {

CoreHIDConfig AppDelegate::loadCoreHIDConfig() {
    return nw::loadCoreHIDConfig(platform::UserDefaults::standard(), [](const std::string& line) { appLog(line); });
}

void AppDelegate::runSeizeTestIfRequested() {
    if (!platform::UserDefaults::standard().boolForKey(kCoreHIDSeizeTestKey)) return;
    appLog("[CoreHID] Seize-Test angefordert — der Tablet-Leser ist in diesem Stand noch nicht verfügbar");
}

bool AppDelegate::startLatencyBaseline() {
    if (!platform::UserDefaults::standard().boolForKey(kCoreHIDLatencyBaselineKey)) return false;
    appLog("[Lat-Baseline] angefordert — der Tablet-Leser ist in diesem Stand noch nicht verfügbar");
    return true;
}

void AppDelegate::startCoreHIDProxy() {
    const CoreHIDConfig config = loadCoreHIDConfig();
    if (!config.enabled) return;
    appLog(describeCoreHIDConfig(config));
    proxyConfig = config;
    proxyStandalone = config.standalone;
    if (startLatencyBaseline()) return;
    appLog("[CoreHID] Virtuelles Gerät in diesem Stand noch nicht verfügbar — Fallback auf EventTap");
    auto& settings = coordinator.settings;
    settings.setHidVirtualDevicePhase(HIDVirtualDevicePhase::fallback);
    settings.setHidVirtualDeviceStatus("Event tap");
    settings.setHidVirtualDeviceHint("The virtual pen is not available in this build; using the event tap.");
    lastHIDPhase = HIDVirtualDevicePhase::fallback;
}

void AppDelegate::teardownCoreHID() {
    coordinator.penFilteringInProxy = false;
}

}  // namespace nw
