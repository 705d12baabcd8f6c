#include "platform/input/KeyCodes.h"

#include <dlfcn.h>

#include <QString>

#include <array>
#include <cstdio>
#include <utility>


namespace nw::platform {
namespace {

struct KeyInfo {
    std::uint16_t code;
    const char* name;
    std::uint32_t keysym;  // what a US layout gives the key unshifted
    std::uint16_t evdev;   // the Linux input code of the key's place (the X key code less 8)
};

// Letters and digits use the unshifted X11 symbols (the lower-case letter, the digit).
constexpr KeyInfo kKeys[] = {
    {0, "A", 'a', 30},   {1, "S", 's', 31},   {2, "D", 'd', 32},    {3, "F", 'f', 33},
    {4, "H", 'h', 35},   {5, "G", 'g', 34},   {6, "Z", 'z', 44},    {7, "X", 'x', 45},
    {8, "C", 'c', 46},   {9, "V", 'v', 47},   {10, "<", '<', 86},   {11, "B", 'b', 48},
    {12, "Q", 'q', 16},  {13, "W", 'w', 17},  {14, "E", 'e', 18},   {15, "R", 'r', 19},
    {16, "Y", 'y', 21},  {17, "T", 't', 20},  {18, "1", '1', 2},    {19, "2", '2', 3},
    {20, "3", '3', 4},   {21, "4", '4', 5},   {22, "6", '6', 7},    {23, "5", '5', 6},
    {24, "=", '=', 13},  {25, "9", '9', 10},  {26, "7", '7', 8},    {27, "-", '-', 12},
    {28, "8", '8', 9},   {29, "0", '0', 11},  {30, "]", ']', 27},   {31, "O", 'o', 24},
    {32, "U", 'u', 22},  {33, "[", '[', 26},  {34, "I", 'i', 23},   {35, "P", 'p', 25},
    {36, "Return", 0xff0d, 28}, {37, "L", 'l', 38}, {38, "J", 'j', 36}, {39, "'", '\'', 40},
    {40, "K", 'k', 37},  {41, ";", ';', 39},  {42, "\\", '\\', 43}, {43, ",", ',', 51},
    {44, "/", '/', 53},  {45, "N", 'n', 49},  {46, "M", 'm', 50},   {47, ".", '.', 52},
    {48, "Tab", 0xff09, 15}, {49, "Space", ' ', 57}, {50, "`", '`', 41}, {51, "Backspace", 0xff08, 14},
    {53, "Esc", 0xff1b, 1},
    {65, "Keypad .", 0xffae, 83}, {67, "Keypad *", 0xffaa, 55}, {69, "Keypad +", 0xffab, 78},
    {75, "Keypad /", 0xffaf, 98}, {76, "Keypad Enter", 0xff8d, 96}, {78, "Keypad -", 0xffad, 74},
    {81, "Keypad =", 0xffbd, 117}, {82, "Keypad 0", 0xffb0, 82}, {83, "Keypad 1", 0xffb1, 79},
    {84, "Keypad 2", 0xffb2, 80}, {85, "Keypad 3", 0xffb3, 81}, {86, "Keypad 4", 0xffb4, 75},
    {87, "Keypad 5", 0xffb5, 76}, {88, "Keypad 6", 0xffb6, 77}, {89, "Keypad 7", 0xffb7, 71},
    {91, "Keypad 8", 0xffb8, 72}, {92, "Keypad 9", 0xffb9, 73},
    {KeyCode::JisKeypadComma, "Keypad ,", 0xffac, 95},
    {122, "F1", 0xffbe, 59}, {120, "F2", 0xffbf, 60}, {99, "F3", 0xffc0, 61}, {118, "F4", 0xffc1, 62},
    {96, "F5", 0xffc2, 63},  {97, "F6", 0xffc3, 64},  {98, "F7", 0xffc4, 65}, {100, "F8", 0xffc5, 66},
    {101, "F9", 0xffc6, 67}, {109, "F10", 0xffc7, 68}, {103, "F11", 0xffc8, 87}, {111, "F12", 0xffc9, 88},
    // F13 to F20 as Linux numbers them (the standard X keymap gives them launcher symbols).
    {105, "F13", 0xffca, 183}, {107, "F14", 0xffcb, 184}, {113, "F15", 0xffcc, 185}, {106, "F16", 0xffcd, 186},
    {64, "F17", 0xffce, 187},  {79, "F18", 0xffcf, 188},  {80, "F19", 0xffd0, 189},  {90, "F20", 0xffd1, 190},
    {114, "Insert", 0xff63, 110}, {115, "Home", 0xff50, 102}, {116, "Page Up", 0xff55, 104},
    {117, "Delete", 0xffff, 111}, {119, "End", 0xff57, 107}, {121, "Page Down", 0xff56, 109},
    {123, "Left", 0xff51, 105}, {124, "Right", 0xff53, 106}, {125, "Down", 0xff54, 108}, {126, "Up", 0xff52, 103},
    // The two keys a Japanese (and a Brazilian ABNT2) keyboard has beyond the 105: right of 0's
    // neighbours and left of the right Shift. A US layout gives them nothing: they stand for the
    // symbols of their Japanese caps (yen, the kana RO), and read as the active layout gives them.
    {KeyCode::JisYen, "Yen", 0xa5, 124}, {KeyCode::JisUnderscore, "Ro", 0x4db, 89},
    {KeyCode::Menu, "Menu", 0xff67, 127}, {KeyCode::PrintScreen, "Print", 0xff61, 99},
    {KeyCode::ScrollLock, "Scroll Lock", 0xff14, 70}, {KeyCode::Pause, "Pause", 0xff13, 119},
    // The modifier keys: Option is Alt, Command is Super (the Windows key).
    {56, "Shift", 0xffe1, 42}, {60, "Right Shift", 0xffe2, 54}, {59, "Ctrl", 0xffe3, 29},
    {62, "Right Ctrl", 0xffe4, 97}, {57, "Caps Lock", 0xffe5, 58}, {58, "Alt", 0xffe9, 56},
    {61, "Right Alt", 0xffea, 100}, {55, "Super", 0xffeb, 125}, {54, "Right Super", 0xffec, 126},
};

const KeyInfo* find(std::uint16_t code) {
    for (const auto& k : kKeys)
        if (k.code == code) return &k;
    return nullptr;
}

// A key whose cap is what the active layout gives it: the keys that type a character (not Space,
// Return, the keypad's or the function keys).
bool labelledByLayout(const KeyInfo& k) { return k.keysym > 0x20 && k.keysym < 0xff00; }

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

namespace {

// What the layouts give each X key code: groups 1 to 4, unshifted and shifted (0: not known).
struct LayoutSymbols {
    std::array<LayoutColumns, 256> symbols{};
    unsigned group = 0;  // the active one, from XKB's state
};

LayoutSymbols& layout() {
    static LayoutSymbols l;
    return l;
}

constexpr unsigned kGroups = 4;

// How many groups an X key code has: up to the last that gives it a symbol.
unsigned groupCount(unsigned x11Keycode) {
    const auto& columns = layout().symbols[x11Keycode & 0xff];
    for (unsigned g = kGroups; g > 0; --g)
        if (columns[g * 2 - 2] != 0 || columns[g * 2 - 1] != 0) return g;
    return 0;
}

// The group whose symbols an X key code has now: the active one; a key with fewer groups takes
// them round again (XKB's wrap), a key with none the first.
unsigned activeGroup(unsigned x11Keycode) {
    const unsigned count = groupCount(x11Keycode);
    return count == 0 ? 0 : layout().group % count;
}

// How the letter keys of a group read: how many have a symbol there, and how many of those are a
// Latin letter (a..z).
std::pair<int, int> letterKeys(unsigned group) {
    int given = 0, latin = 0;
    for (const auto& k : kKeys) {
        if (k.keysym < 'a' || k.keysym > 'z') continue;
        const std::uint32_t sym = layout().symbols[(k.evdev + 8u) & 0xff][group * 2];
        if (sym == 0) continue;
        ++given;
        if (sym >= 'a' && sym <= 'z') ++latin;
    }
    return {given, latin};
}

// Whether a group types letters of another script: most of the letter keys give symbols other
// than a..z (a Cyrillic or Greek layout). Its keys are labelled as the Latin letters their caps
// carry too.
bool typesOtherScript(unsigned group) {
    int letters = 0;
    for (const auto& k : kKeys) letters += k.keysym >= 'a' && k.keysym <= 'z';
    const auto [given, latin] = letterKeys(group);
    return (given - latin) * 2 > letters;
}

bool typesLatinLetters(unsigned group) {
    const auto [given, latin] = letterKeys(group);
    return given > 0 && latin * 2 > given;
}

// The symbols of an X key code the labels use, unshifted and shifted: the active group's. Where
// that group types no Latin letters, the first group's that does, else none (the keys' US names).
std::pair<std::uint32_t, std::uint32_t> activeSymbols(unsigned x11Keycode) {
    const auto& columns = layout().symbols[x11Keycode & 0xff];
    unsigned g = activeGroup(x11Keycode);
    if (typesOtherScript(layout().group % kGroups)) {
        g = kGroups;
        for (unsigned other = 0; other < kGroups && g == kGroups; ++other)
            if (typesLatinLetters(other)) g = other;
        if (g == kGroups) return {0, 0};
    }
    return {columns[g * 2], columns[g * 2 + 1]};
}

// The symbols the active group gives an X key code, whatever script it types.
std::pair<std::uint32_t, std::uint32_t> groupSymbols(unsigned x11Keycode) {
    const auto& columns = layout().symbols[x11Keycode & 0xff];
    const unsigned g = activeGroup(x11Keycode);
    return {columns[g * 2], columns[g * 2 + 1]};
}

// The text a key cap shows for an X key symbol: the character, upper case; a dead key as its
// accent; empty for symbols that are no character.
std::string symbolLabel(std::uint32_t sym) {
    static const std::pair<std::uint32_t, char32_t> kDead[] = {
        {0xfe50, U'`'}, {0xfe51, U'\u00b4'}, {0xfe52, U'^'}, {0xfe53, U'~'}, {0xfe54, U'\u00af'},
        {0xfe55, U'\u02d8'}, {0xfe56, U'\u02d9'}, {0xfe57, U'\u00a8'}, {0xfe58, U'\u02da'},
        {0xfe59, U'\u02dd'}, {0xfe5a, U'\u02c7'}, {0xfe5b, U'\u00b8'}, {0xfe5c, U'\u02db'},
    };
    char32_t c = 0;
    if ((sym > 0x20 && sym < 0x7f) || (sym > 0xa0 && sym <= 0xff)) c = sym;
    else if (sym >= 0x1000100 && sym <= 0x110ffff) c = sym - 0x1000000;
    for (const auto& [dead, accent] : kDead)
        if (sym == dead) c = accent;
    if (c == 0) return {};
    const QString character = QString::fromUcs4(&c, 1);
    const QString upper = character.toUpper();
    return (upper.size() == character.size() ? upper : character).toStdString();  // "ß" stays

}
}  // namespace

namespace {

// The names of the X key symbols, as xkbcommon spells them (its keysym names less XKB_KEY_).
constexpr const char* kAsciiNames[] = {  // 0x20 to 0x7e
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "apostrophe", "parenleft",
    "parenright", "asterisk", "plus", "comma", "minus", "period", "slash", "0", "1", "2", "3", "4", "5", "6",
    "7", "8", "9", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E",
    "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e",
    "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde",
};
constexpr const char* kLatin1Names[] = {  // 0xa0 to 0xff
    "nobreakspace", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "diaeresis",
    "copyright", "ordfeminine", "guillemotleft", "notsign", "hyphen", "registered", "macron", "degree",
    "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla",
    "onesuperior", "masculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adiaeresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute",
    "Ecircumflex", "Ediaeresis", "Igrave", "Iacute", "Icircumflex", "Idiaeresis", "ETH", "Ntilde", "Ograve",
    "Oacute", "Ocircumflex", "Otilde", "Odiaeresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex",
    "Udiaeresis", "Yacute", "THORN", "ssharp", "agrave", "aacute", "acircumflex", "atilde", "adiaeresis",
    "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "ediaeresis", "igrave", "iacute",
    "icircumflex", "idiaeresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odiaeresis",
    "division", "oslash", "ugrave", "uacute", "ucircumflex", "udiaeresis", "yacute", "thorn", "ydiaeresis",
};
constexpr const char* kDeadNames[] = {  // 0xfe50 to 0xfe5c, the accents of dead keys
    "dead_grave", "dead_acute", "dead_circumflex", "dead_tilde", "dead_macron", "dead_breve", "dead_abovedot",
    "dead_diaeresis", "dead_abovering", "dead_doubleacute", "dead_caron", "dead_cedilla", "dead_ogonek",
};
// The keys that type nothing (F1 to F20 and the keypad's digits are counted).
constexpr std::pair<std::uint32_t, const char*> kKeySymNames[] = {
    {0xff08, "BackSpace"}, {0xff09, "Tab"}, {0xff0d, "Return"}, {0xff13, "Pause"}, {0xff14, "Scroll_Lock"},
    {0xff1b, "Escape"}, {0xff50, "Home"}, {0xff51, "Left"}, {0xff52, "Up"}, {0xff53, "Right"},
    {0xff54, "Down"}, {0xff55, "Prior"}, {0xff56, "Next"}, {0xff57, "End"}, {0xff61, "Print"},
    {0xff63, "Insert"}, {0xff67, "Menu"}, {0xff8d, "KP_Enter"}, {0xffaa, "KP_Multiply"}, {0xffab, "KP_Add"},
    {0xffac, "KP_Separator"}, {0xffad, "KP_Subtract"}, {0xffae, "KP_Decimal"}, {0xffaf, "KP_Divide"},
    {0xffbd, "KP_Equal"}, {0xffe1, "Shift_L"}, {0xffe2, "Shift_R"}, {0xffe3, "Control_L"},
    {0xffe4, "Control_R"}, {0xffe5, "Caps_Lock"}, {0xffe9, "Alt_L"}, {0xffea, "Alt_R"}, {0xffeb, "Super_L"},
    {0xffec, "Super_R"}, {0xffff, "Delete"}, {0x4db, "kana_RO"}, {0xff21, "Kanji"}, {0xff22, "Muhenkan"},
    {0xff23, "Henkan_Mode"}, {0xff27, "Hiragana_Katakana"}, {0xff2a, "Zenkaku_Hankaku"}, {0xff30, "Eisu_toggle"},
};

// Caps of the keys that type no character, where their symbols' names read poorly.
constexpr std::pair<std::uint32_t, const char*> kKeySymLabels[] = {
    {0xff21, "Kanji"}, {0xff22, "Muhenkan"}, {0xff23, "Henkan"}, {0xff27, "Hiragana/Katakana"},
    {0xff2a, "Zenkaku/Hankaku"}, {0xff30, "Eisu"}, {0xff31, "Hangul"}, {0xff34, "Hanja"},
    {0xffac, "Keypad ,"}, {0xffae, "Keypad ."},
};

// Xlib's names of the X key symbols, for those the tables here lack (the multimedia keys'
// "XF86Calculator"); none where libX11 is missing.
std::string xlibKeySymName(std::uint32_t keysym) {
    using ToString = char* (*)(unsigned long);
    static const ToString toString = [] {
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<ToString>(dlsym(lib, "XKeysymToString")) : nullptr;
    }();
    const char* name = toString ? toString(keysym) : nullptr;
    return name ? std::string(name) : std::string();
}

}  // namespace

std::string keySymName(std::uint32_t keysym) {
    if (keysym >= 0x20 && keysym <= 0x7e) return kAsciiNames[keysym - 0x20];
    if (keysym >= 0xa0 && keysym <= 0xff) return kLatin1Names[keysym - 0xa0];
    if (keysym >= 0xfe50 && keysym <= 0xfe5c) return kDeadNames[keysym - 0xfe50];
    if (keysym >= 0xffbe && keysym <= 0xffd1) return "F" + std::to_string(keysym - 0xffbe + 1);
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return "KP_" + std::to_string(keysym - 0xffb0);
    for (const auto& [sym, name] : kKeySymNames)
        if (sym == keysym) return name;
    // Characters beyond Latin-1 are named by their code point ("U20AC" for the euro sign).
    if (keysym >= 0x1000100 && keysym <= 0x110ffff)
        return QStringLiteral("U%1").arg(keysym - 0x1000000, 4, 16, QLatin1Char('0')).toUpper().toStdString();
    if (keysym == 0) return {};
    return xlibKeySymName(keysym);
}

std::string keySymLabel(std::uint32_t keysym) {
    if (keysym == 0) return {};
    std::string label = symbolLabel(keysym);
    if (!label.empty()) return label;
    for (const auto& [sym, text] : kKeySymLabels)
        if (sym == keysym) return text;
    label = keySymName(keysym);
    if (!label.empty()) return label;
    char number[16];
    std::snprintf(number, sizeof number, "0x%x", static_cast<unsigned>(keysym));
    return number;
}

bool layoutGivesSymbols(unsigned x11Keycode) { return x11Keycode < 256 && groupCount(x11Keycode) != 0; }

namespace {

// The X key code of a key without a code of its own; 0 for other key codes.
unsigned unplacedX11Keycode(std::uint16_t keyCode) {
    const unsigned x11 = keyCode >= kX11PlaceKeyCodes ? keyCode - kX11PlaceKeyCodes : 0u;
    return x11 >= 8 && x11 < 256 ? x11 : 0u;
}

// The keypad's point keys (the decimal key, the Japanese comma): the point the active layout puts
// on them, with Num Lock or without; 0 for none.
std::uint32_t keypadPoint(unsigned x11Keycode) {
    const auto [unshifted, shifted] = groupSymbols(x11Keycode);
    for (std::uint32_t sym : {unshifted, shifted})
        if (sym == 0xffac || sym == 0xffae) return sym;
    return 0;
}

}  // namespace

std::uint32_t shortcutKeySym(std::uint16_t keyCode) {
    if (const unsigned x11 = unplacedX11Keycode(keyCode)) {
        const auto [unshifted, shifted] = groupSymbols(x11);
        return unshifted != 0 ? unshifted : shifted;
    }
    const KeyInfo* k = find(keyCode);
    if (!k) return 0;
    if (labelledByLayout(*k)) {
        // As keyName() labels it: what the active layout gives the key, where that has a name.
        const std::uint32_t unshifted = activeSymbols(k->evdev + 8u).first;
        if (unshifted != 0 && !keySymName(unshifted).empty()) return unshifted;
    }
    return k->keysym;
}

std::string keyName(std::uint16_t keyCode) {
    if (const unsigned x11 = unplacedX11Keycode(keyCode)) {
        const auto [unshifted, shifted] = groupSymbols(x11);
        const std::string label = keySymLabel(unshifted != 0 ? unshifted : shifted);
        return label.empty() ? "Key " + std::to_string(x11) : label;
    }
    const KeyInfo* k = find(keyCode);
    if (!k) return "Key " + std::to_string(keyCode);
    const unsigned x11 = k->evdev + 8u;
    if (labelledByLayout(*k)) {
        // The cap of the active layout: "+" and "#" on a German keyboard, "&" on a French one;
        // a key that types no character there by its name ("Zenkaku/Hankaku" on a Japanese one).
        const auto [unshifted, shifted] = activeSymbols(x11);
        std::string label = symbolLabel(unshifted);
        if (label.empty()) label = symbolLabel(shifted);
        if (label.empty()) label = keySymLabel(unshifted);
        if (!label.empty()) return label;
    }
    // A decimal comma or point, whatever letters the layout types.
    if (k->keysym == 0xffae || k->keysym == 0xffac)
        if (const std::uint32_t point = keypadPoint(x11)) return keySymLabel(point);
    return k->name;
}

bool keyCodeForUnplacedX11Keycode(unsigned x11Keycode, std::uint16_t named, std::uint16_t& keyCode) {
    if (x11Keycode < 8 || x11Keycode > 255) return false;
    const KeyInfo* k = find(named);
    if (k && isModifierKey(named)) {  // a modifier is the modifier it names, wherever it sits
        keyCode = named;
        return true;
    }
    // Where the named key's own place gives nothing (key codes that are not Linux's, or no layout
    // known at all), the key is the named one; else a key of its own, while it gives a symbol.
    if (k && !layoutGivesSymbols(k->evdev + 8u)) {
        keyCode = named;
        return true;
    }
    if (!layoutGivesSymbols(x11Keycode)) {
        if (!k) return false;
        keyCode = named;
        return true;
    }
    keyCode = static_cast<std::uint16_t>(kX11PlaceKeyCodes + x11Keycode);
    return true;
}

void setLayoutSymbols(unsigned x11Keycode, const LayoutColumns& columns) {
    if (x11Keycode < layout().symbols.size()) layout().symbols[x11Keycode] = columns;
}

void clearLayoutSymbols() { layout().symbols.fill({}); }

bool setLayoutGroup(unsigned group) { return std::exchange(layout().group, group) != group; }

unsigned x11Keycode(std::uint16_t keyCode) {
    if (const unsigned x11 = unplacedX11Keycode(keyCode)) return x11;
    const KeyInfo* k = find(keyCode);
    return k ? k->evdev + 8u : 0u;
}

bool keyCodeForX11Keycode(unsigned x11Keycode, std::uint16_t& keyCode) {
    if (x11Keycode < 8) return false;
    for (const auto& k : kKeys) {
        if (k.evdev + 8u == x11Keycode) {
            keyCode = k.code;
            return true;
        }
    }
    return false;
}

bool isFunctionKey(std::uint16_t keyCode) {
    if (keyCode == KeyCode::PrintScreen || keyCode == KeyCode::ScrollLock || keyCode == KeyCode::Pause ||
        keyCode == KeyCode::Menu)
        return true;
    const KeyInfo* k = find(keyCode);
    return k && k->keysym >= 0xffbe && k->keysym <= 0xffd1;  // F1 to F20
}

bool stealsTyping(std::uint16_t keyCode, EventFlags modifiers) {
    const bool strong = (modifiers & (EventFlag::Control | EventFlag::Option | EventFlag::Command)) != 0;
    return !strong && !isFunctionKey(keyCode);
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
    if (keysym == 0) return false;  // NoSymbol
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
