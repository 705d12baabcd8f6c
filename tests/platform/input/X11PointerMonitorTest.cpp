// The desktop's pointer as the program sees it on a real X server (Xvfb): a mouse moved through
// XTEST is read at most once per interval while it moves, its resting place always, and never
// while a button is held.
#include <dlfcn.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

#include "platform/input/X11PointerMonitor.h"
#include "platform/input/support/X11Keyboard.h"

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
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
        if (open_ && close_ && flush_ && motion_ && button_) display_ = open_(display.c_str());
    }
    ~FakeMouse() {
        if (display_) close_(display_);  // the libraries stay loaded
    }
    bool ready() const { return display_ != nullptr; }
    void moveTo(int x, int y) {
        motion_(display_, -1, x, y, 0);
        flush_(display_);
    }
    void button(bool press) {
        button_(display_, 1, press ? 1 : 0, 0);
        flush_(display_);
    }

private:
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*flush_)(void*) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
    int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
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
    mouse.button(false);
    mouse.moveTo(410, 400);
    EXPECT_TRUE(runUntil([&] { return !seen.empty() && seen.back() == Point(410, 400); }, 2000));
}

}  // namespace
