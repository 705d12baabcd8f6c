// The program as a user meets it on an X desktop with a window manager and a compositing manager.
#include <gtest/gtest.h>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

using ProgramOnDesktop = DesktopTest;

TEST_F(ProgramOnDesktop, StartsWithItsPanelShownAndQuitsCleanly) {
    startDesktop();
    auto& nw = startNibwise();
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    EXPECT_EQ(panel->depth, 32) << "the panel's rounded card needs an ARGB visual";

    // The panel's content is on the screen: its header draws a title, a switch and buttons.
    const QRect header(panel->geometry.x(), panel->geometry.y(), panel->geometry.width(), 40);
    const QImage shot = waitForScreen([&](const QImage& s) { return image::spread(s, header) > 60; });
    EXPECT_GT(image::spread(shot, header), 60);
    EXPECT_LT(image::blackShare(shot, panel->geometry), 0.2);

    EXPECT_TRUE(nw.quit()) << nw.log();
}

// The window manager ends while the program runs (a crash, a switch to another one): the log says
// so, the program's windows stay on the screen and answer the mouse, and the manager that starts
// next takes them up; the log says that too.
TEST_F(ProgramOnDesktop, StaysUsableAndSaysSoWhenTheWindowManagerGoesAndAnotherComes) {
    startDesktop({.compositor = false});
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const QRect header(panel->geometry.x(), panel->geometry.y(), panel->geometry.width(), 40);
    waitForScreen([&](const QImage& s) { return image::spread(s, header) > 60; });

    ASSERT_TRUE(session().stopWindowManager());
    EXPECT_TRUE(nw.waitForLog("[WindowList] Der Fenstermanager ist beendet", 5s)) << nw.log();
    EXPECT_TRUE(x().isViewable(panel->id)) << "the panel went with the window manager";
    waitForScreen([&](const QImage& s) { return image::spread(s, header) > 60; }, 5s, "without-manager");
    x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear
    const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    EXPECT_TRUE(prefs) << "the gear opened no preferences without a window manager";

    ASSERT_TRUE(session().startWindowManager());
    EXPECT_TRUE(nw.waitForLog("[WindowList] Ein Fenstermanager läuft wieder", 5s)) << nw.log();
    EXPECT_TRUE(x().isViewable(panel->id)) << "the panel went when the window manager came back";
    if (prefs) {
        EXPECT_TRUE(nw.waitForWindow([&](const XWindowInfo& w) { return w.id == prefs->id && w.topLevel != w.id; }, 5s))
            << "the window manager did not take up the preferences";
        EXPECT_TRUE(x().isViewable(prefs->id));
    }
    // Kept above the other programs' windows by the new manager too.
    auto& other = startOtherProgram("Canvas", qRgb(0x66, 0x66, 0x99), QRect(10, 100, 1000, 600));
    x().click(QPoint(990, 400));  // right of the preferences
    EXPECT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(panel->id, other.window()); }, 5s))
        << "the panel fell below another program's window under the new window manager";
    if (prefs) {
        EXPECT_TRUE(x().isAbove(prefs->id, other.window()));
    }
    screenshot();
    EXPECT_TRUE(nw.quit()) << nw.log();
}

}  // namespace
}  // namespace nw::e2e
