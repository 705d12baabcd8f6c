/*
 * Checks how an archived preset becomes a PresetSnapshot and how a snapshot is written back as an
 * archived preset. fromLegacyPreset turns stored integers into switches and kinds, hands on
 * sliders and points, and derives the smoothing slots; makeLegacyPreset goes the other way and
 * carries fewer values. Three tests look at the reading side, with a full sample, a table of
 * switches and a table of kind numbers, and the last one goes out and back. Each test builds its
 * own presets from the fixtures, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "presets/Preset.h"
#include "presets/PresetSnapshot.h"
#include "presets/support/PresetFixtures.h"

namespace nw {
namespace {

using test::presetWithToggles;

// Sliders are compared exactly, without a tolerance: the conversion hands the stored doubles on,
// so 0.11 must come out as the very same number.
TEST(PresetConversion, ArchivedPresetToSnapshot) {
    const auto p = test::samplePreset();
    const PresetSnapshot s = PresetSnapshot::fromLegacyPreset(*p);
    EXPECT_EQ(s.positionPullSlider, 0.11);
    EXPECT_EQ(s.tiltSmoothSlider, 0.18);
    EXPECT_EQ(s.rulersMagnetSlider, 0.75);
    EXPECT_EQ(s.perspectiveMagnetSlider, 0.625);
    EXPECT_TRUE(s.positionStringEnabled);  // stored as 5
    EXPECT_FALSE(s.positionGravityEnabled);
    EXPECT_TRUE(s.perspectiveEnabled);
    EXPECT_EQ(s.pressureMapType, PressureMapTransferType::Graph);
    EXPECT_EQ(s.rulersToolType, RulersToolType::TwoPoint);
    EXPECT_EQ(s.perspectiveToolType, PerspectiveToolType::ThreePoint);
    // The same point objects, and the circular ruler without its gap.
    EXPECT_EQ(s.linearMapBreakPoints, p->linearMapBreakPoints);
    EXPECT_EQ(s.oneLockRulerPoint, p->oneLockRulerPoint);
    ASSERT_TRUE(s.circularRulerPoints.has_value());
    // Elements 0 and 2 of the archived list make up the new one and element 1 is left out, so the
    // sample must hold at least three points for these indexes to be valid.
    EXPECT_EQ(*s.circularRulerPoints, (RulerPointList{(*p->circularRulerPoints)[0], (*p->circularRulerPoints)[2]}));
    EXPECT_FALSE(s.perspectiveTwoPointData.has_value());
    EXPECT_EQ(s.perspectiveRayAmount, 48);
    // Nothing the older record does not know.
    EXPECT_FALSE(s.snapshotVersion || s.v4ModulationConfig || s.pressureMapGamma || s.frameEnabled || s.gridSize ||
                 s.bezierRulerPoints || s.bezierRulerHandlebars || s.perspectiveFourPointData ||
                 s.frameActiveDisplayID);
}

// Two pairs of switches compete for one slot each: string wins over gravity (0.2 is used, not 0.3)
// and buffering wins over pressure averaging (0.5, not 0.6). The expected amounts are the
// fixture's sliders, which run from 0.1 to 0.8 in the order of the toggles.
TEST(PresetConversion, SlotsAreBuiltFromTheOlderSwitches) {
    using ID = FilterAlgorithmID;
    struct Case {
        const char* name;
        // A shorter list leaves the remaining switches off. A value other than 1 can switch on as
        // well, as the 7 in one row shows.
        std::vector<std::int64_t> toggles;  // pull string gravity average buffer pressureAvg rotation tilt
        std::vector<SlotAssignment> position;
        std::optional<SlotAssignment> pressure, tilt, rotation;
    };
    const std::vector<Case> cases = {
        {"all off", {}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"all position switches",
         {1, 1, 1, 1},
         {{ID::pull, 0.1, true}, {ID::springDamper, 0.2, true}, {ID::runningAverage, 0.4, true}},
         std::nullopt, std::nullopt, std::nullopt},
        {"gravity alone", {0, 0, 1}, {{ID::springDamper, 0.3, true}}, std::nullopt, std::nullopt, std::nullopt},
        {"both pressure switches", {0, 0, 0, 0, 1, 1}, {}, SlotAssignment{ID::pressureBuffer, 0.5, true}, std::nullopt,
         std::nullopt},
        {"pressure averaging alone", {0, 0, 0, 0, 0, 7}, {}, SlotAssignment{ID::runningAverage, 0.6, true},
         std::nullopt, std::nullopt},
        {"rotation and tilt", {0, 0, 0, 0, 0, 0, 1, 1}, {}, std::nullopt, SlotAssignment{ID::tiltAverage, 0.8, true},
         SlotAssignment{ID::rotationAverage, 0.7, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PresetSnapshot s = PresetSnapshot::fromLegacyPreset(*presetWithToggles(c.toggles));
        ASSERT_TRUE(s.v4SmoothingSlots.has_value());
        // Vectors compare element by element, so the order pull, springDamper, runningAverage is
        // checked along with the amounts.
        EXPECT_EQ(s.v4SmoothingSlots->positionSlots, c.position);
        EXPECT_EQ(s.v4SmoothingSlots->pressureSlot, c.pressure);
        EXPECT_EQ(s.v4SmoothingSlots->tiltSlot, c.tilt);
        EXPECT_EQ(s.v4SmoothingSlots->rotationSlot, c.rotation);
    }
    const PresetSnapshot off = PresetSnapshot::fromLegacyPreset(*presetWithToggles({}));
    // Pressure map, rulers and perspective have no place in the toggle list, so this also shows
    // that the fixture leaves them off.
    EXPECT_FALSE(off.positionPullEnabled || off.positionStringEnabled || off.positionGravityEnabled ||
                 off.positionAverageEnabled || off.pressureBufferEnabled || off.pressureAverageEnabled ||
                 off.rotationSmoothEnabled || off.tiltSmoothEnabled || off.pressureMapEnabled || off.rulersEnabled ||
                 off.perspectiveEnabled);
}

TEST(PresetConversion, OutOfRangeKindsBecomeTheFirstCase) {
    struct Case {
        std::int64_t curve, ruler, perspective;
        PressureMapTransferType curveKind;
        RulersToolType rulerKind;
        PerspectiveToolType perspectiveKind;
    };
    // The perspective column shows the edge: 4 is still FourPoint, while 5 and -1 fall back to
    // PreciseAngles. An unknown number gives a usable preset instead of an error.
    const Case cases[] = {
        {3, 9, 5, PressureMapTransferType::Linear, RulersToolType::Instant, PerspectiveToolType::PreciseAngles},
        {-1, -1, -1, PressureMapTransferType::Linear, RulersToolType::Instant, PerspectiveToolType::PreciseAngles},
        {1, 5, 4, PressureMapTransferType::Bezier, RulersToolType::Form, PerspectiveToolType::FourPoint},
    };
    for (const Case& c : cases) {
        auto p = presetWithToggles({});
        p->pressureMapType = c.curve;
        p->rulersToolType = c.ruler;
        p->perspectiveToolType = c.perspective;
        const PresetSnapshot s = PresetSnapshot::fromLegacyPreset(*p);
        EXPECT_EQ(s.pressureMapType, c.curveKind) << c.curve;
        EXPECT_EQ(s.rulersToolType, c.rulerKind) << c.ruler;
        EXPECT_EQ(s.perspectiveToolType, c.perspectiveKind) << c.perspective;
    }
    auto none = presetWithToggles({});
    // A missing value is not the same as a stored 0: without a magnet value the slider reads 1.0,
    // while a missing toggle reads as off.
    none->perspectiveMagnetValue.reset();
    none->perspectiveToggle.reset();
    EXPECT_EQ(PresetSnapshot::fromLegacyPreset(*none).perspectiveMagnetSlider, 1.0);
    EXPECT_FALSE(PresetSnapshot::fromLegacyPreset(*none).perspectiveEnabled);
}

TEST(PresetConversion, SnapshotToArchivedPresetAndBack) {
    const PresetSnapshot full = test::fullSnapshot();
    const auto p = full.makeLegacyPreset();
    EXPECT_EQ(p->positionPullToggle, 1);
    EXPECT_EQ(p->positionStringToggle, 0);
    EXPECT_EQ(p->pressureMapToggle, 1);
    EXPECT_EQ(p->perspectiveToggle, 1);
    // Kinds go back as plain integers; 1 is the number that reads as Bezier in the table above.
    EXPECT_EQ(p->pressureMapType, 1);
    EXPECT_EQ(p->rulersToolType, 4);
    EXPECT_EQ(p->perspectiveToolType, 3);
    EXPECT_EQ(p->perspectiveMagnetValue, 1.0);
    EXPECT_EQ(p->oneLockRulerPoint, full.oneLockRulerPoint);
    // The points are written as the snapshot holds them; no element is put in for the one that
    // reading an archive leaves out.
    EXPECT_EQ(p->circularRulerPoints, full.circularRulerPoints);
    EXPECT_EQ(p->perspectiveRayAmount, 48);

    // Round trip: frame, grid, modulation and the newer values are gone; slots come from the switches.
    const PresetSnapshot back = PresetSnapshot::fromLegacyPreset(*p);
    EXPECT_FALSE(back.frameEnabled || back.gridSize || back.v4ModulationConfig || back.snapshotVersion ||
                 back.bezierRulerHandlebars || back.pressureMapGamma);
    ASSERT_TRUE(back.v4SmoothingSlots.has_value());
    using ID = FilterAlgorithmID;
    // The string toggle was written as 0, so the springDamper slot can only come from gravity,
    // with gravity's 0.3. No runningAverage follows because that switch is off too.
    EXPECT_EQ(back.v4SmoothingSlots->positionSlots,
              (std::vector<SlotAssignment>{{ID::pull, 0.1, true}, {ID::springDamper, 0.3, true}}));
    EXPECT_EQ(back.v4SmoothingSlots->pressureSlot, (SlotAssignment{ID::pressureBuffer, 0.5, true}));
    EXPECT_EQ(back.v4SmoothingSlots->rotationSlot, (SlotAssignment{ID::rotationAverage, 0.7, true}));
    EXPECT_FALSE(back.v4SmoothingSlots->tiltSlot.has_value());

    // A toggle stored as 5 comes back as 1.
    auto five = presetWithToggles({5});
    EXPECT_EQ(PresetSnapshot::fromLegacyPreset(*five).makeLegacyPreset()->positionPullToggle, 1);
}

}  // namespace
}  // namespace nw
