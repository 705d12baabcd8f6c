/*
 * Opens the tablet through a HID manager and routes what arrives to the installed hooks. seize()
 * wires the callbacks, schedules the manager on the forwarding thread and only then stores it;
 * release() takes it out and undoes this on that same thread. Each raw report is counted, measured
 * for motion and sometimes logged before it goes to the hook, while element values take a separate
 * path through the parser. Report requests go the other way, to the first device of the stored
 * manager, and fail with kIOReturnNotOpen when there is none.
 */
#include "hid/TabletSeizeController.h"

#include <algorithm>
#include <cstdlib>

#include "hid/HIDDescriptorSummary.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/HIDForwardingThread.h"
#include "hid/LogFormat.h"
#include "hid/WacomPenReport.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"

namespace nw {

using namespace platform::hid;

std::string SeizeError::description() const {
    switch (kind) {
        case Kind::openFailed:
            // The cast shows a negative code as its bit pattern, −1 as 0xffffffff.
            return logFormat("[TabletSeizeController] IOHIDManagerOpen failed — IOReturn 0x%x. Check Input Monitoring "
                             "permission (TCC) or whether device is already seized by another process.",
                             static_cast<unsigned>(code));
        case Kind::noDevice:
            return logFormat("[TabletSeizeController] Open ok, aber %d Geräte gematcht — Matching (LocationID/PID) "
                             "prüfen, Gerät angeschlossen?",
                             matched);
        case Kind::alreadySeized:
            return "[TabletSeizeController] Already seized — call release() before seizing again.";
    }
    return {};
}

TabletSeizeController::TabletSeizeController(HIDRegistry& registry) : registry_(registry) {}

TabletSeizeController::~TabletSeizeController() { release(); }

std::optional<SeizeError> TabletSeizeController::seize(const std::vector<DigitizerDeviceID>& matching,
                                                       bool exclusive) {
    if (!platform::isMainThread()) std::abort();  // a programming error, not a failure
    // This check and the store at the end take the lock separately. No second seize can slip in
    // between, because both run on the main thread.
    if (isSeized()) return SeizeError{SeizeError::Kind::alreadySeized};
    auto manager = std::make_unique<HIDManager>(registry_);
    manager->setDeviceMatchingMultiple(DigitizerDeviceID::matchingDictionaries(matching));
    const IOReturn rc = manager->open(exclusive ? OpenOptions::seize : OpenOptions::none);
    // The manager is still a local here, so a failed open destroys it and leaves the controller
    // free for another try.
    if (rc != kIOReturnSuccess) return SeizeError{SeizeError::Kind::openFailed, rc};
    // Values arriving right after the open must not be lost: this callback comes first.
    manager->registerInputValueCallback(
        [this](IOReturn, HIDDevice&, const ElementValue& value) { handleInputValue(value); });
    const auto devices = manager->copyDevices();
    if (!devices || devices->empty()) {
        manager->close();
        return SeizeError{SeizeError::Kind::noDevice, 0, 0};
    }
    manager->registerInputReportCallback([this](IOReturn, HIDDevice&, ReportType, std::uint32_t reportID,
                                                std::span<const std::uint8_t> report, std::uint64_t ticks) {
        if (report.empty()) return;
        handleInputReport(report, static_cast<double>(ticks) * machTickSeconds(), reportID);
    });
    manager->registerRemovalCallback([this](IOReturn, HIDDevice&) { handleRemoval(); });
    // Comes after the callbacks are registered, so the forwarding thread finds them all in place.
    // Reports may arrive from here on, a moment before isSeized() answers true.
    manager->scheduleWithRunLoop(HIDForwardingThread::runLoop());
    std::lock_guard guard(managerLock_);
    manager_ = std::move(manager);
    return std::nullopt;
}

bool TabletSeizeController::isSeized() const {
    std::lock_guard guard(managerLock_);
    return manager_ != nullptr;
}

// Moving the manager out under the lock lets only one of several callers do the teardown; another
// returns at once, perhaps before the closing is done. The teardown itself runs without the lock,
// since it waits for the forwarding thread, where a hook may be asking isSeized() and would block
// on it.
void TabletSeizeController::release() {
    std::unique_ptr<HIDManager> manager;
    {
        std::lock_guard guard(managerLock_);
        manager = std::move(manager_);
    }
    if (!manager) return;
    HIDForwardingThread::perform([&] {
        // The callbacks capture this controller, so they are cleared before the manager is
        // unscheduled and closed; the destructor relies on that.
        manager->registerInputValueCallback(nullptr);
        manager->registerRemovalCallback(nullptr);
        manager->registerInputReportCallback(nullptr);
        manager->unscheduleFromRunLoop();
        manager->close();
    });
}

void TabletSeizeController::handleInputReport(std::span<const std::uint8_t> report, double timestamp,
                                              std::uint32_t reportID) {
    std::int64_t n = 0;
    bool malformed = false;
    {
        // The mutex is not recursive: a hook calling takeMotionSpan() or inputReportCount() would
        // deadlock if it were still held. So n and malformed carry the findings out of this block,
        // and logging and the hook follow after it.
        std::lock_guard guard(stateLock);
        n = ++inputReportCount_;
        // Before the clone is live nothing else looks at the reports: a pen report cut short (or
        // too long) is said here, once, and only counted as the pen's activity.
        if (!onInputReport && !malformedNoted_ && !report.empty() && report[0] == WacomPenReport::reportID &&
            !WacomPenReport::isPenReport(report))
            malformed = malformedNoted_ = true;
        // Set for malformed reports too, and from the clock at handling time, not from the
        // report's own timestamp.
        lastReportUptime_ = platform::ProcessInfo::systemUptime();
        if (WacomPenReport::isPenReport(report))
            if (const auto p = WacomPenReport::decode(report); p && p->isInRange()) {
                // The minimum starts at the largest value and the maximum at 0, so the first
                // in-range report sets both. Reports out of range are left out and cannot stretch
                // the box.
                motionMinX_ = std::min(motionMinX_, p->x);
                motionMaxX_ = std::max(motionMaxX_, p->x);
                motionMinY_ = std::min(motionMinY_, p->y);
                motionMaxY_ = std::max(motionMaxY_, p->y);
            }
    }
    if (malformed)
        HIDDiagnosticsLog::shared().log(
            logFormat("[TabletSeizeController] Report 0x10 mit %zu statt 27 Bytes — kein Stift-Report, übergangen",
                      report.size()),
            true);
    // Logs reports 1, 2 and 3, then 600, 1200 and so on, to keep a steady stream from flooding the
    // log. At most 32 bytes are dumped, while len gives the full length.
    if (n <= 3 || n % 600 == 0) {
        std::string bytes;
        for (const auto& h : hexByteStrings(report.first(std::min<std::size_t>(report.size(), 32)))) {
            if (!bytes.empty()) bytes += ' ';
            bytes += h;
        }
        HIDDiagnosticsLog::shared().log(logFormat("[TabletSeizeController] input #%lld reportID=%u len=%d bytes=%s",
                                                  static_cast<long long>(n), reportID,
                                                  static_cast<int>(report.size()), bytes.c_str()),
                                        true);
    }
    // Malformed reports are handed on as well; the hook has to sort them out.
    if (onInputReport) onInputReport(report, timestamp);
}

void TabletSeizeController::handleInputValue(const ElementValue& value) {
    // The key holds the usage page in the upper 32 bits and the usage in the lower: page 0x0D,
    // usage 0x30 gives 0x0000000D00000030. The mask keeps a negative or wide usage out of the
    // page's half.
    if (elementDump)
        ++dumpCounters[(static_cast<std::uint64_t>(value.usagePage) << 32) |
                       (static_cast<std::uint64_t>(value.usage) & 0xFFFFFFFFu)];
    // The parser gets the value even when no onPenSample is installed; only the delivery is
    // skipped.
    if (parser)
        if (const auto sample = parser->sample(value); sample && onPenSample) onPenSample(*sample);
}

// Only tells the hook. The manager stays stored, so isSeized() remains true until release().
void TabletSeizeController::handleRemoval() {
    HIDDiagnosticsLog::shared().log("[TabletSeizeController] geseiztes Gerät entfernt", true);
    if (onDeviceRemoved) onDeviceRemoved();
}

int TabletSeizeController::takeMotionSpan() {
    std::lock_guard guard(stateLock);
    int span = 0;
    // An empty box has its maximum below its minimum, and the unsigned subtraction would wrap.
    // With x from 1000 to 1400 and y from 2000 to 2100 the span is 400; a single report gives 0,
    // just like none.
    if (motionMaxX_ >= motionMinX_ && motionMaxY_ >= motionMinY_)
        span = static_cast<int>(std::max(motionMaxY_ - motionMinY_, motionMaxX_ - motionMinX_));
    // Emptied under the same lock as the reading, so no report falls between two spans.
    motionMinX_ = motionMinY_ = std::numeric_limits<std::uint32_t>::max();
    motionMaxX_ = motionMaxY_ = 0;
    return span;
}

bool TabletSeizeController::isSeizePending() const {
    const auto device = seizedDevice();
    return device && device->isSeizePending();
}

// Hands out shared ownership, so callers can talk to the device after the lock is dropped, even
// while release() runs, and a slow transfer does not hold up the lock. With several matched
// devices the first one is used.
std::shared_ptr<HIDDevice> TabletSeizeController::seizedDevice() const {
    std::lock_guard guard(managerLock_);
    if (!manager_) return nullptr;
    const auto devices = manager_->copyDevices();
    if (!devices || devices->empty()) return nullptr;
    return devices->front();
}

IOReturn TabletSeizeController::setReportOnSeizedDevice(std::uint32_t type, std::uint8_t reportID,
                                                        std::span<const std::uint8_t> data) {
    const auto device = seizedDevice();
    if (!device) return kIOReturnNotOpen;
    return device->setReport(static_cast<ReportType>(type), reportID, data);
}

std::pair<IOReturn, std::vector<std::uint8_t>> TabletSeizeController::getReportFromSeizedDevice(
    std::uint32_t type, std::uint8_t reportID, std::int64_t maxSize) {
    const auto device = seizedDevice();
    if (!device) return {kIOReturnNotOpen, {}};
    // The size comes from the driver's request: bounded like the reply of a clone without proxy.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(maxSize, 1, maximumGetReportSize)));
    // Goes in as the buffer's capacity, between 1 and 4096 (a request for 0 gives 1), and is read
    // back as the length of the reply.
    std::int64_t length = static_cast<std::int64_t>(buffer.size());
    const IOReturn rc = device->getReport(static_cast<ReportType>(type), reportID, buffer.data(), length);
    if (rc != kIOReturnSuccess) return {rc, {}};
    // Cuts the buffer to the reply: 10 bytes received in a buffer of 64 leave 10. The clamp keeps
    // an odd length from growing it or turning negative.
    buffer.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, static_cast<std::int64_t>(buffer.size()))));
    return {kIOReturnSuccess, std::move(buffer)};
}

std::int64_t TabletSeizeController::inputReportCount() const {
    std::lock_guard guard(stateLock);
    return inputReportCount_;
}

double TabletSeizeController::lastReportUptime() const {
    std::lock_guard guard(stateLock);
    return lastReportUptime_;
}

std::vector<ProbedDigitizerDevice> TabletSeizeController::probeDevices(const std::vector<DigitizerDeviceID>& matching,
                                                                       HIDRegistry& registry) {
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple(DigitizerDeviceID::matchingDictionaries(matching));
    std::vector<ProbedDigitizerDevice> found;
    if (const auto devices = manager.copyDevices())
        for (const auto& d : *devices)
            if (auto p = ProbedDigitizerDevice::make(*d)) found.push_back(std::move(*p));
    // Interfaces with the same location ID keep the manager's order, because the sort is stable.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.locationID < b.locationID; });
    return found;
}

void TabletSeizeController::probeVerbose(std::int64_t vendorID, HIDRegistry& registry) {
    HIDManager manager(registry);
    manager.setDeviceMatchingMultiple({{{"VendorID", vendorID}}});
    const auto devices = manager.copyDevices();
    if (!devices) return;
    for (const auto& d : *devices) {
        (void)d->property("Product");
        (void)d->property("PrimaryUsagePage");
        (void)d->property("PrimaryUsage");
        (void)d->property("Transport");
        // Closed at once, so each exclusive hold is brief; a failed open is passed over and the
        // loop goes on.
        if (d->open(OpenOptions::seize) == kIOReturnSuccess) d->close(OpenOptions::seize);
    }
}

}  // namespace nw
