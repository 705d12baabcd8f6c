// A small X11 program for the frontmost-application test: one window carrying this process's id
// (_NET_WM_PID) and a WM_CLASS of the program's name, mapped on $DISPLAY. Prints the window's id
// once it is mapped and stays until its standard input closes. Built under two names, so that
// the test has two programs. With "--no-pid" first the window names no process, as xlogo's does;
// optional arguments then place it: x y width height (10 10 120 80 without them).
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const bool namesProcess = !(argc > 1 && std::strcmp(argv[1], "--no-pid") == 0);
    const int first = namesProcess ? 1 : 2;
    int geometry[4] = {10, 10, 120, 80};
    if (argc - first == 4)
        for (int i = 0; i < 4; ++i) geometry[i] = std::atoi(argv[first + i]);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) return 1;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return 1;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, static_cast<std::int16_t>(geometry[0]),
                      static_cast<std::int16_t>(geometry[1]), static_cast<std::uint16_t>(geometry[2]),
                      static_cast<std::uint16_t>(geometry[3]), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual, 0, nullptr);
    // WM_CLASS: instance and class are both the program's file name.
    const char* slash = std::strrchr(argv[0], '/');
    const std::string instance = slash ? slash + 1 : argv[0];
    const std::string wmClass = instance + '\0' + instance + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    const char* name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return 1;
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    if (namesProcess) xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(atom);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip: all of it arrived
    std::printf("%u\n", window);
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(c);
    return 0;
}
