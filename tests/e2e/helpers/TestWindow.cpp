// "Another program" for the end-to-end cases: one plain window of a known colour on $DISPLAY,
// managed by the window manager like any application's, that writes every key and click it
// receives to a file, one line each ("key <text or keysym name>", "click <button> <x> <y>").
// It is also a drop target of the X drag-and-drop protocol (XDND) for text: each text dropped on
// it is written as "drop <text>" (line breaks as spaces).
//
//   nwtest_window <record-file> <RRGGBB> <width>x<height>+<x>+<y> <title>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    // XDND, version 5: the window takes text.
    const Atom xdndAware = XInternAtom(d, "XdndAware", False);
    const Atom xdndEnter = XInternAtom(d, "XdndEnter", False);
    const Atom xdndPosition = XInternAtom(d, "XdndPosition", False);
    const Atom xdndStatus = XInternAtom(d, "XdndStatus", False);
    const Atom xdndDrop = XInternAtom(d, "XdndDrop", False);
    const Atom xdndFinished = XInternAtom(d, "XdndFinished", False);
    const Atom xdndSelection = XInternAtom(d, "XdndSelection", False);
    const Atom xdndActionCopy = XInternAtom(d, "XdndActionCopy", False);
    const Atom textPlainUtf8 = XInternAtom(d, "text/plain;charset=utf-8", False);
    const Atom utf8String = XInternAtom(d, "UTF8_STRING", False);
    const Atom dropped = XInternAtom(d, "NWTEST_DROPPED", False);
    const long version = 5;
    XChangeProperty(d, w, xdndAware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
    Window dragSource = None;
    auto tellSource = [&](Atom type, long accepted) {
        XEvent reply{};
        reply.xclient.type = ClientMessage;
        reply.xclient.display = d;
        reply.xclient.window = dragSource;
        reply.xclient.message_type = type;
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = static_cast<long>(w);
        reply.xclient.data.l[1] = accepted;
        reply.xclient.data.l[2] = type == xdndFinished ? static_cast<long>(accepted ? xdndActionCopy : None) : 0;
        reply.xclient.data.l[4] = type == xdndStatus && accepted ? static_cast<long>(xdndActionCopy) : 0;
        XSendEvent(d, dragSource, False, NoEventMask, &reply);
        XFlush(d);
    };

    XMapWindow(d, w);
    XFlush(d);

    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ClientMessage && e.xclient.message_type == xdndEnter) {
            dragSource = static_cast<Window>(e.xclient.data.l[0]);
        } else if (e.type == ClientMessage && e.xclient.message_type == xdndPosition) {
            dragSource = static_cast<Window>(e.xclient.data.l[0]);
            tellSource(xdndStatus, 1);
        } else if (e.type == ClientMessage && e.xclient.message_type == xdndDrop) {
            dragSource = static_cast<Window>(e.xclient.data.l[0]);
            const Atom wanted = textPlainUtf8;
            XConvertSelection(d, xdndSelection, wanted, dropped, w, static_cast<Time>(e.xclient.data.l[2]));
            XFlush(d);
        } else if (e.type == SelectionNotify && e.xselection.property == dropped) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* text = nullptr;
            XGetWindowProperty(d, w, dropped, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &text);
            std::string line(text ? reinterpret_cast<const char*>(text) : "", count);
            for (char& c : line)
                if (c == '\n' || c == '\r') c = ' ';
            std::fprintf(record, "drop %s\n", line.c_str());
            if (text) XFree(text);
            tellSource(xdndFinished, 1);
        } else if (e.type == SelectionNotify) {
            // The source has no text/plain in UTF-8: ask for UTF8_STRING once.
            if (e.xselection.target != utf8String && e.xselection.property == None)
                XConvertSelection(d, xdndSelection, utf8String, dropped, w, e.xselection.time);
            else
                tellSource(xdndFinished, 0);
        } else if (e.type == KeyPress) {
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
