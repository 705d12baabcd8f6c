/*
 * Archived shortcut records are stored under old defaults keys, the migration is run, and the
 * resulting combinations, log lines and completion flag are checked. The helpers build each record
 * with the platform's keyed archiver and wrap the bytes as property-list data, the form in which
 * the migration reads them. The fixture's shortcut component and the migration work on the same
 * standard UserDefaults, so what one writes the other sees. A finished migration sets its flag and
 * does not run again while the flag is there, so a test that needs another run must remove it
 * first.
 */
#include "preferences/LegacyShortcutMigration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/Shortcuts.h"
#include "preferences/DefaultShortcuts.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::KeyCombination;
using platform::PropertyList;

// The older version's record, as its shortcut library archived it. Either integer may be left out,
// or written as text in its place.
struct OldShortcut {
    // An empty optional leaves its key out of the archive. The number and the text of a pair go
    // under the same archive key, so a record should fill at most one of the two.
    std::optional<std::int64_t> keyCode, modifierFlags;
    std::optional<std::string> keyCodeText, modifierFlagsText;
};

PropertyList archive(const platform::ArchiveValue& root) {
    static const bool registered = [] {
        // The name given here, not the C++ type's own, is what the archive carries as the class.
        // The decoding function reads no fields, because these tests only write the record.
        platform::ArchiveClassRegistry::shared().add<OldShortcut>(
            "MASShortcut",
            [](const OldShortcut& s, platform::KeyedArchiver& c) {
                if (s.keyCode) c.encodeInt(*s.keyCode, "KeyCode");
                if (s.modifierFlags) c.encodeInt(*s.modifierFlags, "ModifierFlags");
                // For example {nullopt, 0x100000, "4", nullopt} writes ModifierFlags as an integer
                // and KeyCode as the string "4".
                if (s.keyCodeText) c.encodeString(*s.keyCodeText, "KeyCode");
                if (s.modifierFlagsText) c.encodeString(*s.modifierFlagsText, "ModifierFlags");
            },
            [](platform::KeyedUnarchiver&) { return std::make_shared<OldShortcut>(); });
        return true;
    }();
    (void)registered;
    const auto result = platform::KeyedArchiver::archivedData(root);
    EXPECT_TRUE(result) << result.error;
    return PropertyList::data(*result.data);
}

PropertyList oldShortcut(std::optional<std::int64_t> keyCode, std::optional<std::int64_t> flags) {
    return archive(platform::ArchiveValue(std::make_shared<OldShortcut>(OldShortcut{keyCode, flags, {}, {}})));
}

// For records that need text in place of a number, which the overload with two numbers cannot
// express.
PropertyList oldShortcut(OldShortcut record) {
    return archive(platform::ArchiveValue(std::make_shared<OldShortcut>(std::move(record))));
}

// The same record, its class named otherwise in the archive.
PropertyList oldShortcutOfClass(const std::string& className, std::int64_t keyCode, std::int64_t flags) {
    (void)archive(platform::ArchiveValue(std::make_shared<OldShortcut>(OldShortcut{})));  // registers the class
    // XML keeps the class name as plain text that can be replaced. In a binary property list a
    // string carries its length, so a name of another length could not simply be swapped in.
    const auto result = platform::KeyedArchiver::archivedData(
        platform::ArchiveValue(std::make_shared<OldShortcut>(OldShortcut{keyCode, flags, {}, {}})), platform::PlistFormat::Xml);
    EXPECT_TRUE(result) << result.error;
    std::string xml(result.data->begin(), result.data->end());
    const std::string from = "<string>MASShortcut</string>";
    const std::string to = "<string>" + className + "</string>";
    std::size_t renamed = 0;
    // The search resumes behind the inserted text. One case renames MASShortcut to itself, and
    // searching again from the same place would then find it forever.
    for (auto at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()), ++renamed)
        xml.replace(at, from.size(), to);
    // If the archive spelled the class in some other way, nothing would be renamed and the cases
    // with a foreign class name would test the wrong record.
    EXPECT_GT(renamed, 0u) << xml;
    return PropertyList::data(std::vector<std::uint8_t>(xml.begin(), xml.end()));
}

class LegacyShortcutMigrationTest : public ::testing::Test {
protected:
    // Joins all captured messages, one per line, so a test can search for part of a message and
    // print the whole log when a check fails.
    std::string logged() const {
        std::string all;
        for (const auto& r : capture.records()) all += r.message + "\n";
        return all;
    }

    // Members are built in this order: the temporary defaults must be in place before the shortcut
    // component is constructed on the standard defaults. They are also the last to be destroyed.
    test::TempDefaults temp;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    platform::EventSystem events;
    platform::Shortcuts shortcuts{events, defaults};
    platform::LogCapture capture;
};

// Keys that are absent are not counted as skipped, so both totals are 0 and the summary is the
// only line written.
TEST_F(LegacyShortcutMigrationTest, AnEmptyDomainOnlySetsTheFlag) {
    migrateLegacyShortcutsIfNeeded(defaults, shortcuts);
    EXPECT_TRUE(defaults.boolForKey(kShortcutMigrationCompletedKey));
    EXPECT_TRUE(capture.contains("[ShortcutMigration] Complete. Migrated: 0, Skipped: 0."));
    EXPECT_EQ(capture.count("[ShortcutMigration]"), 1u);
    EXPECT_FALSE(shortcuts.hasCombination("togglePower"));
}

TEST_F(LegacyShortcutMigrationTest, ValidRecordsMigrateTheRestAreSkippedAndTheOldKeysStay) {
    // This is one key of 50 characters, not two keys with a comma lost between them. The length
    // check guards against somebody splitting it.
    const std::string bendyKey = "shortcutToggleLinearRulerkShortcutToggleBendyRuler";
    ASSERT_EQ(bendyKey.size(), 50u);
    const struct {
        const char* key;
        PropertyList value;
    } records[] = {
        {"shortCutTogglePower", oldShortcut(35, 0x120000)},                   // P with Shift + Command
        {"shortcutToggleLinearRulerkShortcutToggleBendyRuler", oldShortcut(11, 0x100000)},
        {"shortcutToggleBendyRuler", oldShortcut(12, 0x100000)},              // not a key of the table
        {"shortCutPresetsUp", oldShortcut(4, -1)},                            // negative flags
        {"shortCutPresetsDown", archive(platform::ArchiveValue("MASShortcut"))},  // a string, not a shortcut
        {"shortcutToggleInstantRuler", oldShortcut(-1, 0x100000)},            // no key set
        {"shortcutToggleCircularRuler", oldShortcut(4, std::nullopt)},         // flags missing
        {"shortCutToggleHiding", PropertyList::data(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'})},
        {"shortcutTogglePreciseAngles", PropertyList("not data")},            // ignored, not counted
        {"shortcutToggleVanishingpoint1", oldShortcut(49, 0)},                // plain Space: would stop typing
        // Text where a number belongs: read as 0 it would be Command + A, or H with no modifier.
        {"shortcutToggleVanishingpoint2", oldShortcut(OldShortcut{std::nullopt, 0x100000, "4", std::nullopt})},
        {"shortcutToggleVanishingpoint3", oldShortcut(OldShortcut{4, std::nullopt, std::nullopt, "1179648"})},
    };
    // All records are in place before the single run, so the two totals at the end cover the whole
    // table.
    for (const auto& r : records) defaults.set(r.key, r.value);
    // A default the start-up installed earlier is replaced by the migrated combination.
    shortcuts.setCombination("toggleHiding", 4, 0x1C0000);

    migrateLegacyShortcutsIfNeeded(defaults, shortcuts);

    EXPECT_EQ(shortcuts.combination("togglePower"), (KeyCombination{35, 0x120000}));
    EXPECT_EQ(shortcuts.combination("toggleBendyRuler"), (KeyCombination{11, 0x100000}));
    for (const char* untouched : {"presetUp", "presetDown", "toggleInstantRuler", "toggleCircularRuler",
                                  "togglePreciseAngles", "toggleVanishingPoint1", "toggleVanishingPoint2",
                                  "toggleVanishingPoint3"})
        EXPECT_FALSE(shortcuts.hasCombination(untouched)) << untouched;
    // The old record for this name cannot be unarchived, and a record that fails must not clear
    // the combination the name already has.
    EXPECT_EQ(shortcuts.combination("toggleHiding"), (KeyCombination{4, 0x1C0000}));  // not an archive: kept

    const auto log = logged();
    // The log prints the modifiers in decimal: 0x120000 is 1048576 + 131072 = 1179648.
    EXPECT_NE(log.find("[ShortcutMigration] Migrated 'shortCutTogglePower' → '" +
                       platform::Shortcuts::defaultsKey("togglePower") + "' (keyCode=35, modifiers=1179648)"),
              std::string::npos)
        << log;
    // Bytes that are no archive at all get this message, followed by the error's own text. An
    // archive that can be read but holds no usable shortcut gets the "Could not decode" line
    // instead.
    EXPECT_NE(log.find("[ShortcutMigration] Failed to unarchive data for key 'shortCutToggleHiding': "), std::string::npos);
    for (const char* key : {"shortCutPresetsUp", "shortCutPresetsDown", "shortcutToggleCircularRuler",
                            "shortcutToggleVanishingpoint2", "shortcutToggleVanishingpoint3"})
        EXPECT_NE(log.find(std::string("[ShortcutMigration] Could not decode LegacyShortcut for key '") + key +
                           "' — skipping."),
                  std::string::npos)
            << key;
    EXPECT_NE(log.find("[ShortcutMigration] keyCode == -1 (not set) for key 'shortcutToggleInstantRuler' — skipping."),
              std::string::npos);
    EXPECT_NE(log.find("[ShortcutMigration] Combination for key 'shortcutToggleVanishingpoint1' was refused — skipping."),
              std::string::npos)
        << log;
    // Of the twelve records two migrate and eight are skipped. The other two are not counted: the
    // key that is not in the table, and the value that is not data.
    EXPECT_NE(log.find("[ShortcutMigration] Complete. Migrated: 2, Skipped: 8."), std::string::npos) << log;

    // Migrated or not, each old value must still be there unchanged, since the migration only
    // reads the old keys.
    for (const auto& r : records) EXPECT_EQ(defaults.objectForKey(r.key), r.value) << r.key;
    EXPECT_TRUE(defaults.boolForKey(kShortcutMigrationCompletedKey));

    // The start-up's defaults then leave the migrated power shortcut alone.
    installDefaultShortcuts(defaults, shortcuts);
    EXPECT_EQ(shortcuts.combination("togglePower"), (KeyCombination{35, 0x120000}));

    // A second start does nothing and says nothing.
    capture.clear();
    // A valid record takes the place of the refused one, so the completion flag alone keeps
    // presetUp without a combination.
    defaults.set("shortCutPresetsUp", oldShortcut(5, 0x100000));
    migrateLegacyShortcutsIfNeeded(defaults, shortcuts);
    EXPECT_EQ(capture.count("[ShortcutMigration]"), 0u);
    EXPECT_FALSE(shortcuts.hasCombination("presetUp"));
}

// Two older records with one combination: the first row takes it, the later is skipped with its
// reason, and one release runs one action.
TEST_F(LegacyShortcutMigrationTest, ACombinationTwoOlderRecordsShareGoesToTheFirstRowOnly) {
    constexpr std::int64_t kCtrlAlt = 0x40000 | 0x80000;
    defaults.set("shortCutPresetsUp", oldShortcut(35, kCtrlAlt));
    defaults.set("shortCutPresetsDown", oldShortcut(35, kCtrlAlt));
    // The value is 0xC0100. It differs from 0xC0000 in the stored bits but counts as the same
    // combination, so it must be refused as well.
    defaults.set("shortcutToggleLinearRuler", oldShortcut(35, kCtrlAlt | 0x100));  // a side bit: the same
    migrateLegacyShortcutsIfNeeded(defaults, shortcuts);

    EXPECT_EQ(shortcuts.combination("presetUp"), (KeyCombination{35, kCtrlAlt}));
    EXPECT_FALSE(shortcuts.hasCombination("presetDown"));
    EXPECT_FALSE(shortcuts.hasCombination("toggleLinearRuler"));
    // Looks in the defaults as well as in the component: a refused combination must not be stored,
    // or a later start could load it.
    EXPECT_FALSE(defaults.contains(platform::Shortcuts::defaultsKey("presetDown")));
    const auto log = logged();
    for (const char* key : {"shortCutPresetsDown", "shortcutToggleLinearRuler"})
        EXPECT_NE(log.find(std::string("[ShortcutMigration] Combination for key '") + key + "' was refused — skipping."),
                  std::string::npos)
            << log;
    EXPECT_NE(log.find("[ShortcutMigration] Complete. Migrated: 1, Skipped: 2."), std::string::npos) << log;

    // presetDown gets its handler before presetUp, so the order of registration cannot be what
    // makes presetUp run.
    int up = 0, down = 0, ruler = 0;
    shortcuts.onKeyUp("presetDown", [&] { ++down; });
    shortcuts.onKeyUp("presetUp", [&] { ++up; });
    shortcuts.onKeyUp("toggleLinearRuler", [&] { ++ruler; });
    EXPECT_TRUE(shortcuts.handleKeyEvent(platform::Event::keyEvent(35, true, kCtrlAlt)));
    EXPECT_TRUE(shortcuts.handleKeyEvent(platform::Event::keyEvent(35, false, kCtrlAlt)));
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down + ruler, 0) << "one release ran more than one action";
}

// Only a record archived by the older version's shortcut class is carried over; the same fields
// under any other class name (this program's own name for the record among them) are not.
TEST_F(LegacyShortcutMigrationTest, OnlyTheOlderShortcutClassIsDecoded) {
    const struct {
        const char* className;
        bool migrates;
    } cases[] = {
        {"MASShortcut", true},
        {"LegacyShortcut", false},
        {"masshortcut", false},
        {"NSObject", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        // Each case must start afresh. With the flag still set the migration would return at once,
        // a combination left by the first case would fail the next, and old log lines could
        // satisfy the checks below.
        defaults.removeObjectForKey(kShortcutMigrationCompletedKey);
        shortcuts.clear("togglePower");
        capture.clear();
        defaults.set("shortCutTogglePower", oldShortcutOfClass(c.className, 4, 0x1A0000));

        migrateLegacyShortcutsIfNeeded(defaults, shortcuts);

        if (c.migrates) {
            EXPECT_EQ(shortcuts.combination("togglePower"), (KeyCombination{4, 0x1A0000}));
            EXPECT_TRUE(capture.contains("[ShortcutMigration] Complete. Migrated: 1, Skipped: 0."));
        } else {
            // A foreign class name makes the record undecodable, so it counts as skipped and does
            // not go unmentioned.
            EXPECT_FALSE(shortcuts.hasCombination("togglePower"));
            EXPECT_TRUE(capture.contains(
                "[ShortcutMigration] Could not decode LegacyShortcut for key 'shortCutTogglePower' — skipping."))
                << logged();
            EXPECT_TRUE(capture.contains("[ShortcutMigration] Complete. Migrated: 0, Skipped: 1."));
        }
    }
}

}  // namespace
}  // namespace nw
