#pragma once
// What the virtual-device model reaches of the application core: the settings and the filter
// chain, the coordinator's bookkeeping of the clone, the overlay controller's gate flags and
// event tap, the program's own window frames, and the orderly termination. Main thread.
#include "hid/CoreHIDProxy.h"

namespace nw {

class AppCoordinator;

class AppProxyHost final : public CoreHIDProxyHost {
public:
    explicit AppProxyHost(AppCoordinator& coordinator) : coordinator_(coordinator) {}

    SettingsStore& settings() override;
    PenReportFiltering& filterChain() override;
    std::array<bool, 4> chainFlags() override;
    void seedProxyGates() override;
    void setPenFilteringInProxy(bool on) override;
    void setProxyPipeline(std::weak_ptr<ProxyReportPipeline> pipeline) override;
    void clearProxiedTabletDeviceID() override;
    void clearForeignTabletDeviceIDs() override;
    void setProxiedTablet(std::int64_t vendorID, std::int64_t productID) override;
    std::int64_t proxiedTabletEventCount() override;
    bool eventTapInstalled() override;
    std::vector<platform::Rect> ownWindowFrames() override;
    double primaryScreenHeight() override;
    void terminate() override;

private:
    AppCoordinator& coordinator_;
};

}  // namespace nw
