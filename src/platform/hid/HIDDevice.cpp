/*
 * Keeps the clients of each input device and the registry of attached and virtual devices, and
 * passes reports, removals and changes on to those concerned. An open adds a client entry that
 * holds the manager's shared part weakly; a backend's report then goes to the managers found in
 * that list. Device and registry each guard their lists with their own mutex and copy out what
 * they need before calling managers, backends or observers, because those may call back in and the
 * mutexes are not recursive. Attaching and detaching go through the registry, which changes its
 * list before it tells anyone.
 */
#include "platform/hid/HIDDevice.h"

#include <algorithm>

#include "platform/hid/HIDAccess.h"
#include "platform/hid/HIDManager.h"
#include "platform/hid/HIDVirtualDevice.h"

namespace nw::platform::hid {

const char* describe(HIDDeviceError error) {
    switch (error) {
        case HIDDeviceError::notReady: return "notReady";
        case HIDDeviceError::exclusiveAccess: return "exclusiveAccess";
        case HIDDeviceError::unsupported: return "unsupported";
        case HIDDeviceError::timeout: return "timeout";
        case HIDDeviceError::notPermitted: return "notPermitted";
        case HIDDeviceError::badArgument: return "badArgument";
        case HIDDeviceError::ioError: return "ioError";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new error lacks a case.
    return "ioError";
}

HIDDevice::HIDDevice(Properties properties) : properties_(std::move(properties)) {}
HIDDevice::~HIDDevice() = default;

std::optional<PropertyValue> HIDDevice::property(const std::string& key) const {
    const auto it = properties_.find(key);
    if (it == properties_.end()) return std::nullopt;
    return it->second;
}

// A missing key and a value of another type both give nothing, so callers cannot tell the two
// apart.
std::optional<std::int64_t> HIDDevice::numberProperty(const std::string& key) const {
    const auto it = properties_.find(key);
    if (it == properties_.end()) return std::nullopt;
    if (const auto* n = std::get_if<std::int64_t>(&it->second)) return *n;
    return std::nullopt;
}

// Page and usage are set aside during the loop because they must hold together in one pair. With
// the single pair (13, 2), a dictionary asking for page 13 alone matches, while page 13 with usage
// 1 does not. An empty dictionary matches every device.
bool HIDDevice::matches(const MatchingDictionary& dictionary) const {
    std::optional<std::int64_t> page, usage;
    for (const auto& [key, value] : dictionary) {
        // A key the device lacks yields an empty optional, which differs from any number, so the
        // match fails.
        if (key == "DeviceUsagePage")
            page = value;
        else if (key == "DeviceUsage")
            usage = value;
        else if (numberProperty(key) != value)
            return false;
    }
    if (!page && !usage) return true;
    // A device without usage pairs never gets past this loop once a page or usage is asked for.
    for (const auto& [p, u] : usagePairs())
        if ((!page || *page == p) && (!usage || *usage == u)) return true;
    return false;
}

std::vector<std::pair<std::int64_t, std::int64_t>> HIDDevice::usagePairs() const {
    const auto page = numberProperty("PrimaryUsagePage");
    const auto usage = numberProperty("PrimaryUsage");
    // Half a pair counts as none, so both properties are needed for a match by usage.
    if (!page || !usage) return {};
    return {{*page, *usage}};
}

IOReturn HIDDevice::openFor(const HIDManager* manager, std::shared_ptr<void> delivery, OpenOptions options) {
    if (HIDAccess::check() != AccessStatus::granted) return kIOReturnNotPermitted;
    const bool exclusive = options == OpenOptions::seize;
    {
        std::lock_guard guard(lock_);
        for (const auto& c : clients_)
            if (c.exclusive || exclusive) {
                // A manager repeating its seize succeeds without a second entry or another
                // seizeChanged(). Direct opens all carry a null manager and cannot be told apart,
                // so they never count as the same client.
                if (c.manager == manager && manager) return kIOReturnSuccess;
                return kIOReturnExclusiveAccess;
            }
        // An exclusive client gets here only when the list is empty, and no other can join it
        // afterwards: the list holds either shared clients or a single exclusive one. The entry
        // goes in before the backend is asked, so a competing open is already refused meanwhile.
        clients_.push_back({manager, delivery, exclusive});
    }
    if (exclusive)
        if (const IOReturn refused = seizeChanged(true); refused != kIOReturnSuccess) {
            std::lock_guard guard(lock_);
            // The lock was free during seizeChanged(), so the entry is searched for again instead
            // of trusting an earlier position.
            const auto it = std::find_if(clients_.begin(), clients_.end(),
                                         [&](const Client& c) { return c.manager == manager && c.exclusive; });
            if (it != clients_.end()) clients_.erase(it);
            return refused;
        }
    return kIOReturnSuccess;
}

// A manager that is not a client is ignored, and the backend hears nothing. The exclusive flag is
// read before the entry is erased, then the release is reported outside the lock.
void HIDDevice::closeFor(const HIDManager* manager) {
    bool released = false;
    {
        std::lock_guard guard(lock_);
        const auto it =
            std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.manager == manager; });
        if (it == clients_.end()) return;
        released = it->exclusive;
        clients_.erase(it);
    }
    if (released) seizeChanged(false);
}

IOReturn HIDDevice::open(OpenOptions options) { return openFor(nullptr, nullptr, options); }

// Removes one direct open per call, whichever comes first in the list; the options are not looked
// at, as the entry itself remembers whether it was exclusive.
IOReturn HIDDevice::close(OpenOptions) {
    bool released = false;
    {
        std::lock_guard guard(lock_);
        const auto it = std::find_if(clients_.begin(), clients_.end(), [](const Client& c) { return !c.manager; });
        if (it == clients_.end()) return kIOReturnNotOpen;
        released = it->exclusive;
        clients_.erase(it);
    }
    if (released) seizeChanged(false);
    return kIOReturnSuccess;
}

bool HIDDevice::isSeized() const {
    std::lock_guard guard(lock_);
    return std::any_of(clients_.begin(), clients_.end(), [](const Client& c) { return c.exclusive; });
}

IOReturn HIDDevice::setReport(ReportType type, std::uint8_t reportID, std::span<const std::uint8_t> data) {
    {
        std::lock_guard guard(lock_);
        if (clients_.empty()) return kIOReturnNotOpen;
    }
    // Runs without the lock, so a slow backend does not hold up opens, closes or deliveries.
    return handleSetReport(type, reportID, data);
}

IOReturn HIDDevice::getReport(ReportType type, std::uint8_t reportID, std::uint8_t* buffer, std::int64_t& length) {
    {
        std::lock_guard guard(lock_);
        if (clients_.empty()) return kIOReturnNotOpen;
    }
    // Checked after the open test, so a device nobody has open answers kIOReturnNotOpen even for a
    // bad buffer.
    if (!buffer || length < 0) return kIOReturnBadArgument;
    return handleGetReport(type, reportID, buffer, length);
}

IOReturn HIDDevice::handleSetReport(ReportType, std::uint8_t, std::span<const std::uint8_t>) {
    return kIOReturnUnsupported;
}

IOReturn HIDDevice::handleGetReport(ReportType, std::uint8_t, std::uint8_t*, std::int64_t&) {
    return kIOReturnUnsupported;
}

void HIDDevice::deliverInputReport(std::span<const std::uint8_t> report, std::uint8_t reportID,
                                   std::uint64_t timestamp, std::span<const ElementValue> elements) {
    // Managers of this device, collected first: no lock is held while calling out.
    std::shared_ptr<void> targets[4];
    std::size_t n = 0;
    {
        std::lock_guard guard(lock_);
        for (const auto& c : clients_)
            if (c.manager && n < std::size(targets))
                if (auto d = c.delivery.lock()) targets[n++] = std::move(d);
    }
    // The strong references keep each manager's shared part alive through its call. The cast from
    // void is unchecked: whatever a manager passes to openFor() as delivery must be its
    // HIDManager::Shared.
    for (std::size_t i = 0; i < n; ++i)
        HIDManager::deliverReport(std::static_pointer_cast<HIDManager::Shared>(targets[i]), *this, report, reportID,
                                  timestamp, elements);
}

void HIDDevice::deliverRemoval() {
    std::vector<std::shared_ptr<void>> targets;
    {
        std::lock_guard guard(lock_);
        // Direct opens have an empty delivery and drop out here. The client entries stay in the
        // list; closeFor() or close() removes them.
        for (const auto& c : clients_)
            if (auto d = c.delivery.lock()) targets.push_back(std::move(d));
    }
    for (const auto& d : targets) HIDManager::deliverRemoval(std::static_pointer_cast<HIDManager::Shared>(d), *this);
}

HIDRegistry& HIDRegistry::shared() {
    // Never deleted, so the registry stays usable for threads and static destructors that still
    // run while the program exits.
    static HIDRegistry* instance = new HIDRegistry();
    return *instance;
}

void HIDRegistry::attach(std::shared_ptr<HIDDevice> device) {
    {
        std::lock_guard guard(lock_);
        devices_.push_back(device);
    }
    // The device is in the list by now, so an observer that asks devices() finds it there.
    deviceChanged(device, true);
}

void HIDRegistry::detach(const std::shared_ptr<HIDDevice>& device) {
    bool wasAttached = false;
    {
        std::lock_guard guard(lock_);
        // Erases every copy, should the device have been attached more than once.
        wasAttached = std::erase(devices_, device) > 0;
    }
    // Open managers hear of the removal even if the device was not attached; the observers come
    // afterwards, and only for a device that was.
    device->deliverRemoval();
    if (wasAttached) deviceChanged(device, false);
}

int HIDRegistry::addDeviceObserver(std::function<void(const std::shared_ptr<HIDDevice>&, bool attached)> observer) {
    std::lock_guard guard(lock_);
    deviceObservers_.emplace_back(nextToken_, std::move(observer));
    // Both kinds of observers draw from this one counter, so a device token never equals a virtual
    // device token.
    return nextToken_++;
}

// Takes effect from the next notification: one already under way works on its own copy of the
// list.
void HIDRegistry::removeDeviceObserver(int token) {
    std::lock_guard guard(lock_);
    std::erase_if(deviceObservers_, [&](const auto& o) { return o.first == token; });
}

void HIDRegistry::deviceChanged(const std::shared_ptr<HIDDevice>& device, bool attached) {
    std::vector<std::function<void(const std::shared_ptr<HIDDevice>&, bool)>> observers;
    {
        std::lock_guard guard(lock_);
        for (const auto& o : deviceObservers_) observers.push_back(o.second);
    }
    for (const auto& o : observers) o(device, attached);
}

void HIDRegistry::noteSeizableAgain(const std::shared_ptr<HIDDevice>& device) {
    {
        std::lock_guard guard(lock_);
        // A device detached in the meantime is not announced, or observers would take it for
        // present.
        if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) return;
    }
    deviceChanged(device, true);
}

std::vector<std::shared_ptr<HIDDevice>> HIDRegistry::devices() const {
    std::lock_guard guard(lock_);
    return devices_;
}

void HIDRegistry::setVirtualDevicesAllowed(bool allowed) {
    std::lock_guard guard(lock_);
    virtualAllowed_ = allowed;
}

bool HIDRegistry::virtualDevicesAllowed() const {
    std::lock_guard guard(lock_);
    return virtualAllowed_;
}

std::vector<std::shared_ptr<HIDVirtualDevice>> HIDRegistry::virtualDevices() const {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<HIDVirtualDevice>> live;
    for (const auto& weak : virtualDevices_)
        if (auto d = weak.lock()) live.push_back(std::move(d));
    return live;
}

int HIDRegistry::addVirtualDeviceObserver(
    std::function<void(const std::shared_ptr<HIDVirtualDevice>&, bool active)> observer) {
    std::lock_guard guard(lock_);
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void HIDRegistry::removeVirtualDeviceObserver(int token) {
    std::lock_guard guard(lock_);
    std::erase_if(observers_, [&](const auto& o) { return o.first == token; });
}

void HIDRegistry::virtualDeviceChanged(const std::shared_ptr<HIDVirtualDevice>& device, bool active) {
    std::vector<std::function<void(const std::shared_ptr<HIDVirtualDevice>&, bool)>> observers;
    {
        std::lock_guard guard(lock_);
        // Dropping the device itself along with the dead entries means activating it twice still
        // leaves one entry, and cancelling needs no step of its own.
        std::erase_if(virtualDevices_, [&](const auto& weak) {
            const auto d = weak.lock();
            return !d || d == device;
        });
        if (active) virtualDevices_.push_back(device);
        for (const auto& o : observers_) observers.push_back(o.second);
    }
    for (const auto& o : observers) o(device, active);
}

}  // namespace nw::platform::hid
