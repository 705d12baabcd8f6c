/*
 * Drives and observes an X display from outside the program under test: it finds windows, reads
 * their properties and stacking, fakes input and takes screenshots. One connection serves all of
 * this, apart from a second one that paints the desktop. Waiting rests on waitUntil(), which tests
 * a condition again whenever events arrive or a short slice of time ends, while pumpEvents()
 * empties the queue and records ping answers. Input methods return when the server has taken the
 * events, not when a program has reacted, so callers wait for the effect. Screenshots go through a
 * shared memory image kept between calls, with the socket as the second choice.
 */
#include "e2e/support/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace nw::e2e {

namespace {

// Errors of requests on windows that went away meanwhile are expected here: a test asks about
// windows of other programs that may be destroyed between two requests.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Lets a unique_ptr hand Xlib's memory back through XFree() on whichever path the function
// returns.
struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

// Reads a property as a list of 32-bit items (CARDINAL, ATOM, WINDOW).
std::vector<std::uint32_t> readLongs(Display* d, Window w, Atom property, Atom type) {
    std::vector<std::uint32_t> out;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so at most 4096 items are read and a longer list is cut
    // there.
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) != Success)
        return out;
    std::unique_ptr<unsigned char, XFreeDeleter> hold(data);
    // A property that is not set comes back with format 0, and one of another type without items,
    // so both give an empty list, as a failed request does.
    if (format != 32 || !data) return out;
    const auto* items = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(items[i]));
    return out;
}

}  // namespace

XClient::XClient(const std::string& display) {
    // The handler holds for the whole process, not for this connection alone. Xlib's own handler
    // would end the program at the first request on a destroyed window.
    XSetErrorHandler(ignoreXError);
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return;
    root_ = static_cast<XWindowId>(DefaultRootWindow(display_));
    // These masks on the root bring news of windows created or reparented, changes of the root's
    // own properties, and the ping answers that programs send there.
    XSelectInput(display_, root_, SubstructureNotifyMask | PropertyChangeMask | StructureNotifyMask);
    XSync(display_, False);
}

XClient::~XClient() {
    // Detaching the shared image needs the connection, so it comes before the close.
    dropShared();
    if (display_) XCloseDisplay(display_);
}

QSize XClient::screenSize() const {
    if (!display_) return {};
    // Asked of the server: the root window grows and shrinks with the screen's mode (RandR), which
    // the connection's own record of the screen does not follow.
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth))
        return {DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
    return {int(width), int(height)};
}

std::uint32_t XClient::atom(const std::string& name) {
    // An atom the server does not know yet is created, so a property can be waited for before
    // anyone has set it.
    return static_cast<std::uint32_t>(XInternAtom(display_, name.c_str(), False));
}

// ---- Waiting ------------------------------------------------------------------------------

void XClient::pumpEvents(std::chrono::milliseconds upTo) {
    // XPending() also flushes the requests still held back. It is asked before poll(), because
    // events Xlib has already read into its queue would not make the socket readable again.
    if (XPending(display_) == 0) {
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(upTo.count()));
    }
    while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        // A window created under the root: hear its property changes too.
        // Another keyboard layout (setxkbmap): keysyms are looked up in the new one from now on.
        if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
        if (e.type == CreateNotify) XSelectInput(display_, e.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
        // Selecting replaces this connection's earlier mask on the window, so the masks chosen at
        // its creation are named again here.
        if (e.type == ReparentNotify)
            XSelectInput(display_, e.xreparent.window, PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask);
        // A program's answer to a ping (sent back to the root): its number in the fourth item.
        if (e.type == ClientMessage && e.xclient.format == 32 && e.xclient.message_type == atom("WM_PROTOCOLS") &&
            static_cast<Atom>(e.xclient.data.l[0]) == atom("_NET_WM_PING"))
            pingAnswered_ = std::max(pingAnswered_, e.xclient.data.l[3]);
    }
}

// The condition is tested before the clock, so even a timeout of zero tests it once. Without
// events, 120 ms are waited in slices of 50, 50 and 20 ms; the slices let conditions that cause no
// X event, such as a line in a log file, be noticed too.
bool XClient::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (!display_) return false;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        pumpEvents(std::min<std::chrono::milliseconds>(50ms, std::chrono::duration_cast<std::chrono::milliseconds>(end - now)));
    }
}

// Meant for windows that pumpEvents() did not see being created. The events are not handed on:
// they end the poll early, so that waitUntil() tests its condition at once.
void XClient::watchProperties(XWindowId window) {
    XSelectInput(display_, window, PropertyChangeMask | StructureNotifyMask);
}

// Proves that the program has worked through its events up to the ping. The pings are numbered, so
// a late answer to an earlier one does not pass for this one: with ping 3 sent, an answer carrying
// 2 leaves the wait going, while 3 or more ends it.
bool XClient::roundTripWith(XWindowId window, std::chrono::milliseconds timeout) {
    if (!display_) return false;
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = window;
    ping.xclient.message_type = atom("WM_PROTOCOLS");
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(atom("_NET_WM_PING"));
    ping.xclient.data.l[1] = CurrentTime;
    ping.xclient.data.l[2] = static_cast<long>(window);
    const long number = ++pings_;
    ping.xclient.data.l[3] = number;  // the answer is a copy of the ping
    XSendEvent(display_, window, False, NoEventMask, &ping);
    XSync(display_, False);
    return waitUntil([&] { return pingAnswered_ >= number; }, timeout);
}

// Asks the window manager for the frame extents of an unmapped window and waits for the four
// numbers it writes there. The probe window is made at the first call and kept for later ones.
bool XClient::roundTripWithWindowManager(std::chrono::milliseconds timeout) {
    if (!display_) return false;
    if (!frameExtentsProbe_) {
        frameExtentsProbe_ = static_cast<XWindowId>(XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0));
        XSelectInput(display_, frameExtentsProbe_, PropertyChangeMask);
    }
    const Atom extents = atom("_NET_FRAME_EXTENTS");
    // The old answer has to go first, or the wait would end at once on the numbers of the previous
    // call.
    XDeleteProperty(display_, frameExtentsProbe_, extents);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = frameExtentsProbe_;
    request.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(display_, False);
    return waitUntil([&] { return cardinals(frameExtentsProbe_, "_NET_FRAME_EXTENTS").size() == 4; }, timeout);
}

// Returns when the server has processed the requests sent so far; what other programs make of them
// may still be under way.
void XClient::sync() {
    if (display_) XSync(display_, False);
}

// Groups count from 0. The lock belongs to the server's keyboard, so it holds for other programs
// too and stays until it is changed again.
void XClient::lockKeyboardGroup(int group) {
    if (!display_) return;
    XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
    XSync(display_, False);
}

// ---- Windows ------------------------------------------------------------------------------

XWindowId XClient::parentOf(XWindowId window) {
    // Gives 0 for the root, which has no parent, and for a window that is gone; the climbing loops
    // below take 0 as their end.
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return static_cast<XWindowId>(parent);
}

// Climbs to the window directly under the root: for client C in frame F it gives F, and without a
// frame C itself. If a query fails on the way, the window reached so far is the answer. The limit
// of 64 levels ends the climb should the tree change underneath it.
XWindowId XClient::topLevelOf(XWindowId window) {
    XWindowId w = window;
    for (int guard = 0; guard < 64 && w; ++guard) {
        const XWindowId parent = parentOf(w);
        if (!parent || parent == root_) return w;
        w = parent;
    }
    return 0;
}

bool XClient::isInside(XWindowId window, XWindowId ancestor) {
    for (int guard = 0; guard < 64 && window; ++guard) {
        // Tested before the root, so that a window is inside itself and the root can be asked for
        // as the ancestor.
        if (window == ancestor) return true;
        if (window == root_) return false;
        window = parentOf(window);
    }
    return false;
}

// Made of several requests, between which the window may vanish. Failing attributes give nullopt;
// properties that cannot be read leave the pid at 0 and the texts empty.
std::optional<XWindowInfo> XClient::info(XWindowId window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, window, &a)) return std::nullopt;
    XWindowInfo i;
    i.id = window;
    i.depth = a.depth;
    i.viewable = a.map_state == IsViewable;
    i.overrideRedirect = a.override_redirect;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give the position within the parent, which for a framed window is an offset
    // in its frame. Translating the window's own origin gives its place on the screen.
    XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child);
    i.geometry = QRect(x, y, a.width, a.height);
    const auto pid = cardinals(window, "_NET_WM_PID");
    i.pid = pid.empty() ? 0 : pid.front();
    i.title = text(window, "_NET_WM_NAME");
    if (i.title.empty()) i.title = text(window, "WM_NAME");
    i.role = text(window, "WM_WINDOW_ROLE");
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
        if (hint.res_class) i.wmClass = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    i.topLevel = topLevelOf(window);
    return i;
}

// Walks the tree depth first and looks through windows that carry another pid or none, since a
// window manager's frame stands between the root and the client. Siblings come bottom to top, as
// the server lists them.
void XClient::collect(XWindowId window, std::uint32_t pid, std::vector<XWindowInfo>& out) {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &rootReturn, &parent, &children, &count)) return;
    // Copied so that Xlib's list can be freed before the recursion.
    std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    for (Window child : list) {
        const auto id = static_cast<XWindowId>(child);
        const auto p = cardinals(id, "_NET_WM_PID");
        if (!p.empty() && p.front() == pid) {
            if (auto i = info(id)) out.push_back(*i);
            continue;  // a client's own children are its widgets, not windows of their own
        }
        collect(id, pid, out);
    }
}

std::vector<XWindowInfo> XClient::windowsOf(std::uint32_t pid) {
    std::vector<XWindowInfo> out;
    if (display_) collect(root_, pid, out);
    return out;
}

// Takes the first window that is both viewable and accepted by match, read anew at each test; one
// that exists but is not mapped yet keeps the wait going. On a timeout the result is nullopt.
std::optional<XWindowInfo> XClient::waitForWindow(std::uint32_t pid, const std::function<bool(const XWindowInfo&)>& match,
                                                  std::chrono::milliseconds timeout) {
    std::optional<XWindowInfo> found;
    waitUntil(
        [&] {
            for (const auto& w : windowsOf(pid))
                if (w.viewable && match(w)) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

// A window that is gone gives an empty rectangle, which settledGeometry() and shape() then work
// with.
QRect XClient::geometry(XWindowId window) {
    const auto i = info(window);
    return i ? i->geometry : QRect();
}

// Each change starts the quiet time again: with still at 200 ms and a last move seen at 150 ms, it
// returns at about 350 ms. On a timeout it gives the last geometry seen, settled or not, so a
// caller cannot tell the two apart from the result.
QRect XClient::settledGeometry(XWindowId window, std::chrono::milliseconds still, std::chrono::milliseconds timeout) {
    QRect last = geometry(window);
    auto since = std::chrono::steady_clock::now();
    waitUntil(
        [&] {
            const QRect now = geometry(window);
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= still;
        },
        timeout);
    return last;
}

int XClient::depth(XWindowId window) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, window, &a) ? a.depth : 0;
}

bool XClient::isViewable(XWindowId window) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, window, &a) && a.map_state == IsViewable;
}

void XClient::mapWindow(XWindowId window) {
    XMapWindow(display_, window);
    XSync(display_, False);
}

// The server gives the rectangles relative to the window; here they are moved to screen
// coordinates. For a window at (100, 50), a rectangle at (5, 5) lands at (105, 55). An empty
// region means that no rectangle came back, as for a window whose input shape lets the pointer
// through everywhere.
QRegion XClient::shape(XWindowId window, ShapeKind kind) {
    const QPoint origin = geometry(window).topLeft();
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display_, window, kind == ShapeKind::input ? ShapeInput : ShapeBounding,
                                            &count, &ordering);
    QRegion region;
    for (int i = 0; i < count; ++i) region += QRect(origin.x() + rects[i].x, origin.y() + rects[i].y, rects[i].width, rects[i].height);
    if (rects) XFree(rects);
    return region;
}

// ---- Properties ---------------------------------------------------------------------------

std::vector<std::uint32_t> XClient::cardinals(XWindowId window, const std::string& property) {
    return readLongs(display_, window, atom(property), XA_CARDINAL);
}

std::vector<std::uint32_t> XClient::atoms(XWindowId window, const std::string& property) {
    return readLongs(display_, window, atom(property), XA_ATOM);
}

std::vector<std::string> XClient::atomNames(XWindowId window, const std::string& property) {
    std::vector<std::string> names;
    for (auto a : atoms(window, property)) {
        char* name = XGetAtomName(display_, a);
        if (name) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

// Accepts whatever type the property has, since titles come both as STRING and as UTF8_STRING, and
// returns its bytes unconverted. The limit of 4096 units of four bytes is 16384 bytes. Zero bytes
// inside are kept, because the length comes from count.
std::string XClient::text(XWindowId window, const std::string& property) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, atom(property), 0, 4096, False, AnyPropertyType, &actualType, &format, &count,
                           &after, &data) != Success)
        return {};
    std::unique_ptr<unsigned char, XFreeDeleter> hold(data);
    if (format != 8 || !data) return {};
    return std::string(reinterpret_cast<const char*>(data), count);
}

// States are compared as atoms, so asking for one that is not set costs no name lookups.
bool XClient::hasNetState(XWindowId window, const std::string& state) {
    const auto wanted = atom(state);
    const auto states = atoms(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), wanted) != states.end();
}

// ---- Desktop ------------------------------------------------------------------------------

bool XClient::windowManagerRunning() {
    // The property can outlive the manager that set it. It therefore has to name a window that
    // names itself in turn: after a manager has gone, its window is gone too and the second read
    // comes back empty.
    const auto check = readLongs(display_, root_, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    if (check.empty()) return false;
    const auto self = readLongs(display_, check.front(), atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    return !self.empty() && self.front() == check.front();
}

// Maps a small window and waits until its parent is no longer the root, the sign that a manager
// has put it into a frame. A manager may announce itself before it handles new windows, which this
// waits out.
bool XClient::waitForWindowManagerToManage(std::chrono::milliseconds timeout) {
    const Window probe = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
    XStoreName(display_, probe, "nwtest window-manager probe");
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < end) {
        XMapWindow(display_, probe);
        XSync(display_, False);
        managed = waitUntil([&] { return parentOf(static_cast<XWindowId>(probe)) != root_; }, 300ms);
        // Mapping a window that is already mapped does nothing, so it is unmapped before the next
        // try asks the manager again.
        if (!managed) XUnmapWindow(display_, probe);
    }
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return managed;
}

// By convention the compositing manager of screen 0 owns this selection; without an owner the
// result is 0.
XWindowId XClient::compositorOwner() {
    return static_cast<XWindowId>(XGetSelectionOwner(display_, atom("_NET_WM_CM_S0")));
}

// Holds the root's direct children as the server stacks them, so frames and override-redirect
// windows are in it, but not the clients inside frames.
std::vector<XWindowId> XClient::stackingBottomToTop() {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<XWindowId> out;
    if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return out;
    for (unsigned int i = 0; i < count; ++i) out.push_back(static_cast<XWindowId>(children[i]));
    if (children) XFree(children);
    return out;
}

// The window manager's own list of its clients, bottom to top, as against the server's tree above;
// empty if no manager keeps one.
std::vector<XWindowId> XClient::clientStacking() {
    return readLongs(display_, root_, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
}

// The server's order knows just the root's children, so both windows are first traced to theirs.
// Two windows in the same top level give false, as does one that is not found.
bool XClient::isAbove(XWindowId upper, XWindowId lower) {
    const auto order = stackingBottomToTop();
    const auto a = std::find(order.begin(), order.end(), topLevelOf(upper));
    const auto b = std::find(order.begin(), order.end(), topLevelOf(lower));
    return a != order.end() && b != order.end() && a > b;
}

void XClient::paintDesktop(QRgb colour) {
    const int screen = DefaultScreen(display_);
    const unsigned long pixel = colour & 0xffffffu;  // 24-bit TrueColor: the pixel is the RGB value
    // The pixmap outlives this connection, as wallpaper setters leave theirs.
    Display* keeper = XOpenDisplay(DisplayString(display_));
    if (!keeper) return;
    // Without this mode the server would free the pixmap when keeper closes, and the properties
    // set below would name a pixmap that no longer exists.
    XSetCloseDownMode(keeper, RetainPermanent);
    const Pixmap pixmap = XCreatePixmap(keeper, root_, 8, 8, static_cast<unsigned>(DefaultDepth(keeper, screen)));
    GC gc = XCreateGC(keeper, pixmap, 0, nullptr);
    XSetForeground(keeper, gc, pixel);
    XFillRectangle(keeper, pixmap, gc, 0, 0, 8, 8);
    XFreeGC(keeper, gc);
    XSetWindowBackgroundPixmap(keeper, root_, pixmap);
    // Programs that draw the wallpaper themselves, compositors among them, look for its pixmap in
    // such root properties; the background set above serves the server's own painting.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"})
        XChangeProperty(keeper, root_, XInternAtom(keeper, name, False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pixmap), 1);
    // A new background changes no pixels by itself; clearing the root paints it with the 8 by 8
    // tile.
    XClearWindow(keeper, root_);
    XCloseDisplay(keeper);
    XSync(display_, False);
}

XWindowId XClient::activeWindow() {
    const auto active = readLongs(display_, root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return active.empty() ? 0 : active.front();
}

XWindowId XClient::inputFocus() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // None and PointerRoot are special values rather than windows, so both become 0.
    return focus == None || focus == PointerRoot ? 0 : static_cast<XWindowId>(focus);
}

void XClient::activate(XWindowId window) {
    // Source: a pager, which window managers obey without focus-stealing rules.
    askWindowManager(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

void XClient::minimise(XWindowId window) { askWindowManager(window, "WM_CHANGE_STATE", IconicState, 0); }

// The message goes to the root, with the window it is about inside it; the masks pass it to the
// client that has claimed substructure redirection, the window manager. The sync covers the
// sending alone, so callers wait for the change of state themselves.
void XClient::askWindowManager(XWindowId window, const std::string& message, long first, long second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atom(message);
    e.xclient.format = 32;
    e.xclient.data.l[0] = first;
    e.xclient.data.l[1] = second;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display_, False);
}

// ---- Input --------------------------------------------------------------------------------

long XClient::floodKeys(std::chrono::milliseconds duration, int perSecond) {
    const unsigned keys[] = {XKeysymToKeycode(display_, XK_Shift_L), XKeysymToKeycode(display_, XK_Control_L),
                             XKeysymToKeycode(display_, XK_a), XKeysymToKeycode(display_, XK_b)};
    long sent = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + duration;
    for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
        // Paced in batches of 100: the batch due now is sent, then the client waits for the next.
        const long due = static_cast<long>(std::chrono::duration<double>(now - start).count() * perSecond);
        // At 1000 events a second, the first batch leaves once one event is due and the second
        // once 101 are, a little over 100 ms in.
        if (sent >= due) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Even counts press and odd ones release the same key: 0 and 1 are Shift, 2 and 3 Control,
        // 4 and 5 a, 6 and 7 b, then Shift again. A batch of 100 ends on a release, so no key
        // stays down after the last one.
        for (int i = 0; i < 100; ++i, ++sent) XTestFakeKeyEvent(display_, keys[(sent / 2) % 4], sent % 2 == 0, CurrentTime);
        // Flushed without waiting for a reply, so that a slow server does not hold back the
        // sending; the sync after the loop catches up.
        XFlush(display_);
    }
    XSync(display_, False);
    return sent;
}

void XClient::movePointer(QPoint to) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), to.x(), to.y(), CurrentTime);
    XSync(display_, False);
}

// Really moves the pointer there and leaves it. From the root it steps into the child under the
// pointer until there is none, so the result is the innermost window, not its frame, or the root
// over bare desktop.
XWindowId XClient::windowUnderPoint(QPoint at) {
    movePointer(at);
    Window w = root_;
    for (int guard = 0; guard < 64; ++guard) {
        Window rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_, w, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) || child == None) break;
        w = child;
    }
    return static_cast<XWindowId>(w);
}

// The server handles one connection's requests in order, so the press lands after the move and a
// single sync at the end covers both button events.
void XClient::click(QPoint at, int button) {
    movePointer(at);
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
}

// The button stays down until releaseButton(); calls of movePointer() in between make a drag whose
// stages a test can look at.
void XClient::pressButton(int button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(display_, False);
}

void XClient::releaseButton(int button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
}

void XClient::drag(QPoint from, QPoint to, int steps) {
    movePointer(from);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    for (int i = 1; i <= steps; ++i) {
        // Multiplied before dividing, so the last step lands exactly on the target: from x 0 to
        // 100 in 4 steps the pointer passes 25, 50, 75 and 100. With no steps it is pressed and
        // released in place.
        const QPoint p = from + (to - from) * i / steps;
        XTestFakeMotionEvent(display_, DefaultScreen(display_), p.x(), p.y(), 10);  // 10 ms apart, as a hand moves
    }
    XTestFakeButtonEvent(display_, 1, False, 10);
    XSync(display_, False);
}

namespace {

// A code of 0 means that the keyboard has no key for the keysym; typeText() then leaves the
// character out.
struct KeyStroke {
    KeyCode code = 0;
    bool shift = false;
};

// Finds the key and whether Shift is needed, from the first group's two lowest levels. On a US
// layout, "A" shares its key with "a", which is on the first level, so shift is true.
KeyStroke strokeFor(Display* d, KeySym sym) {
    KeyStroke k;
    k.code = XKeysymToKeycode(d, sym);
    if (!k.code) return k;
    // The keysym on the first level needs no shift; on the second it does.
    k.shift = XkbKeycodeToKeysym(d, k.code, 0, 0) != sym && XkbKeycodeToKeysym(d, k.code, 0, 1) == sym;
    return k;
}

KeySym keysymForChar(char c) {
    switch (c) {
        case '\n': return XK_Return;
        case ' ': return XK_space;
        case '\t': return XK_Tab;
        default: break;
    }
    const char name[2] = {c, 0};
    // Letters and digits are keysym names themselves. Punctuation is not: "!" has the name exclam,
    // so the lookup fails and its code 33 is used, which is that keysym's value.
    KeySym sym = XStringToKeysym(name);
    if (sym != NoSymbol) return sym;
    return static_cast<KeySym>(static_cast<unsigned char>(c));  // Latin-1 keysyms equal their code points
}

}  // namespace

// Sends one stroke for each byte of the text, with Shift held just around the characters that need
// it. Keys are looked up afresh for each one, so a layout change that pumpEvents() has taken in
// applies from the next character.
void XClient::typeText(const std::string& text, std::chrono::milliseconds interval) {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    for (char c : text) {
        const KeyStroke k = strokeFor(display_, keysymForChar(c));
        if (!k.code) continue;
        if (k.shift) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, k.code, True, CurrentTime);
        XTestFakeKeyEvent(display_, k.code, False, CurrentTime);
        if (k.shift) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        XSync(display_, False);
        // Pacing, as a typist: the keys' effect is waited for by the caller, on the server.
        std::this_thread::sleep_for(interval);
    }
}

namespace {

// The key codes of a combination such as "ctrl+w" ("ctrl", "shift", "alt", "super" or keysym names).
std::vector<KeyCode> combinationKeys(Display* display, const std::string& combination) {
    // Codes keep the written order, on which holdKeys() relies. A name without a key is left out,
    // and the plus key goes by its keysym name, since "+" separates the parts.
    std::vector<KeyCode> codes;
    std::stringstream parts(combination);
    std::string part;
    while (std::getline(parts, part, '+')) {
        std::string name = part;
        if (name == "ctrl") name = "Control_L";
        else if (name == "shift") name = "Shift_L";
        else if (name == "alt") name = "Alt_L";
        else if (name == "super") name = "Super_L";
        // "ctrl+#38" gives Control's code followed by 38. A "#" standing alone is looked up as a
        // name instead.
        if (name.size() > 1 && name[0] == '#') {  // a key by its X key code, whatever the layout
            codes.push_back(static_cast<KeyCode>(std::stoi(name.substr(1))));
            continue;
        }
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code) codes.push_back(code);
    }
    return codes;
}

}  // namespace

void XClient::pressKeys(const std::string& combination) {
    holdKeys(combination, true);
    holdKeys(combination, false);
}

// Releases in the reverse order, so the modifier is still down when the key goes up: "ctrl+w"
// presses Control, w and releases w, Control. A call with down true needs a matching one with
// false, or the keys stay pressed for every program.
void XClient::holdKeys(const std::string& combination, bool down) {
    const std::vector<KeyCode> codes = combinationKeys(display_, combination);
    if (down) {
        for (auto c : codes) XTestFakeKeyEvent(display_, c, True, CurrentTime);
    } else {
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    }
    XSync(display_, False);
}

// ---- Pixels -------------------------------------------------------------------------------

struct XClient::SharedImage {
    // The image made by XShmCreateImage() keeps a pointer to this member, so the struct must not
    // move in memory; it lives on the heap and its pointer alone is passed on.
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    // The screen size the segment was made for; readShared() builds a new one when the screen has
    // another.
    QSize size;
};

namespace {

// The pixels of a 24-bit screen's image as opaque RGB32, read through the image's own masks; rows
// of 32-bit pixels in this machine's byte order with the usual masks are copied as they stand.
void convertImage(XImage* x, QImage& img) {
    const bool plain = x->bits_per_pixel == 32 && x->red_mask == 0xff0000 && x->green_mask == 0xff00 &&
                       x->blue_mask == 0xff && x->byte_order == (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        if (plain) {
            // Rows may be padded, so each start is found from bytes_per_line rather than from the
            // width.
            const auto* from = reinterpret_cast<const std::uint32_t*>(x->data + std::ptrdiff_t(y) * x->bytes_per_line);
            // The top byte of a 24-bit pixel has no defined content, so it is replaced by full
            // opacity.
            for (int px = 0; px < img.width(); ++px) line[px] = 0xff000000u | (from[px] & 0xffffffu);
            continue;
        }
        for (int px = 0; px < img.width(); ++px) {
            // XGetPixel() takes care of byte order and pixel size, at the cost of a call for each
            // pixel.
            const unsigned long p = XGetPixel(x, px, y);
            line[px] = qRgb(int((p & x->red_mask) >> 16), int((p & x->green_mask) >> 8), int(p & x->blue_mask));
        }
    }
}

}  // namespace

// Lets go in order: the server's attachment, the image header, then this process's mapping. It
// also clears up after a failed attach, hence the checks on image and address. With shared_ null
// again, the next readShared() starts afresh.
void XClient::dropShared() {
    if (!shared_) return;
    if (display_) {
        XShmDetach(display_, &shared_->segment);
        XSync(display_, False);
    }
    if (shared_->image) {
        shared_->image->data = nullptr;  // the segment's memory, not Xlib's
        XDestroyImage(shared_->image);
    }
    if (shared_->segment.shmaddr) ::shmdt(shared_->segment.shmaddr);
    delete shared_;
    shared_ = nullptr;
}

// Reads the root into the given image, which must have the given size, and keeps the segment for
// the next call. False means that shared memory did not work out and leaves the picture to
// XGetImage() in screenshot().
bool XClient::readShared(QSize size, QImage& into) {
    if (shared_ && shared_->size != size) dropShared();
    if (!shared_) {
        if (!XShmQueryExtension(display_)) return false;
        auto made = std::make_unique<SharedImage>();
        const int screen = DefaultScreen(display_);
        made->image = XShmCreateImage(display_, DefaultVisual(display_, screen), static_cast<unsigned>(DefaultDepth(display_, screen)),
                                      ZPixmap, nullptr, &made->segment, static_cast<unsigned>(size.width()),
                                      static_cast<unsigned>(size.height()));
        if (!made->image) return false;
        made->size = size;
        // The server lays down whole rows, padding included, so the size follows bytes_per_line:
        // at 1366 by 768 with rows of 5464 bytes, that is 4,196,352 bytes.
        made->segment.shmid = ::shmget(IPC_PRIVATE, std::size_t(made->image->bytes_per_line) * std::size_t(size.height()), IPC_CREAT | 0600);
        if (made->segment.shmid < 0) {
            XDestroyImage(made->image);
            return false;
        }
        made->segment.shmaddr = made->image->data = static_cast<char*>(::shmat(made->segment.shmid, nullptr, 0));
        made->segment.readOnly = False;
        const bool attached = made->segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &made->segment);
        // XShmAttach() merely sends the request. The sync makes the server carry it out before the
        // segment is marked for removal below; marking it this early means that it is not left
        // behind if the process dies.
        XSync(display_, False);
        ::shmctl(made->segment.shmid, IPC_RMID, nullptr);  // gone once both sides let go
        // shmat() reports failure as -1, not null; turned into null here so that dropShared() does
        // not try to unmap it.
        if (made->segment.shmaddr == reinterpret_cast<char*>(-1)) made->segment.shmaddr = made->image->data = nullptr;
        // Handed over before the check, so that dropShared() can clear up a failed attach as well.
        shared_ = made.release();
        if (!attached) {
            dropShared();
            return false;
        }
    }
    // A server that could not attach the segment answers with an error: the socket then.
    if (!XShmGetImage(display_, root_, shared_->image, 0, 0, AllPlanes)) {
        dropShared();
        return false;
    }
    convertImage(shared_->image, into);
    return true;
}

// The size is asked for at each shot, so a changed screen mode is followed. The result is a null
// image without a connection or when both ways of reading fail.
QImage XClient::screenshot() {
    if (!display_) return {};
    const QSize size = screenSize();
    QImage img(size, QImage::Format_RGB32);
    if (readShared(size, img)) return img;
    XImage* x = XGetImage(display_, root_, 0, 0, static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()),
                          AllPlanes, ZPixmap);
    if (!x) return {};
    convertImage(x, img);
    XDestroyImage(x);
    return img;
}

namespace image {

namespace {
// The largest difference in a single channel, alpha left out: (10, 20, 30) and (12, 20, 90) are 60
// apart. The thresholds and tolerances below are in this measure.
int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}
}  // namespace

// Measured from the top left pixel, not between pairs: greys of 100, 90 and 110, starting with
// 100, give 10. A flat region gives 0, as does one outside the image.
int spread(const QImage& img, const QRect& region) {
    const QRect r = region.intersected(img.rect());
    if (r.isEmpty()) return 0;
    const QRgb first = img.pixel(r.topLeft());
    int most = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) most = std::max(most, channelDistance(img.pixel(x, y), first));
    return most;
}

// A fraction from 0 to 1 of the part of the region that lies within the image; a distance equal to
// the tolerance still counts as the colour.
double share(const QImage& img, const QRect& region, QRgb colour, int tolerance) {
    const QRect r = region.intersected(img.rect());
    if (r.isEmpty()) return 0;
    long hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) hits += channelDistance(img.pixel(x, y), colour) <= tolerance;
    return double(hits) / double(r.width() * r.height());
}

// Compares colours with alpha forced to opaque on both sides, so a background given without alpha
// is still left out. If nothing else is there, except comes back as it was given; on a tie the
// lowest colour value wins, as the map is sorted.
QRgb mostFrequentColour(const QImage& img, const QRect& region, QRgb except) {
    std::map<QRgb, int> colours;
    const QRect r = region & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y) | 0xff000000u;
            if (p != (except | 0xff000000u)) ++colours[p];
        }
    if (colours.empty()) return except;
    return std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// Counts pixels farther from the background than the threshold; one exactly at it is still
// background, which makes this the counterpart of share() with the same number as tolerance.
int ink(const QImage& img, const QRect& region, QRgb background, int threshold) {
    const QRect r = region.intersected(img.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) count += channelDistance(img.pixel(x, y), background) > threshold;
    return count;
}

// Limited to where both images have pixels, so shots of different sizes are compared over their
// common part, from the top left corner.
int changed(const QImage& a, const QImage& b, const QRect& region, int threshold) {
    const QRect r = region.intersected(a.rect()).intersected(b.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) count += channelDistance(a.pixel(x, y), b.pixel(x, y)) > threshold;
    return count;
}

int bluePixels(const QImage& img, const QRect& region) {
    const QRect r = region.intersected(img.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Blue must lead red by more than 60 and green by more than 20: (40, 90, 120) counts,
            // while (70, 90, 120) does not, as 120 is below 130.
            count += qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 20;
        }
    return count;
}

// Looks at blue against red alone, whatever green is: (20, 200, 130) counts with a lead of 110,
// though bluePixels() would leave it out.
int accentPixels(const QImage& img, const QRect& region) {
    const QRect r = region.intersected(img.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) count += qBlue(img.pixel(x, y)) - qRed(img.pixel(x, y)) > 100;
    return count;
}

}  // namespace image

}  // namespace nw::e2e
