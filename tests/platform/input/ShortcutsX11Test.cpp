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
#include <cstring>
#include <string>

#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/input/Shortcuts.h"
#include "support/TempDefaults.h"

extern char** environ;

using namespace nw::platform;

namespace {

// A private X server for one test; stopped when the object goes away.
class PrivateXServer {
public:
    PrivateXServer() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // Xvfb writes its display number once it accepts connections.
        pollfd p{fds[0], POLLIN, 0};
        char buffer[16] = {};
        if (pid_ > 0 && poll(&p, 1, 15000) == 1 && read(fds[0], buffer, sizeof buffer - 1) > 0)
            display_ = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
        close(fds[0]);
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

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
        if (open_ && close_ && flush_ && keycode_ && fake_) display_ = open_(display.c_str());
    }
    ~FakeKeyboard() {
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    bool ready() const { return display_ != nullptr; }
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

TEST(ShortcutsX11, AGrabbedCombinationFiresOnReleaseWhileAnotherProgramHasTheKeyboard) {
    PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    FakeKeyboard keyboard(server.display());
    if (!keyboard.ready()) GTEST_SKIP() << "no XTEST";

    const char* previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    setenv("DISPLAY", server.display().c_str(), 1);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    nw::test::TempDefaults defaults;
    EventSystem system;
    {
        Shortcuts shortcuts(system, UserDefaults::standard(), true);
        ASSERT_TRUE(shortcuts.usesX11());
        int fired = 0;
        shortcuts.setCombination("togglePower", KeyCode::H, EventFlag::Control | EventFlag::Option);
        shortcuts.onKeyUp("togglePower", [&] { ++fired; });

        keyboard.key(kControlL, true);
        keyboard.key(kAltL, true);
        keyboard.key(kH, true);
        // The press alone fires nothing; give the grab time to report it.
        runUntil([] { return false; }, 300);
        EXPECT_EQ(fired, 0);
        keyboard.key(kH, false);
        EXPECT_TRUE(runUntil([&] { return fired == 1; }));

        // A key that is not grabbed does not come to us at all.
        keyboard.key(kG, true);
        keyboard.key(kG, false);
        keyboard.key(kAltL, false);
        keyboard.key(kControlL, false);
        runUntil([] { return false; }, 300);
        EXPECT_EQ(fired, 1);
    }
    if (previous) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}

}  // namespace
