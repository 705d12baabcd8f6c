/*
 * Checks the one-time copy of settings from an old defaults domain into a current one. Tests fill
 * the two stores, run the migration with an application identifier and read the target back. A
 * marker key stored in the target makes later runs copy nothing.
 */
#include "app/SettingsMigration.h"

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "support/TempDefaults.h"

using namespace nw;
using platform::UserDefaults;

namespace {

struct SettingsMigrationTest : ::testing::Test {
    // Declared first, so it is constructed before the two stores below are looked up.
    test::TempDefaults defaults;
    UserDefaults& target = UserDefaults::standard();
    UserDefaults& old = UserDefaults::domain(kPreviousVersionDomain);
};

}  // namespace

TEST_F(SettingsMigrationTest, CopiesOnlyMissingKeysUnchangedAndOnce) {
    old.setInteger("A", 1);
    old.setDouble("B", 0.25);
    old.setBool("C", true);
    // Present on both sides: the old integer 1 must not replace this string.
    target.setString("A", "mine");
    migratePreviousVersionSettings(target, "com.quorvale.NibwiseV4");
    EXPECT_EQ(*target.stringForKey("A"), "mine");
    EXPECT_TRUE(target.objectForKey("B")->isReal());
    EXPECT_EQ(target.doubleForKey("B"), 0.25);
    EXPECT_TRUE(target.objectForKey("C")->isBool());
    EXPECT_TRUE(target.boolForKey(kPreviousVersionMigratedKey));

    old.setInteger("D", 4);  // changed after the migration: never looked at again
    // D is missing from the target, so only the marker keeps it out.
    migratePreviousVersionSettings(target, "com.quorvale.NibwiseV4");
    EXPECT_FALSE(target.contains("D"));
    EXPECT_TRUE(old.contains("A"));  // the old domain is left as it was
}

TEST_F(SettingsMigrationTest, WithoutOldDomainOnlyTheMarkerIsWritten) {
    migratePreviousVersionSettings(target, "com.quorvale.NibwiseV4");
    EXPECT_EQ(target.dictionaryRepresentation().size(), 1u);
    EXPECT_TRUE(target.boolForKey(kPreviousVersionMigratedKey));
}

TEST_F(SettingsMigrationTest, RunningUnderTheOldIdentifierCopiesNothing) {
    old.setInteger("A", 1);
    for (const char* id : {"com.quorvale.Nibwise3", ""}) {
        UserDefaults& self = UserDefaults::domain("com.example.self");
        // The first pass leaves the marker set, which alone would stop the second identifier's run
        // from copying.
        self.removeObjectForKey(kPreviousVersionMigratedKey);
        migratePreviousVersionSettings(self, id);
        EXPECT_FALSE(self.contains("A")) << id;
        EXPECT_TRUE(self.boolForKey(kPreviousVersionMigratedKey)) << id;
    }
}
