// Global shortcuts through key grabs on a real X server (Xvfb), with key presses faked through
// the XTEST extension. Skipped where Xvfb or libXtst is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <cstring>
#include <string>

#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/Shortcuts.h"
#include "support/ManualTime.h"
#include "support/PrivateXServer.h"
#include "support/TempDefaults.h"

#include <xcb/xcb.h>

extern char** environ;

using namespace nw::platform;

namespace {

using nw::test::PrivateXServer;

// Fakes key presses with XTEST, loaded at run time.
class FakeKeyboard {
public:
    explicit FakeKeyboard(const std::string& display) {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        flush_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XFlush"));
        keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
        fake_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
        if (!open_ || !close_ || !flush_ || !keycode_ || !fake_) return;
        // A loaded machine may refuse the first connections of a fresh server for a moment.
        for (int attempt = 0; attempt < 30 && !display_; ++attempt) {
            display_ = open_(display.c_str());
            if (!display_) usleep(100 * 1000);
        }
    }
    ~FakeKeyboard() {
        // The libraries stay loaded: libX11 does not come back whole from being unloaded.
        if (display_) close_(display_);
    }
    bool ready() const { return display_ != nullptr; }
    unsigned char keycode(unsigned long keysym) const { return keycode_(display_, keysym); }
    void key(unsigned long keysym, bool press) {
        fake_(display_, keycode_(display_, keysym), press ? 1 : 0, 0);
        flush_(display_);
    }

private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*flush_)(void*) = nullptr;
    unsigned char (*keycode_)(void*, unsigned long) = nullptr;
    int (*fake_)(void*, unsigned, int, unsigned long) = nullptr;
};

constexpr unsigned long kControlL = 0xffe3, kAltL = 0xffe9, kH = 'h', kG = 'g';

// Runs Qt's event loop until `done` or a real-time deadline (the X server is another process).
template <typename F>
bool runUntil(F done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// A private X server with XTEST, the test's $DISPLAY, and the Qt loop that watches the program's
// X connection; skipped where Xvfb or XTEST is missing.
class ShortcutsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
        keyboard = std::make_unique<FakeKeyboard>(server.display());
        if (!keyboard->ready()) GTEST_SKIP() << "no XTEST on " << server.display();
        if (const char* previous = std::getenv("DISPLAY")) savedDisplay = previous;
        setenv("DISPLAY", server.display().c_str(), 1);
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override {
        app.reset();
        if (savedDisplay) setenv("DISPLAY", savedDisplay->c_str(), 1);
        else unsetenv("DISPLAY");
    }

    PrivateXServer server;
    std::unique_ptr<FakeKeyboard> keyboard;
    std::optional<std::string> savedDisplay;
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    nw::test::TempDefaults defaults;
};

TEST_F(ShortcutsX11, AGrabbedCombinationFiresOnReleaseWhileAnotherProgramHasTheKeyboard) {
    EventSystem system;
    {
        Shortcuts shortcuts(system, UserDefaults::standard(), true);
        ASSERT_TRUE(shortcuts.usesX11());
        int fired = 0;
        shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
        shortcuts.onKeyUp("togglePower", [&] { ++fired; });

        keyboard->key(kControlL, true);
        keyboard->key(kAltL, true);
        keyboard->key(kH, true);
        // The press alone fires nothing; give the grab time to report it.
        runUntil([] { return false; }, 300);
        EXPECT_EQ(fired, 0);
        keyboard->key(kH, false);
        EXPECT_TRUE(runUntil([&] { return fired == 1; }));

        // A key that is not grabbed does not come to us at all.
        keyboard->key(kG, true);
        keyboard->key(kG, false);
        keyboard->key(kAltL, false);
        keyboard->key(kControlL, false);
        runUntil([] { return false; }, 300);
        EXPECT_EQ(fired, 1);
    }
}

// Another program on the same X server, grabbing keys on the root window as a program with
// global shortcuts does.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~OtherProgram() { xcb_disconnect(conn_); }
    // True when the grab was granted (nobody else holds the combination).
    bool grab(unsigned char keycode, std::uint16_t modifiers) {
        auto cookie = xcb_grab_key_checked(conn_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
            std::free(error);
            return false;
        }
        return true;
    }
    void ungrab(unsigned char keycode, std::uint16_t modifiers) {
        xcb_ungrab_key(conn_, keycode, root_, modifiers);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));  // a round trip
    }

private:
    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
};

constexpr std::uint16_t kXControlAlt = 4 | 8;

// While a recorder records, the program holds no grab: the combination it already uses reaches
// the recorder (any other client may take it then). A combination another program holds is
// shown as a conflict and taken, a few seconds after that program lets it go.
TEST_F(ShortcutsX11, GrabsAreReleasedWhileRecordingAndAHeldCombinationIsRetried) {
    nw::test::ManualTime time;
    EventSystem system;
    OtherProgram other(server.display());
    const unsigned char keyG = keyboard->keycode(kG), keyH = keyboard->keycode(kH);
    ASSERT_TRUE(other.grab(keyG, kXControlAlt)) << "the other program holds Ctrl+Alt+G first";
    {
        Shortcuts shortcuts(system, UserDefaults::standard(), true);
        int power = 0, grid = 0;
        shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
        shortcuts.setCombination("toggleGrid", KeyCode::G, EventFlag::Control | EventFlag::Option);
        shortcuts.onKeyUp("togglePower", [&] { ++power; });
        shortcuts.onKeyUp("toggleGrid", [&] { ++grid; });
        const KeyCombination controlAltG{KeyCode::G, EventFlag::Control | EventFlag::Option};
        EXPECT_EQ(shortcuts.conflicts(), std::vector<KeyCombination>{controlAltG});
        EXPECT_TRUE(shortcuts.isHeldElsewhere("toggleGrid"));
        EXPECT_FALSE(shortcuts.isHeldElsewhere("togglePower"));
        EXPECT_EQ(shortcuts.deliveryProblem(), "") << "on an X session the grabs serve every program";

        // Recording: the program lets go of Ctrl+Alt+H, so the focused window (the recorder) gets it.
        EXPECT_FALSE(other.grab(keyH, kXControlAlt)) << "the program holds Ctrl+Alt+H";
        shortcuts.setPaused(true);
        EXPECT_TRUE(other.grab(keyH, kXControlAlt)) << "released while recording";
        other.ungrab(keyH, kXControlAlt);
        shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);  // recorded
        shortcuts.setPaused(false);
        EXPECT_FALSE(other.grab(keyH, kXControlAlt)) << "held again once recording ends";
        keyboard->key(kControlL, true);
        keyboard->key(kAltL, true);
        keyboard->key(kH, true);
        keyboard->key(kH, false);
        EXPECT_TRUE(runUntil([&] { return power == 1; })) << "the recorded combination fires";

        // Still held by the other program: tried again every few seconds, in vain.
        time.advance(Shortcuts::kGrabRetrySeconds);
        MainQueue::drain();
        EXPECT_TRUE(shortcuts.isHeldElsewhere("toggleGrid"));
        other.ungrab(keyG, kXControlAlt);
        EXPECT_TRUE(shortcuts.isHeldElsewhere("toggleGrid")) << "X does not say that it was let go";
        time.advance(Shortcuts::kGrabRetrySeconds);
        MainQueue::drain();
        EXPECT_TRUE(shortcuts.conflicts().empty());
        EXPECT_FALSE(other.grab(keyG, kXControlAlt)) << "the program took it";
        keyboard->key(kG, true);
        keyboard->key(kG, false);
        EXPECT_TRUE(runUntil([&] { return grid == 1; }));
        keyboard->key(kAltL, false);
        keyboard->key(kControlL, false);
    }
}

}  // namespace
