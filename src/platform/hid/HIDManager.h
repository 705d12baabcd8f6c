#pragma once
// A client's view of the HID devices: matching, opening (shared or seized), callbacks for input
// reports, element values and removal, delivered on the run loop the manager is scheduled on.
// Configure it (matching, callbacks, schedule) on one thread; deliveries arrive on the
// scheduled run loop only, and not at all while it is not scheduled.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/hid/HIDDevice.h"

namespace nw::platform::hid {

class HIDManager {
public:
    struct Shared;  // callbacks and run loop, outliving the manager while deliveries are queued

    using InputReportCallback = std::function<void(IOReturn result, HIDDevice& sender, ReportType type,
                                                   std::uint32_t reportID, std::span<const std::uint8_t> report,
                                                   std::uint64_t timestamp)>;
    using InputValueCallback = std::function<void(IOReturn result, HIDDevice& sender, const ElementValue& value)>;
    using RemovalCallback = std::function<void(IOReturn result, HIDDevice& sender)>;

    explicit HIDManager(HIDRegistry& registry = HIDRegistry::shared());
    ~HIDManager();  // closes
    HIDManager(const HIDManager&) = delete;
    HIDManager& operator=(const HIDManager&) = delete;

    // A device matches when it matches any of the dictionaries; an empty list matches nothing.
    void setDeviceMatchingMultiple(std::vector<MatchingDictionary> dictionaries);
    // The matched devices, without opening anything (none when nothing matched).
    std::optional<std::vector<std::shared_ptr<HIDDevice>>> copyDevices() const;

    // Opens every matched device. kIOReturnNotPermitted without the input permission,
    // kIOReturnExclusiveAccess when seizing a device someone else holds. No device matched is
    // not an error: the manager is open and copyDevices() says so.
    IOReturn open(OpenOptions options);
    IOReturn close();
    bool isOpen() const;

    void registerInputReportCallback(InputReportCallback callback);
    void registerInputValueCallback(InputValueCallback callback);
    void registerRemovalCallback(RemovalCallback callback);
    void scheduleWithRunLoop(RunLoop& loop);
    void unscheduleFromRunLoop();

private:
    friend class HIDDevice;
    static void deliverReport(const std::shared_ptr<Shared>& shared, HIDDevice& sender,
                              std::span<const std::uint8_t> report, std::uint8_t reportID, std::uint64_t timestamp,
                              std::span<const ElementValue> elements);
    static void deliverRemoval(const std::shared_ptr<Shared>& shared, HIDDevice& sender);

    HIDRegistry& registry_;
    std::vector<MatchingDictionary> matching_;
    std::vector<std::shared_ptr<HIDDevice>> opened_;
    OpenOptions options_ = OpenOptions::none;
    bool open_ = false;
    std::shared_ptr<Shared> shared_;
};

}  // namespace nw::platform::hid
