#include "platform/ui/ComposedKeyOrder.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <xcb/xcb.h>

#include "platform/Log.h"

namespace nw::platform {

bool ComposedKeyOrder::beginsSequence(std::uint32_t keysym) {
    constexpr std::uint32_t kFirstDeadKey = 0xfe50, kLastDeadKey = 0xfe93, kMultiKey = 0xff20;
    return (keysym >= kFirstDeadKey && keysym <= kLastDeadKey) || keysym == kMultiKey;
}

std::array<bool, 256> ComposedKeyOrder::sequenceKeys(const std::vector<std::uint32_t>& keysyms, int perKeycode,
                                                     unsigned firstKeycode) {
    std::array<bool, 256> keys{};
    if (perKeycode <= 0) return keys;
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        const std::size_t keycode = firstKeycode + i / static_cast<std::size_t>(perKeycode);
        if (keycode < keys.size() && beginsSequence(keysyms[i])) keys[keycode] = true;
    }
    return keys;
}

namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt hands the window system's events it has queued to the widgets at once through this call of
// its platform interface. Its header is among Qt's private ones, which the build does not use: the
// call is looked up at run time, and where a Qt lacks it the keys keep Qt's own order.
using FlushWindowSystemEvents = bool (*)(QEventLoop::ProcessEventsFlags);

FlushWindowSystemEvents flushFunction() {
    return reinterpret_cast<FlushWindowSystemEvents>(dlsym(
        RTLD_DEFAULT, "_ZN22QWindowSystemInterface23flushWindowSystemEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEE"));
}

// A child of the application: it ends with it (and leaves its list of filters as it ends).
class ComposedKeyFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    ComposedKeyFilter(xcb_connection_t* connection, FlushWindowSystemEvents flush)
        : QObject(QCoreApplication::instance()), connection_(connection), flush_(flush) {
        // XKB's events (another keymap) come with the extension's first event number.
        constexpr const char* kXkb = "XKEYBOARD";
        if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
                connection_, xcb_query_extension(connection_, static_cast<std::uint16_t>(std::strlen(kXkb)), kXkb), nullptr)) {
            if (reply->present) xkbEvent_ = reply->first_event;
            std::free(reply);
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        // Another layout: the keys that begin a sequence are read again at the next press. XKB's
        // second byte tells its event: 0 a new keyboard, 1 another mapping (2 a state, often).
        if (kind == XCB_MAPPING_NOTIFY || (xkbEvent_ != 0 && kind == xkbEvent_ && event->pad0 <= 1)) {
            stale_ = true;
            return false;
        }
        if (kind != XCB_KEY_PRESS) return false;
        if (stale_) readMapping();
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (sequenceKeys_[key->detail]) flush_(QEventLoop::AllEvents);
        return false;
    }

private:
    void readMapping() {
        stale_ = false;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (!reply) {
            sequenceKeys_.fill(false);
            return;
        }
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        const std::vector<std::uint32_t> all(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply));
        sequenceKeys_ = ComposedKeyOrder::sequenceKeys(all, reply->keysyms_per_keycode, setup->min_keycode);
        std::free(reply);
    }

    xcb_connection_t* connection_;
    FlushWindowSystemEvents flush_;
    int xkbEvent_ = 0;
    bool stale_ = true;
    std::array<bool, 256> sequenceKeys_{};
};

}  // namespace

void ComposedKeyOrder::install() {
    if (!qGuiApp) return;
    // A sequence begun in one field and left for another (a click, Tab, another window) is given
    // up, as the user means by leaving it: Qt's compose input context kept it, and the next key
    // typed in the other field completed it ("é" for an "e").
    static const bool abandoning = [] {
        QObject::connect(qGuiApp, &QGuiApplication::focusObjectChanged, qGuiApp,
                         [] { QGuiApplication::inputMethod()->reset(); });
        return true;
    }();
    (void)abandoning;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // Once per application (a later one has another connection), for as long as it lives.
    static QPointer<QObject> installed;
    if (installed) return;
    xcb_connection_t* connection = x11Connection();
    if (!connection) return;
    static const FlushWindowSystemEvents flush = [] {
        const FlushWindowSystemEvents found = flushFunction();
        if (!found)
            Log::notice("[Input] Qt's window system queue cannot be handed on at once here: a character composed "
                        "with a dead key typed fast may come before the keys typed just before it");
        return found;
    }();
    if (!flush) return;
    auto* filter = new ComposedKeyFilter(connection, flush);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    installed = filter;
}

}  // namespace nw::platform
