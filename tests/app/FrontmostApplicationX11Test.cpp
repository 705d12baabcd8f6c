// The application filter on a real X server: Xvfb, two small programs with a window each, and
// this test in the window manager's place, making one window and then the other the active one.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>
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
#include "support/TempDefaults.h"
#include "app/support/X11TestServer.h"

using namespace nw;

namespace {

using test::ChildProcess;

class FrontmostOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::findXvfb()) GTEST_SKIP() << "Xvfb is not installed";
        auto xvfb = test::XvfbServer::start();
        server = xvfb.process;
        if (xvfb.display.empty()) GTEST_SKIP() << "Xvfb did not start";
        display = xvfb.display;
        platform::FakeScreens::install(platform::FakeScreens::standardPair());
        settings.setPowerEnabled(false);
    }
    void TearDown() override {
        provider.reset();
        for (auto* c : {&paint, &notes, &server}) c->stop();
        if (wm) xcb_disconnect(wm);
        if (!display.empty()) platform::FakeScreens::uninstall();
    }

    // The filter works everywhere except in the paint program, with the power on, the panel
    // following activations and the provider following the active window.
    std::unique_ptr<V4PanelWindowController> excludePaintAndFollowTheActiveWindow() {
        settings.setAppChooserBundleIDs({"nwtest_paint"});
        settings.setAppChooserMode(0);
        settings.setPowerEnabled(true);
        AppDelegate().installPanelHost();
        auto panel = std::make_unique<V4PanelWindowController>(&settings);
        provider = platform::X11FrontmostApplicationProvider::connect(display);
        return panel;
    }

    // The window manager's part: names the active window on the root window.
    void activate(std::uint32_t window) {
        if (!wm) {
            wm = xcb_connect(display.c_str(), nullptr);
            root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
            const char* name = "_NET_ACTIVE_WINDOW";
            auto* reply = xcb_intern_atom_reply(wm, xcb_intern_atom(wm, 0, std::strlen(name), name), nullptr);
            activeWindow = reply->atom;
            std::free(reply);
        }
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, activeWindow, XCB_ATOM_WINDOW, 32, 1, &window);
        xcb_flush(wm);
    }

    std::string display;
    ChildProcess server, paint, notes;
    xcb_connection_t* wm = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = 0;
    std::unique_ptr<platform::X11FrontmostApplicationProvider> provider;
    nw::test::TempDefaults defaults;
    SettingsStore& settings = AppCoordinator::shared().settings;
};

TEST_F(FrontmostOnX11, ActivatingOneProgramAndThenTheOtherSuspendsAndResumesThePen) {
    paint = ChildProcess::spawn({test::helperProgram("nwtest_paint")}, display);
    notes = ChildProcess::spawn({test::helperProgram("nwtest_notes")}, display);
    const auto paintWindow = static_cast<std::uint32_t>(std::stoul(paint.readLine()));
    const auto notesWindow = static_cast<std::uint32_t>(std::stoul(notes.readLine()));

    // Work everywhere except in the paint program.
    auto panel = excludePaintAndFollowTheActiveWindow();
    ASSERT_NE(provider, nullptr);
    EXPECT_FALSE(platform::Workspace::shared().frontmostApplication());  // no active window yet

    activate(paintWindow);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return settings.v4AppSuspended(); }, 10.0));
    EXPECT_EQ(settings.v4SuspendedAppName(), "nwtest_paint");
    EXPECT_TRUE(AppCoordinator::shared().algorithmState.gateFlags.appSuspended());
    EXPECT_TRUE(ProxyGateState::shared().flag(&ProxyGateState::appSuspended));
    const auto front = platform::Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, paint.pid);
    EXPECT_EQ(front->bundleIdentifier, "nwtest_paint");

    activate(notesWindow);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return !settings.v4AppSuspended(); }, 10.0));
    EXPECT_EQ(settings.v4SuspendedAppName(), "");
    EXPECT_FALSE(AppCoordinator::shared().algorithmState.gateFlags.appSuspended());
    EXPECT_EQ(platform::Workspace::shared().frontmostApplication()->bundleIdentifier, "nwtest_notes");

    // Back to the paint program: suspended again; the desktop (no window) changes nothing.
    activate(paintWindow);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return settings.v4AppSuspended(); }, 10.0));
    activate(XCB_WINDOW_NONE);
    ASSERT_TRUE(platform::RunLoop::runUntil([&] { return !provider->frontmost(); }, 10.0));
    EXPECT_TRUE(settings.v4AppSuspended());
}

// A window that names no process (no _NET_WM_PID, as xlogo's) is known by its WM_CLASS; a change
// of the list or the mode is judged at once against the program last in front, also while the
// program itself is in front (its preferences), and every suspension and resumption is logged
// with the program's identifier.
TEST_F(FrontmostOnX11, AWindowWithoutAProcessIsKnownByItsClassAndEditsAreJudgedAtOnce) {
    paint = ChildProcess::spawn({test::helperProgram("nwtest_paint"), "--no-pid"}, display);
    const auto paintWindow = static_cast<std::uint32_t>(std::stoul(paint.readLine()));
    const platform::BundleInfo previousBundle = platform::Bundle::main();
    platform::Bundle::setMain({"com.quorvale.NibwiseV4", "4.0", "400", ""});
    platform::LogCapture log;

    auto panel = excludePaintAndFollowTheActiveWindow();
    ASSERT_NE(provider, nullptr);

    activate(paintWindow);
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

TEST(FrontmostOnX11Connection, NoDisplayMeansNoProvider) {
    EXPECT_EQ(platform::X11FrontmostApplicationProvider::connect(":987654"), nullptr);
}

}  // namespace
