// Global shortcuts through key grabs on a real X server (Xvfb), with key presses faked through
// the XTEST extension. Skipped where Xvfb or libXtst is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <cstring>
#include <string>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/Shortcuts.h"
#include "platform/input/X11KeyGrabber.h"
#include "platform/input/X11KeyMonitor.h"
#include "support/ManualTime.h"
#include "platform/input/support/X11Keyboard.h"

#include <xcb/xcb.h>

extern char** environ;

using namespace nw::platform;

namespace {

using nw::test::kXAltL;
using nw::test::kXControlL;
using nw::test::runUntil;
constexpr unsigned long kControlL = kXControlL, kAltL = kXAltL, kH = 'h', kG = 'g';

using ShortcutsX11 = nw::test::X11KeyboardTest;

// Ctrl+Alt and the key at an X key code (a place on the keyboard, whatever the layout gives
// there), pressed and let go as a hand does.
void typeWithControlAndAltAt(nw::test::FakeKeyboard& keyboard, unsigned keycode) {
    keyboard.key(kControlL, true);
    keyboard.key(kAltL, true);
    keyboard.keyAt(keycode, true);
    keyboard.keyAt(keycode, false);
    keyboard.key(kAltL, false);
    keyboard.key(kControlL, false);
}

// The grabber alone, holding Ctrl+Alt+`key`, counting what it delivers.
struct CountedGrabs {
    explicit CountedGrabs(std::uint16_t key) {
        grabber = X11KeyGrabber::open([this](const Event& e) {
            if (e.type() == EventType::KeyUp) ++ups;
            else if (e.isAutorepeat()) ++repeats;
            else ++downs;
        });
        grabbed = grabber && grabber->setGrabs({{key, EventFlag::Control | EventFlag::Option}}).empty();
    }
    int downs = 0, repeats = 0, ups = 0;
    std::unique_ptr<X11KeyGrabber> grabber;
    bool grabbed = false;
};

TEST_F(ShortcutsX11, AGrabbedCombinationFiresOnReleaseWhileAnotherProgramHasTheKeyboard) {
    EventSystem system;
    {
        Shortcuts shortcuts(system, UserDefaults::standard(), true);
        ASSERT_TRUE(shortcuts.usesX11());
        int fired = 0;
        shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
        shortcuts.onKeyUp("togglePower", [&] { ++fired; });

        keyboard->key(kControlL, true);
        keyboard->key(kAltL, true);
        keyboard->key(kH, true);
        // The press alone fires nothing; give the grab time to report it.
        runUntil([] { return false; }, 300);
        EXPECT_EQ(fired, 0);
        keyboard->key(kH, false);
        EXPECT_TRUE(runUntil([&] { return fired == 1; }));

        // A key that is not grabbed does not come to us at all.
        keyboard->key(kG, true);
        keyboard->key(kG, false);
        keyboard->key(kAltL, false);
        keyboard->key(kControlL, false);
        runUntil([] { return false; }, 300);
        EXPECT_EQ(fired, 1);
    }
}

// Keys a PC keyboard has beyond letters and digits fire when grabbed: a shifted digit, Insert and
// a keypad digit (which X reaches only at its second level, with Num Lock off).
TEST_F(ShortcutsX11, CombinationsOfOtherKeysOfAPCKeyboardFire) {
    EventSystem system;
    Shortcuts shortcuts(system, UserDefaults::standard(), true);
    const struct {
        const char* what;
        std::uint16_t keyCode;
        EventFlags flags;
        unsigned long keysyms[3];
    } cases[] = {
        {"Ctrl+Shift+1", 18, EventFlag::Control | EventFlag::Shift, {kControlL, nw::test::kXShiftL, '1'}},
        {"Ctrl+Alt+Insert", 114, EventFlag::Control | EventFlag::Option, {kControlL, kAltL, 0xff63}},
        {"Ctrl+Alt+Keypad 5", 87, EventFlag::Control | EventFlag::Option, {kControlL, kAltL, 0xffb5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fired = 0;
        ASSERT_TRUE(shortcuts.setCombination(c.what, c.keyCode, c.flags));
        shortcuts.onKeyUp(c.what, [&] { ++fired; });
        for (unsigned long k : c.keysyms) keyboard->key(k, true);
        for (int i = 2; i >= 0; --i) keyboard->key(c.keysyms[i], false);
        EXPECT_TRUE(runUntil([&] { return fired == 1; }));
        shortcuts.clear(c.what);
    }
}

// Holding a combination past the key-repeat delay (the server repeats the key, 25 times a second
// after 660 ms) runs its action once, on the one release; the repeats come as presses marked as
// auto-repeat, whichever read of the connection they arrive in.
TEST_F(ShortcutsX11, AHeldCombinationFiresExactlyOnceWithTheServersAutoRepeat) {
    // The grabber alone: a held key comes as one press, its repeats and one release.
    {
        CountedGrabs g(KeyCode::G);
        ASSERT_TRUE(g.grabbed);
        const int &downs = g.downs, &repeats = g.repeats, &ups = g.ups;
        keyboard->key(kControlL, true);
        keyboard->key(kAltL, true);
        keyboard->key(kG, true);
        runUntil([] { return false; }, 1500);
        keyboard->key(kG, false);
        EXPECT_TRUE(runUntil([&] { return ups == 1; }));
        keyboard->key(kAltL, false);
        keyboard->key(kControlL, false);
        runUntil([] { return false; }, 200);
        EXPECT_EQ(downs, 1);
        EXPECT_EQ(ups, 1);
        EXPECT_GT(repeats, 0) << "the server repeated the held key (a loaded machine repeats less often)";
    }
    // Another client pressing two combinations in turn a thousand times (in turn: a release and a
    // press of one key at one server time would be auto-repeat): each press and release comes, in
    // order, over several turns of the loop.
    {
        int downs = 0, ups = 0;
        bool inOrder = true;
        auto grabber = X11KeyGrabber::open([&](const Event& e) {
            if (e.isAutorepeat()) return;
            if (e.type() == EventType::KeyUp) inOrder = inOrder && ++ups == downs;
            else inOrder = inOrder && ++downs == ups + 1;
        });
        ASSERT_TRUE(grabber);
        ASSERT_TRUE(grabber->setGrabs({{KeyCode::G, EventFlag::Control | EventFlag::Option},
                                       {KeyCode::H, EventFlag::Control | EventFlag::Option}})
                        .empty());
        keyboard->key(kControlL, true);
        keyboard->key(kAltL, true);
        for (int i = 0; i < 1000; ++i) {
            keyboard->key(i % 2 ? kG : kH, true);
            keyboard->key(i % 2 ? kG : kH, false);
        }
        keyboard->key(kAltL, false);
        keyboard->key(kControlL, false);
        EXPECT_TRUE(runUntil([&] { return ups == 1000; }, 20000)) << ups << " releases of 1000";
        EXPECT_TRUE(inOrder);
    }
    // A shortcut held for 5 s runs its action once, on the one release.
    EventSystem system;
    Shortcuts shortcuts(system, UserDefaults::standard(), true);
    int fired = 0;
    shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
    shortcuts.onKeyUp("togglePower", [&] { ++fired; });
    keyboard->key(kControlL, true);
    keyboard->key(kAltL, true);
    keyboard->key(kH, true);
    runUntil([] { return false; }, 5000);
    EXPECT_EQ(fired, 0) << "holding fires nothing";
    keyboard->key(kH, false);
    EXPECT_TRUE(runUntil([&] { return fired == 1; }));
    keyboard->key(kAltL, false);
    keyboard->key(kControlL, false);
    runUntil([] { return false; }, 300);
    EXPECT_EQ(fired, 1) << "one release, one action";
}

// A combination pressed again right after its release while the program is busy (its loop
// behind the keyboard: the server has the key down again when the program reads the release)
// comes as two presses and two releases, not as one press held and repeated.
TEST_F(ShortcutsX11, ACombinationPressedTwiceWhileTheProgramIsBusyComesTwice) {
    CountedGrabs g(KeyCode::H);
    ASSERT_TRUE(g.grabbed);
    const int &downs = g.downs, &repeats = g.repeats, &ups = g.ups;
    keyboard->key(kControlL, true);
    keyboard->key(kAltL, true);
    keyboard->key(kH, true);
    keyboard->key(kH, false);
    keyboard->keyAt(keyboard->keycode(kH), true, 5);  // 5 ms on: no auto-repeat's release and press
    keyboard->sync();  // the loop has read nothing yet
    EXPECT_TRUE(runUntil([&] { return downs == 2; }, 2000))
        << downs << " presses, " << repeats << " repeats, " << ups << " releases";
    EXPECT_EQ(ups, 1);
    keyboard->key(kH, false);
    keyboard->key(kAltL, false);
    keyboard->key(kControlL, false);
    EXPECT_TRUE(runUntil([&] { return ups == 2; }));
    EXPECT_EQ(downs, 2);
}

// The layouts of European keyboards: a combination recorded from a key (the recorder gets the key's
// place from the X server) fires from that key and no other, and reads as the key's cap; so do
// Print, Pause, Scroll Lock, Menu and F13 to F20. The
// layout is changed while the program runs, as a user switching keyboards does: the labels follow.
TEST_F(ShortcutsX11, ACombinationFiresFromTheKeyItWasRecordedFromOnEveryLayout) {
    if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setxkbmap";
    EventSystem system;
    Shortcuts shortcuts(system, UserDefaults::standard(), true);
    ASSERT_TRUE(shortcuts.usesX11());
    int changes = 0;
    auto observer = NotificationCenter::shared().addObserver(Shortcuts::kStateDidChangeNotification, {}, nullptr,
                                                             [&](const Notification&) { ++changes; });
    // X key codes of places on a 105-key keyboard.
    constexpr unsigned kLSGT = 94, kKPDL = 91, kAD12 = 35, kBKSL = 51, kAE01 = 10, kAE02 = 11, kAE11 = 20,
                       kAD01 = 24, kTLDE = 49, kComma = 59, kPeriod = 60, kSlash = 61, kAB11 = 97, kAE13 = 132, kAD11 = 34;
    const struct {
        const char* layout;
        unsigned keycode;
        const char* label;
    } cases[] = {
        {"us", kLSGT, "<"},   {"us", kKPDL, "Keypad ."}, {"us", kAD12, "]"},  {"us", kAE01, "1"},
        // Keys beyond the platform's keyboards, as Linux's standard keymap has them.
        {"us", 107, "Print"}, {"us", 127, "Pause"},     {"us", 78, "Scroll Lock"}, {"us", 135, "Menu"},
        {"us", 191, "F13"},   {"us", 198, "F20"},
        {"de", kLSGT, "<"},   {"de", kKPDL, "Keypad ,"}, {"de", kAD12, "+"},  {"de", kBKSL, "#"},
        {"de", kAE11, "\u00df"}, {"fr", kAE01, "&"},    {"fr", kAE02, "\u00c9"}, {"fr", kAD01, "A"},
        {"fr", kLSGT, "<"},   {"fr", kKPDL, "Keypad ."}, {"gb", kLSGT, "\\"}, {"gb", kBKSL, "#"},
        {"gb", kTLDE, "`"},   {"gb", kKPDL, "Keypad ."},
        {"us -variant dvorak", kAD01, "'"}, {"us -variant dvorak", kComma, "W"},
        // A layout that types no Latin letters reads as the Latin caps: the slash key (a period
        // on a Russian layout) is not labelled as the period key.
        {"ru", kAD01, "Q"},   {"ru", kSlash, "/"},      {"ru", kPeriod, "."},  {"ru", kKPDL, "Keypad ,"},
        {"ru,us", kAD01, "Q"}, {"ru,us", kSlash, "/"},
        // The keys of a Japanese keyboard beyond the 105 (the yen key and the ro key, both "\\"
        // there), and the "/" key a Brazilian one has in the ro key's place: their own places, not
        // the US backslash or slash key.
        {"jp", kAE13, "\\"}, {"jp", kAB11, "\\"}, {"br -model abnt2", kAB11, "/"},
        // Dead keys read as their accents.
        {"br -model abnt2", kAD11, "\u00b4"}, {"br -model abnt2", kTLDE, "'"}, {"fr", kAD11, "^"},
    };
    int fired = 0;
    shortcuts.onKeyUp("toggleGrid", [&] { ++fired; });
    std::string layout;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " key " + std::to_string(c.keycode));
        if (layout != c.layout) {
            layout = c.layout;
            const int before = changes;
            ASSERT_EQ(std::system(("setxkbmap -display " + server.display() + " " + layout).c_str()), 0);
            // The server tells every client of the new mapping: the labels follow it.
            runUntil([&] { return changes > before && keyName(KeyCode::A) == (layout == "fr" ? "Q" : "A"); }, 5000);
            ASSERT_EQ(keyName(KeyCode::A), layout == "fr" ? "Q" : "A") << "the labels follow the layout";
        }
        std::uint16_t recorded = 0;
        ASSERT_TRUE(keyCodeForX11Keycode(c.keycode, recorded));
        const EventFlags flags = EventFlag::Control | EventFlag::Command;
        ASSERT_EQ(shortcuts.refusal("toggleGrid", recorded, flags), "");
        ASSERT_TRUE(shortcuts.setCombination("toggleGrid", recorded, flags));
        EXPECT_EQ(shortcuts.combination("toggleGrid")->description(), std::string("Ctrl+Super+") + c.label);
        fired = 0;
        keyboard->key(kControlL, true);
        keyboard->key(nw::test::kXSuperL, true);
        if (c.keycode == kLSGT) {
            // The key that gives the same symbol on a US keyboard is another key.
            keyboard->keyAt(kComma, true);
            keyboard->keyAt(kComma, false);
        }
        keyboard->keyAt(c.keycode, true);
        keyboard->keyAt(c.keycode, false);
        keyboard->key(nw::test::kXSuperL, false);
        keyboard->key(kControlL, false);
        EXPECT_TRUE(runUntil([&] { return fired >= 1; })) << "the key recorded does not fire";
        runUntil([] { return false; }, 100);
        EXPECT_EQ(fired, 1);
        shortcuts.clear("toggleGrid");
        MainQueue::drain();
    }
    std::system(("setxkbmap -display " + server.display() + " -model pc105 us").c_str());
}

// A keymap of two layouts: switching between them (XKB's group) relabels the keys, and the
// shortcuts keep firing from the keys they were recorded from.
TEST_F(ShortcutsX11, ASwitchBetweenTheLayoutsOfAKeymapRelabelsTheKeys) {
    if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setxkbmap";
    ASSERT_EQ(std::system(("setxkbmap -display " + server.display() + " us,de").c_str()), 0);
    EventSystem system;
    auto monitor = X11KeyMonitor::open([](const Event&) {});
    ASSERT_TRUE(monitor);
    Shortcuts shortcuts(system, UserDefaults::standard(), true);
    int fired = 0, changes = 0;
    auto observer = NotificationCenter::shared().addObserver(Shortcuts::kStateDidChangeNotification, {}, nullptr,
                                                             [&](const Notification&) { ++changes; });
    ASSERT_TRUE(shortcuts.setCombination("toggleGrid", KeyCode::Y, EventFlag::Control | EventFlag::Option));
    shortcuts.onKeyUp("toggleGrid", [&] { ++fired; });
    runUntil([&] { return keyName(KeyCode::Y) == "Y"; }, 3000);
    EXPECT_EQ(shortcuts.combination("toggleGrid")->description(), "Ctrl+Alt+Y");
    keyboard->lockGroup(1);  // German
    EXPECT_TRUE(runUntil([&] { return changes > 0 && keyName(KeyCode::Y) == "Z"; })) << "the labels stay US";
    EXPECT_EQ(keyName(30), "+");  // "]" on a US keyboard
    EXPECT_EQ(shortcuts.combination("toggleGrid")->description(), "Ctrl+Alt+Z");
    typeWithControlAndAltAt(*keyboard, 29);  // the key the combination was recorded from (Y on a US keyboard)
    EXPECT_TRUE(runUntil([&] { return fired == 1; }));
    keyboard->lockGroup(0);
    EXPECT_TRUE(runUntil([&] { return keyName(KeyCode::Y) == "Y"; }));
    std::system(("setxkbmap -display " + server.display() + " us").c_str());
    runUntil([&] { return false; }, 200);
}

// A keymap of a Latin and a Cyrillic layout: switched to the Cyrillic one, the keys keep the
// labels of the Latin one (their other caps), and the shortcuts fire from their keys.
TEST_F(ShortcutsX11, ASwitchToACyrillicLayoutKeepsTheLatinLabels) {
    if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setxkbmap";
    ASSERT_EQ(std::system(("setxkbmap -display " + server.display() + " us,ru").c_str()), 0);
    EventSystem system;
    auto monitor = X11KeyMonitor::open([](const Event&) {});
    ASSERT_TRUE(monitor);
    Shortcuts shortcuts(system, UserDefaults::standard(), true);
    int fired = 0, changes = 0;
    auto observer = NotificationCenter::shared().addObserver(Shortcuts::kStateDidChangeNotification, {}, nullptr,
                                                             [&](const Notification&) { ++changes; });
    constexpr std::uint16_t kSlashKey = 44;
    ASSERT_TRUE(shortcuts.setCombination("toggleGrid", kSlashKey, EventFlag::Control | EventFlag::Option));
    shortcuts.onKeyUp("toggleGrid", [&] { ++fired; });
    runUntil([&] { return false; }, 200);
    const int before = changes;
    keyboard->lockGroup(1);  // Russian: the slash key types a period, the period key a letter
    runUntil([&] { return changes > before; }, 3000);
    ASSERT_GT(changes, before) << "the group switch was not seen";
    EXPECT_EQ(shortcuts.combination("toggleGrid")->description(), "Ctrl+Alt+/");
    EXPECT_EQ(keyName(47), ".");
    EXPECT_EQ(keyName(KeyCode::A), "A");
    typeWithControlAndAltAt(*keyboard, 61);  // the slash key's place
    EXPECT_TRUE(runUntil([&] { return fired == 1; }));
    keyboard->lockGroup(0);
    runUntil([&] { return false; }, 100);
    std::system(("setxkbmap -display " + server.display() + " us").c_str());
    runUntil([&] { return false; }, 200);
}

// A shortcut recorded on a US keyboard, and then the whole keymap replaced by another layout (a
// user picking another keyboard in the desktop's settings): it stays on the key it was recorded
// from, labelled as the new layout labels that key, and the key where the new layout types its
// old letter does not fire it.
TEST_F(ShortcutsX11, AShortcutStaysOnItsKeyWhenTheKeymapIsReplaced) {
    if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setxkbmap";
    ASSERT_EQ(std::system(("setxkbmap -display " + server.display() + " us").c_str()), 0);
    EventSystem system;
    auto monitor = X11KeyMonitor::open([](const Event&) {});
    ASSERT_TRUE(monitor);
    Shortcuts shortcuts(system, UserDefaults::standard(), true);
    int fired = 0;
    ASSERT_TRUE(shortcuts.setCombination("toggleGrid", KeyCode::Q, EventFlag::Control | EventFlag::Option));
    shortcuts.onKeyUp("toggleGrid", [&] { ++fired; });
    constexpr unsigned kAD01 = 24;  // Q on a US keyboard
    const struct {
        const char* layout;
        const char* label;
        unsigned typesQ;  // the place where the layout types "q", 0 for the Q key's own or none
    } cases[] = {
        {"de", "Ctrl+Alt+Q", 0},       {"fr", "Ctrl+Alt+A", 38}, {"ru", "Ctrl+Alt+Q", 0},
        {"-model abnt2 br", "Ctrl+Alt+Q", 0}, {"us -variant dvorak", "Ctrl+Alt+'", 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_EQ(std::system(("setxkbmap -display " + server.display() + " " + c.layout).c_str()), 0);
        EXPECT_TRUE(runUntil([&] { return shortcuts.combination("toggleGrid")->description() == c.label; }, 5000))
            << shortcuts.combination("toggleGrid")->description();
        fired = 0;
        if (c.typesQ) {
            typeWithControlAndAltAt(*keyboard, c.typesQ);
            runUntil([] { return false; }, 150);
            EXPECT_EQ(fired, 0) << "the key that types q now fired the shortcut";
        }
        typeWithControlAndAltAt(*keyboard, kAD01);
        EXPECT_TRUE(runUntil([&] { return fired == 1; })) << "the key it was recorded from does not fire it";
    }
    std::system(("setxkbmap -display " + server.display() + " -model pc105 us").c_str());
    runUntil([&] { return false; }, 200);
}

// Another program on the same X server, grabbing keys on the root window as a program with
// global shortcuts does.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~OtherProgram() { xcb_disconnect(conn_); }
    // True when the grab was granted (nobody else holds the combination).
    bool grab(unsigned char keycode, std::uint16_t modifiers) {
        auto cookie = xcb_grab_key_checked(conn_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
            std::free(error);
            return false;
        }
        return true;
    }
    void ungrab(unsigned char keycode, std::uint16_t modifiers) {
        xcb_ungrab_key(conn_, keycode, root_, modifiers);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));  // a round trip
    }

private:
    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
};

constexpr std::uint16_t kXControlAlt = 4 | 8;

// While a recorder records, the program holds no grab: the combination it already uses reaches
// the recorder (any other client may take it then). A combination another program holds is
// shown as a conflict and taken, a few seconds after that program lets it go.
TEST_F(ShortcutsX11, GrabsAreReleasedWhileRecordingAndAHeldCombinationIsRetried) {
    nw::test::ManualTime time;
    EventSystem system;
    OtherProgram other(server.display());
    const unsigned char keyG = keyboard->keycode(kG), keyH = keyboard->keycode(kH);
    ASSERT_TRUE(other.grab(keyG, kXControlAlt)) << "the other program holds Ctrl+Alt+G first";
    {
        Shortcuts shortcuts(system, UserDefaults::standard(), true);
        int power = 0, grid = 0;
        shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
        shortcuts.setCombination("toggleGrid", KeyCode::G, EventFlag::Control | EventFlag::Option);
        shortcuts.onKeyUp("togglePower", [&] { ++power; });
        shortcuts.onKeyUp("toggleGrid", [&] { ++grid; });
        const KeyCombination controlAltG{KeyCode::G, EventFlag::Control | EventFlag::Option};
        EXPECT_EQ(shortcuts.conflicts(), std::vector<KeyCombination>{controlAltG});
        EXPECT_TRUE(shortcuts.isHeldElsewhere("toggleGrid"));
        EXPECT_FALSE(shortcuts.isHeldElsewhere("togglePower"));
        EXPECT_EQ(shortcuts.deliveryProblem(), "") << "on an X session the grabs serve every program";

        // Recording: the program lets go of Ctrl+Alt+H, so the focused window (the recorder) gets it.
        EXPECT_FALSE(other.grab(keyH, kXControlAlt)) << "the program holds Ctrl+Alt+H";
        shortcuts.setPaused(true);
        EXPECT_TRUE(other.grab(keyH, kXControlAlt)) << "released while recording";
        other.ungrab(keyH, kXControlAlt);
        shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);  // recorded
        shortcuts.setPaused(false);
        EXPECT_FALSE(other.grab(keyH, kXControlAlt)) << "held again once recording ends";
        keyboard->key(kControlL, true);
        keyboard->key(kAltL, true);
        keyboard->key(kH, true);
        keyboard->key(kH, false);
        EXPECT_TRUE(runUntil([&] { return power == 1; })) << "the recorded combination fires";

        // Still held by the other program: tried again every few seconds, in vain.
        time.advance(Shortcuts::kGrabRetrySeconds);
        MainQueue::drain();
        EXPECT_TRUE(shortcuts.isHeldElsewhere("toggleGrid"));
        other.ungrab(keyG, kXControlAlt);
        EXPECT_TRUE(shortcuts.isHeldElsewhere("toggleGrid")) << "X does not say that it was let go";
        time.advance(Shortcuts::kGrabRetrySeconds);
        MainQueue::drain();
        EXPECT_TRUE(shortcuts.conflicts().empty());
        EXPECT_FALSE(other.grab(keyG, kXControlAlt)) << "the program took it";
        keyboard->key(kG, true);
        keyboard->key(kG, false);
        EXPECT_TRUE(runUntil([&] { return grid == 1; }));
        keyboard->key(kAltL, false);
        keyboard->key(kControlL, false);
    }
}

}  // namespace

namespace {

// A combination another program grabs cannot be recorded, and the recorder is told why; asking
// takes nothing from anybody.
TEST_F(ShortcutsX11, ACombinationAnotherProgramGrabsIsRefusedWithTheReason) {
    EventSystem system;
    OtherProgram other(server.display());
    const unsigned char keyG = keyboard->keycode(kG), keyJ = keyboard->keycode('j');
    ASSERT_TRUE(other.grab(keyG, kXControlAlt));
    Shortcuts shortcuts(system, UserDefaults::standard(), true);
    shortcuts.setPaused(true);  // recording
    EXPECT_EQ(shortcuts.refusal("toggleGrid", KeyCode::G, EventFlag::Control | EventFlag::Option),
              "Already used by another program");
    EXPECT_EQ(shortcuts.refusal("toggleGrid", KeyCode::J, EventFlag::Control | EventFlag::Option), "");
    other.ungrab(keyG, kXControlAlt);
    EXPECT_TRUE(other.grab(keyJ, kXControlAlt)) << "the question left a grab behind";
    EXPECT_EQ(shortcuts.refusal("toggleGrid", KeyCode::G, EventFlag::Control | EventFlag::Option), "");
    shortcuts.setPaused(false);
}

}  // namespace
