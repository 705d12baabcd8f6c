#pragma once
// Virtual key codes in the platform's numbering (positions on an ANSI keyboard), with their
// display names and the X11 key symbols they correspond to.
#include <cstdint>
#include <string>

#include "platform/input/Event.h"

namespace nw::platform {

namespace KeyCode {
inline constexpr std::uint16_t A = 0, S = 1, D = 2, F = 3, H = 4, G = 5, Z = 6, X = 7, C = 8, V = 9, B = 11,
                               Q = 12, W = 13, E = 14, R = 15, Y = 16, T = 17, O = 31, U = 32, I = 34, P = 35,
                               L = 37, J = 38, K = 40, N = 45, M = 46;
inline constexpr std::uint16_t Return = 36, Tab = 48, Space = 49, Delete = 51, Escape = 53;
inline constexpr std::uint16_t RightCommand = 54, Command = 55, Shift = 56, CapsLock = 57, Option = 58,
                               Control = 59, RightShift = 60, RightOption = 61, RightControl = 62,
                               Function = 63;
inline constexpr std::uint16_t F1 = 122, F2 = 120, F3 = 99, F4 = 118, F5 = 96, F6 = 97, F7 = 98, F8 = 100,
                               F9 = 101, F10 = 109, F11 = 103, F12 = 111;
inline constexpr std::uint16_t Home = 115, PageUp = 116, ForwardDelete = 117, End = 119, PageDown = 121,
                               LeftArrow = 123, RightArrow = 124, DownArrow = 125, UpArrow = 126;
}  // namespace KeyCode

// True for the keys that only change modifier flags (Shift, Control, Option, Command, Caps Lock,
// Function, left and right).
bool isModifierKey(std::uint16_t keyCode);
// For a flags-changed event of a modifier key: whether that key is now down, from the event's
// flags (the side-specific bits when present, else the modifier's own flag).
bool modifierKeyIsDown(std::uint16_t keyCode, EventFlags flags);

// "A", "5", "Space", "F5", "↩", "←", ...; "Key 93" for codes without a name.
std::string keyName(std::uint16_t keyCode);
// "⌃⌥⇧⌘" in the platform's order, only the shortcut modifiers.
std::string modifierSymbols(EventFlags flags);

// The X11 key symbol of the key (unshifted), 0 when there is none; and back.
std::uint32_t x11KeySym(std::uint16_t keyCode);
// Answers false for a symbol without a key code here.
bool keyCodeForX11KeySym(std::uint32_t keysym, std::uint16_t& keyCode);

}  // namespace nw::platform
