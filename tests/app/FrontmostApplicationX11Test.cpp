// The application filter on a real X server: Xvfb, two small programs with a window each, and
// this test in the window manager's place, making one window and then the other the active one.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "app/AppCoordinator.h"
#include "engine/ProxyGateState.h"
#include "panel/main/V4PanelWindowController.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/ui/Screen.h"
#include "platform/ui/X11FrontmostApplicationProvider.h"
#include "startup/AppDelegate.h"
#include "support/TempDataHome.h"
#include "support/TempDefaults.h"
#include "app/support/X11TestDesktop.h"

using namespace nw;

namespace {

class FrontmostOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop.started()) GTEST_SKIP() << "Xvfb is not installed or did not start";
        platform::FakeScreens::install(platform::FakeScreens::standardPair());
        settings.setPowerEnabled(false);
    }
    void TearDown() override {
        provider.reset();
        platform::Workspace::shared().setProcRootForTesting("/proc");
        if (desktop.started()) platform::FakeScreens::uninstall();
    }

    // The filter works everywhere except in the paint program, with the power on, the panel
    // following activations and the provider following the active window.
    std::unique_ptr<V4PanelWindowController> excludePaintAndFollowTheActiveWindow() {
        settings.setAppChooserBundleIDs({"nwtest_paint"});
        settings.setAppChooserMode(0);
        settings.setPowerEnabled(true);
        AppDelegate().installPanelHost();
        auto panel = std::make_unique<V4PanelWindowController>(&settings);
        provider = platform::X11FrontmostApplicationProvider::connect(desktop.display());
        return panel;
    }

    test::X11TestDesktop desktop;
    std::unique_ptr<platform::X11FrontmostApplicationProvider> provider;
    nw::test::TempDefaults defaults;
    SettingsStore& settings = AppCoordinator::shared().settings;
};

TEST_F(FrontmostOnX11, ActivatingOneProgramAndThenTheOtherSuspendsAndResumesThePen) {
    const auto& paint = desktop.start("nwtest_paint");
    const auto& notes = desktop.start("nwtest_notes");
    const auto paintWindow = paint.window;
    const auto notesWindow = notes.window;

    // Work everywhere except in the paint program.
    auto panel = excludePaintAndFollowTheActiveWindow();
    ASSERT_NE(provider, nullptr);
    EXPECT_FALSE(platform::Workspace::shared().frontmostApplication());  // no active window yet

    desktop.activate(paintWindow);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return settings.v4AppSuspended(); }, 10.0));
    EXPECT_EQ(settings.v4SuspendedAppName(), "nwtest_paint");
    EXPECT_TRUE(AppCoordinator::shared().algorithmState.gateFlags.appSuspended());
    EXPECT_TRUE(ProxyGateState::shared().flag(&ProxyGateState::appSuspended));
    const auto front = platform::Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, paint.process.pid);
    EXPECT_EQ(front->bundleIdentifier, "nwtest_paint");

    desktop.activate(notesWindow);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return !settings.v4AppSuspended(); }, 10.0));
    EXPECT_EQ(settings.v4SuspendedAppName(), "");
    EXPECT_FALSE(AppCoordinator::shared().algorithmState.gateFlags.appSuspended());
    EXPECT_EQ(platform::Workspace::shared().frontmostApplication()->bundleIdentifier, "nwtest_notes");

    // Back to the paint program: suspended again; the desktop (no window) changes nothing.
    desktop.activate(paintWindow);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return settings.v4AppSuspended(); }, 10.0));
    desktop.activate(XCB_WINDOW_NONE);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return !provider->frontmost(); }, 10.0));
    EXPECT_TRUE(settings.v4AppSuspended());
}

// A window that names no process (no _NET_WM_PID, as xlogo's) is known by its WM_CLASS; a change
// of the list or the mode is judged at once against the program last in front, also while the
// program itself is in front (its preferences), and every suspension and resumption is logged
// with the program's identifier.
TEST_F(FrontmostOnX11, AWindowWithoutAProcessIsKnownByItsClassAndEditsAreJudgedAtOnce) {
    const auto paintWindow = desktop.start("nwtest_paint", {"--no-pid"}).window;
    const platform::BundleInfo previousBundle = platform::Bundle::main();
    platform::Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", ""});
    platform::LogCapture log;

    auto panel = excludePaintAndFollowTheActiveWindow();
    ASSERT_NE(provider, nullptr);

    desktop.activate(paintWindow);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return settings.v4AppSuspended(); }, 10.0));
    EXPECT_EQ(platform::Workspace::shared().frontmostApplication()->bundleIdentifier, "nwtest_paint");
    EXPECT_EQ(settings.v4SuspendedAppName(), "nwtest_paint") << "the window's class names it";
    EXPECT_TRUE(log.contains("[AppFilter] Angehalten in nwtest_paint"));

    // The program's own window comes to the front (its preferences): nothing changes by that.
    platform::RunningApplication own;
    own.processIdentifier = ::getpid();
    own.bundleIdentifier = "com.quorvale.NibwiseV4";
    platform::Workspace::shared().noteApplicationActivated(own);
    EXPECT_TRUE(settings.v4AppSuspended());

    // Removing the program from the list resumes at once, no switch of applications needed.
    settings.setAppChooserBundleIDs({});
    platform::RunLoop::runUntilIdle();
    EXPECT_FALSE(settings.v4AppSuspended());
    EXPECT_TRUE(log.contains("[AppFilter] Fortgesetzt in nwtest_paint, zuvor angehalten in nwtest_paint"));
    // "Only in listed applications" with an empty list: suspended at once again.
    settings.setAppChooserMode(1);
    platform::RunLoop::runUntilIdle();
    EXPECT_TRUE(settings.v4AppSuspended());
    EXPECT_EQ(settings.v4SuspendedAppName(), "nwtest_paint");

    settings.setPowerEnabled(false);
    EXPECT_FALSE(settings.v4AppSuspended());
    EXPECT_TRUE(log.contains("[AppFilter] Fortgesetzt (Strom aus), zuvor angehalten in nwtest_paint"));
    settings.setAppChooserMode(0);
    platform::RunLoop::runUntilIdle();
    platform::Bundle::setMain(previousBundle);
}

// A window's _NET_WM_PID tells its program only where that process is this machine's and can be
// looked into: a window of another machine (WM_CLIENT_MACHINE), or one of a sandbox whose process
// number here is a kernel thread's, is known by its class. A change of the active window's class
// or process is followed as another window's activation is.
TEST_F(FrontmostOnX11, TheClassTellsTheProgramWhereTheProcessCannotAndTheActiveWindowIsFollowed) {
    const auto& paint = desktop.start("nwtest_paint");
    const auto& notes = desktop.start("nwtest_notes");
    // The notes program has a desktop entry that knows it by its executable.
    test::TempDataHome dataHome;
    std::filesystem::create_directories(dataHome.path() / "applications");
    std::ofstream(dataHome.path() / "applications" / "org.example.Notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Notes\nExec=nwtest_notes %F\n";
    // This machine's processes as the test has them: one of them a kernel thread.
    const std::filesystem::path proc = dataHome.path() / "proc";
    std::filesystem::create_directories(proc / "2");
    std::ofstream(proc / "2" / "comm") << "kthreadd\n";
    const std::string notesProcess = std::to_string(notes.process.pid);
    std::filesystem::create_directories(proc / notesProcess);
    std::ofstream(proc / notesProcess / "comm") << "nwtest_notes\n";
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/" + notesProcess + "/exe"),
                                    proc / notesProcess / "exe");
    platform::Workspace::shared().setProcRootForTesting(proc.string());

    auto panel = excludePaintAndFollowTheActiveWindow();
    ASSERT_NE(provider, nullptr);
    auto frontIs = [&](const std::string& id) {
        return platform::RunLoop::runUntil(
            [&] {
                const auto front = platform::Workspace::shared().frontmostApplication();
                return front && front->bundleIdentifier == id;
            },
            10.0);
    };
    desktop.activate(notes.window);
    ASSERT_TRUE(frontIs("org.example.Notes"));
    EXPECT_FALSE(settings.v4AppSuspended());
    // A window that names nothing comes to the front and goes while it is there: the provider's
    // watch of it ends in the server's error, and the next activation is followed all the same.
    const auto gone = desktop.anonymousWindow(0, 0, 20, 20);
    desktop.activate(gone);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return !provider->frontmost(); }, 10.0));
    desktop.destroyWindow(gone);

    const std::string paintClass = std::string("nwtest_paint") + '\0' + "nwtest_paint" + '\0';
    const std::string notesClass = std::string("nwtest_notes") + '\0' + "nwtest_notes" + '\0';
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // Each step changes which program is in front.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* front;
    } steps[] = {
        {"another window is activated", [&] { desktop.activate(paint.window); }, "nwtest_paint"},
        {"the active window's class changes", [&] { desktop.setStringProperty(paint.window, "WM_CLASS", notesClass); },
         "nwtest_notes"},
        {"and back", [&] { desktop.setStringProperty(paint.window, "WM_CLASS", paintClass); }, "nwtest_paint"},
        {"the active window's process changes", [&] { desktop.setWindowProcess(paint.window, notes.process.pid); },
         "org.example.Notes"},
        {"the window names another machine, whose process numbers are not this one's",
         [&] { desktop.setStringProperty(paint.window, "WM_CLIENT_MACHINE", "elsewhere.example"); }, "nwtest_paint"},
        {"the window names this machine", [&] { desktop.setStringProperty(paint.window, "WM_CLIENT_MACHINE", host); },
         "org.example.Notes"},
        {"the process number is a kernel thread's here (a sandbox's own number)",
         [&] { desktop.setWindowProcess(paint.window, 2); }, "nwtest_paint"},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_TRUE(frontIs(step.front)) << step.what;
        EXPECT_EQ(settings.v4AppSuspended(), std::string(step.front) == "nwtest_paint") << step.what;
    }
}

TEST(FrontmostOnX11Connection, NoDisplayMeansNoProvider) {
    EXPECT_EQ(platform::X11FrontmostApplicationProvider::connect(":987654"), nullptr);
}

}  // namespace
