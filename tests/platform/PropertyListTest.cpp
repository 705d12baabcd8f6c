#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace nw::platform;

namespace {

PropertyList sampleTree() {
    PropertyList root;
    root["flag"] = true;
    root["count"] = 1;
    root["ratio"] = 1.0;
    root["negative"] = -5000000000LL;
    root["name"] = "h\xC3\xA9llo";
    root["blob"] = PlistData{0x00, 0xFF, 0x10};
    root["when"] = PlistDate{123456789};  // XML keeps whole seconds
    root["list"] = PlistArray{PropertyList(false), PropertyList(0), PropertyList(0.5), PropertyList("x")};
    PropertyList inner;
    inner["deep"] = PlistArray{PropertyList(PlistArray{})};
    root["inner"] = inner;
    return root;
}

// A binary property list of `depth` arrays, each holding the next, the innermost one empty.
std::vector<std::uint8_t> nestedBinary(std::uint32_t depth) {
    std::vector<std::uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(b.size()));
        if (i + 1 == depth) {
            b.push_back(0xA0);
        } else {
            b.push_back(0xA1);
            b.push_back(static_cast<std::uint8_t>((i + 1) >> 8));
            b.push_back(static_cast<std::uint8_t>(i + 1));
        }
    }
    const auto table = static_cast<std::uint64_t>(b.size());
    for (std::uint32_t off : offsets)
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(off >> s));
    std::uint8_t trailer[32] = {};
    trailer[6] = 4;  // offset size
    trailer[7] = 2;  // reference size
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(depth) >> (56 - 8 * i));
        trailer[24 + i] = static_cast<std::uint8_t>(table >> (56 - 8 * i));
    }
    b.insert(b.end(), trailer, trailer + 32);
    return b;
}

}  // namespace

TEST(PropertyList, RoundTripsEveryKindThroughBothFormats) {
    const PropertyList root = sampleTree();
    for (PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml}) {
        SCOPED_TRACE(format == PlistFormat::Binary ? "binary" : "xml");
        const auto bytes = root.serialize(format);
        const auto back = PropertyList::fromBytes(bytes);
        ASSERT_TRUE(back) << back.error;
        EXPECT_EQ(back.format, format);
        EXPECT_EQ(*back, root);
        EXPECT_TRUE(back->get("flag")->isBool());
        EXPECT_TRUE(back->get("count")->isInteger());
        EXPECT_TRUE(back->get("ratio")->isReal());
        EXPECT_EQ(back->get("negative")->asInt(), -5000000000LL);
        // Key order is the order of insertion, kept through a file.
        EXPECT_EQ(back->asDictionary().keys(), root.asDictionary().keys());
    }
    const auto bin = root.toBinary();
    ASSERT_GE(bin.size(), 8u);
    EXPECT_EQ(std::memcmp(bin.data(), "bplist00", 8), 0);
}

TEST(PropertyList, BooleanIntegerAndRealAreDistinctKinds) {
    const PropertyList b(true), i(1), r(1.0);
    EXPECT_NE(b, i);
    EXPECT_NE(i, r);
    EXPECT_NE(b, r);
    EXPECT_STREQ(b.kindName(), "boolean");
    EXPECT_STREQ(i.kindName(), "integer");
    EXPECT_STREQ(r.kindName(), "real");
    // Strict accessors never convert between kinds.
    EXPECT_EQ(b.asInt(-7), -7);
    EXPECT_FALSE(i.asBool());
    EXPECT_EQ(i.asDouble(-1.0), -1.0);
    EXPECT_EQ(i.numberValue(), 1.0);
    EXPECT_EQ(b.numberValue(), std::nullopt);
    EXPECT_EQ(PropertyList("x").asArray().size(), 0u);
    EXPECT_EQ(PropertyList(3).get("k"), nullptr);
}

TEST(PropertyList, DictionariesCompareWithoutOrderAndReplaceInPlace) {
    PropertyList a, b;
    a["x"] = 1;
    a["y"] = 2;
    b["y"] = 2;
    b["x"] = 1;
    EXPECT_EQ(a, b);
    a["x"] = 3;
    EXPECT_EQ(a.asDictionary().keys(), (std::vector<std::string>{"x", "y"}));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.mutableDictionary().erase("x"));
    EXPECT_FALSE(a.contains("x"));
}

TEST(PropertyList, DatesKeepSubSecondsAndConvertToSystemTime) {
    for (double s : {0.0, 1.5, 123456789.25, -86400.75, 820000000.000001}) {
        SCOPED_TRACE(s);
        const PropertyList d(PlistDate{s});
        const auto back = PropertyList::fromBytes(d.toBinary());
        ASSERT_TRUE(back) << back.error;
        EXPECT_NEAR(back->asDate().secondsSinceReference, s, 1e-6);
    }
    // The reference date is 2001-01-01T00:00:00Z.
    const auto t = PlistDate{0}.toSystemTime();
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(), 978307200);
    const auto now = std::chrono::system_clock::now();
    const auto round = PlistDate::fromSystemTime(now).toSystemTime();
    EXPECT_LE(std::chrono::abs(round - now), std::chrono::microseconds(1));
    EXPECT_EQ(PropertyList(PlistDate{0}).describe(), "\"2001-01-01T00:00:00Z\"");
}

TEST(PropertyList, UidsReadFromBinaryAndFromXmlReferences) {
    PropertyList root;
    root["root"] = PlistUid{7};
    const auto back = PropertyList::fromBytes(root.toBinary());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->get("root")->isUid());
    EXPECT_EQ(back->get("root")->asUid(), 7u);

    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>root</key>"
        "<dict><key>CF$UID</key><integer>3</integer></dict></dict></plist>";
    const auto fromXml = PropertyList::fromBytes(xml);
    ASSERT_TRUE(fromXml) << fromXml.error;
    EXPECT_EQ(fromXml->get("root")->asUid(99), 3u);
}

TEST(PropertyList, BadInputIsAnErrorNeverACrash) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* errorContains;
    };
    const std::string validBinary = [] {
        auto b = sampleTree().toBinary();
        return std::string(b.begin(), b.end());
    }();
    const Case cases[] = {
        {"empty", "", "empty"},
        {"text", "hello world", "neither binary nor XML"},
        {"binary garbage", "bplist00garbage-garbage-garbage-garbage-garbage!", "malformed binary"},
        {"unclosed xml", "<?xml version=\"1.0\"?><plist><dict><key>a</key>", "malformed XML"},
        {"truncated binary", validBinary.substr(0, validBinary.size() - 5), "malformed binary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PropertyList::fromBytes(c.bytes);
        EXPECT_FALSE(r);
        EXPECT_NE(r.error.find(c.errorContains), std::string::npos) << r.error;
    }
    // Every prefix of a valid file fails cleanly.
    for (std::size_t n = 0; n < validBinary.size(); ++n) EXPECT_FALSE(PropertyList::fromBytes(validBinary.substr(0, n)));
}

TEST(PropertyList, SizeCapAndNestingLimitAreEnforced) {
    const auto bytes = sampleTree().toBinary();
    const auto capped = PropertyList::fromBytes(bytes, bytes.size() - 1);
    EXPECT_FALSE(capped);
    EXPECT_NE(capped.error.find("exceeds the limit"), std::string::npos);
    EXPECT_TRUE(PropertyList::fromBytes(bytes, bytes.size()));

    EXPECT_TRUE(PropertyList::fromBytes(nestedBinary(100)));
    const auto deepBinary = PropertyList::fromBytes(nestedBinary(20000));
    EXPECT_FALSE(deepBinary);
    EXPECT_NE(deepBinary.error.find("nesting"), std::string::npos) << deepBinary.error;

    std::string deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 20000; ++i) deepXml += "<array>";
    for (int i = 0; i < 20000; ++i) deepXml += "</array>";
    deepXml += "</plist>";
    const auto deep = PropertyList::fromBytes(deepXml);
    EXPECT_FALSE(deep);
    EXPECT_NE(deep.error.find("nesting"), std::string::npos) << deep.error;
}

TEST(PropertyList, DescribeReadsLikeTheDefaultsTool) {
    PropertyList root;
    root["a"] = PlistArray{PropertyList(1), PropertyList("two words")};
    root["d"] = PlistData{0xDE, 0xAD};
    root["r"] = 0.1;
    EXPECT_EQ(root.describe(),
              "{\n    a = (\n        1,\n        \"two words\"\n    );\n    d = {length = 2, bytes = 0xdead};\n    r = 0.1;\n}");
}
