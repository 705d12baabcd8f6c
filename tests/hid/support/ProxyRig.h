#pragma once
// The whole road of the virtual-device model on the manual clock: a simulated tablet on its own
// registry, a simulated Wacom driver that adopts the clone and posts events into its own event
// system, the driver processes behind a fake process runner, and a host whose filter chain is
// live. advance() moves time in report-sized steps and lets the forwarding thread, the virtual
// pen and the main queue finish what each step started.
#include <memory>
#include <vector>

#include "engine/SmoothingFilterChain.h"
#include "hid/CoreHIDProxy.h"
#include "hid/support/DriverProcesses.h"
#include "platform/hid/SimulatedWacomDriver.h"
#include "platform/hid/SimulatedWacomPenInterface.h"
#include "platform/input/EventSystem.h"
#include "platform/Log.h"
#include "support/ManualTime.h"
#include "support/TempDefaults.h"

namespace nw::test {

class RigHost final : public CoreHIDProxyHost {
public:
    RigHost();
    SettingsStore& settings() override { return settings_; }
    PenReportFiltering& filterChain() override { return chain; }
    std::array<bool, 4> chainFlags() override { return {false, false, false, false}; }
    void seedProxyGates() override { ++gateSeeds; }
    void setPenFilteringInProxy(bool on) override { penFilteringInProxy = on; }
    void setProxyPipeline(std::weak_ptr<ProxyReportPipeline> p) override { pipeline = p; }
    void clearProxiedTabletDeviceID() override { proxiedTabletDeviceID = 0; }
    void clearForeignTabletDeviceIDs() override { foreignCleared = true; }
    void setProxiedTablet(std::int64_t vendor, std::int64_t product) override { proxiedTablet = {vendor, product}; }
    std::int64_t proxiedTabletEventCount() override { return tapCount; }
    bool eventTapInstalled() override { return tapInstalled; }
    std::vector<platform::Rect> ownWindowFrames() override { return {}; }
    double primaryScreenHeight() override { return 1080; }
    void terminate() override {
        ++terminations;
        if (onTerminate) onTerminate();
    }

    SettingsStore settings_;
    SmoothingFilterChain chain{FilterTiming::Mode::real};
    bool penFilteringInProxy = false;
    std::weak_ptr<ProxyReportPipeline> pipeline;
    std::int64_t proxiedTabletDeviceID = 77;
    bool foreignCleared = false;
    std::pair<std::int64_t, std::int64_t> proxiedTablet{};
    std::int64_t tapCount = 0;
    bool tapInstalled = true;
    int gateSeeds = 0;
    int terminations = 0;
    std::function<void()> onTerminate;
};

struct ProxyRig {
    static constexpr double reportInterval = 0.005;  // 200 Hz

    ProxyRig();
    ~ProxyRig();

    TempDefaults defaults;
    ManualTime time;
    platform::LogCapture capture;
    platform::hid::HIDRegistry registry;
    platform::EventSystem events;
    platform::hid::SimulatedWacomDriver driver{registry, &events, platform::Rect(0, 0, 1920, 1080)};
    DriverProcesses processes{driver};
    std::shared_ptr<platform::hid::SimulatedWacomPenInterface> tablet;
    RigHost host;
    std::unique_ptr<CoreHIDProxy> proxy;
    std::vector<platform::Event> delivered;  // what the applications got
    platform::MonitorToken monitor = 0;

    static CoreHIDConfig proxyConfig(bool filters = true);
    // Moves time on in report-sized steps, letting every thread finish each step's work. Coarser
    // steps (`step`) suit stretches without pen reports, or where a report or two a step do.
    void advance(double seconds, double step = reportInterval);
    void settle();
    // Advances until the condition holds (at most `limit` seconds); false when it never did.
    bool advanceUntil(const std::function<bool()>& done, double limit, double step = reportInterval);
    bool logged(const std::string& text);
    // The uptime of the first log line containing the text (none when there is none).
    std::optional<double> whenLogged(const std::string& text);

private:
    std::vector<std::pair<double, std::string>> lines_;
};

}  // namespace nw::test
