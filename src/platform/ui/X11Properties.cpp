#include "platform/ui/X11Properties.h"

#include <cstdlib>
#include <cstring>

namespace nw::platform::x11 {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> propertyValues(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type, std::uint32_t count) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr);
    if (!reply) return values;
    if (reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_window_t rootWindow(xcb_connection_t* c, int screenNumber) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    return it.rem ? it.data->root : 0;
}

xcb_window_t windowManagerCheckWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check) {
    if (check == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    const auto named = propertyValues(c, root, check, XCB_ATOM_WINDOW, 1);
    if (named.empty() || named.front() == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
    const auto self = propertyValues(c, named.front(), check, XCB_ATOM_WINDOW, 1);
    return !self.empty() && self.front() == named.front() ? named.front() : xcb_window_t(XCB_WINDOW_NONE);
}

std::optional<pid_t> windowProcess(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmPid) {
    const auto pid = propertyValues(c, window, wmPid, XCB_ATOM_CARDINAL, 1);
    if (pid.empty() || pid[0] == 0) return std::nullopt;
    return static_cast<pid_t>(pid[0]);
}

std::optional<std::string> displayRefusal(const std::string& name) {
    if (name.empty()) return "no X display is named (DISPLAY is not set)";
    xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
    const bool failed = !c || xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    if (!failed) return std::nullopt;
    return "cannot connect to the X display " + name + " (is its X server running, and may this user use it?)";
}

Display::~Display() {
    if (conn) xcb_disconnect(conn);
}

Display::Outcome Display::connect(const std::string& display) {
    const char* chosen = display.empty() ? std::getenv("DISPLAY") : display.c_str();
    name = chosen ? chosen : "";
    if (name.empty()) return Outcome::noDisplayName;
    int screenNumber = 0;
    conn = xcb_connect(name.c_str(), &screenNumber);
    if (!conn || xcb_connection_has_error(conn)) return Outcome::noServer;
    root = rootWindow(conn, screenNumber);
    return root ? Outcome::connected : Outcome::noServer;
}

}  // namespace nw::platform::x11
