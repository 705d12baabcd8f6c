#pragma once
// The Wacom pen report: input report 0x10 of the vendor digitizer page 0xFF0D, 27 bytes with
// the report ID, multi-byte fields little-endian. The one place that reads and writes it.
//
//  byte  0      report ID 0x10
//  byte  1      switches (tip, barrel, barrel2, eraser, invert, inRange, u36, pad; bit 0 first)
//  bytes 2-4    x          unsigned 24-bit   0 ... 105286
//  bytes 5-7    y          unsigned 24-bit   0 ... 59574
//  bytes 8-9    pressure   unsigned 16-bit   0 ... 8191
//  byte  10/11  tiltX/Y    signed 8-bit      -64 ... 63
//  bytes 12-26  twist, usageD03, usage132, usage5B, usage5C, usage77: carried, never read
//
// The filter chain works on unit values; the conversions below are the only ones the proxy uses.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nw {

struct HIDDescriptorSummary;

struct WacomPenReport {
    static constexpr std::uint8_t reportID = 0x10;
    static constexpr std::size_t length = 27;
    static constexpr std::int64_t usagePage = 0xFF0D;
    static constexpr std::uint32_t maxX = 105286;
    static constexpr std::uint32_t maxY = 59574;
    static constexpr std::uint32_t maxPressure = 8191;
    static constexpr std::int64_t inputBits = 208;

    // Switch byte bits.
    static constexpr std::uint8_t tip = 0x01;
    static constexpr std::uint8_t barrel = 0x02;
    static constexpr std::uint8_t barrel2 = 0x04;
    static constexpr std::uint8_t eraser = 0x08;
    static constexpr std::uint8_t invert = 0x10;
    static constexpr std::uint8_t inRange = 0x20;
    static constexpr std::uint8_t u36 = 0x40;
    static constexpr std::uint8_t pad = 0x80;
    // Derived flags.
    static constexpr std::uint8_t contactMask = tip | eraser;
    static constexpr std::uint8_t eraserMask = eraser | invert;
    static constexpr std::uint8_t inRangeMask = inRange;

    using Bytes = std::array<std::uint8_t, length>;

    std::uint8_t switches = 0;
    std::uint32_t x = 0;  // low 24 bits used
    std::uint32_t y = 0;  // low 24 bits used
    std::uint16_t pressure = 0;
    std::int8_t tiltX = 0;
    std::int8_t tiltY = 0;
    std::int16_t twist = 0;
    std::uint16_t usageD03 = 0;
    std::uint8_t usage132 = 0;
    std::int32_t usage5B = 0;
    std::int32_t usage5C = 0;
    std::uint16_t usage77 = 0;

    // 27 bytes, first byte 0x10.
    static bool isPenReport(std::span<const std::uint8_t> report) {
        return report.size() == length && report[0] == reportID;
    }
    // Decodes any pen report; none for anything else.
    static std::optional<WacomPenReport> decode(std::span<const std::uint8_t> report);
    Bytes encoded() const;

    bool hasContact() const { return (switches & contactMask) != 0; }
    bool isEraserInUse() const { return (switches & eraserMask) != 0; }
    bool isInRange() const { return (switches & inRangeMask) != 0; }

    // 0 at the tablet's left or top edge, 1 at its right or bottom edge; values past the
    // logical maximum count as the edge.
    double unitX() const;
    double unitY() const;
    double unitPressure() const;
    // -64 gives -1, 63 and more give exactly 1.
    static double unitTilt(std::int8_t tilt);
    // Unit value to report integer: clamped to 0 ... 1, scaled, halves away from zero. None for
    // NaN, and the caller then keeps the field as it came.
    static std::optional<std::uint32_t> quantize(double unit, std::uint32_t max);
    // Unit tilt to report tilt, halves to even, -64 ... 63. None for NaN.
    static std::optional<std::int8_t> tiltByte(double unit);

    // True when report 0x10 of the descriptor has exactly this layout, so the proxy may filter it.
    static bool layoutMatches(const HIDDescriptorSummary& summary);

    friend bool operator==(const WacomPenReport&, const WacomPenReport&) = default;
};

// One input field the pen report must declare, in descriptor order, all on page 0xFF0D.
struct WacomLayoutField {
    std::int64_t reportSize;
    std::int64_t reportCount;
    std::int64_t logicalMin;
    std::int64_t logicalMax;
    bool isConstant;
    std::vector<std::int64_t> usages;  // not compared for constant fields
};
const std::vector<WacomLayoutField>& wacomPenReportLayout();

}  // namespace nw
