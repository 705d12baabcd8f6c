#include "platform/input/X11PointerMonitor.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Log.h"

#include "platform/input/X11Library.h"  // last: Xlib's macros

namespace nw::platform {
namespace {

constexpr unsigned kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

}  // namespace

struct X11PointerMonitor::Impl {
    X11Library x;
    Display* display = nullptr;
    int xiOpcode = 0;
    Deliver deliver;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> reading;  // the next reading of the pointer while it moves

    ~Impl() {
        notifier.reset();
        reading.reset();
        if (display) x.XCloseDisplay(display);
    }

    // Reads what came (a few socket reads at most: a flood waits for the next turn); true when the
    // pointer moved.
    bool drain() {
        bool moved = false;
        int reads = 0;
        for (int queued = x.XEventsQueued(display, QueuedAfterReading); queued > 0 && reads < 8;
             queued = x.XEventsQueued(display, QueuedAfterReading), ++reads) {
            while (queued-- > 0) {
                XEvent event;
                x.XNextEvent(display, &event);  // a cookie's data left unclaimed goes with the next event
                moved = moved || (event.type == GenericEvent && event.xcookie.extension == xiOpcode &&
                                  event.xcookie.evtype == XI_RawMotion);
            }
        }
        return moved;
    }

    // The socket: the first motion starts the interval, and the socket stays unheard until its end.
    void readable() {
        if (!drain() || reading->isActive()) return;
        notifier->setEnabled(false);
        reading->start();
    }

    // The interval's end: what came meanwhile is dropped, the pointer's place read and handed on.
    void read() {
        drain();
        notifier->setEnabled(true);
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned mask = 0;
        if (!x.XQueryPointer(display, x.XDefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY,
                             &mask))
            return;  // on another X screen
        // A held button belongs to another program's drag, or to the overlay's handle under it.
        if (!(mask & kAnyButton)) deliver({static_cast<double>(rootX), static_cast<double>(rootY)});
        // Motion that Xlib read with the reply leaves the socket quiet: it is looked at now.
        if (x.XEventsQueued(display, QueuedAlready) > 0) readable();
    }
};

X11PointerMonitor::X11PointerMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11PointerMonitor::~X11PointerMonitor() = default;

std::unique_ptr<X11PointerMonitor> X11PointerMonitor::open(Deliver deliver) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || !QCoreApplication::instance() || !deliver) return nullptr;
    auto impl = std::make_unique<Impl>();
    X11Library& x = impl->x;
    if (!x.load()) {
        Log::notice("[Input] libX11 or libXi is missing: a mouse moves the guides only on their handles");
        return nullptr;
    }
    impl->display = x.XOpenDisplay(nullptr);
    if (!impl->display) {
        Log::notice(std::string("[Input] Cannot open the X display ") + name + " to watch the pointer");
        return nullptr;
    }
    Display* d = impl->display;
    auto* previousHandler = x.XSetErrorHandler(ignoreXError);
    int event = 0, error = 0, major = 2, minor = 0;
    const bool xi = x.XQueryExtension(d, "XInputExtension", &impl->xiOpcode, &event, &error) &&
                    x.XIQueryVersion(d, &major, &minor) == Success && major >= 2;
    if (xi) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawMotion);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        x.XISelectEvents(d, x.XDefaultRootWindow(d), &mask, 1);
        x.XSync(d, False);
    }
    x.XSetErrorHandler(previousHandler);
    if (!xi) {
        Log::notice("[Input] The X server lacks XInput 2: a mouse moves the guides only on their handles");
        return nullptr;
    }
    impl->deliver = std::move(deliver);
    Impl* raw = impl.get();
    impl->notifier = std::make_unique<QSocketNotifier>(x.XConnectionNumber(d), QSocketNotifier::Read);
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [raw] { raw->readable(); });
    impl->reading = std::make_unique<QTimer>();
    impl->reading->setSingleShot(true);
    impl->reading->setInterval(static_cast<int>(std::lround(kInterval * 1000)));
    QObject::connect(impl->reading.get(), &QTimer::timeout, [raw] { raw->read(); });
    raw->drain();  // what came with the replies of the set-up
    Log::info("[Input] Watching the desktop's pointer (XInput 2 raw motion; nothing grabbed)");
    return std::unique_ptr<X11PointerMonitor>(new X11PointerMonitor(std::move(impl)));
}

}  // namespace nw::platform
