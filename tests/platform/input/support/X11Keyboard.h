#pragma once
// A private X server for a test, with key presses faked through XTEST (libX11 and libXtst loaded
// at run time) and Qt's loop watching the program's X connections. Skipped where Xvfb or XTEST
// is missing.
#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "support/PrivateXServer.h"
#include "support/TempDefaults.h"

namespace nw::test {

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
        lockGroup_ = reinterpret_cast<int (*)(void*, unsigned, unsigned)>(dlsym(x11_, "XkbLockGroup"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(dlsym(x11_, "XSync"));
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
    void key(unsigned long keysym, bool press) { keyAt(keycode_(display_, keysym), press); }
    // Makes the keymap's `group` (from 0) the active layout, as a layout switch does.
    void lockGroup(unsigned group) {
        if (!lockGroup_) return;
        lockGroup_(display_, 0x100 /* the core keyboard */, group);
        flush_(display_);
    }
    // A key by its X key code (its place on the keyboard, whatever the layout gives there), after
    // `delayMs` of the server's time.
    void keyAt(unsigned keycode, bool press, unsigned long delayMs = 0) {
        fake_(display_, keycode, press ? 1 : 0, delayMs);
        flush_(display_);
    }
    // Returns once the server has handled every key sent so far.
    void sync() {
        if (sync_) sync_(display_, 0);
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
    int (*lockGroup_)(void*, unsigned, unsigned) = nullptr;
    int (*sync_)(void*, int) = nullptr;
};

inline constexpr unsigned long kXShiftL = 0xffe1, kXControlL = 0xffe3, kXAltL = 0xffe9, kXSuperL = 0xffeb,
                               kXSpace = ' ';

// Runs Qt's event loop until `done` or a real-time deadline (the X server is another process).
template <typename F>
bool runUntil(F done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// A private X server with XTEST as the test's $DISPLAY, and a Qt application.
class X11KeyboardTest : public ::testing::Test {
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
    TempDefaults defaults;
};

}  // namespace nw::test
