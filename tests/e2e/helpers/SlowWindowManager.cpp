// A window manager of the cases that takes windows up as a slow reparenting manager does, one
// step at a time with the program's answers in between: on a map request it makes a frame at
// the screen's top-left corner (as openbox makes each new frame), reparents the window into it
// and moves the window inside it, then waits `delay` milliseconds before it places the frame
// where the window asked to be, tells the window so (a synthetic ConfigureNotify) and maps it.
// A configure request of a managed window is granted the same way, without the wait.
//
//     nwtest_slowwm <delay ms>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

Display* dpy = nullptr;
Window root = 0;

struct Managed {
    Window frame = 0;
    int x = 0, y = 0;
    unsigned width = 1, height = 1;
};
std::map<Window, Managed> managed;

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

void tellPlace(Window client, const Managed& m) {
    XConfigureEvent e{};
    e.type = ConfigureNotify;
    e.event = client;
    e.window = client;
    e.x = m.x;
    e.y = m.y;
    e.width = int(m.width);
    e.height = int(m.height);
    XSendEvent(dpy, client, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&e));
}

void announce() {
    const Window check = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom name = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    XChangeProperty(dpy, root, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(dpy, check, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(dpy, check, name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("slowwm"), 6);
}

void manage(Window client, std::chrono::milliseconds delay) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, client, &a)) return;
    Managed m{0, a.x, a.y, unsigned(a.width), unsigned(a.height)};
    // A new frame starts at the corner, unmapped; the window goes in and is moved inside it.
    m.frame = XCreateSimpleWindow(dpy, root, 0, 0, m.width, m.height, 0, 0, 0);
    XSelectInput(dpy, m.frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XAddToSaveSet(dpy, client);
    XReparentWindow(dpy, client, m.frame, 1, 1);
    XMoveResizeWindow(dpy, client, 0, 0, m.width, m.height);
    XMapWindow(dpy, client);
    managed[client] = m;
    XSync(dpy, False);
    std::this_thread::sleep_for(delay);
    // Placed where the window asked to be, told so, shown.
    XMoveWindow(dpy, m.frame, m.x, m.y);
    tellPlace(client, m);
    XMapWindow(dpy, m.frame);
    XSync(dpy, False);
}

void configure(const XConfigureRequestEvent& r) {
    const auto it = managed.find(r.window);
    if (it == managed.end()) {
        XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(dpy, r.window, static_cast<unsigned>(r.value_mask), &c);
        return;
    }
    Managed& m = it->second;
    if (r.value_mask & CWX) m.x = r.x;
    if (r.value_mask & CWY) m.y = r.y;
    if (r.value_mask & CWWidth) m.width = unsigned(r.width);
    if (r.value_mask & CWHeight) m.height = unsigned(r.height);
    XMoveResizeWindow(dpy, m.frame, m.x, m.y, m.width, m.height);
    XMoveResizeWindow(dpy, r.window, 0, 0, m.width, m.height);
    if (r.value_mask & CWStackMode) {
        XWindowChanges c{};
        c.stack_mode = r.detail;
        XConfigureWindow(dpy, m.frame, CWStackMode, &c);
    }
    tellPlace(r.window, m);
}

void unmanage(Window client, bool destroyed) {
    const auto it = managed.find(client);
    if (it == managed.end()) return;
    const Managed m = it->second;
    managed.erase(it);
    if (!destroyed) XReparentWindow(dpy, client, root, m.x, m.y);
    XDestroyWindow(dpy, m.frame);
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::milliseconds delay(argc > 1 ? std::atoi(argv[1]) : 500);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "nwtest_slowwm: no display\n");
        return 1;
    }
    root = DefaultRootWindow(dpy);
    XSetErrorHandler(ignoreErrors);
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
    announce();
    XSync(dpy, False);
    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        switch (e.type) {
        case MapRequest:
            if (managed.count(e.xmaprequest.window)) XMapWindow(dpy, managed[e.xmaprequest.window].frame);
            else manage(e.xmaprequest.window, delay);
            break;
        case ConfigureRequest: configure(e.xconfigurerequest); break;
        case UnmapNotify:
            // The window's own unmap (withdrawn), not the reparenting's.
            if (e.xunmap.event == e.xunmap.window || managed.count(e.xunmap.window) == 0) break;
            if (!e.xunmap.send_event && e.xunmap.event != root) unmanage(e.xunmap.window, false);
            break;
        case DestroyNotify: unmanage(e.xdestroywindow.window, true); break;
        default: break;
        }
        XFlush(dpy);
    }
}
