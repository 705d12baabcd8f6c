// The presets popover's rows over the stored preset list: folders flatten into their place, every
// change is stored at once and keeps the folders, and changes that make no sense change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/PresetListRows.h"
#include "platform/UserDefaults.h"
#include "presets/Preset.h"
#include "presets/PresetManager.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Uuid;

// Every call draws a fresh random id, so presets with equal titles stay distinct and seeding the
// same spec twice gives different ids.
PresetDataSnapshot preset(const std::string& title) {
    PresetDataSnapshot p;
    p.id = Uuid::random();
    p.title = title;
    return p;
}

// "A" is a preset, "F:BC" a folder F holding B and C.
std::vector<PresetListEntry> entriesOf(const std::vector<std::string>& spec) {
    std::vector<PresetListEntry> entries;
    for (const auto& item : spec) {
        // The length check comes first so that a one-letter item is never indexed past its text. A
        // colon in second place marks a folder, so "F:" alone gives an empty one.
        if (item.size() > 1 && item[1] == ':') {
            PresetGroup group;
            group.id = Uuid::random();
            group.name = item.substr(0, 1);
            // Each character after the colon becomes its own preset, so titles inside a seeded
            // folder are one letter long.
            for (char c : item.substr(2)) group.presets.push_back(preset(std::string(1, c)));
            entries.push_back(PresetListEntry::group(group));
        } else {
            entries.push_back(PresetListEntry::preset(preset(item)));
        }
    }
    return entries;
}

// The stored list in the same notation.
std::vector<std::string> specOf(const std::vector<PresetListEntry>& entries) {
    // Ids are dropped here, so equal specs prove titles, order and folders but not identity; tests
    // that care about identity compare ids themselves.
    std::vector<std::string> spec;
    for (const auto& e : entries) {
        if (e.isPreset()) {
            spec.push_back(e.presetValue().title);
            continue;
        }
        // Member titles run together without a separator: B and Ink in folder F read "F:BInk".
        std::string item = e.groupValue().name + ":";
        for (const auto& p : e.groupValue().presets) item += p.title;
        spec.push_back(item);
    }
    return spec;
}

class PresetListRowsTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so temp is in place before store
    // takes the standard defaults, and store exists before rows is built on it.
    test::TempDefaults temp;
    PresetManager store{&platform::UserDefaults::standard()};
    PresetListRows rows{store};
    void seed(const std::vector<std::string>& spec) { ASSERT_TRUE(store.saveEntries(entriesOf(spec))); }
    // Reads back through the store instead of rows, so a change counts only once it can be loaded
    // from there.
    std::vector<std::string> stored() const { return specOf(store.loadEntries()); }
};

TEST_F(PresetListRowsTest, RowsAreThePresetsInListOrderWithFoldersInTheirPlace) {
    seed({"A", "F:BC", "D"});
    ASSERT_EQ(rows.count(), 4u);
    const auto records = rows.records();
    std::string titles;
    for (const auto& r : records) titles += r->title.value_or("?");
    EXPECT_EQ(titles, "ABCD");
    const auto all = store.allPresets();
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(records[i]->identifier, all[i].id) << i;
        EXPECT_TRUE(records[i]->preset) << "every row carries its settings";
    }
    // The folder takes no row of its own: A is row 0, B 1, C 2 and D 3, which makes 4 the first
    // row without a record.
    EXPECT_EQ(rows.rowOf(all[2].id), 2u);
    EXPECT_FALSE(rows.rowOf(Uuid::random()));
    EXPECT_EQ(rows.record(4), nullptr);
}

struct MoveCase {
    const char* name;
    std::vector<std::string> list;
    // from is a row, but to is a gap counted before the row is taken out: gap n lies above row n,
    // and a gap equal to the row count is the end of the list.
    std::size_t from, to;
    std::vector<std::string> expected;
};

// The preset after the gap decides the folder. In A, F:BC, D, gap 1 lies before B, so D moved
// there joins F; gap 4 has no preset after it, so B moved there lands at the top level.
TEST_F(PresetListRowsTest, AMovedRowLandsBeforeThePresetAfterTheGap) {
    const MoveCase cases[] = {
        {"A onto the gap above C", {"A", "B", "C"}, 0, 2, {"B", "A", "C"}},
        {"A below C", {"A", "B", "C"}, 0, 3, {"B", "C", "A"}},
        {"C above A", {"A", "B", "C"}, 2, 0, {"C", "A", "B"}},
        {"B above itself", {"A", "B", "C"}, 1, 1, {"A", "B", "C"}},
        {"B just below itself", {"A", "B", "C"}, 1, 2, {"A", "B", "C"}},
        {"into a folder, before its member", {"A", "F:BC", "D"}, 0, 2, {"F:BAC", "D"}},
        {"out of a folder to the top", {"A", "F:BC", "D"}, 1, 0, {"B", "A", "F:C", "D"}},
        {"out of a folder to the end", {"A", "F:BC", "D"}, 1, 4, {"A", "F:C", "D", "B"}},
        {"within a folder", {"A", "F:BC", "D"}, 2, 1, {"A", "F:CB", "D"}},
        {"before a folder's first member", {"A", "F:BC", "D"}, 3, 1, {"A", "F:DBC"}},
    };
    for (const auto& c : cases) {
        seed(c.list);
        // Success is expected even for the two cases that leave the order as it was.
        EXPECT_TRUE(rows.move(c.from, c.to)) << c.name;
        EXPECT_EQ(stored(), c.expected) << c.name;
    }
}

TEST_F(PresetListRowsTest, RenameAndRemoveReachPresetsInsideFolders) {
    seed({"A", "F:BC", "D"});
    const auto idOfC = store.allPresets()[2].id;
    ASSERT_TRUE(rows.rename(2, "Ink"));
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "F:BInk", "D"}));
    EXPECT_EQ(store.allPresets()[2].id, idOfC) << "a new title keeps the preset's identity";
    ASSERT_TRUE(rows.remove(1));
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "F:Ink", "D"}));
    // Rows renumber after each removal: with B gone, A is still row 0 and Ink has moved up to row
    // 1.
    ASSERT_TRUE(rows.remove(0));
    EXPECT_EQ(stored(), (std::vector<std::string>{"F:Ink", "D"}));
}

TEST_F(PresetListRowsTest, ChangesOutsideTheListChangeNothing) {
    seed({"A", "B"});
    EXPECT_FALSE(rows.rename(2, "x"));
    EXPECT_FALSE(rows.remove(2));
    EXPECT_FALSE(rows.move(2, 0));
    // With two presets the gaps run from 0 to 2, so 3 is the first one refused, while 2 is the
    // first row refused.
    EXPECT_FALSE(rows.move(0, 3));
    EXPECT_FALSE(rows.setActive(2));
    EXPECT_FALSE(rows.append(PresetData("no settings", Uuid::random(), nullptr)));
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PresetListRowsTest, ReplacingTakesTheRecordsWithSettingsAndDropsTheFolders) {
    seed({"A", "F:BC"});
    // Borrows real settings from a seeded row, since a record whose settings are null is not
    // stored.
    const auto legacy = rows.record(0)->preset;
    const Uuid kept = Uuid::random();
    ASSERT_TRUE(rows.replaceAll({std::make_shared<PresetData>("X", kept, legacy),
                                 std::make_shared<PresetData>("empty", Uuid::random(), nullptr),
                                 std::make_shared<PresetData>(std::nullopt, Uuid::random(), legacy)}));
    // The record without settings is skipped, and the one without a title is stored with an empty
    // title.
    EXPECT_EQ(stored(), (std::vector<std::string>{"X", ""}));
    EXPECT_EQ(store.allPresets()[0].id, kept);
}

TEST_F(PresetListRowsTest, TheActiveRowIsTheBrowsersActivePresetInBothStoredForms) {
    seed({"A", "F:B"});
    EXPECT_FALSE(rows.activeID());
    // Row 1 is B, inside the folder, so this also covers activating a folder member.
    ASSERT_TRUE(rows.setActive(1));
    const auto b = store.allPresets()[1];
    EXPECT_EQ(rows.activeID(), b.id);
    ASSERT_TRUE(store.lastActivePreset());
    EXPECT_EQ(store.lastActivePreset()->identifier, b.id) << "the older key names it too";
    EXPECT_FALSE(store.activePresetBaseline()) << "nothing was applied";
}

}  // namespace
}  // namespace nw
