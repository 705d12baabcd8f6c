#include "platform/ui/X11WindowListProvider.h"

#include <xcb/xcb.h>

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
};

namespace {
constexpr const char* kNoWindowManager = "There is no window manager that tells where the windows are.";

// A window manager runs: it names itself on the root window or keeps the stacking list there.
bool windowManagerRuns(const X11WindowListProvider::Connection& c) {
    if (xcb_connection_has_error(c.conn)) return false;
    if (c.supportingWmCheck != XCB_ATOM_NONE &&
        !x11::propertyValues(c.conn, c.root, c.supportingWmCheck, XCB_ATOM_WINDOW, 1).empty())
        return true;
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
    if (windowManagerRuns(*raw->connection_))
        Log::info("[WindowList] Fensterliste vom Fenstermanager auf " + raw->connection_->name);
    else
        Log::notice("[WindowList] Kein Fenstermanager auf " + raw->connection_->name +
                    " — keine Fensterliste, solange keiner läuft");
    return provider;
}

X11WindowListProvider::X11WindowListProvider(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

X11WindowListProvider::~X11WindowListProvider() {
    WindowList::setProvider(nullptr);
    WindowList::setAvailabilityCheck(nullptr);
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
