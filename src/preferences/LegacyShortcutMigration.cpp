#include "preferences/LegacyShortcutMigration.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>

#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/input/Shortcuts.h"
#include "preferences/ShortcutNames.h"

namespace nw {

namespace name = shortcut_name;

const std::array<LegacyShortcutKey, 13> kLegacyShortcutKeys = {{
    {"shortCutTogglePower", name::togglePower},
    {"shortCutPresetsUp", name::presetUp},
    {"shortCutPresetsDown", name::presetDown},
    {"shortCutToggleHiding", name::toggleHiding},
    {"shortcutToggleInstantRuler", name::toggleInstantRuler},
    {"shortcutToggleVanishingPointRuler", name::toggleVanishingPointRuler},
    {"shortcutToggleLinearRuler", name::toggleLinearRuler},
    {"shortcutToggleLinearRulerkShortcutToggleBendyRuler", name::toggleBendyRuler},
    {"shortcutToggleCircularRuler", name::toggleCircularRuler},
    {"shortcutTogglePreciseAngles", name::togglePreciseAngles},
    {"shortcutToggleVanishingpoint1", name::toggleVanishingPoint1},
    {"shortcutToggleVanishingpoint2", name::toggleVanishingPoint2},
    {"shortcutToggleVanishingpoint3", name::toggleVanishingPoint3},
}};

namespace {

constexpr const char* kClassName = "LegacyShortcut";
constexpr const char* kArchivedClassName = "MASShortcut";

void registerLegacyShortcutClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ArchiveClassRegistry::shared().add<LegacyShortcut>(
            kClassName,
            // Only ever read: writing one stores nothing.
            [](const LegacyShortcut&, platform::KeyedArchiver&) {},
            [](platform::KeyedUnarchiver& c) {
                if (!c.containsValue("KeyCode") || !c.containsValue("ModifierFlags"))
                    throw platform::KeyedArchiveError("KeyCode or ModifierFlags missing");
                // A string or an object there is no combination: read as 0 it would become the A
                // key or no modifiers at all.
                if (!c.containsNumber("KeyCode") || !c.containsNumber("ModifierFlags"))
                    throw platform::KeyedArchiveError("KeyCode or ModifierFlags is not a number");
                const std::int64_t flags = c.decodeInt("ModifierFlags");
                if (flags < 0) throw platform::KeyedArchiveError("negative ModifierFlags");
                auto shortcut = std::make_shared<LegacyShortcut>();
                shortcut->keyCode = c.decodeInt("KeyCode");
                shortcut->modifierFlags = static_cast<std::uint64_t>(flags);
                return shortcut;
            });
    });
}

void log(const std::string& line) { platform::Log::notice("[ShortcutMigration] " + line); }

// Why the bytes are not a keyed archive at all; empty when they are one.
std::string openError(const platform::PlistData& data) {
    const auto read = platform::PropertyList::fromBytes(std::span<const std::uint8_t>(data));
    if (!read) return read.error;
    const auto& root = *read;
    if (!root.isDictionary() || !root.contains("$objects") || !root.contains("$top"))
        return "the data is not a keyed archive";
    return {};
}

}  // namespace

void migrateLegacyShortcutsIfNeeded(platform::UserDefaults& defaults, platform::Shortcuts& shortcuts) {
    if (defaults.boolForKey(kShortcutMigrationCompletedKey)) return;
    registerLegacyShortcutClass();

    platform::UnarchiveOptions options;
    options.allowedClasses = {kClassName};
    // Only the older library's class becomes a LegacyShortcut. An archive that names the record's
    // own class is none of the older version's: its name is turned into one that is not allowed.
    options.classNameMap = {{kArchivedClassName, kClassName}, {kClassName, kArchivedClassName}};

    std::int64_t migrated = 0, skipped = 0;
    for (const auto& [legacyKey, shortcutName] : kLegacyShortcutKeys) {
        const std::string key(legacyKey);
        const auto data = defaults.dataForKey(key);
        if (!data) continue;

        if (const auto error = openError(*data); !error.empty()) {
            log("Failed to unarchive data for key '" + key + "': " + error + " — skipping.");
            ++skipped;
            continue;
        }
        const auto result = platform::KeyedUnarchiver::unarchive(*data, options);
        const auto shortcut = result ? result.value->asObject<LegacyShortcut>() : nullptr;
        // A key code beyond the 16 bits of a virtual key code names no key; storing it would cut
        // it down to some other key.
        if (!shortcut || shortcut->keyCode > std::numeric_limits<std::uint16_t>::max()) {
            log("Could not decode LegacyShortcut for key '" + key + "' — skipping.");
            ++skipped;
            continue;
        }
        if (shortcut->keyCode < 0) {
            log("keyCode == -1 (not set) for key '" + key + "' — skipping.");
            ++skipped;
            continue;
        }

        // The component keeps to the recorder's rules (a plain letter or Space would take the key
        // from every program; a combination an earlier row took would run two actions): a
        // combination it refuses is logged there and skipped here.
        if (!shortcuts.setCombination(shortcutName, static_cast<std::uint16_t>(shortcut->keyCode),
                                      static_cast<platform::EventFlags>(shortcut->modifierFlags))) {
            log("Combination for key '" + key + "' was refused — skipping.");
            ++skipped;
            continue;
        }
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, " (keyCode=%" PRId64 ", modifiers=%" PRIu64 ")", shortcut->keyCode,
                      shortcut->modifierFlags);
        log("Migrated '" + key + "' → '" + platform::Shortcuts::defaultsKey(shortcutName) + "'" + numbers);
        ++migrated;
    }

    defaults.setBool(kShortcutMigrationCompletedKey, true);
    char summary[96];
    std::snprintf(summary, sizeof summary, "Complete. Migrated: %" PRId64 ", Skipped: %" PRId64 ".", migrated, skipped);
    log(summary);
}

void migrateLegacyShortcutsIfNeeded() {
    migrateLegacyShortcutsIfNeeded(platform::UserDefaults::standard(), platform::Shortcuts::shared());
}

}  // namespace nw
