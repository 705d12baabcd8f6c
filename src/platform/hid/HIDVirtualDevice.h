#pragma once
// A virtual HID device that the program publishes: created from a report descriptor and device
// properties, activated with a delegate that answers the host's get and set report requests,
// and fed input reports by dispatchInputReport(). Whoever plays the host (the system's HID
// stack; a simulated tablet driver in tests) finds it in the registry once active, sends it
// requests and receives its reports.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/hid/HIDDevice.h"

namespace nw::platform::hid {

class HIDVirtualDeviceDelegate {
public:
    virtual ~HIDVirtualDeviceDelegate() = default;
    // Both may be called on any thread; a failure is answered to the host as that error.
    virtual std::optional<HIDDeviceError> setReportRequest(ReportType type, std::optional<std::uint8_t> reportID,
                                                           std::span<const std::uint8_t> data) = 0;
    virtual std::variant<std::vector<std::uint8_t>, HIDDeviceError> getReportRequest(
        ReportType type, std::optional<std::uint8_t> reportID, std::size_t maxSize) = 0;
};

class HIDVirtualDevice : public std::enable_shared_from_this<HIDVirtualDevice> {
public:
    struct Properties {
        std::vector<std::uint8_t> descriptor;
        std::uint32_t vendorID = 0;
        std::uint32_t productID = 0;
        std::optional<std::string> transport;  // "USB" or none
        std::optional<std::string> product;
        std::optional<std::string> manufacturer;
        std::optional<std::string> modelNumber;
        std::optional<std::uint64_t> versionNumber;
        std::optional<std::string> serialNumber;
        std::optional<std::string> uniqueID;
        std::optional<std::uint64_t> locationID;
        std::optional<std::int64_t> localizationCode;
        std::map<std::string, std::int64_t> extraProperties;
    };
    // Delivered to the host for every dispatched report: the bytes and the time stamp in ticks.
    using ReportSink = std::function<void(std::span<const std::uint8_t> report, std::uint64_t timestamp)>;

    // None when the program may not create virtual devices or the descriptor is empty.
    static std::shared_ptr<HIDVirtualDevice> create(Properties properties,
                                                    HIDRegistry& registry = HIDRegistry::shared());
    ~HIDVirtualDevice();

    const Properties& properties() const { return properties_; }

    // Program side.
    void activate(std::shared_ptr<HIDVirtualDeviceDelegate> delegate);
    // notReady before activation and after cancel().
    std::optional<HIDDeviceError> dispatchInputReport(std::span<const std::uint8_t> report, std::uint64_t timestamp);
    // Retires the device: the host sees it go, requests answer notReady.
    void cancel();
    bool isActive() const;

    // Host side.
    void setReportSink(ReportSink sink);
    std::optional<HIDDeviceError> sendSetReportRequest(ReportType type, std::optional<std::uint8_t> reportID,
                                                       std::span<const std::uint8_t> data);
    std::variant<std::vector<std::uint8_t>, HIDDeviceError> sendGetReportRequest(ReportType type,
                                                                                 std::optional<std::uint8_t> reportID,
                                                                                 std::size_t maxSize);
    std::uint64_t dispatchedCount() const;
    // What the host did with the device, where it says so (the kernel through uhid): it started
    // driving it (a driver bound to it), stopped again (the driver let go), and whether somebody
    // has it open. Any thread.
    void noteHostStarted(bool started);
    void noteHostOpen(bool open);
    bool isHostStarted() const;
    bool wasHostStopped() const;  // started once, stopped since
    bool isHostOpen() const;

private:
    HIDVirtualDevice(Properties properties, HIDRegistry& registry);

    const Properties properties_;
    HIDRegistry& registry_;
    mutable std::mutex lock_;
    std::shared_ptr<HIDVirtualDeviceDelegate> delegate_;
    std::shared_ptr<const ReportSink> sink_;
    bool active_ = false;
    bool cancelled_ = false;
    std::uint64_t dispatched_ = 0;
    bool hostStarted_ = false, hostStopped_ = false, hostOpen_ = false;
};

}  // namespace nw::platform::hid
