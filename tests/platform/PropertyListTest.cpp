/*
 * Checks that property lists survive writing and reading in binary and XML, and that damaged or
 * hostile input ends in an error. Trees are built in code, or as raw bytes by the helpers below
 * when a file is needed that the writer would not produce, then passed to fromBytes. Its result
 * tests as false on failure and carries an error text, the detected format and the number of
 * repaired strings. The refusal tests also match part of the error text, so that input turned down
 * for the wrong reason fails the test.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/BinaryPlistBuilder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace nw::platform;

namespace {

// Shared by the round-trip, truncation and size tests. The flag, count and ratio are numerically
// equal on purpose: if a format lost the kind of a value, true, 1 and 1.0 would be confused. The
// negative number needs more than 32 bits, and the innermost array is empty.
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
        // Object i is an array. 0xA1 announces one element and is followed by a two-byte
        // big-endian reference to object i + 1, while 0xA0 is an empty array that ends the chain.
        // With a depth of 2 the objects are A1 00 01 at offset 8 and A0 at offset 11, and the
        // table starts at 12. Two-byte references keep the depth within 65536.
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
    // The trailer is the last 32 bytes: sizes in bytes 6 and 7, then three big-endian 64-bit
    // numbers for the object count, the root object and the table position. Bytes 16 to 23 stay
    // zero here, which makes object 0, the outermost array, the root.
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

using Bytes = std::vector<std::uint8_t>;

// A binary property list made by hand: the objects as given (marker and payload), one-byte
// offsets and references unless the file needs more, `top` the root object.
Bytes handMade(const std::vector<Bytes>& objects, std::uint8_t top = 0, std::uint8_t refSize = 1) {
    // References inside the objects are bytes supplied by the caller. refSize only sets the size
    // stated in the trailer, so a caller passing another value must encode the references to
    // match, or wants the mismatch.
    Bytes b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(b.size());
        b.insert(b.end(), o.begin(), o.end());
    }
    const std::uint64_t table = b.size();
    // The table follows the objects, so its position is larger than any object's offset. If it
    // fits in one byte, the offsets do too.
    const std::uint8_t offsetSize = table > 0xFF ? 2 : 1;
    for (std::uint64_t off : offsets) {
        if (offsetSize == 2) b.push_back(static_cast<std::uint8_t>(off >> 8));
        b.push_back(static_cast<std::uint8_t>(off));
    }
    std::uint8_t trailer[32] = {};
    trailer[6] = offsetSize;
    trailer[7] = refSize;
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(objects.size()) >> (56 - 8 * i));
        trailer[16 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(top) >> (56 - 8 * i));
        trailer[24 + i] = static_cast<std::uint8_t>(table >> (56 - 8 * i));
    }
    b.insert(b.end(), trailer, trailer + 32);
    return b;
}

// Takes two digits at a time and ignores an odd last one. A pair that does not start with a hex
// digit makes stoi throw.
Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

}  // namespace

TEST(PropertyList, RoundTripsEveryKindThroughBothFormats) {
    const PropertyList root = sampleTree();
    for (PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml}) {
        SCOPED_TRACE(format == PlistFormat::Binary ? "binary" : "xml");
        const auto bytes = root.serialize(format);
        const auto back = PropertyList::fromBytes(bytes);
        ASSERT_TRUE(back) << back.error;
        // The format is not passed to fromBytes but recognised from the bytes, and reported back.
        EXPECT_EQ(back.format, format);
        EXPECT_EQ(*back, root);
        // The kinds are checked one by one in addition to equality, so a failure names the value
        // that changed kind.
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
    // numberValue is the lenient way to read a number: it widens an integer to a double but still
    // refuses a boolean.
    EXPECT_EQ(i.numberValue(), 1.0);
    EXPECT_EQ(b.numberValue(), std::nullopt);
    // Asking the wrong kind for its contents gives an empty array or a null pointer, so lookups
    // can be chained with a null check and no kind check.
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
    // Assigning to an existing key keeps its place: x stays ahead of y, although it was written
    // last.
    a["x"] = 3;
    EXPECT_EQ(a.asDictionary().keys(), (std::vector<std::string>{"x", "y"}));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.mutableDictionary().erase("x"));
    EXPECT_FALSE(a.contains("x"));
}

TEST(PropertyList, DatesKeepSubSecondsAndConvertToSystemTime) {
    // Covers the reference date itself, fractions and a date before 2001, which is negative. Near
    // 8.2e8 neighbouring doubles are about 1.2e-7 apart, so the last value's microsecond still
    // fits within the tolerance.
    for (double s : {0.0, 1.5, 123456789.25, -86400.75, 820000000.000001}) {
        SCOPED_TRACE(s);
        const PropertyList d(PlistDate{s});
        const auto back = PropertyList::fromBytes(d.toBinary());
        ASSERT_TRUE(back) << back.error;
        EXPECT_NEAR(back->asDate().secondsSinceReference, s, 1e-6);
    }
    // The reference date is 2001-01-01T00:00:00Z.
    const auto t = PlistDate{0}.toSystemTime();
    // 978307200 is the number of seconds from 1970 to 2001: 11323 days of 86400 seconds.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(), 978307200);
    const auto now = std::chrono::system_clock::now();
    const auto round = PlistDate::fromSystemTime(now).toSystemTime();
    // A system clock that counts nanoseconds is finer than a double holding seconds since 2001, so
    // the way there and back is exact only to within a microsecond.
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
    // XML has no element for a UID. A dictionary with the single key CF$UID stands for one, and
    // the reader turns it back into a UID. The fallback of 99 below differs from 3, so a failed
    // read could not pass unnoticed.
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
    // The garbage case starts with the correct binary signature, so it reaches the binary reader
    // instead of being turned down as an unknown format.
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
    // The limit is inclusive: one byte less than the file's size refuses it, the exact size is
    // accepted.
    const auto capped = PropertyList::fromBytes(bytes, bytes.size() - 1);
    EXPECT_FALSE(capped);
    EXPECT_NE(capped.error.find("exceeds the limit"), std::string::npos);
    EXPECT_TRUE(PropertyList::fromBytes(bytes, bytes.size()));

    EXPECT_TRUE(PropertyList::fromBytes(nestedBinary(100)));
    // A reader that recursed once per level without a limit could exhaust the stack on 20000
    // levels. The XML half below asks the same of the other reader.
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

// Shared references are taken up to what the tree takes when it is written back (the writer shares
// only strings): a small file that would be written back larger than the reader takes is refused
// before anything is built, one within it reads and its copy reads back.
TEST(PropertyList, SharedReferencesReadOnlyAsFarAsTheyCanBeWrittenBack) {
    const auto bomb = nw::test::sharedReferenceDomain();
    EXPECT_LT(bomb.size(), 200u);
    const auto start = std::chrono::steady_clock::now();
    const auto refused = PropertyList::fromBytes(bomb);
    // The time bound is what shows that the refusal comes before expansion: a reader that first
    // built the values would take far longer than checking fewer than 200 bytes.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error.find("written back"), std::string::npos) << refused.error;

    // 20 x 20 x 20 references to one real: 8,000 values, about 100 KB written back.
    nw::test::BinaryPlistBuilder b;
    auto level = b.real(0.25);
    // Each round makes an array of 20 references to the array before it, so the file holds four
    // objects while the tree has 20, 400 and then 8000 leaves.
    for (int depth = 0; depth < 3; ++depth) level = b.array(std::vector<nw::test::BinaryPlistBuilder::Ref>(20, level));
    const auto shared = b.bytes(level);
    const auto read = PropertyList::fromBytes(shared);
    ASSERT_TRUE(read) << read.error;
    const auto copy = read->toBinary();
    EXPECT_GT(copy.size(), 50'000u);
    // The limit is exactly the size of the copy, so what was accepted once must be accepted again
    // without any margin.
    const auto back = PropertyList::fromBytes(copy, copy.size());
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(*back, *read);
    // The same file where the reader takes less than its copy would need.
    const auto capped = PropertyList::fromBytes(shared, copy.size() / 2);
    // Half the copy's size is still far more than the small shared file itself takes, so it is the
    // size after expansion that is refused here.
    EXPECT_FALSE(capped);
    EXPECT_NE(capped.error.find("written back"), std::string::npos) << capped.error;
}

TEST(PropertyList, DescribeReadsLikeTheDefaultsTool) {
    PropertyList root;
    root["a"] = PlistArray{PropertyList(1), PropertyList("two words")};
    root["d"] = PlistData{0xDE, 0xAD};
    root["r"] = 0.1;
    // Words are quoted only where needed: the keys stand bare, while the text containing a space
    // is quoted. Data is shown as its length and its bytes in hex.
    EXPECT_EQ(root.describe(),
              "{\n    a = (\n        1,\n        \"two words\"\n    );\n    d = {length = 2, bytes = 0xdead};\n    r = 0.1;\n}");
}

TEST(PropertyList, BinaryFilesKeepEveryValueExactly) {
    PropertyList root;
    // The largest 64-bit value does not fit a signed integer. It needs the unsigned constructor
    // and must come back as unsigned, not as -1.
    root["uint64 max"] = PropertyList::unsignedInteger(std::numeric_limits<std::uint64_t>::max());
    root["2^63"] = PropertyList::unsignedInteger(std::uint64_t{1} << 63);
    root["int64 min"] = std::numeric_limits<std::int64_t>::min();
    root["minus one"] = -1;
    PlistArray ints;
    // These values sit on both sides of the points where one, two and four bytes stop being
    // enough, so a wrongly chosen width would lose or change one of them.
    for (std::int64_t v : {0LL, 255LL, 256LL, 65535LL, 65536LL, 4294967295LL, 4294967296LL, 9223372036854775807LL})
        ints.emplace_back(v);
    root["ints"] = ints;
    // The length is given because a string built from the bare literal would end at the NUL.
    root["with NUL"] = std::string("a\0b", 3);
    root[std::string("key\0with NUL", 12)] = "x";
    root["non-ASCII"] = "h\xC3\xA9llo \xF0\x9F\x96\x8A \xE2\x82\xAC";  // two- to four-byte sequences
    root[""] = "";
    // 300 characters exceed both the count that fits in a marker and the 255 that fits in one
    // byte, so the length needs a two-byte integer.
    root["long text"] = std::string(300, 'q');
    // 70000 bytes also push the objects written after them past 65535, so the file needs offsets
    // wider than two bytes.
    root["data"] = PlistData(70000, 0xA5);
    root["uids"] = PlistArray{PlistUid{0}, PlistUid{255}, PlistUid{70000}, PlistUid{1ULL << 40}};
    root["dates"] = PlistArray{PlistDate{-1e12}, PlistDate{0.25}, PlistDate{std::numeric_limits<double>::infinity()}};
    // An ordinary comparison of doubles takes -0.0 and 0.0 as equal; a lost sign would show in the
    // byte comparison at the end of the test.
    root["reals"] = PlistArray{PropertyList(0.1), PropertyList(-0.0), PropertyList(1e308)};
    PlistArray many;
    // 300 elements but only seven different texts, so many references point to the same string
    // objects.
    for (int i = 0; i < 300; ++i) many.emplace_back("element " + std::to_string(i % 7));  // shared strings
    root["many"] = many;

    const auto back = PropertyList::fromBytes(root.toBinary());
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(*back, root);
    EXPECT_EQ(back->asDictionary().keys(), root.asDictionary().keys());
    EXPECT_TRUE(back->get("uint64 max")->isUnsignedInteger());
    EXPECT_EQ(back->get("uint64 max")->asUInt(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(back->get("uint64 max")->describe(), "18446744073709551615");
    EXPECT_TRUE(back->get("2^63")->isUnsignedInteger());
    EXPECT_FALSE(back->get("int64 min")->isUnsignedInteger());
    EXPECT_EQ(back->get("int64 min")->asInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(back->get("with NUL")->asString().size(), 3u);
    EXPECT_EQ(back->get(std::string_view("key\0with NUL", 12))->asString(), "x");
    // All the text above is valid UTF-8, even with NULs inside, so nothing may be counted as
    // repaired.
    EXPECT_EQ(back.repairedStrings, 0u);
    // Written again, the file is the same byte for byte.
    EXPECT_EQ(back->toBinary(), root.toBinary());
}

TEST(PropertyList, ReadsIntegersAndStringsInEveryFormTheFormatAllows) {
    struct Case {
        const char* name;
        Bytes object;
        PropertyList expected;
        bool isUnsigned = false;
    };
    // The low four bits of an integer marker give the size as a power of two: 0x10 is one byte,
    // 0x13 eight, 0x14 sixteen. Up to four bytes are unsigned, so FF is 255, while eight bytes are
    // signed and end in -2 here. In 0x63 the count is three UTF-16 units, not bytes: 0041, then
    // the pair D83D DD8A for one character. A low half of F, as in 0x5F, means that the count
    // follows as an integer object: 10 03 is three.
    const Case cases[] = {
        {"one-byte int is unsigned", {0x10, 0xFF}, PropertyList(255)},
        {"eight-byte int is signed", {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, PropertyList(-2)},
        {"16-byte unsigned", {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         PropertyList::unsignedInteger(~0ULL), true},
        {"16-byte negative", {0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD},
         PropertyList(-3)},
        {"float", {0x22, 0x3F, 0xC0, 0, 0}, PropertyList(1.5)},
        {"UTF-16 surrogate pair", {0x63, 0x00, 0x41, 0xD8, 0x3D, 0xDD, 0x8A}, PropertyList("A\xF0\x9F\x96\x8A")},
        {"UTF-16 NUL", {0x63, 0x00, 0x61, 0x00, 0x00, 0x00, 0x62}, PropertyList(std::string("a\0b", 3))},
        {"long count", {0x5F, 0x10, 0x03, 'a', 'b', 'c'}, PropertyList("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PropertyList::fromBytes(handMade({c.object}));
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(*r, c.expected);
        // Compares the kind as well as the value, so a result that merely equals the expected
        // number is not enough.
        EXPECT_EQ(r->kind(), c.expected.kind());
        EXPECT_EQ(r->isUnsignedInteger(), c.isUnsigned);
    }
}

TEST(PropertyList, TextThatIsNotUtf8IsRepairedWhenReadAndWritten) {
    struct Case {
        const char* name;
        Bytes object;
        std::string expected;
    };
    // Each byte that cannot be part of valid UTF-8 becomes its own U+FFFD, written EF BF BD: the
    // two bytes C0 80 give two of them, ED A0 80 three. A lone UTF-16 surrogate gives one, and the
    // A after it is kept. The last literal is split in two because the A would otherwise be read
    // as another digit of the hex escape.
    const Case cases[] = {
        {"Latin-1 bytes in an ASCII string", {0x53, 0xE9, 't', 0xE9}, "\xEF\xBF\xBDt\xEF\xBF\xBD"},
        {"overlong NUL", {0x53, 'k', 0xC0, 0x80}, "k\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"encoded surrogate", {0x53, 0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"unpaired UTF-16 surrogate", {0x62, 0xD8, 0x3D, 0x00, 0x41}, "\xEF\xBF\xBD" "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As a key and as a value.
        const auto r = PropertyList::fromBytes(handMade({{0xD1, 1, 1}, c.object}));
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(r.repairedStrings, 2u);
        EXPECT_EQ(r->asDictionary().keys(), std::vector<std::string>{c.expected});
        EXPECT_EQ(r->get(c.expected)->asString(), c.expected);
    }
    // Text the program holds is written the same way, so the file reads back.
    PropertyList invalid;
    invalid["k\xE9"] = PlistArray{PropertyList("\xE9t\xE9"), PropertyList("fine")};
    // Here the repair takes place on writing, so the tree in memory and the one read back differ,
    // and the key has to be looked up in its repaired form.
    const auto back = PropertyList::fromBytes(invalid.toBinary());
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back->get("k\xEF\xBF\xBD")->at(0)->asString(), "\xEF\xBF\xBDt\xEF\xBF\xBD");
    EXPECT_EQ(back->get("k\xEF\xBF\xBD")->at(1)->asString(), "fine");
}

TEST(PropertyList, HostileBinaryFilesAreRefusedWithoutExpanding) {
    // A dictionary key holding U+0000, once enough to abort the reader: now an ordinary key.
    const auto nulKey = PropertyList::fromBytes(fromHex(
        "62706c6973743030d10102630061000000621007080b120000000000000101000000000000000300000000000000000000000000000014"));
    ASSERT_TRUE(nulKey) << nulKey.error;
    EXPECT_EQ(nulKey->get(std::string_view("a\0b", 3))->asInt(), 7);

    // Each array holds the next one twice: 2^40 values once shared references are followed.
    std::vector<Bytes> chain;
    // 0xA2 is an array of two, and both references name the next object. Object 0 therefore
    // reaches 2 values, then 4, then 8, and after 40 levels 2^40, from a file of about 200 bytes.
    for (std::uint8_t i = 0; i < 40; ++i) chain.push_back({0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
    // Object 40, the boolean true, ends the chain; without it the last array would point at a
    // missing object and be refused for another reason.
    chain.push_back({0x09});

    struct Case {
        const char* name;
        Bytes bytes;
        const char* errorContains;
    };
    // Mostly one broken rule per file. In the cycle, object 0 holds object 1, which holds object
    // 0. The count past the end claims 2^63 - 1 characters, so adding it to a position could
    // overflow if it were not compared with the bytes left. 0xAE promises 14 references and brings
    // two. 0x8F is a UID of 16 bytes, wider than 64 bits.
    const Case cases[] = {
        {"shared chain", handMade(chain), "expands beyond"},
        {"cycle", handMade({{0xA1, 1}, {0xA1, 0}}), "refers to itself"},
        {"reference past the objects", handMade({{0xA1, 5}}), "missing object"},
        {"key that is not a string", handMade({{0xD1, 1, 1}, {0x10, 1}}), "key is not a string"},
        {"count past the end", handMade({{0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}), "past the object area"},
        {"array past the end", handMade({{0xAE, 0, 0}}), "past the object area"},
        {"null object", handMade({{0x00}}), "unsupported"},
        {"set", handMade({{0xC0}}), "unsupported"},
        {"wide UID", handMade({{0x8F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}), "UID"},
        {"offset into the trailer", [] {
             Bytes b = handMade({{0x09}});
             // With one object of one byte the file is 42 bytes: object at 8, its offset at 9,
             // trailer from 10. The new offset is 38, inside the file but past the area where
             // objects may lie.
             b[9] = static_cast<std::uint8_t>(b.size() - 4);
             return b;
         }(), "offset"},
        {"top object past the count", [] {
             Bytes b = handMade({{0x09}});
             // Nine bytes from the end is the lowest byte of the root object's number. It becomes
             // 1, while the only object is number 0.
             b[b.size() - 9] = 1;
             return b;
         }(), "top object"},
        {"huge object count", [] {
             Bytes b = handMade({{0x09}});
             // This is byte 12 of the trailer, inside the object count, where one unit is worth
             // 2^24. Space reserved on the strength of this number alone would be huge for a
             // 42-byte file.
             b[b.size() - 20] = 0x10;  // 2^28 objects
             return b;
         }(), "too many"},
        {"zero reference size", handMade({{0x09}}, 0, 0), "trailer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PropertyList::fromBytes(c.bytes);
        EXPECT_FALSE(r);
        EXPECT_NE(r.error.find(c.errorContains), std::string::npos) << r.error;
    }
}

TEST(PropertyList, RepeatedKeysKeepTheLastValueInTheFirstPlace) {
    // 0xD3 is a dictionary of three: first the key references 1, 2, 1, then the value references
    // 3, 4, 5. That reads as a = 1, b = 2, a = 3, so the second a replaces the value but not the
    // position.
    const auto r = PropertyList::fromBytes(handMade({{0xD3, 1, 2, 1, 3, 4, 5}, {0x51, 'a'}, {0x51, 'b'}, {0x10, 1}, {0x10, 2}, {0x10, 3}}));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r->asDictionary().keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r->get("a")->asInt(), 3);
    EXPECT_EQ(r->get("b")->asInt(), 2);
}

TEST(PropertyList, XmlFilesReadLikeBinaryOnes) {
    // Gathers what hand-written files may contain: a byte order mark, a doctype, a comment, spaces
    // around a number, hexadecimal, character references, CDATA, an empty key and line breaks
    // inside base64.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<!-- written by hand -->\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "  <key>uint64 max</key><integer>18446744073709551615</integer>\n"
        "  <key>2^63</key><integer>9223372036854775808</integer>\n"
        "  <key>int64 min</key><integer>-9223372036854775808</integer>\n"
        "  <key>hex</key><integer> 0x10 </integer>\n"
        "  <key>with NUL</key><string>a&#0;b</string>\n"
        "  <key>entities</key><string>&lt;&amp;&gt;&quot;&apos;&#xE9;&#233;<![CDATA[<raw & text>]]></string>\n"
        "  <key></key><string/>\n"
        "  <key>reals</key><array><real>0.1</real><real>-inf</real><real>NaN</real><real>1e400</real></array>\n"
        "  <key>when</key><date>2001-01-01T00:00:01.25Z</date>\n"
        "  <key>before 1677</key><date>1600-03-01T00:00:00Z</date>\n"
        "  <key>blob</key><data>\n  3q2+\n  7w==\n</data>\n"
        "  <key>flags</key><array><true/><false/><dict/><array/></array>\n"
        "  <key>ref</key><dict><key>CF$UID</key><integer>9223372036854775809</integer></dict>\n"
        "</dict>\n</plist>\n";
    const auto r = PropertyList::fromBytes(xml);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.format, PlistFormat::Xml);
    EXPECT_TRUE(r->get("uint64 max")->isUnsignedInteger());
    EXPECT_EQ(r->get("uint64 max")->asUInt(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(r->get("2^63")->isUnsignedInteger());
    EXPECT_FALSE(r->get("int64 min")->isUnsignedInteger());
    EXPECT_EQ(r->get("int64 min")->asInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(r->get("hex")->asInt(), 16);
    EXPECT_EQ(r->get("with NUL")->asString(), std::string("a\0b", 3));
    EXPECT_EQ(r->get("entities")->asString(), "<&>\"'\xC3\xA9\xC3\xA9<raw & text>");
    EXPECT_EQ(r->get("")->asString(), "");
    const auto& reals = *r->get("reals");
    EXPECT_EQ(reals.at(0)->asDouble(), 0.1);
    EXPECT_EQ(reals.at(1)->asDouble(), -std::numeric_limits<double>::infinity());
    // NaN is unequal even to itself, so it cannot be checked with an equality.
    EXPECT_TRUE(std::isnan(reals.at(2)->asDouble()));
    // 1e400 is beyond the range of a double and reads as infinity, not as an error.
    EXPECT_EQ(reals.at(3)->asDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(r->get("when")->asDate().secondsSinceReference, 1.25);
    // Signed 64-bit nanoseconds counted from 1970 reach back only to 1677, so a conversion through
    // them would overflow for the year 1600.
    EXPECT_EQ(r->get("before 1677")->asDate().unixSeconds(), -11670912000.0);
    EXPECT_EQ(r->get("blob")->asData(), (PlistData{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(r->get("flags")->at(0)->asBool(false), true);
    EXPECT_TRUE(r->get("flags")->at(2)->isDictionary());
    // 2^63 + 1, one of the values that a signed 64-bit integer cannot hold.
    EXPECT_EQ(r->get("ref")->asUid(), 9223372036854775809u);
    // Read from XML and written as binary, an unsigned value stays unsigned.
    const auto again = PropertyList::fromBytes(r->toBinary());
    ASSERT_TRUE(again) << again.error;
    EXPECT_EQ(again->get("uint64 max")->asUInt(), std::numeric_limits<std::uint64_t>::max());
}

TEST(PropertyList, MalformedXmlIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        std::string xml;
        const char* errorContains;
    };
    // The two number limits are each passed by exactly one: 2^64 and -2^63 - 1, whose neighbours
    // the test above reads. Trailing characters make a number bad instead of being dropped. In the
    // last case the comment swallows the rest of the document, closing tag included.
    const Case cases[] = {
        {"integer beyond 64 bits", "<plist><integer>18446744073709551616</integer></plist>", "bad <integer>"},
        {"negative beyond 64 bits", "<plist><integer>-9223372036854775809</integer></plist>", "bad <integer>"},
        {"integer with text", "<plist><integer>12abc</integer></plist>", "bad <integer>"},
        {"real with text", "<plist><real>1.5x</real></plist>", "bad <real>"},
        {"date without zone", "<plist><date>2001-01-01T00:00:00</date></plist>", "bad <date>"},
        {"month 13", "<plist><date>2001-13-01T00:00:00Z</date></plist>", "bad <date>"},
        {"bad base64", "<plist><data>3q2*</data></plist>", "bad base64"},
        {"value without key", "<plist><dict><string>x</string></dict></plist>", "expected <key>"},
        {"mismatched end", "<plist><array></dict></plist>", "expected </array>"},
        {"unknown element", "<plist><thing/></plist>", "unknown element"},
        {"unknown entity", "<plist><string>&nbsp;</string></plist>", "unknown entity"},
        {"surrogate reference", "<plist><string>&#xD800;</string></plist>", "character reference"},
        {"trailing text", "<plist><true/></plist>junk", "text after"},
        {"unterminated comment", "<plist><!-- <true/></plist>", "unterminated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = PropertyList::fromBytes(c.xml);
        EXPECT_FALSE(r);
        // The general wording and the particular reason must both be in the message.
        EXPECT_NE(r.error.find("malformed XML"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.errorContains), std::string::npos) << r.error;
    }
    // Every prefix of a valid document fails cleanly.
    const auto whole = sampleTree().serialize(PlistFormat::Xml);
    const std::string text(whole.begin(), whole.end());
    // Starts at one byte, as empty input has its own case above. The longest prefix tried is two
    // bytes short, so a document lacking just its last byte is not required to fail.
    for (std::size_t n = 1; n + 1 < text.size(); ++n) {
        const auto prefix = PropertyList::fromBytes(text.substr(0, n));
        if (prefix) ADD_FAILURE() << "prefix of " << n << " bytes read";
    }
}
