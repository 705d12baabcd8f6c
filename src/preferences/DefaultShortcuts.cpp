#include "preferences/DefaultShortcuts.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/input/Shortcuts.h"
#include "preferences/ShortcutNames.h"

namespace nw {

namespace {
constexpr const char* kVersionKey = "shortcutDefaultsVersion";
constexpr std::uint16_t kKeyH = 4;
constexpr platform::EventFlags kCommandOptionShift = 0x1A0000;
constexpr platform::EventFlags kCommandOptionControl = 0x1C0000;

// Stores the default unless the name has a combination already or the user gave this one to
// another shortcut: one release would then run both actions.
void offer(platform::Shortcuts& shortcuts, std::string_view name, std::uint16_t keyCode, platform::EventFlags flags) {
    if (shortcuts.hasCombination(name)) return;
    const platform::KeyCombination wanted{keyCode, flags};
    for (const auto other : shortcut_name::all) {
        if (other != name && shortcuts.combination(other) == wanted) {
            platform::Log::notice("[Shortcuts] Default " + wanted.description() + " not offered for " + std::string(name) +
                                  ": " + std::string(other) + " has it");
            return;
        }
    }
    shortcuts.setCombination(name, keyCode, flags);
}
}  // namespace

void installDefaultShortcuts(platform::UserDefaults& defaults, platform::Shortcuts& shortcuts) {
    const auto version = defaults.integerForKey(kVersionKey);
    if (version >= kShortcutDefaultsVersion) return;
    if (version < 1) offer(shortcuts, shortcut_name::togglePower, kKeyH, kCommandOptionShift);
    offer(shortcuts, shortcut_name::toggleHiding, kKeyH, kCommandOptionControl);
    defaults.setInteger(kVersionKey, kShortcutDefaultsVersion);
}

}  // namespace nw
