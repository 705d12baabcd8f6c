#pragma once
// The default global shortcuts, installed once per version of the defaults table under
// "shortcutDefaultsVersion": version 1 brought togglePower (Alt+Shift+Super+H), version 2
// toggleHiding (Ctrl+Alt+Super+H). A shortcut the user has stored is never replaced, and a
// default the user gave another shortcut is not offered.
namespace nw::platform {
class Shortcuts;
class UserDefaults;
}

namespace nw {

inline constexpr int kShortcutDefaultsVersion = 2;

void installDefaultShortcuts(platform::UserDefaults& defaults, platform::Shortcuts& shortcuts);

}  // namespace nw
