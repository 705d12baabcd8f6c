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

}  // namespace
}  // namespace nw::e2e
