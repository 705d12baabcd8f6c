#pragma once
// What the input layer knows of virtual keys beyond their codes (platform/KeyCodes.h): display
// names, the X11 key symbols they correspond to, and the state of modifier keys.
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

// "A", "5", "Space", "F5", "Return", "Left", ... as a PC keyboard labels them; "Key 93" for codes
// without a name.
std::string keyName(std::uint16_t keyCode);

// The modifier flags of an X modifier state (the core protocol's state bits): Shift, Lock (Caps
// Lock), Control, Mod1 (Alt: Option) and Mod4 (Super: Command).
EventFlags flagsFromX11State(std::uint32_t state);

// The X11 key symbol of the key (unshifted), 0 when there is none; and back.
std::uint32_t x11KeySym(std::uint16_t keyCode);
// Answers false for a symbol without a key code here.
bool keyCodeForX11KeySym(std::uint32_t keysym, std::uint16_t& keyCode);

}  // namespace nw::platform
