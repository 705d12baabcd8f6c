/*
 * Plays the tablet driver's part against the registry's virtual devices: an activated clone is
 * considered, shaken hands with after a delay, and given a report sink. The sink runs on the
 * dispatching thread, records and decodes each report under a lock, and passes the sample to the
 * main queue, where the events are posted. Delayed work is kept honest by two checks: a weak
 * reference to the shared state shows whether the driver still exists, and a generation number
 * shows whether it was restarted or dropped meanwhile.
 */
#include "platform/hid/SimulatedWacomDriver.h"

#include <mutex>

#include "platform/Clock.h"
#include "platform/DispatchQueue.h"

namespace nw::platform::hid {

// What the report sink (on the virtual device's dispatching thread) shares with the driver.
struct SimulatedWacomDriver::Shared {
    // Guards received, reports and alive against the sink's thread. The area is set before any
    // sink exists, and events is used on the main thread only.
    std::mutex lock;
    Rect area;
    std::uint64_t received = 0;
    std::vector<std::vector<std::uint8_t>> reports;
    SimulatedTabletDriver events;
    bool alive = true;
};

namespace {

// The Wacom pen report (ID 0x10, 27 bytes) as the driver reads it.
bool decode(std::span<const std::uint8_t> r, Rect area, PenSample& sample) {
    // Other reports, such as the mouse collection's, yield no sample; the sink has counted and
    // stored them by then.
    if (r.size() != 27 || r[0] != 0x10) return false;
    // Least significant byte first: 46 9B 01 gives 0x019B46 = 105286, the full width, which maps
    // to the area's right edge.
    const auto u24 = [&](int at) { return r[at] | (r[at + 1] << 8) | (r[at + 2] << 16); };
    const std::uint8_t switches = r[1];
    sample = PenSample{};
    sample.location = {area.origin.x + area.size.width * std::min(u24(2), 105286) / 105286.0,
                       area.origin.y + area.size.height * std::min(u24(5), 59574) / 59574.0};
    sample.pressure = std::min(r[8] | (r[9] << 8), 8191) / 8191.0;
    // Undoes the encoder's scale: -64 gives -1 and 63 gives 1.
    sample.tiltX = ((static_cast<std::int8_t>(r[10]) + 64) / 127.0) * 2 - 1;
    sample.tiltY = ((static_cast<std::int8_t>(r[11]) + 64) / 127.0) * 2 - 1;
    sample.inProximity = (switches & 0x20) != 0;
    // Contact is either the tip bit 0x01 or the eraser bit 0x08; the inverted bit 0x10 alone marks
    // a hovering eraser.
    sample.touching = (switches & 0x09) != 0;
    sample.eraser = (switches & 0x18) != 0;
    return true;
}

}  // namespace

SimulatedWacomDriver::SimulatedWacomDriver(HIDRegistry& registry, EventSystem* events, Rect tabletArea)
    : registry_(registry), shared_(std::make_shared<Shared>()) {
    shared_->area = tabletArea;
    shared_->events.attach(events);
    observer_ = registry_.addVirtualDeviceObserver([this](const std::shared_ptr<HIDVirtualDevice>& device, bool active) {
        if (active) consider(device);
    });
}

SimulatedWacomDriver::~SimulatedWacomDriver() {
    // The observer captures this, so it must be gone before any member is. Clearing alive under
    // the lock then stops a sink call that already holds the shared state from recording more.
    registry_.removeVirtualDeviceObserver(observer_);
    {
        std::lock_guard guard(shared_->lock);
        shared_->alive = false;
    }
    if (const auto d = adopted_.lock()) d->setReportSink(nullptr);
}

void SimulatedWacomDriver::launch() {
    if (pid_) return;
    pid_ = nextPid_++;
    startedAt_ = Clock::current().uptime();
    // Must precede the loop below: the handshakes scheduled there carry the new number, while
    // those left from earlier become stale.
    ++generation_;
    // A fresh driver takes stock of the devices: an active clone is met again.
    for (const auto& d : registry_.virtualDevices()) consider(d);
}

void SimulatedWacomDriver::terminate() {
    if (!pid_) return;
    pid_.reset();
    // Runs after the pid is cleared and also voids a handshake still waiting for its delay.
    dropAdoption();
    if (respawnDelay_ < 0) return;
    MainQueue::asyncAfter(respawnDelay_, [this, weak = std::weak_ptr<Shared>(shared_)] {
        // If someone launched the driver during the delay, launch() finds a pid and does nothing.
        if (weak.lock()) launch();
    });
}

std::optional<double> SimulatedWacomDriver::age() const {
    if (!pid_) return std::nullopt;
    return Clock::current().uptime() - startedAt_;
}

void SimulatedWacomDriver::dropAdoption() {
    // A handshake scheduled under generation 3 finds 4 here and gives up. The clone is not met
    // again until it is reactivated or the driver relaunched.
    ++generation_;
    if (const auto d = adopted_.lock()) d->setReportSink(nullptr);
    adopted_.reset();
}

void SimulatedWacomDriver::consider(const std::shared_ptr<HIDVirtualDevice>& device) {
    // The adopts_ switch is read only here, so turning it off does not cancel a handshake already
    // scheduled.
    if (!pid_ || !adopts_ || device->properties().vendorID != 0x056A) return;
    MainQueue::asyncAfter(handshakeDelay_, [this, weak = std::weak_ptr<Shared>(shared_),
                                            device = std::weak_ptr<HIDVirtualDevice>(device), g = generation_] {
        if (!weak.lock()) return;
        if (const auto d = device.lock()) handshake(d, g);
    });
}

void SimulatedWacomDriver::handshake(const std::shared_ptr<HIDVirtualDevice>& device, std::uint64_t generation) {
    // The clone may have been deactivated, or the process ended, during the delay.
    if (generation != generation_ || !pid_ || !device->isActive()) return;
    ++handshakes_;
    // The driver reads a few feature reports of the pen interface before it uses it.
    for (const std::uint8_t id : {0x02, 0x03, 0x04}) (void)device->sendGetReportRequest(ReportType::feature, id, 16);
    adopted_ = device;
    // A driver's pen carries the ids of the device it drives: the clone's, which are the tablet's.
    // (The events are posted on the main thread, as this runs.)
    TabletIdentity identity = shared_->events.identity();
    identity.vendorId = device->properties().vendorID;
    identity.tabletId = device->properties().productID;
    shared_->events.setIdentity(identity);
    // The sink holds the shared state weakly, so a clone that outlives the driver neither keeps it
    // alive nor reaches into it.
    device->setReportSink([weak = std::weak_ptr<Shared>(shared_)](std::span<const std::uint8_t> report, std::uint64_t) {
        const auto s = weak.lock();
        if (!s) return;
        PenSample sample;
        {
            std::lock_guard guard(s->lock);
            if (!s->alive) return;
            ++s->received;
            // Stored before decoding, so receivedReports() also shows reports the driver makes no
            // event of.
            s->reports.emplace_back(report.begin(), report.end());
            if (!decode(report, s->area, sample)) return;
        }
        // Queued after the lock is released. The alive check is repeated in the task because the
        // driver may be destroyed before the main loop gets to it.
        MainQueue::async([weak, sample] {
            const auto shared = weak.lock();
            if (shared && shared->alive) shared->events.post(sample);
        });
    });
}

std::uint64_t SimulatedWacomDriver::reportsReceived() const {
    std::lock_guard guard(shared_->lock);
    return shared_->received;
}

std::vector<std::vector<std::uint8_t>> SimulatedWacomDriver::receivedReports() const {
    std::lock_guard guard(shared_->lock);
    // A copy made under the lock, since the sink may append and reallocate the list at any moment.
    return shared_->reports;
}

}  // namespace nw::platform::hid
