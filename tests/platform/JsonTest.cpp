/*
 * Checks the JSON layer from text to typed values and back: decoding with errors that name the
 * place, limits on nesting and integers, canonical and pretty output, dates and UUIDs. Two small
 * types stand for real data. Their fromJson reads through a JsonDecoder, which knows its own path
 * and throws on a bad field, while decodeJson turns that into an empty result and a message.
 * Encoding fails as a whole when any value cannot be written.
 */
#include "platform/Json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace nw::platform;

namespace {

// A sample record with one field of each basic kind and an optional one.
struct Slot {
    std::string id;
    double value = 0;
    bool enabled = false;
    std::optional<std::int64_t> count;

    JsonValue toJson() const {
        JsonValue j = {{"id", id}, {"value", value}, {"enabled", enabled}};
        // Without a count the key is left out, not written as null. Reading accepts both.
        if (count) j["count"] = *count;
        return j;
    }
    static Slot fromJson(const JsonDecoder& d) {
        Slot s;
        s.id = d.requireString("id");
        s.value = d.requireDouble("value");
        s.enabled = d.requireBool("enabled");
        // Missing and null both give an empty count, but a value of the wrong kind is still an
        // error.
        s.count = d.optionalInt("count");
        return s;
    }
};

struct Config {
    std::vector<Slot> slots;
    JsonValue toJson() const {
        JsonValue a = JsonValue::array();
        for (const auto& s : slots) a.push_back(s.toJson());
        return {{"slots", a}};
    }
    static Config fromJson(const JsonDecoder& d) {
        Config c;
        // The function gets one decoder for each element, and that decoder carries the index. This
        // is where the "slots[2]" in the messages comes from.
        c.slots = d.at("slots").map([](const JsonDecoder& e) { return Slot::fromJson(e); });
        return c;
    }
};

// Decodes text that must fail and returns the message. A text that decodes after all is reported
// here.
std::string decodeError(std::string_view text) {
    std::string error;
    const auto c = decodeJson(text, [](const JsonDecoder& d) { return Config::fromJson(d); }, &error);
    EXPECT_FALSE(c.has_value()) << text;
    return error;
}

}  // namespace

TEST(Json, DecodeErrorsNameTheKeyPath) {
    // Two good slots come first in the first row, so the expected index 2 shows that the path
    // follows the element and is not fixed at the start.
    const std::string good = R"({"id":"a","value":1,"enabled":true})";
    struct Case {
        std::string text;
        // A null in a required field counts as missing, and 1 is not taken for true. An error at
        // the top level has no path in front. An empty text here marks the malformed row.
        std::string error;
    } cases[] = {
        {R"({"slots":[)" + good + "," + good + R"(,{"id":"c","value":"x","enabled":true}]})",
         "slots[2].value: expected number, found string"},
        {R"({"slots":[{"id":"c","enabled":true}]})", "slots[0].value: missing"},
        {R"({"slots":[{"id":"c","value":null,"enabled":true}]})", "slots[0].value: missing"},
        {R"({"slots":[{"id":"c","value":1,"enabled":1}]})", "slots[0].enabled: expected Boolean, found number"},
        {R"({"slots":[{"id":"c","value":1,"enabled":true,"count":1.5}]})", "slots[0].count: expected whole number"},
        {R"({"slots":{}})", "slots: expected array, found object"},
        {R"([])", "expected object, found array"},
        {R"({"slots":[)", ""},  // malformed: message only checked for the prefix below
    };
    for (const auto& c : cases) {
        const std::string error = decodeError(c.text);
        // Malformed text is checked only for how its message begins, so the wording of the
        // parser's details may change.
        if (c.error.empty())
            EXPECT_EQ(error.rfind("malformed JSON", 0), 0u) << error;
        else
            EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Json, HostileNestingIsRefusedNotACrash) {
    // The brackets are balanced, so only the depth can be the reason for the refusal.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string error;
    EXPECT_FALSE(tryParseJson(deep, &error).has_value());
    EXPECT_EQ(error, "malformed JSON: nesting deeper than 512 levels");
    // Exactly 512 levels are still accepted, which fixes the limit as inclusive.
    const std::string fine = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(tryParseJson(fine).has_value());
    // Brackets inside strings do not count.
    EXPECT_TRUE(tryParseJson("[\"" + std::string(1000, '[') + "\\\"\"]").has_value());
}

TEST(Json, OptionalFieldsAndUnknownKeys) {
    // Covers what must not fail: a null count, unknown keys inside a slot and beside the list, and
    // the whole number 3.0 where an integer is asked for.
    const auto c = decodeJson(
        R"({"slots":[{"id":"a","value":2.5,"enabled":false,"count":null,"extra":[1]},
                     {"id":"b","value":-1,"enabled":true,"count":3.0}], "other":"x"})",
        [](const JsonDecoder& d) { return Config::fromJson(d); });
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->slots.size(), 2u);
    EXPECT_FALSE(c->slots[0].count.has_value());
    EXPECT_EQ(c->slots[0].value, 2.5);
    EXPECT_EQ(c->slots[1].count, 3);  // a whole float is an integer
    EXPECT_EQ(c->slots[1].value, -1.0);
}

TEST(Json, IntegerRanges) {
    // The value b is one above the bound used for it, d is far beyond 64 bits, and e fits only an
    // unsigned 64-bit integer.
    const JsonValue doc = parseJson(R"({"a":4294967295,"b":4294967296,"c":-1,"d":1e300,"e":18446744073709551615})");
    const JsonDecoder d(doc);
    // Both bounds are inclusive: the value equals the upper one and passes.
    EXPECT_EQ(d.requireInt("a", 0, 4294967295), 4294967295);
    EXPECT_THROW(d.requireInt("b", 0, 4294967295), JsonError);
    EXPECT_THROW(d.requireInt("c", 0, 10), JsonError);
    // Without bounds of its own, the call still refuses a number that a signed 64-bit integer
    // cannot hold, instead of wrapping or cutting it.
    EXPECT_THROW(d.requireInt("d"), JsonError);
    EXPECT_THROW(d.requireInt("e"), JsonError);
    EXPECT_EQ(d.requireInt("c"), -1);
}

TEST(Json, StringEnum) {
    enum class Mode { Session, Stroke };
    // Maps the texts to enum values. They are compared exactly, so "Stroke" with a capital is
    // unknown.
    static constexpr std::array<std::pair<std::string_view, Mode>, 2> table{
        {{"session", Mode::Session}, {"stroke", Mode::Stroke}}};
    const JsonValue doc = parseJson(R"({"m":"stroke","n":"Stroke"})");
    const JsonDecoder d(doc);
    EXPECT_EQ(d.requireStringEnum("m", table), Mode::Stroke);
    try {
        d.requireStringEnum("n", table);
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "n: unknown value \"Stroke\"");
        EXPECT_EQ(e.path(), "n");
    }
}

TEST(Json, CanonicalForm) {
    JsonValue v = {{"b", 1.0}, {"a", JsonValue::array({0.1, -0.0, 0.0, 1e20, 1e-7, 123456789.125, -3})},
                   {"B", "x/y\"\n"}, {"\xc3\xa9", true}, {"n", nullptr}, {"o", JsonValue::object()}};
    // Keys are sorted by their bytes: B comes before a, and the two-byte letter last. No spaces
    // are written, 1.0 becomes 1 and negative zero becomes 0, so equal data gives equal text.
    EXPECT_EQ(encodeJsonCanonical(v),
              R"({"B":"x/y\"\n","a":[0.1,0,0,1e+20,1e-07,123456789.125,-3],"b":1,"n":null,"o":{},)"
              "\"\xc3\xa9\":true}");
    // Shortest round-trip text reads back to the same bits.
    for (double d : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -2.5e-8, 9007199254740993.0}) {
        const std::string s = encodeJsonCanonical(JsonValue(d));
        // Exact equality is meant here: the text must lead back to the same double, also at the
        // largest and the smallest value.
        EXPECT_EQ(parseJson(s).get<double>(), d) << s;
    }
    EXPECT_EQ(encodeJsonCanonical(JsonValue(0.1 + 0.2)), "0.30000000000000004");
    // The rows lie on both sides of each change of notation: 0.0001 is written plainly and 0.00001
    // as 1e-05, 1e15 + 0.5 plainly and 1e16 as 1e+16.
    const struct {
        double value;
        const char* text;
    } forms[] = {{100000.0, "100000"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1e15 + 0.5, "1000000000000000.5"},
                 {1e16, "1e+16"}, {-2.5e-8, "-2.5e-08"}, {5e-324, "5e-324"}};
    for (const auto& f : forms) EXPECT_EQ(formatShortestDouble(f.value), f.text);
}

TEST(Json, NonFiniteNumbersFailTheWholeEncoding) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        // Only the second slot is bad, so the error has to name slots[1], and the good first slot
        // must not come out as partial output.
        JsonValue v = {{"slots", JsonValue::array({JsonValue::object({{"value", 1.0}}),
                                                   JsonValue::object({{"value", bad}})})}};
        std::string error;
        EXPECT_FALSE(tryEncodeJsonCanonical(v, &error).has_value());
        EXPECT_EQ(error, "slots[1].value: cannot encode a non-finite number");
        EXPECT_FALSE(tryEncodeJsonPretty(v).has_value());
        EXPECT_THROW(encodeJsonCanonical(v), JsonError);
    }
    // The same rule through a type's own toJson: no text at all until the NaN is replaced.
    Config c{{Slot{"a", std::nan(""), true, {}}}};
    EXPECT_FALSE(encodeJson(c).has_value());
    c.slots[0].value = 0.5;
    EXPECT_EQ(encodeJson(c), R"({"slots":[{"enabled":true,"id":"a","value":0.5}]})");
}

TEST(Json, InvalidUtf8FailsEncoding) {
    std::string error;
    // The byte 0xff cannot occur in UTF-8, and the failure is reported with the key that holds it.
    EXPECT_FALSE(tryEncodeJsonCanonical(JsonValue{{"k", std::string("\xff")}}, &error));
    EXPECT_EQ(error, "k: text is not valid UTF-8");
}

TEST(Json, PrettyForm) {
    const JsonValue v = parseJson(R"({"strokes":[{"samples":[{"y":2,"x":1.5}],"gap":0}],
                                      "name":"n","empty":[],"none":{}})");
    // Two spaces for each level, a space on both sides of the colon, sorted keys, and empty arrays
    // and objects kept on one line.
    EXPECT_EQ(encodeJsonPretty(v),
              "{\n"
              "  \"empty\" : [],\n"
              "  \"name\" : \"n\",\n"
              "  \"none\" : {},\n"
              "  \"strokes\" : [\n"
              "    {\n"
              "      \"gap\" : 0,\n"
              "      \"samples\" : [\n"
              "        {\n"
              "          \"x\" : 1.5,\n"
              "          \"y\" : 2\n"
              "        }\n"
              "      ]\n"
              "    }\n"
              "  ]\n"
              "}");
    // The layout adds only white space, so parsing gives back the same value.
    EXPECT_EQ(parseJson(encodeJsonPretty(v)), v);
}

TEST(Json, Dates) {
    using namespace std::chrono;
    const SystemTime t = sys_days{2024y / May / 1} + 12h + 3min + 4s;
    EXPECT_EQ(formatIso8601(t), "2024-05-01T12:03:04Z");
    // Fractions of a second are dropped, not rounded up.
    EXPECT_EQ(formatIso8601(t + 999ms), "2024-05-01T12:03:04Z");
    // Before 1970 the time counts below zero, and half a second before the epoch must go down to
    // 23:59:59. Cutting towards zero would give midnight of the next day.
    EXPECT_EQ(formatIso8601(sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms),
              "1969-12-31T23:59:59Z");
    EXPECT_EQ(parseIso8601("2024-05-01T12:03:04Z"), t);
    // The offset is subtracted to reach UTC: 14:03:04 less two hours is 12:03:04. In the next
    // check, -00:30 adds half an hour to 11:33:04.
    EXPECT_EQ(parseIso8601("2024-05-01T14:03:04+02:00"), t);
    EXPECT_EQ(parseIso8601("2024-05-01T11:33:04-00:30"), t);
    // Only one form is accepted: full digits, a T, whole seconds, and Z or an offset with a colon.
    // Days and hours that do not exist are refused, not carried over.
    for (const char* bad : {"2024-05-01T12:03:04.5Z", "2024-05-01T12:03:04", "2024-05-01 12:03:04Z",
                            "2024-02-30T12:00:00Z", "2024-05-01T24:00:00Z", "2024-5-01T12:03:04Z", "",
                            "2024-05-01T12:03:04Z ", "2024-05-01T12:03:04+0200"})
        EXPECT_FALSE(parseIso8601(bad).has_value()) << bad;
    const JsonValue doc = {{"createdAt", "2024-05-01T12:03:04.000Z"}};
    EXPECT_THROW(JsonDecoder(doc).requireDate("createdAt"), JsonError);

    // The clock holds 64-bit nanoseconds, from 1677-09-21T00:12:44Z to 2262-04-11T23:47:16Z:
    // beyond, a date is refused instead of overflowing.
    EXPECT_EQ(formatIso8601(*parseIso8601("1677-09-21T00:12:44Z")), "1677-09-21T00:12:44Z");
    EXPECT_EQ(formatIso8601(*parseIso8601("2262-04-11T23:47:16Z")), "2262-04-11T23:47:16Z");
    // The limit applies after the offset: 23:50 at -01:00 is 00:50 UTC on the next day, beyond the
    // end.
    for (const char* far : {"1677-09-21T00:12:43Z", "2262-04-11T23:47:17Z", "2262-04-11T23:50:00-01:00",
                            "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "1000-01-01T00:00:00-23:59"})
        EXPECT_FALSE(parseIso8601(far).has_value()) << far;
    EXPECT_THROW(JsonDecoder(JsonValue{{"createdAt", "9999-01-01T00:00:00Z"}}).requireDate("createdAt"), JsonError);

    // In whole seconds every four-digit year is held, with the same rules otherwise.
    for (const char* any : {"0000-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "1677-09-21T00:12:43Z",
                            "2024-05-01T12:03:04Z", "2262-04-11T23:47:17Z", "9999-12-31T23:59:59Z"}) {
        const auto t = parseIso8601Seconds(any);
        ASSERT_TRUE(t.has_value()) << any;
        EXPECT_EQ(formatIso8601Seconds(*t), any);
    }
    // One hour back from half past midnight crosses into the year before, and year 0 is written
    // with four digits.
    EXPECT_EQ(formatIso8601Seconds(*parseIso8601Seconds("0001-01-01T00:30:00+01:00")), "0000-12-31T23:30:00Z");
    for (const char* bad : {"2024-05-01T12:03:04.5Z", "2024-02-30T12:00:00Z", "10000-01-01T00:00:00Z", "-001-01-01T00:00:00Z"})
        EXPECT_FALSE(parseIso8601Seconds(bad).has_value()) << bad;
}

TEST(Json, Uuids) {
    const auto u = parseUuidText("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(u.has_value());
    // The bytes stand in the order of the text: the first pair of digits is byte 0 and the last
    // pair byte 15.
    EXPECT_EQ((*u)[0], 0xE6);
    EXPECT_EQ((*u)[15], 0x5F);
    // Either case can be read, but upper case is always written, so one UUID has one text.
    EXPECT_EQ(formatUuidText(*u), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(parseUuidText("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), u);
    // No hyphens, a digit short, a letter that is not hexadecimal, a hyphen out of place, and
    // braces around it.
    for (const char* bad : {"E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC0-C247A3E6E5F",
                            "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"})
        EXPECT_FALSE(parseUuidText(bad).has_value()) << bad;
    const JsonValue doc = {{"id", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}};
    // Returns the upper-case form, not the text as it stood in the document.
    EXPECT_EQ(JsonDecoder(doc).at("id").asUuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}
