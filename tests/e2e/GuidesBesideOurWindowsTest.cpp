// The guides beside and under the program's own windows, read off the root window: the guides leave
// out only what those windows show, never the see-through rest of a window (the older bar's window
// beside its plate), nor for long what a window showed before it changed its size (the panel after
// a section closed), with and without a compositing manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "e2e/support/DesktopTest.h"
#include "settings/RulerPoint.h"
#include "settings/SettingsArchiving.h"

namespace nw::e2e {
namespace {

// A settled point at (x, y) of the overlay's coordinates: y up from the bottom of the screen.
std::shared_ptr<RulerPoint> lockedPoint(double x, double y) {
    auto p = std::make_shared<RulerPoint>();
    p->position = {x, y};
    p->state = RulerPoint::State::Locked;
    return p;
}

// Whether a guide's ink shows within `reach` pixels of `at`.
bool inkNear(const QImage& shot, QPoint at, int reach = 2) {
    return image::ink(shot, QRect(at - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1)), kDesktopColour, 24) > 0;
}

class GuidesBesideOurWindows : public DesktopTest, public ::testing::WithParamInterface<bool> {
protected:
    // The older bar at the top of the screen and the circular ruler's circle through its window,
    // the program at `scale` pixels a point.
    void arcBesideTheOlderBar(int scale);
};

// The older bar at the top of the screen and the circular ruler's circle through its window: where
// the bar's window draws nothing (around its plate), the arc shows as it does elsewhere.
void GuidesBesideOurWindows::arcBesideTheOlderBar(int scale) {
    startDesktop({.compositor = GetParam(), .screen = QSize(1920, 1080)});
    const QSize screen = x().screenSize();
    // The circle's centre below the bar's middle, its radius reaching into the bar's window (in
    // pixels; the program's points are `scale` pixels).
    const QPoint centre(screen.width() / 2, 330 * scale);
    const int radius = 230 * scale;
    NibwiseOptions options = withDefaults([&](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setBool("powerEnabled", true);
        d.setInteger("rulersToggle", 1);
        d.setInteger("rulersToolType", 4);  // circular
        // Overlay coordinates: points, y up from the screen's bottom.
        const double cx = double(centre.x()) / scale, cy = double(screen.height() - centre.y()) / scale,
                     r = double(radius) / scale;
        d.set("circularRulerPoints", archiveSetting(RulerPointList{lockedPoint(cx, cy), lockedPoint(cx, cy + r),
                                                                   lockedPoint(cx + r, cy)}));
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 20);
    });
    if (scale != 1) options.environment["QT_SCALE_FACTOR"] = std::to_string(scale);
    auto& nw = startNibwise(options);
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(bar && nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    // The points of the circle within the bar's window, more than 4 pixels from what it shows.
    const QRegion plate = GetParam() ? QRegion() : x().shape(bar->id, XClient::ShapeKind::bounding);
    std::vector<QPoint> beside, all;
    for (int step = 0; step < 3600; ++step) {
        const double a = step * 2 * std::numbers::pi / 3600;
        const QPoint p(centre.x() + int(std::lround(radius * std::cos(a))), centre.y() - int(std::lround(radius * std::sin(a))));
        if (!all.empty() && all.back() == p) continue;
        all.push_back(p);
        if (!bar->geometry.adjusted(2, 2, -2, -2).contains(p)) continue;
        if (!plate.isEmpty() && plate.intersects(QRect(p - QPoint(6, 6), QSize(13, 13)))) continue;
        if (GetParam() && QRect(bar->geometry.x(), bar->geometry.y() + 160 * scale, bar->geometry.width(), 70 * scale).contains(p))
            continue;
        beside.push_back(p);
    }
    ASSERT_GT(beside.size(), 40u) << "the circle does not pass through the bar's window beside its plate";
    const auto missing = [&](const QImage& s) {
        int n = 0;
        for (const QPoint& p : beside) n += !inkNear(s, p);
        return n;
    };
    // The circle shows elsewhere (it is drawn), and beside the plate too.
    const auto drawnAway = [&](const QImage& s) {
        int n = 0;
        for (const QPoint& p : all) n += !bar->geometry.contains(p) && inkNear(s, p);
        return n > int(all.size()) / 3;
    };
    const QImage shot = waitForScreen([&](const QImage& s) { return drawnAway(s) && missing(s) == 0; }, 15s, "arc");
    ASSERT_TRUE(drawnAway(shot)) << "the circular ruler does not show";
    EXPECT_EQ(missing(shot), 0) << "of " << beside.size() << " points of the arc beside the bar's plate";
}

TEST_P(GuidesBesideOurWindows, TheCircularRulersArcShowsBesideTheOlderBarsPlate) { arcBesideTheOlderBar(1); }

TEST_P(GuidesBesideOurWindows, TheCircularRulersArcShowsBesideTheOlderBarsPlateAtScale2) { arcBesideTheOlderBar(2); }

// The frame's left edge runs under the panel: a section of the panel opened (the panel grows
// downwards) and closed again, the edge shows right below the panel's bottom edge, where the
// panel's taller shape was (once left out of the guides until the panel's next change).
TEST_P(GuidesBesideOurWindows, AGuideShowsUnderThePanelAfterThePanelShrank) {
    startDesktop({.compositor = GetParam(), .screen = QSize(1440, 900)});
    const int column = 700;  // the frame's left edge
    auto& nw = startNibwise(withDefaults([&](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        // Overlay coordinates: y up from the screen's bottom; from 10 to 800 pixels down the screen.
        d.setDouble("frameBoundsOriginX", column);
        d.setDouble("frameBoundsOriginY", 100);
        d.setDouble("frameBoundsWidth", 400);
        d.setDouble("frameBoundsHeight", 790);
        d.setDouble("v4PanelPositionX", 600);
        d.setDouble("v4PanelPositionY", 700);
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    ASSERT_TRUE(panel->geometry.left() < column - 20 && panel->geometry.right() > column + 20)
        << "the panel is not over the frame's edge: " << panel->geometry.x() << "," << panel->geometry.y();
    // The rows of the edge between `top` and `bottom` without its ink.
    const auto gaps = [&](const QImage& s, int top, int bottom) {
        int n = 0;
        for (int y = top; y <= bottom; ++y) n += !inkNear(s, QPoint(column, y), 2);
        return n;
    };
    const int below = panel->geometry.bottom() + 4;
    const QImage start = waitForScreen([&](const QImage& s) { return gaps(s, below, 780) == 0; }, 15s, "start");
    ASSERT_EQ(gaps(start, below, 780), 0) << "the frame's edge does not show below the panel";
    // A section opened (the panel grows downwards) and closed again.
    const QPoint row = panel->geometry.topLeft() + QPoint(60, 142);
    x().click(row);
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).height() > panel->geometry.height() + 40; }))
        << "the panel did not grow";
    const QRect grown = x().settledGeometry(panel->id);
    waitUntilIdle();
    x().click(row);
    ASSERT_TRUE(x().waitUntil([&] { return x().geometry(panel->id).height() < grown.height() - 40; }))
        << "the panel did not shrink";
    const QRect shrunk = x().settledGeometry(panel->id);
    const int from = shrunk.bottom() + 4, to = grown.bottom() + 20;
    const QImage after = waitForScreen([&](const QImage& s) { return gaps(s, from, to) == 0; }, 10s, "shrunk");
    EXPECT_EQ(gaps(after, from, to), 0) << "rows of the frame's edge missing between " << from << " and " << to;
    // And it stays whole.
    waitUntilIdle(Idle::programAndServer);
    EXPECT_EQ(gaps(screenshot("settled"), from, to), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, GuidesBesideOurWindows, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Compositor" : "NoCompositor");
                         });

}  // namespace
}  // namespace nw::e2e
