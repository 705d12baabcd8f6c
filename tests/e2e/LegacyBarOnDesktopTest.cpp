// Windows with transparent parts on a real desktop (the older bar, a docked panel): they take the
// pointer only where they show something; elsewhere it reaches the window below.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/support/DesktopTest.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

// The older bar left at the top centre (its window's top at the screen's top) and the panel under
// its right-hand part, where the bar's window is transparent.
NibwiseOptions withLegacyBarOverThePanel() {
    return withDefaults([](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.set("windowPosition", archiveSetting(platform::Point{254, 800 - 384 + 217}));  // the row's top left
        d.setDouble("v4PanelPositionX", 820);
        d.setDouble("v4PanelPositionY", 416);  // its bottom-left corner: the top 32 below the screen's (352 high)
    });
}

class TransparentParts : public DesktopTest {
protected:
    // The bar over the panel of `nw`: where the bar draws nothing, the pointer and a click reach
    // the panel's row below.
    void expectThePointerPassesTheBarToThePanel(NibwiseProcess& nw) {
        const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
        auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        ASSERT_TRUE(bar && panel);
        // The panel opens 500 high and then takes its content's height at its stored corner.
        ASSERT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).height() < 500; }));
        panel->geometry = x().geometry(panel->id);
        waitForScreen([&](const QImage& s) {
            return image::spread(s, bar->geometry) > 60 && image::spread(s, panel->geometry) > 60;
        });

        // A panel row under the bar's window, where the bar draws nothing.
        const QPoint row = panel->geometry.topLeft() + QPoint(60, 218);  // "Modulation"
        ASSERT_TRUE(bar->geometry.contains(row))
            << "the case needs the panel under the bar's window; the panel's top left: " << panel->geometry.x() << ","
            << panel->geometry.y() << ", height " << panel->geometry.height();
        const QImage shot = screenshot("before");
        ASSERT_LT(image::spread(shot, QRect(bar->geometry.right() - 20, bar->geometry.top() + 4, 16, 16)), 8)
            << "the bar's window is expected to be transparent at its top right";
        EXPECT_TRUE(x().waitUntil([&] { return x().isInside(x().windowUnderPoint(row), panel->id); }, 5s))
            << "the bar's transparent part takes the pointer: " << whoTakes(row, *bar);
        // Where the bar shows its buttons, the pointer is over the bar.
        const QPoint button = bar->geometry.center();
        EXPECT_TRUE(x().isInside(x().windowUnderPoint(QPoint(button.x(), bar->geometry.top() + 190)), bar->id));

        // The click there reaches the panel's row: the section opens.
        x().click(row);
        EXPECT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).height() > panel->geometry.height(); }))
            << "the click did not reach the panel row";
    }

    // The window under `at` and the input shapes of the bar and of its frame (their boxes, in
    // screen coordinates, and how many rectangles).
    std::string whoTakes(QPoint at, const XWindowInfo& bar) {
        std::ostringstream out;
        const XWindowId under = x().windowUnderPoint(at);
        const auto info = x().info(under);
        out << "window " << under << " (class \"" << (info ? info->wmClass : "") << "\", role \""
            << (info ? info->role : "") << "\"); the bar " << bar.id << ", its frame " << bar.topLevel;
        for (const XWindowId w : {bar.id, bar.topLevel}) {
            const QRegion input = x().shape(w, XClient::ShapeKind::input);
            const QRect box = input.boundingRect();
            out << "; input shape of " << w << ": " << input.rectCount() << " rectangles in " << box.x() << ","
                << box.y() << " " << box.width() << "x" << box.height();
        }
        return out.str();
    }
};

TEST_F(TransparentParts, OlderBarLetsThePointerThroughToThePanelBelow) {
    startDesktop();
    expectThePointerPassesTheBarToThePanel(startNibwise(withLegacyBarOverThePanel()));
}

// A window manager busy elsewhere when the program shows its windows frames them late: the bar's
// input shape given before it framed the bar must still reach its frame.
TEST_F(TransparentParts, OlderBarFramedLateByABusyWindowManagerLetsThePointerThrough) {
    startDesktop();
    session().holdWindowManager(true);
    nibwise_ = std::make_unique<NibwiseProcess>(session(), withLegacyBarOverThePanel());
    ASSERT_TRUE(nibwise_->waitForLog("[Update]", 30s)) << "nibwise did not launch; its log:\n" << nibwise_->log();
    // The program has shown its windows and done what that set going (its shape updates among it).
    EXPECT_TRUE(waitUntilIdle());
    session().holdWindowManager(false);
    ASSERT_TRUE(nibwise_->waitUntilLaunched()) << "the panel did not show; the log:\n" << nibwise_->log();
    expectThePointerPassesTheBarToThePanel(*nibwise_);
}

}  // namespace
}  // namespace nw::e2e

namespace nw::e2e {
namespace {

NibwiseOptions withPanelDockedRight() {
    return withDefaults([](platform::UserDefaults& d) { d.setInteger("v4PanelState", 2); });
}

TEST_F(TransparentParts, DockedPanelLetsClicksBelowItsContentReachTheProgramBeside) {
    startDesktop();
    auto& other = startOtherProgram("Drawing", qRgb(0x99, 0x33, 0x33), QRect(700, 520, 560, 260));
    auto& nw = startNibwise(withPanelDockedRight());
    const auto panel = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.role == "V4PanelWindow" && w.geometry.right() == x().screenSize().width() - 1 && w.geometry.height() > 600;
    });
    ASSERT_TRUE(panel) << "the panel did not dock at the right edge";
    const QPoint below(panel->geometry.center().x(), panel->geometry.bottom() - 30);
    const QRect otherArea = x().geometry(other.window());
    ASSERT_TRUE(otherArea.contains(below));
    // The panel's card ends above: the other program shows there...
    const QImage shot = waitForScreen([&](const QImage& s) {
        return image::spread(s, panel->geometry.adjusted(0, 0, 0, -panel->geometry.height() / 2)) > 60 &&
               image::share(s, QRect(below - QPoint(10, 10), QSize(20, 20)), other.colour()) > 0.9;
    });
    ASSERT_GT(image::share(shot, QRect(below - QPoint(10, 10), QSize(20, 20)), other.colour()), 0.9)
        << "the docked panel draws at the bottom of its window";
    // ...and takes the pointer and the clicks there.
    EXPECT_TRUE(x().isInside(x().windowUnderPoint(below), other.window())) << "under " << x().windowUnderPoint(below) << " panel " << panel->id << " frame " << panel->topLevel << " other " << other.window();
    x().click(below);
    EXPECT_TRUE(x().waitUntil([&] { return other.clickCount() == 1; }, 5s)) << "the click stayed in the docked panel";
    // The panel's card still takes its own clicks.
    EXPECT_TRUE(x().isInside(x().windowUnderPoint(QPoint(panel->geometry.center().x(), panel->geometry.center().y())), panel->id));
}

}  // namespace
}  // namespace nw::e2e
