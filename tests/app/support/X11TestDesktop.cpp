/*
 * Acts on the X server through one connection, wm_, opened by the constructor. Setters write a
 * property on the root or on a window, then call sync(), so a client under test that reads
 * afterwards finds the new value. Helper programs run as child processes with connections of their
 * own; start() learns their window ids from their output, and those ids go back into the setters.
 * Apart from display() and started(), the methods need started() to be true, since they use wm_
 * unchecked.
 */
#include "app/support/X11TestDesktop.h"

#include <cstdlib>
#include <cstring>

namespace nw::test {

X11TestDesktop::X11TestDesktop() {
    if (server_.display().empty()) return;
    wm_ = xcb_connect(server_.display().c_str(), nullptr);
    if (xcb_connection_has_error(wm_)) {
        // xcb_connect returns an object even on failure, which must still be released; the null
        // afterwards is what started() reports.
        xcb_disconnect(wm_);
        wm_ = nullptr;
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(wm_)).data->root;
}

X11TestDesktop::~X11TestDesktop() {
    // The body runs before server_ is destroyed, so the programs end while their display still
    // exists.
    for (auto& p : programs_) p.process.stop();
    if (wm_) xcb_disconnect(wm_);
}

const X11TestDesktop::Program& X11TestDesktop::start(const std::string& program,
                                                     const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{helperProgram(program)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A deque keeps references to earlier elements valid as it grows, so a Program returned before
    // stays usable after another start().
    auto& p = programs_.emplace_back();
    p.process = ChildProcess::spawn(argv, display());
    // The program writes its window's id once the window is mapped.
    const std::string line = p.process.readLine();
    // No output, as when the program exits early, gives window 0.
    p.window = line.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(line));
    return p;
}

// Waits until the server has carried out what was sent: another client's next request sees it.
void X11TestDesktop::sync() {
    // The server handles one connection's requests in order, so this reply proves the earlier ones
    // were processed.
    std::free(xcb_get_input_focus_reply(wm_, xcb_get_input_focus(wm_), nullptr));
}

xcb_atom_t X11TestDesktop::atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(wm_, xcb_intern_atom(wm_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void X11TestDesktop::setStacking(const std::vector<std::uint32_t>& bottomToTop) {
    xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(bottomToTop.size()), bottomToTop.data());
    sync();
}

void X11TestDesktop::setFrameExtents(std::uint32_t window, std::uint32_t left, std::uint32_t right, std::uint32_t top,
                                     std::uint32_t bottom) {
    // The order is fixed by the property: 2, 3, 20, 4 around a 150x120 window at (100, 80) makes a
    // frame at (98, 60) of 155x144.
    const std::uint32_t extents[] = {left, right, top, bottom};
    xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                        extents);
    sync();
}

void X11TestDesktop::activate(std::uint32_t window) {
    xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
    sync();
}

void X11TestDesktop::setStringProperty(std::uint32_t window, const char* property, const std::string& bytes) {
    // The length comes from size(), so NULs inside bytes are kept.
    xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
    sync();
}

void X11TestDesktop::setWindowProcess(std::uint32_t window, std::uint32_t pid) {
    xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    sync();
}

std::uint32_t X11TestDesktop::nameCheckWindow() {
    const xcb_window_t w = unmappedWindow();
    // Destroying w later removes only its own copy; the root's goes on naming a dead window.
    for (const xcb_window_t on : {root_, w})
        xcb_change_property(wm_, XCB_PROP_MODE_REPLACE, on, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1, &w);
    sync();
    return w;
}

void X11TestDesktop::destroyWindow(std::uint32_t window) {
    xcb_destroy_window(wm_, window);
    sync();
}

std::uint32_t X11TestDesktop::unmappedWindow() {
    const xcb_window_t w = xcb_generate_id(wm_);
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(wm_)).data;
    xcb_create_window(wm_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 300, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    sync();
    return w;
}

std::uint32_t X11TestDesktop::anonymousWindow(int x, int y, int width, int height) {
    const xcb_window_t w = xcb_generate_id(wm_);
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(wm_)).data;
    xcb_create_window(wm_, XCB_COPY_FROM_PARENT, w, root_, std::int16_t(x), std::int16_t(y), std::uint16_t(width),
                      std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(wm_, w);
    sync();
    return w;
}

}  // namespace nw::test
