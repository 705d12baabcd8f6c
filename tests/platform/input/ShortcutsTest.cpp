#include "platform/input/Shortcuts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/support/SimulatedInputFixture.h"
#include "support/TempDefaults.h"

using namespace nw::platform;

namespace {

constexpr EventFlags kShiftOptionCommand = 0x1A0000;

class ShortcutsTest : public nw::platform::testing::SimulatedInputFixture {
protected:
    void press(std::uint16_t code, EventFlags flags, int repeats = 0) {
        sim->postKey(code, true, flags);
        for (int i = 0; i < repeats; ++i) sim->postKey(code, true, flags, true);
    }
    void release(std::uint16_t code, EventFlags flags) { sim->postKey(code, false, flags); }

    nw::test::TempDefaults tempDefaults;
    Shortcuts shortcuts{system, UserDefaults::standard()};
};

TEST_F(ShortcutsTest, ARegisteredShortcutFiresOncePerReleaseNeverOnRepeats) {
    int fired = 0;
    shortcuts.setCombination("togglePower", KeyCode::H, kShiftOptionCommand);
    shortcuts.onKeyUp("togglePower", [&] { ++fired; });

    press(KeyCode::H, kShiftOptionCommand, 5);
    EXPECT_EQ(fired, 0) << "nothing on key down or auto-repeat";
    release(KeyCode::H, kShiftOptionCommand);
    EXPECT_EQ(fired, 1);

    // Modifiers let go before the key still count as the combination's release.
    press(KeyCode::H, kShiftOptionCommand, 2);
    release(KeyCode::H, 0);
    EXPECT_EQ(fired, 2);

    press(KeyCode::H, kShiftOptionCommand, 0);
    release(KeyCode::H, kShiftOptionCommand);
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(sim->received().empty()) << "the combination's keys are taken from applications";

    // Repeats of a key held since before (its press went to an application) never start a
    // press; its release goes where its press went.
    sim->postKey(KeyCode::H, true, kShiftOptionCommand, true);
    release(KeyCode::H, kShiftOptionCommand);
    EXPECT_EQ(fired, 3);
    ASSERT_EQ(sim->received().size(), 1u);
    EXPECT_EQ(sim->received()[0].type(), EventType::KeyUp);
}

TEST_F(ShortcutsTest, OtherKeysAndOtherModifiersReachApplications) {
    int fired = 0;
    shortcuts.setCombination("togglePower", KeyCode::H, kShiftOptionCommand);
    shortcuts.onKeyUp("togglePower", [&] { ++fired; });

    press(KeyCode::H, EventFlag::Command);
    release(KeyCode::H, EventFlag::Command);
    press(KeyCode::G, kShiftOptionCommand);
    release(KeyCode::G, kShiftOptionCommand);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(sim->received().size(), 4u);

    // A combination without a handler is not taken either.
    shortcuts.setCombination("toggleGrid", KeyCode::G, kShiftOptionCommand);
    press(KeyCode::G, kShiftOptionCommand);
    release(KeyCode::G, kShiftOptionCommand);
    EXPECT_EQ(sim->received().size(), 6u);

    // While a recorder records, shortcuts stand still.
    shortcuts.setPaused(true);
    press(KeyCode::H, kShiftOptionCommand);
    release(KeyCode::H, kShiftOptionCommand);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(sim->received().size(), 8u);
}

TEST_F(ShortcutsTest, HandlersOfANameRunInRegistrationOrderAndStayWhenTheCombinationChanges) {
    std::vector<std::string> calls;
    shortcuts.onKeyUp("toggleGridSnap", [&] { calls.push_back("first"); });
    shortcuts.onKeyUp("toggleGridSnap", [&] { calls.push_back("second"); });
    EXPECT_FALSE(shortcuts.hasCombination("toggleGridSnap"));

    shortcuts.setCombination("toggleGridSnap", KeyCode::S, EventFlag::Control | EventFlag::Option);
    press(KeyCode::S, EventFlag::Control | EventFlag::Option);
    release(KeyCode::S, EventFlag::Control | EventFlag::Option);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    shortcuts.clear("toggleGridSnap");
    EXPECT_FALSE(shortcuts.hasCombination("toggleGridSnap"));
    press(KeyCode::S, EventFlag::Control | EventFlag::Option);
    release(KeyCode::S, EventFlag::Control | EventFlag::Option);
    EXPECT_EQ(calls.size(), 2u);

    // Recorded again: the handlers registered before fire, no restart needed.
    shortcuts.setCombination("toggleGridSnap", KeyCode::F5, 0);
    press(KeyCode::F5, 0);
    release(KeyCode::F5, 0);
    EXPECT_EQ(calls.size(), 4u);
}

// Combinations are shown as a PC keyboard labels its keys: Option is Alt, Command is Super.
TEST(KeyCombinationText, NamesTheKeysOfAPCKeyboard) {
    const struct {
        KeyCombination combination;
        const char* shown;
    } cases[] = {
        {{KeyCode::G, EventFlag::Control | EventFlag::Option}, "Ctrl+Alt+G"},
        {{KeyCode::H, EventFlag::Command | EventFlag::Option | EventFlag::Shift | EventFlag::Control},
         "Ctrl+Alt+Shift+Super+H"},
        {{KeyCode::Return, EventFlag::Command}, "Super+Return"},
        {{KeyCode::LeftArrow, EventFlag::Option}, "Alt+Left"},
        {{KeyCode::Delete, EventFlag::Control}, "Ctrl+Backspace"},
        {{KeyCode::PageDown, EventFlag::Shift | EventFlag::Control}, "Ctrl+Shift+Page Down"},
        {{KeyCode::F5, 0}, "F5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.combination.description(), c.shown);
}

// A keymap whose active layout types another script (Russian first, US second; Russian alone)
// labels the keys as their Latin caps: the slash key, which types a period on the Russian layout,
// is not named like the period key. A Latin layout keeps its own labels.
TEST(KeyCombinationText, ALayoutOfAnotherScriptReadsAsTheLatinCaps) {
    constexpr unsigned kPeriodPlace = 60, kSlashPlace = 61, kBracketPlace = 35;
    constexpr std::uint16_t kSlashKey = 44, kPeriodKey = 47, kBracketKey = 30;
    const auto russianThenUs = [](bool usSecond) {
        clearLayoutSymbols();
        const std::uint32_t cyrillic = 0x6c1;  // Cyrillic letters, any will do
        const std::uint16_t letters[] = {KeyCode::A, KeyCode::S, KeyCode::D, KeyCode::F, KeyCode::H, KeyCode::G,
                                         KeyCode::Z, KeyCode::X, KeyCode::C, KeyCode::V, KeyCode::B, KeyCode::Q,
                                         KeyCode::W, KeyCode::E, KeyCode::R, KeyCode::Y, KeyCode::T, KeyCode::O,
                                         KeyCode::U, KeyCode::I, KeyCode::P, KeyCode::L, KeyCode::J, KeyCode::K,
                                         KeyCode::N, KeyCode::M};
        for (std::uint16_t key : letters) {
            const std::uint32_t latin = x11KeySym(key);
            setLayoutSymbols(x11Keycode(key), {cyrillic, cyrillic, usSecond ? latin : cyrillic, usSecond ? latin - 32 : cyrillic});
        }
        setLayoutSymbols(kPeriodPlace, {cyrillic + 1, cyrillic + 1, usSecond ? '.' : cyrillic + 1, usSecond ? '>' : cyrillic + 1});
        const std::uint32_t slash = usSecond ? '/' : '.', question = usSecond ? '?' : ',';
        setLayoutSymbols(kSlashPlace, {'.', ',', slash, question});
    };
    for (bool usSecond : {true, false}) {
        SCOPED_TRACE(usSecond ? "ru,us" : "ru");
        russianThenUs(usSecond);
        setLayoutGroup(0);
        EXPECT_EQ(keyName(KeyCode::Q), "Q");
        EXPECT_EQ(keyName(kSlashKey), "/");
        EXPECT_EQ(keyName(kPeriodKey), ".");
        EXPECT_EQ(shortcutKeySym(kSlashKey), std::uint32_t('/'));
    }
    // A German keyboard is labelled as it types.
    clearLayoutSymbols();
    for (std::uint16_t key : {KeyCode::A, KeyCode::S, KeyCode::D, KeyCode::F, KeyCode::G, KeyCode::H})
        setLayoutSymbols(x11Keycode(key), {x11KeySym(key), x11KeySym(key) - 32, 0, 0});
    setLayoutSymbols(kBracketPlace, {'+', '*', 0, 0});
    EXPECT_EQ(keyName(kBracketKey), "+");
    clearLayoutSymbols();
}

// Each key reads as the active group of the keymap labels it, whatever the group (a third and a
// fourth one included, a key of fewer groups taking them round again as XKB does); a key that
// types no character there is named ("Zenkaku/Hankaku"), the keypad's points by the point they
// give, and a key without a code of its own by its symbol, its symbol's name or its number.
TEST(KeyCombinationText, EachKeyReadsAsTheActiveGroupOfItsLayoutLabelsIt) {
    constexpr unsigned kAPlace = 38, kYPlace = 29, kMinusPlace = 20, kGravePlace = 49, kKeypadDeletePlace = 91,
                       kJisCommaPlace = 103, kAbntPointPlace = 129, kCalculatorPlace = 148, kVendorPlace = 200;
    constexpr std::uint16_t kMinusKey = 27, kGraveKey = 50, kKeypadDeleteKey = 65;
    constexpr std::uint32_t kKPDelete = 0xff9f, kKPSeparator = 0xffac, kKPDecimal = 0xffae;
    const std::uint32_t cyrillic = 0x6c6;  // any Cyrillic letter
    struct Row {
        unsigned place;
        LayoutColumns columns;
    };
    // us,ru,de,fr: the letter keys of all four, and keys only some layouts have.
    const auto fourLayouts = [&] {
        std::vector<Row> rows;
        const std::uint16_t letters[] = {KeyCode::S, KeyCode::D, KeyCode::F, KeyCode::H, KeyCode::G, KeyCode::X,
                                         KeyCode::C, KeyCode::V, KeyCode::B, KeyCode::E, KeyCode::R, KeyCode::T,
                                         KeyCode::O, KeyCode::U, KeyCode::I, KeyCode::P, KeyCode::L, KeyCode::J,
                                         KeyCode::K, KeyCode::N};
        for (std::uint16_t key : letters) {
            const std::uint32_t latin = x11KeySym(key);
            rows.push_back({x11Keycode(key), {latin, latin - 32, cyrillic, cyrillic, latin, latin - 32, latin, latin - 32}});
        }
        rows.push_back({kAPlace, {'a', 'A', cyrillic, cyrillic, 'a', 'A', 'q', 'Q'}});
        rows.push_back({kYPlace, {'y', 'Y', cyrillic, cyrillic, 'z', 'Z', 'y', 'Y'}});
        rows.push_back({kMinusPlace, {'-', '_', '-', '_', 0xdf, '?', ')', 0xb0}});
        rows.push_back({kGravePlace, {'`', '~', cyrillic, cyrillic}});  // two groups only
        return rows;
    };
    const std::vector<Row> japanese = {
        {kGravePlace, {0xff2a, 0xff21}},  // Zenkaku_Hankaku, Kanji
        {kKeypadDeletePlace, {kKPDelete, kKPDecimal}},
        {kAbntPointPlace, {kKPDecimal, kKPDecimal}},
    };
    const std::vector<Row> brazilian = {
        {kKeypadDeletePlace, {kKPDelete, kKPSeparator}},
        {kJisCommaPlace, {kKPSeparator}},
        {kAbntPointPlace, {kKPDecimal, kKPDecimal}},
        {kCalculatorPlace, {0x1008ff1d}},  // XF86Calculator
        {kVendorPlace, {0x10081234}},      // a vendor's symbol without a name
    };
    const struct {
        const char* layout;
        std::vector<Row> rows;
        unsigned group;
        std::uint16_t keyCode;
        const char* label;
        std::uint32_t keysym;  // what a desktop shortcut on the key names
    } cases[] = {
        {"us,ru,de,fr: us", fourLayouts(), 0, KeyCode::Y, "Y", 'y'},
        {"us,ru,de,fr: ru", fourLayouts(), 1, KeyCode::Y, "Y", 'y'},
        {"us,ru,de,fr: de", fourLayouts(), 2, KeyCode::Y, "Z", 'z'},
        {"us,ru,de,fr: de", fourLayouts(), 2, kMinusKey, "\u00df", 0xdf},
        {"us,ru,de,fr: fr", fourLayouts(), 3, KeyCode::A, "Q", 'q'},
        {"us,ru,de,fr: fr", fourLayouts(), 3, kMinusKey, ")", ')'},
        {"us,ru,de,fr: de, a key of two groups", fourLayouts(), 2, kGraveKey, "`", '`'},
        {"jp", japanese, 0, kGraveKey, "Zenkaku/Hankaku", 0xff2a},
        {"jp", japanese, 0, kKeypadDeleteKey, "Keypad .", 0xffae},
        {"jp", japanese, 0, KeyCode::JisKeypadComma, "Keypad ,", 0xffac},
        {"br", brazilian, 0, kKeypadDeleteKey, "Keypad ,", 0xffae},
        {"br", brazilian, 0, KeyCode::JisKeypadComma, "Keypad ,", 0xffac},
        {"br", brazilian, 0, kX11PlaceKeyCodes + kAbntPointPlace, "Keypad .", kKPDecimal},
        {"br", brazilian, 0, kX11PlaceKeyCodes + kCalculatorPlace, "XF86Calculator", 0x1008ff1d},
        {"br", brazilian, 0, kX11PlaceKeyCodes + kVendorPlace, "0x10081234", 0x10081234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ", key code " + std::to_string(c.keyCode));
        clearLayoutSymbols();
        for (const Row& row : c.rows) setLayoutSymbols(row.place, row.columns);
        setLayoutGroup(c.group);
        EXPECT_EQ(keyName(c.keyCode), c.label);
        EXPECT_EQ(shortcutKeySym(c.keyCode), c.keysym);
        EXPECT_TRUE(Shortcuts::canFire(c.keyCode));
    }
    // A key without a code of its own is no key while the layout gives it nothing.
    clearLayoutSymbols();
    setLayoutGroup(0);
    EXPECT_FALSE(Shortcuts::canFire(kX11PlaceKeyCodes + kCalculatorPlace));
    EXPECT_EQ(keyName(kX11PlaceKeyCodes + kCalculatorPlace), "Key 148");
}

// A key without a code of its own is stored by its X key code and read back as the same key,
// labelled as the layout gives it.
TEST_F(ShortcutsTest, AKeyWithoutACodeOfItsOwnIsStoredAndReadBack) {
    constexpr unsigned kCalculatorPlace = 148;
    constexpr std::uint16_t kCalculator = kX11PlaceKeyCodes + kCalculatorPlace;
    clearLayoutSymbols();
    setLayoutSymbols(kCalculatorPlace, {0x1008ff1d});
    ASSERT_TRUE(shortcuts.setCombination("toggleGrid", kCalculator, EventFlag::Control));
    EventSystem other;
    Shortcuts again(other, UserDefaults::standard());
    ASSERT_TRUE(again.combination("toggleGrid"));
    EXPECT_EQ(*again.combination("toggleGrid"), (KeyCombination{kCalculator, EventFlag::Control}));
    EXPECT_EQ(again.combination("toggleGrid")->description(), "Ctrl+XF86Calculator");
    int fired = 0;
    shortcuts.onKeyUp("toggleGrid", [&] { ++fired; });
    press(kCalculator, EventFlag::Control);
    release(kCalculator, EventFlag::Control);
    EXPECT_EQ(fired, 1);
    clearLayoutSymbols();
}

TEST_F(ShortcutsTest, CombinationsLiveInTheUserDefaults) {
    // Flags beyond the four modifiers (side bits, caps lock, keypad) are not part of a combination.
    shortcuts.setCombination("toggleHiding", KeyCode::H, 0x1C0000 | 0x2 | EventFlag::AlphaShift);
    auto stored = UserDefaults::standard().dictionaryForKey(Shortcuts::defaultsKey("toggleHiding"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("keyCode")->asInt(), KeyCode::H);
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x1C0000);

    // Another instance (the next start) reads it back.
    EventSystem other;
    Shortcuts again(other, UserDefaults::standard());
    ASSERT_TRUE(again.combination("toggleHiding"));
    EXPECT_EQ(*again.combination("toggleHiding"), (KeyCombination{KeyCode::H, 0x1C0000}));
    EXPECT_EQ(again.combination("toggleHiding")->description(), "Ctrl+Alt+Super+H");

    shortcuts.clear("toggleHiding");
    EXPECT_FALSE(UserDefaults::standard().contains(Shortcuts::defaultsKey("toggleHiding")));
}

TEST_F(ShortcutsTest, ChangesWrittenElsewhereAreTakenUpAndMalformedOnesIgnored) {
    int fired = 0;
    shortcuts.onKeyUp("presetDown", [&] { ++fired; });
    PlistDictionary combo{{"keyCode", PropertyList(static_cast<std::int64_t>(KeyCode::DownArrow))},
                          {"modifierFlags", PropertyList(static_cast<std::int64_t>(EventFlag::Control))}};
    UserDefaults::standard().set(Shortcuts::defaultsKey("presetDown"), PropertyList(combo));
    press(KeyCode::DownArrow, EventFlag::Control);
    release(KeyCode::DownArrow, EventFlag::Control);
    EXPECT_EQ(fired, 1);

    LogCapture log;
    UserDefaults::standard().setString(Shortcuts::defaultsKey("presetDown"), "ctrl+down");
    EXPECT_FALSE(shortcuts.hasCombination("presetDown"));
    EXPECT_TRUE(log.contains("GlobalShortcut_presetDown"));
    press(KeyCode::DownArrow, EventFlag::Control);
    release(KeyCode::DownArrow, EventFlag::Control);
    EXPECT_EQ(fired, 1);
}

// Whoever shows a combination hears of every change of one: stored or cleared here (by one of
// two recorders of the name), or written by another writer of the defaults; a write that changes
// nothing says nothing.
TEST_F(ShortcutsTest, StoringClearingAndOutsideChangesAreAnnounced) {
    int announced = 0;
    auto token = NotificationCenter::shared().addObserver(Shortcuts::kStateDidChangeNotification, {}, nullptr,
                                                          [&](const Notification&) { ++announced; });
    shortcuts.setCombination("presetUp", KeyCode::P, EventFlag::Control | EventFlag::Option);
    EXPECT_EQ(announced, 1) << "a stored combination";
    shortcuts.clear("presetUp");
    EXPECT_EQ(announced, 2) << "a cleared combination";
    PlistDictionary combo{{"keyCode", PropertyList(static_cast<std::int64_t>(KeyCode::P))},
                          {"modifierFlags", PropertyList(static_cast<std::int64_t>(EventFlag::Control))}};
    UserDefaults::standard().set(Shortcuts::defaultsKey("presetUp"), PropertyList(combo));
    EXPECT_EQ(announced, 3) << "a combination written elsewhere";
    UserDefaults::standard().setString("anotherSetting", "x");
    UserDefaults::standard().set(Shortcuts::defaultsKey("presetUp"), PropertyList(combo));
    EXPECT_EQ(announced, 3) << "nothing changed";
}

// No combination is kept that could never fire: a key the keyboard layer could not name is refused
// when recorded and ignored when found stored (an older build stored 65535). A combination another
// shortcut has is refused for the recorder: both would run on its release.
TEST_F(ShortcutsTest, CombinationsThatCannotFireOrClashAreRefused) {
    LogCapture log;
    EXPECT_FALSE(shortcuts.setCombination("toggleGrid", 0xFFFF, EventFlag::Control));
    EXPECT_FALSE(UserDefaults::standard().contains(Shortcuts::defaultsKey("toggleGrid")));
    EXPECT_TRUE(log.contains("toggleGrid"));

    PlistDictionary stored{{"keyCode", PropertyList(std::int64_t{0xFFFF})},
                           {"modifierFlags", PropertyList(static_cast<std::int64_t>(EventFlag::Control))}};
    UserDefaults::standard().set(Shortcuts::defaultsKey("toggleFrame"), PropertyList(stored));
    EXPECT_FALSE(shortcuts.hasCombination("toggleFrame"));
    EXPECT_TRUE(log.contains("GlobalShortcut_toggleFrame"));

    ASSERT_TRUE(shortcuts.setCombination("togglePower", KeyCode::G, EventFlag::Control | EventFlag::Option));
    shortcuts.setTitle("togglePower", "Power Toggle");
    const struct {
        const char* name;
        std::uint16_t keyCode;
        EventFlags flags;
        const char* refusal;
    } cases[] = {
        {"toggleGrid", 0xFFFF, EventFlag::Control, "This key cannot be a shortcut"},
        {"toggleGrid", KeyCode::G, EventFlag::Control | EventFlag::Option, "Already used by \u201cPower Toggle\u201d"},
        {"toggleGrid", KeyCode::G, EventFlag::Control | EventFlag::Option | 0x2 /* a side bit */,
         "Already used by \u201cPower Toggle\u201d"},
        {"toggleGrid", KeyCode::Space, 0, "Needs Ctrl, Alt or Super"},
        {"toggleGrid", KeyCode::G, EventFlag::Shift, "Needs Ctrl, Alt or Super"},
        {"toggleGrid", KeyCode::F13, 0, ""},
        {"toggleGrid", KeyCode::PrintScreen, 0, ""},
        {"toggleGrid", KeyCode::Pause, EventFlag::Shift, ""},
        {"toggleGrid", KeyCode::IsoSection, EventFlag::Control | EventFlag::Command, ""},
        {"togglePower", KeyCode::G, EventFlag::Control | EventFlag::Option, ""},  // its own again
        {"toggleGrid", KeyCode::G, EventFlag::Control, ""},
        {"toggleGrid", 114 /* Insert */, EventFlag::Control | EventFlag::Option, ""},
        {"toggleGrid", 87 /* keypad 5 */, EventFlag::Control | EventFlag::Option, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcuts.refusal(c.name, c.keyCode, c.flags), c.refusal) << c.name << " " << c.keyCode;
}

// One combination, one action: stored for two names (by hand, or by an older build), it stays with
// the name registered first; the later one's is logged, taken out of the defaults and shows none.
// The same when another writer gives a second name a combination one has, and when a name is set
// to one another has.
TEST_F(ShortcutsTest, ACombinationStoredForTwoNamesRunsOneAction) {
    LogCapture log;
    const EventFlags ctrlAlt = EventFlag::Control | EventFlag::Option;
    const PlistDictionary ctrlAltG{{"keyCode", PropertyList(static_cast<std::int64_t>(KeyCode::G))},
                                   {"modifierFlags", PropertyList(static_cast<std::int64_t>(ctrlAlt))}};
    for (const char* name : {"toggleFrame", "toggleGrid"})
        UserDefaults::standard().set(Shortcuts::defaultsKey(name), PropertyList(ctrlAltG));
    int frame = 0, grid = 0, snap = 0;
    shortcuts.onKeyUp("toggleFrame", [&] { ++frame; });
    shortcuts.onKeyUp("toggleGrid", [&] { ++grid; });
    shortcuts.onKeyUp("toggleGridSnap", [&] { ++snap; });
    EXPECT_EQ(shortcuts.combination("toggleFrame"), (KeyCombination{KeyCode::G, ctrlAlt}));
    EXPECT_FALSE(shortcuts.hasCombination("toggleGrid"));
    EXPECT_FALSE(UserDefaults::standard().contains(Shortcuts::defaultsKey("toggleGrid")));
    EXPECT_TRUE(log.contains("GlobalShortcut_toggleGrid")) << "the dropped duplicate was not logged";
    press(KeyCode::G, ctrlAlt);
    release(KeyCode::G, ctrlAlt);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(grid, 0);

    // Written by another writer of the defaults for a later name: dropped too.
    UserDefaults::standard().set(Shortcuts::defaultsKey("toggleGridSnap"), PropertyList(ctrlAltG));
    EXPECT_FALSE(shortcuts.hasCombination("toggleGridSnap"));
    press(KeyCode::G, ctrlAlt);
    release(KeyCode::G, ctrlAlt);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(grid + snap, 0);

    // Set for another name (a migration, a default): refused, the first keeps it.
    EXPECT_FALSE(shortcuts.setCombination("toggleGrid", KeyCode::G, ctrlAlt));
    EXPECT_FALSE(shortcuts.hasCombination("toggleGrid"));
    EXPECT_TRUE(shortcuts.setCombination("toggleGrid", KeyCode::G, EventFlag::Control));
}

// A plain key that types is never taken from the other programs: not when set, and not when read
// from the defaults (another process or an older version wrote it); each says why in the log.
TEST_F(ShortcutsTest, APlainTypingKeyIsRefusedWhenSetAndWhenStored) {
    LogCapture log;
    EXPECT_FALSE(shortcuts.setCombination("toggleGrid", KeyCode::Space, 0));
    EXPECT_FALSE(shortcuts.setCombination("toggleGrid", KeyCode::A, EventFlag::Shift));
    EXPECT_FALSE(UserDefaults::standard().contains(Shortcuts::defaultsKey("toggleGrid")));
    EXPECT_TRUE(log.contains("would take the key from typing"));

    int fired = 0;
    shortcuts.onKeyUp("toggleFrame", [&] { ++fired; });
    PlistDictionary stored{{"keyCode", PropertyList(std::int64_t{KeyCode::Space})},
                           {"modifierFlags", PropertyList(std::int64_t{0})}};
    UserDefaults::standard().set(Shortcuts::defaultsKey("toggleFrame"), PropertyList(stored));
    shortcuts.reloadFromDefaults();
    EXPECT_FALSE(shortcuts.hasCombination("toggleFrame"));
    EXPECT_TRUE(log.contains("GlobalShortcut_toggleFrame"));
    Event down = Event::keyEvent(KeyCode::Space, true, 0);
    EXPECT_FALSE(shortcuts.handleKeyEvent(down)) << "Space goes on to the program that has the keyboard";
    EXPECT_FALSE(shortcuts.handleKeyEvent(Event::keyEvent(KeyCode::Space, false, 0)));
    EXPECT_EQ(fired, 0);

    // A plain function key types nothing: it may be a shortcut.
    EXPECT_TRUE(shortcuts.setCombination("toggleGrid", KeyCode::F5, 0));
}

}  // namespace
