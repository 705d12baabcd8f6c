#include "hid/VirtualPenDevice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hid/CloneDescriptors.h"
#include "hid/CoreHIDConfig.h"
#include "hid/HIDDescriptorSummary.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/LogFormat.h"
#include "hid/PenEntryDiagnostics.h"
#include "hid/PenReportStream.h"
#include "hid/ProbedDigitizerDevice.h"
#include "hid/TabletSeizeController.h"
#include "hid/WacomPenReport.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/UserDefaults.h"

namespace nw {

using namespace platform::hid;

namespace {

double uptime() { return platform::ProcessInfo::systemUptime(); }

std::string hexDump(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const auto& h : hexByteStrings(bytes)) text += h;
    return text;
}

const char* reportTypeName(ReportType type) {
    switch (type) {
        case ReportType::input: return "input";
        case ReportType::output: return "output";
        case ReportType::feature: return "feature";
    }
    return "feature";
}

std::uint32_t reportTypeCode(ReportType type) {
    switch (type) {
        case ReportType::input: return 0;
        case ReportType::output: return 1;
        default: return 2;
    }
}

}  // namespace

// Hands the platform's requests to the pen; answers notReady once the pen is gone.
class VirtualPenDeviceDelegateShim final : public HIDVirtualDeviceDelegate {
public:
    explicit VirtualPenDeviceDelegateShim(std::weak_ptr<VirtualPenDevice> owner) : owner(std::move(owner)) {}
    std::optional<HIDDeviceError> setReportRequest(ReportType type, std::optional<std::uint8_t> reportID,
                                                   std::span<const std::uint8_t> data) override {
        const auto pen = owner.lock();
        if (!pen) return HIDDeviceError::notReady;
        return pen->handleSetReport(type, reportID, data);
    }
    std::variant<std::vector<std::uint8_t>, HIDDeviceError> getReportRequest(ReportType type,
                                                                           std::optional<std::uint8_t> reportID,
                                                                           std::size_t maxSize) override {
        const auto pen = owner.lock();
        if (!pen) return HIDDeviceError::notReady;
        return pen->handleGetReport(type, reportID,
                                    static_cast<std::int64_t>(std::min<std::size_t>(
                                        maxSize, static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))));
    }
    std::weak_ptr<VirtualPenDevice> owner;
};

// ---- names ------------------------------------------------------------------------------------

const char* VirtualPenDevice::rampModeName(RampMode mode) {
    switch (mode) {
        case RampMode::pressureFollowsX: return "xp";
        case RampMode::tipToggles: return "tip";
        case RampMode::tipDownNoPressure: return "p0";
    }
    return "xp";
}

std::optional<VirtualPenDevice::RampMode> VirtualPenDevice::rampModeFromName(std::string_view name) {
    if (name == "xp") return RampMode::pressureFollowsX;
    if (name == "tip") return RampMode::tipToggles;
    if (name == "p0") return RampMode::tipDownNoPressure;
    return std::nullopt;
}

HIDDeviceError VirtualPenDevice::hidDeviceError(IOReturn result) {
    switch (result) {
        case kIOReturnNotOpen:
        case kIOReturnNotAttached:
        case kIOReturnNotReady: return HIDDeviceError::notReady;
        case kIOReturnExclusiveAccess: return HIDDeviceError::exclusiveAccess;
        case kIOReturnUnsupported: return HIDDeviceError::unsupported;
        case kIOReturnTimeout: return HIDDeviceError::timeout;
        case kIOReturnNotPermitted:
        case kIOReturnNotPrivileged: return HIDDeviceError::notPermitted;
        case kIOReturnBadArgument: return HIDDeviceError::badArgument;
        default: return HIDDeviceError::ioError;
    }
}

// ---- what a clone is made from, and creation --------------------------------------------------------

std::optional<VirtualPenDevice::WacomCloneSpec> VirtualPenDevice::cloneSpec(const ProbedDigitizerDevice& device,
                                                                            const CloneIdentity& identity) {
    const auto summary = device.reportDescriptor ? HIDDescriptorSummary::parse(*device.reportDescriptor)
                                                 : std::optional<HIDDescriptorSummary>();
    if (!summary) {
        hidLog("[VirtualPenDevice] Kein parsebarer Descriptor am Original (" + device.description() + ") — kein Klon");
        return std::nullopt;
    }
    const int score = summary->penInterfaceScore();
    if (score <= 3) {
        hidLog(logFormat("[VirtualPenDevice] Interface %s ist kein Wacom-Pen-Interface (Score %d) — kein Klon",
                      device.description().c_str(), score));
        return std::nullopt;
    }
    WacomCloneSpec spec;
    spec.descriptor = *device.reportDescriptor;
    spec.vendorID = static_cast<std::uint32_t>(device.vendorID);
    spec.productID = static_cast<std::uint32_t>(device.productID);
    spec.product = device.product.value_or("Wacom Tablet");
    spec.manufacturer = device.manufacturer.value_or("Wacom Co.,Ltd.");
    spec.versionNumber =
        device.versionNumber && *device.versionNumber > 0 ? static_cast<std::uint64_t>(*device.versionNumber) : 0;
    spec.countryCode = device.countryCode.value_or(0);
    spec.reportInterval = device.reportInterval.value_or(1000);
    spec.identity = identity;
    spec.layoutKnown = WacomPenReport::layoutMatches(*summary);
    return spec;
}

std::optional<HIDVirtualDevice::Properties> VirtualPenDevice::properties(Profile profile,
                                                                          const std::optional<CloneIdentity>& identity,
                                                                          const std::optional<WacomCloneSpec>& spec) {
    HIDVirtualDevice::Properties p;
    if (profile == Profile::genericPen) {
        const auto& d = genericPenDescriptor();
        p.descriptor.assign(d.begin(), d.end());
        p.vendorID = 0xFACE;
        p.productID = 0xBEEF;
        p.product = "Nibwise Virtual Pen";
        p.manufacturer = "quorvale";
        return p;
    }
    std::optional<CloneIdentity> id;
    bool layoutKnown = true;
    if (spec) {
        p.descriptor = spec->descriptor;
        p.vendorID = spec->vendorID;
        p.productID = spec->productID;
        p.product = spec->product;
        p.manufacturer = spec->manufacturer;
        p.versionNumber = spec->versionNumber;
        p.extraProperties = {{"CountryCode", spec->countryCode}, {"ReportInterval", spec->reportInterval}};
        id = spec->identity;
        layoutKnown = spec->layoutKnown;
    } else {
        p.descriptor = archivedCintiqPro24Descriptor();
        if (p.descriptor.size() != 1028) {
            hidLog(logFormat("[VirtualPenDevice] Klon-Descriptor defekt (%d Bytes statt 1028)",
                          static_cast<int>(p.descriptor.size())));
            return std::nullopt;
        }
        hidLog("[VirtualPenDevice] Klon aus archiviertem Cintiq-Pro-24-Descriptor (kein Laufzeit-Spec)");
        p.vendorID = 0x056A;
        p.productID = 0x0351;
        p.product = "Wacom Cintiq Pro 24";
        p.manufacturer = "Wacom Co.,Ltd.";
        p.versionNumber = 0x115;
        p.extraProperties = {{"CountryCode", 0}, {"ReportInterval", 1000}};
        id = identity;
    }
    const auto& defaults = platform::UserDefaults::standard();
    if (const auto serial = defaults.stringForKey(kCoreHIDCloneSerialKey))
        p.serialNumber = *serial;
    else
        p.serialNumber = id ? id->serialNumber : std::string(defaultArchivedSerial);
    // A negative override is taken as its 64-bit pattern, as the registry would store it.
    if (const std::int64_t location = defaults.integerForKey(kCoreHIDCloneLocationIDKey); location != 0)
        p.locationID = static_cast<std::uint64_t>(location);
    else
        p.locationID = id ? id->locationID : 0x2142700;
    p.transport = "USB";
    hidLog(logFormat("[VirtualPenDevice] clone %s (VID 0x%04x PID 0x%04x, %d B Descriptor, Layout %s) serial=%s "
                  "locationID=0x%llx",
                  platform::Log::quoted(*p.product).c_str(), p.vendorID, p.productID, static_cast<int>(p.descriptor.size()),
                  layoutKnown ? "bekannt" : "unbekannt → Passthrough", platform::Log::quoted(*p.serialNumber).c_str(),
                  static_cast<unsigned long long>(*p.locationID)));
    return p;
}

std::shared_ptr<VirtualPenDevice> VirtualPenDevice::make(Profile profile, const std::optional<CloneIdentity>& identity,
                                                         const std::optional<WacomCloneSpec>& spec,
                                                         HIDRegistry& registry) {
    auto props = properties(profile, identity, spec);
    if (!props) return nullptr;
    auto device = HIDVirtualDevice::create(std::move(*props), registry);
    if (!device) return nullptr;
    return std::shared_ptr<VirtualPenDevice>(new VirtualPenDevice(profile, std::move(device)));
}

VirtualPenDevice::VirtualPenDevice(Profile profile, std::shared_ptr<HIDVirtualDevice> device)
    : profile_(profile), device_(std::move(device)) {
    hopSamplesMs_.reserve(hopSummaryCount);
    lastForwardedPenReport_.reserve(WacomPenReport::length);
}

VirtualPenDevice::~VirtualPenDevice() {
    stopForwarding();
    // The platform device goes with the pen: the host sees it leave.
    device_->cancel();
}

// ---- activation and forwarding ----------------------------------------------------------------

void VirtualPenDevice::activate() {
    auto shim = std::make_shared<VirtualPenDeviceDelegateShim>(weak_from_this());
    {
        std::lock_guard guard(actor_);
        delegateShim_ = shim;
    }
    device_->activate(shim);
}

void VirtualPenDevice::stopForwarding() {
    std::shared_ptr<PenReportStream> stream;
    std::thread thread;
    {
        std::lock_guard guard(actor_);
        stream = std::move(stream_);
        thread = std::move(forwardThread_);
    }
    if (stream) stream->stopConsumer();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();  // the loop itself ended the pass-through; it returns on its own
        else
            thread.join();
    }
}

void VirtualPenDevice::startPassthrough(std::shared_ptr<PenReportStream> stream) {
    stopForwarding();
    std::thread thread([this, stream] {
        std::vector<std::uint8_t> report;
        report.reserve(256);
        double receivedAt = 0;
        while (stream->next(report, receivedAt)) {
            forward(report, receivedAt);
            stream->handled();
        }
    });
    {
        std::lock_guard guard(actor_);
        stream_ = std::move(stream);
        forwardThread_ = std::move(thread);
    }
    hidLog("[VirtualPenDevice] Input-Passthrough gestartet");
}

void VirtualPenDevice::setDesktopPlacement(std::optional<DesktopPlacement> placement) {
    std::lock_guard guard(actor_);
    placement_ = placement;
}

std::optional<VirtualPenDevice::DesktopPlacement> VirtualPenDevice::desktopPlacement() const {
    std::lock_guard guard(actor_);
    return placement_;
}

namespace {

// A tilt byte leaning the other way (the range reaches one step further below 0 than above).
std::int8_t opposite(std::int8_t tilt) { return static_cast<std::int8_t>(std::clamp(-static_cast<int>(tilt), -64, 63)); }

// The report's position moved from the tablet's rectangle into the desktop's (a point off the
// desktop's rectangle goes to its edge), its tilt turned with a turned picture; nothing when the
// report does not decode.
std::optional<WacomPenReport::Bytes> placeOnDesktop(std::span<const std::uint8_t> report,
                                                    const VirtualPenDevice::DesktopPlacement& placement) {
    auto p = WacomPenReport::decode(report);
    const auto& desktop = placement.desktop;
    if (!p || !(desktop.size.width > 0) || !(desktop.size.height > 0)) return std::nullopt;
    platform::Point point = placement.tablet.screenPoint(p->unitX(), p->unitY());
    if (placement.layout) point = placement.layout->pixelFromPoint(point);
    const auto x = WacomPenReport::quantize((point.x - desktop.origin.x) / desktop.size.width, WacomPenReport::maxX);
    const auto y = WacomPenReport::quantize((point.y - desktop.origin.y) / desktop.size.height, WacomPenReport::maxY);
    if (!x || !y) return std::nullopt;
    p->x = *x;
    p->y = *y;
    const std::int8_t tx = p->tiltX, ty = p->tiltY;
    switch (placement.tablet.rotation) {
        case 90:
            p->tiltX = opposite(ty);
            p->tiltY = tx;
            break;
        case 180:
            p->tiltX = opposite(tx);
            p->tiltY = opposite(ty);
            break;
        case 270:
            p->tiltX = ty;
            p->tiltY = opposite(tx);
            break;
        default: break;
    }
    return p->encoded();
}

}  // namespace

void VirtualPenDevice::forward(std::span<const std::uint8_t> report, double receivedAt) {
    const bool penReport = WacomPenReport::isPenReport(report);
    std::optional<DesktopPlacement> placement;
    {
        std::lock_guard guard(actor_);
        placement = placement_;
        if (!inputGateOpen_) {
            ++droppedBeforeAdoption_;
            if (penReport) {
                lastForwardedPenReport_.assign(report.begin(), report.end());
                hasLastPenReport_ = true;
            }
            return;
        }
    }
    if (penReport && placement) {
        if (const auto placed = placeOnDesktop(report, *placement)) {
            placed_ = *placed;
            report = placed_;
        }
    }
    PenEntryDiagnostics::shared().noteReport(report, receivedAt);
    if (const auto error = device_->dispatchInputReport(report, absoluteClockTicksNow())) {
        hidLog(std::string("[VirtualPenDevice] forward error: ") + describe(*error));
        return;
    }
    std::int64_t n = 0;
    bool summarise = false;
    {
        std::lock_guard guard(actor_);
        n = ++forwardedCount_;
        if (penReport) {
            lastForwardedPenReport_.assign(report.begin(), report.end());
            hasLastPenReport_ = true;
        }
        hopSamplesMs_.push_back((uptime() - receivedAt) * 1000.0);
        summarise = hopSamplesMs_.size() >= hopSummaryCount;
    }
    if (n < 4 || n % 600 == 0)
        hidLog(logFormat("[VirtualPenDevice] forwarded #%lld len=%d rid=0x%02x", static_cast<long long>(n),
                      static_cast<int>(report.size()), report.empty() ? 0 : report[0]));
    if (!summarise) return;
    // Once per 600 reports: sort a copy outside the actor's hold.
    std::vector<double> sorted;
    {
        std::lock_guard guard(actor_);
        sorted = hopSamplesMs_;
        hopSamplesMs_.clear();  // keeps its capacity
    }
    std::sort(sorted.begin(), sorted.end());
    const std::size_t count = sorted.size();
    hidLog(logFormat("[Lat-Hop] n=%d min=%.3f med=%.3f p95=%.3f max=%.3f ms", static_cast<int>(count), sorted[0],
                  sorted[count / 2], sorted[static_cast<std::size_t>(std::floor(static_cast<double>(count) * 0.95))],
                  sorted[count - 1]));
}

void VirtualPenDevice::waitUntilForwarded() {
    std::shared_ptr<PenReportStream> stream;
    {
        std::lock_guard guard(actor_);
        stream = stream_;
    }
    if (stream) stream->waitUntilDrained();
}

Task<bool> VirtualPenDevice::openInputGate() {
    const double start = uptime();
    for (;;) {
        const double now = uptime();
        double last = 0;
        {
            std::lock_guard guard(actor_);
            last = lastRequestUptime_;
        }
        if (now - start < gateLongestWaitSeconds && (last <= 0 || now - last < handshakeQuietSeconds)) {
            co_await sleepFor(gatePollSeconds);
            continue;
        }
        break;
    }
    bool inRange = false;
    std::int64_t dropped = 0;
    double last = 0;
    {
        std::lock_guard guard(actor_);
        if (hasLastPenReport_)
            if (const auto p = WacomPenReport::decode(lastForwardedPenReport_)) inRange = p->isInRange();
        inputGateOpen_ = true;
        dropped = droppedBeforeAdoption_;
        last = lastRequestUptime_;
    }
    PenEntryDiagnostics::shared().noteInputGateOpened();
    const double quietMs = last > 0 ? (uptime() - last) * 1000.0 : std::numeric_limits<double>::quiet_NaN();
    hidLog(logFormat("[VirtualPenDevice] Input-Schleuse geöffnet: %lld Reports vor der Adoption zurückgehalten, Stift %s "
                  "in Reichweite, Handshake %.0f ms ruhig",
                  static_cast<long long>(dropped), inRange ? "WAR" : "nicht", quietMs));
    co_return inRange;
}

// ---- the driver's requests --------------------------------------------------------------------

VirtualPenDevice::RequestTarget VirtualPenDevice::noteDriverRequest() {
    std::lock_guard guard(actor_);
    ++reportRequestCount_;
    lastRequestUptime_ = uptime();
    return {proxy_, retired_ && profile_ == Profile::cintiqPro24Clone};
}

std::optional<HIDDeviceError> VirtualPenDevice::handleSetReport(ReportType type, std::optional<std::uint8_t> reportID,
                                                                std::span<const std::uint8_t> data) {
    const std::uint8_t id = reportID.value_or(0);
    const std::string dump = hexDump(data.first(std::min<std::size_t>(data.size(), 64)));
    const char* suffix = data.size() > 64 ? "…" : "";
    const auto [proxy, retiredClone] = noteDriverRequest();
    if (!proxy) {
        if (retiredClone) {
            // A retired clone has no tablet behind it: accepting would tell the driver a
            // feature was set that never reached the tablet.
            hidLog(logFormat("[VirtualPenDevice] SET type=%s id=%u len=%d (Klon zurückgezogen → notReady)",
                          reportTypeName(type), id, static_cast<int>(data.size())));
            return HIDDeviceError::notReady;
        }
        hidLog(logFormat("[VirtualPenDevice] SET type=%s id=%u len=%d data=%s%s (kein Proxy)", reportTypeName(type), id,
                      static_cast<int>(data.size()), dump.c_str(), suffix));
        return std::nullopt;
    }
    const IOReturn rc = proxy->setReportOnSeizedDevice(reportTypeCode(type), id, data);
    hidLog(logFormat("[VirtualPenDevice] SET→Original type=%s id=%u len=%d data=%s%s rc=0x%x", reportTypeName(type), id,
                  static_cast<int>(data.size()), dump.c_str(), suffix, static_cast<unsigned>(rc)));
    if (rc != kIOReturnSuccess) return hidDeviceError(rc);
    return std::nullopt;
}

std::variant<std::vector<std::uint8_t>, HIDDeviceError> VirtualPenDevice::handleGetReport(
    ReportType type, std::optional<std::uint8_t> reportID, std::int64_t maxSize) {
    const std::uint8_t id = reportID.value_or(0);
    const auto [proxy, retiredClone] = noteDriverRequest();
    if (!proxy) {
        if (retiredClone) {
            hidLog(logFormat("[VirtualPenDevice] GET type=%s id=%u maxSize=%lld (Klon zurückgezogen → notReady)",
                          reportTypeName(type), id, static_cast<long long>(maxSize)));
            return HIDDeviceError::notReady;
        }
        hidLog(logFormat("[VirtualPenDevice] GET type=%s id=%u maxSize=%lld (kein Proxy → Nullen)", reportTypeName(type),
                      id, static_cast<long long>(maxSize)));
        return std::vector<std::uint8_t>(static_cast<std::size_t>(std::clamp<std::int64_t>(maxSize, 0, zeroReplyLimit)));
    }
    auto [rc, reply] = proxy->getReportFromSeizedDevice(reportTypeCode(type), id, maxSize);
    hidLog(logFormat("[VirtualPenDevice] GET→Original type=%s id=%u maxSize=%lld rc=0x%x raw(%d)=%s",
                  reportTypeName(type), id, static_cast<long long>(maxSize), static_cast<unsigned>(rc),
                  static_cast<int>(reply.size()),
                  hexDump(std::span<const std::uint8_t>(reply).first(std::min<std::size_t>(reply.size(), 32))).c_str()));
    if (rc != kIOReturnSuccess) return hidDeviceError(rc);
    if (id == 0) return std::move(reply);
    if (!reply.empty() && reply[0] == id) return std::move(reply);
    hidLog(logFormat("[VirtualPenDevice] GET rid-Mismatch: erwartet 0x%02x, raw[0]=0x%02x — Antwort verworfen", id,
                  reply.empty() ? 0 : reply[0]));
    return HIDDeviceError::ioError;
}

// ---- retirement and the generic pen -----------------------------------------------------------

Task<void> VirtualPenDevice::retire() {
    PenEntryDiagnostics::shared().logSummary("retire");
    if (profile_ == Profile::cintiqPro24Clone) {
        stopForwarding();
        {
            std::lock_guard guard(actor_);
            proxy_.reset();
            retired_ = true;
        }
        hidLog(logFormat("[VirtualPenDevice] retired (Profil %s, Proxy getrennt, keine Reports gesendet)",
                      virtualPenProfileName(profile_)));
        co_return;
    }
    TaskHandle ramp;
    {
        std::lock_guard guard(actor_);
        ramp = std::exchange(rampTask_, TaskHandle());
        retired_ = true;
    }
    if (ramp) {
        ramp.cancel();
        co_await sleepFor(0.040);
    }
    (void)sendGenericReport(lastX(), lastY(), 0, false, true);
    co_await sleepFor(0.012);
    (void)sendGenericReport(lastX(), lastY(), 0, false, false);
    co_await sleepFor(0.060);
    hidLog("[VirtualPenDevice] retired — Pen-Up + Out-of-Range gesendet");
}

std::optional<HIDDeviceError> VirtualPenDevice::sendGenericReport(std::uint16_t x, std::uint16_t y,
                                                                  std::uint16_t pressure, bool tip, bool inRange) {
    const std::uint8_t report[7] = {
        static_cast<std::uint8_t>((tip ? 0x01 : 0) | (inRange ? 0x02 : 0)),
        static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8),
        static_cast<std::uint8_t>(y & 0xFF), static_cast<std::uint8_t>(y >> 8),
        static_cast<std::uint8_t>(pressure & 0xFF), static_cast<std::uint8_t>(pressure >> 8),
    };
    if (auto error = device_->dispatchInputReport(report, absoluteClockTicksNow())) return error;
    std::lock_guard guard(actor_);
    lastX_ = x;
    lastY_ = y;
    return std::nullopt;
}

void VirtualPenDevice::startRamp(RampMode mode) {
    if (profile_ != Profile::genericPen) {
        hidLog(logFormat("[VirtualPenDevice] ramp ignoriert — Profil %s hat ein anderes Report-Layout",
                      virtualPenProfileName(profile_)));
        return;
    }
    TaskHandle previous;
    {
        std::lock_guard guard(actor_);
        previous = rampTask_;
    }
    if (previous) previous.cancel();
    const TaskHandle next = tasks_.spawn(rampBody(mode));
    std::lock_guard guard(actor_);
    rampTask_ = next;
}

Task<void> VirtualPenDevice::rampBody(RampMode mode) {
    hidLog(std::string("[VirtualPenDevice] ramp mode=") + rampModeName(mode));
    const auto send = [&](std::uint16_t x) {
        bool tip = true;
        std::uint16_t pressure = 0;
        switch (mode) {
            case RampMode::pressureFollowsX: pressure = static_cast<std::uint16_t>(x * 8191 / 32767); break;
            case RampMode::tipToggles:
                tip = x < 16383;
                pressure = 8191;
                break;
            case RampMode::tipDownNoPressure: break;
        }
        return sendGenericReport(x, rampY, pressure, tip, true);
    };
    if (co_await isTaskCancelled()) {
        (void)sendGenericReport(0, rampY, 0, false, false);
        co_return;
    }
    std::uint16_t x = 0;
    if (const auto error = send(x)) {
        hidLog(std::string("[VirtualPenDevice] dispatchInputReport error: ") + describe(*error));
        co_return;
    }
    for (;;) {
        co_await sleepFor(rampIntervalSeconds);
        x = x < 32255 ? static_cast<std::uint16_t>(x + 512) : 0;
        if (co_await isTaskCancelled()) {
            (void)sendGenericReport(x, rampY, 0, false, false);
            co_return;
        }
        if (const auto error = send(x)) {
            hidLog(std::string("[VirtualPenDevice] dispatchInputReport error: ") + describe(*error));
            co_return;
        }
    }
}

// ---- state ------------------------------------------------------------------------------------

void VirtualPenDevice::setProxy(std::shared_ptr<TabletSeizeController> proxy) {
    std::lock_guard guard(actor_);
    proxy_ = std::move(proxy);
}
std::shared_ptr<TabletSeizeController> VirtualPenDevice::proxy() const {
    std::lock_guard guard(actor_);
    return proxy_;
}
std::int64_t VirtualPenDevice::reportRequestCount() const {
    std::lock_guard guard(actor_);
    return reportRequestCount_;
}
std::int64_t VirtualPenDevice::forwardedCount() const {
    std::lock_guard guard(actor_);
    return forwardedCount_;
}
std::int64_t VirtualPenDevice::droppedBeforeAdoption() const {
    std::lock_guard guard(actor_);
    return droppedBeforeAdoption_;
}
bool VirtualPenDevice::inputGateOpen() const {
    std::lock_guard guard(actor_);
    return inputGateOpen_;
}
std::optional<std::vector<std::uint8_t>> VirtualPenDevice::lastForwardedPenReport() const {
    std::lock_guard guard(actor_);
    if (!hasLastPenReport_) return std::nullopt;
    return lastForwardedPenReport_;
}
std::uint16_t VirtualPenDevice::lastX() const {
    std::lock_guard guard(actor_);
    return lastX_;
}
std::uint16_t VirtualPenDevice::lastY() const {
    std::lock_guard guard(actor_);
    return lastY_;
}
bool VirtualPenDevice::isRetired() const {
    std::lock_guard guard(actor_);
    return retired_;
}

}  // namespace nw
