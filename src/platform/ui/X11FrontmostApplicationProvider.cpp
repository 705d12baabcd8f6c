#include "platform/ui/X11FrontmostApplicationProvider.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>

#include "platform/Log.h"
#include "platform/ui/X11Properties.h"

namespace nw::platform {
namespace {

// The first 32-bit value of a window's property; none when it is not set.
std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type) {
    const auto values = x11::propertyValues(c, window, property, type, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
}

// A window's WM_CLASS: two NUL-terminated strings, instance then class.
std::optional<WindowClass> windowClass(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (!reply) return std::nullopt;
    std::optional<WindowClass> result;
    const int length = xcb_get_property_value_length(reply);
    if (reply->format == 8 && length > 0)
        result = windowClassFromProperty(
            std::string_view(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(length)));
    std::free(reply);
    return result;
}

// Whether a window's program runs on this machine: WM_CLIENT_MACHINE names this host (or nothing).
// A program of another machine (shown here over ssh -X) names a process number of that machine.
bool ofThisMachine(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64), nullptr);
    if (!reply) return true;
    std::string machine;
    if (reply->format == 8)
        machine.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    while (!machine.empty() && machine.back() == '\0') machine.pop_back();
    if (machine.empty() || machine == "localhost") return true;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return true;
    return machine == host;
}

std::string hexWindow(std::uint32_t window) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", window);
    return buf;
}

}  // namespace

struct X11FrontmostApplicationProvider::Connection : x11::Display {
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection() { notifier.reset(); }  // before the connection it watches goes
};

std::unique_ptr<X11FrontmostApplicationProvider> X11FrontmostApplicationProvider::connect(const std::string& display) {
    auto c = std::make_unique<Connection>();
    switch (c->connect(display)) {
    case x11::Display::Outcome::noDisplayName: return nullptr;
    case x11::Display::Outcome::noServer:
        Log::notice("[Workspace] Keine Verbindung zum X-Server " + c->name + " — vorderste Anwendung unbekannt");
        return nullptr;
    case x11::Display::Outcome::connected: break;
    }
    c->activeWindow = x11::internAtom(c->conn, "_NET_ACTIVE_WINDOW");
    c->wmPid = x11::internAtom(c->conn, "_NET_WM_PID");
    c->clientList = x11::internAtom(c->conn, "_NET_CLIENT_LIST");
    if (c->activeWindow == XCB_ATOM_NONE || c->wmPid == XCB_ATOM_NONE) return nullptr;
    // Property changes of the root window: the window manager's notice of a new active window.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c->conn, c->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c->conn);

    std::unique_ptr<X11FrontmostApplicationProvider> provider(new X11FrontmostApplicationProvider(std::move(c)));
    auto* raw = provider.get();
    if (QCoreApplication::instance()) {
        raw->connection_->notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(raw->connection_->conn), QSocketNotifier::Read);
        QObject::connect(raw->connection_->notifier.get(), &QSocketNotifier::activated, [raw] { raw->processEvents(); });
    }
    raw->refresh();
    Workspace::shared().setFrontmostProvider([raw] { return raw->frontmost_; });
    Workspace::shared().setWindowApplicationsProvider([raw] { return raw->windowApplications(); });
    Log::info("[Workspace] Vorderste Anwendung folgt dem aktiven Fenster von " + raw->connection_->name);
    return provider;
}

X11FrontmostApplicationProvider::X11FrontmostApplicationProvider(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11FrontmostApplicationProvider::~X11FrontmostApplicationProvider() {
    Workspace::shared().setFrontmostProvider(nullptr);
    Workspace::shared().setWindowApplicationsProvider(nullptr);
}

std::optional<RunningApplication> X11FrontmostApplicationProvider::applicationOfWindow(std::uint32_t window) const {
    xcb_connection_t* c = connection_->conn;
    const auto wc = windowClass(c, window);
    std::optional<RunningApplication> process;
    if (const auto pid = x11::windowProcess(c, window, connection_->wmPid); pid && ofThisMachine(c, window))
        process = Workspace::shared().runningApplication(*pid, wc);
    if (process && process->bundleIdentifier) return process;
    // Many X programs name no process, and a process this user may not look into (another user's,
    // or a kernel thread where a sandboxed program wrote its own number) tells nothing: the
    // window's class still tells which program it is.
    if (wc)
        if (auto app = Workspace::shared().applicationOfWindow(*wc)) return app;
    return process;
}

std::vector<RunningApplication> X11FrontmostApplicationProvider::windowApplications() const {
    std::vector<RunningApplication> apps;
    xcb_connection_t* c = connection_->conn;
    if (connection_->clientList == XCB_ATOM_NONE || xcb_connection_has_error(c)) return apps;
    const auto windows = x11::propertyValues(c, connection_->root, connection_->clientList, XCB_ATOM_WINDOW, 4096);
    for (const std::uint32_t window : windows)
        if (auto app = applicationOfWindow(window)) apps.push_back(std::move(*app));
    return apps;
}

void X11FrontmostApplicationProvider::processEvents() {
    xcb_connection_t* c = connection_->conn;
    bool activeChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == connection_->root && notify->atom == connection_->activeWindow) activeChanged = true;
            // The active window names another program or process (a program that sets its class
            // after mapping, a window that changes it).
            if (notify->window == watchedWindow_ && watchedWindow_ != XCB_WINDOW_NONE &&
                (notify->atom == XCB_ATOM_WM_CLASS || notify->atom == connection_->wmPid ||
                 notify->atom == XCB_ATOM_WM_CLIENT_MACHINE))
                activeChanged = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(c)) {
        Log::error("[Workspace] Verbindung zum X-Server verloren — vorderste Anwendung unbekannt");
        connection_->notifier.reset();
        frontmost_.reset();
        return;
    }
    if (activeChanged) refresh();
}

// Hears of the property changes of the active window only (a window gone meanwhile answers with an
// error, which the event loop passes over).
void X11FrontmostApplicationProvider::watch(std::uint32_t window) {
    if (window == watchedWindow_) return;
    xcb_connection_t* c = connection_->conn;
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    const std::uint32_t properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (watchedWindow_ != XCB_WINDOW_NONE) xcb_change_window_attributes(c, watchedWindow_, XCB_CW_EVENT_MASK, &none);
    if (window != XCB_WINDOW_NONE && window != connection_->root)
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &properties);
    watchedWindow_ = window == connection_->root ? std::uint32_t(XCB_WINDOW_NONE) : window;
    xcb_flush(c);
}

void X11FrontmostApplicationProvider::refresh() {
    xcb_connection_t* c = connection_->conn;
    std::optional<RunningApplication> app;
    const auto window = cardinalProperty(c, connection_->root, connection_->activeWindow, XCB_ATOM_WINDOW);
    watch(window.value_or(XCB_WINDOW_NONE));
    if (window && *window != XCB_WINDOW_NONE) {
        app = applicationOfWindow(*window);
        if (!app && *window != unidentifiedWindow_) {
            unidentifiedWindow_ = *window;
            Log::notice("[Workspace] Aktives Fenster " + hexWindow(*window) +
                        " nennt weder Prozess noch WM_CLASS — Anwendung unbekannt, Filter unverändert");
        }
    }
    const bool same = app && frontmost_ && app->processIdentifier == frontmost_->processIdentifier &&
                      app->bundleIdentifier == frontmost_->bundleIdentifier;
    frontmost_ = app;
    // A window of no known program (the desktop, a window of another machine) changes nothing.
    if (app && !same) Workspace::shared().noteApplicationActivated(*app);
}

}  // namespace nw::platform
