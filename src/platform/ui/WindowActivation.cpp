/*
 * Finds out which window has the keyboard and hands it to another one, on X11 through a separate
 * xcb connection. Public calls fetch a backend that is created on first use, and without one they
 * return an empty result or do nothing. The backend listens for property changes on the root
 * window, and each relevant change may update the remembered foreign window. That state is
 * refreshed both by the Qt event loop, through a socket notifier, and by callers asking for it.
 * Activation goes through the window manager if it advertises support; giving the keyboard falls
 * back to setting the X input focus.
 */
#include "platform/ui/WindowActivation.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdlib>

#include "platform/Log.h"
#include "platform/ui/X11Properties.h"

namespace nw::platform {
namespace {

// The X11 window manager's view of the active window, on a connection of its own.
class X11ActivationBackend final : public WindowActivation::Backend {
public:
    static std::unique_ptr<X11ActivationBackend> connect() {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return nullptr;
        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(name, &screenNumber);
        if (!c || xcb_connection_has_error(c)) {
            // xcb reports a failed connection as an object in an error state, which still has to
            // be released with xcb_disconnect.
            if (c) xcb_disconnect(c);
            return nullptr;
        }
        // From here the backend owns the connection, so the early return below closes it through
        // the destructor.
        std::unique_ptr<X11ActivationBackend> backend(new X11ActivationBackend(c));
        backend->root_ = x11::rootWindow(c, screenNumber);
        if (!backend->root_) return nullptr;
        backend->activeWindow_ = x11::internAtom(c, "_NET_ACTIVE_WINDOW");
        backend->supported_ = x11::internAtom(c, "_NET_SUPPORTED");
        backend->wmCheck_ = x11::internAtom(c, "_NET_SUPPORTING_WM_CHECK");
        backend->wmPid_ = x11::internAtom(c, "_NET_WM_PID");
        // The window manager announces every new active window as a property change of the root.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Events are selected before the first read of the active window at the end, so a switch
        // between the two still arrives as an event instead of being missed.
        xcb_change_window_attributes(c, backend->root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        // The lambda may hold a bare pointer because the backend owns the notifier and destroys it
        // first in its destructor.
        auto* raw = backend.get();
        backend->notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(backend->notifier_.get(), &QSocketNotifier::activated, [raw] { raw->processEvents(); });
        // Events report changes only; the window that is already active at connection time has to
        // be read once here.
        backend->noteActiveWindow();
        return backend;
    }

    ~X11ActivationBackend() override {
        // The notifier watches the connection's descriptor, so it must go before xcb_disconnect
        // closes that descriptor.
        notifier_.reset();
        xcb_disconnect(conn_);
    }

    std::optional<WindowActivation::WindowId> lastForeignActiveWindow() override {
        // While waiting for a reply, xcb can move events from the socket into its own queue, where
        // the notifier no longer sees them. Draining here keeps the answer current even then.
        processEvents();
        return lastForeign_;
    }

    bool windowManagerActivates() override {
        if (x11::windowManagerCheckWindow(conn_, root_, wmCheck_) == XCB_WINDOW_NONE) return false;
        for (std::uint32_t atom : x11::propertyValues(conn_, root_, supported_, XCB_ATOM_ATOM, 1024))
            if (atom == activeWindow_) return true;
        return false;
    }

    bool isViewable(WindowActivation::WindowId window) override {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
        if (!reply) return false;  // BadWindow: it no longer exists
        // Viewable means that the window and all its ancestors are mapped; a mapped window inside
        // an unmapped frame yields false.
        const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    bool belongsToThisProgram(WindowActivation::WindowId window) override {
        const auto pid = x11::propertyValues(conn_, window, wmPid_, XCB_ATOM_CARDINAL, 1);
        // A window without a process id counts as foreign.
        return !pid.empty() && static_cast<pid_t>(pid.front()) == getpid();
    }

    void requestActivation(WindowActivation::WindowId window) override {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        // The event is sent to the root window, so this field is what names the window to
        // activate.
        event.window = window;
        event.type = activeWindow_;
        // Source 2: a request on the user's behalf (the pointer left the tool window), which window
        // managers honour without their focus-stealing rules; no time stamp; no window of ours active.
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = XCB_WINDOW_NONE;
        xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(conn_);
    }

    WindowActivation::WindowId activeWindow() override {
        const auto active = x11::propertyValues(conn_, root_, activeWindow_, XCB_ATOM_WINDOW, 1);
        // The root window is treated as no active window, so callers need to test for 0 only.
        return active.empty() || active.front() == root_ ? 0 : active.front();
    }

    WindowActivation::WindowId inputFocus() override {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        if (!reply) return 0;
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        return focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT ? 0 : focus;
    }

    void setInputFocus(WindowActivation::WindowId window) override {
        // The second argument is the revert rule: if the window later stops being viewable, the
        // focus goes to PointerRoot. The server rejects a window that is not viewable at this
        // moment, hence the check in giveKeyboardTo().
        xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(conn_);
    }

private:
    explicit X11ActivationBackend(xcb_connection_t* c) : conn_(c) {}

    void processEvents() {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
            // The top bit marks events sent by another client with SendEvent. Masking it makes 156
            // (128 + 28) compare equal to 28, the property notification. Errors of unchecked
            // requests also arrive in this queue, with type 0, and are just freed.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (notify->window == root_ && notify->atom == activeWindow_) changed = true;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(conn_)) {
            // The notifier doubles as a flag: it is gone after the first failure, so the loss is
            // logged once. Removing it also stops wake-ups from a dead socket.
            if (notifier_) Log::error("[Fenster] Verbindung zum X-Server verloren — aktives Fenster unbekannt");
            notifier_.reset();
            return;
        }
        // The event carries no property value, so one read after the loop serves the whole burst.
        // If A and then B became active before this runs, only B is seen.
        if (changed) noteActiveWindow();
    }

    void noteActiveWindow() {
        const auto active = x11::propertyValues(conn_, root_, activeWindow_, XCB_ATOM_WINDOW, 1);
        // Returning early keeps the previous foreign window. That is the point: when one of this
        // program's windows becomes active, the one the user came from stays remembered. It may
        // have closed since, which activate() checks.
        if (active.empty() || active.front() == XCB_WINDOW_NONE || active.front() == root_) return;
        if (belongsToThisProgram(active.front())) return;
        lastForeign_ = active.front();
    }

    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE, supported_ = XCB_ATOM_NONE, wmCheck_ = XCB_ATOM_NONE,
               wmPid_ = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<WindowActivation::WindowId> lastForeign_;
};

}  // namespace

WindowActivation& WindowActivation::shared() {
    static WindowActivation* activation = new WindowActivation();  // never released, like the other shared objects
    return *activation;
}

WindowActivation::WindowActivation() = default;

WindowActivation::Backend* WindowActivation::backend() {
    // A single attempt is made; a failed connection or another platform leaves the backend null
    // for later calls too.
    if (!backend_ && !triedConnecting_) {
        triedConnecting_ = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) backend_ = X11ActivationBackend::connect();
    }
    return backend_.get();
}

void WindowActivation::setBackend(std::unique_ptr<Backend> backend) {
    backend_ = std::move(backend);
    // Marks the attempt as done, so that passing null stays disconnected instead of connecting to
    // X11 at the next call.
    triedConnecting_ = true;
}

std::optional<WindowActivation::WindowId> WindowActivation::lastForeignActiveWindow() {
    Backend* b = backend();
    return b ? b->lastForeignActiveWindow() : std::nullopt;
}

// The first failing check decides the result, so an own window that is hidden reports ownWindow,
// not windowGone. A result of requested means the message was sent, not that the window became
// active.
WindowActivation::Result WindowActivation::activate(WindowId window) {
    Backend* b = backend();
    if (!b) return Result::noDisplay;
    if (b->belongsToThisProgram(window)) return Result::ownWindow;
    if (!b->isViewable(window)) return Result::windowGone;
    if (!b->windowManagerActivates()) return Result::noWindowManager;
    b->requestActivation(window);
    return Result::requested;
}

WindowActivation::WindowId WindowActivation::keyboardWindow() {
    Backend* b = backend();
    if (!b) return 0;
    if (b->windowManagerActivates())
        if (const WindowId active = b->activeWindow()) return active;
    return b->inputFocus();
}

void WindowActivation::giveKeyboardTo(WindowId window) {
    Backend* b = backend();
    // Unlike activate(), this does not turn away the program's own windows, since a panel may need
    // the keys.
    if (!b || !window || !b->isViewable(window)) return;
    if (b->windowManagerActivates()) b->requestActivation(window);
    else b->setInputFocus(window);
}

const char* WindowActivation::describe(Result result) {
    switch (result) {
    case Result::requested: return "Fenstermanager um Aktivierung gebeten";
    case Result::noDisplay: return "kein X-Display, das fremde Fenster aktiviert";
    case Result::noWindowManager: return "kein Fenstermanager beantwortet _NET_ACTIVE_WINDOW";
    case Result::windowGone: return "das Fenster ist nicht mehr da";
    case Result::ownWindow: return "das Fenster gehört diesem Programm";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about an unhandled new one.
    return "";
}

}  // namespace nw::platform
