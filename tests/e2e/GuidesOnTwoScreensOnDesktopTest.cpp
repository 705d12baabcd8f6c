// The guides on a desktop of two screens side by side: the overlay covers the screen the mouse is
// on, follows the mouse to the other one and back, a vanishing point (kept in the overlay's
// coordinates) is dragged by the mouse on the second screen, and the frame (kept in the desktop's
// coordinates) dragged by its tab to the second screen shows there.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

class GuidesOnTwoScreens : public DesktopTest {
protected:
    // A desktop of two screens of 1280 x 800 side by side.
    void startTwoScreens(bool compositor = false) {
        startDesktop({.compositor = compositor, .screen = QSize(2560, 800)});
        for (const std::vector<std::string>& monitor :
             {std::vector<std::string>{"--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen"},
              std::vector<std::string>{"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}}) {
            std::vector<std::string> argv{findProgram("xrandr")};
            ASSERT_FALSE(argv[0].empty()) << "xrandr is not installed (tools/bootstrap.sh installs it)";
            argv.insert(argv.end(), monitor.begin(), monitor.end());
            ChildProcess xrandr({argv, session().environment(), (session().folder() / "xrandr.log").string()});
            ASSERT_TRUE(xrandr.waitForExit(10s) && xrandr.exitStatus() == 0) << "xrandr " << monitor[2];
        }
    }
    // The program with the power on, the panel at the top left and what `write` stores, the
    // mouse on the left screen and the overlay there.
    NibwiseProcess& startOnTheLeftScreen(const std::function<void(platform::UserDefaults&)>& write) {
        auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
            d.setBool("powerEnabled", true);
            d.setDouble("v4PanelPositionX", 20);
            d.setDouble("v4PanelPositionY", 20);
            write(d);
        }));
        EXPECT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
        x().movePointer({600, 650});
        x().movePointer({640, 650});
        EXPECT_TRUE(overlayAt(0)) << "the overlay does not cover the left screen";
        return nw;
    }
    // Whether the overlay comes to cover the screen whose left edge lies at `left`.
    bool overlayAt(int left) {
        return x().waitUntil([&] {
            const auto overlay = nibwise().waitForWindow([](const XWindowInfo& w) { return w.role == "Window"; }, 0ms);
            return overlay && overlay->geometry == QRect(left, 0, 1280, 800);
        });
    }
};

TEST_F(GuidesOnTwoScreens, TheOverlayFollowsTheMouseToTheOtherScreenWhereAPointIsDragged) {
    startTwoScreens();
    if (HasFatalFailure() || IsSkipped()) return;
    auto& nw = startOnTheLeftScreen([](platform::UserDefaults& d) {
        d.setInteger("perspectiveToggle", 1);
        d.setInteger("perspectiveToolType", 1);  // one point
        auto point = std::make_shared<RulerPoint>();
        point->position = {640, 400};  // the middle of the screen the overlay covers
        point->state = RulerPoint::State::Locked;
        d.set("perspectiveOnePointData", archiveSetting(RulerPointList{point}));
    });
    if (HasFailure()) return;

    const QImage bare = screenshot();  // the right screen without the guides
    x().movePointer({1800, 300});
    x().movePointer({1850, 300});
    ASSERT_TRUE(overlayAt(1280)) << "the overlay did not follow the mouse to the right screen";
    // The overlay moved is not yet the overlay drawn there: the point is taken where it shows.
    const QRect aroundThePoint(1900, 380, 40, 40);
    const auto pointShows = [&](const QImage& s) { return image::changed(s, bare, aroundThePoint) > 20; };
    const QImage right = waitForScreen(pointShows, 15s, "right");
    ASSERT_TRUE(pointShows(right)) << "the vanishing point does not show on the right screen";
    const auto under = [&](QPoint at) {
        return x().waitUntil([&] {
            const XWindowId window = x().windowUnderPoint(at);
            return nw.waitForWindow([&](const XWindowInfo& w) { return w.id == window || x().isInside(window, w.id); }, 0ms)
                .has_value();
        });
    };
    // The point in the middle of the right screen now.
    ASSERT_TRUE(under({1920, 400})) << "the vanishing point does not take the mouse on the right screen";
    // As a hand does: the point is taken once it shows itself hovered.
    x().movePointer({1920, 400});
    const auto hovered = [&](const QImage& s) { return image::changed(s, right, aroundThePoint) > 10; };
    ASSERT_TRUE(hovered(waitForScreen(hovered, 10s, "hovered"))) << "the vanishing point does not show the mouse over it";
    x().drag({1920, 400}, {1980, 350}, 12);
    screenshot("dragged");

    x().movePointer({700, 300});
    x().movePointer({640, 300});
    EXPECT_TRUE(overlayAt(0)) << "the overlay did not come back with the mouse";

    ASSERT_TRUE(nw.quit());
    const auto data = nw.storedDefaults().dataForKey("perspectiveOnePointData");
    const auto points = data ? unarchiveSetting<RulerPointList>(*data) : std::nullopt;
    ASSERT_TRUE(points && !points->empty() && points->front());
    EXPECT_NEAR(points->front()->position.x, 700, 1);
    EXPECT_NEAR(points->front()->position.y, 450, 1);
}

// The frame dragged by the mouse on its move tab from the left screen to the right one, the mouse
// left still where the drag ended: the overlay comes to the right screen at the release and shows
// the frame there. It stayed on the left screen, the frame out of sight, until the mouse moved
// again (the overlay's window took the drag, and the desktop's pointer then told nothing new).
class FrameOnTwoScreens : public GuidesOnTwoScreens, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameOnTwoScreens, DraggedByItsTabToTheOtherScreenShowsThereWithTheMouseLeftStill) {
    startTwoScreens(GetParam());
    if (HasFatalFailure() || IsSkipped()) return;
    x().paintDesktop(kDesktopColour);
    const QRect frame(340, 250, 600, 300);
    auto& nw = startOnTheLeftScreen([&](platform::UserDefaults& d) {
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", frame.x());
        d.setDouble("frameBoundsOriginY", frame.y());
        d.setDouble("frameBoundsWidth", frame.width());
        d.setDouble("frameBoundsHeight", frame.height());
    });
    if (HasFailure()) return;
    const auto leftEdgeShows = [](const QRect& f) {
        const QRect edge(f.left() - 2, f.top() + 40, 5, f.height() - 80);
        // Faint under a compositing manager: a thin line at part of the indicator colour's strength.
        return [edge](const QImage& s) { return image::ink(s, edge, kDesktopColour, 12) > 100; };
    };
    ASSERT_TRUE(leftEdgeShows(frame)(waitForScreen(leftEdgeShows(frame), 10s, "left"))) << "the frame does not show";

    // The move tab: the middle of the top edge, just above it.
    const QPoint tab(frame.center().x(), frame.top() - 4);
    const QPoint by(1280, 100);
    x().drag(tab, tab + by, 20);
    ASSERT_TRUE(overlayAt(1280)) << "the overlay stayed on the left screen after the drag ended on the right one";
    const QRect moved = frame.translated(by);
    EXPECT_TRUE(leftEdgeShows(moved)(waitForScreen(leftEdgeShows(moved), 10s, "right")))
        << "the frame does not show on the right screen";

    ASSERT_TRUE(nw.quit());
    auto& stored = nw.storedDefaults();
    EXPECT_NEAR(stored.doubleForKey("frameBoundsOriginX"), moved.x(), 2);
    EXPECT_NEAR(stored.doubleForKey("frameBoundsOriginY"), moved.y(), 2);
}

// The frame on the right screen when that monitor is unplugged, the mouse on the left one: it comes
// centred onto the main screen with its size, shows there at once, and stays there (stored so)
// when the monitor is plugged in again.
TEST_P(FrameOnTwoScreens, OnAMonitorUnpluggedComesCentredOntoTheMainScreenAndStaysThere) {
    startTwoScreens(GetParam());
    if (HasFatalFailure() || IsSkipped()) return;
    x().paintDesktop(kDesktopColour);
    auto& nw = startOnTheLeftScreen([&](platform::UserDefaults& d) {
        d.setBool("frameEnabled", true);
        d.setDouble("frameBoundsOriginX", 1620);
        d.setDouble("frameBoundsOriginY", 250);
        d.setDouble("frameBoundsWidth", 600);
        d.setDouble("frameBoundsHeight", 300);
        d.setInteger("frameActiveDisplayID", 2);  // the right screen's
    });
    if (HasFailure()) return;
    ASSERT_TRUE(xrandr({"--delmonitor", "RIGHT"}));
    const QRect centred(340, 250, 600, 300);
    const auto leftEdgeShows = [&](const QImage& s) {
        return image::ink(s, QRect(centred.left() - 2, centred.top() + 40, 5, centred.height() - 80), kDesktopColour, 12) > 100;
    };
    EXPECT_TRUE(leftEdgeShows(waitForScreen(leftEdgeShows, 10s, "unplugged")))
        << "the frame does not show centred on the left screen";
    ASSERT_TRUE(xrandr({"--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none"}));
    EXPECT_TRUE(waitUntilIdle());

    ASSERT_TRUE(nw.quit());
    auto& stored = nw.storedDefaults();
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginX"), centred.x());
    EXPECT_EQ(stored.doubleForKey("frameBoundsOriginY"), centred.y());
    EXPECT_EQ(stored.doubleForKey("frameBoundsWidth"), centred.width());
    EXPECT_EQ(stored.integerForKey("frameActiveDisplayID"), 1) << "the frame's display is not the one left";
}

INSTANTIATE_TEST_SUITE_P(Desktop, FrameOnTwoScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e
