#include "hid/WacomReportParser.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace nw {
namespace {

using platform::hid::ElementValue;

ElementValue value(std::int64_t page, std::int64_t usage, std::int64_t v, std::int64_t min, std::int64_t max,
                   std::uint64_t ticks = 0) {
    return ElementValue{page, usage, v, min, max, ticks};
}

TEST(WacomReportParser, PositionAndPressureAreNormalisedAndClamped) {
    struct Case {
        ElementValue element;
        double PenSample::*field;
        double expected;
    } cases[] = {
        {value(0xFF0D, 0x130, 105286, 0, 105286), &PenSample::x, 1.0},
        {value(0xFF0D, 0x130, 200000, 0, 105286), &PenSample::x, 1.0},
        {value(0x01, 0x30, 50, 0, 200), &PenSample::x, 0.25},  // 0x30 on generic desktop is x
        {value(0x01, 0x31, -10, 0, 200), &PenSample::y, 0.0},
        {value(0xFF0D, 0x131, 300, 100, 500), &PenSample::y, 0.5},
        {value(0x0D, 0x30, 8191, 0, 8191), &PenSample::pressure, 1.0},  // on a digitizer page it is pressure
        {value(0xFF0D, 0x30, 5, 10, 10), &PenSample::pressure, 0.0},    // empty range
        // A range as wide as the element's 64 bits: the difference must not wrap.
        {value(0xFF0D, 0x130, 0, INT64_MIN, INT64_MAX), &PenSample::x, 0.5},
        {value(0xFF0D, 0x131, INT64_MAX, INT64_MIN, INT64_MAX), &PenSample::y, 1.0},
        {value(0x0D, 0x30, INT64_MIN, INT64_MIN, INT64_MAX), &PenSample::pressure, 0.0},
    };
    for (const auto& c : cases) {
        WacomReportParser parser;
        const auto s = parser.sample(c.element);
        ASSERT_TRUE(s);
        EXPECT_DOUBLE_EQ((*s).*c.field, c.expected) << c.element.usage;
    }
}

TEST(WacomReportParser, SwitchesEmitOnlyOnChangeAndTiltRidesAlong) {
    WacomReportParser parser;
    EXPECT_TRUE(parser.sample(value(0x0D, 0x42, 1, 0, 1, 1000)));
    EXPECT_FALSE(parser.sample(value(0x0D, 0x42, 1, 0, 1, 2000)));
    EXPECT_FALSE(parser.sample(value(0x0D, 0x32, 0, 0, 1)));  // already out of range
    EXPECT_FALSE(parser.sample(value(0xFF0D, 0x3D, 63, -64, 63, 5000)));
    EXPECT_FALSE(parser.sample(value(0xFF0D, 0x3E, 7, 7, 7)));  // empty range: 0, not -1
    EXPECT_FALSE(parser.sample(value(0x09, 0x01, 1, 0, 1)));    // a button page element
    const auto s = parser.sample(value(0xFF0D, 0x130, 0, 0, 100, 7'000'000'000));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->tipSwitch);
    EXPECT_FALSE(s->inRange);
    EXPECT_DOUBLE_EQ(s->tiltX, 1.0);
    EXPECT_DOUBLE_EQ(s->tiltY, 0.0);
    EXPECT_DOUBLE_EQ(s->timestamp, 7.0);  // the element's own time; the tilt's did not count
    EXPECT_EQ(parser.sampleCount(), 2);
}

}  // namespace
}  // namespace nw
