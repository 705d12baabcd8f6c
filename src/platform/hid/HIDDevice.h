#pragma once
// A HID interface as the platform's registry shows it: properties that can be read without
// opening it, an open that is shared or exclusive (seize), input reports with time stamps,
// element values, get and set report, and removal.
//
// HIDDevice is the device side: a backend (a simulated tablet, later hidraw) derives from it,
// answers get and set report and calls deliverInputReport() for every report it produces.
// Clients reach devices through an HIDManager, which receives the deliveries of the devices
// it opened. HIDRegistry is the list of attached devices that managers match against.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/hid/HIDTypes.h"

namespace nw::platform::hid {

class HIDManager;

class HIDDevice : public std::enable_shared_from_this<HIDDevice> {
public:
    explicit HIDDevice(Properties properties);
    virtual ~HIDDevice();
    HIDDevice(const HIDDevice&) = delete;
    HIDDevice& operator=(const HIDDevice&) = delete;

    // Any thread.
    const Properties& properties() const { return properties_; }
    std::optional<PropertyValue> property(const std::string& key) const;
    std::optional<std::int64_t> numberProperty(const std::string& key) const;
    // "DeviceUsagePage" and "DeviceUsage" match any of the device's usage pairs; every other
    // key names a number property.
    bool matches(const MatchingDictionary& dictionary) const;
    // The (usage page, usage) pairs of the interface's top-level collections; by default the
    // primary pair of its properties.
    virtual std::vector<std::pair<std::int64_t, std::int64_t>> usagePairs() const;

    // Opening by a client other than a manager (a short exclusive probe, say). Seizing fails
    // with kIOReturnExclusiveAccess while anyone else has the device open exclusively, and
    // every open fails with kIOReturnNotPermitted without the input permission.
    IOReturn open(OpenOptions options);
    IOReturn close(OpenOptions options);
    bool isSeized() const;
    // A seize that has not yet taken the device's input from the system: the rest of the
    // system still gets it (the hidraw road grabs a pen node only once the pen has left it, so
    // that no pen stays pressed there). False for a device whose seize takes it at once.
    virtual bool isSeizePending() { return false; }

    // Any thread. Without an open client the device answers kIOReturnNotOpen.
    IOReturn setReport(ReportType type, std::uint8_t reportID, std::span<const std::uint8_t> data);
    // `length` is the buffer size going in and the report's size coming out.
    IOReturn getReport(ReportType type, std::uint8_t reportID, std::uint8_t* buffer, std::int64_t& length);

protected:
    // What the backend answers for an open device.
    virtual IOReturn handleSetReport(ReportType type, std::uint8_t reportID, std::span<const std::uint8_t> data);
    virtual IOReturn handleGetReport(ReportType type, std::uint8_t reportID, std::uint8_t* buffer,
                                     std::int64_t& length);
    // Told when the first exclusive client comes and when the last one goes (no lock held). A
    // seize answered with anything but kIOReturnSuccess is refused with that answer: the client
    // is not counted, and no release follows.
    virtual IOReturn seizeChanged(bool /*seized*/) { return kIOReturnSuccess; }
    // Hands one input report (with the report ID as its first byte when the device numbers its
    // reports) and its changed elements to every manager that has the device open.
    void deliverInputReport(std::span<const std::uint8_t> report, std::uint8_t reportID, std::uint64_t timestamp,
                            std::span<const ElementValue> changedElements = {});

private:
    friend class HIDManager;
    friend class HIDRegistry;
    IOReturn openFor(const HIDManager* manager, std::shared_ptr<void> delivery, OpenOptions options);
    void closeFor(const HIDManager* manager);
    void deliverRemoval();

    const Properties properties_;
    mutable std::mutex lock_;
    struct Client {
        const HIDManager* manager;     // null for a direct open
        std::weak_ptr<void> delivery;  // the manager's shared part, alive while deliveries may run
        bool exclusive;
    };
    std::vector<Client> clients_;
};

// The attached devices and virtual devices. One shared instance is the system's; tests may
// build their own and hand it to managers.
class HIDVirtualDevice;

class HIDRegistry {
public:
    static HIDRegistry& shared();
    HIDRegistry() = default;
    HIDRegistry(const HIDRegistry&) = delete;
    HIDRegistry& operator=(const HIDRegistry&) = delete;

    void attach(std::shared_ptr<HIDDevice> device);
    // Tells every manager that has it open, then forgets it.
    void detach(const std::shared_ptr<HIDDevice>& device);
    std::vector<std::shared_ptr<HIDDevice>> devices() const;

    // Virtual devices: whether the program may create them (the platform's entitlement), and
    // the ones that are active, for a host-side driver to adopt.
    void setVirtualDevicesAllowed(bool allowed);
    bool virtualDevicesAllowed() const;
    std::vector<std::shared_ptr<HIDVirtualDevice>> virtualDevices() const;
    // Called with each device when it is activated (true) and when it is cancelled (false),
    // on the thread that did it. Answers a token for removeVirtualDeviceObserver().
    int addVirtualDeviceObserver(std::function<void(const std::shared_ptr<HIDVirtualDevice>&, bool active)> observer);
    void removeVirtualDeviceObserver(int token);
    // Called with each device when it is attached (true) and when it is detached (false), on
    // the thread that did it, no lock held. Answers a token for removeDeviceObserver().
    int addDeviceObserver(std::function<void(const std::shared_ptr<HIDDevice>&, bool attached)> observer);
    void removeDeviceObserver(int token);
    // Told by a device that refused a seize because someone else held it, once it may be seized
    // again: the device observers hear of it as attached again (while it is attached).
    void noteSeizableAgain(const std::shared_ptr<HIDDevice>& device);

private:
    void deviceChanged(const std::shared_ptr<HIDDevice>& device, bool attached);

    friend class HIDVirtualDevice;
    void virtualDeviceChanged(const std::shared_ptr<HIDVirtualDevice>& device, bool active);

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<HIDDevice>> devices_;
    std::vector<std::weak_ptr<HIDVirtualDevice>> virtualDevices_;
    std::vector<std::pair<int, std::function<void(const std::shared_ptr<HIDVirtualDevice>&, bool)>>> observers_;
    std::vector<std::pair<int, std::function<void(const std::shared_ptr<HIDDevice>&, bool)>>> deviceObservers_;
    int nextToken_ = 1;
    bool virtualAllowed_ = true;
};

}  // namespace nw::platform::hid
