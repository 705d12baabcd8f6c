#include "platform/input/KeyCodes.h"



namespace nw::platform {
namespace {

struct KeyInfo {
    std::uint16_t code;
    const char* name;
    std::uint32_t keysym;
};

// Letters and digits use the unshifted X11 symbols (the lower-case letter, the digit).
constexpr KeyInfo kKeys[] = {
    {0, "A", 'a'},       {1, "S", 's'},       {2, "D", 'd'},        {3, "F", 'f'},
    {4, "H", 'h'},       {5, "G", 'g'},       {6, "Z", 'z'},        {7, "X", 'x'},
    {8, "C", 'c'},       {9, "V", 'v'},       {11, "B", 'b'},       {12, "Q", 'q'},
    {13, "W", 'w'},      {14, "E", 'e'},      {15, "R", 'r'},       {16, "Y", 'y'},
    {17, "T", 't'},      {18, "1", '1'},      {19, "2", '2'},       {20, "3", '3'},
    {21, "4", '4'},      {22, "6", '6'},      {23, "5", '5'},       {24, "=", '='},
    {25, "9", '9'},      {26, "7", '7'},      {27, "-", '-'},       {28, "8", '8'},
    {29, "0", '0'},      {30, "]", ']'},      {31, "O", 'o'},       {32, "U", 'u'},
    {33, "[", '['},      {34, "I", 'i'},      {35, "P", 'p'},       {36, "Return", 0xff0d},
    {37, "L", 'l'},      {38, "J", 'j'},      {39, "'", '\''},      {40, "K", 'k'},
    {41, ";", ';'},      {42, "\\", '\\'},    {43, ",", ','},       {44, "/", '/'},
    {45, "N", 'n'},      {46, "M", 'm'},      {47, ".", '.'},       {48, "Tab", 0xff09},
    {49, "Space", ' '},  {50, "`", '`'},      {51, "Backspace", 0xff08}, {53, "Esc", 0xff1b},
    {65, "Keypad .", 0xffae}, {67, "Keypad *", 0xffaa}, {69, "Keypad +", 0xffab}, {75, "Keypad /", 0xffaf},
    {76, "Keypad Enter", 0xff8d}, {78, "Keypad -", 0xffad}, {81, "Keypad =", 0xffbd}, {82, "Keypad 0", 0xffb0},
    {83, "Keypad 1", 0xffb1}, {84, "Keypad 2", 0xffb2}, {85, "Keypad 3", 0xffb3}, {86, "Keypad 4", 0xffb4},
    {87, "Keypad 5", 0xffb5}, {88, "Keypad 6", 0xffb6}, {89, "Keypad 7", 0xffb7}, {91, "Keypad 8", 0xffb8},
    {92, "Keypad 9", 0xffb9}, {96, "F5", 0xffc2}, {97, "F6", 0xffc3},  {98, "F7", 0xffc4},
    {99, "F3", 0xffc0},  {100, "F8", 0xffc5}, {101, "F9", 0xffc6},  {103, "F11", 0xffc8},
    {105, "F13", 0xffca}, {106, "F16", 0xffcd}, {107, "F14", 0xffcb}, {109, "F10", 0xffc7},
    {111, "F12", 0xffc9}, {113, "F15", 0xffcc}, {114, "Insert", 0xff63}, {115, "Home", 0xff50},
    {116, "Page Up", 0xff55}, {117, "Delete", 0xffff}, {118, "F4", 0xffc1}, {119, "End", 0xff57},
    {120, "F2", 0xffbf}, {121, "Page Down", 0xff56}, {122, "F1", 0xffbe}, {123, "Left", 0xff51},
    {124, "Right", 0xff53}, {125, "Down", 0xff54}, {126, "Up", 0xff52}, {64, "F17", 0xffce},
    {79, "F18", 0xffcf}, {80, "F19", 0xffd0}, {90, "F20", 0xffd1}, {71, "Keypad Clear", 0xff0b},
    // The modifier keys: Option is Alt, Command is Super (the Windows key).
    {56, "Shift", 0xffe1}, {60, "Right Shift", 0xffe2}, {59, "Ctrl", 0xffe3}, {62, "Right Ctrl", 0xffe4},
    {57, "Caps Lock", 0xffe5}, {58, "Alt", 0xffe9}, {61, "Right Alt", 0xffea}, {55, "Super", 0xffeb},
    {54, "Right Super", 0xffec},
};

const KeyInfo* find(std::uint16_t code) {
    for (const auto& k : kKeys)
        if (k.code == code) return &k;
    return nullptr;
}

// Side-specific flag bits of the platform's modifier flags.
constexpr EventFlags kLeftControl = 0x1, kLeftShift = 0x2, kRightShift = 0x4, kLeftCommand = 0x8,
                     kRightCommand = 0x10, kLeftOption = 0x20, kRightOption = 0x40, kRightControl = 0x2000;
constexpr EventFlags kSideBits = kLeftControl | kLeftShift | kRightShift | kLeftCommand | kRightCommand |
                                 kLeftOption | kRightOption | kRightControl;

}  // namespace

EventFlags modifierKeyFlags(std::uint16_t keyCode) {
    switch (keyCode) {
        case KeyCode::Shift: return EventFlag::Shift | kLeftShift;
        case KeyCode::RightShift: return EventFlag::Shift | kRightShift;
        case KeyCode::Control: return EventFlag::Control | kLeftControl;
        case KeyCode::RightControl: return EventFlag::Control | kRightControl;
        case KeyCode::Option: return EventFlag::Option | kLeftOption;
        case KeyCode::RightOption: return EventFlag::Option | kRightOption;
        case KeyCode::Command: return EventFlag::Command | kLeftCommand;
        case KeyCode::RightCommand: return EventFlag::Command | kRightCommand;
        default: return 0;
    }
}

std::string keyCharacters(std::uint16_t keyCode, EventFlags flags) {
    const std::uint32_t sym = x11KeySym(keyCode);
    if (sym < 0x20 || sym >= 0x7f) return {};
    char c = static_cast<char>(sym);
    if ((flags & EventFlag::Shift) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::string(1, c);
}

bool modifierKeyIsDown(std::uint16_t keyCode, EventFlags flags) {
    EventFlags side = 0;
    EventFlags own = 0;
    switch (keyCode) {
        case KeyCode::Shift: side = kLeftShift, own = EventFlag::Shift; break;
        case KeyCode::RightShift: side = kRightShift, own = EventFlag::Shift; break;
        case KeyCode::Control: side = kLeftControl, own = EventFlag::Control; break;
        case KeyCode::RightControl: side = kRightControl, own = EventFlag::Control; break;
        case KeyCode::Option: side = kLeftOption, own = EventFlag::Option; break;
        case KeyCode::RightOption: side = kRightOption, own = EventFlag::Option; break;
        case KeyCode::Command: side = kLeftCommand, own = EventFlag::Command; break;
        case KeyCode::RightCommand: side = kRightCommand, own = EventFlag::Command; break;
        case KeyCode::CapsLock: return (flags & EventFlag::AlphaShift) != 0;
        case KeyCode::Function: return (flags & EventFlag::Function) != 0;
        default: return false;
    }
    if (flags & kSideBits) return (flags & side) != 0;
    return (flags & own) != 0;
}

std::string keyName(std::uint16_t keyCode) {
    if (const KeyInfo* k = find(keyCode)) return k->name;
    return "Key " + std::to_string(keyCode);
}

EventFlags flagsFromX11State(std::uint32_t state) {
    constexpr std::uint32_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod4 = 64;
    EventFlags f = 0;
    if (state & kShift) f |= EventFlag::Shift;
    if (state & kLock) f |= EventFlag::AlphaShift;
    if (state & kControl) f |= EventFlag::Control;
    if (state & kMod1) f |= EventFlag::Option;
    if (state & kMod4) f |= EventFlag::Command;
    return f;
}

std::uint32_t x11KeySym(std::uint16_t keyCode) {
    const KeyInfo* k = find(keyCode);
    return k ? k->keysym : 0;
}

bool keyCodeForX11KeySym(std::uint32_t keysym, std::uint16_t& keyCode) {
    if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
    for (const auto& k : kKeys) {
        if (k.keysym == keysym) {
            keyCode = k.code;
            return true;
        }
    }
    return false;
}

}  // namespace nw::platform
