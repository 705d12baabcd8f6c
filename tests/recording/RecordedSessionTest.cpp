/*
 * Pins down the file text of a recorded session and the repair of interval times in sessions of a
 * version below 2. Sessions built in memory go through the encoder and back through the decoder,
 * while hand-written JSON goes straight to the decoder, which answers refused text with an empty
 * optional. The repair is tried on in-memory sessions alone, without any text. The tests share
 * builders but no state, so they can run in any order, and the table-driven ones print the case's
 * name when a check fails.
 */
#include "recording/RecordedSession.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nw {
namespace {

using namespace std::chrono;

// Adds both parts as milliseconds since 1970 before converting to the clock's own tick, so
// at(1772370309, 750) is 1772370309.750 s.
platform::DateTime at(std::int64_t unixSeconds, std::int64_t extraMillis = 0) {
    return platform::DateTime(duration_cast<platform::DateTime::duration>(seconds(unixSeconds) + milliseconds(extraMillis)));
}

// The version is left at its default, which the first test expects to be 2. The last number of
// each sample is dtMillis, and the number after a stroke's samples is its gapMillisBefore. The
// fractions used (0.125, 4.25, 120.5) are exact in binary, so comparing with == after a round trip
// is sound.
RecordedSession twoStrokeSession() {
    RecordedSession s;
    s.mode = RecordMode::stroke;
    s.name = "stroke_2026-03-01_13-05-09";
    s.createdAt = at(1772370309, 750);  // 2026-03-01T13:05:09.750Z
    s.strokes = {{{{1, 2, 3, 4, 0.5, -0.25, 0.125, 0}, {5, 6, 7, 8, 1, 0, 0, 4.25}}, 0},
                 {{{9.5, 10, 11, 12, 0.75, 0.5, -1, 0}}, 120.5}};
    return s;
}

TEST(RecordedSessionFile, WrittenIndentedWithSortedKeysAndWholeSeconds) {
    const std::string text = twoStrokeSession().encodeFileText();
    EXPECT_NE(text.find("\n  \"createdAt\""), std::string::npos) << text;
    // The session's time ends in 9.750 s, so finding second 09 shows that the fraction is cut off;
    // rounding would give 10.
    EXPECT_NE(text.find("\"2026-03-01T13:05:09Z\""), std::string::npos);

    // Finds the first place where the quoted key stands. The quotes keep "strokes" from matching
    // inside other text such as the mode's value "stroke". An absent key gives npos, the largest
    // value, which fails as the left side of EXPECT_LT.
    const auto pos = [&](const char* key) { return text.find(std::string("\"") + key + "\""); };
    const std::vector<const char*> sessionKeys{"createdAt", "mode", "name", "strokes", "version"};
    for (std::size_t i = 0; i + 1 < sessionKeys.size(); ++i) EXPECT_LT(pos(sessionKeys[i]), pos(sessionKeys[i + 1]));
    EXPECT_LT(pos("gapMillisBefore"), pos("samples"));
    const std::vector<const char*> sampleKeys{"dtMillis", "filteredX", "filteredY", "pressure",
                                              "rawX",     "rawY",      "tiltX",     "tiltY"};
    // The first hit of each of these keys lies in the first sample of the first stroke, so one
    // sample's keys are compared with each other.
    for (std::size_t i = 0; i + 1 < sampleKeys.size(); ++i) EXPECT_LT(pos(sampleKeys[i]), pos(sampleKeys[i + 1]));
    // Samples are nested inside "strokes", which sorts before "version", so the whole nested text
    // has to come first.
    EXPECT_LT(pos("tiltY"), pos("version"));

    // Any JSON reader gets the same values back; only the date loses its fraction.
    const platform::JsonValue doc = platform::parseJson(text);
    EXPECT_EQ(doc["version"], 2);
    EXPECT_EQ(doc["mode"], "stroke");
    EXPECT_EQ(doc["strokes"][1]["gapMillisBefore"], 120.5);
    const auto back = RecordedSession::decodeFileText(text);
    ASSERT_TRUE(back.has_value());
    RecordedSession expected = twoStrokeSession();
    // The whole-second date is the one field changed in the expected value; a loss in any other
    // compared field makes the equality fail.
    expected.createdAt = at(1772370309);
    EXPECT_EQ(*back, expected);
}

// A valid version-2 document with one stroke of one sample, as text, so that cases can edit it.
std::string document(const std::string& sessionExtra = "", const std::string& sampleExtra = "",
                     const std::string& createdAt = "\"2026-03-01T13:05:09Z\"", const std::string& mode = "\"session\"",
                     const std::string& version = "2") {
    // The arguments are pasted in as raw JSON. Strings must bring their own quotes, which lets a
    // case pass 1 as the mode to get a number, and the two extras must begin with a comma because
    // they follow a last member.
    return "{\"createdAt\":" + createdAt + ",\"mode\":" + mode + ",\"name\":\"n\",\"strokes\":[{\"gapMillisBefore\":0," +
           "\"samples\":[{\"dtMillis\":0,\"filteredX\":1,\"filteredY\":2,\"pressure\":0.5,\"rawX\":1,\"rawY\":2," +
           "\"tiltX\":0,\"tiltY\":0" + sampleExtra + "}]}],\"version\":" + version + sessionExtra + "}";
}

// A recording keeps the date it was given, of any four-digit year (a clock set wrong, a file made
// elsewhere): read and written back unchanged.
TEST(RecordedSessionFile, DatesOfAnyYearReadAndWriteBack) {
    // The second and fourth dates are the first whole seconds outside what signed 64-bit
    // nanoseconds since 1970 can hold: that range ends at 23:47:16.85 on 2262-04-11, just short of
    // the 23:47:17 used here.
    for (const char* date : {"0001-01-01T00:00:00Z", "1677-09-21T00:12:43Z", "2026-03-01T13:05:09Z",
                             "2262-04-11T23:47:17Z", "9999-12-31T23:59:59Z"}) {
        const auto session = RecordedSession::decodeFileText(document("", "", std::string("\"") + date + "\""));
        ASSERT_TRUE(session.has_value()) << date;
        // The input has no spaces around its colons, so the spaced form searched for can only come
        // from the encoder.
        EXPECT_NE(session->encodeFileText().find(std::string("\"createdAt\" : \"") + date + "\""), std::string::npos)
            << date << "\n" << session->encodeFileText();
    }
    // A count that wrapped around could still print correctly but would sort wrongly. Both
    // optionals can be dereferenced here because the ASSERT in the loop ends the test if either
    // date fails to decode.
    EXPECT_LT(RecordedSession::decodeFileText(document("", "", "\"0001-01-01T00:00:00Z\""))->createdAt,
              RecordedSession::decodeFileText(document("", "", "\"9999-12-31T23:59:59Z\""))->createdAt);
}

TEST(RecordedSessionFile, DecodingIsStrictAboutKeysAndTypes) {
    struct Case {
        const char* name;
        std::string text;
        bool decodes;
    };
    const std::string valid = document();
    // Removes one member from a copy of the valid text. The argument includes the member's comma,
    // so the rest stays well-formed and the refusal is due to the missing key alone. ADD_FAILURE
    // is used because a fatal assertion cannot return from a lambda that yields a string; with
    // nothing found, erase at npos then throws.
    const auto without = [&](const std::string& member) {
        std::string t = valid;
        const auto p = t.find(member);
        if (p == std::string::npos) ADD_FAILURE() << member;
        t.erase(p, member.size());
        return t;
    };
    const std::vector<Case> cases = {
        {"valid", valid, true},
        {"whitespace and key order do not matter",
         "{ \"version\" : 2 ,\n \"strokes\" : [ ] , \"name\" : \"n\", \"mode\" : \"stroke\", \"createdAt\" : "
         "\"2026-03-01T13:05:09Z\" }",
         true},
        {"additional keys at every level", document(",\"extra\":{\"a\":[1,{\"b\":null}]},\"more\":null", ",\"x\":[1]"),
         true},
        {"empty strokes", "{\"createdAt\":\"2026-03-01T13:05:09Z\",\"mode\":\"session\",\"name\":\"\",\"strokes\":[],"
                          "\"version\":2}",
         true},
        {"stroke without samples", "{\"createdAt\":\"2026-03-01T13:05:09Z\",\"mode\":\"session\",\"name\":\"\","
                                   "\"strokes\":[{\"gapMillisBefore\":5,\"samples\":[]}],\"version\":2}",
         true},
        {"missing version", without(",\"version\":2"), false},
        {"missing createdAt", without("\"createdAt\":\"2026-03-01T13:05:09Z\","), false},
        {"missing gap", without("\"gapMillisBefore\":0,"), false},
        {"missing tiltY", without(",\"tiltY\":0"), false},
        {"missing pressure", without("\"pressure\":0.5,"), false},
        {"unknown mode", document("", "", "\"2026-03-01T13:05:09Z\"", "\"replay\""), false},
        {"mode as number", document("", "", "\"2026-03-01T13:05:09Z\"", "1"), false},
        {"fractional seconds", document("", "", "\"2026-03-01T13:05:09.5Z\""), false},
        {"date without zone", document("", "", "\"2026-03-01T13:05:09\""), false},
        {"date as number", document("", "", "1772370309"), false},
        {"version with a fraction", document("", "", "\"2026-03-01T13:05:09Z\"", "\"session\"", "2.5"), false},
        {"version as string", document("", "", "\"2026-03-01T13:05:09Z\"", "\"session\"", "\"2\""), false},
        {"version null", document("", "", "\"2026-03-01T13:05:09Z\"", "\"session\"", "null"), false},
        {"sample value as string", "{\"createdAt\":\"2026-03-01T13:05:09Z\",\"mode\":\"session\",\"name\":\"n\","
                                   "\"strokes\":[{\"gapMillisBefore\":0,\"samples\":[{\"dtMillis\":\"0\",\"filteredX\":1,"
                                   "\"filteredY\":2,\"pressure\":0.5,\"rawX\":1,\"rawY\":2,\"tiltX\":0,\"tiltY\":0}]}],"
                                   "\"version\":2}",
         false},
        {"stroke that is a number", "{\"createdAt\":\"2026-03-01T13:05:09Z\",\"mode\":\"session\",\"name\":\"n\","
                                    "\"strokes\":[3],\"version\":2}",
         false},
        {"escaped key and name", "{\"create\\u0064At\":\"2026-03-01T13:05:09Z\",\"mode\":\"session\",\"name\":"
                                 "\"a\\\"b\\u00fc\\ud83d\\ude00\",\"strokes\":[],\"version\":2}",
         true},
        {"lone low surrogate in a name", "{\"createdAt\":\"2026-03-01T13:05:09Z\",\"mode\":\"session\",\"name\":"
                                         "\"\\udc00\",\"strokes\":[],\"version\":2}",
         false},
        {"invalid UTF-8 in an unknown key's value", document(",\"x\":\"\xC3\x28\""), false},
        {"raw control character", document(",\"x\":\"a\tb\""), false},
        {"deep nesting under an unknown key", document(",\"x\":" + std::string(2000, '[') + std::string(2000, ']')),
         false},
        {"moderate nesting under an unknown key", document(",\"x\":" + std::string(50, '[') + std::string(50, ']')),
         true},
        {"leading zero", document("", "", "\"2026-03-01T13:05:09Z\"", "\"session\"", "02"), false},
        {"plus sign", document("", "", "\"2026-03-01T13:05:09Z\"", "\"session\"", "+2"), false},
        {"version 2.0", document("", "", "\"2026-03-01T13:05:09Z\"", "\"session\"", "2.0"), true},
        {"version 2e0", document("", "", "\"2026-03-01T13:05:09Z\"", "\"session\"", "2e0"), true},
        {"bare NaN", document("", ",\"y\":NaN"), false},
        {"trailing comma", document(",\"x\":[1,]"), false},
        {"root is an array", "[" + valid + "]", false},
        {"trailing garbage", valid + "x", false},
        {"truncated", valid.substr(0, valid.size() / 2), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(RecordedSession::decodeFileText(c.text).has_value(), c.decodes) << c.name;
}

TEST(RecordedSessionFile, NamesWithEscapesAndRepeatedKeys) {
    RecordedSession s = twoStrokeSession();
    s.name = "quote \" slash / back \\ tab \t \u00fc \U0001F600";
    const auto back = RecordedSession::decodeFileText(s.encodeFileText());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, s.name);

    // A repeated key counts once, with its last value.
    const auto twice = RecordedSession::decodeFileText(
        "{\"createdAt\":\"2026-03-01T13:05:09Z\",\"mode\":\"session\",\"name\":\"a\",\"name\":\"b\","
        "\"strokes\":[{\"gapMillisBefore\":1,\"samples\":[]}],\"strokes\":[],\"version\":2}");
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->name, "b");
    // The first "strokes" array holds one stroke, so an empty result shows that the later array
    // replaces it and is not appended to it.
    EXPECT_TRUE(twice->strokes.empty());
}

// Makes one stroke per inner list and one sample per number, with zeros in the other sample
// fields. The default gap is not zero so that scaling shows: 3 becomes 3000, whereas 0 would look
// untouched.
RecordedSession sessionWithIntervals(std::int64_t version, const std::vector<std::vector<double>>& strokeDts,
                                     double gap = 3) {
    RecordedSession s;
    s.version = version;
    for (const auto& dts : strokeDts) {
        RecordedStroke stroke;
        stroke.gapMillisBefore = gap;
        for (double dt : dts) stroke.samples.push_back(RecordedSample{0, 0, 0, 0, 0, 0, 0, dt});
        s.strokes.push_back(stroke);
    }
    return s;
}

// The rule under test: below version 2, gather the positive intervals of all strokes without each
// stroke's first sample, sort them and take the element at index n/2. If it is below 0.1, every
// interval and gap is multiplied by 1000; with no such interval nothing changes.
TEST(RecordedSessionTiming, Version1RepairFollowsTheMedianRule) {
    struct Case {
        const char* name;
        std::int64_t version;
        std::vector<std::vector<double>> dts;  // first sample of each stroke first
        bool repaired;
    };
    // In the first case, index 4/2 = 2 gives 0.2 and no repair, where the lower middle, 0.03,
    // would cause one. The case with zeros and negatives leaves 0.05, 0.06 and 0.2, so 0.06
    // decides for repair. In the case about first samples only 5 remains; counting the others
    // would make 0.03 the median.
    const std::vector<Case> cases = {
        // positive intervals 0.02 0.03 0.2 0.3 -> element at index 2 is 0.2
        {"even count takes the upper middle", 1, {{0.5, 0.02, 0.3}, {0.7, 0.2, 0.03}}, false},
        {"median below 0.1", 1, {{0, 0.05, 0.04, 0.06}}, true},
        {"median exactly 0.1", 1, {{0, 0.1, 0.05, 0.2}}, false},
        {"all intervals zero", 1, {{0, 0, 0}, {0, 0}}, false},
        {"zeros and negatives are left out", 1, {{0, 0, -5, 0.05, 0, 0.2, 0.06}}, true},
        {"first samples do not count", 1, {{0.01}, {0.02}, {0.03, 5}}, false},
        {"single-sample strokes only", 1, {{0.01}, {0.02}}, false},
        {"version 0 is treated like 1", 0, {{0, 0.05}}, true},
        {"negative version too", -3, {{0, 0.05}}, true},
        {"version 2 is never repaired", 2, {{0, 0.05}}, false},
    };
    for (const Case& c : cases) {
        RecordedSession s = sessionWithIntervals(c.version, c.dts);
        // The repair changes the session in place, so the values to compare with must be copied
        // first.
        const RecordedSession before = s;
        EXPECT_EQ(s.repairVersion1Timing(), c.repaired) << c.name;
        // A repaired session keeps its old version number, so the number does not tell whether its
        // times were already scaled.
        EXPECT_EQ(s.version, c.version) << c.name;
        if (!c.repaired) {
            EXPECT_EQ(s, before) << c.name;
            continue;
        }
        // First samples and gaps have no say in the median but are scaled too. The expected value
        // is the same product of doubles, so exact equality holds.
        for (std::size_t i = 0; i < s.strokes.size(); ++i) {
            EXPECT_EQ(s.strokes[i].gapMillisBefore, before.strokes[i].gapMillisBefore * 1000) << c.name;
            for (std::size_t k = 0; k < s.strokes[i].samples.size(); ++k)
                EXPECT_EQ(s.strokes[i].samples[k].dtMillis, before.strokes[i].samples[k].dtMillis * 1000) << c.name;
        }
    }
}

}  // namespace
}  // namespace nw
