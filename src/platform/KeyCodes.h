#pragma once
// Modifier flag bits and virtual key codes in the platform's numbering (key positions on an ANSI
// keyboard), shared by the events of our own windows and the system-wide input layer.
#include <cstdint>
#include <string>

namespace nw::platform {

// Modifier flags in the platform's bit layout.
using EventFlags = std::uint64_t;
namespace EventFlag {
inline constexpr EventFlags AlphaShift = 0x00010000;
inline constexpr EventFlags Shift = 0x00020000;
inline constexpr EventFlags Control = 0x00040000;
inline constexpr EventFlags Option = 0x00080000;
inline constexpr EventFlags Command = 0x00100000;
inline constexpr EventFlags NumericPad = 0x00200000;
inline constexpr EventFlags Help = 0x00400000;
inline constexpr EventFlags Function = 0x00800000;
// The four modifiers a keyboard shortcut is made of.
inline constexpr EventFlags ShortcutModifiers = Shift | Control | Option | Command;
// The bits that do not depend on the device (no side-specific bits).
inline constexpr EventFlags DeviceIndependentMask = 0xffff0000;
}  // namespace EventFlag

namespace KeyCode {
inline constexpr std::uint16_t A = 0, S = 1, D = 2, F = 3, H = 4, G = 5, Z = 6, X = 7, C = 8, V = 9, B = 11,
                               Q = 12, W = 13, E = 14, R = 15, Y = 16, T = 17, O = 31, U = 32, I = 34, P = 35,
                               L = 37, J = 38, K = 40, N = 45, M = 46;
inline constexpr std::uint16_t Return = 36, Tab = 48, Space = 49, Delete = 51, Escape = 53;
inline constexpr std::uint16_t RightCommand = 54, Command = 55, Shift = 56, CapsLock = 57, Option = 58,
                               Control = 59, RightShift = 60, RightOption = 61, RightControl = 62,
                               Function = 63;
inline constexpr std::uint16_t F1 = 122, F2 = 120, F3 = 99, F4 = 118, F5 = 96, F6 = 97, F7 = 98, F8 = 100,
                               F9 = 101, F10 = 109, F11 = 103, F12 = 111, F13 = 105, F14 = 107, F15 = 113,
                               F16 = 106, F17 = 64, F18 = 79, F19 = 80, F20 = 90;
inline constexpr std::uint16_t Home = 115, PageUp = 116, ForwardDelete = 117, End = 119, PageDown = 121,
                               LeftArrow = 123, RightArrow = 124, DownArrow = 125, UpArrow = 126;
// The key left of Z on a 105-key (ISO) keyboard, and the menu key. Print, Scroll Lock and Pause,
// which the platform's own keyboards lack, take codes above its range.
inline constexpr std::uint16_t IsoSection = 10, Insert = 114, Menu = 110, PrintScreen = 128, ScrollLock = 129,
                               Pause = 130;
// The Japanese keyboard's yen key (right of the key right of 0) and its ro key (left of the right
// Shift; a Brazilian ABNT2 keyboard's "/" key).
inline constexpr std::uint16_t JisYen = 93, JisUnderscore = 94;
// The Japanese keyboard's keypad comma (left of the keypad's Enter).
inline constexpr std::uint16_t JisKeypadComma = 95;
}  // namespace KeyCode

// True for the keys that only change modifier flags (Shift, Control, Option, Command, Caps Lock,
// Function, left and right).
constexpr bool isModifierKey(std::uint16_t keyCode) {
    return keyCode >= KeyCode::RightCommand && keyCode <= KeyCode::Function;
}

// "Ctrl+Alt+Shift+Super+", only the shortcut modifiers, named as the keys of a PC keyboard read:
// Control is Ctrl, Option is Alt (X's Mod1), Command is Super (Mod4, the Windows key).
inline std::string modifierLabels(EventFlags flags) {
    std::string s;
    if (flags & EventFlag::Control) s += "Ctrl+";
    if (flags & EventFlag::Option) s += "Alt+";
    if (flags & EventFlag::Shift) s += "Shift+";
    if (flags & EventFlag::Command) s += "Super+";
    return s;
}

}  // namespace nw::platform
