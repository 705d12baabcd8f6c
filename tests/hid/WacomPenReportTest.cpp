#include "hid/WacomPenReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "hid/HIDDescriptorSummary.h"
#include "platform/hid/SimulatedWacomPenInterface.h"

namespace nw {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sampleReport() {
    // Every field distinct, the carried fields and the u36 and pad bits set.
    return {0x10, 0xE1, 0x46, 0x9B, 0x01, 0xB6, 0xE8, 0x00, 0xFF, 0x1F, 0xC0, 0x3F, 0x7C, 0xFC,
            0xFF, 0x07, 0x3F, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x0F};
}

TEST(WacomPenReport, OnlyTwentySevenBytesWithId0x10ArePenReports) {
    Bytes report = sampleReport();
    EXPECT_TRUE(WacomPenReport::isPenReport(report));
    EXPECT_FALSE(WacomPenReport::isPenReport(Bytes(report.begin(), report.end() - 1)));
    Bytes longer = report;
    longer.push_back(0);
    EXPECT_FALSE(WacomPenReport::isPenReport(longer));
    EXPECT_FALSE(WacomPenReport::isPenReport(Bytes{}));
    report[0] = 0x11;
    EXPECT_FALSE(WacomPenReport::isPenReport(report));
    EXPECT_FALSE(WacomPenReport::decode(report));
    // Whatever the other bytes hold, a pen report decodes.
    EXPECT_FALSE(WacomPenReport::decode(Bytes(27, 0xFF)));
    Bytes anything(27, 0xFF);
    anything[0] = 0x10;
    EXPECT_TRUE(WacomPenReport::decode(anything));
}

TEST(WacomPenReport, DecodesEveryFieldLittleEndianAndRoundTripsByteForByte) {
    const Bytes report = sampleReport();
    const auto p = WacomPenReport::decode(report);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->switches, 0xE1);
    EXPECT_EQ(p->x, 105286u);
    EXPECT_EQ(p->y, 59574u);
    EXPECT_EQ(p->pressure, 8191);
    EXPECT_EQ(p->tiltX, -64);
    EXPECT_EQ(p->tiltY, 63);
    EXPECT_EQ(p->twist, -900);
    EXPECT_EQ(p->usageD03, 2047);
    EXPECT_EQ(p->usage132, 63);
    EXPECT_EQ(p->usage5B, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(p->usage5C, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(p->usage77, 4095);
    const auto again = p->encoded();
    EXPECT_EQ(Bytes(again.begin(), again.end()), report);

    // Any report decodes and re-encodes to itself, including bytes 12 to 26.
    for (unsigned seed = 1; seed < 200; ++seed) {
        Bytes r(27);
        unsigned v = seed * 2654435761u;
        for (auto& b : r) b = static_cast<std::uint8_t>((v = v * 1103515245u + 12345u) >> 16);
        r[0] = 0x10;
        const auto decoded = WacomPenReport::decode(r);
        ASSERT_TRUE(decoded);
        const auto bytes = decoded->encoded();
        ASSERT_EQ(Bytes(bytes.begin(), bytes.end()), r) << "seed " << seed;
    }
}

TEST(WacomPenReport, SwitchBitsAndDerivedFlags) {
    struct Case {
        std::uint8_t switches;
        bool contact, eraser, inRange;
    } cases[] = {
        {0x00, false, false, false}, {0x01, true, false, false},  {0x02, false, false, false},
        {0x04, false, false, false}, {0x08, true, true, false},   {0x10, false, true, false},
        {0x20, false, false, true},  {0x40, false, false, false}, {0x80, false, false, false},
        {0x21, true, false, true},   {0x39, true, true, true},    {0xF6, false, true, true},
    };
    for (const auto& c : cases) {
        WacomPenReport p;
        p.switches = c.switches;
        EXPECT_EQ(p.hasContact(), c.contact) << int(c.switches);
        EXPECT_EQ(p.isEraserInUse(), c.eraser) << int(c.switches);
        EXPECT_EQ(p.isInRange(), c.inRange) << int(c.switches);
    }
    EXPECT_EQ(WacomPenReport::contactMask, 0x09);
    EXPECT_EQ(WacomPenReport::eraserMask, 0x18);
    EXPECT_EQ(WacomPenReport::inRangeMask, 0x20);
}

TEST(WacomPenReport, UnitValuesSaturateAtTheLogicalMaximum) {
    WacomPenReport p;
    p.x = 105286;
    p.y = 0xFFFFFF;
    p.pressure = 0xFFFF;
    EXPECT_EQ(p.unitX(), 1.0);
    EXPECT_EQ(p.unitY(), 1.0);
    EXPECT_EQ(p.unitPressure(), 1.0);
    p.x = 0;
    EXPECT_EQ(p.unitX(), 0.0);
    p.x = 52643;
    EXPECT_DOUBLE_EQ(p.unitX(), 0.5);
}

TEST(WacomPenReport, Quantisation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double unit;
        std::uint32_t max;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {0.5, 8191, 4096},           // the half rounds away from zero
        {1.7, 105286, 105286},       {-0.2, 59574, 0},        {nan, 8191, std::nullopt},
        {inf, 8191, 8191},           {-inf, 8191, 0},         {0.0, 8191, 0},
        {1.0, 59574, 59574},         {0.005, 8191, 41},       {0.25, 105286, 26322},  // 26321.5 rounds up
    };
    for (const auto& c : cases) EXPECT_EQ(WacomPenReport::quantize(c.unit, c.max), c.expected) << c.unit;
}

TEST(WacomPenReport, TiltConversionsRoundTripEveryByte) {
    for (int b = 63; b <= 127; ++b) EXPECT_EQ(WacomPenReport::unitTilt(static_cast<std::int8_t>(b)), 1.0) << b;
    for (int b = -128; b <= -64; ++b) EXPECT_EQ(WacomPenReport::unitTilt(static_cast<std::int8_t>(b)), -1.0) << b;
    EXPECT_NEAR(WacomPenReport::unitTilt(0), 1.0 / 127.0, 1e-15);
    for (int b = -64; b <= 63; ++b)
        EXPECT_EQ(WacomPenReport::tiltByte(WacomPenReport::unitTilt(static_cast<std::int8_t>(b))), b) << b;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double unit;
        std::optional<std::int8_t> expected;
    } cases[] = {
        {1.0, 63}, {5.0, 63}, {-1.0, -64}, {-3.0, -64}, {0.0, 0},  // 0 gives -0.5, which rounds to even
        {nan, std::nullopt}, {-std::numeric_limits<double>::infinity(), -64},
        {(1.5 + 64.0) / 127.0 * 2.0 - 1.0, 2},  // 1.5 rounds to 2
        {(2.5 + 64.0) / 127.0 * 2.0 - 1.0, 2},  // 2.5 rounds to 2
    };
    for (const auto& c : cases) EXPECT_EQ(WacomPenReport::tiltByte(c.unit), c.expected) << c.unit;
}

// A descriptor of report 0x10 built field by field from the layout, to change one thing at a time.
struct FieldSpec {
    std::int64_t page = 0xFF0D, size, count, min, max;
    bool constant = false;
    std::vector<std::int64_t> usages;
};

std::vector<FieldSpec> layoutSpecs() {
    std::vector<FieldSpec> specs;
    for (const auto& row : wacomPenReportLayout())
        specs.push_back({0xFF0D, row.reportSize, row.reportCount, row.logicalMin, row.logicalMax, row.isConstant,
                         row.usages});
    return specs;
}

void item(Bytes& d, std::uint8_t tagType, std::int64_t value) {
    d.push_back(static_cast<std::uint8_t>(tagType | 3));
    const auto v = static_cast<std::uint32_t>(value);
    for (int b = 0; b < 4; ++b) d.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
}

Bytes descriptorOf(const std::vector<FieldSpec>& specs) {
    Bytes d{0x06, 0x0D, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x10};
    for (const auto& f : specs) {
        item(d, 0x04, f.page);
        for (const auto u : f.usages) item(d, 0x08, u);
        item(d, 0x14, f.min);
        item(d, 0x24, f.max);
        item(d, 0x74, f.size);
        item(d, 0x94, f.count);
        d.push_back(0x81);
        d.push_back(f.constant ? 0x03 : 0x02);
    }
    d.push_back(0xC0);
    return d;
}

bool matches(const Bytes& descriptor) {
    const auto summary = HIDDescriptorSummary::parse(descriptor);
    return summary && WacomPenReport::layoutMatches(*summary);
}

TEST(WacomPenReport, LayoutMatchesOnlyTheExactPenReport) {
    EXPECT_TRUE(matches(descriptorOf(layoutSpecs())));
    EXPECT_TRUE(matches(platform::hid::SimulatedWacomPenInterface::reportDescriptor()));

    struct Case {
        const char* name;
        void (*change)(std::vector<FieldSpec>&);
        bool expected;
    } cases[] = {
        {"two fields swapped", [](auto& s) { std::swap(s[2], s[3]); }, false},
        {"a twelfth field", [](auto& s) { s.push_back({0xFF0D, 8, 1, 0, 1, false, {0x99}}); }, false},
        {"one usage more", [](auto& s) { s[4].usages.push_back(0x31); }, false},
        {"one usage less", [](auto& s) { s[0].usages.pop_back(); }, false},
        {"usages reordered", [](auto& s) { std::swap(s[5].usages[0], s[5].usages[1]); }, false},
        {"page 0x0D", [](auto& s) { s[4].page = 0x0D; }, false},
        {"207 bits", [](auto& s) { s[1].size = 0; }, false},
        {"209 bits", [](auto& s) { s[1].count = 2; }, false},
        {"other maximum", [](auto& s) { s[2].max = 105285; }, false},
        {"other minimum", [](auto& s) { s[6].min = -899; }, false},
        {"constant flag", [](auto& s) { s[8].constant = true; }, false},
        {"padding with usages", [](auto& s) { s[1].usages = {0x01, 0x02}; }, true},
    };
    for (const auto& c : cases) {
        auto specs = layoutSpecs();
        c.change(specs);
        EXPECT_EQ(matches(descriptorOf(specs)), c.expected) << c.name;
    }
}

TEST(WacomPenReport, OverflowingBitTotalsNeverMatch) {
    // Eleven fields of the right shape, but sizes and counts whose product overflows 64 bits.
    auto specs = layoutSpecs();
    specs[9].size = 0xFFFFFFFF;
    specs[9].count = 0xFFFFFFFF;
    specs[10].size = 0xFFFFFFFF;
    specs[10].count = 0xFFFFFFFF;
    const auto summary = HIDDescriptorSummary::parse(descriptorOf(specs));
    ASSERT_TRUE(summary);
    EXPECT_FALSE(WacomPenReport::layoutMatches(*summary));
    // Each product fits in 64 bits, their sum does not.
    for (auto& s : specs) {
        s.size = 0xFFFFFFFF;
        s.count = 0x7FFFFFFF;
    }
    const auto sum = HIDDescriptorSummary::parse(descriptorOf(specs));
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->totalInputBits(0x10), std::nullopt);
    EXPECT_FALSE(WacomPenReport::layoutMatches(*sum));
}

}  // namespace
}  // namespace nw
