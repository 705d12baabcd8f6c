/*
 * Checks how a PresetSnapshot becomes JSON and is read back: which keys are written, the exact
 * canonical bytes, and which malformed inputs the decoder refuses. The tests start from one of two
 * fixture snapshots, one with just the required fields and one with the optional fields filled as
 * well. They pass it through toJson or the canonical form and decode the result with fromJson.
 * Whole snapshots are compared through their canonical text, so the round-trip tests lean on the
 * tests that pin that text and its key order. No test changes data that another one uses.
 */
#include "presets/PresetSnapshot.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "presets/support/PresetFixtures.h"

namespace nw {
namespace {

using platform::JsonValue;
using test::canonical;
using test::fullSnapshot;
using test::requiredOnlySnapshot;

// An empty required list still counts as present: the fixture leaves bezierMapBreakPoints empty,
// yet its key must be written. The 29 keys are 10 sliders and magnets, 11 switches, 3 kinds and
// tools, 4 curve lists and the ray amount, so a new required field changes this number.
TEST(PresetSnapshotJson, RequiredOnlySnapshotHasExactlyTheRequiredKeysAndRoundTrips) {
    const PresetSnapshot s = requiredOnlySnapshot();
    const JsonValue j = s.toJson();
    EXPECT_EQ(j.size(), 29u);
    for (const char* key : {"linearMapBreakPoints", "bezierMapBreakPoints", "bezierMapHandles", "graphMapValues",
                            "perspectiveRayAmount", "pressureMapType", "perspectiveEnabled"})
        EXPECT_TRUE(j.contains(key)) << key;
    // An optional field without a value leaves no key at all, whether it is a pointer or a
    // std::optional.
    EXPECT_FALSE(j.contains("oneLockRulerPoint"));
    EXPECT_FALSE(j.contains("snapshotVersion"));

    const PresetSnapshot back = PresetSnapshot::fromJson(platform::JsonDecoder(j));
    // Canonical text compares ruler and curve points by content. Decoding makes new point objects,
    // so comparing the pointers would say nothing about the data.
    EXPECT_EQ(canonical(back), canonical(s));
    EXPECT_EQ(back.oneLockRulerPoint, nullptr);
    EXPECT_FALSE(back.v4SmoothingSlots.has_value());
    EXPECT_FALSE(back.snapshotVersion.has_value());
}

TEST(PresetSnapshotJson, FullSnapshotRoundTripsFieldForField) {
    const PresetSnapshot s = fullSnapshot();
    const std::string bytes = canonical(s);
    // canonical() returns an empty string when there is no canonical form. Stopping here shows
    // that cause directly, before the empty text reaches the parser.
    ASSERT_FALSE(bytes.empty());
    const PresetSnapshot back = test::decodeSnapshot(bytes);
    EXPECT_EQ(canonical(back), bytes);
    // The 29 required keys plus 42 optional ones. The count catches a field that toJson leaves
    // out, which the comparison above can't see because both texts would lack it.
    EXPECT_EQ(s.toJson().size(), 71u);

    // ASSERT rather than EXPECT, since the next lines dereference the pointer and a null one must
    // end the test.
    ASSERT_NE(back.oneLockRulerPoint, nullptr);
    EXPECT_EQ(back.oneLockRulerPoint->position, (platform::Point{10, 20}));
    EXPECT_EQ(back.oneLockRulerPoint->state, RulerPoint::State::Locked);
    ASSERT_TRUE(back.perspectivePreciseAnglesData.has_value());
    // The second angle was built without a theta, and it must come back as no value, not as 0.
    EXPECT_FALSE((*back.perspectivePreciseAnglesData)[1]->theta.has_value());
    // The largest unsigned 32-bit value, which would not survive a trip through a signed 32-bit
    // integer.
    EXPECT_EQ(back.frameActiveDisplayID, 4294967295u);
    EXPECT_EQ(back.frameBoundsSize, (platform::Size{640, 480}));
    EXPECT_EQ(back.v4SmoothingSlots, s.v4SmoothingSlots);
    EXPECT_EQ(back.v4ModulationConfig, s.v4ModulationConfig);
    EXPECT_EQ(back.rulersToolType, RulersToolType::Circular);
    // An optional list that is present but empty differs from an absent one, and the round trip
    // must keep the two apart.
    ASSERT_TRUE(back.perspectiveTwoPointData.has_value());
    EXPECT_TRUE(back.perspectiveTwoPointData->empty());
}

TEST(PresetSnapshotJson, CanonicalFormIsCompactSortedAndStable) {
    const PresetSnapshot s = fullSnapshot();
    const std::string bytes = canonical(s);
    EXPECT_EQ(bytes, canonical(fullSnapshot()));  // equal values, equal bytes
    // No string in the fixture holds a space, newline or tab, so a hit here can come just from
    // formatting between tokens.
    EXPECT_EQ(bytes.find_first_of(" \n\t"), std::string::npos);
    EXPECT_EQ(bytes.find("null"), std::string::npos);
    // With start position 0, rfind can match just at the beginning, which makes this a starts-with
    // test.
    EXPECT_EQ(bytes.rfind("{\"bendyRulerPoints\":[", 0), 0u);

    // Looks for a key with its quotes and colon, so the search for gridSize does not stop at
    // gridSizeMode. A missing key gives false instead of a comparison with npos. The whole text is
    // searched, so nested keys such as positionX work too, provided the first occurrence of the
    // name is the one meant.
    const auto before = [&](const char* a, const char* b) {
        const auto pa = bytes.find(std::string("\"") + a + "\":");
        const auto pb = bytes.find(std::string("\"") + b + "\":");
        return pa != std::string::npos && pb != std::string::npos && pa < pb;
    };
    const char* order[] = {"bendyRulerPoints", "bezierMapBreakPoints", "bezierMapHandles", "bezierRulerHandlebars",
                           "bezierRulerPoints", "circularRulerPoints", "frameActiveDisplayID"};
    // Compares neighbours, six pairs for seven names. Writing the bound as i + 1 keeps order[i +
    // 1] inside the array.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) EXPECT_TRUE(before(order[i], order[i + 1])) << order[i];
    // Names with a common prefix show the finer points of the order: the shorter name comes first,
    // then "i" before "t" in gridSizeMode and gridStyle, and "X" before "Y" in positionXY and
    // positionY.
    EXPECT_TRUE(before("gridSize", "gridSizeMode"));
    EXPECT_TRUE(before("gridSizeMode", "gridStyle"));
    EXPECT_TRUE(before("positionX", "positionXY"));
    EXPECT_TRUE(before("positionXY", "positionY"));
    EXPECT_TRUE(before("v4ModulationConfig", "v4SmoothingSlots"));
}

// The stored form of a preset, byte for byte: preset lists, baselines and documents hold these
// bytes, and the edit baseline compares them, so a change here changes what is on disk.
TEST(PresetSnapshotJson, StoredFormIsPinned) {
    // Adjacent raw literals join without separators, so the line breaks here add nothing to the
    // bytes. Whole-valued doubles are written without a fraction: perspectiveMagnetSlider 1.0
    // becomes 1 and theta 30.0 becomes 30. Ruler and angle states are numbers, while the
    // algorithm, source and mode of a slot are strings. An angle without a theta is reduced to its
    // state.
    const std::string expected =
        R"({"bendyRulerPoints":[{"coordinate":[5,6],"direction":[1,0],"state":3}],)"
        R"("bezierMapBreakPoints":[{"coordinate":[0,0.1]}],"bezierMapHandles":[{"coordinate":[0.45,0.55]}],)"
        R"("bezierRulerHandlebars":[[1.5,2.5],[3.5,4.5]],"bezierRulerPoints":[{"coordinate":[9,9],)"
        R"("direction":[1,0],"state":12}],"circularRulerPoints":[{"coordinate":[7,8],"direction":[1,0],)"
        R"("state":11}],"frameActiveDisplayID":4294967295,"frameBoundsOrigin":[100,200],)"
        R"("frameBoundsSize":[640,480],"frameEnabled":true,"frameGuideFlipH":true,"frameGuideFlipV":false,)"
        R"("frameGuideRotation":90,"frameGuideSubVariant":1,"frameGuideType":3,"framePaddingBottom":12,)"
        R"("framePaddingLeft":13,"framePaddingMode":1,"framePaddingRight":11,"framePaddingTop":10,)"
        R"("frameShowRulers":true,"graphMapValues":[0.25,0.5,0.75],"gridDivisionsX":4,"gridDivisionsY":3,)"
        R"("gridEnabled":true,"gridOpacity":0.5,"gridSize":32,"gridSizeMode":1,"gridStyle":1,)"
        R"("linearMapBreakPoints":[{"coordinate":[0,0]},{"coordinate":[1,1]}],)"
        R"("oneLockRulerPoint":{"coordinate":[10,20],"direction":[1,0],"state":2},"perspectiveEnabled":true,)"
        R"("perspectiveFourPointBentRays":true,"perspectiveFourPointData":[{"coordinate":[11,12],)"
        R"("direction":[1,0],"state":2}],"perspectiveMagnetSlider":1,)"
        R"("perspectiveOnePointData":[{"coordinate":[100,100],"direction":[1,0],"state":10}],)"
        R"("perspectivePreciseAnglesData":[{"state":2,"theta":30},{"state":0}],"perspectiveRayAmount":48,)"
        R"("perspectiveThreePointData":[{"coordinate":[-5,2.5],"direction":[1,0],"state":13}],)"
        R"("perspectiveToolType":3,"perspectiveTwoPointData":[],"positionAverageEnabled":false,)"
        R"("positionAverageSlider":0.4,"positionGravityEnabled":true,"positionGravitySlider":0.3,)"
        R"("positionPullEnabled":true,"positionPullSlider":0.1,"positionStringEnabled":false,)"
        R"("positionStringSlider":0.2,"pressureAverageEnabled":false,"pressureAverageSlider":0.6,)"
        R"("pressureBufferEnabled":true,"pressureBufferSlider":0.5,"pressureMapEnabled":true,)"
        R"("pressureMapGamma":1.25,"pressureMapGrain":0.0625,"pressureMapNoise":0.125,)"
        R"("pressureMapParametricFunction":2,"pressureMapType":1,"rotationSmoothEnabled":true,)"
        R"("rotationSmoothSlider":0.7,"rulersEnabled":false,"rulersMagnetSlider":0.9,"rulersToolType":4,)"
        R"("snapshotVersion":1,"subGridDivisions":2,"tiltSmoothEnabled":false,"tiltSmoothSlider":0.8,)"
        R"("twoLockRulerPoints":[{"coordinate":[1,2],"direction":[1,0],"state":2},{"coordinate":[3,4],)"
        R"("direction":[1,0],"state":2}],"v4ModulationConfig":{"positionX":{"amount":0.5,"enabled":true,)"
        R"("mode":"add","source":"noise"},"positionXY":{"amount":0.25,"enabled":true,"mode":"scale",)"
        R"("source":"grain"},"positionY":{"amount":1,"enabled":false,"mode":"replace","source":"noise"}},)"
        R"("v4SmoothingSlots":{"positionSlots":[{"algorithmID":"pull","enabled":true,"sliderValue":0.5}],)"
        R"("tiltSlot":{"algorithmID":"tiltAverage","enabled":false,"sliderValue":0.25}}})";
    EXPECT_EQ(canonical(fullSnapshot()), expected);
}

TEST(PresetSnapshotJson, NonFiniteFloatHasNoCanonicalForm) {
    // JSON has no notation for NaN or infinity, so the encoder must return no value rather than
    // text that can't be read back.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        PresetSnapshot s = fullSnapshot();
        // The bad number is placed at three depths: a top-level field, a list element and a slider
        // in a nested slot. Each gets a fresh snapshot, so one bad value can't mask a missed check
        // on another.
        s.pressureMapGamma = bad;
        EXPECT_FALSE(s.canonicalSnapshotData().has_value());
        PresetSnapshot t = requiredOnlySnapshot();
        t.graphMapValues.push_back(bad);
        EXPECT_FALSE(t.canonicalSnapshotData().has_value());
        PresetSnapshot u = fullSnapshot();
        // The optional and index 0 are valid because fullSnapshot fills v4SmoothingSlots with one
        // position slot.
        u.v4SmoothingSlots->positionSlots[0].sliderValue = bad;
        EXPECT_FALSE(u.canonicalSnapshotData().has_value());
    }
}

TEST(PresetSnapshotJson, KeyOrderOfTheInputDoesNotMatter) {
    const JsonValue j = fullSnapshot().toJson();
    // Write the members in reverse order by hand.
    std::string text = "{";
    bool first = true;
    std::vector<std::pair<std::string, std::string>> members;
    // Just the top-level order gets reversed. Each value is dumped as it stands, so nested objects
    // keep their own order.
    for (const auto& [k, v] : j.items()) members.emplace_back(k, v.dump());
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        // The extra spaces and newlines also make the parser handle whitespace that the canonical
        // form does not contain.
        if (!first) text += ",  ";
        first = false;
        // The field names hold no quotes or backslashes, so they can be quoted without escaping.
        text += "\n\"" + it->first + "\" : " + it->second;
    }
    text += "}";
    EXPECT_EQ(canonical(test::decodeSnapshot(text)), canonical(fullSnapshot()));
}

// One edit of the full snapshot's JSON, and whether decoding must still succeed. For failures the
// reported path must start with `failPath`.
struct StrictCase {
    // Printed with each failure, because the rows run in one loop inside a single test.
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture and must work from the
    // JSON they are given.
    void (*edit)(JsonValue&);
    bool decodes;
    // Empty in rows that decode. An empty prefix matches any path, which suits the array row,
    // where the whole document is wrong rather than one field.
    const char* failPath;
};

// Serves the row that decodes the document unchanged. If that row fails, failures in the others
// say little about their edits.
void noEdit(JsonValue&) {}

// Each row edits a complete, valid document, so the outcome can be put down to that edit. Several
// rows sit on either side of a limit: ruler tool 5 passes and 6 fails, and 3.0 passes for an
// integer field while 2.5 fails. The fixture's display id 4294967295 passes, and one more fails.
// Null passes for an optional field but fails for a required one.
const StrictCase kStrictCases[] = {
    {"graph values missing", [](JsonValue& j) { j.erase("graphMapValues"); }, false, "graphMapValues"},
    {"graph values empty", [](JsonValue& j) { j["graphMapValues"] = JsonValue::array(); }, true, ""},
    {"required slider null", [](JsonValue& j) { j["tiltSmoothSlider"] = nullptr; }, false, "tiltSmoothSlider"},
    {"first bad field in field order is reported",
     [](JsonValue& j) {
         // Both keys go missing, and the one reported must be positionPullSlider, although
         // graphMapValues sorts first by name and is erased first. The decoder's own reading order
         // decides which fault is seen.
         j.erase("graphMapValues");
         j.erase("positionPullSlider");
     },
     false, "positionPullSlider"},
    {"one-lock point null", [](JsonValue& j) { j["oneLockRulerPoint"] = nullptr; }, true, ""},
    {"optional list null", [](JsonValue& j) { j["bendyRulerPoints"] = nullptr; }, true, ""},
    {"Boolean given as number", [](JsonValue& j) { j["frameEnabled"] = 1; }, false, "frameEnabled"},
    {"required Boolean given as string", [](JsonValue& j) { j["rulersEnabled"] = "true"; }, false, "rulersEnabled"},
    {"ruler tool 5 is Form", [](JsonValue& j) { j["rulersToolType"] = 5; }, true, ""},
    {"ruler tool 6", [](JsonValue& j) { j["rulersToolType"] = 6; }, false, "rulersToolType"},
    {"ruler tool -1", [](JsonValue& j) { j["rulersToolType"] = -1; }, false, "rulersToolType"},
    {"curve kind 3", [](JsonValue& j) { j["pressureMapType"] = 3; }, false, "pressureMapType"},
    {"perspective tool 5", [](JsonValue& j) { j["perspectiveToolType"] = 5; }, false, "perspectiveToolType"},
    {"unknown keys ignored",
     [](JsonValue& j) {
         j["gridsGuides"] = JsonValue::array({1, 2});
         j["frameColorR"] = 0.5;
         j["positionPullToggle"] = "x";
         // Differs from positionPullSlider in the first letter alone. If case were ignored, this
         // string could be taken for the slider and the row would fail.
         j["PositionPullSlider"] = "wrong case";
     },
     true, ""},
    {"integer field with fraction", [](JsonValue& j) { j["perspectiveRayAmount"] = 2.5; }, false,
     "perspectiveRayAmount"},
    {"integer field written as 3.0", [](JsonValue& j) { j["gridDivisionsX"] = 3.0; }, true, ""},
    {"optional integer with fraction", [](JsonValue& j) { j["gridStyle"] = 0.5; }, false, "gridStyle"},
    {"float field takes a whole number", [](JsonValue& j) { j["gridSize"] = 8; }, true, ""},
    {"display id above 32 bits", [](JsonValue& j) { j["frameActiveDisplayID"] = 4294967296LL; }, false,
     "frameActiveDisplayID"},
    {"display id negative", [](JsonValue& j) { j["frameActiveDisplayID"] = -1; }, false, "frameActiveDisplayID"},
    {"angle without theta", [](JsonValue& j) { j["perspectivePreciseAnglesData"][0].erase("theta"); }, true, ""},
    {"angle without state", [](JsonValue& j) { j["perspectivePreciseAnglesData"][0].erase("state"); }, false,
     "perspectivePreciseAnglesData[0].state"},
    {"ruler point without direction", [](JsonValue& j) { j["twoLockRulerPoints"][1].erase("direction"); }, false,
     "twoLockRulerPoints[1].direction"},
    {"ruler point state 14", [](JsonValue& j) { j["oneLockRulerPoint"]["state"] = 14; }, false,
     "oneLockRulerPoint.state"},
    {"empty modulation object", [](JsonValue& j) { j["v4ModulationConfig"] = JsonValue::object(); }, true, ""},
    {"slot configuration without position slots", [](JsonValue& j) { j["v4SmoothingSlots"].erase("positionSlots"); },
     false, "v4SmoothingSlots.positionSlots"},
    {"empty position slots", [](JsonValue& j) { j["v4SmoothingSlots"]["positionSlots"] = JsonValue::array(); }, true,
     ""},
    {"unknown algorithm", [](JsonValue& j) { j["v4SmoothingSlots"]["positionSlots"][0]["algorithmID"] = "Pull"; },
     false, "v4SmoothingSlots.positionSlots[0].algorithmID"},
    {"point with three numbers", [](JsonValue& j) { j["frameBoundsOrigin"] = JsonValue::array({1, 2, 3}); }, false,
     "frameBoundsOrigin"},
    {"break point without coordinate", [](JsonValue& j) { j["linearMapBreakPoints"][0] = JsonValue::object(); },
     false, "linearMapBreakPoints[0].coordinate"},
    {"snapshot is an array", [](JsonValue& j) { j = JsonValue::array(); }, false, ""},
    {"untouched", noEdit, true, ""},
};

TEST(PresetSnapshotJson, DecodingFollowsTheStrictnessTable) {
    for (const StrictCase& c : kStrictCases) {
        // Built anew for each row, because the edit changes it in place.
        JsonValue j = fullSnapshot().toJson();
        c.edit(j);
        // A refusal must arrive as a JsonError. An exception of another type leaves the loop and
        // fails the test, with the remaining rows not run.
        try {
            const PresetSnapshot s = PresetSnapshot::fromJson(platform::JsonDecoder(j));
            EXPECT_TRUE(c.decodes) << c.name << ": decoded but should fail";
        } catch (const platform::JsonError& e) {
            EXPECT_FALSE(c.decodes) << c.name << ": " << e.what();
            // A prefix match, so a row may name a field while the decoder reports a deeper path
            // inside it.
            EXPECT_EQ(e.path().rfind(c.failPath, 0), 0u) << c.name << ": " << e.what();
        }
    }
}

TEST(PresetSnapshotJson, NullAndAbsentOptionalsReadAsNoValue) {
    JsonValue j = fullSnapshot().toJson();
    j["oneLockRulerPoint"] = nullptr;
    j["gridOpacity"] = nullptr;
    // Removed rather than set to null, so one document covers both ways of giving no value.
    j.erase("snapshotVersion");
    j["v4SmoothingSlots"] = nullptr;
    const PresetSnapshot s = PresetSnapshot::fromJson(platform::JsonDecoder(j));
    EXPECT_EQ(s.oneLockRulerPoint, nullptr);
    EXPECT_FALSE(s.gridOpacity.has_value());
    EXPECT_FALSE(s.snapshotVersion.has_value());
    EXPECT_FALSE(s.v4SmoothingSlots.has_value());
    // A field that was not edited keeps its value, so the nulls around it must not disturb the
    // rest.
    EXPECT_EQ(s.rulersToolType, RulersToolType::Circular);
    // And they are left out again, never written as null.
    const std::string bytes = canonical(s);
    EXPECT_EQ(bytes.find("oneLockRulerPoint"), std::string::npos);
    EXPECT_EQ(bytes.find("gridOpacity"), std::string::npos);
}

}  // namespace
}  // namespace nw
