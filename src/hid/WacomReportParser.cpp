#include "hid/WacomReportParser.h"

#include <algorithm>

namespace nw {
namespace {

constexpr std::int64_t genericDesktopPage = 0x01;
constexpr std::int64_t digitizerPage = 0x0D;
constexpr std::int64_t wacomDigitizerPage = 0xFF0D;

double normalised(const platform::hid::ElementValue& v) {
    if (!(v.logicalMin < v.logicalMax)) return 0;
    const auto clamped = std::clamp(v.integerValue, v.logicalMin, v.logicalMax);
    // In doubles: a range spanning most of the 64 bits would wrap as an integer difference.
    // Ranges a descriptor can declare (32 bits) come out exactly as before.
    const double min = static_cast<double>(v.logicalMin);
    return (static_cast<double>(clamped) - min) / (static_cast<double>(v.logicalMax) - min);
}

}  // namespace

std::optional<PenSample> WacomReportParser::sample(const platform::hid::ElementValue& v) {
    const std::int64_t page = v.usagePage;
    const std::int64_t usage = v.usage;
    const bool digitizer = page == digitizerPage || page == wacomDigitizerPage;
    if ((page == genericDesktopPage && usage == 0x30) || (page == wacomDigitizerPage && usage == 0x130)) {
        x_ = normalised(v);
        return emit(v);
    }
    if ((page == genericDesktopPage && usage == 0x31) || (page == wacomDigitizerPage && usage == 0x131)) {
        y_ = normalised(v);
        return emit(v);
    }
    if (!digitizer) return std::nullopt;
    switch (usage) {
        case 0x30:
            pressure_ = normalised(v);
            return emit(v);
        case 0x42:
            if ((v.integerValue != 0) == tipSwitch_) return std::nullopt;
            tipSwitch_ = v.integerValue != 0;
            return emit(v);
        case 0x32:
            if ((v.integerValue != 0) == inRange_) return std::nullopt;
            inRange_ = v.integerValue != 0;
            return emit(v);
        // An empty range gives 0, not -1.
        case 0x3D: tiltX_ = v.logicalMin < v.logicalMax ? 2 * normalised(v) - 1 : 0; return std::nullopt;
        case 0x3E: tiltY_ = v.logicalMin < v.logicalMax ? 2 * normalised(v) - 1 : 0; return std::nullopt;
        default: return std::nullopt;
    }
}

PenSample WacomReportParser::emit(const platform::hid::ElementValue& v) {
    lastTimestamp_ = static_cast<double>(v.timestamp) * secondsPerTick();
    ++sampleCount_;
    return PenSample{x_, y_, pressure_, tiltX_, tiltY_, tipSwitch_, inRange_, lastTimestamp_};
}

}  // namespace nw
