#include "hid/HIDDescriptorSummary.h"

#include <gtest/gtest.h>

#include "hid/HIDDiagnosticsLog.h"
#include "platform/Log.h"
#include "platform/hid/SimulatedWacomPenInterface.h"

namespace nw {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Field = HIDDescriptorSummary::InputField;

TEST(HIDDescriptorSummary, EmptyDescriptorGivesAnEmptySummary) {
    const auto s = HIDDescriptorSummary::parse({});
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, HIDDescriptorSummary{});
}

TEST(HIDDescriptorSummary, MalformedDescriptorsDoNotParse) {
    Bytes deepPush;
    for (int i = 0; i < 1000; ++i) deepPush.push_back(0xA4);
    struct Case {
        const char* name;
        Bytes descriptor;
    } cases[] = {
        {"item data past the end", {0x05, 0x0D, 0x26, 0xFF}},
        {"four-byte item cut short", {0x27, 0xFF, 0xFF, 0xFF}},
        {"long item without size and tag", {0xFE, 0x02}},
        {"long item data past the end", {0xFE, 0x04, 0x10, 0x01, 0x02}},
        {"unmatched End Collection", {0x09, 0x01, 0xC0}},
        {"Pop with nothing pushed", {0xB4}},
        {"reserved item type", {0x0C}},
        {"collection left open", {0x09, 0x02, 0xA1, 0x01, 0x81, 0x02}},
        {"Push stack 1000 deep", deepPush},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(HIDDescriptorSummary::parse(c.descriptor, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    // A long item that fits is skipped whole.
    EXPECT_TRUE(HIDDescriptorSummary::parse(Bytes{0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01}));
    // Push as deep as the cap allows still parses.
    Bytes deepest(HIDDescriptorSummary::maximumPushDepth, 0xA4);
    EXPECT_TRUE(HIDDescriptorSummary::parse(deepest));
    deepest.push_back(0xA4);
    EXPECT_FALSE(HIDDescriptorSummary::parse(deepest));
}

TEST(HIDDescriptorSummary, RefusedDescriptorIsLoggedWithItsSource) {
    platform::LogCapture capture;
    EXPECT_FALSE(HIDDescriptorSummary::parseLogging(Bytes{0xB4}, "Testgerät"));
    HIDDiagnosticsLog::shared().flushAndWait();
    EXPECT_TRUE(capture.contains("[CoreHID] Report-Deskriptor von Testgerät (1 B) verworfen: Pop ohne Push (Byte 0)"));
}

TEST(HIDDescriptorSummary, LogicalMaximumWithTopBitSet) {
    struct Case {
        Bytes minimum;
        Bytes maximumData;
        std::int64_t expected;
    } cases[] = {
        {{0x15, 0x00}, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
        {{0x15, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295},  // unsigned while the minimum is not negative
        {{0x15, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, -1},          // signed after a minimum of -1
    };
    for (const auto& c : cases) {
        Bytes d = c.minimum;
        d.push_back(0x27);
        d.insert(d.end(), c.maximumData.begin(), c.maximumData.end());
        d.insert(d.end(), {0x81, 0x02});
        const auto s = HIDDescriptorSummary::parse(d);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->inputFields.size(), 1u);
        EXPECT_EQ(s->inputFields[0].logicalMax, c.expected);
    }
    // Two-byte maximum 0xE8B6 after a minimum of 0 is 59574, after -64 it is -5962.
    const auto twoByte = HIDDescriptorSummary::parse(Bytes{0x15, 0x00, 0x26, 0xB6, 0xE8, 0x81, 0x02,
                                                           0x15, 0xC0, 0x26, 0xB6, 0xE8, 0x81, 0x02});
    ASSERT_TRUE(twoByte);
    EXPECT_EQ(twoByte->inputFields[0].logicalMax, 59574);
    EXPECT_EQ(twoByte->inputFields[0].logicalMin, 0);
    EXPECT_EQ(twoByte->inputFields[1].logicalMin, -64);
    EXPECT_EQ(twoByte->inputFields[1].logicalMax, -5962);
}

TEST(HIDDescriptorSummary, UsagesRangesAndFourByteUsages) {
    const auto s = HIDDescriptorSummary::parse(Bytes{
        0x19, 0x01, 0x29, 0x03, 0x81, 0x02,        // Usage Minimum 1, Usage Maximum 3: [1, 3]
        0x0B, 0x42, 0x00, 0x0D, 0x00, 0x81, 0x02,  // four-byte usage with page 0x0D: usage 0x42
        0x29, 0x07, 0x81, 0x02,                    // Usage Maximum without minimum: [7, 7]
        0x09, 0x30, 0x91, 0x02, 0x81, 0x02,        // an Output item clears the usage list
    });
    ASSERT_TRUE(s);
    ASSERT_EQ(s->inputFields.size(), 4u);
    EXPECT_EQ(s->inputFields[0].usages, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(s->inputFields[1].usages, (std::vector<std::int64_t>{0x42}));
    EXPECT_EQ(s->inputFields[2].usages, (std::vector<std::int64_t>{7, 7}));
    EXPECT_TRUE(s->inputFields[3].usages.empty());
    EXPECT_TRUE(s->usagePages.empty());
}

TEST(HIDDescriptorSummary, PushAndPopRestoreTheGlobals) {
    const auto s = HIDDescriptorSummary::parse(Bytes{
        0x05, 0x0D, 0x85, 0x10, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x07,
        0xA4,                                                  // Push
        0x06, 0x0D, 0xFF, 0x85, 0x11, 0x15, 0x80, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02,
        0x09, 0x3D, 0x81, 0x02,                                // declared with the changed globals
        0xB4,                                                  // Pop
        0x09, 0x42, 0x81, 0x03,                                // declared with those at the Push
    });
    ASSERT_TRUE(s);
    ASSERT_EQ(s->inputFields.size(), 2u);
    EXPECT_EQ(s->inputFields[0], (Field{0x11, 0xFF0D, {0x3D}, 8, 2, -128, 127, false}));
    EXPECT_EQ(s->inputFields[1], (Field{0x10, 0x0D, {0x42}, 1, 7, 0, 1, true}));
    EXPECT_EQ(s->usagePages, (std::set<std::int64_t>{0x0D, 0xFF0D}));
}

TEST(HIDDescriptorSummary, OnlyTopLevelCollectionsAreApplicationCollections) {
    const auto s = HIDDescriptorSummary::parse(Bytes{
        0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01,  // Digitizer / Pen, application
        0x09, 0x20, 0xA1, 0x00, 0xC0,        // nested physical: not listed
        0xC0,
        0x05, 0x01, 0x09, 0x02, 0x09, 0x01, 0xA1, 0x02, 0xC0,  // logical top-level: listed, first usage
        0xA1, 0x01, 0xC0,                    // no usage: 0
    });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->applicationCollections,
              (std::vector<HIDDescriptorSummary::ApplicationCollection>{{0x0D, 0x02}, {0x01, 0x02}, {0x01, 0}}));
}

TEST(HIDDescriptorSummary, InputFieldsAndBitTotalsPerReport) {
    const auto s = HIDDescriptorSummary::parse(platform::hid::SimulatedWacomPenInterface::reportDescriptor());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->inputFieldsForReport(0x10).size(), 11u);
    EXPECT_EQ(s->totalInputBits(0x10), 208);
    EXPECT_EQ(s->totalInputBits(0x01), 40);  // two buttons, six padding bits, two 16-bit axes
    EXPECT_EQ(s->totalInputBits(0x55), 0);
    EXPECT_TRUE(s->inputFieldsForReport(0x55).empty());
}

TEST(HIDDescriptorSummary, HexadecimalText) {
    EXPECT_EQ(bytesFromHexText("0a1"), (Bytes{0x0A}));
    EXPECT_EQ(bytesFromHexText("10zz20"), Bytes{});
    EXPECT_EQ(bytesFromHexText("A1b2"), (Bytes{0xA1, 0xB2}));
    EXPECT_EQ(bytesFromHexText(""), Bytes{});
    EXPECT_EQ(hexByteStrings(Bytes{0x10, 0x0A, 0xFF}), (std::vector<std::string>{"10", "0a", "ff"}));
}

}  // namespace
}  // namespace nw
