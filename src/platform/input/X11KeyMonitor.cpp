#include "platform/input/X11KeyMonitor.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/input/EventSystem.h"
#include "platform/input/KeyCodes.h"

#include "platform/input/X11Library.h"  // last: Xlib's macros

namespace nw::platform {
namespace {

// Key code of a flags-changed event that no key of ours caused (XKB's state moved on its own).
constexpr std::uint16_t kNoKey = 0xFFFF;
constexpr EventFlags kModifierBits = EventFlag::AlphaShift | EventFlag::ShortcutModifiers;

}  // namespace

struct X11KeyMonitor::Impl {
    X11Library x;
    Display* display = nullptr;
    int xiOpcode = 0;
    int xkbEventBase = 0;
    std::array<bool, 256> down{};  // by X key code
    EventFlags xkbFlags = 0;       // from XKB's effective modifiers
    EventFlags heldFlags = 0;      // modifiers and side bits of the modifier keys held
    EventFlags posted = 0;         // the flags last handed on
    unsigned group = 0;            // XKB's active group (layout)
    std::unique_ptr<QSocketNotifier> notifier;
    Deliver deliver;
    EventSystem* system = nullptr;  // asks for what was sent before each device pointer event

    ~Impl() {
        if (system) system->setObservedKeyReader(nullptr);
        notifier.reset();
        nextTurn.reset();
        report.cancel();
        if (display) x.XCloseDisplay(display);
    }

    // What a key gives at a level in the active group (a key of one group only, as the modifier
    // keys mostly are, gives its first group's).
    std::uint32_t symbolAt(unsigned keycode, int level) const {
        const auto kc = static_cast<::KeyCode>(keycode);
        KeySym sym = x.XkbKeycodeToKeysym(display, kc, static_cast<int>(group), level);
        if (sym == NoSymbol && group != 0) sym = x.XkbKeycodeToKeysym(display, kc, 0, level);
        return static_cast<std::uint32_t>(sym);
    }

    // The platform's key for an X key code. A modifier key is the modifier its symbol names,
    // wherever it sits: with Alt and Super swapped (altwin:swap_alt_win) the key in Alt's place is
    // Super, and the right Alt of a German layout types AltGr, which is none of the modifiers the
    // guides read (it selects the keys' third characters), so it counts for nothing. Other keys
    // are their place; a key of no place here is the key the recorder makes of it: a key of its
    // own while the layout gives it symbols (the ABNT2 keypad's second point is not the keypad's
    // decimal key), else - a server whose key codes are not Linux's - the key its unshifted
    // symbol or its second level (keypad digits with Num Lock off) names.
    bool platformKey(unsigned keycode, std::uint16_t& code) const {
        std::uint16_t typed = 0;
        if (keyCodeForX11KeySym(symbolAt(keycode, 0), typed) && isModifierKey(typed)) {
            code = typed;
            return true;
        }
        if (keyCodeForX11Keycode(keycode, code)) return !isModifierKey(code);
        std::uint16_t named = 0;
        if (!keyCodeForX11KeySym(symbolAt(keycode, 0), named) && !keyCodeForX11KeySym(symbolAt(keycode, 1), named))
            named = kNoKey;
        return keyCodeForUnplacedX11Keycode(keycode, named, code) && !isModifierKey(code);
    }

    EventFlags currentFlags() const {
        // A held key counts at once, before XKB's state follows; XKB adds locks and latches and
        // whatever it maps to a modifier beyond the keys known here.
        return heldFlags | xkbFlags;
    }

    void send(Event e) {
        const std::int64_t now = Clock::current().uptimeNanoseconds();
        e.setTimestamp(now > 0 ? static_cast<std::uint64_t>(now) : 0);
        posted = e.flags();
        deliver(e);
    }

    void sendFlagsChanged(std::uint16_t code) {
        Event e(EventType::FlagsChanged);
        e.setIntegerValue(EventField::KeyboardKeycode, code);
        e.setFlags(currentFlags());
        send(e);
    }

    void recomputeHeld() {
        heldFlags = 0;
        for (unsigned kc = 0; kc < down.size(); ++kc) {
            std::uint16_t code = 0;
            if (down[kc] && platformKey(kc, code)) heldFlags |= modifierKeyFlags(code);
        }
    }

    void key(unsigned keycode, bool press) {
        if (keycode >= down.size()) return;
        const bool wasDown = down[keycode];
        if (!press && !wasDown) return;  // a release whose press was never seen changes nothing
        down[keycode] = press;
        std::uint16_t code = 0;
        if (!platformKey(keycode, code)) return;
        if (isModifierKey(code)) {
            if (press && wasDown) return;  // a held modifier does not repeat
            if (code == KeyCode::CapsLock) return;  // its state is XKB's lock, reported with it
            recomputeHeld();
            // Until XKB reports, the modifier of a released key goes with it.
            if (!press) xkbFlags &= ~(modifierKeyFlags(code) & kModifierBits & ~heldFlags);
            sendFlagsChanged(code);
            return;
        }
        reported[keycode] = press;
        Event e = Event::keyEvent(code, press, currentFlags());
        const std::string characters = keyCharacters(code, currentFlags());
        if (!characters.empty()) e.setCharacters(characters);
        if (press && wasDown) e.setIntegerValue(EventField::KeyboardAutorepeat, 1);
        send(e);
    }

    void xkbState(unsigned mods, unsigned keycode) {
        xkbFlags = flagsFromX11State(mods);
        if (currentFlags() == posted) return;
        // Named after the key that moved the state when it is a modifier key (Caps Lock's lock).
        std::uint16_t code = kNoKey;
        if (keycode >= down.size() || !platformKey(keycode, code) || !isModifierKey(code)) code = kNoKey;
        sendFlagsChanged(code);
    }

    // Another client may send keys far faster than anyone types (an XTEST flood). Each key handed
    // on costs the guides' work; so the keys handed on one by one are budgeted (refilled with the
    // keys' own server time: typing, auto-repeat and a fast scanner pass whole), the keys beyond
    // it are read as state only, and that state is handed on at most every kReportSeconds (one
    // event per key that changed, then the flags). Each wake-up of the loop handles a bounded
    // number of events, so the pen, the timers and the end of the program never wait behind them.
    static constexpr int kMaxPerTurn = 1024;
    static constexpr double kKeysPerSecond = 500, kBurst = 200, kReportSeconds = 0.02;

    std::array<bool, 256> reported{};  // by X key code: down as last handed on (ordinary keys)
    std::unique_ptr<QTimer> nextTurn;
    double budget = kBurst;
    unsigned long budgetTime = 0;  // server milliseconds
    bool budgetStarted = false;
    bool stateOwed = false;        // keys were read as state only and not yet reported
    DispatchWorkItem report;

    bool admit(unsigned long serverTime) {
        if (budgetStarted) {
            const unsigned long elapsed = (serverTime - budgetTime) & 0xffffffffu;  // server time wraps
            if (elapsed < 0x80000000u) budget = std::min(kBurst, budget + static_cast<double>(elapsed) * kKeysPerSecond / 1000.0);
        }
        budgetStarted = true;
        budgetTime = serverTime;
        if (stateOwed || budget < 1) return false;
        budget -= 1;
        return true;
    }

    void oweState() {
        if (stateOwed) return;
        stateOwed = true;
        report = MainQueue::asyncAfter(kReportSeconds, [this] { reportState(); });
    }

    void handle(XEvent& event) {
        if (event.type == GenericEvent && event.xcookie.extension == xiOpcode) {
            XGenericEventCookie* cookie = &event.xcookie;
            if (!x.XGetEventData(display, cookie)) return;
            if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                const auto keycode = static_cast<unsigned>(raw->detail);
                const bool press = cookie->evtype == XI_RawKeyPress;
                if (admit(raw->time)) {
                    key(keycode, press);
                } else if (keycode < down.size()) {
                    down[keycode] = press;
                    oweState();
                }
            }
            x.XFreeEventData(display, cookie);
        } else if (event.type == xkbEventBase) {
            const auto* xkb = reinterpret_cast<const XkbEvent*>(&event);
            if (xkb->any.xkb_type == XkbStateNotify) {
                // Another layout of the keymap (a group switch): the keys read otherwise.
                group = static_cast<unsigned>(xkb->state.group);
                if (setLayoutGroup(group)) NotificationCenter::shared().post(kKeyboardLayoutDidChangeNotification);
                if (stateOwed) xkbFlags = flagsFromX11State(static_cast<unsigned>(xkb->state.mods));
                else xkbState(static_cast<unsigned>(xkb->state.mods), static_cast<unsigned>(xkb->state.keycode));
            } else if (xkb->any.xkb_type == XkbMapNotify) {  // another layout: key codes name other keys
                x.XkbRefreshKeyboardMapping(const_cast<XkbMapNotifyEvent*>(&xkb->map));
            }
        }
    }

    // The keys read as state only: one event for each key whose state changed, then the flags.
    void reportState() {
        stateOwed = false;
        recomputeHeld();
        for (unsigned kc = 0; kc < down.size(); ++kc) {
            std::uint16_t code = 0;
            if (down[kc] == reported[kc] || !platformKey(kc, code) || isModifierKey(code)) continue;
            reported[kc] = down[kc];
            send(Event::keyEvent(code, down[kc], currentFlags()));
        }
        if (currentFlags() != posted) sendFlagsChanged(kNoKey);
    }

    void drain() {
        int queued = x.XEventsQueued(display, QueuedAfterReading);
        for (int handled = 0; queued > 0 && handled < kMaxPerTurn; ++handled) {
            XEvent event;
            x.XNextEvent(display, &event);
            handle(event);
            if (--queued == 0) queued = x.XEventsQueued(display, QueuedAlready);
        }
        // What Xlib read but this turn left: the socket may stay quiet, so the loop is asked back.
        if (x.XEventsQueued(display, QueuedAlready) > 0 && !nextTurn->isActive()) nextTurn->start();
    }

    // The keys and modifiers held when the monitor starts.
    void readInitialState() {
        XkbStateRec state{};
        if (x.XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
            xkbFlags = flagsFromX11State(state.mods);
            group = static_cast<unsigned>(state.group);
            setLayoutGroup(group);
        }
        char keys[32] = {};
        x.XQueryKeymap(display, keys);
        for (unsigned kc = 0; kc < down.size(); ++kc) down[kc] = (keys[kc / 8] >> (kc % 8)) & 1;
        reported = down;
        recomputeHeld();
        posted = currentFlags();
    }
};

X11KeyMonitor::X11KeyMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11KeyMonitor::~X11KeyMonitor() = default;

EventFlags X11KeyMonitor::flags() const { return impl_->currentFlags(); }

std::unique_ptr<X11KeyMonitor> X11KeyMonitor::open(EventSystem& system) {
    auto monitor = open([&system](const Event& e) { system.postObservedKey(e); });
    if (monitor) {
        // A key already sent but not read when the main loop comes to a device's event first
        // (a busy loop serves its ready sources in an order of its own) goes before that event.
        Impl* raw = monitor->impl_.get();
        raw->system = &system;
        system.setObservedKeyReader([raw] { raw->drain(); });
    }
    return monitor;
}

std::unique_ptr<X11KeyMonitor> X11KeyMonitor::open(Deliver deliver) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        static bool told = false;
        if (!told)
            Log::notice("[Input] Wayland session: the modifier keys and the space bar reach the guides only while a "
                        "window of an X11 program (or of Nibwise) has the keyboard");
        told = true;
    }
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || !QCoreApplication::instance()) return nullptr;
    auto impl = std::make_unique<Impl>();
    X11Library& x = impl->x;
    if (!x.load()) {
        Log::notice("[Input] libX11 or libXi is missing: the modifier keys and the space bar reach the guides only "
                    "from Nibwise's own windows");
        return nullptr;
    }
    impl->display = x.XOpenDisplay(nullptr);
    if (!impl->display) {
        Log::notice(std::string("[Input] Cannot open the X display ") + name + " to watch the keyboard");
        return nullptr;
    }
    Display* d = impl->display;
    auto* previousHandler = x.XSetErrorHandler(ignoreXError);
    int event = 0, error = 0, major = 2, minor = 2;
    const bool xi = x.XQueryExtension(d, "XInputExtension", &impl->xiOpcode, &event, &error) &&
                    x.XIQueryVersion(d, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2));
    int xkbOpcode = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    const bool xkb = x.XkbQueryExtension(d, &xkbOpcode, &impl->xkbEventBase, &error, &xkbMajor, &xkbMinor);
    if (xi && xkb) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        x.XISelectEvents(d, x.XDefaultRootWindow(d), &mask, 1);
        x.XkbSelectEventDetails(d, XkbUseCoreKbd, XkbStateNotify, XkbModifierStateMask | XkbGroupStateMask,
                                XkbModifierStateMask | XkbGroupStateMask);
        // A keymap loaded whole (setxkbmap) comes as a new keyboard, not as a mapping change: Xlib
        // reads the new symbols when told of either.
        x.XkbSelectEvents(d, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                          XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        x.XSync(d, False);
    }
    x.XSetErrorHandler(previousHandler);
    if (!xi || !xkb) {
        Log::notice(std::string("[Input] The X server lacks ") + (!xi ? "XInput 2.2" : "XKB") +
                    ": the modifier keys and the space bar reach the guides only from Nibwise's own windows");
        return nullptr;
    }
    impl->readInitialState();
    impl->deliver = std::move(deliver);
    Impl* raw = impl.get();
    impl->notifier = std::make_unique<QSocketNotifier>(x.XConnectionNumber(d), QSocketNotifier::Read);
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [raw] { raw->drain(); });
    impl->nextTurn = std::make_unique<QTimer>();
    impl->nextTurn->setSingleShot(true);
    impl->nextTurn->setInterval(0);
    QObject::connect(impl->nextTurn.get(), &QTimer::timeout, [raw] { raw->drain(); });
    raw->drain();  // what came with the replies of the set-up
    Log::info("[Input] Watching the desktop's keyboard (XInput 2 raw keys, XKB modifiers; nothing grabbed)");
    return std::unique_ptr<X11KeyMonitor>(new X11KeyMonitor(std::move(impl)));
}

}  // namespace nw::platform
