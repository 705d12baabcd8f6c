#include "hid/WacomPenReport.h"

#include <algorithm>
#include <cmath>

#include "hid/HIDDescriptorSummary.h"

namespace nw {
namespace {

std::uint32_t little(std::span<const std::uint8_t> r, std::size_t at, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t b = 0; b < bytes; ++b) v |= std::uint32_t{r[at + b]} << (8 * b);
    return v;
}

void putLittle(WacomPenReport::Bytes& r, std::size_t at, std::size_t bytes, std::uint32_t v) {
    for (std::size_t b = 0; b < bytes; ++b) r[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

}  // namespace

std::optional<WacomPenReport> WacomPenReport::decode(std::span<const std::uint8_t> r) {
    if (!isPenReport(r)) return std::nullopt;
    WacomPenReport p;
    p.switches = r[1];
    p.x = little(r, 2, 3);
    p.y = little(r, 5, 3);
    p.pressure = static_cast<std::uint16_t>(little(r, 8, 2));
    p.tiltX = static_cast<std::int8_t>(r[10]);
    p.tiltY = static_cast<std::int8_t>(r[11]);
    p.twist = static_cast<std::int16_t>(little(r, 12, 2));
    p.usageD03 = static_cast<std::uint16_t>(little(r, 14, 2));
    p.usage132 = r[16];
    p.usage5B = static_cast<std::int32_t>(little(r, 17, 4));
    p.usage5C = static_cast<std::int32_t>(little(r, 21, 4));
    p.usage77 = static_cast<std::uint16_t>(little(r, 25, 2));
    return p;
}

WacomPenReport::Bytes WacomPenReport::encoded() const {
    Bytes r{};
    r[0] = reportID;
    r[1] = switches;
    putLittle(r, 2, 3, x);
    putLittle(r, 5, 3, y);
    putLittle(r, 8, 2, pressure);
    r[10] = static_cast<std::uint8_t>(tiltX);
    r[11] = static_cast<std::uint8_t>(tiltY);
    putLittle(r, 12, 2, static_cast<std::uint16_t>(twist));
    putLittle(r, 14, 2, usageD03);
    r[16] = usage132;
    putLittle(r, 17, 4, static_cast<std::uint32_t>(usage5B));
    putLittle(r, 21, 4, static_cast<std::uint32_t>(usage5C));
    putLittle(r, 25, 2, usage77);
    return r;
}

double WacomPenReport::unitX() const { return static_cast<double>(std::min(x, maxX)) / maxX; }
double WacomPenReport::unitY() const { return static_cast<double>(std::min(y, maxY)) / maxY; }
double WacomPenReport::unitPressure() const {
    return static_cast<double>(std::min<std::uint32_t>(pressure, maxPressure)) / maxPressure;
}

double WacomPenReport::unitTilt(std::int8_t tilt) {
    if (tilt >= 63) return 1.0;
    return (static_cast<double>(std::max<int>(tilt, -64) + 64) / 127.0) * 2.0 - 1.0;
}

std::optional<std::uint32_t> WacomPenReport::quantize(double unit, std::uint32_t max) {
    if (std::isnan(unit)) return std::nullopt;
    const double clamped = unit >= 1.0 ? 1.0 : (unit < 0.0 ? 0.0 : unit);
    return static_cast<std::uint32_t>(std::round(clamped * static_cast<double>(max)));
}

std::optional<std::int8_t> WacomPenReport::tiltByte(double unit) {
    if (std::isnan(unit)) return std::nullopt;
    if (unit >= 1.0) return std::int8_t{63};
    const double raw = (std::max(unit, -1.0) + 1.0) * 0.5 * 127.0 - 64.0;
    // Halves to even, whatever the thread's rounding mode.
    double whole = std::floor(raw);
    const double fraction = raw - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<std::int8_t>(std::clamp(whole, -64.0, 63.0));
}

const std::vector<WacomLayoutField>& wacomPenReportLayout() {
    static const std::vector<WacomLayoutField> layout{
        {1, 7, 0, 1, false, {0x42, 0x44, 0x5A, 0x45, 0x3C, 0x32, 0x36}},
        {1, 1, 0, 1, true, {}},
        {24, 1, 0, WacomPenReport::maxX, false, {0x130}},
        {24, 1, 0, WacomPenReport::maxY, false, {0x131}},
        {16, 1, 0, WacomPenReport::maxPressure, false, {0x30}},
        {8, 2, -64, 63, false, {0x3D, 0x3E}},
        {16, 1, -900, 899, false, {0x41}},
        {16, 1, 0, 2047, false, {0xD03}},
        {8, 1, 0, 63, false, {0x132}},
        {32, 2, -2147483648LL, 2147483647LL, false, {0x5B, 0x5C}},
        {16, 1, 0, 4095, false, {0x77}},
    };
    return layout;
}

bool WacomPenReport::layoutMatches(const HIDDescriptorSummary& summary) {
    const auto fields = summary.inputFieldsForReport(reportID);
    const auto& layout = wacomPenReportLayout();
    if (fields.size() != layout.size()) return false;
    // An overflowing bit total (sizes and counts come from the device) is no match either.
    if (summary.totalInputBits(reportID) != std::optional<std::int64_t>(inputBits)) return false;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const auto& f = fields[i];
        const auto& row = layout[i];
        if (f.usagePage != usagePage || f.reportSize != row.reportSize || f.reportCount != row.reportCount ||
            f.logicalMin != row.logicalMin || f.logicalMax != row.logicalMax || f.isConstant != row.isConstant)
            return false;
        if (!row.isConstant && f.usages != row.usages) return false;
    }
    return true;
}

}  // namespace nw
