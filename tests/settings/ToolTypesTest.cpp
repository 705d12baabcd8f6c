/*
 * Checks the conversions between the tool enums and their raw numbers, their JSON form, and the
 * choice of the nearest ray count. Numbers that match no enumerator must give an empty result
 * instead of an invalid enum value. The tests share no state and can run in any order.
 */
#include "settings/ToolTypes.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "settings/PressureMapTransferType.h"

namespace nw {
namespace {

// Pairs the highest valid number with the one after it for most enums, so adding an enumerator at
// the end means moving both limits.
TEST(ToolTypes, RawValueRanges) {
    EXPECT_EQ(enumFromRawValue<RulersToolType>(5), RulersToolType::Form);
    EXPECT_FALSE(enumFromRawValue<RulersToolType>(6));
    EXPECT_EQ(enumFromRawValue<PerspectiveToolType>(4), PerspectiveToolType::FourPoint);
    EXPECT_FALSE(enumFromRawValue<PerspectiveToolType>(5));
    EXPECT_EQ(enumFromRawValue<PressureMapTransferType>(2), PressureMapTransferType::Graph);
    EXPECT_FALSE(enumFromRawValue<PressureMapTransferType>(3));
    EXPECT_EQ(enumFromRawValue<GridRulersAngleState>(3), GridRulersAngleState::Editing);
    EXPECT_FALSE(enumFromRawValue<GridRulersAngleState>(-1));
    EXPECT_FALSE(enumFromRawValue<GridRulersAngleState>(4));
    EXPECT_EQ(enumFromRawValue<BurmesterForm>(0), BurmesterForm::one);
    EXPECT_FALSE(enumFromRawValue<BurmesterForm>(3));
    EXPECT_EQ(rawValue(PerspectiveToolType::ThreePoint), 3);
    EXPECT_EQ(allBurmesterForms.size(), 3u);
}

TEST(ToolTypes, JsonIsTheBareRawValue) {
    const auto decodeRuler = [](const char* text) {
        return platform::decodeJson(text, integerEnumFromJson<RulersToolType>);
    };
    EXPECT_EQ(decodeRuler("5"), RulersToolType::Form);
    // Well-formed JSON is not enough: unknown numbers, names and fractions all decode to nothing.
    EXPECT_FALSE(decodeRuler("9"));
    EXPECT_FALSE(decodeRuler("-1"));
    EXPECT_FALSE(decodeRuler("\"Form\""));
    EXPECT_FALSE(decodeRuler("1.5"));
    EXPECT_EQ(platform::encodeJsonCanonical(integerEnumToJson(PressureMapTransferType::Bezier)), "1");
    EXPECT_EQ(platform::encodeJsonCanonical(integerEnumToJson(GridRulersAngleState::Enabled)), "2");
}

TEST(RayCount, RawValuesAndIdentity) {
    // Must match allRayCounts in order and length, since the loop below indexes it by that array's
    // size.
    const int counts[] = {16, 48, 64, 92, 184, 360};
    for (std::size_t i = 0; i < allRayCounts.size(); ++i) {
        EXPECT_EQ(static_cast<int>(allRayCounts[i]), counts[i]);
        EXPECT_EQ(rayCountId(allRayCounts[i]), counts[i]);
        EXPECT_EQ(rayCountFromRawValue(counts[i]), allRayCounts[i]);
    }
    EXPECT_FALSE(rayCountFromRawValue(90));
    EXPECT_FALSE(rayCountFromRawValue(0));
}

TEST(RayCount, NearestKeepsTheSmallerOnTies) {
    const struct {
        std::int64_t count;
        RayCount nearest;
    } cases[] = {
        {0, RayCount::r16},    {-5, RayCount::r16},   {32, RayCount::r16},  {56, RayCount::r48},
        {78, RayCount::r64},   {90, RayCount::r92},   {92, RayCount::r92},  {120, RayCount::r92},
        {138, RayCount::r92},  {272, RayCount::r184}, {1000, RayCount::r360},
        {std::numeric_limits<std::int64_t>::min(), RayCount::r16},
        {std::numeric_limits<std::int64_t>::max(), RayCount::r360},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestRayCount(c.count), c.nearest) << c.count;
}

}  // namespace
}  // namespace nw
