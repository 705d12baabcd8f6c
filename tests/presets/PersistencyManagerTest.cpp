/*
 * Tests how tool settings held in the user defaults are reset and how they are turned into a
 * preset. The fixture hands one defaults object to the manager, and the tests put keys into that
 * same object, either directly or by saving a SettingsStore. They then call the manager and look
 * at the result in the defaults, in a reloaded store or in the preset it builds. The cases cover a
 * reset that leaves unrelated keys alone, a preset built from no keys, and stored values that give
 * way to a fallback.
 */
#include "presets/PersistencyManager.h"

#include <limits>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "presets/support/PresetFixtures.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

class PersistencyManagerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so temp exists before standard() is called and is
    // destroyed after persistency. Keep it first.
    test::TempDefaults temp;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    PersistencyManager persistency{&defaults};
};

TEST_F(PersistencyManagerTest, ResetClearsToolKeysOnlyAndClearsTheOverlay) {
    SettingsStore settings(&defaults);
    settings.setPositionPullSlider(0.9);
    settings.setPositionPullEnabled(true);
    settings.setPerspectiveRayAmount(92);
    settings.setTwoLockRulerPoints(RulerPointList{test::rulerPoint(1, 2, RulerPoint::State::Locked),
                                                  test::rulerPoint(3, 4, RulerPoint::State::Locked)});
    settings.setV4SmoothingSlots(SmoothingSlotConfiguration{{SlotAssignment{FilterAlgorithmID::pull, 0.5, true}}, {}, {}, {}});
    settings.setGridSize(48);
    settings.setAppChooserMode(2);
    settings.setAppChooserBundleIDs({"org.example.paint", "org.example.draw"});
    settings.savePersistedSettings();
    defaults.set("presetEntriesV3", platform::PlistData{'[', ']'});
    // These snapshots are taken after the save and before the reset, so whole values can be
    // compared later. The assertion on the slots rules out comparing nothing with nothing, which
    // would pass even if the save had written no such key.
    const auto slotsBefore = defaults.objectForKey("v4SmoothingSlots");
    const auto gridBefore = defaults.objectForKey("gridSize");
    ASSERT_TRUE(slotsBefore.has_value());

    int overlayResets = 0;
    // The hook counts through a reference to a local, while persistency lives longer than the test
    // body, so nothing may trigger it once the body has ended.
    persistency.setHooks({[&] { ++overlayResets; }});
    persistency.resetToolSettings();

    EXPECT_EQ(overlayResets, 1);
    EXPECT_FALSE(defaults.contains("positionPullSlider"));
    EXPECT_FALSE(defaults.contains("rulersMagnetSlider"));
    EXPECT_FALSE(defaults.contains("twoLockRulerPoints"));
    EXPECT_FALSE(defaults.contains("perspectiveMagnetSlider"));
    // The sliders and ruler points checked above lose their keys, but these two settings are
    // written as 0. Comparing the stored object, instead of asking for an integer, tells a written
    // 0 from an absent key.
    EXPECT_EQ(defaults.objectForKey("positionPullToggle"), platform::PropertyList(0));
    EXPECT_EQ(defaults.objectForKey("perspectiveToolType"), platform::PropertyList(0));
    EXPECT_EQ(defaults.integerForKey("perspectiveRayAmount"), 16);
    EXPECT_EQ(defaults.integerForKey("appChooserMode"), 0);
    EXPECT_EQ(defaults.stringArrayForKey("appChooserBundleIDs"), (std::vector<std::string>{"com.apple.finder"}));
    EXPECT_EQ(defaults.objectForKey("v4SmoothingSlots"), slotsBefore);
    EXPECT_EQ(defaults.objectForKey("gridSize"), gridBefore);
    EXPECT_TRUE(defaults.contains("presetEntriesV3"));

    // Reloaded, the store falls back to its own defaults for removed keys.
    SettingsStore reloaded(&defaults);
    reloaded.loadPersistedSettings();
    EXPECT_EQ(reloaded.positionPullSlider(), SettingsStore().positionPullSlider());
    EXPECT_FALSE(reloaded.positionPullEnabled());
    EXPECT_FALSE(reloaded.twoLockRulerPoints().has_value());
    EXPECT_EQ(reloaded.gridSize(), 48);

    // And the older interface's preset from the stored keys right after the reset.
    const auto p = persistency.makePresetFromStoredSettings();
    EXPECT_EQ(p->perspectiveRayAmount, 16);
    // The switches are summed, so a single 1 among the four makes the total nonzero.
    EXPECT_EQ(p->positionPullToggle + p->positionStringToggle + p->pressureMapToggle + p->rulersToggle, 0);
}

TEST_F(PersistencyManagerTest, PresetFromEmptyDefaultsUsesEachFallback) {
    const auto p = persistency.makePresetFromStoredSettings();
    EXPECT_EQ(p->positionPullSlider, 0.5);
    EXPECT_EQ(p->tiltSmoothSlider, 0.5);
    EXPECT_EQ(p->rulersToggle, 0);
    EXPECT_EQ(p->rulersMagnetSlider, 1.0);
    EXPECT_EQ(p->perspectiveMagnetValue, 1.0);
    EXPECT_EQ(p->perspectiveToggle, 0);
    ASSERT_EQ(p->linearMapBreakPoints.size(), 2u);
    EXPECT_EQ(p->linearMapBreakPoints[1]->coordinate, (platform::Point{1, 1}));
    ASSERT_EQ(p->bezierMapHandles.size(), 2u);
    EXPECT_EQ(p->bezierMapHandles[0]->coordinate, (platform::Point{0.45, 0.45}));
    ASSERT_EQ(p->graphMapValues.size(), 19u);
    // Index 18 is the last of the 19 values. EXPECT_DOUBLE_EQ tolerates a few units of rounding,
    // which EXPECT_EQ does not.
    EXPECT_DOUBLE_EQ(p->graphMapValues[18], 0.95);
    EXPECT_EQ(p->oneLockRulerPoint, nullptr);
    EXPECT_FALSE(p->bendyRulerPoints || p->circularRulerPoints || p->twoLockRulerPoints ||
                 p->perspectivePreciseAnglesData || p->perspectiveOnePointData);
    EXPECT_EQ(p->perspectiveRayAmount, 16);
}

TEST_F(PersistencyManagerTest, PresetFromStoredKeys) {
    defaults.setDouble("positionStringSlider", 0.25);
    defaults.setInteger("positionStringToggle", 1);
    // The key and the preset field it fills differ in name: perspectiveMagnetSlider is read into
    // perspectiveMagnetValue.
    defaults.setDouble("perspectiveMagnetSlider", 0.4);
    defaults.setInteger("rulersToolType", 4);
    defaults.set("bendyRulerPoints", archiveSetting(RulerPointList{test::rulerPoint(1, 1, RulerPoint::State::Locked)}));
    defaults.set("linearMapBreakPoints", platform::PlistData{'x'});  // unreadable: the fallback
    defaults.setString("positionPullSlider", "0.9");                  // not a number: the fallback
    defaults.setDouble("tiltSmoothSlider", std::numeric_limits<double>::quiet_NaN());   // not finite: the fallback
    defaults.setDouble("rulersMagnetSlider", std::numeric_limits<double>::infinity());  // the same
    const auto p = persistency.makePresetFromStoredSettings();
    EXPECT_EQ(p->positionStringSlider, 0.25);
    EXPECT_EQ(p->positionStringToggle, 1);
    EXPECT_EQ(p->perspectiveMagnetValue, 0.4);
    EXPECT_EQ(p->rulersToolType, 4);
    ASSERT_TRUE(p->bendyRulerPoints.has_value());
    EXPECT_EQ((*p->bendyRulerPoints)[0]->position, (platform::Point{1, 1}));
    EXPECT_EQ(p->linearMapBreakPoints.size(), 2u);
    EXPECT_EQ(p->positionPullSlider, 0.5);
    EXPECT_EQ(p->tiltSmoothSlider, 0.5);
    EXPECT_EQ(p->rulersMagnetSlider, 1.0);

    // Each round overwrites the key and builds a new preset, so nothing carries over. Stored 1 and
    // 0 both give 16, while 48 passes through unchanged.
    for (const auto& [stored, expected] : {std::pair{1, 16}, std::pair{0, 16}, std::pair{48, 48}}) {
        defaults.setInteger("perspectiveRayAmount", stored);
        EXPECT_EQ(persistency.makePresetFromStoredSettings()->perspectiveRayAmount, expected);
    }
}

}  // namespace
}  // namespace nw
