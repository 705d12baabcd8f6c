// The pen report decoder and the unit conversions on arbitrary bytes: a report comes from the
// device, so any input must decode exactly when it is a pen report, re-encode to itself, and
// convert to and from unit values inside the report's ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "hid/WacomPenReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nw::WacomPenReport;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto report = WacomPenReport::decode(bytes);
    if (report.has_value() != WacomPenReport::isPenReport(bytes)) __builtin_trap();
    if (report) {
        const auto again = report->encoded();
        if (std::memcmp(again.data(), data, WacomPenReport::length) != 0) __builtin_trap();
        for (const double unit : {report->unitX(), report->unitY(), report->unitPressure(),
                                  WacomPenReport::unitTilt(report->tiltX), WacomPenReport::unitTilt(report->tiltY)}) {
            if (!(unit >= -1.0 && unit <= 1.0)) __builtin_trap();
        }
        if (WacomPenReport::quantize(report->unitX(), WacomPenReport::maxX) != std::min(report->x, WacomPenReport::maxX))
            __builtin_trap();
        const std::int8_t t = report->tiltX;
        const auto back = WacomPenReport::tiltByte(WacomPenReport::unitTilt(t));
        if (!back || *back != (t > 63 ? 63 : (t < -64 ? -64 : t))) __builtin_trap();
    }
    // Any double, as the filter chain might answer it.
    for (std::size_t at = 0; at + sizeof(double) <= size && at < 64; at += sizeof(double)) {
        double v;
        std::memcpy(&v, data + at, sizeof v);
        const auto q = WacomPenReport::quantize(v, WacomPenReport::maxPressure);
        if (q.has_value() == std::isnan(v) || (q && *q > WacomPenReport::maxPressure)) __builtin_trap();
        const auto b = WacomPenReport::tiltByte(v);
        if (b.has_value() == std::isnan(v) || (b && (*b < -64 || *b > 63))) __builtin_trap();
    }
    return 0;
}
