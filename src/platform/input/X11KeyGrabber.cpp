#include "platform/input/X11KeyGrabber.h"

#include <dlfcn.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/Shortcuts.h"

#include "platform/input/X11Library.h"  // last: Xlib's macros

namespace nw::platform {
namespace {

// X modifier bits.
constexpr std::uint16_t kXShift = 1, kXLock = 2, kXControl = 4, kXMod1 = 8, kXMod2 = 16, kXMod4 = 64;
constexpr std::uint8_t kKeyPress = 2, kKeyRelease = 3, kMappingNotify = 34;

std::uint16_t xModifiers(EventFlags flags) {
    std::uint16_t m = 0;
    if (flags & EventFlag::Shift) m |= kXShift;
    if (flags & EventFlag::Control) m |= kXControl;
    if (flags & EventFlag::Option) m |= kXMod1;
    if (flags & EventFlag::Command) m |= kXMod4;
    return m;
}

struct Xcb {
    void* lib = nullptr;
#define NW_XCB(name) decltype(&::name) name = nullptr
    NW_XCB(xcb_connect);
    NW_XCB(xcb_disconnect);
    NW_XCB(xcb_connection_has_error);
    NW_XCB(xcb_get_setup);
    NW_XCB(xcb_setup_roots_iterator);
    NW_XCB(xcb_screen_next);
    NW_XCB(xcb_get_file_descriptor);
    NW_XCB(xcb_flush);
    NW_XCB(xcb_poll_for_event);
    NW_XCB(xcb_grab_key_checked);
    NW_XCB(xcb_ungrab_key);
    NW_XCB(xcb_request_check);
    NW_XCB(xcb_get_keyboard_mapping);
    NW_XCB(xcb_get_keyboard_mapping_reply);
    NW_XCB(xcb_get_keyboard_mapping_keysyms);
    NW_XCB(xcb_get_keyboard_mapping_keysyms_length);
    NW_XCB(xcb_get_input_focus);
    NW_XCB(xcb_get_input_focus_reply);
    NW_XCB(xcb_poll_for_queued_event);
#undef NW_XCB

    bool load() {
        lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        bool ok = true;
        auto sym = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn != nullptr;
        };
        sym(xcb_connect, "xcb_connect");
        sym(xcb_disconnect, "xcb_disconnect");
        sym(xcb_connection_has_error, "xcb_connection_has_error");
        sym(xcb_get_setup, "xcb_get_setup");
        sym(xcb_setup_roots_iterator, "xcb_setup_roots_iterator");
        sym(xcb_screen_next, "xcb_screen_next");
        sym(xcb_get_file_descriptor, "xcb_get_file_descriptor");
        sym(xcb_flush, "xcb_flush");
        sym(xcb_poll_for_event, "xcb_poll_for_event");
        sym(xcb_grab_key_checked, "xcb_grab_key_checked");
        sym(xcb_ungrab_key, "xcb_ungrab_key");
        sym(xcb_request_check, "xcb_request_check");
        sym(xcb_get_keyboard_mapping, "xcb_get_keyboard_mapping");
        sym(xcb_get_keyboard_mapping_reply, "xcb_get_keyboard_mapping_reply");
        sym(xcb_get_keyboard_mapping_keysyms, "xcb_get_keyboard_mapping_keysyms");
        sym(xcb_get_keyboard_mapping_keysyms_length, "xcb_get_keyboard_mapping_keysyms_length");
        sym(xcb_get_input_focus, "xcb_get_input_focus");
        sym(xcb_get_input_focus_reply, "xcb_get_input_focus_reply");
        sym(xcb_poll_for_queued_event, "xcb_poll_for_queued_event");
        return ok;
    }
};

struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
};

}  // namespace

struct X11KeyGrabber::Impl {
    Xcb xcb;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t minKeycode = 8;
    int keysymsPerKeycode = 0;
    std::vector<xcb_keysym_t> keysyms;  // keysymsPerKeycode per keycode from minKeycode
    std::vector<Grab> grabs;
    std::vector<KeyCombination> wanted;
    std::unique_ptr<QSocketNotifier> notifier;
    Deliver deliver;

    ~Impl() {
        notifier.reset();
        nextTurn.reset();
        std::free(pending);
        if (conn) {
            ungrabAll();
            xcb.xcb_flush(conn);
            xcb.xcb_disconnect(conn);
        }
        if (xcb.lib) dlclose(xcb.lib);
    }

    void loadKeyboardMapping() {
        const xcb_setup_t* setup = xcb.xcb_get_setup(conn);
        minKeycode = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto cookie = xcb.xcb_get_keyboard_mapping(conn, setup->min_keycode, static_cast<std::uint8_t>(count));
        xcb_get_keyboard_mapping_reply_t* reply = xcb.xcb_get_keyboard_mapping_reply(conn, cookie, nullptr);
        keysyms.clear();
        keysymsPerKeycode = 0;
        if (!reply) return;
        keysymsPerKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb.xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb.xcb_get_keyboard_mapping_keysyms_length(reply);
        keysyms.assign(syms, syms + length);
        std::free(reply);
    }

    // The X key code that produces the symbol, without modifiers where one does (a letter), else
    // at another level (a keypad digit, which needs Num Lock); 0 when no key does.
    xcb_keycode_t keycodeFor(std::uint32_t keysym) const {
        if (keysymsPerKeycode <= 0 || keysym == 0) return 0;
        const std::size_t per = static_cast<std::size_t>(keysymsPerKeycode);
        for (std::size_t level = 0; level < per; ++level)
            for (std::size_t i = 0; i * per + level < keysyms.size(); ++i)
                if (keysyms[i * per + level] == keysym) return static_cast<xcb_keycode_t>(minKeycode + i);
        return 0;
    }

    // The first four symbols of the mapping (two groups, unshifted and shifted) of an X key code.
    std::array<std::uint32_t, 4> symbolsOf(unsigned keycode) const {
        std::array<std::uint32_t, 4> columns{};
        if (keysymsPerKeycode <= 0 || keycode < minKeycode) return columns;
        const std::size_t per = static_cast<std::size_t>(keysymsPerKeycode);
        const std::size_t first = static_cast<std::size_t>(keycode - minKeycode) * per;
        for (std::size_t i = 0; i < columns.size() && i < per && first + i < keysyms.size(); ++i)
            columns[i] = keysyms[first + i];
        return columns;
    }

    // The X key code of the key's place; on a server whose key codes are not Linux's (no symbol
    // there), the key that gives the key's US symbol, else the place all the same (a key the
    // layout leaves empty, the Japanese keypad comma, still sends its code).
    xcb_keycode_t keycodeOf(std::uint16_t keyCode) const {
        const unsigned placed = x11Keycode(keyCode);
        if (placed == 0 || placed > 255) return keycodeFor(x11KeySym(keyCode));
        const auto columns = symbolsOf(placed);
        if (columns[0] != 0 || columns[1] != 0) return static_cast<xcb_keycode_t>(placed);
        const xcb_keycode_t bySymbol = keycodeFor(x11KeySym(keyCode));
        return bySymbol != 0 ? bySymbol : static_cast<xcb_keycode_t>(placed);
    }

    // The platform's key for an X key code: its place, else the key the first of its symbols
    // names, else a key of its own (keyCodeForUnplacedX11Keycode).
    bool platformKey(xcb_keycode_t keycode, std::uint16_t& code) const {
        if (keyCodeForX11Keycode(keycode, code)) return true;
        if (keysymsPerKeycode <= 0 || keycode < minKeycode) return false;
        std::uint16_t named = 0xFFFF;
        const std::size_t per = static_cast<std::size_t>(keysymsPerKeycode);
        const std::size_t first = static_cast<std::size_t>(keycode - minKeycode) * per;
        for (std::size_t i = first; i < first + per && i < keysyms.size() && named == 0xFFFF; ++i) {
            std::uint16_t symbolKey = 0;
            if (keysyms[i] != 0 && keyCodeForX11KeySym(keysyms[i], symbolKey)) named = symbolKey;
        }
        return keyCodeForUnplacedX11Keycode(keycode, named, code);
    }

    // The key labels follow the mapping the server has now: every group of it, as XKB holds them
    // (the core mapping lists a third and fourth group after levels of the first two that vary
    // from key to key), else the two groups of the core mapping.
    void publishLayout() const {
        clearLayoutSymbols();
        X11Library x;
        Display* display = x.load() ? x.XOpenDisplay(nullptr) : nullptr;
        for (unsigned kc = minKeycode; kc < 256; ++kc) {
            LayoutColumns columns{};
            const auto core = symbolsOf(kc);
            std::copy(core.begin(), core.end(), columns.begin());
            if (display) {
                for (int group = 0; group < 4; ++group)
                    for (int level = 0; level < 2; ++level)
                        columns[static_cast<std::size_t>(group * 2 + level)] = static_cast<std::uint32_t>(
                            x.XkbKeycodeToKeysym(display, static_cast<::KeyCode>(kc), group, level));
            }
            setLayoutSymbols(kc, columns);
        }
        if (display) x.XCloseDisplay(display);
    }

    static constexpr std::uint16_t kIgnored[] = {0, kXLock, kXMod2, kXLock | kXMod2};

    // Grabs the key with the modifiers and each combination of the lock keys, all or nothing:
    // false, and nothing added to `grabs`, when another client holds any of them (a combination
    // half grabbed would fire only with some lock keys).
    bool grabWithLocks(xcb_keycode_t keycode, std::uint16_t mods) {
        bool taken = false;
        const std::size_t grabbedBefore = grabs.size();
        for (std::uint16_t extra : kIgnored) {
            auto cookie = xcb.xcb_grab_key_checked(conn, 1, root, mods | extra, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb.xcb_request_check(conn, cookie)) {
                taken = true;
                std::free(error);
            } else {
                grabs.push_back({keycode, static_cast<std::uint16_t>(mods | extra)});
            }
        }
        if (!taken) return true;
        ungrabFrom(grabbedBefore);
        return false;
    }

    void ungrabFrom(std::size_t first) {
        for (std::size_t i = first; i < grabs.size(); ++i) xcb.xcb_ungrab_key(conn, grabs[i].keycode, root, grabs[i].modifiers);
        grabs.resize(first);
    }

    void roundTrip() { std::free(xcb.xcb_get_input_focus_reply(conn, xcb.xcb_get_input_focus(conn), nullptr)); }

    // True when another client holds the combination (with any of the lock keys): the grab is
    // tried and let go again. A combination this connection holds is its own.
    bool heldByAnother(const KeyCombination& combo) {
        const xcb_keycode_t keycode = keycodeOf(combo.keyCode);
        if (keycode == 0) return false;
        const std::uint16_t mods = xModifiers(combo.modifiers);
        for (const Grab& g : grabs)
            if (g.keycode == keycode && g.modifiers == mods) return false;
        const std::size_t before = grabs.size();
        const bool free = grabWithLocks(keycode, mods);
        ungrabFrom(before);
        roundTrip();
        return !free;
    }

    void ungrabAll() { ungrabFrom(0); }

    std::vector<KeyCombination> held;  // wanted, but held by another program at the last grab

    void applyGrabs() {
        ungrabAll();
        held.clear();
        for (const KeyCombination& combo : wanted) {
            const xcb_keycode_t keycode = keycodeOf(combo.keyCode);
            if (keycode == 0) {
                Log::notice("[Shortcuts] " + combo.description() + " has no key on this keyboard");
                continue;
            }
            if (!grabWithLocks(keycode, xModifiers(combo.modifiers))) held.push_back(combo);
        }
    // A round trip: the grabs let go are let go before this returns (a recorder that starts
        // now must get the next key, another client asking now must get the grab).
        roundTrip();
    }

    void deliverKey(const xcb_key_press_event_t& key, bool down, bool autorepeat) {
        std::uint16_t code = 0;
        if (!platformKey(key.detail, code)) return;
        Event e = Event::keyEvent(code, down, flagsFromX11State(key.state) & EventFlag::ShortcutModifiers);
        if (autorepeat) e.setIntegerValue(EventField::KeyboardAutorepeat, 1);
        const std::int64_t now = Clock::current().uptimeNanoseconds();
        e.setTimestamp(now > 0 ? static_cast<std::uint64_t>(now) : 0);
        deliver(e);
    }

    // Whether `next` is the press X's auto-repeat sends with `release`: the same key at the same
    // server time.
    static bool pairs(const xcb_key_release_event_t& release, const xcb_generic_event_t* next) {
        if (!next || (next->response_type & 0x7f) != kKeyPress) return false;
        const auto& press = *reinterpret_cast<const xcb_key_press_event_t*>(next);
        return press.detail == release.detail && press.time == release.time;
    }

    // Events one wake-up of the loop handles at most: another client repeating a grabbed
    // combination without end must not keep the loop (the pen, the end of the program) waiting.
    static constexpr int kMaxPerTurn = 256;
    std::unique_ptr<QTimer> nextTurn;

    xcb_generic_event_t* pending = nullptr;  // polled, but left for the next turn

    xcb_generic_event_t* nextEvent() {
        if (pending) return std::exchange(pending, nullptr);
        return xcb.xcb_poll_for_event(conn);
    }

    void drain() {
        xcb_generic_event_t* event = nextEvent();
        for (int handled = 0; event; ++handled) {
            if (handled == kMaxPerTurn) {
                // The rest on the next turn (xcb may hold it read already: the socket stays quiet).
                pending = event;
                if (!nextTurn->isActive()) nextTurn->start();
                break;
            }
            xcb_generic_event_t* next = nullptr;
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == kKeyPress) {
                const auto& press = *reinterpret_cast<xcb_key_press_event_t*>(event);
                deliverKey(press, true, false);
            } else if (type == kKeyRelease) {
                // X's auto-repeat is a release and a press of the key at the same server time, sent
                // together. The pair may arrive in two reads: after a round trip its press is here.
                // (Whether the server has the key down now says nothing: read late, behind the
                // keyboard, a release is followed by the next press of the key.)
                const auto& release = *reinterpret_cast<xcb_key_release_event_t*>(event);
                next = xcb.xcb_poll_for_event(conn);
                if (!next) {
                    roundTrip();
                    next = xcb.xcb_poll_for_queued_event(conn);
                }
                if (pairs(release, next)) {
                    deliverKey(*reinterpret_cast<xcb_key_press_event_t*>(next), true, true);
                    std::free(next);
                    next = nullptr;
                } else {
                    deliverKey(release, false, false);
                }
            } else if (type == kMappingNotify) {
                // Another layout or keyboard: the labels change, and the key codes may.
                loadKeyboardMapping();
                publishLayout();
                applyGrabs();
                NotificationCenter::shared().post(kKeyboardLayoutDidChangeNotification);
            }
            std::free(event);
            event = next ? next : nextEvent();
        }
        if (xcb.xcb_connection_has_error(conn)) {
            Log::error("[Shortcuts] The X connection broke: global shortcuts now work inside the program only");
            notifier.reset();
        }
    }
};

X11KeyGrabber::X11KeyGrabber(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11KeyGrabber::~X11KeyGrabber() = default;

std::unique_ptr<X11KeyGrabber> X11KeyGrabber::open(Deliver deliver) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !QCoreApplication::instance()) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (!impl->xcb.load()) {
        Log::notice("[Shortcuts] libxcb is not available");
        return nullptr;
    }
    int screen = 0;
    impl->conn = impl->xcb.xcb_connect(nullptr, &screen);
    if (!impl->conn || impl->xcb.xcb_connection_has_error(impl->conn)) {
        Log::notice(std::string("[Shortcuts] Cannot connect to the X display ") + display);
        if (impl->conn) impl->xcb.xcb_disconnect(impl->conn);
        impl->conn = nullptr;
        return nullptr;
    }
    xcb_screen_iterator_t it = impl->xcb.xcb_setup_roots_iterator(impl->xcb.xcb_get_setup(impl->conn));
    for (int i = 0; i < screen && it.rem > 1; ++i) impl->xcb.xcb_screen_next(&it);
    impl->root = it.data->root;
    impl->loadKeyboardMapping();
    impl->publishLayout();
    impl->deliver = std::move(deliver);
    Impl* raw = impl.get();
    impl->notifier = std::make_unique<QSocketNotifier>(impl->xcb.xcb_get_file_descriptor(impl->conn),
                                                       QSocketNotifier::Read);
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [raw] { raw->drain(); });
    impl->nextTurn = std::make_unique<QTimer>();
    impl->nextTurn->setSingleShot(true);
    impl->nextTurn->setInterval(0);
    QObject::connect(impl->nextTurn.get(), &QTimer::timeout, [raw] { raw->drain(); });
    return std::unique_ptr<X11KeyGrabber>(new X11KeyGrabber(std::move(impl)));
}

std::vector<KeyCombination> X11KeyGrabber::setGrabs(const std::vector<KeyCombination>& combinations) {
    impl_->wanted = combinations;
    impl_->applyGrabs();
    return impl_->held;
}

}  // namespace nw::platform

namespace nw::platform {

bool X11KeyGrabber::isHeldElsewhere(const KeyCombination& combination) { return impl_->heldByAnother(combination); }

}  // namespace nw::platform
