/*
 * These tests push a PresetSnapshot through applySnapshot into a SettingsStore and read the store
 * back to see which properties changed, which kept their values and which were adjusted on the
 * way. The fixture fills the store with distinct values and gives the snapshot a small set of its
 * own, so a test only alters the snapshot, applies it and compares. Within a test the store
 * carries over from one apply to the next, so the order of the applies matters. The last test also
 * looks past the store at the hooks and the saved user defaults.
 */
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsStore.h"
#include "settings/support/SettingsTestSupport.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Point;
using platform::Size;

RulerPointList twoPoints() { return {std::make_shared<RulerPoint>(), std::make_shared<RulerPoint>()}; }

class ApplySnapshotTest : public ::testing::Test {
protected:
    // The snapshot's values go in beside a store that is already full, so a property the apply
    // skips still shows its filled value rather than a default.
    ApplySnapshotTest() {
        test::fillWithDistinctValues(store);
        snapshot.positionPullSlider = 0.25;
        snapshot.positionPullEnabled = true;
        snapshot.pressureMapType = PressureMapTransferType::Bezier;
        snapshot.rulersToolType = RulersToolType::TwoPoint;
        snapshot.perspectiveRayAmount = 48;
        snapshot.linearMapBreakPoints = {std::make_shared<Breakpoint>(Point(0, 0)), std::make_shared<Breakpoint>(Point(1, 1))};
        snapshot.bezierMapBreakPoints = {std::make_shared<Breakpoint>(Point(0, 0.2)),
                                         std::make_shared<Breakpoint>(Point(1, 0.8))};
        snapshot.bezierMapHandles = {std::make_shared<Handle>(Point(0.3, 0.3)), std::make_shared<Handle>(Point(0.6, 0.6))};
        // Forty values is also the length the store keeps after resampling a shorter curve.
        snapshot.graphMapValues = std::vector<double>(40, 0.5);
    }

    // Declared before the store so that it is constructed first and destroyed last; the store then
    // lives entirely on the temporary defaults.
    test::TempDefaults temp_;
    SettingsStore store;
    PresetSnapshot snapshot;  // every optional field without a value
};

TEST_F(ApplySnapshotTest, RequiredFieldsAreAssignedAndMissingOptionalOnesLeaveTheirProperties) {
    // A second store filled the same way is the baseline, so any difference between the two comes
    // from applySnapshot.
    SettingsStore before;
    test::fillWithDistinctValues(before);
    applySnapshot(store, snapshot);
    EXPECT_EQ(store.positionPullSlider(), 0.25);
    // The fixture never sets this field; the snapshot's own 0 replaces the filled value, because a
    // required field is assigned even when nobody chose it.
    EXPECT_EQ(store.positionStringSlider(), 0);
    EXPECT_FALSE(store.tiltSmoothEnabled());
    EXPECT_EQ(store.pressureMapType(), PressureMapTransferType::Bezier);
    EXPECT_EQ(store.perspectiveRayAmount(), 48);
    EXPECT_EQ(store.linearMapBreakPoints(), snapshot.linearMapBreakPoints);
    // The ruler, angle and perspective points are restored as they are, none included; the
    // version-dependent ones and every other optional field are left alone.
    const std::vector<std::string> changed = {
        "positionPullSlider",    "positionStringSlider",  "positionGravitySlider", "positionAverageSlider",
        "pressureBufferSlider",  "pressureAverageSlider", "rotationSmoothSlider",  "tiltSmoothSlider",
        "positionStringEnabled", "positionGravityEnabled", "positionAverageEnabled", "pressureBufferEnabled",
        "pressureAverageEnabled", "rotationSmoothEnabled", "tiltSmoothEnabled",    "pressureMapEnabled",
        "pressureMapType",       "linearMapBreakPoints",  "bezierMapBreakPoints",  "bezierMapHandles",
        "graphMapValues",        "rulersEnabled",         "rulersToolType",        "rulersMagnetSlider",
        "oneLockRulerPoint",     "twoLockRulerPoints",    "bendyRulerPoints",      "circularRulerPoints",
        "perspectiveEnabled",    "perspectiveToolType",   "perspectiveMagnetSlider", "perspectivePreciseAnglesData",
        "perspectiveOnePointData", "perspectiveTwoPointData", "perspectiveThreePointData", "perspectiveRayAmount",
        "v4ExpandedSectionsRaw",
    };
    // ElementsAreArray compares order as well as content, so a missing, extra or moved name fails.
    // A property assigned the value it already had is not reported: positionPullEnabled is set in
    // the snapshot yet is not in the list.
    EXPECT_THAT(test::differingPersistedProperties(store, before), ::testing::ElementsAreArray(changed));
}

TEST_F(ApplySnapshotTest, ValuesPassThroughTheSameClampsAsEdits) {
    snapshot.frameBoundsSize = Size(10, 10);
    // With the width raised from 10 to 50, paddings of 30 + 30 = 60 would exceed the frame; they
    // come out at 40 together, leaving 10. Only the sum is checked, not how it is split.
    snapshot.framePaddingLeft = 30;
    snapshot.framePaddingRight = 30;
    snapshot.gridDivisionsX = 100;
    snapshot.gridOpacity = 0;
    // NaN compares false with every number, so an ordinary range check can let it through; here it
    // must end as 1000.
    snapshot.gridSize = std::numeric_limits<double>::quiet_NaN();
    // A value within range, to show that the clamps leave such values alone.
    snapshot.gridDivisionsY = 3;
    applySnapshot(store, snapshot);
    EXPECT_EQ(store.frameBoundsSize(), Size(50, 50));
    EXPECT_EQ(store.framePaddingLeft() + store.framePaddingRight(), 40);
    EXPECT_EQ(store.gridDivisionsX(), 64);
    EXPECT_EQ(store.gridOpacity(), 0.1);
    EXPECT_EQ(store.gridSize(), 1000);
    EXPECT_EQ(store.gridDivisionsY(), 3);
}

// A ray count from outside (a preset file's settings, a list written elsewhere) is fitted to the
// counts the program offers: none below one (an older preset without a count: the 16 a fresh
// profile draws and the pickers show), none above the largest, so no preset asks the overlay for
// millions of rays.
TEST_F(ApplySnapshotTest, ARayCountOutsideTheOfferedCountsIsFittedToThem) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 16}, {-5, 16}, {1, 1}, {20, 20}, {360, 360},
                                                           {361, 360}, {1'000'000'000, 360}};
    for (const auto& [inPreset, applied] : cases) {
        snapshot.perspectiveRayAmount = inPreset;
        applySnapshot(store, snapshot);
        EXPECT_EQ(store.perspectiveRayAmount(), applied) << inPreset;
    }
}

TEST_F(ApplySnapshotTest, EmptyCurveListsClearAndDrawnCurvesAreResampled) {
    snapshot.linearMapBreakPoints.clear();
    snapshot.bezierMapHandles.clear();
    snapshot.graphMapValues = {0, 0.25, 0.5, 0.75, 1};
    applySnapshot(store, snapshot);
    // An empty list in the snapshot becomes no value in the store, not a stored empty list.
    EXPECT_FALSE(store.linearMapBreakPoints());
    EXPECT_FALSE(store.bezierMapHandles());
    ASSERT_TRUE(store.graphMapValues());
    EXPECT_EQ(store.graphMapValues()->size(), 40u);
    // The store holds the resampled curve at this point, so the apply has something to clear.
    snapshot.graphMapValues.clear();
    applySnapshot(store, snapshot);
    EXPECT_FALSE(store.graphMapValues());
}

TEST_F(ApplySnapshotTest, PointFieldsAreRestoredAsTheyAreAndTheVersionDecidesForTheNewerThree) {
    // Without a version, absent values for the newer three leave the store's own in place. This
    // case has to run first, since the version 1 apply below clears them.
    snapshot.snapshotVersion.reset();
    applySnapshot(store, snapshot);
    EXPECT_FALSE(store.oneLockRulerPoint());
    EXPECT_FALSE(store.perspectiveOnePointData());
    EXPECT_TRUE(store.bezierRulerPoints());
    EXPECT_TRUE(store.bezierRulerHandlebars());
    EXPECT_TRUE(store.perspectiveFourPointData());

    // With version 1 the same absent values mean that the preset had none, so the store's are
    // removed.
    snapshot.snapshotVersion = 1;
    applySnapshot(store, snapshot);
    EXPECT_FALSE(store.bezierRulerPoints());
    EXPECT_FALSE(store.bezierRulerHandlebars());
    EXPECT_FALSE(store.perspectiveFourPointData());

    const RulerPointList points = twoPoints();
    snapshot.snapshotVersion.reset();
    // A value that is present is applied even without a version; the version only decides what
    // absence means.
    snapshot.bezierRulerPoints = points;
    applySnapshot(store, snapshot);
    EXPECT_EQ(store.bezierRulerPoints(), points);
}

TEST_F(ApplySnapshotTest, OnlyThePresetsSectionStaysExpanded) {
    // Entries are filtered, not rebuilt: a duplicate "presets" survives twice, and the section is
    // not added where it was missing.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"smoothing", "presets", "grids"}, {"presets"}},
        {{"smoothing"}, {}},
        {{}, {}},
        {{"presets", "presets"}, {"presets", "presets"}},
    };
    for (const auto& [expanded, kept] : cases) {
        // Set again for each case because the apply itself rewrites the list.
        store.setV4ExpandedSectionsRaw(expanded);
        applySnapshot(store, snapshot);
        EXPECT_EQ(store.v4ExpandedSectionsRaw(), kept);
    }
}

TEST_F(ApplySnapshotTest, EndsWithAFullSave) {
    std::vector<std::string> calls;
    // Installed after the fixture has filled the store, so only calls from here on are recorded.
    store.hooks().syncEngine = [&](SettingsStore&) { calls.push_back("sync"); };
    store.hooks().applySettings = [&] { calls.push_back("apply"); };
    snapshot.positionPullSlider = 0.99;
    store.setV4ExpandedSectionsRaw({"grids", "presets"});
    applySnapshot(store, snapshot);
    // Exactly one call of each, sync first: neither the setter above nor the individual
    // assignments add calls of their own.
    EXPECT_EQ(calls, (std::vector<std::string>{"sync", "apply"}));
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.doubleForKey("positionPullSlider"), 0.99);
    // The saved key has no "Raw" suffix, unlike the property.
    EXPECT_EQ(defaults.stringArrayForKey("v4ExpandedSections"), std::vector<std::string>{"presets"});
    // The snapshot carries no gridDivisionsX, so finding it here shows that untouched properties
    // are saved too.
    EXPECT_EQ(defaults.integerForKey("gridDivisionsX"), 6);
}

}  // namespace
}  // namespace nw
