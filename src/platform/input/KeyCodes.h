#pragma once
// What the input layer knows of virtual keys beyond their codes (platform/KeyCodes.h): display
// names, the X11 key symbols they correspond to, and the state of modifier keys.
#include <array>
#include <cstdint>
#include <string>

#include "platform/input/Event.h"

namespace nw::platform {

// For a flags-changed event of a modifier key: whether that key is now down, from the event's
// flags (the side-specific bits when present, else the modifier's own flag).
bool modifierKeyIsDown(std::uint16_t keyCode, EventFlags flags);
// The flags a held modifier key sets: its modifier and its side-specific bit; 0 for other keys
// (Caps Lock and Function included: they are states, not holds).
EventFlags modifierKeyFlags(std::uint16_t keyCode);
// The characters a key types on a US layout with these flags ("a", "A", " "); empty for keys that
// type none.
std::string keyCharacters(std::uint16_t keyCode, EventFlags flags);

// "A", "5", "Space", "F5", "Return", "Left", ... as the keys of the user's keyboard read: the
// character keys as the active layout labels them (setLayoutSymbols; "+", "#", "Ü" on a German
// keyboard), else as a US keyboard does; "Key 93" for codes without a name.
std::string keyName(std::uint16_t keyCode);

// Where a key sits: the platform's key codes name places on the keyboard, and so do X's (Linux
// input codes + 8). A shortcut stays on the key it was recorded from whatever the layout; its
// label follows the layout. 0 / false for keys without a place here.
unsigned x11Keycode(std::uint16_t keyCode);
bool keyCodeForX11Keycode(unsigned x11Keycode, std::uint16_t& keyCode);
// What the layouts give an X key code (X key symbols), as the first four columns of the X
// server's keyboard mapping list them: the first layout (group) unshifted and shifted, then the
// second; and the group XKB has active. The labels of keyName() follow them. setLayoutGroup
// answers whether the group changed. Main thread.
void setLayoutSymbols(unsigned x11Keycode, const std::array<std::uint32_t, 4>& columns);
void clearLayoutSymbols();
bool setLayoutGroup(unsigned group);
// Posted on NotificationCenter::shared() when the labels of the keys changed (another layout).
inline constexpr const char* kKeyboardLayoutDidChangeNotification = "NWKeyboardLayoutDidChange";

// F1 to F20, Print, Scroll Lock, Pause and Menu: keys that type nothing.
bool isFunctionKey(std::uint16_t keyCode);
// True when the combination would take a key that types (a letter, Space, Return, an arrow ...)
// from every program: without Control, Option or Command only function keys may be shortcuts.
bool stealsTyping(std::uint16_t keyCode, EventFlags modifiers);

// The modifier flags of an X modifier state (the core protocol's state bits): Shift, Lock (Caps
// Lock), Control, Mod1 (Alt: Option) and Mod4 (Super: Command).
EventFlags flagsFromX11State(std::uint32_t state);

// The name xkbcommon gives an X key symbol ("Print", "KP_Add", "minus", "udiaeresis", "U20AC"):
// the key identifiers of the desktop's shortcut triggers ("CTRL+SHIFT+Print"). Empty for a symbol
// without a name here.
std::string keySymName(std::uint32_t keysym);
// The X key symbol a shortcut on the key means to the desktop: for a character key what the
// active layout gives it unshifted (the symbol keyName() labels, "plus" for the German "+"), for
// the others the key's own symbol; 0 for keys without a place here.
std::uint32_t shortcutKeySym(std::uint16_t keyCode);

// The X11 key symbol of the key (unshifted), 0 when there is none; and back.
std::uint32_t x11KeySym(std::uint16_t keyCode);
// Answers false for a symbol without a key code here.
bool keyCodeForX11KeySym(std::uint32_t keysym, std::uint16_t& keyCode);

}  // namespace nw::platform
