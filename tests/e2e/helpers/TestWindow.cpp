// "Another program" for the end-to-end cases: one plain window of a known colour on $DISPLAY,
// managed by the window manager like any application's, that writes every key and click it
// receives to a file, one line each ("key <text or keysym name>", "click <button> <x> <y>").
//
//   nwtest_window <record-file> <RRGGBB> <width>x<height>+<x>+<y> <title>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: nwtest_window <record-file> <RRGGBB> <w>x<h>+<x>+<y> <title>\n");
        return 64;
    }
    FILE* record = std::fopen(argv[1], "a");
    if (!record) return 1;
    const unsigned long colour = std::strtoul(argv[2], nullptr, 16);
    int x = 0, y = 0;
    unsigned width = 200, height = 150;
    XParseGeometry(argv[3], &x, &y, &width, &height);

    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = colour;  // 24-bit TrueColor: the pixel is the RGB value
    attributes.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
    const Window w = XCreateWindow(d, RootWindow(d, screen), x, y, width, height, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(d, w, argv[4]);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<unsigned char*>(argv[4]), static_cast<int>(std::strlen(argv[4])));
    XClassHint hint{const_cast<char*>("nwtest_window"), const_cast<char*>("NwTestWindow")};
    XSetClassHint(d, w, &hint);
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(d, w, &wm);
    // Asked for a place: the window manager keeps it there.
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = static_cast<int>(width);
    size.height = static_cast<int>(height);
    XSetWMNormalHints(d, w, &size);
    const long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(d, w);
    XFlush(d);

    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == KeyPress) {
            char text[32] = {};
            KeySym sym = NoSymbol;
            const int n = XLookupString(&e.xkey, text, sizeof text - 1, &sym, nullptr);
            if (n > 0 && text[0] >= 32)
                std::fprintf(record, "key %s\n", text);
            else if (const char* name = XKeysymToString(sym))
                std::fprintf(record, "key %s\n", name);
        } else if (e.type == ButtonPress) {
            std::fprintf(record, "click %u %d %d\n", e.xbutton.button, e.xbutton.x, e.xbutton.y);
        } else if (e.type == DestroyNotify) {
            break;
        }
        std::fflush(record);
    }
    XCloseDisplay(d);
    return 0;
}
