#include "overlay/GridLattice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/AlgorithmState.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Rect;

TEST(GridLattice, CellModeStepsBySubdividedCellsFromTheTopLeftCorner) {
    const auto l = makeGridLattice(Rect(20, 30, 100, 60), 0, 16, 4, 4, 2);
    EXPECT_EQ(l, (GridLattice{20, 8, 13, 30, 8, 8}));
    // A side on a whole number of steps gets its edge node (within 0.001).
    EXPECT_EQ(makeGridLattice(Rect(0, 0, 96, 95.9995), 0, 16, 1, 1, 1).countX, 7);
    EXPECT_EQ(makeGridLattice(Rect(0, 0, 96, 95.9995), 0, 16, 1, 1, 1).countY, 7);
    // The step never drops below half a point.
    EXPECT_EQ(makeGridLattice(Rect(0, 0, 10, 10), 0, 1, 1, 1, 10).stepX, 0.5);
}

TEST(GridLattice, DivisionModeSplitsTheInnerRectangle) {
    EXPECT_EQ(makeGridLattice(Rect(0, 0, 100, 60), 1, 16, 4, 3, 2), (GridLattice{0, 12.5, 9, 0, 10, 7}));
    // Counts below 1 count as 1; a sub-division below 1 as none.
    EXPECT_EQ(makeGridLattice(Rect(0, 0, 100, 60), 7, 16, 0, -2, 0), (GridLattice{0, 100, 2, 0, 60, 2}));
}

TEST(GridLattice, OnlyLatticesWithTwoLinesAndPositiveStepsAreSnappable) {
    EXPECT_TRUE((GridLattice{0, 1, 2, 0, 1, 2}).isSnappable());
    EXPECT_FALSE((GridLattice{0, 1, 1, 0, 1, 2}).isSnappable());
    EXPECT_FALSE((GridLattice{0, 0, 2, 0, 1, 2}).isSnappable());
    EXPECT_FALSE((GridLattice{0, 1, 2, 0, -1, 2}).isSnappable());
    // An inner rectangle without width: one line in cell mode, zero step in division mode.
    EXPECT_FALSE(makeGridLattice(Rect(0, 0, 0, 50), 0, 16, 1, 1, 1).isSnappable());
    EXPECT_FALSE(makeGridLattice(Rect(0, 0, 0, 50), 1, 16, 4, 4, 1).isSnappable());
}

TEST(GridLattice, FromSettingsUsesTheFramesInnerRectangle) {
    test::TempDefaults defaults;
    SettingsStore store;
    store.setFrameBoundsOrigin({200, 100});
    store.setFrameBoundsSize({120, 80});
    store.setFramePaddingLeft(10);
    store.setFramePaddingRight(10);
    store.setFramePaddingTop(10);
    store.setFramePaddingBottom(10);
    store.setGridSizeMode(0);
    store.setGridSize(16);
    store.setSubGridDivisions(2);
    EXPECT_EQ(makeGridLattice(store), (GridLattice{210, 8, 13, 110, 8, 8}));
}

TEST(GridLines, CellsDivisionsAndSubGridPositions) {
    using V = std::vector<double>;
    struct Case {
        const char* what;
        GridLines lines;
        V x;
    };
    const auto cells = pixelGridLines(Rect(0, 0, 100, 60), 16);
    const auto divisions = divisionGridLines(Rect(0, 0, 100, 60), 4, 3);
    const Case cases[] = {
        {"cells of 16 across 100: no line on the right edge", cells, {0, 16, 32, 48, 64, 80, 96}},
        {"cells of 16 across 96: the edge on a whole step", pixelGridLines(Rect(0, 0, 96, 60), 16),
         {0, 16, 32, 48, 64, 80, 96}},
        {"4 columns across 100", divisions.lines, {0, 25, 50, 75, 100}},
        {"sub-grid 2 on cells of 16", subGridLines(Rect(0, 0, 100, 60), 16, 16, cells.x, cells.y, 2),
         {8, 24, 40, 56, 72, 88}},
        {"sub-grid 2 on 4 columns", subGridLines(Rect(0, 0, 100, 60), 25, 20, divisions.lines.x, divisions.lines.y, 2),
         {12.5, 37.5, 62.5, 87.5}},
        {"sub-grid 1 draws nothing", subGridLines(Rect(0, 0, 100, 60), 16, 16, cells.x, cells.y, 1), {}},
        {"a step below 1", pixelGridLines(Rect(0, 0, 100, 60), 0.9), {}},
        {"no width", pixelGridLines(Rect(0, 0, 0, 60), 16), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.lines.x, c.x) << c.what;
    EXPECT_EQ(cells.y, (V{0, 16, 32, 48}));
    EXPECT_EQ(divisions.lines.y, (V{0, 20, 40, 60}));
    EXPECT_EQ(divisions.stepX, 25);
    EXPECT_EQ(divisions.stepY, 20);
    // Counts below 1 count as 1: both edges.
    EXPECT_EQ(divisionGridLines(Rect(10, 0, 100, 60), 0, -3).lines.x, (V{10, 110}));
    // The sub-step never drops below the given floor.
    EXPECT_EQ(subGridLines(Rect(0, 0, 3, 3), 2, 2, {0, 2}, {0, 2}, 10, 0.5).x, (V{0.5, 1, 1.5, 2.5}));
}

// The drawn lines' crossings are exactly the nodes the grid snap pulls the pen onto, sub-grid
// included, for cells (whose step is floored at half a point) and divisions alike.
TEST(GridLattice, TheDrawnLinesCrossAtTheSnapNodes) {
    struct Case {
        std::int64_t mode;
        double size;
        std::int64_t divisionsX, divisionsY, sub;
    };
    const Case cases[] = {
        {0, 16, 4, 4, 1}, {0, 16, 4, 4, 2}, {0, 30, 4, 4, 3}, {0, 2, 4, 4, 10}, {0, 1, 4, 4, 4},
        {1, 16, 4, 3, 2}, {1, 16, 7, 5, 3},  {1, 16, 1, 1, 1},
    };
    test::TempDefaults defaults;
    SettingsStore store;
    store.setFrameBoundsOrigin({200, 100});
    store.setFrameBoundsSize({100, 60});
    for (const auto& c : cases) {
        store.setGridSizeMode(c.mode);
        store.setGridSize(c.size);
        store.setGridDivisionsX(c.divisionsX);
        store.setGridDivisionsY(c.divisionsY);
        store.setSubGridDivisions(c.sub);
        const GridLattice lattice = makeGridLattice(store);
        const GridDrawing drawing = gridDrawing(store);
        // Every drawn line carries nodes, and every node lies on a drawn line or on an edge of the
        // inner rectangle (where the clip stands in for a line).
        const auto expectOnNodes = [](const GridLines& major, const GridLines& sub, bool vertical, double origin,
                                      double step, std::int64_t count, double minEdge, double maxEdge) {
            std::vector<double> drawn = vertical ? major.x : major.y;
            const auto& finer = vertical ? sub.x : sub.y;
            drawn.insert(drawn.end(), finer.begin(), finer.end());
            const auto near = [](const std::vector<double>& list, double v) {
                return std::any_of(list.begin(), list.end(), [v](double w) { return std::abs(v - w) < 1e-6; });
            };
            std::vector<double> nodes;
            for (std::int64_t i = 0; i < count; ++i) nodes.push_back(origin + static_cast<double>(i) * step);
            for (const double line : drawn) EXPECT_TRUE(near(nodes, line)) << "line off the nodes at " << line;
            std::vector<double> linesAndEdges = drawn;
            linesAndEdges.push_back(minEdge);
            linesAndEdges.push_back(maxEdge);
            for (const double node : nodes) EXPECT_TRUE(near(linesAndEdges, node)) << "node off the lines at " << node;
        };
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size << " sub " << c.sub);
        expectOnNodes(drawing.major, drawing.sub, true, lattice.originX, lattice.stepX, lattice.countX, 200, 300);
        expectOnNodes(drawing.major, drawing.sub, false, lattice.originY, lattice.stepY, lattice.countY, 100, 160);
    }
}

// A stored frame can be any size: the drawing works out only the lines that cross the screen, and
// those where the full list has them.
TEST(GridLattice, AFrameFarLargerThanTheScreenListsOnlyTheLinesOnIt) {
    test::TempDefaults defaults;
    SettingsStore store;
    const platform::Rect screen{0, 0, 800, 600};
    store.setGridSize(16);
    store.setSubGridDivisions(2);
    store.setFrameBoundsOrigin({200, 100});
    store.setFrameBoundsSize({300, 200});
    for (const std::int64_t mode : {0, 1}) {
        store.setGridSizeMode(mode);
        const GridDrawing all = gridDrawing(store), shown = gridDrawing(store, screen);
        EXPECT_EQ(shown.major.x, all.major.x) << mode;
        EXPECT_EQ(shown.major.y, all.major.y) << mode;
        EXPECT_EQ(shown.sub.x, all.sub.x) << mode;
        EXPECT_EQ(shown.sub.y, all.sub.y) << mode;
    }

    store.setGridSizeMode(0);
    store.setGridSize(1);
    // The largest frame the store keeps, some 40 screens wide and 55 high.
    store.setFrameBoundsOrigin({-16000, -16000});
    store.setFrameBoundsSize({SettingsStore::maximumFrameSide, SettingsStore::maximumFrameSide});
    const GridDrawing huge = gridDrawing(store, screen);
    ASSERT_FALSE(huge.major.x.empty());
    EXPECT_LT(huge.major.x.size(), 1000u);
    EXPECT_LT(huge.major.y.size(), 1000u);
    EXPECT_LE(huge.major.x.front(), 0);
    EXPECT_GE(huge.major.x.back(), 800);
    for (const double x : huge.major.x) EXPECT_EQ(x, std::round(x));  // whole cells from the corner
    // Half-point sub-lines between them, none on a major line.
    ASSERT_FALSE(huge.sub.x.empty());
    EXPECT_LT(huge.sub.x.size(), 1000u);
    for (const double x : huge.sub.x) EXPECT_EQ(x - std::floor(x), 0.5);
}

TEST(GridLattice, TheGridSnapPullsThePenOntoTheDrawnNodes) {
    test::TempDefaults defaults;
    SettingsStore store;
    store.setFrameBoundsOrigin({200, 100});
    store.setFrameBoundsSize({120, 80});
    store.setFramePaddingLeft(10);
    store.setFramePaddingTop(10);
    store.setGridSize(16);
    store.setSubGridDivisions(2);
    AlgorithmState state;
    // Inner rectangle from (210, 110); nodes every 8 pt.
    const auto start = state.beginGridStroke(true, makeGridLattice(store), {223.9, 131});
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, (platform::Point{226, 134}));
    const auto snapped = state.snapToGrid({251, 150.5});
    ASSERT_TRUE(snapped);
    const auto onNode = [](double v, double origin) { return std::fmod(v - origin, 8.0) == 0; };
    EXPECT_TRUE(onNode(snapped->x, 210) && onNode(snapped->y, 110)) << snapped->x << "," << snapped->y;
    state.endGridStroke();
    // Beyond the last node the pen stays on the lattice's edge.
    EXPECT_EQ(*state.beginGridStroke(true, makeGridLattice(store), {900, -50}), (platform::Point{314, 110}));
    state.endGridStroke();
}

}  // namespace
}  // namespace nw
