#include "overlay/GridLattice.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nw
