#include "preferences/DefaultShortcuts.h"

#include "platform/UserDefaults.h"
#include "platform/input/Shortcuts.h"
#include "preferences/ShortcutNames.h"

namespace nw {

namespace {
constexpr const char* kVersionKey = "shortcutDefaultsVersion";
constexpr std::uint16_t kKeyH = 4;
constexpr platform::EventFlags kCommandOptionShift = 0x1A0000;
constexpr platform::EventFlags kCommandOptionControl = 0x1C0000;
}  // namespace

void installDefaultShortcuts(platform::UserDefaults& defaults, platform::Shortcuts& shortcuts) {
    const auto version = defaults.integerForKey(kVersionKey);
    if (version >= kShortcutDefaultsVersion) return;
    if (version < 1 && !shortcuts.hasCombination(shortcut_name::togglePower))
        shortcuts.setCombination(shortcut_name::togglePower, kKeyH, kCommandOptionShift);
    if (!shortcuts.hasCombination(shortcut_name::toggleHiding)) shortcuts.setCombination(shortcut_name::toggleHiding, kKeyH, kCommandOptionControl);
    defaults.setInteger(kVersionKey, kShortcutDefaultsVersion);
}

}  // namespace nw
