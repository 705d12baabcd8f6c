// Placement rules of the panel on a 1440 x 900 screen whose visible frame is (0, 0, 1440, 875).
#include <gtest/gtest.h>

#include "panel/main/PanelGeometry.h"

namespace nw {
namespace {

using namespace panel_geometry;
using platform::Point;
using platform::Rect;

// y grows upward: the bottom edge is y 0, and the 25 points the visible frame lacks are at the top
// of the screen.
const Rect kVisible{0, 0, 1440, 875};
const Rect kFull{0, 0, 1440, 900};

// Size is limited before position: a height of 900 becomes 875 and then only y 0 fits. A frame
// that fits keeps its size and just moves, as with 875 - 500 = 375 at the top and 1440 - 254 =
// 1186 at the right.
TEST(PanelGeometry, ClampFrameMovesAndShrinksIntoTheVisibleFrame) {
    struct Case {
        const char* name;
        Rect in, out;
    } cases[] = {
        {"inside stays", {100, 100, 240, 500}, {100, 100, 240, 500}},
        {"left of the screen", {-50, 100, 240, 500}, {0, 100, 240, 500}},
        {"above the top", {100, 600, 240, 500}, {100, 375, 240, 500}},
        {"taller than the screen", {100, -20, 240, 900}, {100, 0, 240, 875}},
        {"right edge", {1300, 10, 254, 100}, {1186, 10, 254, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(clampFrame(c.in, kVisible), c.out) << c.name;
}

// The bar is 5 by 40 and stands 10 points in from its side. The window is the bar grown by 20 on
// each side, 45 by 80, and then cut to the full frame, not the visible one: at the right it would
// run from 1405 to 1450 and loses 10, while its top at 895 may stay above the visible 875. At the
// bottom, 80.3 becomes 81, because 80 would put the bar below the visible frame.
TEST(PanelGeometry, NotchGeometryPerSideAndAlignment) {
    struct Case {
        const char* name;
        Rect visible;
        PanelState side;
        DockAlignment alignment;
        Rect bar, window;
    } cases[] = {
        {"right, top: window clipped at the screen edge", kVisible, PanelState::dockedRight, DockAlignment::top,
         {1425, 835, 5, 40}, {1405, 815, 35, 80}},
        {"left, centre: 417.5 rounds away from zero", kVisible, PanelState::dockedLeft, DockAlignment::center,
         {10, 418, 5, 40}, {0, 398, 35, 80}},
        {"bottom rounds up", {0, 80.3, 1440, 794.7}, PanelState::dockedRight, DockAlignment::bottom,
         {1425, 81, 5, 40}, {1405, 61, 35, 80}},
        {"floating counts as the right side", kVisible, PanelState::floating, DockAlignment::top,
         {1425, 835, 5, 40}, {1405, 815, 35, 80}},
    };
    for (const auto& c : cases) {
        const auto g = notchGeometry(c.visible, kFull, c.side, c.alignment);
        // The result is optional, so this must stop the test before the lines below dereference
        // it.
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->bar, c.bar) << c.name;
        EXPECT_EQ(g->window, c.window) << c.name;
    }
}

TEST(PanelGeometry, NotchNeedsRoomOnTheScreen) {
    NotchRejection why{};
    // The inset of 10 and the bar's 5 need 15 points of width, so 14 is refused; the second call
    // fails on height, 39 against the bar's 40.
    EXPECT_FALSE(notchGeometry({0, 0, 14, 875}, kFull, PanelState::dockedLeft, DockAlignment::center, &why));
    EXPECT_EQ(why, NotchRejection::unusableScreen);
    EXPECT_FALSE(notchGeometry({0, 0, 1440, 39}, kFull, PanelState::dockedLeft, DockAlignment::center, &why));
    EXPECT_EQ(why, NotchRejection::unusableScreen);
    // A visible frame beyond the full frame leaves a window that cannot hold the bar.
    NotchGeometry rejected{};
    // The bar lands at 2100 - 15 = 2085 and its window from 2065 on, wholly outside a full frame
    // that ends at 1440, so the cut leaves nothing.
    EXPECT_FALSE(notchGeometry({2000, 0, 100, 875}, kFull, PanelState::dockedRight, DockAlignment::center, &why,
                               &rejected));
    EXPECT_EQ(why, NotchRejection::unusableWindow);
    // What the log names: the bar that was placed and the window that could not hold it.
    EXPECT_EQ(rejected.bar, Rect(2085, 418, 5, 40));
    // The rejected geometry is filled in although the call returns nothing, and an empty cut is
    // reported as the null rectangle.
    EXPECT_TRUE(rejected.window.isNull());
}

// Here the uncut 45 by 80 window starts at the screen edge, so the bar sits 20 points in rather
// than 10. Vertically it is centred in the full height: (900 - 80) / 2 = 410.
TEST(PanelGeometry, FallbackNotchSitsAtTheLeftEdgeOfTheFullFrame) {
    const auto g = fallbackNotchGeometry(kFull);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->window, Rect(0, 410, 45, 80));
    EXPECT_EQ(g->bar, Rect(20, 430, 5, 40));
    EXPECT_FALSE(fallbackNotchGeometry({0, 0, 0, 900}));
}

TEST(PanelGeometry, IntegralRectInsideRoundsInward) {
    // The lower edges round up and the upper edges round down: x runs from 0.5 to 10.5 and becomes
    // 1 to 10, width 9.
    EXPECT_EQ(integralRectInside({0.5, 1.2, 10.0, 3.3}), Rect(1, 2, 9, 2));
    // Rounding inward can cross the edges over, here 1 against 0 from 0.8; the size then stops at
    // 0 instead of going negative.
    EXPECT_EQ(integralRectInside({0.6, 0.6, 0.2, 0.2}), Rect(1, 1, 0, 0));
    EXPECT_TRUE(integralRectInside(Rect::null()).isNull());
}

// Arming is state that the caller passes in and takes back on every move. A drag that starts near
// an edge shows nothing until the panel has once been clear of both edges; after that, coming near
// an edge shows the indicator and leaves it armed.
TEST(PanelGeometry, FloatingDragShowsTheIndicatorNearAnEdgeOnlyWhenArmed) {
    struct Case {
        const char* name;
        double x;
        bool armed;
        std::optional<PanelState> side;
        bool armedAfter;
    } cases[] = {
        {"x 70 is in the left zone", 70, true, PanelState::dockedLeft, true},
        {"right edge 1365 is in the right zone", 1125, true, PanelState::dockedRight, true},
        {"x 600 is clear", 600, true, std::nullopt, true},
        {"not armed near the edge stays dark", 40, false, std::nullopt, false},
        {"not armed, clear of both edges: armed", 600, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        // The right side is judged by the panel's right edge, not its x: 1125 + 240 = 1365 is 75
        // points short of 1440.
        const auto out = floatingDrag({c.x, 300, 240, 500}, kVisible, c.armed);
        EXPECT_EQ(out.indicatorSide, c.side) << c.name;
        EXPECT_EQ(out.armed, c.armedAfter) << c.name;
    }
    EXPECT_EQ(indicatorFrame(PanelState::dockedLeft, kVisible), Rect(0, 0, 5, 875));
    EXPECT_EQ(indicatorFrame(PanelState::dockedRight, kVisible), Rect(1435, 0, 5, 875));
}

TEST(PanelGeometry, DockedDragSnapsBackWithin40Points) {
    // Only the horizontal distance from the docked x counts: 1440 - 240 = 1200 is 35 points from
    // 1165, and the y of 100 is replaced by the docked 0. At 1159 the distance is 41 and the panel
    // comes loose.
    EXPECT_EQ(dockedDragSnap(PanelState::dockedRight, {1165, 100, 240, 875}, kVisible, 240), Rect(1200, 0, 240, 875));
    EXPECT_FALSE(dockedDragSnap(PanelState::dockedRight, {1159, 100, 240, 875}, kVisible, 240));
    // With the scroll gutter the docked x is 1186 and the same distance applies to it.
    EXPECT_EQ(dockedDragSnap(PanelState::dockedRight, {1146, 0, 254, 875}, kVisible, 254), Rect(1186, 0, 254, 875));
    // The limit is inclusive: 1146 is exactly 40 points from 1186 and snaps, 1145 is 41 away and
    // does not.
    EXPECT_FALSE(dockedDragSnap(PanelState::dockedRight, {1145, 0, 254, 875}, kVisible, 254));
    EXPECT_EQ(dockedDragSnap(PanelState::dockedLeft, {40, 0, 240, 875}, kVisible, 240), Rect(0, 0, 240, 875));
}

TEST(PanelGeometry, DetachedWindowGoesBesideThePanel) {
    const platform::Size size{240, 300};
    // The gap is 12 points and the right side is tried first: 100 + 240 + 12 = 352. With its top
    // at 875, a window 300 tall starts at y 575.
    EXPECT_EQ(detachedWindowOrigin({100, 500, 240, 375}, kVisible, size), Point(352, 575));
    // On the right the window would start at 1452, off the screen, so it goes to the left: 1200 -
    // 12 - 240 = 948.
    EXPECT_EQ(detachedWindowOrigin({1200, 0, 240, 875}, kVisible, size), Point(948, 575));
    EXPECT_EQ(detachedWindowOrigin({0, 700, 240, 175}, kVisible, size), Point(252, 575));
}

TEST(PanelGeometry, DetachedWindowClampAndFit) {
    EXPECT_EQ(clampedWindowOrigin({1300, -100, 240, 300}, kVisible), Point(1200, 0));
    // No value means that the window already fits and needs no move, not that the call failed.
    EXPECT_FALSE(clampedWindowOrigin({100, 100, 240, 300}, kVisible));
    // Larger than the visible frame: aligned to its left and bottom edges.
    EXPECT_EQ(clampedWindowOrigin({-10, -10, 2000, 1000}, kVisible), Point(0, 0));
    // A difference of 0.4 points is too small to resize for and gives no value. A real change
    // keeps the top edge: 100 + 300 = 400, and 400 - 340 = 60.
    EXPECT_FALSE(fittedToHeight({0, 0, 240, 300}, 300.4));
    EXPECT_EQ(fittedToHeight({10, 100, 240, 300}, 340), Rect(10, 60, 240, 340));
}

TEST(PanelGeometry, SizingKeepsTheTopEdgeAndCapsAtTheScreen) {
    EXPECT_EQ(floatingFrameForContent({100, 100, 240, 500}, 420, 240, kVisible), Rect(100, 180, 240, 420));
    // Content of 900 is capped at 875. Keeping the top at 600 would put y at -275, so staying on
    // the screen wins over the top edge and y becomes 0.
    EXPECT_EQ(floatingFrameForContent({100, 100, 240, 500}, 900, 254, kVisible), Rect(100, 0, 254, 875));
    EXPECT_TRUE(needsScrollGutter(900, kVisible));
    // Content up to a fraction of a point over the visible height still counts as fitting, and so
    // does a height of 0.
    EXPECT_FALSE(needsScrollGutter(875.4, kVisible));
    EXPECT_FALSE(needsScrollGutter(0, kVisible));
    // The top edge stays at 800, so the 44 point strip starts at 756.
    EXPECT_EQ(minimizedFrame({100, 300, 240, 500}, kVisible), Rect(100, 756, 240, 44));
    EXPECT_EQ(dockedFrame(PanelState::dockedRight, kVisible, 254), Rect(1186, 0, 254, 875));
}

// The panel at (600, 200, 240, 500) and another window's part: the room the panel grows into.
TEST(PanelGeometry, TheRoomToGrowEndsAtAPartAboveOrBelowThePanelsColumn) {
    // The panel's column runs from x 600 to 840 and the panel from y 200 to 700. A part limits the
    // room only if it overlaps that column and reaches past just one of the panel's ends: the
    // plate from 600 to 775 passes the top, so the room ends at 600, and the one from 100 to 275
    // passes the bottom, so it starts at 275. A part within the panel's height, or past both ends,
    // changes nothing.
    const Rect panel{600, 200, 240, 500};
    struct Case {
        const char* name;
        Rect other, room;
    } cases[] = {
        {"a row along the top across the column", {400, 824, 772, 50}, {0, 0, 1440, 824}},
        {"a row along the bottom", {400, 1, 772, 50}, {0, 51, 1440, 824}},
        {"beside the column", {100, 824, 480, 50}, kVisible},
        {"touching the column's edge", {840, 824, 300, 50}, kVisible},
        {"over the panel's top strip", {500, 650, 772, 50}, kVisible},
        {"over the panel's middle", {500, 400, 772, 50}, kVisible},
        {"over all of the panel", {500, 100, 772, 700}, kVisible},
        {"a plate reaching over the panel's bottom edge", {500, 100, 401, 175}, {0, 275, 1440, 600}},
        {"a plate reaching over the panel's top edge", {500, 600, 401, 175}, {0, 0, 1440, 600}},
        {"above the screen's top", {400, 900, 772, 50}, kVisible},
        {"empty", {600, 800, 0, 0}, kVisible},
    };
    for (const auto& c : cases) EXPECT_EQ(roomClearOf(kVisible, panel, c.other), c.room) << c.name;
    // Fitted into that room, a panel taller than it keeps its top below the row and scrolls.
    const Rect room = roomClearOf(kVisible, panel, {400, 824, 772, 50});
    // The height is capped at the room's 824; a top at 700 would then put y at -124, so the panel
    // moves up to y 0 and ends right below the row.
    EXPECT_EQ(floatingFrameForContent(panel, 900, 254, room), Rect(600, 0, 254, 824));
    // Content of 850 would fit the visible 875 but not this room, so the gutter must be decided
    // with the same room as the frame.
    EXPECT_TRUE(needsScrollGutter(850, room));
}

}  // namespace
}  // namespace nw
