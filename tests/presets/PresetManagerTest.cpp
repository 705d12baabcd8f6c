/*
 * Checks PresetManager against real UserDefaults: reading and saving the entry list, the baseline
 * that tells whether a preset was modified, captures of the settings, the active preset, and the
 * older archived list. Data of older users moves in two steps, from the archive to a flat JSON
 * list with migrateToCodable and from there to entries with migrateToEntries, which must run in
 * that order and each leave a marker behind. What the managers know lives mostly in the defaults,
 * so a second manager over the same defaults plays another writer or an independent reader.
 * Failing saves and unreadable values are provoked on purpose, to show what stays stored.
 */
#include "presets/PresetManager.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/Observable.h"
#include "platform/UserDefaults.h"
#include "presets/PresetSnapshot.h"
#include "presets/support/PresetFixtures.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Uuid;

// Upper case matters here as well: stored and returned ids are compared with these constants as
// text.
const char* kA = "AAAAAAAA-0000-4000-8000-000000000001";
const char* kB = "BBBBBBBB-0000-4000-8000-000000000002";
const char* kC = "CCCCCCCC-0000-4000-8000-000000000003";
const char* kD = "DDDDDDDD-0000-4000-8000-000000000004";
const char* kF = "FFFFFFFF-0000-4000-8000-000000000005";
const char* kG = "99999999-0000-4000-8000-000000000006";

PresetDataSnapshot named(const char* id, const char* title) { return {test::uuid(id), title, test::requiredOnlySnapshot()}; }

PresetListEntry folder(const char* id, bool collapsed, std::vector<PresetDataSnapshot> presets) {
    return PresetListEntry::group(PresetGroup{test::uuid(id), "Folder", collapsed, std::move(presets)});
}

// Members are built from top to bottom and destroyed in reverse, so temp is in place before the
// standard defaults are fetched and is still there while manager goes away. The test framework
// makes a new fixture for each test, so no stored list passes from one to the next.
class PresetManagerTest : public ::testing::Test {
protected:
    test::TempDefaults temp;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    PresetManager manager{&defaults};

    // A (top), closed folder F with B and C, D (top).
    void storeSampleList() {
        // An ASSERT in a helper leaves only the helper, not the test that called it. The folder
        // lands at index 1, which the tests rely on.
        ASSERT_TRUE(manager.saveEntries({PresetListEntry::preset(named(kA, "A")),
                                         folder(kF, true, {named(kB, "B"), named(kC, "C")}),
                                         PresetListEntry::preset(named(kD, "D"))}));
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& p : manager.allPresets()) out.push_back(p.title);
        return out;
    }
};

// Reading never reports an error to the caller here: a missing list and a damaged one both give an
// empty result, an empty optional or a null pointer.
TEST_F(PresetManagerTest, UnreadableOrMissingListsReadAsEmpty) {
    EXPECT_TRUE(manager.loadEntries().empty());
    EXPECT_TRUE(manager.allPresets().empty());
    EXPECT_FALSE(manager.preset(test::uuid(kA)).has_value());
    defaults.set(PresetManager::entriesKey, platform::PlistData{'h', 'e', 'l', 'l', 'o'});
    EXPECT_TRUE(manager.loadEntries().empty());
    EXPECT_FALSE(manager.preset(test::uuid(kA)).has_value());
    manager.expandGroup(test::uuid(kA));  // finds nothing, saves nothing
    // Still the five bytes of "hello". The list was read as empty, and saving that empty list
    // would destroy a value that merely could not be decoded.
    EXPECT_EQ(defaults.dataForKey(PresetManager::entriesKey)->size(), 5u);
    EXPECT_TRUE(manager.legacyPresets().empty());
    EXPECT_EQ(manager.lastActivePreset(), nullptr);
    EXPECT_FALSE(manager.lastActivePresetSnapshot().has_value());
}

TEST_F(PresetManagerTest, FlattensFindsAndOpensFolders) {
    storeSampleList();
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "C", "D"}));
    ASSERT_TRUE(manager.preset(test::uuid(kC)).has_value());
    EXPECT_EQ(manager.preset(test::uuid(kC))->title, "C");

    int writes = 0;
    // The comparison adds 1 for each notification that names the entries key, so writes counts
    // saves of the list. The counter is checked right after each call, so the notification has to
    // arrive before the call returns.
    const auto token = defaults.addObserver([&](platform::UserDefaults&, const std::vector<std::string>& keys) {
        for (const auto& k : keys) writes += k == PresetManager::entriesKey;
    });
    manager.expandGroup(test::uuid(kA));  // top level: nothing
    EXPECT_EQ(writes, 0);
    manager.expandGroup(test::uuid(kC));
    EXPECT_EQ(writes, 1);
    // Preset C is in the folder at index 1; looking for a member opens the folder around it and
    // saves the list once.
    EXPECT_FALSE(manager.loadEntries()[1].groupValue().collapsed);
    manager.expandGroup(test::uuid(kB));  // folder already open
    EXPECT_EQ(writes, 1);
    // The observer holds a reference to the local counter, while the standard defaults live longer
    // than this test, so it must be gone before the test ends.
    defaults.removeObserver(token);

    // The earlier of two equal ids wins; only the first closed folder opens.
    ASSERT_TRUE(manager.saveEntries({folder(kF, true, {named(kA, "in folder")}), PresetListEntry::preset(named(kA, "top")),
                                     folder(kG, true, {named(kA, "second folder")})}));
    EXPECT_EQ(manager.preset(test::uuid(kA))->title, "in folder");
    manager.expandGroup(test::uuid(kA));
    const auto entries = manager.loadEntries();
    EXPECT_FALSE(entries[0].groupValue().collapsed);
    // Opening stops at the first match: the folder at index 2 holds the same id and is closed too,
    // yet it stays closed.
    EXPECT_TRUE(entries[2].groupValue().collapsed);
}

TEST_F(PresetManagerTest, BaselineAndModifiedTest) {
    SettingsStore settings(&defaults);
    const Uuid id = test::uuid(kA);
    EXPECT_FALSE(manager.isPresetModified(id, settings));  // no baseline

    // The baseline is an id together with the canonical bytes of a capture. Canonical encoding is
    // optional because it can fail; it may be dereferenced here since the settings are fresh and
    // hold only ordinary numbers.
    manager.setActivePresetBaseline(
        ActivePresetBaseline{id, *PresetSnapshot::capturePresetSnapshot(settings).canonicalSnapshotData()});
    EXPECT_EQ(defaults.stringForKey(PresetManager::baselineIDKey), kA);
    EXPECT_FALSE(manager.isPresetModified(id, settings));
    // Settings no preset carries leave it unmodified.
    settings.setGridColorR(0.1);
    settings.setPowerEnabled(!settings.powerEnabled());
    settings.setAppChooserMode(1);
    settings.setV4DockedSideRaw(2);
    EXPECT_FALSE(manager.isPresetModified(id, settings));
    // A carried one, even of a switched-off tool, marks it.
    settings.setPerspectiveMagnetSlider(settings.perspectiveMagnetSlider() / 2);
    EXPECT_TRUE(manager.isPresetModified(id, settings));
    // The settings do differ now, but the baseline belongs to kA. Another id has nothing to be
    // compared with and counts as unmodified.
    EXPECT_FALSE(manager.isPresetModified(test::uuid(kB), settings));
    // A capture that cannot be encoded counts as unmodified.
    settings.setPressureMapGamma(std::nan(""));
    // The setter may refuse or replace a NaN, so the check runs only if the value was kept. The
    // halved magnet slider is still in place, so without the failed encoding the answer would be
    // true.
    if (std::isnan(settings.pressureMapGamma())) {
        EXPECT_FALSE(manager.isPresetModified(id, settings));
    }

    defaults.setString(PresetManager::baselineIDKey, "not-a-uuid");
    // The baseline's bytes are still stored, but without a valid id the two parts are worth
    // nothing, and the whole baseline reads as absent.
    EXPECT_FALSE(manager.activePresetBaseline().has_value());
    EXPECT_FALSE(manager.isPresetModified(id, settings));
    // Clearing must remove both keys; one left alone would be half a baseline.
    manager.setActivePresetBaseline(std::nullopt);
    EXPECT_FALSE(defaults.contains(PresetManager::baselineKey));
    EXPECT_FALSE(defaults.contains(PresetManager::baselineIDKey));
}

TEST_F(PresetManagerTest, CaptureTakesEveryCarriedSettingAsStored) {
    SettingsStore settings(&defaults);
    const PresetSnapshot fresh = PresetSnapshot::capturePresetSnapshot(settings);
    EXPECT_TRUE(fresh.linearMapBreakPoints.empty());
    EXPECT_TRUE(fresh.graphMapValues.empty());
    EXPECT_EQ(fresh.oneLockRulerPoint, nullptr);
    EXPECT_FALSE(fresh.twoLockRulerPoints || fresh.perspectiveFourPointData || fresh.bezierRulerHandlebars ||
                 fresh.v4SmoothingSlots || fresh.v4ModulationConfig);
    // Optional values are tested for presence, not for being true or nonzero: these settings have
    // a value even in a fresh store, unlike the point lists and configurations above.
    EXPECT_TRUE(fresh.frameEnabled && fresh.frameBoundsSize && fresh.gridStyle && fresh.pressureMapGamma &&
                fresh.frameActiveDisplayID);
    EXPECT_EQ(fresh.snapshotVersion, 1);
    // That makes 58 keys. An absent value leaves its key out rather than writing null, so the
    // number of keys tells how many values are present.
    EXPECT_EQ(fresh.toJson().size(), 71u - 13u);  // all but the 11 absent point lists and 2 configurations
    // Two captures of unchanged settings must give the same bytes, otherwise a preset would count
    // as modified without any change.
    EXPECT_EQ(PresetSnapshot::capturePresetSnapshot(settings).canonicalSnapshotData(), fresh.canonicalSnapshotData());

    auto anchor = test::rulerPoint(5, 6, RulerPoint::State::Locked);
    settings.setOneLockRulerPoint(anchor);
    settings.setGridSize(24);
    const PresetSnapshot later = PresetSnapshot::capturePresetSnapshot(settings);
    // EXPECT_EQ compares the pointers here, so an equal copy of the point would not do.
    EXPECT_EQ(later.oneLockRulerPoint, anchor);  // the store's own object
    EXPECT_EQ(later.gridSize, 24);
    EXPECT_NE(later.canonicalSnapshotData(), fresh.canonicalSnapshotData());

    // A view evaluating the capture depends on the captured settings only.
    int invalidations = 0;
    // The first function runs under tracking, where each setting it reads is noted; the second is
    // called when one of these changes. The capture itself is thrown away, as only its reads
    // matter.
    platform::ObservationTracking::track([&] { PresetSnapshot::capturePresetSnapshot(settings); },
                                         [&] { ++invalidations; });
    settings.setGridColorR(0.2);
    settings.setPowerEnabled(!settings.powerEnabled());
    settings.setV4AutoCollapse(!settings.v4AutoCollapse());
    // None of the three settings changed above may be read during a capture, not even in passing,
    // or views showing the modified state would be evaluated again for nothing.
    EXPECT_EQ(invalidations, 0);
    settings.setTiltSmoothSlider(0.125);
    EXPECT_EQ(invalidations, 1);
}

TEST_F(PresetManagerTest, ActivePresetAndLegacyActivePreset) {
    EXPECT_TRUE(manager.setLastActivePresetSnapshot(named(kA, "A")));
    ASSERT_TRUE(manager.lastActivePresetSnapshot().has_value());
    EXPECT_EQ(manager.lastActivePresetSnapshot()->title, "A");
    EXPECT_TRUE(manager.setLastActivePresetSnapshot(std::nullopt));
    EXPECT_FALSE(defaults.contains(PresetManager::lastActivePresetSnapshotKey));

    const PresetDataList legacy = {std::make_shared<PresetData>("1", test::uuid(kA), test::samplePreset()),
                                   std::make_shared<PresetData>("2", test::uuid(kB), test::samplePreset())};
    manager.saveLegacyPresets(legacy);
    manager.appendLegacyPreset(std::make_shared<PresetData>("3", test::uuid(kC), nullptr));
    ASSERT_EQ(manager.legacyPresets().size(), 3u);
    // The entry is matched by id alone: neither the title "copy" nor the object is in the list,
    // yet kC gives index 2. The object passed in is what gets stored, so reading it back gives
    // "copy" and not "3".
    manager.setLastActivePreset(std::make_shared<PresetData>("copy", test::uuid(kC), nullptr));
    EXPECT_EQ(manager.lastActivePresetIndex, 2);
    EXPECT_EQ(manager.lastActivePreset()->title, "copy");
    manager.setLastActivePreset(std::make_shared<PresetData>("other", test::uuid(kD), nullptr));
    // An id that is not in the list gives index 0, the same as the first element, so the index
    // alone does not prove a match.
    EXPECT_EQ(manager.lastActivePresetIndex, 0);
    // The 7 is a marker that no lookup in a list of three could give. Clearing the active preset
    // removes the stored value but must leave the index alone.
    manager.lastActivePresetIndex = 7;
    manager.setLastActivePreset(nullptr);
    EXPECT_FALSE(defaults.contains(PresetManager::legacyLastActivePresetKey));
    EXPECT_EQ(manager.lastActivePresetIndex, 7);
}

TEST_F(PresetManagerTest, AnEncodingFailureNeverReplacesStoredListsAndLeavesNoStaleActivePreset) {
    storeSampleList();
    ASSERT_TRUE(manager.saveFlatPresets({named(kA, "A")}));
    ASSERT_TRUE(manager.setLastActivePresetSnapshot(named(kB, "B")));
    const auto storedEntries = defaults.dataForKey(PresetManager::entriesKey);
    const auto storedFlat = defaults.dataForKey(PresetManager::flatPresetsKey);

    PresetDataSnapshot broken = named(kC, "broken");
    // JSON has no way to write NaN, so one such slider is enough to make the encoding of the whole
    // value fail.
    broken.preset.positionPullSlider = std::numeric_limits<double>::quiet_NaN();
    platform::LogCapture log;
    // The good preset D stands before the broken one. A save is all or nothing, so D must not
    // reach the store by itself.
    EXPECT_FALSE(manager.saveEntries({PresetListEntry::preset(named(kD, "D")), PresetListEntry::preset(broken)}));
    EXPECT_FALSE(manager.saveFlatPresets({broken}));
    EXPECT_FALSE(manager.setLastActivePresetSnapshot(broken));
    // One log line for each of the three saves that failed.
    EXPECT_EQ(log.count("[PresetManager]"), 3u);
    EXPECT_EQ(defaults.dataForKey(PresetManager::entriesKey), storedEntries);
    EXPECT_EQ(defaults.dataForKey(PresetManager::flatPresetsKey), storedFlat);
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "C", "D"}));
    // The active preset is no list: the one stored before is not the one now active, and goes.
    EXPECT_FALSE(defaults.objectForKey(PresetManager::lastActivePresetSnapshotKey).has_value());
    EXPECT_FALSE(manager.lastActivePresetSnapshot().has_value());
}

// A user of the oldest generation: three archived presets, of which the second has no preset and
// the third no title, and an archived active preset.
class PresetMigrationTest : public PresetManagerTest {
protected:
    // The presets go through the real archive code, so the migrations find the same kind of bytes
    // an older user would have.
    void storeLegacyUser() {
        manager.saveLegacyPresets({std::make_shared<PresetData>("Ink", test::uuid(kA), test::samplePreset()),
                                   std::make_shared<PresetData>("Empty", test::uuid(kB), nullptr),
                                   std::make_shared<PresetData>(std::nullopt, test::uuid(kC), test::samplePreset())});
        manager.setLastActivePreset(std::make_shared<PresetData>("Ink", test::uuid(kA), test::samplePreset()));
        // The bytes are kept as they were right after saving, for a comparison once the migrations
        // have run.
        legacyList = *defaults.dataForKey(PresetManager::legacyPresetsKey);
        legacyActive = *defaults.dataForKey(PresetManager::legacyLastActivePresetKey);
    }
    // Empty until storeLegacyUser has run.
    platform::PlistData legacyList, legacyActive;
};

TEST_F(PresetMigrationTest, BothMigrationsCarryALegacyUserForward) {
    storeLegacyUser();
    platform::LogCapture log;
    manager.migrateToCodable();
    manager.migrateToEntries();

    // Three presets were stored, but the second has nothing to convert and is dropped, which
    // leaves 2. The one without a title is kept and becomes "Untitled".
    EXPECT_TRUE(log.contains("[PresetManager] Migrated 2 presets from NSCoding to Codable JSON"));
    EXPECT_TRUE(log.contains("[PresetManager] Migrated 2 flat presets to PresetListEntry format"));
    const auto flat = manager.loadFlatPresets();
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[0].title, "Ink");
    EXPECT_EQ(flat[1].title, "Untitled");
    EXPECT_EQ(flat[1].id.string(), kC);
    const auto entries = manager.loadEntries();
    ASSERT_EQ(entries.size(), 2u);
    // The flat list knows no folders, so each of its presets becomes an entry at the top level.
    EXPECT_TRUE(entries[0].isPreset() && entries[1].isPreset());
    EXPECT_EQ(entries[0].id().string(), kA);
    EXPECT_EQ(entries[1].id().string(), kC);
    // The settings pass through JSON twice on their way to the entries. Converting the same sample
    // directly must give the same canonical bytes, which shows that neither step lost or rounded
    // anything.
    EXPECT_EQ(PresetSnapshot::fromLegacyPreset(*test::samplePreset()).canonicalSnapshotData(),
              entries[0].presetValue().preset.canonicalSnapshotData());

    // The active preset is found by id in the migrated list.
    ASSERT_TRUE(manager.lastActivePresetSnapshot().has_value());
    EXPECT_TRUE(manager.preset(manager.lastActivePresetSnapshot()->id).has_value());
    EXPECT_TRUE(defaults.boolForKey(PresetManager::migratedToCodableKey));
    EXPECT_TRUE(defaults.boolForKey(PresetManager::migratedToEntriesKey));
    // Nothing was deleted.
    EXPECT_EQ(*defaults.dataForKey(PresetManager::legacyPresetsKey), legacyList);
    EXPECT_EQ(*defaults.dataForKey(PresetManager::legacyLastActivePresetKey), legacyActive);
    EXPECT_TRUE(defaults.contains(PresetManager::flatPresetsKey));

    // Both run once.
    manager.saveLegacyPresets({std::make_shared<PresetData>("new", test::uuid(kD), test::samplePreset())});
    // An empty list is a valid stored state, for instance after a user deleted every preset; the
    // second migration must not fill it again from the flat list.
    ASSERT_TRUE(manager.saveEntries({}));
    // The first runs already logged their two messages, which would spoil the count below.
    log.clear();
    manager.migrateToCodable();
    manager.migrateToEntries();
    // If the first migration ran again, the flat list would now hold the single new preset instead
    // of the two carried over.
    EXPECT_EQ(manager.loadFlatPresets().size(), 2u);
    EXPECT_TRUE(manager.loadEntries().empty());
    EXPECT_EQ(log.count("Migrated"), 0u);
}

// The archive comes from a file rather than from this program's own writer, so it also shows that
// the reader copes with bytes it did not produce.
TEST_F(PresetMigrationTest, MigratesAnOlderPlatformArchive) {
    defaults.set(PresetManager::legacyPresetsKey, test::readFixture("older-preset-list.plist"));
    manager.migrateToCodable();
    manager.migrateToEntries();
    const auto entries = manager.loadEntries();
    ASSERT_EQ(entries.size(), 2u);
    // A reference into entries, so the list has to outlive it.
    const PresetDataSnapshot& ink = entries[0].presetValue();
    EXPECT_EQ(ink.title, "Old Ink");
    EXPECT_EQ(ink.id.string(), "5B6E3C1A-9F2D-4E8B-A1C7-3D2E4F5A6B7C");
    EXPECT_EQ(ink.preset.rulersToolType, RulersToolType::Circular);
    EXPECT_EQ(ink.preset.perspectiveToolType, PerspectiveToolType::PreciseAngles);
    EXPECT_TRUE(ink.preset.perspectiveEnabled);
    EXPECT_EQ(ink.preset.perspectiveMagnetSlider, 0.6);
    EXPECT_EQ(ink.preset.pressureMapType, PressureMapTransferType::Bezier);
    ASSERT_TRUE(ink.preset.circularRulerPoints.has_value());
    EXPECT_EQ(ink.preset.circularRulerPoints->size(), 2u);
    using ID = FilterAlgorithmID;
    // The archive stores switches and sliders; these slots are worked out from them during the
    // first migration and then carried through the flat list unchanged.
    EXPECT_EQ(ink.preset.v4SmoothingSlots->positionSlots,
              (std::vector<SlotAssignment>{{ID::pull, 0.3, true}, {ID::springDamper, 0.5, true}}));
    EXPECT_EQ(ink.preset.v4SmoothingSlots->pressureSlot, (SlotAssignment{ID::runningAverage, 0.8, true}));
    EXPECT_EQ(ink.preset.v4SmoothingSlots->tiltSlot, (SlotAssignment{ID::tiltAverage, 0.25, true}));
    EXPECT_EQ(entries[1].presetValue().title, "Untitled");
    EXPECT_EQ(entries[1].presetValue().preset.rulersToolType, RulersToolType::Form);
}

TEST_F(PresetMigrationTest, EdgeCasesOfTheMigrations) {
    // Every legacy element without a preset: an empty flat list, a count of 0, then nothing.
    manager.saveLegacyPresets({std::make_shared<PresetData>("x", test::uuid(kA), nullptr)});
    manager.setLastActivePreset(std::make_shared<PresetData>("x", test::uuid(kA), nullptr));
    // The archived active preset has no settings to convert. That must not replace or clear an
    // active snapshot that is already stored.
    ASSERT_TRUE(manager.setLastActivePresetSnapshot(named(kB, "kept")));
    platform::LogCapture log;
    manager.migrateToCodable();
    EXPECT_TRUE(log.contains("Migrated 0 presets"));
    // The flat list is stored even though it is empty, so its key exists and reads back as a list
    // of zero presets.
    ASSERT_TRUE(defaults.dataForKey(PresetManager::flatPresetsKey).has_value());
    EXPECT_TRUE(manager.loadFlatPresets().empty());
    EXPECT_EQ(manager.lastActivePresetSnapshot()->title, "kept");
    manager.migrateToEntries();
    // With nothing to carry over, no entry list is written and no count is logged, yet the
    // migration is marked as done and will not be tried again.
    EXPECT_FALSE(defaults.contains(PresetManager::entriesKey));
    EXPECT_EQ(log.count("flat presets"), 0u);
    EXPECT_TRUE(defaults.boolForKey(PresetManager::migratedToEntriesKey));
}

TEST_F(PresetMigrationTest, ExistingEntriesAreNeverOverwritten) {
    // The second migration waits for this marker, so it has to be set for the test to reach the
    // rule about existing entries.
    defaults.setBool(PresetManager::migratedToCodableKey, true);
    ASSERT_TRUE(manager.saveFlatPresets({named(kA, "flat")}));
    ASSERT_TRUE(manager.saveEntries({PresetListEntry::preset(named(kB, "current"))}));
    manager.migrateToEntries();
    EXPECT_EQ(titles(), (std::vector<std::string>{"current"}));
    // Finding a current list counts as finished: the marker is set although nothing was carried
    // over.
    EXPECT_TRUE(defaults.boolForKey(PresetManager::migratedToEntriesKey));

    // Already marked: a legacy list is left alone.
    storeLegacyUser();
    manager.migrateToCodable();
    // The legacy user has two presets that could be converted; a flat list of 1 shows that the
    // first migration stopped at its marker.
    EXPECT_EQ(manager.loadFlatPresets().size(), 1u);
}

// A source list that is stored but cannot be read is not carried forward, as with no list; the
// log names it and why, and it stays stored as it was.
TEST_F(PresetMigrationTest, AnUnreadableSourceListIsNamedInTheLogAndStaysStored) {
    const platform::PlistData garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    defaults.set(PresetManager::legacyPresetsKey, garbage);
    // This is well-formed JSON that fails only when the id is decoded, whereas the archive above
    // is unreadable from its first byte. Both have to be reported.
    const std::string flat = "[{\"id\": \"not a uuid\"}]";
    defaults.set(PresetManager::flatPresetsKey, platform::PlistData(flat.begin(), flat.end()));
    platform::LogCapture log;
    manager.migrateToCodable();
    EXPECT_TRUE(log.contains("[PresetManager] Gespeicherte Preset-Liste \"presets\" nicht lesbar"));
    // The marker is set although nothing could be read: trying again would meet the same bytes on
    // every launch. A save that fails is treated differently, as the retry test further down
    // shows.
    EXPECT_TRUE(defaults.boolForKey(PresetManager::migratedToCodableKey));
    manager.migrateToEntries();
    EXPECT_TRUE(log.contains("[PresetManager] Gespeicherte Preset-Liste \"presetsV2\" nicht lesbar"));
    EXPECT_TRUE(defaults.boolForKey(PresetManager::migratedToEntriesKey));
    EXPECT_FALSE(defaults.contains(PresetManager::entriesKey));
    EXPECT_EQ(defaults.dataForKey(PresetManager::legacyPresetsKey), garbage);
    EXPECT_EQ(defaults.dataForKey(PresetManager::flatPresetsKey), platform::PlistData(flat.begin(), flat.end()));
}

// A store whose flat-list save fails while `failFlatSave` is set (the archive reader refuses every
// value that could make the real save fail).
class FlakyFlatSave : public PresetManager {
public:
    using PresetManager::PresetManager;
    // Starts in the failing state; a test switches it off to let the next attempt through.
    bool failFlatSave = true;
    // migrateToCodable saves through this virtual method, so the override takes effect inside the
    // inherited migration. While the flag is set, && stops before the real save: nothing is
    // written and the caller sees false.
    bool saveFlatPresets(const std::vector<PresetDataSnapshot>& presets) override {
        return !failFlatSave && PresetManager::saveFlatPresets(presets);
    }
};

// The first migration's save fails, so its marker stays unset. The second must wait rather than
// mark itself run over the still missing flat list: when the first succeeds on a later launch, the
// second carries its result into the current list.
TEST_F(PresetMigrationTest, ARetriedFirstMigrationIsFollowedByTheSecond) {
    storeLegacyUser();
    // It works on the same defaults as the fixture's own manager, which is why titles() can read
    // the result at the end.
    FlakyFlatSave flaky(&defaults);
    flaky.migrateToCodable();
    flaky.migrateToEntries();
    EXPECT_FALSE(defaults.boolForKey(PresetManager::migratedToCodableKey));
    EXPECT_FALSE(defaults.contains(PresetManager::flatPresetsKey));
    // Had the second migration marked itself here, it would skip its work later and the two
    // presets would stay behind in the flat list.
    EXPECT_FALSE(defaults.boolForKey(PresetManager::migratedToEntriesKey));
    EXPECT_FALSE(defaults.contains(PresetManager::entriesKey));

    // The progress of the migrations is kept in the defaults, so going on with the same object is
    // as good as starting again.
    flaky.failFlatSave = false;  // the next launch
    flaky.migrateToCodable();
    flaky.migrateToEntries();
    EXPECT_TRUE(defaults.boolForKey(PresetManager::migratedToCodableKey));
    EXPECT_TRUE(defaults.boolForKey(PresetManager::migratedToEntriesKey));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Ink", "Untitled"}));
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// A save that reuses the stored text of unchanged entries stores exactly what a whole encode
// would, whatever was edited: a title, a folder, the order, a preset's settings (named), an entry
// added or removed; and a list stored by another writer (with spaces) is read and reused as well.
TEST(PresetManagerReuseTest, ReusingSavesStoreWhatAWholeEncodeWould) {
    test::TempDefaults temp;
    auto& defaults = platform::UserDefaults::standard();
    PresetManager manager{&defaults};
    // This manager never saves, so what it reads comes from the stored value and not from anything
    // the saving manager remembers.
    PresetManager reference{&defaults};
    auto snapshot = test::fullSnapshot();
    std::vector<PresetListEntry> list;
    // The presets get indexes 0 to 3 and the folder added below gets index 4; the edits address
    // them by these numbers.
    for (int i = 0; i < 4; ++i)
        list.push_back(PresetListEntry::preset({platform::Uuid::random(), "P" + std::to_string(i), snapshot}));
    PresetGroup folder;
    folder.id = platform::Uuid::random();
    folder.name = "Folder";
    folder.presets.push_back({platform::Uuid::random(), "In", snapshot});
    list.push_back(PresetListEntry::group(folder));
    // Holds the first two entries as they are before any edit, so "P0" and "P1", with blanks and a
    // line break that the canonical form would not have. It is stored only after all the edits.
    const std::string spaced = " [ " + platform::encodeJsonCanonical(list[0].toJson()) + " ,\n" +
                               platform::encodeJsonCanonical(list[1].toJson()) + " ] ";
    // The yardstick for the reusing saves: the whole list encoded from scratch, with no stored
    // text involved.
    const auto wholeEncode = [&](const std::vector<PresetListEntry>& entries) {
        const auto text = platform::encodeJsonCanonical(PresetListEntry::listToJson(entries));
        return platform::PlistData(text.begin(), text.end());
    };
    ASSERT_TRUE(manager.saveEntries(list));

    // The edits build on each other, as they all change the same list. Removing index 1 moves the
    // folder from 4 to 3, so the edits that use index 4 have to come first.
    const struct {
        const char* edit;
        // Returns the ids of the presets whose settings were changed. These must be named to the
        // save; changes of titles, folder flags, order and membership are not named and have to be
        // noticed by it.
        std::function<std::vector<platform::Uuid>(std::vector<PresetListEntry>&)> apply;
    } edits[] = {
        {"a title", [](auto& l) { l[1].presetValue().title = "Renamed"; return std::vector<platform::Uuid>{}; }},
        {"a folder closed", [](auto& l) { l[4].groupValue().collapsed = true; return std::vector<platform::Uuid>{}; }},
        {"a member's title", [](auto& l) { l[4].groupValue().presets[0].title = "x"; return std::vector<platform::Uuid>{}; }},
        {"the order", [](auto& l) { std::swap(l[0], l[3]); return std::vector<platform::Uuid>{}; }},
        {"a preset's settings",
         [](auto& l) {
             l[2].presetValue().preset.positionPullSlider = 0.125;
             // Without this id the stored text of the entry could be reused, and the old slider
             // value would stay in it.
             return std::vector<platform::Uuid>{l[2].id()};
         }},
        {"a member's settings",
         [](auto& l) {
             l[4].groupValue().presets[0].preset.tiltSmoothSlider = 0.5;
             // The preset inside the folder is named by its own id, not by that of the folder.
             return std::vector<platform::Uuid>{l[4].groupValue().presets[0].id};
         }},
        {"one removed", [](auto& l) { l.erase(l.begin() + 1); return std::vector<platform::Uuid>{}; }},
        {"one added",
         [&](auto& l) {
             l.push_back(PresetListEntry::preset({platform::Uuid::random(), "New", snapshot}));
             return std::vector<platform::Uuid>{};
         }},
    };
    for (const auto& e : edits) {
        const auto changed = e.apply(list);
        ASSERT_TRUE(manager.saveEntriesReusing(list, changed)) << e.edit;
        // Bytes are compared, not decoded lists, so reused and newly encoded pieces must also join
        // up exactly, commas and brackets included.
        EXPECT_EQ(defaults.dataForKey(PresetManager::entriesKey), wholeEncode(list)) << e.edit;
        EXPECT_EQ(reference.loadEntries().size(), list.size()) << e.edit;
    }

    // Written by another writer: read, and its entries' own texts reused where unchanged.
    defaults.set(PresetManager::entriesKey, platform::PlistData(spaced.begin(), spaced.end()));
    auto two = manager.loadEntries();
    ASSERT_EQ(two.size(), 2u);
    two[1].presetValue().title = "Changed";
    // Nothing is named, since only a title changed. The other entry's text is taken from a value
    // this program did not write.
    ASSERT_TRUE(manager.saveEntriesReusing(two, {}));
    const auto back = reference.loadEntries();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].presetValue().title, "P0");
    EXPECT_EQ(back[1].presetValue().title, "Changed");
    // The untouched entry must still carry its full settings after its text was cut out of the
    // spaced list.
    EXPECT_EQ(back[0].presetValue().preset.canonicalSnapshotData(), snapshot.canonicalSnapshotData());

    // Ids may repeat (a file imported twice, another writer): each entry keeps its own text, even
    // where two share an id and a title but not their settings.
    auto other = snapshot;
    // The only difference between the twins. A lookup by id and title would find them equal and
    // could store 0.875 twice or not at all.
    other.positionPullSlider = 0.875;
    const std::vector<PresetListEntry> twins = {PresetListEntry::preset({test::uuid(kA), "Twin", snapshot}),
                                                PresetListEntry::preset({test::uuid(kA), "Twin", other})};
    ASSERT_TRUE(manager.saveEntries(twins));
    auto loaded = manager.loadEntries();
    loaded.push_back(PresetListEntry::preset({platform::Uuid::random(), "Third", snapshot}));
    // The twins were loaded and not changed, so their texts can be reused, but each has to get its
    // own. Only "Third" is new.
    ASSERT_TRUE(manager.saveEntriesReusing(loaded, {}));
    EXPECT_EQ(defaults.dataForKey(PresetManager::entriesKey), wholeEncode(loaded));
    // Now the id and title of "Third" are stored once but appear twice in the list, with different
    // settings. The new entry must be encoded afresh instead of taking the text of the first.
    loaded.push_back(PresetListEntry::preset({loaded.back().id(), "Third", other}));
    ASSERT_TRUE(manager.saveEntriesReusing(loaded, {}));
    EXPECT_EQ(defaults.dataForKey(PresetManager::entriesKey), wholeEncode(loaded)) << "a twin added to one stored once";
}

}  // namespace
}  // namespace nw

namespace nw {
namespace {

// The older list is decoded once per change of its stored value and the decoded list is shared
// by the stores over the same defaults: whatever writes the value, every store reads what is
// stored now, never a list it or another store decoded earlier.
TEST_F(PresetManagerTest, TheOlderListReadShowsEveryWritersChange) {
    // Each call makes new ids, so the lists are told apart by their titles alone.
    auto list = [](std::vector<const char*> titles) {
        PresetDataList out;
        for (const char* t : titles) out.push_back(std::make_shared<PresetData>(t, Uuid::random(), test::samplePreset()));
        return out;
    };
    auto titlesOf = [](const PresetDataList& presets) {
        std::vector<std::string> out;
        for (const auto& p : presets) out.push_back(p->title.value_or(""));
        return out;
    };
    // Created before the first save, so neither store begins with the other's list in hand.
    PresetManager other(&defaults);  // the bar's own store beside the popover's
    ASSERT_TRUE(manager.saveLegacyPresets(list({"one", "two"})));
    // The rows run in order and build on each other: the appended "d" follows the "a", "b", "c" of
    // the row before it.
    const struct {
        const char* writer;
        std::function<void()> write;
        std::vector<std::string> read;
    } cases[] = {
        {"the other store", [&] { ASSERT_TRUE(other.saveLegacyPresets(list({"a", "b", "c"}))); }, {"a", "b", "c"}},
        {"the other store, appending", [&] { ASSERT_TRUE(other.appendLegacyPreset(list({"d"})[0])); }, {"a", "b", "c", "d"}},
        {"the defaults directly (an import, a defaults tool)",
         [&] { defaults.set(PresetManager::legacyPresetsKey, archivePresetList(list({"x"}))); }, {"x"}},
        {"the defaults, a value that is no list", [&] { defaults.set(PresetManager::legacyPresetsKey, platform::PlistData{'n', 'o'}); }, {}},
        {"this store", [&] { ASSERT_TRUE(manager.saveLegacyPresets(list({"y", "z"}))); }, {"y", "z"}},
        {"the defaults, removed", [&] { defaults.removeObjectForKey(PresetManager::legacyPresetsKey); }, {}},
        {"the defaults, read again from the file", [&] {
             ASSERT_TRUE(manager.saveLegacyPresets(list({"saved"})));
             // Brings "saved" to the file. The next line changes only the value in memory, and the
             // reset drops that, so the stores have to read "saved" again and not the "unsaved"
             // they may have been told about.
             platform::UserDefaults::synchronizeAll();
             defaults.set(PresetManager::legacyPresetsKey, archivePresetList(list({"unsaved"})));
             platform::UserDefaults::resetForTesting();
         }, {"saved"}},
    };
    for (const auto& c : cases) {
        (void)manager.legacyPresetList();  // both stores hold a decoded list before the write
        (void)other.legacyPresetList();
        // Both stores decoded the old value just above, so a store that trusted its earlier result
        // would now show the wrong titles.
        c.write();
        EXPECT_EQ(titlesOf(manager.legacyPresets()), c.read) << c.writer;
        EXPECT_EQ(titlesOf(other.legacyPresets()), c.read) << c.writer;
        // A store made after the write has decoded nothing itself, so it shows whether the list
        // shared between stores is up to date.
        EXPECT_EQ(titlesOf(PresetManager(&defaults).legacyPresets()), c.read) << c.writer;
    }
}

// The older list is stored by editing the stored archive: a change archives only the presets it
// adds. Whatever the order of changes, by either of two stores over the same defaults, what is
// stored reads back as the list saved, object for object, as its whole archive would.
TEST_F(PresetManagerTest, ChangesOfTheOlderListReadBackAsTheListSaved) {
    PresetManager other(&defaults);
    // The list that should be stored at each point; each step changes it first and then compares
    // the store with it.
    PresetDataList current;
    for (int i = 0; i < 40; ++i)
        current.push_back(std::make_shared<PresetData>("P" + std::to_string(i), Uuid::random(), test::samplePreset()));
    ASSERT_TRUE(manager.saveLegacyPresets(current));
    // Reads the stored bytes directly, past any list a manager has decoded. The stored archive may
    // be laid out differently from a whole one, so both lists are archived anew and those bytes
    // are compared, which covers each object and its order.
    auto expectStored = [&](const std::string& step) {
        const auto data = defaults.dataForKey(PresetManager::legacyPresetsKey);
        ASSERT_TRUE(data) << step;
        std::string error;
        const auto read = unarchivePresetList(*data, &error);
        ASSERT_TRUE(read) << step << ": " << error;
        EXPECT_EQ(archivePresetList(*read), archivePresetList(current)) << step;
    };
    // The first change is an edit: the stored bytes are not those of the whole archive.
    current.erase(current.begin() + 5);
    ASSERT_TRUE(manager.saveLegacyPresets(current));
    expectStored("remove");
    // Guards the test itself: if the save had written the whole archive, the bytes would be equal
    // and the steps below would never exercise an edit.
    EXPECT_NE(*defaults.dataForKey(PresetManager::legacyPresetsKey), archivePresetList(current));

    // A fixed start value gives the same sequence of steps on each run, so a failing step can be
    // repeated.
    std::uint32_t seed = 7;
    auto random = [&](std::size_t n) {
        // Unsigned arithmetic wraps around, as intended for such a generator. The low 8 bits are
        // shifted away because they vary the least. From the seed 7 the first result is
        // 1025555898, which gives 4006077 after the shift and 2 for n = 5, so step 0 is a rename.
        seed = seed * 1664525u + 1013904223u;
        return n == 0 ? 0 : std::size_t(seed >> 8) % n;
    };
    for (int step = 0; step < 120; ++step) {
        // Steps 3, 10, 17 and so on go through the second store, so edits also start from an
        // archive that the other store wrote last.
        PresetManager& store = step % 7 == 3 ? other : manager;
        // Read again at each step through the store that will save, so it must see what the other
        // store did before.
        current = store.legacyPresets();
        std::string what;
        switch (random(5)) {
        case 0:
            what = "add";
            current.push_back(std::make_shared<PresetData>("New " + std::to_string(step), Uuid::random(), test::samplePreset()));
            break;
        case 1:
            // This continue moves on to the next step without saving; a list of one is left alone,
            // so removing never empties it.
            if (current.size() < 2) continue;
            what = "remove";
            current.erase(current.begin() + std::ptrdiff_t(random(current.size())));
            break;
        case 2: {
            if (current.empty()) continue;
            what = "rename";
            auto& entry = current[random(current.size())];
            // A new object with a new id takes the place of the old one, but both titles share the
            // same preset object. The stored list must drop the old entry without losing the
            // preset that the new one still uses.
            entry = std::make_shared<PresetData>("Renamed " + std::to_string(step), Uuid::random(), entry->preset);
            break;
        }
        case 3: {
            if (current.empty()) continue;
            what = "move";
            const std::size_t from = random(current.size());
            // The copied pointer keeps the object alive while it is out of the list, and the same
            // object goes back in.
            auto moving = current[from];
            current.erase(current.begin() + std::ptrdiff_t(from));
            // The size is taken after the removal. With 10 presets 9 remain, and there are 10
            // places to insert at, the end included.
            current.insert(current.begin() + std::ptrdiff_t(random(current.size() + 1)), moving);
            break;
        }
        default:
            what = "append through the bar";
            // This path adds the preset without being given the whole list, so the expected list
            // is read back from the store and then checked against the stored bytes.
            ASSERT_TRUE(store.appendLegacyPreset(
                std::make_shared<PresetData>("Bar " + std::to_string(step), Uuid::random(), test::samplePreset())));
            current = store.legacyPresets();
            expectStored(what + " " + std::to_string(step));
            // The append has already saved, so the save after the switch must not run and cover up
            // a mistake in it.
            continue;
        }
        ASSERT_TRUE(store.saveLegacyPresets(current)) << what;
        expectStored(what + " " + std::to_string(step));
        // A manager that has just been created must find the same number of presets as the store
        // that made the change.
        ASSERT_EQ(PresetManager(&defaults).legacyPresets().size(), current.size());
        ASSERT_NO_FATAL_FAILURE();
    }
    // Edits leave what the list no longer holds behind; the archive is written whole again before
    // that grows past half of it.
    EXPECT_LE(defaults.dataForKey(PresetManager::legacyPresetsKey)->size(),
              archivePresetList(current).size() * 2 + 64 * 1024);
}

}  // namespace
}  // namespace nw
