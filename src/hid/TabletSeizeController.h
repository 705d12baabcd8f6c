#pragma once
// Owns one HID manager and with it the tablet's pen interface, opened exclusively ("seized":
// the driver and the rest of the system no longer get its reports) or shared. Receives its
// input reports, element values and removal on the HID forwarding thread, counts the reports,
// keeps the bounding box of the pen's motion, hands every raw report to the hook the proxy
// wiring installs, and passes the driver's SET and GET report requests on the virtual pen
// through to the real tablet.
//
// Hooks (`onInputReport`, `onDeviceRemoved`, `parser`, `onPenSample`) are read on the
// forwarding thread; once seized, change them there (HIDForwardingThread::perform). `stateLock`
// guards the report counter, the last report's uptime and the motion bounds, nothing else, and
// is never held while a hook runs; `managerLock_` guards the open manager.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hid/DigitizerDeviceID.h"
#include "hid/ProbedDigitizerDevice.h"
#include "hid/WacomReportParser.h"
#include "platform/hid/HIDManager.h"

namespace nw {

struct SeizeError {
    enum class Kind { openFailed, noDevice, alreadySeized };
    Kind kind = Kind::openFailed;
    std::int32_t code = 0;  // openFailed: the open's return code
    int matched = 0;        // noDevice: the number of devices matched
    std::string description() const;
    friend bool operator==(const SeizeError&, const SeizeError&) = default;
};

class TabletSeizeController final {
public:
    using InputReportHook = std::function<void(std::span<const std::uint8_t> report, double timestamp)>;

    // The largest GET reply asked of the tablet, whatever the request says.
    static constexpr std::int64_t maximumGetReportSize = 4096;

    explicit TabletSeizeController(platform::hid::HIDRegistry& registry = platform::hid::HIDRegistry::shared());
    ~TabletSeizeController();  // releases
    TabletSeizeController(const TabletSeizeController&) = delete;
    TabletSeizeController& operator=(const TabletSeizeController&) = delete;

    // Main thread only (anything else stops the program). Nothing on success.
    std::optional<SeizeError> seize(const std::vector<DigitizerDeviceID>& matching, bool exclusive);
    // Closes the manager on the forwarding thread, waiting for it; after it no callback runs.
    // Any thread; a second call does nothing.
    void release();
    bool isSeized() const;
    // Seized, but the rest of the system still gets the tablet's input until the pen has left
    // it (HIDDevice::isSeizePending). Any thread.
    bool isSeizePending() const;

    // The larger of the x and y span of in-range pen reports since the last call (0 without
    // any), then starts afresh. Any thread.
    int takeMotionSpan();

    // Any thread. Without a seized device: kIOReturnNotOpen.
    platform::hid::IOReturn setReportOnSeizedDevice(std::uint32_t type, std::uint8_t reportID,
                                                    std::span<const std::uint8_t> data);
    std::pair<platform::hid::IOReturn, std::vector<std::uint8_t>> getReportFromSeizedDevice(std::uint32_t type,
                                                                                           std::uint8_t reportID,
                                                                                           std::int64_t maxSize);

    // The report handler of the forwarding thread (called by the manager's callback).
    void handleInputReport(std::span<const std::uint8_t> report, double timestamp, std::uint32_t reportID);

    // Locked reads.
    std::int64_t inputReportCount() const;
    double lastReportUptime() const;

    // Type-level probing (no controller needed): the interfaces matching any criterion,
    // sorted by location ID, without opening anything; and the seize test's short exclusive
    // open and close of every interface of a vendor.
    static std::vector<ProbedDigitizerDevice> probeDevices(
        const std::vector<DigitizerDeviceID>& matching,
        platform::hid::HIDRegistry& registry = platform::hid::HIDRegistry::shared());
    static void probeVerbose(std::int64_t vendorID,
                             platform::hid::HIDRegistry& registry = platform::hid::HIDRegistry::shared());

    // Hooks (see the top of the file).
    std::shared_ptr<DigitizerReportParsing> parser;
    std::function<void(const PenSample&)> onPenSample;
    bool elementDump = false;
    std::map<std::uint64_t, int> dumpCounters;
    InputReportHook onInputReport;
    std::function<void()> onDeviceRemoved;

    mutable std::mutex stateLock;

private:
    void handleInputValue(const platform::hid::ElementValue& value);
    void handleRemoval();
    std::shared_ptr<platform::hid::HIDDevice> seizedDevice() const;

    platform::hid::HIDRegistry& registry_;
    // Guarded by stateLock.
    std::int64_t inputReportCount_ = 0;
    double lastReportUptime_ = 0;
    std::uint32_t motionMinX_ = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t motionMaxX_ = 0;
    std::uint32_t motionMinY_ = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t motionMaxY_ = 0;
    // A pen report of the wrong length came in while no pipeline took the reports (told once).
    bool malformedNoted_ = false;

    // Guards `manager_` alone: the SET and GET pass-through read it on the virtual pen's queue
    // while release() takes it away on another thread. Never held while a hook runs.
    mutable std::mutex managerLock_;
    std::unique_ptr<platform::hid::HIDManager> manager_;
};

}  // namespace nw
