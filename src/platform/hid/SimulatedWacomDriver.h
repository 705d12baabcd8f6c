#pragma once
// A simulated Wacom driver process for the virtual-device model. It runs under a process id
// that a fake process runner reports; terminating it stops it, and the service manager brings
// it back after a delay under a new id. A running driver adopts an active virtual clone of a
// Wacom pen interface (vendor 0x056A) the way the real driver does: some seconds after it meets
// the clone it sends GET feature requests (the handshake), and from then on turns every Wacom
// pen report the clone dispatches into the events a tablet driver posts (SimulatedTabletDriver),
// on the main loop. Main thread, except the report sink (any thread).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/hid/HIDVirtualDevice.h"
#include "platform/input/SimulatedTabletDriver.h"

namespace nw::platform {
class EventSystem;
}

namespace nw::platform::hid {

class SimulatedWacomDriver {
public:
    // `tabletArea`: where the tablet surface lies on the screens (global display coordinates).
    SimulatedWacomDriver(HIDRegistry& registry, EventSystem* events, Rect tabletArea);
    ~SimulatedWacomDriver();
    SimulatedWacomDriver(const SimulatedWacomDriver&) = delete;
    SimulatedWacomDriver& operator=(const SimulatedWacomDriver&) = delete;

    // Starts the process now (first pid 812, then counting up).
    void launch();
    // The signal of pkill: the process ends and, unless respawning is off, comes back later.
    void terminate();
    std::optional<std::int32_t> pid() const { return pid_; }
    // Seconds since the process started (none while it does not run).
    std::optional<double> age() const;

    // Seconds from meeting a clone to its first request (default 4), and from a terminate to
    // the new process (default 1; negative: the driver stays away).
    void setHandshakeDelay(double seconds) { handshakeDelay_ = seconds; }
    void setRespawnDelay(double seconds) { respawnDelay_ = seconds; }
    // A driver that never adopts clones (tests of the adoption time-out).
    void setAdoptsClones(bool adopts) { adopts_ = adopts; }
    // The driver silently stops using the adopted clone (reports go nowhere).
    void dropAdoption();

    std::shared_ptr<HIDVirtualDevice> adopted() const { return adopted_.lock(); }
    int handshakes() const { return handshakes_; }
    std::uint64_t reportsReceived() const;
    // Every report received since the driver was made, as bytes.
    std::vector<std::vector<std::uint8_t>> receivedReports() const;

private:
    struct Shared;
    void consider(const std::shared_ptr<HIDVirtualDevice>& device);
    void handshake(const std::shared_ptr<HIDVirtualDevice>& device, std::uint64_t generation);

    HIDRegistry& registry_;
    int observer_ = 0;
    std::optional<std::int32_t> pid_;
    std::int32_t nextPid_ = 812;
    double startedAt_ = 0;
    double handshakeDelay_ = 4.0;
    double respawnDelay_ = 1.0;
    bool adopts_ = true;
    int handshakes_ = 0;
    std::uint64_t generation_ = 0;  // bumped by every terminate and drop
    std::weak_ptr<HIDVirtualDevice> adopted_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace nw::platform::hid
