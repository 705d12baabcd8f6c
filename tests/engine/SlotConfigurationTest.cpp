/*
 * Checks how the filter slots and the modulation slots are written to JSON and read back. Both
 * configurations encode to text with sorted keys that is compared character by character, and
 * decoding gives no value as soon as one part is refused. Unknown keys and null optional slots are
 * accepted, while missing fields, wrong types and unknown names are not. The raw names of the
 * algorithms, sources, modes and targets are pinned too, since stored settings are read by them.
 */
#include <cmath>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "settings/ModulationConfiguration.h"
#include "settings/SmoothingSlotConfiguration.h"

namespace nw {
namespace {

using platform::decodeJson;
using platform::encodeJson;

// The result is empty when the text is refused, so a test can compare it directly with an expected
// configuration or just ask whether it has a value.
std::optional<SmoothingSlotConfiguration> decodeSlots(const std::string& text) {
    return decodeJson(text, SmoothingSlotConfiguration::fromJson);
}
std::optional<ModulationConfiguration> decodeModulation(const std::string& text) {
    return decodeJson(text, ModulationConfiguration::fromJson);
}

// Fills every slot and gives the two position slots different values and switches, so a dropped
// field or a changed order shows up in the round trip.
SmoothingSlotConfiguration fullConfiguration() {
    SmoothingSlotConfiguration c;
    c.positionSlots = {{FilterAlgorithmID::oneEuro, 0.5, true}, {FilterAlgorithmID::kalman, 0.25, false}};
    c.pressureSlot = SlotAssignment{FilterAlgorithmID::pressureBuffer, 0.75, true};
    c.tiltSlot = SlotAssignment{FilterAlgorithmID::tiltAverage, 0.1, true};
    c.rotationSlot = SlotAssignment{FilterAlgorithmID::rotationAverage, 1, false};
    return c;
}

TEST(SmoothingSlotConfiguration, EmptyEncodesOnlyThePositionSlots) {
    const SmoothingSlotConfiguration empty;
    // Optional slots without a value are left out instead of being written as null. The position
    // list is written even when empty, because reading requires it.
    EXPECT_EQ(encodeJson(empty), std::string(R"({"positionSlots":[]})"));
    EXPECT_EQ(decodeSlots(R"({"positionSlots":[]})"), empty);
}

TEST(SmoothingSlotConfiguration, RoundTripWithExactKeys) {
    const SmoothingSlotConfiguration c = fullConfiguration();
    const auto text = encodeJson(c);
    ASSERT_TRUE(text);
    // Keys are in alphabetical order at both levels, which is why rotationSlot comes before
    // tiltSlot and enabled before sliderValue. The whole number 1 is written without a decimal
    // point.
    EXPECT_EQ(*text,
              R"({"positionSlots":[{"algorithmID":"oneEuro","enabled":true,"sliderValue":0.5},)"
              R"({"algorithmID":"kalman","enabled":false,"sliderValue":0.25}],)"
              R"("pressureSlot":{"algorithmID":"pressureBuffer","enabled":true,"sliderValue":0.75},)"
              R"("rotationSlot":{"algorithmID":"rotationAverage","enabled":false,"sliderValue":1},)"
              R"("tiltSlot":{"algorithmID":"tiltAverage","enabled":true,"sliderValue":0.1}})");
    EXPECT_EQ(decodeSlots(*text), c);
}

TEST(SmoothingSlotConfiguration, EveryAlgorithmSurvivesTheRoundTrip) {
    // Guards the loop below, which runs to a fixed 12: an added or removed algorithm stops the
    // test here, before the names and the list can get out of step.
    ASSERT_EQ(allFilterAlgorithmIDs.size(), 12u);
    const char* names[] = {"oneEuro",        "kalman",         "emaHolt",         "savitzkyGolay",
                           "springDamper",   "pull",           "runningAverage",  "pressureBuffer",
                           "rotationAverage", "tiltAverage",   "shoelaceA",       "shoelaceB"};
    // Name and identifier are matched by position, so the order of the list is checked along with
    // both directions of the conversion.
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(rawValue(allFilterAlgorithmIDs[i]), names[i]);
        EXPECT_EQ(filterAlgorithmIDFromRawValue(names[i]), allFilterAlgorithmIDs[i]);
        SmoothingSlotConfiguration c;
        c.positionSlots = {{allFilterAlgorithmIDs[i], 0.3, true}};
        EXPECT_EQ(decodeSlots(*encodeJson(c)), c);
    }
    // Names are case-sensitive, so a differently capitalised name is unknown.
    EXPECT_FALSE(filterAlgorithmIDFromRawValue("OneEuro"));
}

TEST(SmoothingSlotConfiguration, ReadingRules) {
    // One valid slot to splice into the longer texts, so that what surrounds it decides the
    // result.
    const char* slot = R"({"algorithmID":"pull","sliderValue":0.5,"enabled":true})";
    struct Case {
        std::string text;
        bool decodes;
    };
    // Appended piece by piece: gcc 12 misreads string + literal chains here (-Warray-bounds).
    auto join = [](std::initializer_list<std::string_view> parts) {
        std::string text;
        for (std::string_view part : parts) text.append(part);
        return text;
    };
    const Case cases[] = {
        {join({R"({"pressureSlot":)", slot, "}"}), false},                        // no positionSlots
        {R"({"positionSlots":[],"pressureSlot":null})", true},                           // null is absent
        {join({R"({"positionSlots":[)", slot, R"(],"extra":[1,2]})"}), true},     // unknown keys ignored
        {R"({"positionSlots":[{"algorithmID":"pull","sliderValue":0.5}]})", false},      // missing enabled
        {R"({"positionSlots":[{"algorithmID":"pull","sliderValue":"0.5","enabled":true}]})", false},
        {R"({"positionSlots":[{"algorithmID":"pull","sliderValue":0.5,"enabled":1}]})", false},
        {R"({"positionSlots":[],"tiltSlot":{"algorithmID":"Pull","sliderValue":0.5,"enabled":true}})", false},
        {R"({"positionSlots":[],"rotationSlot":{"algorithmID":"median","sliderValue":0.5,"enabled":true}})", false},
        {R"({"positionSlots":[{"algorithmID":"pull","sliderValue":7.5,"enabled":true}]})", true},  // no range check
        {R"({"positionSlots":{}})", false},
        {R"([])", false},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeSlots(c.text).has_value(), c.decodes) << c.text;

    const auto nullPressure = decodeSlots(R"({"positionSlots":[],"pressureSlot":null})");
    EXPECT_FALSE(nullPressure->pressureSlot);
    // One bad slot fails the whole configuration, not just that slot.
    const auto oneBad = decodeSlots(
        join({R"({"positionSlots":[)", slot, R"(,{"algorithmID":"nope","sliderValue":0.5,"enabled":true}]})"}));
    EXPECT_FALSE(oneBad);
}

TEST(SmoothingSlotConfiguration, NonFiniteStrengthFailsEncoding) {
    SmoothingSlotConfiguration c;
    // JSON has no way to write NaN or infinity, so the whole encoding yields no value rather than
    // text that could not be read back.
    c.pressureSlot = SlotAssignment{FilterAlgorithmID::pull, std::nan(""), true};
    EXPECT_FALSE(encodeJson(c));
    c.pressureSlot->sliderValue = INFINITY;
    EXPECT_FALSE(encodeJson(c));
}

TEST(SmoothingSlotConfiguration, Equality) {
    SmoothingSlotConfiguration a = fullConfiguration(), b = fullConfiguration();
    EXPECT_EQ(a, b);
    std::swap(b.positionSlots[0], b.positionSlots[1]);
    EXPECT_NE(a, b);  // order matters
    b = fullConfiguration();
    b.positionSlots[1].sliderValue = 0.26;  // a disabled slot's strength still counts
    EXPECT_NE(a, b);
    b = fullConfiguration();
    b.tiltSlot.reset();
    EXPECT_NE(a, b);
    // Equality follows floating-point comparison, where NaN differs from itself, so a
    // configuration holding one is unequal even to itself.
    a.pressureSlot->sliderValue = std::nan("");
    EXPECT_NE(a, a);
}

TEST(ModulationConfiguration, RoundTripAndEmptyObject) {
    ModulationConfiguration c;
    // Unlike the position list of the filter slots, nothing is required here: an empty object is a
    // complete configuration.
    EXPECT_EQ(encodeJson(c), std::string("{}"));
    EXPECT_EQ(decodeModulation("{}"), c);
    c.positionXY = ModulationSlot{ModulationSource::grain, ModulationMode::replace, 0.25, true};
    c.rotation = ModulationSlot{ModulationSource::noise, ModulationMode::scale, 1, false};
    const auto text = encodeJson(c);
    EXPECT_EQ(*text, R"({"positionXY":{"amount":0.25,"enabled":true,"mode":"replace","source":"grain"},)"
                     R"("rotation":{"amount":1,"enabled":false,"mode":"scale","source":"noise"}})");
    EXPECT_EQ(decodeModulation(*text), c);
}

TEST(ModulationConfiguration, ReadingRules) {
    struct Case {
        const char* text;
        bool decodes;
    };
    // The name of the mode is scale, so multiply is refused. In the last row the valid pressure
    // slot does not save the text, because an empty object is not an absent slot: its fields are
    // missing.
    const Case cases[] = {
        {R"({"tilt":null})", true},
        {R"({"tilt":{"source":"noise","mode":"add","amount":0.5,"enabled":true},"other":3})", true},
        {R"({"tilt":{"source":"Noise","mode":"add","amount":0.5,"enabled":true}})", false},
        {R"({"tilt":{"source":"noise","mode":"multiply","amount":0.5,"enabled":true}})", false},
        {R"({"tilt":{"source":"noise","mode":"add","enabled":true}})", false},
        {R"({"pressure":{"source":"noise","mode":"add","amount":0.5,"enabled":true},"tilt":{}})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeModulation(c.text).has_value(), c.decodes) << c.text;
    ModulationConfiguration bad;
    bad.tilt = ModulationSlot{ModulationSource::noise, ModulationMode::add, std::nan(""), true};
    EXPECT_FALSE(encodeJson(bad));
}

TEST(ModulationConfiguration, HasEnabledSlot) {
    ModulationConfiguration c;
    EXPECT_FALSE(c.hasEnabledSlot());
    c.pressure = ModulationSlot{ModulationSource::noise, ModulationMode::add, 1, false};
    c.tilt = ModulationSlot{ModulationSource::grain, ModulationMode::add, 1, false};
    EXPECT_FALSE(c.hasEnabledSlot());
    // Only the switch is looked at. An amount of 0 still counts as enabled, just as the amount of
    // 1 in the two slots above did not help them.
    c.rotation = ModulationSlot{ModulationSource::grain, ModulationMode::add, 0, true};
    EXPECT_TRUE(c.hasEnabledSlot());
}

TEST(ModulationKinds, RawValuesInCaseOrder) {
    EXPECT_EQ(rawValue(ModulationSource::grain), "grain");
    EXPECT_EQ(rawValue(ModulationMode::replace), "replace");
    const char* targets[] = {"positionX", "positionY", "positionXY", "pressure", "tilt", "rotation"};
    // The list order is checked as well as the names: entry i must have the name at i, and that
    // name must lead back to it.
    for (std::size_t i = 0; i < allModulationTargets.size(); ++i) {
        EXPECT_EQ(rawValue(allModulationTargets[i]), targets[i]);
        EXPECT_EQ(modulationTargetFromRawValue(targets[i]), allModulationTargets[i]);
    }
    EXPECT_FALSE(modulationModeFromRawValue("Add"));
    EXPECT_EQ(modulationSourceFromRawValue("noise"), ModulationSource::noise);
}

}  // namespace
}  // namespace nw
