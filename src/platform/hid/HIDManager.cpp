#include "platform/hid/HIDManager.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/hid/HIDAccess.h"

namespace nw::platform::hid {

struct HIDManager::Shared : std::enable_shared_from_this<HIDManager::Shared> {
    // Reports from a device's reading thread wait here for the scheduled loop: one hand-over
    // per batch, and slots reused, so the report road allocates nothing. A slot holds 64 bytes
    // and grows once to a longer report (a touch report, or a device that sends more than its
    // descriptor says), so that a flood of long reports is held to the ring too and keeps its
    // order among the short ones. Reports longer than any hidraw node or uhid hands out, or
    // that carry element values, take the general road. A loop that falls a whole ring behind
    // loses the oldest reports: what the pen does now (a lift, leaving the tablet) must still
    // arrive, and a stale position is worth nothing once a newer one waits.
    static constexpr std::size_t kSlots = 256;
    static constexpr std::size_t kSlotBytes = 64;
    static constexpr std::size_t kLongestSlotBytes = 4096;
    struct Slot {
        std::vector<std::uint8_t> bytes;
        std::uint8_t reportID = 0;
        std::uint64_t timestamp = 0;
        std::shared_ptr<HIDDevice> device;
    };
    Shared() {
        for (auto& slot : ring) slot.bytes.reserve(kSlotBytes);
        delivering.reserve(kSlotBytes);
    }
    std::mutex ringLock;
    std::array<Slot, kSlots> ring;
    // The bytes of the report the drain hands on, copied out of its slot (on the loop only).
    std::vector<std::uint8_t> delivering;
    std::size_t head = 0, count = 0;
    bool drainQueued = false;
    std::uint64_t dropped = 0;  // overwritten since the last drain said so
    std::shared_ptr<Shared> keepAlive;  // while a drain is queued

    // On the scheduled loop: hands every waiting report to the callbacks in place now.
    void drain();
    // Puts the report in a slot, over the oldest when the ring is full: true when a drain must
    // be queued, false when one is queued already.
    bool queue(HIDDevice& sender, std::span<const std::uint8_t> report, std::uint8_t reportID,
               std::uint64_t timestamp) {
        std::lock_guard guard(ringLock);
        if (count == kSlots) {
            head = (head + 1) % kSlots;
            --count;
            ++dropped;
        }
        auto& slot = ring[(head + count) % kSlots];
        slot.bytes.assign(report.begin(), report.end());
        slot.reportID = reportID;
        slot.timestamp = timestamp;
        slot.device = sender.shared_from_this();
        ++count;
        if (drainQueued) return false;
        drainQueued = true;
        keepAlive = shared_from_this();
        return true;
    }

    std::mutex lock;
    // Replaced whole, so a delivery in flight keeps the set it started with.
    struct Callbacks {
        InputReportCallback report;
        InputValueCallback value;
        RemovalCallback removal;
    };
    std::shared_ptr<const Callbacks> callbacks = std::make_shared<Callbacks>();
    RunLoop* loop = nullptr;

    std::shared_ptr<const Callbacks> current(RunLoop*& loopOut) {
        std::lock_guard guard(lock);
        loopOut = loop;
        return callbacks;
    }
    template <class Edit>
    void edit(Edit&& change) {
        std::lock_guard guard(lock);
        auto next = std::make_shared<Callbacks>(*callbacks);
        change(*next);
        callbacks = std::move(next);
    }
};

HIDManager::HIDManager(HIDRegistry& registry) : registry_(registry), shared_(std::make_shared<Shared>()) {}

HIDManager::~HIDManager() { close(); }

void HIDManager::setDeviceMatchingMultiple(std::vector<MatchingDictionary> dictionaries) {
    matching_ = std::move(dictionaries);
}

std::optional<std::vector<std::shared_ptr<HIDDevice>>> HIDManager::copyDevices() const {
    std::vector<std::shared_ptr<HIDDevice>> found;
    for (const auto& device : registry_.devices())
        for (const auto& dictionary : matching_)
            if (device->matches(dictionary)) {
                found.push_back(device);
                break;
            }
    if (found.empty()) return std::nullopt;
    return found;
}

IOReturn HIDManager::open(OpenOptions options) {
    if (open_) return kIOReturnSuccess;
    const auto devices = copyDevices();
    std::vector<std::shared_ptr<HIDDevice>> opened;
    if (devices)
        for (const auto& device : *devices) {
            const IOReturn result = device->openFor(this, shared_, options);
            if (result != kIOReturnSuccess) {
                for (const auto& d : opened) d->closeFor(this);
                return result;
            }
            opened.push_back(device);
        }
    else if (HIDAccess::check() != AccessStatus::granted)
        return kIOReturnNotPermitted;
    opened_ = std::move(opened);
    options_ = options;
    open_ = true;
    return kIOReturnSuccess;
}

IOReturn HIDManager::close() {
    if (!open_) return kIOReturnNotOpen;
    for (const auto& d : opened_) d->closeFor(this);
    opened_.clear();
    open_ = false;
    return kIOReturnSuccess;
}

bool HIDManager::isOpen() const { return open_; }

void HIDManager::registerInputReportCallback(InputReportCallback callback) {
    shared_->edit([&](Shared::Callbacks& c) { c.report = std::move(callback); });
}
void HIDManager::registerInputValueCallback(InputValueCallback callback) {
    shared_->edit([&](Shared::Callbacks& c) { c.value = std::move(callback); });
}
void HIDManager::registerRemovalCallback(RemovalCallback callback) {
    shared_->edit([&](Shared::Callbacks& c) { c.removal = std::move(callback); });
}

void HIDManager::scheduleWithRunLoop(RunLoop& loop) {
    std::lock_guard guard(shared_->lock);
    shared_->loop = &loop;
}

void HIDManager::unscheduleFromRunLoop() {
    std::lock_guard guard(shared_->lock);
    shared_->loop = nullptr;
}

void HIDManager::Shared::drain() {
    std::uint8_t reportID = 0;
    std::uint64_t timestamp = 0;
    std::shared_ptr<HIDDevice> device;
    std::uint64_t lost = 0;
    for (;;) {
        std::shared_ptr<Shared> keep;  // last: may release this object once the function has returned
        bool emptied = false;
        {
            std::lock_guard guard(ringLock);
            lost += std::exchange(dropped, 0);
            if (count == 0) {
                drainQueued = false;
                keep = std::move(keepAlive);
                emptied = true;
            } else {
                Slot& s = ring[head];
                delivering.assign(s.bytes.begin(), s.bytes.end());
                reportID = s.reportID;
                timestamp = s.timestamp;
                device = std::move(s.device);
                head = (head + 1) % kSlots;
                --count;
            }
        }
        if (emptied) {
            if (lost)
                Log::error("[HID] " + std::to_string(lost) + " Reports verworfen: die Weitergabe lag mehr als " +
                           std::to_string(kSlots) + " Reports zurück; die neuesten wurden behalten");
            return;
        }
        RunLoop* loop = nullptr;
        const auto c = current(loop);
        if (loop && c->report)
            c->report(kIOReturnSuccess, *device, ReportType::input, reportID,
                      std::span<const std::uint8_t>(delivering.data(), delivering.size()), timestamp);
        device.reset();
    }
}

void HIDManager::deliverReport(const std::shared_ptr<Shared>& shared_, HIDDevice& sender,
                               std::span<const std::uint8_t> report, std::uint8_t reportID, std::uint64_t timestamp,
                               std::span<const ElementValue> elements) {
    RunLoop* loop = nullptr;
    auto callbacks = shared_->current(loop);
    if (!loop) return;
    const auto run = [](const Shared::Callbacks& c, HIDDevice& device, std::span<const std::uint8_t> bytes,
                        std::uint8_t id, std::uint64_t stamp, std::span<const ElementValue> values) {
        for (const auto& v : values)
            if (c.value) c.value(kIOReturnSuccess, device, v);
        if (c.report) c.report(kIOReturnSuccess, device, ReportType::input, id, bytes, stamp);
    };
    if (loop->isCurrent()) {
        run(*callbacks, sender, report, reportID, timestamp, elements);
        return;
    }
    // Another thread. The callbacks are those in place when the report runs on the loop, so a
    // replaced callback never sees a later report.
    if (elements.empty() && report.size() <= Shared::kLongestSlotBytes) {
        if (shared_->queue(sender, report, reportID, timestamp)) loop->perform([s = shared_.get()] { s->drain(); });
        return;
    }
    // The bytes travel with the block.
    loop->perform([weakShared = std::weak_ptr<Shared>(shared_), device = sender.shared_from_this(),
                   bytes = std::vector<std::uint8_t>(report.begin(), report.end()), reportID, timestamp,
                   values = std::vector<ElementValue>(elements.begin(), elements.end()), run] {
        const auto shared = weakShared.lock();
        if (!shared) return;
        RunLoop* now = nullptr;
        const auto c = shared->current(now);
        if (!now) return;
        run(*c, *device, bytes, reportID, timestamp, values);
    });
}

void HIDManager::deliverRemoval(const std::shared_ptr<Shared>& shared_, HIDDevice& sender) {
    RunLoop* loop = nullptr;
    auto callbacks = shared_->current(loop);
    if (!loop) return;
    if (loop->isCurrent()) {
        if (callbacks->removal) callbacks->removal(kIOReturnSuccess, sender);
        return;
    }
    loop->perform([weakShared = std::weak_ptr<Shared>(shared_), device = sender.shared_from_this()] {
        const auto shared = weakShared.lock();
        if (!shared) return;
        RunLoop* now = nullptr;
        const auto c = shared->current(now);
        if (now && c->removal) c->removal(kIOReturnSuccess, *device);
    });
}

}  // namespace nw::platform::hid
