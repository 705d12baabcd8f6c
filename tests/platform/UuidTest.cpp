/*
 * Checks the UUID value type through its text and byte forms: a thousand random values, one fixed
 * value taken to text and bytes and back, and input that must not parse. Both parsers yield an
 * optional, so refusal shows as std::nullopt.
 */
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <set>

using namespace nw::platform;

TEST(Uuid, RandomIsVersion4UpperCaseAndUnique) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid u = Uuid::random();
        const std::string text = u.string();
        ASSERT_EQ(text.size(), 36u);
        // In the 8-4-4-4-12 layout index 14 opens the third group and holds the version. Index 19
        // opens the fourth, whose top bits 10 leave 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << text;
        EXPECT_EQ(Uuid::fromString(text), u);
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, TextAndBytesRoundTrip) {
    const auto u = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(u->bytes()[0], 0xE6);
    EXPECT_EQ(u->bytes()[15], 0x5F);
    EXPECT_EQ(Uuid::fromBytes(u->bytes()), u);
    EXPECT_EQ(std::hash<Uuid>{}(*u), std::hash<Uuid>{}(*Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().string(), "00000000-0000-0000-0000-000000000000");
}

TEST(Uuid, MalformedInputIsRefused) {
    // The last three keep the length at 36, so a length check alone would let them through.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8_C36C-495A-93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E}"}) {
        EXPECT_EQ(Uuid::fromString(bad), std::nullopt) << bad;
    }
    const std::uint8_t fifteen[15] = {};
    EXPECT_EQ(Uuid::fromBytes(fifteen), std::nullopt);
}
