// The desktop's pointer as the program sees it on a real X server (Xvfb): a mouse moved through
// XTEST is read at most once per interval while it moves, its resting place always, never while
// a button is held, and where a drag ended; the program's own pen does not wake the monitor.
#include <dlfcn.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/input/X11PointerMonitor.h"
#include "platform/input/support/X11Keyboard.h"

// After the program's headers: Xlib's macros.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

using namespace nw::platform;
using nw::test::runUntil;

namespace {

// A mouse of the X server's own, moved and pressed through XTEST.
class FakeMouse {
public:
    explicit FakeMouse(const std::string& display) {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        flush_ = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
        if (open_ && close_ && flush_ && sync_ && motion_ && button_) display_ = open_(display.c_str());
    }
    ~FakeMouse() {
        if (display_) close_(display_);  // the libraries stay loaded
    }
    bool ready() const { return display_ != nullptr; }
    void moveTo(int x, int y) {
        motion_(display_, -1, x, y, 0);
        flush_(display_);
    }
    void button(bool press, unsigned number = 1) {
        button_(display_, number, press ? 1 : 0, 0);
        flush_(display_);
    }
    // Waits until the server has carried out what was sent (the pointer is where it was moved).
    void sync() { sync_(display_, 0); }

private:
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*flush_)(void*) = nullptr;
    int (*sync_)(void*, int) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
    int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
};

// A pointer device of its own on the X server, as a tablet's driver adds one: a master pointer
// made for the test, whose XTEST device (named after it, "<name> XTEST pointer") this connection
// moves.
class ExtraPointer {
public:
    ExtraPointer(const std::string& display, const std::string& name) {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xi = dlopen("libXi.so.6", RTLD_NOW);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xi || !xtst) return;
        auto sym = [](void* lib, auto& fn, const char* symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, symbol));
            return fn != nullptr;
        };
        if (!sym(x11, open_, "XOpenDisplay") || !sym(x11, close_, "XCloseDisplay") || !sym(x11, sync_, "XSync") ||
            !sym(xi, changeHierarchy_, "XIChangeHierarchy") || !sym(xi, queryDevice_, "XIQueryDevice") ||
            !sym(xi, freeDeviceInfo_, "XIFreeDeviceInfo") || !sym(xi, setClientPointer_, "XISetClientPointer") ||
            !sym(xtst, motion_, "XTestFakeMotionEvent"))
            return;
        display_ = open_(display.c_str());
        if (!display_) return;
        std::string masterName = name;
        XIAddMasterInfo add{XIAddMaster, masterName.data(), True, True};
        changeHierarchy_(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
        sync_(display_, False);
        int count = 0;
        XIDeviceInfo* devices = queryDevice_(display_, XIAllMasterDevices, &count);
        for (int i = 0; i < count; ++i)
            if (devices[i].use == XIMasterPointer && devices[i].name == name + " pointer") master_ = devices[i].deviceid;
        if (devices) freeDeviceInfo_(devices);
        if (master_) setClientPointer_(display_, 0, master_);
        sync_(display_, False);
    }
    ~ExtraPointer() {
        if (!display_) return;
        if (master_) {
            XIRemoveMasterInfo remove{XIRemoveMaster, master_, XIFloating, 0, 0};
            changeHierarchy_(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
            sync_(display_, False);
        }
        close_(display_);  // the libraries stay loaded
    }
    bool ready() const { return master_ != 0; }
    // Moves its pointer, the server done with it on return.
    void moveTo(int x, int y) {
        motion_(display_, -1, x, y, 0);
        sync_(display_, False);
    }

private:
    Display* display_ = nullptr;
    int master_ = 0;
    Display* (*open_)(const char*) = nullptr;
    int (*close_)(Display*) = nullptr;
    int (*sync_)(Display*, Bool) = nullptr;
    int (*changeHierarchy_)(Display*, XIAnyHierarchyChangeInfo*, int) = nullptr;
    XIDeviceInfo* (*queryDevice_)(Display*, int, int*) = nullptr;
    void (*freeDeviceInfo_)(XIDeviceInfo*) = nullptr;
    Bool (*setClientPointer_)(Display*, Window, int) = nullptr;
    int (*motion_)(Display*, int, int, int, unsigned long) = nullptr;
};

// Another program's connection to the X server (libX11 and libXi loaded at run time): what it
// grabs or makes goes with it when the object goes (the libraries stay loaded).
class OtherClient {
public:
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

protected:
    explicit OtherClient(const std::string& display)
        : x11_(dlopen("libX11.so.6", RTLD_NOW)), xi_(dlopen("libXi.so.6", RTLD_NOW)) {
        if (x11_ && xi_ && sym(x11_, open_, "XOpenDisplay") && sym(x11_, close_, "XCloseDisplay") &&
            sym(x11_, sync_, "XSync"))
            display_ = open_(display.c_str());
    }
    ~OtherClient() {
        if (display_) close_(display_);
    }
    template <typename Function>
    static bool sym(void* lib, Function& fn, const char* symbol) {
        fn = lib ? reinterpret_cast<Function>(dlsym(lib, symbol)) : nullptr;
        return fn != nullptr;
    }

    void* x11_ = nullptr;
    void* xi_ = nullptr;
    Display* display_ = nullptr;  // none where the libraries or the server are missing
    int (*sync_)(Display*, Bool) = nullptr;

private:
    Display* (*open_)(const char*) = nullptr;
    int (*close_)(Display*) = nullptr;
};

// Another program that grabs the pointer, as a menu it shows or a window manager's move by the
// keyboard does: the desktop's pointer still moves, and every motion goes to the grabbing client.
// `device` 0 grabs the core pointer (XGrabPointer), else that XInput 2 device (XIGrabDevice).
class PointerGrab : public OtherClient {
public:
    PointerGrab(const std::string& display, int device) : OtherClient(display) {
        using GrabPointer = int (*)(Display*, Window, Bool, unsigned, int, int, Window, Cursor, Time);
        using GrabDevice = int (*)(Display*, int, Window, Time, Cursor, int, int, Bool, XIEventMask*);
        GrabPointer grabPointer = nullptr;
        GrabDevice grabDevice = nullptr;
        if (!display_ || !sym(x11_, grabPointer, "XGrabPointer") || !sym(xi_, grabDevice, "XIGrabDevice")) return;
        const Window root = RootWindow(display_, DefaultScreen(display_));
        if (device == 0) {
            grabbed_ = grabPointer(display_, root, False, PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None,
                                   CurrentTime) == GrabSuccess;
        } else {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_Motion);
            XIEventMask mask{device, static_cast<int>(sizeof bits), bits};
            grabbed_ = grabDevice(display_, device, root, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync, False,
                                  &mask) == GrabSuccess;
        }
        sync_(display_, False);
    }
    bool grabbed() const { return grabbed_; }

private:
    bool grabbed_ = false;
};

// A window of another program that takes the buttons of every pointer device through XInput 2, as
// Qt 6 asks for them (the program's own windows among them): a press in it grabs the mouse that
// pressed for that program until the release, the device itself as well as the desktop's pointer.
class XI2Window : public OtherClient {
public:
    XI2Window(const std::string& display, int x, int y, unsigned width, unsigned height) : OtherClient(display) {
        using Create = Window (*)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long);
        using Map = int (*)(Display*, Window);
        using QueryVersion = int (*)(Display*, int*, int*);
        using Select = int (*)(Display*, Window, XIEventMask*, int);
        Create create = nullptr;
        Map map = nullptr;
        QueryVersion queryVersion = nullptr;
        Select select = nullptr;
        if (!display_ || !sym(x11_, create, "XCreateSimpleWindow") || !sym(x11_, map, "XMapWindow") ||
            !sym(xi_, queryVersion, "XIQueryVersion") || !sym(xi_, select, "XISelectEvents"))
            return;
        int major = 2, minor = 2;
        if (queryVersion(display_, &major, &minor) != Success) return;
        const Window window = create(display_, RootWindow(display_, DefaultScreen(display_)), x, y, width, height, 0, 0, 0);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_ButtonPress);
        XISetMask(bits, XI_ButtonRelease);
        XISetMask(bits, XI_Motion);
        XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
        select(display_, window, &mask, 1);
        map(display_, window);
        sync_(display_, False);
        shown_ = true;
    }
    bool shown() const { return shown_; }

private:
    bool shown_ = false;
};

using X11PointerMonitorTest = nw::test::X11KeyboardTest;

TEST_F(X11PointerMonitorTest, AMovedMouseIsReadOncePerIntervalEndsWhereItRestsAndNotWhileAButtonIsHeld) {
    FakeMouse mouse(server.display());
    ASSERT_TRUE(mouse.ready());
    std::vector<Point> seen;
    auto monitor = X11PointerMonitor::open([&](Point pixel) { seen.push_back(pixel); });
    ASSERT_TRUE(monitor) << "XInput 2 on Xvfb";

    mouse.moveTo(300, 200);
    ASSERT_TRUE(runUntil([&] { return !seen.empty() && seen.back() == Point(300, 200); }, 2000));

    // A fast mouse: 300 moves as quickly as they go, then still.
    seen.clear();
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= 300; ++i) mouse.moveTo(300 + i, 200 + i / 3);
    ASSERT_TRUE(runUntil([&] { return !seen.empty() && seen.back() == Point(600, 300); }, 2000))
        << "the place where the mouse came to rest";
    const double intervals = static_cast<double>(timer.elapsed()) / 1000.0 / X11PointerMonitor::kInterval;
    EXPECT_LE(static_cast<double>(seen.size()), intervals + 2) << "read more often than once per interval";

    // A button held: another program's drag, or a handle of the guides taking the mouse.
    seen.clear();
    mouse.button(true);
    mouse.moveTo(400, 400);
    runUntil([] { return false; }, 200);
    EXPECT_TRUE(seen.empty()) << "read while a button was held";
    // Let go with the mouse still: the drag's end is read (a window dragged to another monitor
    // takes the guides with it).
    mouse.button(false);
    EXPECT_TRUE(runUntil([&] { return !seen.empty() && seen.back() == Point(400, 400); }, 2000))
        << "the place where the drag ended";
    mouse.moveTo(410, 400);
    EXPECT_TRUE(runUntil([&] { return !seen.empty() && seen.back() == Point(410, 400); }, 2000));
}

// A drag that begins in a window taking the buttons through XInput 2 (another program's, or the
// program's own panel dragged to another monitor and docked there) holds the pointer grabbed for
// that window's program until the release: where the drag ended is read all the same once the
// button is let go with the mouse still.
TEST_F(X11PointerMonitorTest, ADragInAWindowThatTakesTheButtonsThroughXInput2IsReadWhereItEnded) {
    FakeMouse mouse(server.display());
    ASSERT_TRUE(mouse.ready());
    XI2Window window(server.display(), 100, 100, 300, 200);
    ASSERT_TRUE(window.shown()) << "XInput 2.2 on Xvfb";
    std::vector<Point> seen;
    auto monitor = X11PointerMonitor::open([&](Point pixel) { seen.push_back(pixel); });
    ASSERT_TRUE(monitor) << "XInput 2 on Xvfb";
    mouse.moveTo(200, 200);
    ASSERT_TRUE(runUntil([&] { return !seen.empty() && seen.back() == Point(200, 200); }, 2000));
    seen.clear();
    mouse.button(true);
    for (int i = 1; i <= 10; ++i) mouse.moveTo(200 + 40 * i, 200 + 20 * i);  // out of the window, too
    runUntil([] { return false; }, 200);
    EXPECT_TRUE(seen.empty()) << "read while a button was held";
    mouse.button(false);
    EXPECT_TRUE(runUntil([&] { return !seen.empty() && seen.back() == Point(600, 400); }, 2000))
        << "the place where the drag ended was not read";
}

// The program's own pen moves the desktop's pointer through the X server as a mouse does, at the
// tablet's rate while a stroke is drawn: its moves are not asked for, so that they wake the monitor
// not at all. A mouse is heard as before, one plugged in after the monitor started too, and one
// unplugged leaves the monitor working.
TEST_F(X11PointerMonitorTest, TheProgramsOwnPenWakesItNotAtAllWhileMiceAreHeardThoseComingAndGoingToo) {
    FakeMouse mouse(server.display());
    ASSERT_TRUE(mouse.ready());
    std::vector<Point> seen;
    auto monitor = X11PointerMonitor::open([&](Point pixel) { seen.push_back(pixel); });
    ASSERT_TRUE(monitor) << "XInput 2 on Xvfb";
    // The mouse's moves come after whatever the server sent before them: once the monitor has read
    // where the mouse went, it has read all that.
    const auto mouseSeenAt = [&](int x, int y) {
        mouse.moveTo(x, y);
        return runUntil([&] { return !seen.empty() && seen.back() == Point(x, y); }, 2000);
    };

    auto pen = std::make_unique<ExtraPointer>(server.display(), "Nibwise Virtual Pen");
    ASSERT_TRUE(pen->ready()) << "a master pointer of the test's own";
    ASSERT_TRUE(mouseSeenAt(300, 200));
    std::uint64_t before = monitor->eventsRead();
    for (int i = 0; i < 120; ++i) pen->moveTo(700 + i, 500 + i / 2);  // a second of a stroke
    ASSERT_TRUE(mouseSeenAt(310, 210));
    EXPECT_EQ(monitor->eventsRead() - before, 1u) << "the pen's moves reached the monitor";

    // A mouse plugged in while the monitor runs is heard.
    auto secondMouse = std::make_unique<ExtraPointer>(server.display(), "Second Mouse");
    ASSERT_TRUE(secondMouse->ready());
    ASSERT_TRUE(mouseSeenAt(320, 220));
    before = monitor->eventsRead();
    secondMouse->moveTo(40, 40);
    EXPECT_TRUE(runUntil([&] { return monitor->eventsRead() > before; }, 2000)) << "the second mouse was not heard";

    // Both unplugged: the monitor goes on with the first mouse.
    secondMouse.reset();
    pen.reset();
    ASSERT_TRUE(mouseSeenAt(330, 230));
    before = monitor->eventsRead();
    ASSERT_TRUE(mouseSeenAt(340, 240));
    EXPECT_EQ(monitor->eventsRead() - before, 1u);
}

// While another program holds the pointer grabbed (a menu of its own, a window manager's move by
// the keyboard; no button held) the pointer still moves over the desktop, and what follows it
// follows it too, the core pointer or the desktop's master pointer grabbed. A mouse grabbed itself
// through XInput 2 leaves the desktop's pointer (the X server detaches it for the grab): its moves
// then move nothing, and do not wake the monitor either.
TEST_F(X11PointerMonitorTest, AMouseMovedWhileAnotherProgramGrabsThePointerIsFollowed) {
    FakeMouse mouse(server.display());
    ASSERT_TRUE(mouse.ready());
    std::vector<Point> seen;
    auto monitor = X11PointerMonitor::open([&](Point pixel) { seen.push_back(pixel); });
    ASSERT_TRUE(monitor) << "XInput 2 on Xvfb";
    const auto seenAt = [&](int x, int y) {
        mouse.moveTo(x, y);
        return runUntil([&] { return !seen.empty() && seen.back() == Point(x, y); }, 2000);
    };
    ASSERT_TRUE(seenAt(300, 200));
    // The X server's own devices: 2 the desktop's master pointer, 4 the XTEST pointer that moves it.
    struct Case {
        const char* grab;
        int device;
    };
    int step = 0;
    for (const Case& c : {Case{"the core pointer", 0}, Case{"the master pointer", 2}}) {
        SCOPED_TRACE(c.grab);
        PointerGrab grab(server.display(), c.device);
        ASSERT_TRUE(grab.grabbed());
        ++step;
        EXPECT_TRUE(seenAt(300 + 40 * step, 200 + 30 * step)) << "a move during the grab was not followed";
    }
    {
        PointerGrab grab(server.display(), 4);
        ASSERT_TRUE(grab.grabbed());
        const auto before = monitor->eventsRead();
        mouse.moveTo(600, 500);
        runUntil([] { return false; }, 200);
        EXPECT_EQ(monitor->eventsRead(), before) << "the moves of a mouse that moves nothing woke the monitor";
    }
    EXPECT_TRUE(seenAt(100, 100)) << "after the grabs";
}

// The left button's presses of a mouse, which went to whichever program is under the pointer, are
// handed on with the pointer's place and the X server's times (a double click's two presses close
// together); other buttons (the wheel's steps among them) and releases are not.
TEST_F(X11PointerMonitorTest, ALeftButtonPressIsHandedOnWithItsPlaceAndTime) {
    FakeMouse mouse(server.display());
    ASSERT_TRUE(mouse.ready());
    std::vector<std::pair<std::optional<Point>, std::uint64_t>> presses;
    auto monitor = X11PointerMonitor::open(
        [](Point) {}, [&](std::optional<Point> pixel, std::uint64_t time) { presses.emplace_back(pixel, time); });
    ASSERT_TRUE(monitor) << "XInput 2 on Xvfb";
    mouse.moveTo(250, 180);
    for (const unsigned other : {3u, 4u, 5u}) {
        mouse.button(true, other);
        mouse.button(false, other);
    }
    mouse.button(true);
    mouse.button(false);
    mouse.button(true);
    mouse.button(false);
    ASSERT_TRUE(runUntil([&] { return presses.size() >= 2; }, 2000)) << presses.size() << " presses handed on";
    runUntil([] { return false; }, 200);
    ASSERT_EQ(presses.size(), 2u) << "another button's press or a release was handed on";
    for (const auto& [at, time] : presses) EXPECT_EQ(at, std::optional(Point(250, 180)));
    EXPECT_GE(presses[1].second, presses[0].second);
    EXPECT_LT(presses[1].second - presses[0].second, 400u) << "a double click's presses told apart in time";
}

// A press the pointer moved on from before the monitor looked at it (a click followed at once by a
// move, read by a busy program) is handed on without a place, however late the move came before
// the look; a press the pointer stayed on is handed on at its place, and so is one more that came
// before the look (a double click's second press, read with the look's answer).
TEST_F(X11PointerMonitorTest, APressThePointerMovedOnFromBeforeTheLookHasNoPlace) {
    FakeMouse mouse(server.display());
    ASSERT_TRUE(mouse.ready());
    std::vector<std::optional<Point>> presses;
    auto monitor = X11PointerMonitor::open([](Point) {}, [&](std::optional<Point> pixel, std::uint64_t) {
        presses.push_back(pixel);
    });
    ASSERT_TRUE(monitor) << "XInput 2 on Xvfb";
    enum class BeforeTheLook { moved, nothing, pressedAgain };
    struct Case {
        BeforeTheLook before;
        std::vector<std::optional<Point>> handedOn;
    };
    const Point at(250, 180);
    for (const Case& c : {Case{BeforeTheLook::moved, {std::nullopt}}, Case{BeforeTheLook::nothing, {at}},
                          Case{BeforeTheLook::pressedAgain, {at, at}}}) {
        SCOPED_TRACE(static_cast<int>(c.before));
        mouse.moveTo(250, 180);
        mouse.sync();
        presses.clear();
        monitor->setBeforePressLook([&, done = false]() mutable {
            if (std::exchange(done, true)) return;
            if (c.before == BeforeTheLook::moved) mouse.moveTo(400, 300);
            if (c.before == BeforeTheLook::pressedAgain) {
                mouse.button(true);
                mouse.button(false);
            }
            mouse.sync();
        });
        mouse.button(true);
        mouse.button(false);
        ASSERT_TRUE(runUntil([&] { return presses.size() >= c.handedOn.size(); }, 2000));
        runUntil([] { return false; }, 100);
        EXPECT_EQ(presses, c.handedOn);
    }
}

// What names the program's own devices: its pen under the names X's drivers derive from it, or a
// clone's physical path; and the physical path read for an X server's device node, only for the
// path of an event node.
TEST(X11PointerMonitorDevices, ThePenByItsNamesAndAClonesByItsPhysicalPathAreTheProgramsOwn) {
    struct Case {
        const char* name;
        const char* phys;
        bool own;
    };
    for (const Case& c : {Case{"Nibwise Virtual Pen", "", true}, Case{"Nibwise Virtual Pen Pen (0)", "", true},
                          Case{"Nibwise Virtual Pen stylus", "", true},
                          Case{"Wacom Intuos Pro M Pen", "nibwise-uhid/0", true},
                          Case{"Wacom Intuos Pro M Pen", "usb-0000:00:14.0-2/input0", false},
                          Case{"Logitech USB Optical Mouse", "", false}, Case{"Virtual core XTEST pointer", "", false},
                          Case{"virtual pen", "", false}})
        EXPECT_EQ(X11PointerMonitor::isProgramsOwnDevice(c.name, c.phys), c.own) << c.name << " at " << c.phys;

    QTemporaryDir sysfs;
    ASSERT_TRUE(sysfs.isValid());
    const std::string root = sysfs.path().toStdString();
    std::filesystem::create_directories(root + "/class/input/event7/device");
    std::ofstream(root + "/class/input/event7/device/phys") << "nibwise-uhid/3\n";
    EXPECT_EQ(X11PointerMonitor::physicalPathOfNode("/dev/input/event7", root), "nibwise-uhid/3");
    for (const char* node : {"", "/dev/input/event8", "/dev/input/event", "/dev/input/mouse0",
                             "/dev/input/event7/../event7", "/dev/input/../input/event7", "event7"})
        EXPECT_EQ(X11PointerMonitor::physicalPathOfNode(node, root), "") << node;
}

}  // namespace
