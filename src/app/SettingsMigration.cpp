/*
 * Fills gaps in the new defaults from the old domain once; values the target already has win.
 */
#include "app/SettingsMigration.h"

#include "platform/UserDefaults.h"

namespace nw {

void migratePreviousVersionSettings(platform::UserDefaults& target, std::string_view bundleIdentifier) {
    if (target.boolForKey(kPreviousVersionMigratedKey)) return;
    const std::string_view identifier = bundleIdentifier.empty() ? kPreviousVersionDomain : bundleIdentifier;
    if (identifier != kPreviousVersionDomain) {
        const platform::PropertyList old = platform::UserDefaults::domain(kPreviousVersionDomain).dictionaryRepresentation();
        for (const auto& [key, value] : old.asDictionary())
            if (!target.contains(key)) target.set(key, value);
    }
    // Written last, so a copy that was interrupted runs again at the next call.
    target.setBool(kPreviousVersionMigratedKey, true);
}

}  // namespace nw
