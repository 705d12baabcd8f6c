// The full-screen overlay on a real desktop: see-through, above the applications, click-through,
// with and without a compositing manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

// The power on and a grid over the frame: guide lines across the windows below the overlay.
NibwiseOptions withGrid() {
    return withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setBool("gridEnabled", true);
        d.setDouble("gridOpacity", 1.0);
    });
}

constexpr QRgb kOtherColour = qRgb(0x33, 0x99, 0x33);

class OverlayOnDesktop : public DesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OverlayOnDesktop, IsSeeThroughFromItsFirstShowingWithGuidesOverOtherPrograms) {
    startDesktop({.compositor = GetParam()});
    auto& other = startOtherProgram("Drawing", kOtherColour, QRect(40, 150, 400, 300));
    auto& nw = startNibwise(withGrid());
    // A drawn window (an input-only one of the screen's size, which has no depth, is not the
    // overlay; under load it may be found first).
    const auto overlay = nw.waitForWindow(
        [&](const XWindowInfo& w) { return w.geometry.size() == x().screenSize() && w.depth != 0; });
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->depth, 32);

    const QRect inside = x().geometry(other.window()).adjusted(10, 10, -10, -10);
    const QImage shot = waitForScreen([&](const QImage& s) {
        return image::share(s, inside, kOtherColour) > 0.5 && image::ink(s, inside, kOtherColour) > 200;
    });
    EXPECT_GT(image::share(shot, inside, kOtherColour), 0.5) << "the other program's window is hidden";
    EXPECT_GT(image::ink(shot, inside, kOtherColour), 200) << "no guides drawn over the other program";
    const QRect desktop(900, 500, 300, 250);
    EXPECT_GT(image::share(shot, desktop, kDesktopColour), 0.5) << "the desktop is hidden";

    // Clicks go through the overlay (and whatever frame a window manager gives it) to the program.
    EXPECT_TRUE(x().isInside(x().windowUnderPoint(inside.center()), other.window()));
    x().click(inside.center());
    EXPECT_TRUE(x().waitUntil([&] { return other.clickCount() == 1; }, 5s)) << "the overlay took the click";
}

INSTANTIATE_TEST_SUITE_P(Desktop, OverlayOnDesktop, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

}  // namespace
}  // namespace nw::e2e

namespace nw::e2e {
namespace {

using OverlayStacking = DesktopTest;

TEST_F(OverlayStacking, StaysAboveAProgramTheWindowManagerRaises) {
    startDesktop();
    auto& nw = startNibwise(withGrid());
    const auto overlay = nw.waitForWindow(
        [&](const XWindowInfo& w) { return w.geometry.size() == x().screenSize() && w.depth != 0; });
    ASSERT_TRUE(overlay);
    // The window manager notes the keep-above state a moment after it maps the window.
    EXPECT_TRUE(x().waitUntil([&] { return x().hasNetState(overlay->id, "_NET_WM_STATE_ABOVE"); }));

    // The drawing program comes later and is activated over everything in its layer.
    auto& other = startOtherProgram("Drawing", kOtherColour, QRect(150, 180, 400, 300));
    x().activate(other.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }));
    EXPECT_TRUE(x().waitUntil([&] { return x().isAbove(overlay->id, other.window()); }));

    const QRect inside = x().geometry(other.window()).adjusted(10, 10, -10, -10);
    // The compositing manager fades a window in: its colour is its own once the fade is over.
    const QImage shot = waitForScreen([&](const QImage& s) {
        return image::ink(s, inside, kOtherColour) > 200 && image::share(s, inside, kOtherColour) > 0.5;
    });
    EXPECT_GT(image::ink(shot, inside, kOtherColour), 200) << "the guides went under the drawing program";
    EXPECT_GT(image::share(shot, inside, kOtherColour), 0.5);
}

}  // namespace
}  // namespace nw::e2e

namespace nw::e2e {
namespace {

using OverlayAtRest = DesktopTest;

// Without a compositing manager the see-through windows are reshaped after they draw; at rest
// nothing draws, so nothing is reshaped and the program uses no processor time.
TEST_F(OverlayAtRest, UsesNoProcessorTimeWithTheGuidesPanelAndPreferencesShown) {
    startDesktop({.compositor = false});
    auto& nw = startNibwise(withGrid());
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel);
    waitForScreen([&](const QImage& s) { return image::spread(s, panel->geometry) > 60; });
    x().click(panel->geometry.topLeft() + QPoint(175, 22));  // the header's gear: preferences
    const auto prefs = nw.waitForWindowOfClass("V4PrefsWindow");
    ASSERT_TRUE(prefs);
    x().movePointer(QPoint(5, 795));
    EXPECT_TRUE(waitUntilIdle()) << "the program never came to rest";  // what the clicks set going is done

    const auto [used, wall] = cpuUseAtRest(10s);
    EXPECT_LE(used, 0.01 * wall) << used << " s of processor time in " << wall << " s at rest";
    EXPECT_TRUE(x().isViewable(prefs->id)) << x().geometry(prefs->id).x() << "," << x().geometry(prefs->id).y();
}

}  // namespace
}  // namespace nw::e2e

namespace nw::e2e {
namespace {

constexpr QRgb kCanvasGrey = qRgb(0x80, 0x80, 0x80);

using image::bluePixels;

// The pen's window puts what its views draw again itself (with a compositing manager blended,
// without one cut to what it put). A slow stroke over another program: the smoothing visual
// follows the pen along the stroke and nowhere else, and once the stroke ended none of it stays,
// at no place it was drawn; without a compositing manager the other program shows there again
// pixel for pixel (no older drawing and no black of an outdated cut).
class SmoothingVisualOnDesktop : public DesktopTest {
protected:
    void followsASlowStrokeAndLeavesNothingBehind(bool compositor) {
        startDesktop({.compositor = compositor});
        auto& canvas = startOtherProgram("Canvas", kCanvasGrey, QRect(100, 100, 800, 500));
        const std::string trigger = (session().folder() / "pen-stroke").string();
        NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
            d.setBool("powerEnabled", true);
            d.setDouble("v4PanelPositionX", 1000);
            d.setDouble("v4PanelPositionY", 20);
            writeTwoPositionFilters(d);
        });
        // 40 reports at 10 a second: a stroke of four seconds from left to right.
        options.arguments = {"--input=simulated:rate=10,stroke=200,300,800,300," + trigger};
        auto& nw = startNibwise(options);
        ASSERT_TRUE(nw.waitForWindow(
            [&](const XWindowInfo& w) { return w.geometry.size() == x().screenSize() && w.depth == 32; }));
        const QRect area = x().geometry(canvas.window());
        const QRect along(150, 260, 700, 80);  // the stroke and the visual's circles around it
        ASSERT_EQ(bluePixels(screenshot("before"), area), 0);
        const double canvasBefore = image::share(screenshot("canvas"), along, kCanvasGrey, 2);

        std::FILE* file = std::fopen(trigger.c_str(), "w");
        ASSERT_TRUE(file);
        std::fclose(file);
        // Seen twice at different places: it follows the pen.
        const QImage first = waitForScreen([&](const QImage& s) { return bluePixels(s, along) > 40; }, 10s, "drawing");
        ASSERT_GT(bluePixels(first, along), 40) << "no smoothing visual while the pen draws";
        const QRect firstBox = [&] {
            QRect box;
            for (int y = along.top(); y <= along.bottom(); ++y)
                for (int x = along.left(); x <= along.right(); ++x)
                    if (bluePixels(first, QRect(x, y, 1, 1))) box |= QRect(x, y, 1, 1);
            return box;
        }();
        const QImage later = waitForScreen(
            [&](const QImage& s) {
                return bluePixels(s, along) > 40 && bluePixels(s, firstBox) < bluePixels(first, firstBox) / 2;
            },
            10s, "later");
        EXPECT_LT(bluePixels(later, firstBox), bluePixels(first, firstBox) / 2) << "the visual stays where it was";
        EXPECT_EQ(bluePixels(first, area) - bluePixels(first, along), 0) << "the visual drawn away from the pen";
        EXPECT_EQ(bluePixels(later, area) - bluePixels(later, along), 0) << "the visual drawn away from the pen";

        ASSERT_TRUE(x().waitUntil([&] { return std::filesystem::exists(trigger + ".done"); }, 15s))
            << "the pen did not draw";
        const QImage after = waitForScreen(
            [&](const QImage& s) {
                return bluePixels(s, area) == 0 && image::share(s, along, kCanvasGrey, 2) >= canvasBefore;
            },
            10s, "after");
        EXPECT_EQ(bluePixels(after, area), 0) << "the smoothing visual stays after the stroke";
        if (!compositor) {
            EXPECT_GE(image::share(after, along, kCanvasGrey, 2), canvasBefore)
                << "the stroke's place shows something else than before it";
        }
    }
};

TEST_F(SmoothingVisualOnDesktop, FollowsASlowStrokeWithCompositorAndLeavesNothingBehind) {
    followsASlowStrokeAndLeavesNothingBehind(true);
}

TEST_F(SmoothingVisualOnDesktop, FollowsASlowStrokeWithoutCompositorAndLeavesNothingBehind) {
    followsASlowStrokeAndLeavesNothingBehind(false);
}

// Without a compositing manager the pen's window is cut to what it shows, less what the program's
// own windows cover. A slow stroke over another program that passes under the panel: the cut
// follows the smoothing visual along the stroke, never reaches onto what the panel shows, and
// once the stroke ended it shrinks back to nothing over the other program, which shows there
// again pixel for pixel.
TEST_F(SmoothingVisualOnDesktop, ItsCutFollowsAStrokeUnderThePanelAndShrinksBackWithoutCompositor) {
    startDesktop({.compositor = false});
    auto& canvas = startOtherProgram("Canvas", kCanvasGrey, QRect(100, 100, 1100, 500));
    const std::string trigger = (session().folder() / "pen-stroke").string();
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setDouble("v4PanelPositionX", 700);
        d.setDouble("v4PanelPositionY", 20);
        writeTwoPositionFilters(d);
    });
    // 40 reports at 10 a second, from left to right, under the panel and past it.
    const QPoint from(200, 500), to(1150, 500);
    options.arguments = {"--input=simulated:rate=10,stroke=" + std::to_string(from.x()) + "," + std::to_string(from.y()) +
                         "," + std::to_string(to.x()) + "," + std::to_string(to.y()) + "," + trigger};
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    const auto pen = nw.waitForWindow(
        [&](const XWindowInfo& w) { return w.geometry.size() == x().screenSize() && w.depth == 32; });
    ASSERT_TRUE(panel && pen);
    waitForScreen([&](const QImage& s) { return image::spread(s, panel->geometry) > 60; });
    EXPECT_TRUE(waitUntilIdle());
    const QRegion panelShows = x().shape(panel->id, XClient::ShapeKind::bounding);
    const QRect stroke(from, QSize(to.x() - from.x(), 1));
    ASSERT_TRUE(panelShows.intersects(stroke)) << "the stroke does not pass under the panel";
    const QRect area = x().geometry(canvas.window());
    const QRect along(150, 460, 1050, 80);  // the stroke and the visual's circles around it
    const double canvasBefore = image::share(screenshot("canvas"), along, kCanvasGrey, 2);

    std::FILE* file = std::fopen(trigger.c_str(), "w");
    ASSERT_TRUE(file);
    std::fclose(file);
    // The pen's cut, read while the stroke goes on.
    int looks = 0, showing = 0, onPanel = 0;
    QRect reached;
    const bool drawn = x().waitUntil(
        [&] {
            const QRegion cut = x().shape(pen->id, XClient::ShapeKind::bounding) & along;
            ++looks;
            if (!cut.isEmpty()) {
                ++showing;
                reached |= cut.boundingRect();
            }
            onPanel += cut.intersects(panelShows);
            return std::filesystem::exists(trigger + ".done");
        },
        15s);
    ASSERT_TRUE(drawn) << "the pen did not draw";
    EXPECT_GE(showing, looks / 3) << "the cut showed the visual in " << showing << " of " << looks << " looks";
    EXPECT_LT(reached.left(), from.x() + 100) << "the cut did not follow the stroke from its start";
    EXPECT_GT(reached.right(), to.x() - 100) << "the cut did not follow the stroke to its end";
    EXPECT_EQ(onPanel, 0) << "the cut reached onto the panel in " << onPanel << " of " << looks << " looks";

    EXPECT_TRUE(x().waitUntil([&] { return (x().shape(pen->id, XClient::ShapeKind::bounding) & area).isEmpty(); }, 10s))
        << "the cut keeps " << (x().shape(pen->id, XClient::ShapeKind::bounding) & area).rectCount()
        << " rectangles over the other program after the stroke";
    // (The panel has blue of its own.)
    const auto visual = [&](const QImage& s) { return bluePixels(s, area) - bluePixels(s, area & panel->geometry); };
    const QImage after = waitForScreen(
        [&](const QImage& s) { return visual(s) == 0 && image::share(s, along, kCanvasGrey, 2) >= canvasBefore; }, 10s,
        "after");
    EXPECT_EQ(visual(after), 0) << "the smoothing visual stays after the stroke";
    EXPECT_GE(image::share(after, along, kCanvasGrey, 2), canvasBefore) << "the stroke's place shows something else than before it";
}

// Without a compositing manager a stroke under the instant ruler draws its line along the stroke,
// and the tools' drawing changes at the press and the release only where the ruler is: the line
// shows while the pen draws, is gone after the stroke, and the start point's dot keeps showing in
// the screen's bottom left corner all the while.
using RulerOnDesktop = DesktopTest;

TEST_F(RulerOnDesktop, ItsLineFollowsAStrokeAndGoesWithItWithoutCompositor) {
    startDesktop({.compositor = false});
    startOtherProgram("Canvas", kCanvasGrey, QRect(100, 100, 1000, 500));
    const std::string trigger = (session().folder() / "pen-stroke").string();
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setDouble("v4PanelPositionX", 1300);
        d.setDouble("v4PanelPositionY", 20);
        d.setBool("rulersToggle", true);
        d.setInteger("rulersToolType", 0);  // the instant ruler
        d.setBool("perspectiveToggle", false);
    });
    // 40 reports at 10 a second: a stroke of four seconds from left to right.
    options.arguments = {"--input=simulated:rate=10,stroke=200,300,700,300," + trigger};
    auto& nw = startNibwise(options);
    ASSERT_TRUE(nw.waitForWindow(
        [&](const XWindowInfo& w) { return w.geometry.size() == x().screenSize() && w.depth == 32; }));
    const QRect beyond(800, 290, 280, 20);  // ahead of the stroke's end: the ruler's line alone
    const QPoint corner(0, x().screenSize().height() - 1);
    ASSERT_EQ(bluePixels(screenshot("before"), beyond), 0);
    waitForScreen([&](const QImage& s) { return bluePixels(s, QRect(corner, QSize(1, 1))) == 1; }, 10s, "dot");

    std::FILE* file = std::fopen(trigger.c_str(), "w");
    ASSERT_TRUE(file);
    std::fclose(file);
    const QImage drawing = waitForScreen([&](const QImage& s) { return bluePixels(s, beyond) > 100; }, 10s, "line");
    EXPECT_GT(bluePixels(drawing, beyond), 100) << "no ruler line along the stroke";
    EXPECT_EQ(bluePixels(drawing, QRect(corner, QSize(1, 1))), 1) << "the start point's dot went while the pen drew";

    ASSERT_TRUE(x().waitUntil([&] { return std::filesystem::exists(trigger + ".done"); }, 15s)) << "the pen did not draw";
    const QImage after = waitForScreen([&](const QImage& s) { return bluePixels(s, beyond) == 0; }, 10s, "after");
    EXPECT_EQ(bluePixels(after, beyond), 0) << "the ruler's line stays after the stroke";
    EXPECT_EQ(bluePixels(after, QRect(corner, QSize(1, 1))), 1) << "the start point's dot went";
}

}  // namespace
}  // namespace nw::e2e
