// The preferences dragged by their background: the drag goes through the program, not the window
// manager, and keeps the title bar where the window manager keeps one dragged by itself: its top
// edge at or below the work area's top and a grip of it on a monitor, so that the hand can always
// take the window again. While the program moved them as the pointer went, a drag from near their
// top to the screen's top edge put the title bar above the screen, out of the hand's reach.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

using namespace std::chrono_literals;

// A point of the preferences' own background, left of the tab row (in the window).
constexpr QPoint kBackground(6, 6);
// How much of the title bar's width a hand needs to take it (the program keeps 48 points).
constexpr int kGrip = 40;

class PreferencesDrag : public DesktopTest {
protected:
    // The program with its panel at the left, the preferences opened from the panel's gear.
    void openPreferences() {
        auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 200);
        }));
        const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
        ASSERT_TRUE(panel) << nw.log();
        x().click(x().settledGeometry(panel->id).topLeft() + QPoint(175, 22));  // the header's gear
        prefs = nw.waitForWindowOfClass("V4PrefsWindow");
        ASSERT_TRUE(prefs) << "the gear did not open the preferences";
        ASSERT_TRUE(waitUntilIdle());
        const auto work = x().cardinals(x().root(), "_NET_WORKAREA");
        ASSERT_GE(work.size(), 4u) << "the window manager tells no work area";
        workArea = QRect(int(work[0]), int(work[1]), int(work[2]), int(work[3]));
    }

    // Pressed on the background, moved to `to` in steps as a hand drags, and let go there; the
    // window's client area once it holds still.
    QRect dragBackgroundTo(QPoint to) {
        const QPoint from = x().settledGeometry(prefs->id).topLeft() + kBackground;
        x().movePointer(from);
        x().pressButton();
        for (int i = 1; i <= 20; ++i) {
            x().movePointer(from + (to - from) * i / 20);
            std::this_thread::sleep_for(15ms);
        }
        x().releaseButton();
        EXPECT_TRUE(waitUntilIdle());
        return x().settledGeometry(prefs->id);
    }

    // The title bar as the window manager frames it: from the frame's top to the client's.
    QRect titleBar() {
        const QRect client = x().geometry(prefs->id);
        const auto e = x().cardinals(prefs->id, "_NET_FRAME_EXTENTS");
        if (e.size() != 4) return {};
        return QRect(QPoint(client.left() - int(e[0]), client.top() - int(e[2])),
                     QPoint(client.right() + int(e[1]), client.top() - 1));
    }

    // The bar's top edge lies within the work area, and on a monitor a grip of it wide.
    ::testing::AssertionResult reachable(const QRect& bar, const std::vector<QRect>& monitors) {
        if (bar.height() <= 0) return ::testing::AssertionFailure() << "the window manager draws no title bar";
        auto where = [&] {
            return std::to_string(bar.x()) + "," + std::to_string(bar.y()) + " " + std::to_string(bar.width()) + "x" +
                   std::to_string(bar.height());
        };
        if (bar.top() < workArea.top())
            return ::testing::AssertionFailure() << "the title bar at " << where() << " reaches above the work area's top "
                                                 << workArea.top();
        for (const QRect& m : monitors)
            if (m.contains(QPoint(m.left(), bar.top())) && (bar & m).width() >= kGrip) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no monitor holds a grip of the title bar at " << where();
    }

    std::optional<XWindowInfo> prefs;
    QRect workArea;
};

class PreferencesDragOnOneScreen : public PreferencesDrag, public ::testing::WithParamInterface<QSize> {};

TEST_P(PreferencesDragOnOneScreen, KeepsTheTitleBarWithinTheWorkAreaAndFollowsTheHandElsewhere) {
    startDesktop({.compositor = false, .screen = GetParam()});
    openPreferences();
    ASSERT_TRUE(prefs);
    const QRect screen(QPoint(0, 0), GetParam());

    // Up to the screen's top edge and on to the right: the title bar stops at the work area's top,
    // the window still goes right with the hand.
    const QRect before = x().settledGeometry(prefs->id);
    QRect client = dragBackgroundTo(QPoint(before.left() + kBackground.x() + 150, 0));
    EXPECT_TRUE(reachable(titleBar(), {screen}));
    EXPECT_EQ(titleBar().top(), workArea.top()) << "the title bar did not come up to the work area's top";
    EXPECT_EQ(client.left(), before.left() + 150) << "the window did not follow the hand sideways";
    screenshot("at-the-top");

    // Down and back: the window follows the hand from where it was taken, as any drag.
    const QPoint atTheTop = client.topLeft();
    client = dragBackgroundTo(atTheTop + kBackground + QPoint(-100, 200));
    EXPECT_EQ(client.topLeft(), atTheTop + QPoint(-100, 200));

    // Past the left edge as far as the pointer goes, and past the right one: a grip of the bar
    // stays on the screen, and it is there to take.
    dragBackgroundTo(QPoint(0, client.top() + kBackground.y()));
    EXPECT_TRUE(reachable(titleBar(), {screen}));
    dragBackgroundTo(QPoint(screen.right(), 300));
    EXPECT_TRUE(reachable(titleBar(), {screen}));
    screenshot("at-the-right");
    // The window manager takes it by the title bar there and brings it back.
    const QRect bar = titleBar();
    x().drag(QPoint((std::max(bar.left(), screen.left()) + std::min(bar.right(), screen.right())) / 2, bar.center().y()),
             QPoint(screen.center().x(), 200));
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(prefs->id).left() < screen.right() - 400; }, 5s))
        << "the title bar left on the screen could not be taken";
}

INSTANTIATE_TEST_SUITE_P(Screens, PreferencesDragOnOneScreen, ::testing::Values(QSize(1366, 768), QSize(1280, 800)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// A panel of the desktop along the screen's top takes it from the work area: the title bar stops
// below the panel, where the hand can take it, not at the screen's top.
TEST_F(PreferencesDrag, KeepTheTitleBarBelowAPanelAlongTheScreensTop) {
    const QSize size(1366, 768);
    startDesktop({.compositor = false, .screen = size});
    auto& panel = startOtherProgram("Desktop panel", qRgb(0x33, 0x33, 0x33), QRect(0, 0, size.width(), 40));
    ASSERT_TRUE(panel.started()) << "the other window never showed";
    const std::string strut = "0, 0, 40, 0, 0, 0, 0, 0, 0, " + std::to_string(size.width() - 1) + ", 0, 0";
    const std::vector<std::string> argv{findProgram("xprop"), "-id", std::to_string(panel.window()), "-f",
                                        "_NET_WM_STRUT_PARTIAL", "32c", "-set", "_NET_WM_STRUT_PARTIAL", strut};
    ASSERT_FALSE(argv[0].empty()) << "xprop is not installed (tools/bootstrap.sh installs it)";
    ChildProcess xprop({argv, session().environment(), (session().folder() / "xprop.log").string()});
    ASSERT_TRUE(xprop.waitForExit(10s) && xprop.exitStatus() == 0) << "xprop did not set the panel's strut";
    ASSERT_TRUE(x().waitUntil([&] {
        const auto work = x().cardinals(x().root(), "_NET_WORKAREA");
        return work.size() >= 4 && work[1] == 40;
    })) << "the window manager did not take the panel from the work area";
    openPreferences();
    ASSERT_TRUE(prefs);
    ASSERT_EQ(workArea.top(), 40);

    dragBackgroundTo(QPoint(400, 0));
    EXPECT_TRUE(reachable(titleBar(), {QRect(QPoint(0, 0), size)}));
    EXPECT_EQ(titleBar().top(), workArea.top()) << "the title bar did not stop at the panel";
    screenshot("below-the-panel");
}

// A narrower monitor above a wider and higher one: dragged from the lower one up over the seam the
// window follows the hand across, stops with its title bar at the upper monitor's top, and where
// the hand takes it beside the narrower monitor a grip of the bar stays on one.
TEST_F(PreferencesDrag, KeepTheTitleBarOnMonitorsAboveAndBelowEachOther) {
    startDesktop({.compositor = false, .screen = QSize(1366, 1568)});
    const QRect upper(0, 0, 1280, 768), lower(0, 768, 1366, 800);
    ASSERT_TRUE(xrandr({"--setmonitor", "NW-UPPER", "1280/338x768/203+0+0", "screen"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "NW-LOWER", "1366/361x800/211+0+768", "none"}));
    openPreferences();
    ASSERT_TRUE(prefs);
    const std::vector<QRect> monitors{upper, lower};

    // Onto the lower monitor, well inside it.
    QRect client = dragBackgroundTo(QPoint(300, lower.top() + 200));
    EXPECT_TRUE(lower.contains(client.topLeft())) << "the window did not follow the hand onto the lower monitor";
    EXPECT_TRUE(reachable(titleBar(), monitors));

    // Up across the seam by a little: the window follows the hand there, bar over the seam.
    client = dragBackgroundTo(QPoint(300, lower.top() + 10));
    EXPECT_EQ(client.top(), lower.top() + 10 - kBackground.y()) << "the window did not follow the hand over the seam";
    EXPECT_TRUE(reachable(titleBar(), monitors));

    // On up to the top of the upper monitor: the bar stops at its top.
    client = dragBackgroundTo(QPoint(300, 0));
    EXPECT_TRUE(reachable(titleBar(), monitors));
    EXPECT_EQ(titleBar().top(), upper.top()) << "the title bar did not come up to the upper monitor's top";

    // Beside the narrower upper monitor, where no monitor lies: a grip of the bar stays on one.
    dragBackgroundTo(QPoint(lower.right(), upper.bottom() - 60));
    EXPECT_TRUE(reachable(titleBar(), monitors));
    screenshot("beside-the-upper-monitor");
    EXPECT_TRUE(nibwise().quit());
}

}  // namespace
}  // namespace nw::e2e
