#include "platform/ui/X11WindowListProvider.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/Log.h"
#include "platform/ui/Screen.h"
#include "platform/ui/X11Properties.h"

namespace nw::platform {
namespace {

// The desktop's pixels per display point (Qt scales every screen alike on X11).
double desktopScale() {
    const auto screens = Screen::screens();
    if (screens.empty()) return 1.0;
    const double scale = screens.front()->backingScaleFactor();
    return scale > 0 ? scale : 1.0;
}

}  // namespace

struct X11WindowListProvider::Connection : x11::Display {
    xcb_atom_t stacking = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
    xcb_window_t checkWindow = XCB_WINDOW_NONE;  // the running manager's, watched for its end
    bool managerRuns = false;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection() { notifier.reset(); }  // before the connection it watches goes
};

namespace {
constexpr const char* kNoWindowManager = "There is no window manager that tells where the windows are.";

xcb_window_t managersWindow(const X11WindowListProvider::Connection& c) {
    if (xcb_connection_has_error(c.conn)) return XCB_WINDOW_NONE;
    return x11::windowManagerCheckWindow(c.conn, c.root, c.supportingWmCheck);
}

// A window manager runs: its check window is there, or (a manager that names none) it keeps the
// stacking list on the root window.
bool windowManagerRuns(const X11WindowListProvider::Connection& c) {
    if (xcb_connection_has_error(c.conn)) return false;
    if (managersWindow(c) != XCB_WINDOW_NONE) return true;
    if (c.supportingWmCheck != XCB_ATOM_NONE &&
        !x11::propertyValues(c.conn, c.root, c.supportingWmCheck, XCB_ATOM_WINDOW, 1).empty())
        return false;  // left behind by a manager that has ended
    return !x11::propertyValues(c.conn, c.root, c.stacking, XCB_ATOM_WINDOW, 1).empty();
}
}  // namespace

std::unique_ptr<X11WindowListProvider> X11WindowListProvider::connect(const std::string& display) {
    auto c = std::make_unique<Connection>();
    switch (c->connect(display)) {
    case x11::Display::Outcome::noDisplayName: {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        WindowList::setUnavailableReason(wayland && *wayland
                                             ? "Wayland does not tell other programs where their windows are."
                                             : "There is no display whose windows could be listed.");
        return nullptr;
    }
    case x11::Display::Outcome::noServer:
        Log::notice("[WindowList] Keine Verbindung zum X-Server " + c->name + " — keine Fensterliste");
        WindowList::setUnavailableReason("The display's window list cannot be read.");
        return nullptr;
    case x11::Display::Outcome::connected: break;
    }
    c->stacking = x11::internAtom(c->conn, "_NET_CLIENT_LIST_STACKING");
    c->wmPid = x11::internAtom(c->conn, "_NET_WM_PID");
    c->frameExtents = x11::internAtom(c->conn, "_NET_FRAME_EXTENTS");
    c->activeWindow = x11::internAtom(c->conn, "_NET_ACTIVE_WINDOW");
    c->supportingWmCheck = x11::internAtom(c->conn, "_NET_SUPPORTING_WM_CHECK");
    if (c->stacking == XCB_ATOM_NONE || c->wmPid == XCB_ATOM_NONE) {
        WindowList::setUnavailableReason("The display's window list cannot be read.");
        return nullptr;
    }

    std::unique_ptr<X11WindowListProvider> provider(new X11WindowListProvider(std::move(c)));
    auto* raw = provider.get();
    WindowList::setProvider([raw] { return raw->windows(); });
    // The list is the window manager's: without one (or while it restarts) there is none.
    WindowList::setAvailabilityCheck([raw] { return windowManagerRuns(*raw->connection_) ? std::string() : kNoWindowManager; });
    raw->connection_->managerRuns = windowManagerRuns(*raw->connection_);
    if (raw->connection_->managerRuns)
        Log::info("[WindowList] Fensterliste vom Fenstermanager auf " + raw->connection_->name);
    else
        Log::notice("[WindowList] Kein Fenstermanager auf " + raw->connection_->name +
                    " — keine Fensterliste, solange keiner läuft");
    // A manager that ends or starts while the program runs: its check window named on the root
    // window (or taken from it) and the window's end.
    if (QCoreApplication::instance()) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(raw->connection_->conn, raw->connection_->root, XCB_CW_EVENT_MASK, &mask);
        raw->watchManagersWindow();
        raw->connection_->notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(raw->connection_->conn), QSocketNotifier::Read);
        QObject::connect(raw->connection_->notifier.get(), &QSocketNotifier::activated, [raw] { raw->processEvents(); });
        xcb_flush(raw->connection_->conn);
    }
    return provider;
}

X11WindowListProvider::X11WindowListProvider(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11WindowListProvider::~X11WindowListProvider() {
    WindowList::setProvider(nullptr);
    WindowList::setAvailabilityCheck(nullptr);
}

void X11WindowListProvider::watchManagersWindow() {
    Connection& c = *connection_;
    // Watched before it is looked for once more: a window that went in between is not found then,
    // one still there tells of its end.
    for (xcb_window_t window = managersWindow(c); window != c.checkWindow;) {
        c.checkWindow = window;
        if (window == XCB_WINDOW_NONE) break;
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c.conn, window, XCB_CW_EVENT_MASK, &mask);
        window = managersWindow(c);
    }
}

void X11WindowListProvider::processEvents() {
    Connection& c = *connection_;
    // What comes during the look (its round trips) is read from the socket then: it is taken in
    // the same turn.
    for (bool look = true; look;) {
        look = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c.conn)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                look = look || (notify->window == c.root && notify->atom == c.supportingWmCheck);
            } else if (type == XCB_DESTROY_NOTIFY) {
                look = look || reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == c.checkWindow;
            }
            std::free(event);  // errors too: a window that went before it was watched
        }
        if (xcb_connection_has_error(c.conn)) {
            c.notifier.reset();  // the X server has gone: the program ends with it
            return;
        }
        if (!look) return;
        watchManagersWindow();
        xcb_flush(c.conn);
        const bool runs = windowManagerRuns(c);
        if (runs == c.managerRuns) continue;
        c.managerRuns = runs;
        if (runs)
            Log::info("[WindowList] Ein Fenstermanager läuft wieder auf " + c.name + " — Fensterliste vom Fenstermanager");
        else
            Log::notice("[WindowList] Der Fenstermanager ist beendet auf " + c.name +
                        " — keine Fensterliste, bis wieder einer läuft; die Fenster des Programms bleiben, wo sie sind");
    }
}

std::vector<WindowInfo> X11WindowListProvider::windows() const {
    xcb_connection_t* c = connection_->conn;
    std::vector<WindowInfo> out;
    if (xcb_connection_has_error(c)) return out;
    // A window manager keeps the list; without one (or while it restarts) it is not set.
    const auto stack = x11::propertyValues(c, connection_->root, connection_->stacking, XCB_ATOM_WINDOW, 4096);
    const auto active = x11::propertyValues(c, connection_->root, connection_->activeWindow, XCB_ATOM_WINDOW, 1);
    const double scale = desktopScale();
    for (auto w = stack.rbegin(); w != stack.rend(); ++w) {
        const xcb_window_t window = *w;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        if (!attributes) continue;  // gone meanwhile
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) continue;

        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (!geometry) continue;
        const double width = geometry->width, height = geometry->height;
        std::free(geometry);
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection_->root, 0, 0), nullptr);
        if (!origin) continue;
        double x = origin->dst_x, y = origin->dst_y;
        std::free(origin);

        double left = 0, right = 0, top = 0, bottom = 0;
        if (connection_->frameExtents != XCB_ATOM_NONE) {
            const auto e = x11::propertyValues(c, window, connection_->frameExtents, XCB_ATOM_CARDINAL, 4);
            if (e.size() == 4) left = e[0], right = e[1], top = e[2], bottom = e[3];
        }
        WindowInfo info;
        info.ownerProcessIdentifier = x11::windowProcess(c, window, connection_->wmPid);
        info.isActive = !active.empty() && active.front() == window;
        x -= left;
        y -= top;
        info.bounds = std::map<std::string, double>{{"X", x / scale},
                                                    {"Y", y / scale},
                                                    {"Width", (width + left + right) / scale},
                                                    {"Height", (height + top + bottom) / scale}};
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace nw::platform
