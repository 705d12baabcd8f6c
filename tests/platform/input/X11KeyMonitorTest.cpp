// The desktop's keyboard as the program sees it on a real X server (Xvfb): keys pressed through
// XTEST while another program's window has the keyboard reach the event system's key state, its
// modifier flags, the pen events and the global monitors, and that program still gets every key.
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <map>
#include <vector>

#include "platform/input/EventSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/X11KeyGrabber.h"
#include "platform/input/X11KeyMonitor.h"
#include "platform/input/support/X11Keyboard.h"
#include "support/SanitizerSlowdown.h"

#include <xcb/xcb.h>

using namespace nw::platform;
using nw::test::runUntil;

namespace {

// Another program with a window that has the keyboard: it counts the key presses it receives.
class FocusedProgram {
public:
    explicit FocusedProgram(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        window_ = xcb_generate_id(conn_);
        const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(conn_, window_);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));  // mapped
        xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    ~FocusedProgram() { xcb_disconnect(conn_); }
    bool hasFocus() {
        auto* reply = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const bool ours = reply && reply->focus == window_;
        std::free(reply);
        return ours;
    }
    // Presses received so far, by X key code.
    const std::map<int, int>& presses() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
                ++presses_[reinterpret_cast<xcb_key_press_event_t*>(e)->detail];
            std::free(e);
        }
        return presses_;
    }

private:
    xcb_connection_t* conn_;
    xcb_window_t window_ = 0;
    std::map<int, int> presses_;
};

using X11KeyMonitorTest = nw::test::X11KeyboardTest;

TEST_F(X11KeyMonitorTest, KeysHeldInAnotherProgramSetTheKeyStateAndTheFlagsOfTheNextPenEvent) {
    FocusedProgram other(server.display());
    ASSERT_TRUE(other.hasFocus());
    EventSystem system;
    auto monitor = X11KeyMonitor::open(system);
    ASSERT_TRUE(monitor) << "XInput 2.2 and XKB on Xvfb";

    EventFlags penFlags = 0;
    int penEvents = 0;
    auto tap = system.createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::ListenOnly,
                                eventMaskBit(EventType::LeftMouseDragged), [&](EventTapProxy, EventType, Event& e) {
                                    penFlags = e.flags();
                                    ++penEvents;
                                    return &e;
                                });
    std::vector<Event> monitored;
    system.addGlobalMonitor(eventMaskBit(EventType::KeyDown) | eventMaskBit(EventType::KeyUp),
                            [&](const Event& e) { monitored.push_back(e); });
    auto pen = [&] {
        system.post(*Event::mouseEvent(EventType::LeftMouseDragged, {100, 100}, MouseButton::Left));
        return penFlags;
    };

    struct Case {
        const char* name;
        unsigned long keysym;
        std::uint16_t keyCode;
        EventFlags flag;  // 0: not a modifier
    };
    const Case cases[] = {
        {"Shift", nw::test::kXShiftL, KeyCode::Shift, EventFlag::Shift},
        {"Ctrl", nw::test::kXControlL, KeyCode::Control, EventFlag::Control},
        {"Alt", nw::test::kXAltL, KeyCode::Option, EventFlag::Option},
        {"Super", nw::test::kXSuperL, KeyCode::Command, EventFlag::Command},
        {"Space", nw::test::kXSpace, KeyCode::Space, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        keyboard->key(c.keysym, true);
        ASSERT_TRUE(runUntil([&] { return system.isKeyDown(c.keyCode); }, 2000));
        EXPECT_LT(timer.elapsed(), 100) << "ms from the press to the key state";
        EXPECT_EQ(system.modifierFlags() & EventFlag::ShortcutModifiers, c.flag);
        EXPECT_EQ(pen() & EventFlag::ShortcutModifiers, c.flag) << "the pen event carries the held modifier";

        timer.restart();
        keyboard->key(c.keysym, false);
        ASSERT_TRUE(runUntil([&] { return !system.isKeyDown(c.keyCode); }, 2000));
        EXPECT_LT(timer.elapsed(), 100) << "ms from the release to the key state";
        EXPECT_TRUE(runUntil([&] { return (system.modifierFlags() & EventFlag::ShortcutModifiers) == 0; }, 2000));
        EXPECT_EQ(pen() & EventFlag::ShortcutModifiers, 0u);
        // Nothing was grabbed: the program with the keyboard got the press.
        EXPECT_TRUE(runUntil([&] { return other.presses().count(keyboard->keycode(c.keysym)) == 1; }, 2000));
    }
    EXPECT_EQ(penEvents, 10);

    // The space bar reaches the global monitors as key down and key up, with its characters.
    ASSERT_EQ(monitored.size(), 2u) << "modifier keys come as flag changes, not key events";
    EXPECT_EQ(monitored[0].type(), EventType::KeyDown);
    EXPECT_EQ(monitored[0].keyCode(), KeyCode::Space);
    EXPECT_EQ(monitored[0].characters(), " ");
    EXPECT_EQ(monitored[1].type(), EventType::KeyUp);

    // Two modifiers at once, released one after the other: each flag goes with its own key, and
    // the left and right keys of one modifier are told apart.
    keyboard->key(nw::test::kXShiftL, true);
    keyboard->key(0xffe2 /* Shift_R */, true);
    keyboard->key(nw::test::kXControlL, true);
    ASSERT_TRUE(runUntil([&] { return system.isKeyDown(KeyCode::Control); }));
    EXPECT_TRUE(system.isKeyDown(KeyCode::Shift));
    EXPECT_TRUE(system.isKeyDown(KeyCode::RightShift));
    EXPECT_EQ(pen() & EventFlag::ShortcutModifiers, EventFlag::Shift | EventFlag::Control);
    keyboard->key(nw::test::kXShiftL, false);
    ASSERT_TRUE(runUntil([&] { return !system.isKeyDown(KeyCode::Shift); }));
    EXPECT_TRUE(system.isKeyDown(KeyCode::RightShift)) << "the right Shift is still held";
    EXPECT_EQ(system.modifierFlags() & EventFlag::ShortcutModifiers, EventFlag::Shift | EventFlag::Control);
    keyboard->key(0xffe2, false);
    keyboard->key(nw::test::kXControlL, false);
    ASSERT_TRUE(runUntil([&] { return (system.modifierFlags() & EventFlag::ShortcutModifiers) == 0; }));
    EXPECT_FALSE(system.isKeyDown(KeyCode::RightShift));
    EXPECT_FALSE(system.isKeyDown(KeyCode::Control));
}

// A key pressed before the pen comes down goes with the pen's events even when the main loop,
// busy, comes to the pen before it has read the monitor's connection (a loop back from a stall
// serves its ready sources in an order of its own): the pen's event asks the monitor first.
TEST_F(X11KeyMonitorTest, AKeyPressedBeforeThePenGoesWithItThoughTheLoopHasNotReadItYet) {
    EventSystem system;
    auto monitor = X11KeyMonitor::open(system);
    ASSERT_TRUE(monitor);
    EventFlags penFlags = 0;
    auto tap = system.createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::ListenOnly,
                                eventMaskBit(EventType::LeftMouseDown), [&](EventTapProxy, EventType, Event& e) {
                                    penFlags = e.flags();
                                    return &e;
                                });
    keyboard->key(nw::test::kXShiftL, true);
    keyboard->sync();
    // The loop is not run: only the pen's own event reads the monitor. The server may write the
    // press to the monitor's connection a moment after it answered the sync.
    QElapsedTimer timer;
    timer.start();
    do {
        system.post(*Event::mouseEvent(EventType::LeftMouseDown, {100, 100}, MouseButton::Left));
    } while ((penFlags & EventFlag::Shift) == 0 && timer.elapsed() < 2000);
    EXPECT_EQ(penFlags & EventFlag::ShortcutModifiers, EventFlag::Shift) << "the pen came down without the Shift held before";
    EXPECT_TRUE(system.isKeyDown(KeyCode::Shift));

    keyboard->key(nw::test::kXShiftL, false);
    keyboard->sync();
    timer.restart();
    do {
        system.post(*Event::mouseEvent(EventType::LeftMouseDown, {100, 100}, MouseButton::Left));
    } while ((penFlags & EventFlag::Shift) != 0 && timer.elapsed() < 2000);
    EXPECT_EQ(penFlags & EventFlag::ShortcutModifiers, 0u);

    // Gone with its monitor, the reader is never asked again.
    monitor.reset();
    keyboard->key(nw::test::kXShiftL, true);
    keyboard->sync();
    system.post(*Event::mouseEvent(EventType::LeftMouseDown, {100, 100}, MouseButton::Left));
    EXPECT_EQ(penFlags & EventFlag::ShortcutModifiers, 0u);
    keyboard->key(nw::test::kXShiftL, false);
}

// A modifier key counts as what it types on the layout, not as the key usually in its place: the
// right Alt is Option where it types Alt, but AltGr (a German layout) is no modifier of the guides;
// with Alt and Super swapped the key in Alt's place is Super alone, and the one in Super's place Alt.
// Either Shift and the space bar are found by their places on every layout of the table.
TEST_F(X11KeyMonitorTest, AModifierKeyCountsAsWhatTheLayoutMakesIt) {
    if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setxkbmap";
    EventSystem system;
    auto monitor = X11KeyMonitor::open(system);
    ASSERT_TRUE(monitor);
    // X key codes of places: the left Alt, the right Alt, the left Super.
    constexpr unsigned kLeftAlt = 64, kRightAlt = 108, kLeftSuper = 133, kLeftShift = 50, kRightShift = 62;
    const struct {
        const char* layout;
        unsigned keycode;
        EventFlags flags;       // the shortcut modifiers while the key is held
        std::uint16_t keyCode;  // the key the key state holds down, none for 0xFFFF
    } cases[] = {
        {"us", kRightAlt, EventFlag::Option, KeyCode::RightOption},
        {"de", kRightAlt, 0, 0xFFFF},
        {"de", kLeftAlt, EventFlag::Option, KeyCode::Option},
        {"us -option altwin:swap_alt_win", kLeftAlt, EventFlag::Command, KeyCode::Command},
        {"us -option altwin:swap_alt_win", kLeftSuper, EventFlag::Option, KeyCode::Option},
        {"us -option altwin:swap_alt_win", kRightAlt, EventFlag::Command, KeyCode::RightCommand},
        {"fr", kLeftShift, EventFlag::Shift, KeyCode::Shift},
        {"fr", kRightAlt, 0, 0xFFFF},
        {"ru", kRightShift, EventFlag::Shift, KeyCode::RightShift},
        {"ru", kLeftAlt, EventFlag::Option, KeyCode::Option},
        {"-model abnt2 br", kLeftShift, EventFlag::Shift, KeyCode::Shift},
        {"-model abnt2 br", kRightShift, EventFlag::Shift, KeyCode::RightShift},
        {"us -variant dvorak", kRightShift, EventFlag::Shift, KeyCode::RightShift},
        {"us -variant dvorak", kLeftSuper, EventFlag::Command, KeyCode::Command},
    };
    std::string layout;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " key " + std::to_string(c.keycode));
        if (layout != c.layout) {
            layout = c.layout;
            ASSERT_EQ(std::system(("setxkbmap -display " + server.display() + " -option '' " + layout).c_str()), 0);
        }
        // Space held with the key: its press comes after the key's in the server's order, so the
        // key's state is read once the space bar is down.
        keyboard->keyAt(c.keycode, true);
        keyboard->key(nw::test::kXSpace, true);
        ASSERT_TRUE(runUntil([&] { return system.isKeyDown(KeyCode::Space); }));
        runUntil([&] { return (system.modifierFlags() & EventFlag::ShortcutModifiers) == c.flags; }, 1000);
        EXPECT_EQ(system.modifierFlags() & EventFlag::ShortcutModifiers, c.flags);
        for (std::uint16_t k : {KeyCode::Option, KeyCode::RightOption, KeyCode::Command, KeyCode::RightCommand,
                                KeyCode::Shift, KeyCode::RightShift})
            EXPECT_EQ(system.isKeyDown(k), k == c.keyCode) << "key " << k;
        keyboard->key(nw::test::kXSpace, false);
        keyboard->keyAt(c.keycode, false);
        ASSERT_TRUE(runUntil([&] {
            return !system.isKeyDown(KeyCode::Space) && (system.modifierFlags() & EventFlag::ShortcutModifiers) == 0;
        }));
    }
    std::system(("setxkbmap -display " + server.display() + " -option '' us").c_str());
}

// A key of no place here is the key the recorder makes of it, not the key its symbol names: the
// ABNT2 keypad's second point is a key of its own beside the keypad's decimal key, so a shortcut
// on the one never fires from the other; a multimedia key likewise. Keys of a place keep it.
TEST_F(X11KeyMonitorTest, AKeyOfNoPlaceIsTheKeyTheRecorderMakesOfIt) {
    if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setxkbmap";
    EventSystem system;
    auto monitor = X11KeyMonitor::open(system);
    ASSERT_TRUE(monitor);
    // The layout's symbols, as the program's key grabber publishes them for the recorder.
    auto grabber = X11KeyGrabber::open([](const Event&) {});
    ASSERT_TRUE(grabber);
    std::vector<std::uint16_t> pressed;
    system.addGlobalMonitor(eventMaskBit(EventType::KeyDown), [&](const Event& e) { pressed.push_back(e.keyCode()); });
    const struct {
        const char* layout;
        unsigned keycode;
        std::uint16_t keyCode;
        const char* label;  // as the recorder labels it
    } cases[] = {
        {"-model abnt2 br", 129, kX11PlaceKeyCodes + 129, "Keypad ."},  // the second point
        {"-model abnt2 br", 91, 65, "Keypad ,"},                         // the keypad's decimal key
        {"-model jp106 jp", 103, 95, "Keypad ,"},                        // the JIS keypad comma
        {"us", 148, kX11PlaceKeyCodes + 148, "XF86Calculator"},
        {"us", 38, KeyCode::A, "A"},
    };
    std::string layout;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " key " + std::to_string(c.keycode));
        if (layout != c.layout) {
            layout = c.layout;
            ASSERT_EQ(std::system(("setxkbmap -display " + server.display() + " " + layout).c_str()), 0);
        }
        runUntil([&] { return keyName(c.keyCode) == c.label; }, 3000);
        ASSERT_EQ(keyName(c.keyCode), c.label) << "the layout was not published";
        pressed.clear();
        keyboard->keyAt(c.keycode, true);
        ASSERT_TRUE(runUntil([&] { return !pressed.empty(); }));
        EXPECT_EQ(pressed, std::vector<std::uint16_t>{c.keyCode});
        EXPECT_TRUE(system.isKeyDown(c.keyCode)) << "the key state holds it down";
        keyboard->keyAt(c.keycode, false);
        EXPECT_TRUE(runUntil([&] { return !system.isKeyDown(c.keyCode); })) << "its release was lost";
    }
    std::system(("setxkbmap -display " + server.display() + " us").c_str());
}

// A key held for longer than the key-repeat delay is one press to the key state: the repeats the
// server makes are marked as such, and one release ends it.
TEST_F(X11KeyMonitorTest, AKeyHeldPastTheRepeatDelayIsOnePressAndOneRelease) {
    EventSystem system;
    auto monitor = X11KeyMonitor::open(system);
    ASSERT_TRUE(monitor);
    int downs = 0, ups = 0;
    system.addGlobalMonitor(eventMaskBit(EventType::KeyDown) | eventMaskBit(EventType::KeyUp), [&](const Event& e) {
        if (e.type() == EventType::KeyUp) ++ups;
        else if (!e.isAutorepeat()) ++downs;
    });
    keyboard->key('g', true);
    runUntil([] { return false; }, 800);  // past the server's 660 ms repeat delay
    EXPECT_TRUE(system.isKeyDown(KeyCode::G));
    keyboard->key('g', false);
    ASSERT_TRUE(runUntil([&] { return !system.isKeyDown(KeyCode::G); }));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

}  // namespace

namespace {

// Another client floods the server with keys: the monitor hands on a bounded number of them one
// by one, reads the rest as the keys' state, and ends with the state the keyboard is in (Space
// and Shift held, the flooded key let go), each turn of the loop short.
TEST_F(X11KeyMonitorTest, AFloodOfKeysIsReadAsStateAndEndsInTheKeyboardsState) {
    int keyEvents = 0;
    bool spaceDown = false, aDown = false;
    EventFlags flags = 0;
    auto monitor = X11KeyMonitor::open([&](const Event& e) {
        if (e.type() == EventType::KeyDown || e.type() == EventType::KeyUp) {
            ++keyEvents;
            if (e.keyCode() == KeyCode::Space) spaceDown = e.type() == EventType::KeyDown;
            if (e.keyCode() == KeyCode::A) aDown = e.type() == EventType::KeyDown;
        }
        flags = e.flags();
    });
    ASSERT_TRUE(monitor);
    constexpr int kPresses = 20000;
    for (int i = 0; i < kPresses; ++i) {
        keyboard->key('a', true);
        keyboard->key('a', false);
    }
    keyboard->key(nw::test::kXShiftL, true);
    keyboard->key(nw::test::kXSpace, true);
    QElapsedTimer longestTurn;
    qint64 longest = 0;
    const bool settled = runUntil(
        [&] {
            longest = std::max(longest, longestTurn.isValid() ? longestTurn.elapsed() : 0);
            longestTurn.restart();
            return spaceDown && !aDown && (flags & EventFlag::Shift);
        },
        20000);
    EXPECT_TRUE(settled) << "the monitor did not come to the keyboard's state";
    EXPECT_LT(keyEvents, kPresses) << "every flooded key was handed on one by one";
    EXPECT_LT(longest, 1000 * nw::test::kSanitizerSlowdown) << "one turn of the loop took " << longest << " ms";
    keyboard->key(nw::test::kXSpace, false);
    keyboard->key(nw::test::kXShiftL, false);
}

}  // namespace
