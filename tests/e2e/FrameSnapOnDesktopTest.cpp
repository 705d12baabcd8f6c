// "Snap" on a real desktop: with two windows of another program under a window manager, the
// panel's Snap tile fits the frame to the front one, decoration included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "e2e/support/DesktopTest.h"

namespace nw::e2e {
namespace {

constexpr QRgb kBackWindow = qRgb(0x99, 0x33, 0x33);
constexpr QRgb kFrontWindow = qRgb(0x33, 0x66, 0x99);

// The panel clear of the other program's windows, with the frame shown (which opens the grids
// section with its Fill, Snap and Draw tiles).
NibwiseOptions withFrameShownAndPanelRight() {
    return withDefaults([](platform::UserDefaults& d) {
        d.setBool("powerEnabled", true);
        d.setBool("frameEnabled", true);
        d.setBool("gridEnabled", true);
        d.setDouble("frameBoundsOriginX", 40);
        d.setDouble("frameBoundsOriginY", 40);
        d.setDouble("frameBoundsWidth", 200);
        d.setDouble("frameBoundsHeight", 150);
        d.setDouble("v4PanelPositionX", 1000);
        d.setDouble("v4PanelPositionY", 20);
    });
}

struct Run {
    int left = 0;
    int width = 0;
    QRgb colour = 0;
};

// The runs of one colour (within a step of 3 per channel) at least `minWidth` wide on row y of
// `area`.
std::vector<Run> colourRuns(const QImage& shot, const QRect& area, int y, int minWidth) {
    std::vector<Run> runs;
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
               std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    int x = area.left();
    while (x <= area.right()) {
        const QRgb c = shot.pixel(x, y);
        int end = x + 1;
        while (end <= area.right() && near(shot.pixel(end, y), c)) ++end;
        if (end - x >= minWidth) runs.push_back({x, end - x, c});
        x = end;
    }
    return runs;
}

// The centre of the middle of the frame row's three tiles (Fill, Snap, Draw), found in the laid-out
// panel: the first row from the top that crosses exactly three equally wide runs of one colour
// that nothing else on the row has, evenly spaced, in the right part of the panel (the row's label
// is on the left). The rows above have one wide header bar, or five or six tiles, or tiles of two
// colours (the selected ones).
std::optional<QPoint> snapTileCentre(const QImage& shot, const QRect& panel) {
    const QRect inside = panel.adjusted(8, 40, -8, -8);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto runs = colourRuns(shot, inside, y, 24);
        std::vector<Run> tiles;
        for (const auto& r : runs) {
            int sameColour = 0;
            for (const auto& o : runs) sameColour += o.colour == r.colour;
            if (sameColour == 3 && r.left > inside.left() + inside.width() / 5) tiles.push_back(r);
        }
        if (tiles.size() != 3) continue;
        const int gap1 = tiles[1].left - (tiles[0].left + tiles[0].width);
        const int gap2 = tiles[2].left - (tiles[1].left + tiles[1].width);
        const bool evenly = std::abs(tiles[0].width - tiles[1].width) <= 2 && std::abs(tiles[1].width - tiles[2].width) <= 2 &&
                            std::abs(gap1 - gap2) <= 2 && gap1 > 0;
        if (!evenly) continue;
        // The tile's height: the rows below that still cross the middle tile's colour there.
        int bottom = y;
        while (bottom + 1 <= inside.bottom() && shot.pixel(tiles[1].left + 2, bottom + 1) == tiles[1].colour) ++bottom;
        return QPoint(tiles[1].left + tiles[1].width / 2, (y + bottom) / 2);
    }
    return std::nullopt;
}

// The window's rectangle on the screen with the window manager's decoration.
QRect decorated(XClient& x, XWindowId window) {
    const QRect client = x.geometry(window);
    const auto extents = x.cardinals(window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    if (extents.size() != 4) return client;
    return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

class FrameSnap : public DesktopTest {
protected:
    // The Snap tile of the shown panel (none when the panel shows no such row).
    std::optional<QPoint> snapTile(const QRect& panel, std::chrono::milliseconds timeout = 10s) {
        std::optional<QPoint> snap;
        waitForScreen([&](const QImage& s) { return (snap = snapTileCentre(s, panel)).has_value(); }, timeout, "panel");
        return snap;
    }
    // Waits until the program has saved the frame `expected` (it saves its defaults shortly after
    // a change), read from its files while it runs.
    bool waitForStoredFrame(NibwiseProcess& nw, const QRect& expected) {
        return x().waitUntil([&] {
            auto& stored = nw.storedDefaults();
            return stored.doubleForKey("frameBoundsOriginX") == expected.x() &&
                   stored.doubleForKey("frameBoundsOriginY") == expected.y() &&
                   stored.doubleForKey("frameBoundsWidth") == expected.width() &&
                   stored.doubleForKey("frameBoundsHeight") == expected.height();
        });
    }
    // The frame the program stored when it quit.
    void expectStoredFrame(NibwiseProcess& nw, const QRect& expected) {
        ASSERT_TRUE(nw.quit());
        auto& stored = nw.storedDefaults();
        EXPECT_EQ(stored.doubleForKey("frameBoundsOriginX"), expected.x());
        EXPECT_EQ(stored.doubleForKey("frameBoundsOriginY"), expected.y());
        EXPECT_EQ(stored.doubleForKey("frameBoundsWidth"), expected.width());
        EXPECT_EQ(stored.doubleForKey("frameBoundsHeight"), expected.height());
    }
};

TEST_F(FrameSnap, FitsTheFrameToTheFrontWindowOfTheActiveProgram) {
    startDesktop({.compositor = false});
    auto& back = startOtherProgram("Sketch", kBackWindow, QRect(60, 80, 420, 300));
    auto& front = startOtherProgram("Sketch", kFrontWindow, QRect(250, 260, 520, 380));
    ASSERT_TRUE(back.started() && front.started());
    auto& nw = startNibwise(withFrameShownAndPanelRight());
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();

    const auto snap = snapTile(panel->geometry);
    ASSERT_TRUE(snap) << "no row of three tiles (Fill, Snap, Draw) in the panel";

    // The user works in the program's front window (the panel, shown at the start, lets it be).
    x().activate(front.window());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == front.window(); }));
    // The program has done what the change of the active window set going, and the window
    // manager has handled whatever the program asked of it: the front window is still active.
    EXPECT_TRUE(waitUntilIdle());
    EXPECT_TRUE(x().roundTripWithWindowManager());
    ASSERT_EQ(x().activeWindow(), front.window());
    const QRect expected = decorated(x(), front.window());
    ASSERT_FALSE(expected.intersects(panel->geometry)) << "the panel is under the program's window";

    x().click(*snap);
    // The frame is drawn at its new place (look at the picture): the stored frame says where.
    EXPECT_TRUE(waitForStoredFrame(nw, expected)) << "the frame was not snapped (or not saved)";
    screenshot("snapped");  // drawn before it was saved

    expectStoredFrame(nw, expected);
}

// A program whose window names no process (xlogo, as many X programs): Snap still fits the frame
// to it, the window manager's active window.
TEST_F(FrameSnap, FitsTheFrameToAnActiveWindowThatNamesNoProcess) {
    const std::string xlogo = findProgram("xlogo");
    if (xlogo.empty()) GTEST_SKIP() << "xlogo is not installed";
    startDesktop({.compositor = false});
    ChildProcess logo({{xlogo, "-geometry", "420x300+250+260"}, session().environment(),
                       (session().folder() / "xlogo.log").string()});
    // Its window: the one client of the window manager's list so far.
    XWindowId window = 0;
    ASSERT_TRUE(x().waitUntil([&] {
        const auto clients = x().clientStacking();
        window = clients.empty() ? 0 : clients.back();
        return window != 0 && x().isViewable(window);
    }));
    ASSERT_TRUE(x().cardinals(window, "_NET_WM_PID").empty()) << "xlogo names its process here";
    auto& nw = startNibwise(withFrameShownAndPanelRight());
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    const auto snap = snapTile(panel->geometry);
    ASSERT_TRUE(snap) << "no row of three tiles (Fill, Snap, Draw) in the panel";

    x().activate(window);
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == window; }));
    const QRect expected = decorated(x(), window);
    ASSERT_FALSE(expected.intersects(panel->geometry)) << "the panel is under the program's window";
    x().click(*snap);
    EXPECT_TRUE(waitForStoredFrame(nw, expected)) << "the frame was not snapped (or not saved)";
    screenshot("snapped");  // drawn before it was saved

    expectStoredFrame(nw, expected);
}

// Without a window manager nobody tells where windows are: the program says so and Snap does
// nothing (its tile is disabled, its tip says why).
TEST_F(FrameSnap, WithoutAWindowManagerSnapIsOffAndSaysWhy) {
    startDesktop({.windowManager = false, .compositor = false});
    auto& other = startOtherProgram("Sketch", kFrontWindow, QRect(250, 260, 520, 380));
    ASSERT_TRUE(other.started());
    auto& nw = startNibwise(withFrameShownAndPanelRight());
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();
    EXPECT_TRUE(nw.waitForLog("[WindowList] Kein Fenstermanager")) << nw.log();
    EXPECT_FALSE(nw.logContains("[WindowList] Fensterliste vom Fenstermanager"));
    if (const auto snap = snapTile(panel->geometry, 5s)) x().click(*snap);
    // The click handled and whatever it set going done: the frame stays where it was.
    EXPECT_TRUE(x().roundTripWith(panel->id));
    EXPECT_TRUE(waitUntilIdle());
    expectStoredFrame(nw, QRect(40, 40, 200, 150));  // where it was
}

}  // namespace
}  // namespace nw::e2e
