#include "platform/input/X11PointerMonitor.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/UinputPenWriter.h"

#include "platform/input/X11Library.h"  // last: Xlib's macros

namespace nw::platform {
namespace {

constexpr unsigned kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// A raw press or release of a mouse's buttons proper (not the wheel's steps, 4 to 7).
bool isDragButton(const XIRawEvent* raw) { return raw && raw->detail >= 1 && raw->detail <= 3; }

// The first two axes (x, y) of a raw motion, where it has them.
std::pair<std::optional<double>, std::optional<double>> firstAxes(const XIRawEvent& raw) {
    std::pair<std::optional<double>, std::optional<double>> axes;
    const double* value = raw.raw_values;
    for (int axis = 0; axis < raw.valuators.mask_len * 8 && axis < 2; ++axis) {
        if (!XIMaskIsSet(raw.valuators.mask, axis)) continue;
        (axis == 0 ? axes.first : axes.second) = *value++;
    }
    return axes;
}

}  // namespace

struct X11PointerMonitor::Impl {
    X11Library x;
    Display* display = nullptr;
    int xiOpcode = 0;
    Atom deviceNode = 0;      // the drivers' "Device Node" property, once a driver has named it
    std::vector<int> watched;  // the pointers whose raw motion is asked for
    std::uint64_t eventsRead = 0;
    Deliver deliver;
    Pressed pressed;
    struct Press {
        std::uint64_t time;
        bool movedOn = false;  // the pointer moved after it: where it was is no longer known
    };
    std::vector<Press> presses;  // the left-button presses read, not yet handed on
    std::function<void()> beforeLook;  // tests: the pointer moved as a busy server moves it
    // Per pointer whose x and y are absolute (a tablet, XTEST): where its last raw motion put them.
    // A motion to where the pointer already is moves nothing (a relative one of no length neither).
    struct Place {
        std::optional<double> x, y;
    };
    std::vector<std::pair<int, Place>> absolute;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> reading;  // the next reading of the pointer while it moves
    std::unique_ptr<QTimer> holding;  // the next look at the pointer while a button is held

    ~Impl() {
        notifier.reset();
        reading.reset();
        holding.reset();
        if (display) x.XCloseDisplay(display);
    }

    // The kernel's physical path of a device's evdev node, as its X driver names the node.
    std::string physicalPathOf(int device) {
        if (!deviceNode) deviceNode = x.XInternAtom(display, "Device Node", True);
        if (!deviceNode) return {};  // no driver of evdev nodes has run
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string node;
        if (x.XIGetProperty(display, device, deviceNode, 0, 64, False, AnyPropertyType, &type, &format, &items, &after,
                            &data) == Success &&
            data && format == 8)
            node.assign(reinterpret_cast<const char*>(data), std::size_t(items));
        if (data) x.XFree(data);
        return physicalPathOfNode(node);
    }

    // Asks for the raw motion of every pointer that moves the desktop's pointer (attached to it),
    // the program's own devices left out, and no longer for those that went or became such.
    // (A round trip, when devices change: its errors, from a device gone meanwhile, are dropped.)
    void watchDevices() {
        auto* previousHandler = x.XSetErrorHandler(ignoreXError);
        int count = 0;
        XIDeviceInfo* devices = x.XIQueryDevice(display, XIAllDevices, &count);
        std::vector<int> present, wanted;
        for (int i = 0; devices && i < count; ++i) {
            const XIDeviceInfo& device = devices[i];
            present.push_back(device.deviceid);
            if (device.use == XISlavePointer &&
                !isProgramsOwnDevice(device.name ? device.name : "", physicalPathOf(device.deviceid)))
                wanted.push_back(device.deviceid);
            // (An XTEST pointer says it is relative, but its raw motion is where it was sent.)
            bool placed = std::string_view(device.name ? device.name : "").ends_with("XTEST pointer");
            for (int c = 0; c < device.num_classes; ++c) {
                const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(device.classes[c]);
                placed = placed || (valuator->type == XIValuatorClass && valuator->number == 0 &&
                                    valuator->mode == XIModeAbsolute);
            }
            if (placed && placeOf(device.deviceid) == nullptr) absolute.emplace_back(device.deviceid, Place{});
        }
        if (devices) x.XIFreeDeviceInfo(devices);
        unsigned char motion[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(motion, XI_RawMotion);
        XISetMask(motion, XI_RawButtonPress);
        XISetMask(motion, XI_RawButtonRelease);
        unsigned char nothing[XIMaskLen(XI_LASTEVENT)] = {};
        const Window root = x.XDefaultRootWindow(display);
        const auto contains = [](const std::vector<int>& ids, int id) {
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        };
        // One request per device: the server refuses a whole request for one device gone.
        for (const int id : wanted) {
            if (contains(watched, id)) continue;
            XIEventMask mask{id, static_cast<int>(sizeof motion), motion};
            x.XISelectEvents(display, root, &mask, 1);
        }
        for (const int id : watched) {
            if (contains(wanted, id) || !contains(present, id)) continue;
            XIEventMask mask{id, static_cast<int>(sizeof nothing), nothing};
            x.XISelectEvents(display, root, &mask, 1);
        }
        x.XSync(display, False);
        x.XSetErrorHandler(previousHandler);
        watched = std::move(wanted);
    }

    // Reads what came (a few socket reads at most: a flood waits for the next turn); true when the
    // pointer moved. A change of the devices is followed at once.
    bool drain() {
        bool moved = false;
        int reads = 0;
        for (int queued = x.XEventsQueued(display, QueuedAfterReading); queued > 0 && reads < 8;
             queued = x.XEventsQueued(display, QueuedAfterReading), ++reads) {
            bool devicesChanged = false;
            while (queued-- > 0) {
                XEvent event;
                x.XNextEvent(display, &event);  // a cookie's data left unclaimed goes with the next event
                moved = take(event, devicesChanged) || moved;
            }
            // (What comes during its round trip is read by the next turn of the loop.)
            if (devicesChanged) watchDevices();
        }
        if (!presses.empty()) {
            moved = handOnPresses() || moved;
            // What Xlib read with the reply leaves the socket quiet (a double click's second press
            // among it): it is looked at now.
            if (x.XEventsQueued(display, QueuedAlready) > 0) moved = drain() || moved;
        }
        return moved;
    }

    // One event read (its cookie's data not yet claimed); true when the pointer moved.
    bool take(XEvent& event, bool& devicesChanged) {
        ++eventsRead;
        if (event.type != GenericEvent || event.xcookie.extension != xiOpcode) return false;
        bool moved = false;
        if (event.xcookie.evtype == XI_RawMotion) {
            moved = true;
            if (movesThePointer(event.xcookie))
                for (Press& press : presses) press.movedOn = true;
        }
        devicesChanged = devicesChanged || event.xcookie.evtype == XI_HierarchyChanged;
        // A drag's end: its moves were not handed on while the button was held, and the pointer
        // may lie still from here on (a window dragged to another monitor). Its beginning: the
        // release may never be heard (see read()), so the pointer is read until it is let go.
        if ((event.xcookie.evtype == XI_RawButtonRelease || event.xcookie.evtype == XI_RawButtonPress) &&
            x.XGetEventData(display, &event.xcookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            moved = moved || isDragButton(raw);
            if (event.xcookie.evtype == XI_RawButtonPress && pressed && raw && raw->detail == 1)
                presses.push_back(Press{static_cast<std::uint64_t>(raw->time)});
            x.XFreeEventData(display, &event.xcookie);
        }
        return moved;
    }

    Place* placeOf(int device) {
        for (auto& [id, place] : absolute)
            if (id == device) return &place;
        return nullptr;
    }

    // Whether a raw motion (its cookie not yet claimed) took the pointer anywhere.
    bool movesThePointer(XGenericEventCookie& cookie) {
        if (!x.XGetEventData(display, &cookie)) return true;
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        const auto [alongX, alongY] = firstAxes(*raw);
        bool moves = false;
        if (Place* place = placeOf(raw->sourceid)) {
            moves = (alongX && alongX != place->x) || (alongY && alongY != place->y);
            if (alongX) place->x = alongX;
            if (alongY) place->y = alongY;
        } else {
            moves = (alongX && *alongX != 0) || (alongY && *alongY != 0);
        }
        x.XFreeEventData(display, &cookie);
        return moves;
    }

    // The presses read, at the pointer's place as the server answers the look (a press moves
    // nothing: where it was, unless the mouse went on before the look, when its place is not told:
    // a click in one place and a press in another read together must not make a double click where
    // the second one was). The server sends what happened before it answered ahead of the answer,
    // each event numbered with the last request it had carried out: the events Xlib read with the
    // reply that are numbered below the look happened before it, a motion among them (or a press)
    // is taken as if read before; those from the look on are left for the next read. True when the
    // pointer moved.
    bool handOnPresses() {
        if (beforeLook) beforeLook();
        unsigned buttons = 0;
        unsigned long look = x.XNextRequest(display);
        const auto at = pointer(buttons);
        bool moved = false, devicesChanged = false;
        XEvent event;
        while (x.XCheckIfEvent(display, &event, sentBefore, reinterpret_cast<XPointer>(&look)))
            moved = take(event, devicesChanged) || moved;
        if (devicesChanged) watchDevices();
        const std::vector<Press> read = std::exchange(presses, {});
        if (at)
            for (const Press& press : read) pressed(press.movedOn ? std::nullopt : at, press.time);
        return moved;
    }
    static Bool sentBefore(Display*, XEvent* event, XPointer look) {
        return event->xany.serial < *reinterpret_cast<const unsigned long*>(look) ? True : False;
    }

    // Where the pointer is (root-window pixels) and the buttons held; none on another X screen.
    std::optional<Point> pointer(unsigned& buttons) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        if (!x.XQueryPointer(display, x.XDefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY,
                             &buttons))
            return std::nullopt;
        return Point{static_cast<double>(rootX), static_cast<double>(rootY)};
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
        unsigned mask = 0;
        const auto at = pointer(mask);
        if (!at) return;  // on another X screen
        // A held button belongs to another program's drag, or to the overlay's handle under it.
        // Its release is not always heard: a program that asks for the buttons of every device
        // (Qt 6 does, for the program's own windows too) grabs the mouse itself from a press in
        // its window to the release, and the X server sends a 2.0 client nothing of a device
        // grabbed. The pointer is looked at again meanwhile, so that the drag's end is read.
        if (mask & kAnyButton)
            holding->start();
        else
            deliver(*at);
        // Motion that Xlib read with the reply leaves the socket quiet: it is looked at now.
        if (x.XEventsQueued(display, QueuedAlready) > 0) readable();
    }
};

X11PointerMonitor::X11PointerMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11PointerMonitor::~X11PointerMonitor() = default;

std::uint64_t X11PointerMonitor::eventsRead() const { return impl_->eventsRead; }

void X11PointerMonitor::setBeforePressLook(std::function<void()> hook) { impl_->beforeLook = std::move(hook); }

bool X11PointerMonitor::isProgramsOwnDevice(std::string_view name, std::string_view physicalPath) {
    // X's drivers name a device after the kernel's name, some with the tool after it ("... Pen (0)",
    // "... stylus"); a clone carries the tablet's name, but a physical path of the program's.
    return name.starts_with(UinputPenWriter::kDeviceName) ||
           physicalPath.starts_with(EvdevInputBackend::kClonePhysicalPathPrefix);
}

std::string X11PointerMonitor::physicalPathOfNode(std::string_view deviceNode, const std::string& sysfs) {
    // The X server's word names a file to read: only "/dev/input/event<number>" is taken.
    constexpr std::string_view folder = "/dev/input/";
    if (!deviceNode.starts_with(folder)) return {};
    const std::string_view node = deviceNode.substr(folder.size());
    if (!node.starts_with("event") || node.size() == 5 || node.size() > 16 ||
        !std::all_of(node.begin() + 5, node.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return {};
    std::ifstream file(sysfs + "/class/input/" + std::string(node) + "/device/phys");
    std::string path;
    std::getline(file, path);
    return path;
}

std::unique_ptr<X11PointerMonitor> X11PointerMonitor::open(Deliver deliver, Pressed pressed) {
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
    // XInput 2.0 on this connection (the monitor's own): a 2.0 client hears the raw motion of a
    // mouse while another program grabs the desktop's pointer, core or XInput 2 alike; only a mouse
    // grabbed itself is not heard, and that one, detached from the desktop's pointer by its grab,
    // moves it not at all. From 2.1 on its moves would wake the monitor for nothing.
    int event = 0, error = 0, major = 2, minor = 0;
    const bool xi = x.XQueryExtension(d, "XInputExtension", &impl->xiOpcode, &event, &error) &&
                    x.XIQueryVersion(d, &major, &minor) == Success && major >= 2;
    if (xi) {
        // Devices that come and go, or are attached and detached (the pointers are watched one by one).
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_HierarchyChanged);
        XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
        x.XISelectEvents(d, x.XDefaultRootWindow(d), &mask, 1);
        x.XSync(d, False);
    }
    x.XSetErrorHandler(previousHandler);
    if (!xi) {
        Log::notice("[Input] The X server lacks XInput 2: a mouse moves the guides only on their handles");
        return nullptr;
    }
    impl->deliver = std::move(deliver);
    impl->pressed = std::move(pressed);
    impl->watchDevices();
    Impl* raw = impl.get();
    impl->notifier = std::make_unique<QSocketNotifier>(x.XConnectionNumber(d), QSocketNotifier::Read);
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [raw] { raw->readable(); });
    impl->reading = std::make_unique<QTimer>();
    impl->reading->setSingleShot(true);
    impl->reading->setInterval(static_cast<int>(std::lround(kInterval * 1000)));
    QObject::connect(impl->reading.get(), &QTimer::timeout, [raw] { raw->read(); });
    impl->holding = std::make_unique<QTimer>();
    impl->holding->setSingleShot(true);
    impl->holding->setInterval(static_cast<int>(std::lround(kHeldInterval * 1000)));
    QObject::connect(impl->holding.get(), &QTimer::timeout, [raw] { raw->read(); });
    raw->drain();  // what came with the replies of the set-up
    raw->eventsRead = 0;
    Log::info("[Input] Watching the desktop's pointer (XInput 2 raw motion of " + std::to_string(raw->watched.size()) +
              " pointers, the program's own left out; nothing grabbed)");
    return std::unique_ptr<X11PointerMonitor>(new X11PointerMonitor(std::move(impl)));
}

}  // namespace nw::platform
