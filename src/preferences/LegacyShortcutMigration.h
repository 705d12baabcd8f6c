#pragma once
// One-time carry-over of the shortcuts an older version kept itself: keyed archives of class
// "MASShortcut" under thirteen keys of their own in the user defaults. Each valid one becomes the
// combination of the matching shortcut name; the older keys stay where they are. Guarded by
// "shortcutMigrationCompleted", so every call after the first does nothing. Main thread only.
#include <array>
#include <cstdint>
#include <string_view>

namespace nw {

namespace platform {
class Shortcuts;
class UserDefaults;
}

inline constexpr const char* kShortcutMigrationCompletedKey = "shortcutMigrationCompleted";

// An older shortcut as the archive holds it.
struct LegacyShortcut {
    std::int64_t keyCode = -1;        // a virtual key code; negative when no key was set
    std::uint64_t modifierFlags = 0;  // event modifier flags (Shift 0x20000 ... Command 0x100000)
};

struct LegacyShortcutKey {
    std::string_view legacyKey;
    std::string_view name;
};

// Older key -> shortcut name, in the order they are carried over. The older keys are spelled the
// way the older version wrote them (including the run-together Bendy-ruler key).
extern const std::array<LegacyShortcutKey, 13> kLegacyShortcutKeys;

void migrateLegacyShortcutsIfNeeded(platform::UserDefaults& defaults, platform::Shortcuts& shortcuts);
// On the standard user defaults and the shared shortcut component.
void migrateLegacyShortcutsIfNeeded();

}  // namespace nw
