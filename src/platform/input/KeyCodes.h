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
// A key that has no code of its own (a multimedia key, the ABNT2 keypad's second point) is named
// by its X key code: kX11PlaceKeyCodes + the X key code. Such a key can be a shortcut while the
// layout gives it a symbol; its label is that symbol's.
inline constexpr std::uint16_t kX11PlaceKeyCodes = 0x400;
// The platform's key for an X key code the table above does not place. `named` is the key its
// symbol (or Qt's name for it) stands for, 0xFFFF for none: that key where its own place is empty
// on this keyboard (a server whose key codes are not Linux's), else the X key code's own.
bool keyCodeForUnplacedX11Keycode(unsigned x11Keycode, std::uint16_t named, std::uint16_t& keyCode);
// Whether the layout gives the X key code any symbol (false while no layout is known).
bool layoutGivesSymbols(unsigned x11Keycode);
// What the layouts give an X key code (X key symbols): groups 1 to 4, each unshifted and shifted
// (0 where a group has no symbol); and the group XKB has active. A key with fewer groups than
// the active one reads its groups round again, as XKB wraps it. The labels of keyName() follow
// them. setLayoutGroup answers whether the group changed. Main thread.
using LayoutColumns = std::array<std::uint32_t, 8>;
void setLayoutSymbols(unsigned x11Keycode, const LayoutColumns& columns);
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

// The name xkbcommon gives an X key symbol ("Print", "KP_Add", "minus", "udiaeresis", "U20AC",
// "XF86Calculator"): the key identifiers of the desktop's shortcut triggers ("CTRL+SHIFT+Print").
// Empty for a symbol without a name.
std::string keySymName(std::uint32_t keysym);
// The text a key cap shows for an X key symbol: the character ("+", "Ü"), a dead key's accent,
// a readable name for the keys of input methods ("Zenkaku/Hankaku") and the keypad's points
// ("Keypad ,"), else the symbol's name, else its number ("0x1008ff99"). Empty only for none (0).
std::string keySymLabel(std::uint32_t keysym);
// The X key symbol a shortcut on the key means to the desktop: for a character key what the
// active layout gives it unshifted (the symbol keyName() labels, "plus" for the German "+"), for
// the others the key's own symbol; 0 for keys without a place here.
std::uint32_t shortcutKeySym(std::uint16_t keyCode);

// The X11 key symbol of the key (unshifted), 0 when there is none; and back.
std::uint32_t x11KeySym(std::uint16_t keyCode);
// Answers false for a symbol without a key code here.
bool keyCodeForX11KeySym(std::uint32_t keysym, std::uint16_t& keyCode);

}  // namespace nw::platform
