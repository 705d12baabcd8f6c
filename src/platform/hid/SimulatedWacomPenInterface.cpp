/*
 * Simulates a tablet's pen interface as a HID device that turns pen samples into 27-byte reports.
 * Samples come from the source set by the caller, either paced by a repeating timer between
 * start() and stop() or one at a time through step(); both ways end in send(), which encodes the
 * sample, works out which element values changed since the last report, and delivers both. Feature
 * reports are a separate path: what is set under an ID is kept under a lock and read back later.
 */
#include "platform/hid/SimulatedWacomPenInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Timer.h"

namespace nw::platform::hid {
namespace {

// Written from the report's layout: a Digitizer/Pen application collection holding report 0x10
// on the vendor page (eleven input fields, 208 bits) and a one-byte feature report 0x02, then a
// Generic Desktop/Mouse collection with report 0x01.
const std::vector<std::uint8_t> kDescriptor{
    0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01,              // Digitizer, Pen, Collection (Application)
    0x85, 0x10, 0x06, 0x0D, 0xFF, 0x09, 0x20, 0xA1, 0x00,  // Report 0x10, page 0xFF0D, Collection (Physical)
    0x09, 0x42, 0x09, 0x44, 0x09, 0x5A, 0x09, 0x45, 0x09, 0x3C, 0x09, 0x32, 0x09, 0x36,
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x07, 0x81, 0x02,  // seven switches
    0x95, 0x01, 0x81, 0x03,                                      // padding bit
    0x0A, 0x30, 0x01, 0x27, 0x46, 0x9B, 0x01, 0x00, 0x75, 0x18, 0x81, 0x02,  // x, 0 ... 105286
    0x0A, 0x31, 0x01, 0x26, 0xB6, 0xE8, 0x81, 0x02,                          // y, 0 ... 59574
    0x09, 0x30, 0x26, 0xFF, 0x1F, 0x75, 0x10, 0x81, 0x02,                    // pressure, 0 ... 8191
    0x09, 0x3D, 0x09, 0x3E, 0x15, 0xC0, 0x25, 0x3F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02,  // tilts
    0x09, 0x41, 0x16, 0x7C, 0xFC, 0x26, 0x83, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02,  // twist
    0x0A, 0x03, 0x0D, 0x15, 0x00, 0x26, 0xFF, 0x07, 0x81, 0x02,
    0x0A, 0x32, 0x01, 0x25, 0x3F, 0x75, 0x08, 0x81, 0x02,
    0x09, 0x5B, 0x09, 0x5C, 0x17, 0x00, 0x00, 0x00, 0x80, 0x27, 0xFF, 0xFF, 0xFF, 0x7F, 0x75, 0x20, 0x95, 0x02,
    0x81, 0x02,
    0x09, 0x77, 0x15, 0x00, 0x26, 0xFF, 0x0F, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02,
    0xC0,                                                                    // End Collection
    0x85, 0x02, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02,  // feature 0x02
    0xC0,
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00,  // Generic Desktop, Mouse
    0x05, 0x09, 0x19, 0x01, 0x29, 0x02, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02,
    0x95, 0x06, 0x81, 0x03,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x16, 0x01, 0x80, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x02, 0x81, 0x06,
    0xC0, 0xC0,
};

// Maps 0 ... 1 to 0 ... max and pins what lies outside. The negated test also catches NaN, which
// would fail a plain unit <= 0 and reach lround. For example, 0.5 of 105286 gives 52643.
std::uint32_t scaled(double unit, std::uint32_t max) {
    if (!(unit > 0)) return 0;
    if (unit >= 1) return max;
    return static_cast<std::uint32_t>(std::lround(unit * max));
}

// Spreads -1 ... 1 over the 128 steps -64 ... 63: 1 gives 127 - 64 = 63, -1 gives -64, and 0 gives
// -0.5, which the rounding below settles.
std::int8_t tiltOf(double unit) {
    if (!std::isfinite(unit)) return 0;
    const double t = std::clamp(unit, -1.0, 1.0);
    // Halves to even (the default rounding mode), so an upright pen reads 0.
    return static_cast<std::int8_t>(std::clamp(std::nearbyint((t + 1.0) * 0.5 * 127.0 - 64.0), -64.0, 63.0));
}

// Writes the low bytes of v, least significant first: 105286 in three bytes becomes 46 9B 01.
// Higher bytes are dropped and the offset is not checked, so the caller keeps at + bytes within
// 27.
void put(std::array<std::uint8_t, 27>& r, std::size_t at, std::size_t bytes, std::uint32_t v) {
    for (std::size_t b = 0; b < bytes; ++b) r[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

// The inverse of put(), with which send() compares fields of the new and the previous report.
std::uint32_t get(const std::array<std::uint8_t, 27>& r, std::size_t at, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t b = 0; b < bytes; ++b) v |= std::uint32_t{r[at + b]} << (8 * b);
    return v;
}

}  // namespace

const std::vector<std::uint8_t>& SimulatedWacomPenInterface::reportDescriptor() { return kDescriptor; }

std::shared_ptr<SimulatedWacomPenInterface> SimulatedWacomPenInterface::make() {
    return make(Identity{}, Rect(0, 0, 1920, 1080));
}

// The device must be owned by a shared_ptr: start() takes weak_from_this(), and without an owner
// the timer would stop itself on its first tick.
std::shared_ptr<SimulatedWacomPenInterface> SimulatedWacomPenInterface::make(Identity identity, Rect tabletArea) {
    return std::shared_ptr<SimulatedWacomPenInterface>(new SimulatedWacomPenInterface(identity, tabletArea));
}

// The primary usage (0x0D, 0x02) repeats the first collection of kDescriptor, so a change to one
// needs the other changed too.
SimulatedWacomPenInterface::SimulatedWacomPenInterface(const Identity& id, Rect area)
    : HIDDevice(Properties{{"VendorID", id.vendorID},
                           {"ProductID", id.productID},
                           {"LocationID", id.locationID},
                           {"Product", id.product},
                           {"Manufacturer", id.manufacturer},
                           {"SerialNumber", id.serialNumber},
                           {"Transport", id.transport},
                           {"VersionNumber", std::int64_t{0x115}},
                           {"CountryCode", std::int64_t{0}},
                           {"ReportInterval", std::int64_t{1000}},
                           {"PrimaryUsagePage", std::int64_t{0x0D}},
                           {"PrimaryUsage", std::int64_t{0x02}},
                           {"ReportDescriptor", kDescriptor}}),
      area_(area) {}

SimulatedWacomPenInterface::~SimulatedWacomPenInterface() { stop(); }

void SimulatedWacomPenInterface::setSource(std::unique_ptr<PenSampleSource> source) {
    samples_.setSource(std::move(source));
}

void SimulatedWacomPenInterface::setReportRate(double hz) {
    // NaN is handled apart because clamp would let it through, and it would then become the
    // timer's interval. Infinity ends as 2000, zero and negative rates as 1.
    rate_ = std::isnan(hz) ? 200.0 : std::clamp(hz, 1.0, 2000.0);
    // The timer's interval is fixed when it is scheduled, so a running one has to be replaced.
    if (isRunning()) {
        stop();
        start();
    }
}

void SimulatedWacomPenInterface::start() {
    // A second start() keeps the timer that runs; two would deliver ticks at double pace.
    if (timer_) return;
    // The timer holds the device weakly: a detached, released tablet stops by itself.
    timer_ = Timer::scheduled(1.0 / rate_, true, [weak = std::weak_ptr<HIDDevice>(weak_from_this())](Timer& t) {
        const auto self = weak.lock();
        if (!self) {
            t.invalidate();
            return;
        }
        static_cast<SimulatedWacomPenInterface&>(*self).tick();
    });
}

void SimulatedWacomPenInterface::stop() {
    if (!timer_) return;
    timer_->invalidate();
    timer_.reset();
}

void SimulatedWacomPenInterface::tick() {
    PenSample sample;
    // The timer only offers chances to send; samples_ decides from the clock and the rate whether
    // a sample is due, so a tick may pass without a report.
    switch (samples_.tick(absoluteClockTicksNow(), rate_, sample)) {
        case PacedPenSamples::Tick::ended:
            // No out-of-range report goes out here; only the flag changes, and the listeners' last
            // report stays the last sample sent.
            penNear_ = false;  // the hand took the pen away
            stop();
            return;
        case PacedPenSamples::Tick::wait: return;
        case PacedPenSamples::Tick::sample: send(sample); return;
    }
}

// Sends the next sample at once, with no regard to timer or pacing, and answers false when the
// source yields none.
bool SimulatedWacomPenInterface::step() {
    PenSample sample;
    if (!samples_.next(sample)) return false;
    send(sample);
    return true;
}

std::array<std::uint8_t, 27> SimulatedWacomPenInterface::encode(const PenSample& s) const {
    std::array<std::uint8_t, 27> r{};
    r[0] = 0x10;
    // Out of range, the switches and the pressure stay zero, but position, tilt and rotation are
    // still written from the sample.
    if (s.inProximity) {
        // Tip contact reads 0x21, a hovering eraser 0x30 and an eraser in contact 0x38.
        std::uint8_t switches = 0x20;                                    // in range
        if (s.touching) switches |= s.eraser ? 0x08 : 0x01;              // eraser or tip contact
        if (s.eraser) switches |= 0x10;                                  // inverted pen
        r[1] = switches;
    }
    // An area without width gives 0 rather than a division by zero. In an area 1920 wide starting
    // at 0, x = 960 gives 0.5 and so 52643; places outside the area land on its edge through
    // scaled().
    const double ux = area_.size.width > 0 ? (s.location.x - area_.origin.x) / area_.size.width : 0;
    const double uy = area_.size.height > 0 ? (s.location.y - area_.origin.y) / area_.size.height : 0;
    put(r, 2, 3, scaled(ux, maxX));
    put(r, 5, 3, scaled(uy, maxY));
    // A hovering pen reports no pressure whatever the sample says, so pressure and contact cannot
    // disagree.
    put(r, 8, 2, s.inProximity && s.touching ? scaled(s.pressure, maxPressure) : 0);
    r[10] = static_cast<std::uint8_t>(tiltOf(s.tiltX));
    r[11] = static_cast<std::uint8_t>(tiltOf(s.tiltY));
    // Barrel rotation in tenths of a degree, -90° ... 89.9°.
    double degrees = std::isfinite(s.rotation) ? std::fmod(s.rotation, 180.0) : 0.0;
    // Folds the angle into a half turn: 100° becomes -80°, -100° becomes 80°, and exactly 90°
    // becomes -90°.
    if (degrees >= 90.0) degrees -= 180.0;
    if (degrees < -90.0) degrees += 180.0;
    // The clamp catches rounding at the top: 89.97° would round to 900 and is held at 899.
    // Negative values travel as two's complement, so -900 is 0xFC7C, sent as 7C FC.
    put(r, 12, 2, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(std::lround(degrees * 10), -900L, 899L))));
    return r;
}

void SimulatedWacomPenInterface::send(const PenSample& sample) {
    const auto report = encode(sample);
    // One time stamp serves the report, its element values and the pacing.
    const std::uint64_t now = absoluteClockTicksNow();
    // The element values that changed since the previous report, as the HID stack hands them out.
    ElementValue changed[7];
    // At most one entry comes from each of the seven note() calls below, which fills the array
    // exactly; another call needs a larger array.
    std::size_t n = 0;
    const auto note = [&](std::int64_t page, std::int64_t usage, std::int64_t value, std::int64_t previous,
                          std::int64_t min, std::int64_t max) {
        // The first report lists every value, even those equal to the zeros last_ starts from, so
        // that listeners learn the full state.
        if (samples_.sent() == 0 || value != previous) changed[n++] = ElementValue{page, usage, value, min, max, now};
    };
    // Only the tip bit is noted as contact. Eraser contact, inversion and rotation reach listeners
    // in the report's bytes alone.
    note(0xFF0D, 0x42, report[1] & 0x01, last_[1] & 0x01, 0, 1);
    note(0xFF0D, 0x32, (report[1] >> 5) & 1, (last_[1] >> 5) & 1, 0, 1);
    note(0xFF0D, 0x3D, static_cast<std::int8_t>(report[10]), static_cast<std::int8_t>(last_[10]), -64, 63);
    note(0xFF0D, 0x3E, static_cast<std::int8_t>(report[11]), static_cast<std::int8_t>(last_[11]), -64, 63);
    note(0xFF0D, 0x130, get(report, 2, 3), get(last_, 2, 3), 0, maxX);
    note(0xFF0D, 0x131, get(report, 5, 3), get(last_, 5, 3), 0, maxY);
    note(0xFF0D, 0x30, get(report, 8, 2), get(last_, 8, 2), 0, maxPressure);
    // Only now may last_ be replaced, as the calls above compare against it; noteSent() likewise
    // has to follow them, because they ask whether anything was sent before.
    last_ = report;
    penNear_ = sample.inProximity;
    samples_.noteSent(now);
    // The span points into the local array and is valid only during this call.
    deliverInputReport(report, 0x10, now, std::span<const ElementValue>(changed, n));
}

// Delivers bytes as they are, with no element values, and leaves last_, penNear_ and the sent
// count alone, so the next send() still compares with the last encoded report.
void SimulatedWacomPenInterface::sendRaw(std::span<const std::uint8_t> report) {
    deliverInputReport(report, report.empty() ? 0 : report[0], absoluteClockTicksNow());
}

IOReturn SimulatedWacomPenInterface::handleSetReport(ReportType type, std::uint8_t reportID,
                                                     std::span<const std::uint8_t> data) {
    if (type != ReportType::feature) return kIOReturnUnsupported;
    std::lock_guard guard(featureLock_);
    // Replaces whatever was kept under this ID; the bytes are stored as received, with no check of
    // length or content, and handleGetReport returns them unchanged.
    features_[reportID].assign(data.begin(), data.end());
    return kIOReturnSuccess;
}

IOReturn SimulatedWacomPenInterface::handleGetReport(ReportType type, std::uint8_t reportID, std::uint8_t* buffer,
                                                     std::int64_t& length) {
    if (type != ReportType::feature) return kIOReturnUnsupported;
    std::lock_guard guard(featureLock_);
    // An unset feature answers its ID and a zero byte, as the tablet's defaults do.
    const auto it = features_.find(reportID);
    const std::vector<std::uint8_t> reply = it != features_.end() ? it->second : std::vector<std::uint8_t>{reportID, 0};
    // On entry length is the buffer's room, on return the bytes written. Asking for an unset
    // feature 0x03 with 16 bytes of room yields 03 00 and length 2; a longer stored report is cut
    // to the room given.
    const auto n = std::min<std::int64_t>(length, static_cast<std::int64_t>(reply.size()));
    if (n > 0) std::memcpy(buffer, reply.data(), static_cast<std::size_t>(n));
    length = n;
    return kIOReturnSuccess;
}

}  // namespace nw::platform::hid
