#pragma once
// A diagnostic observer of the virtual-device model: watches the mouse and tablet events the
// system delivers, to other applications (global) and to this program (local), and writes what
// it sees to the diagnostics log: every button press and release, every proximity change,
// every 30th movement, and, with a reference time from the seized tablet, the latency from the
// newest tablet report to the event made of it. Events pass on untouched. Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/input/EventSystem.h"

namespace nw {

class CoreHIDBridgeEventMonitor {
public:
    static constexpr int movementThrottle = 30;

    explicit CoreHIDBridgeEventMonitor(platform::EventSystem& system = platform::EventSystem::shared());
    ~CoreHIDBridgeEventMonitor();  // stops
    CoreHIDBridgeEventMonitor(const CoreHIDBridgeEventMonitor&) = delete;
    CoreHIDBridgeEventMonitor& operator=(const CoreHIDBridgeEventMonitor&) = delete;

    // Installs both monitors unless the global one is installed; logs the start line.
    void start();
    // Removes the monitors; logs nothing.
    void stop();
    // One event from a monitor, source "global" or "local".
    void handle(const platform::Event& event, const char* source);

    // The uptime at which the newest tablet report arrived (0 when unknown).
    std::function<double()> referenceUptime;
    int movementCount() const { return movementCount_; }

private:
    platform::EventSystem& system_;
    std::optional<platform::MonitorToken> globalMonitor_;
    std::optional<platform::MonitorToken> localMonitor_;
    int movementCount_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw
