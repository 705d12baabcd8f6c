#pragma once
// Reading the window manager's properties over an XCB connection, for the X11 providers of the UI
// layer (internal to it), and the start's look at whether its X display can be reached.
#include <xcb/xcb.h>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform::x11 {

// The atom of `name`; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);
// A window's 32-bit property values (at most `count`); empty when not set or of another format.
std::vector<std::uint32_t> propertyValues(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type, std::uint32_t count);
// The root window of screen `screenNumber`; 0 when the server has no such screen.
xcb_window_t rootWindow(xcb_connection_t* c, int screenNumber);
// The running window manager's check window: the one _NET_SUPPORTING_WM_CHECK (`check`) names on
// the root window, naming itself in turn; none where no manager runs (one that ended or crashed
// takes its window with it, but may leave the root's property behind).
xcb_window_t windowManagerCheckWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check);
// The process a window names (_NET_WM_PID, whose atom is `wmPid`); none when it names none.
std::optional<pid_t> windowProcess(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmPid);

// Why no window can be shown on the X display `name` (empty: none named), in words for the user;
// none when a connection to it is made (and closed again). Qt aborts the process there.
std::optional<std::string> displayRefusal(const std::string& name);

// A connection of a provider of its own to an X display, and the root window of its screen;
// disconnected with the object.
struct Display {
    enum class Outcome { connected, noDisplayName, noServer };

    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();
    // Connects to `display` (empty: $DISPLAY); `name` keeps the display's name either way.
    Outcome connect(const std::string& display);

    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    std::string name;
};

}  // namespace nw::platform::x11
