// Whatever one stroke fixed is gone when the next begins or the pen lifts: in the controller's
// view and in the proxy's gate state, which the HID thread reads for every report.
#include "app/StrokeState.h"

#include <gtest/gtest.h>

#include "engine/AlgorithmState.h"
#include "engine/ProxyGateState.h"

namespace nw {
namespace {

const GridLattice kLattice{100, 50, 5, 200, 40, 4};

bool gate(bool ProxyGateState::*field) { return ProxyGateState::shared().flag(field); }

struct Left {
    bool active, overPanel, overIndicator, gridStroke;
};

Left leftBy(const StrokeState& stroke, const AlgorithmState& algorithm) {
    return {stroke.active(), stroke.overPanel(), stroke.overIndicator(), algorithm.gateFlags.gridStrokeActive()};
}

// A stroke taken over by a tool while a grid stroke runs: the worst state to leave behind.
void takeOverWithGrid(StrokeState& stroke, AlgorithmState& algorithm) {
    stroke.begin(false);
    algorithm.beginGridStroke(true, kLattice, {150, 240});
    stroke.setOverIndicator(true);
    ASSERT_TRUE(gate(&ProxyGateState::strokeOverIndicator));
    ASSERT_TRUE(gate(&ProxyGateState::gridStrokeActive));
    ASSERT_FALSE(stroke.isFiltered());
}

TEST(StrokeState, PenUpClearsEveryPartAndItsMirror) {
    AlgorithmState algorithm;
    StrokeState stroke(algorithm);
    takeOverWithGrid(stroke, algorithm);

    stroke.end();
    const Left left = leftBy(stroke, algorithm);
    EXPECT_FALSE(left.active);
    EXPECT_FALSE(left.overPanel);
    EXPECT_FALSE(left.overIndicator);
    EXPECT_FALSE(left.gridStroke);
    EXPECT_TRUE(stroke.isFiltered());
    EXPECT_FALSE(gate(&ProxyGateState::strokeOverIndicator));
    EXPECT_FALSE(gate(&ProxyGateState::gridStrokeActive));
}

// The pen-up of a stroke can be missed (the power went off in between, the tap was disabled):
// the next pen-down must not inherit the take-over or the grid stroke.
TEST(StrokeState, PenDownForgetsAStrokeWhosePenUpWasMissed) {
    struct Case {
        const char* name;
        bool overPanel;
    };
    for (const Case c : {Case{"ordinary stroke", false}, Case{"stroke over a window", true}}) {
        SCOPED_TRACE(c.name);
        AlgorithmState algorithm;
        StrokeState stroke(algorithm);
        takeOverWithGrid(stroke, algorithm);

        stroke.begin(c.overPanel);
        const Left left = leftBy(stroke, algorithm);
        EXPECT_TRUE(left.active);
        EXPECT_EQ(left.overPanel, c.overPanel);
        EXPECT_FALSE(left.overIndicator);
        EXPECT_FALSE(left.gridStroke);
        EXPECT_EQ(stroke.isFiltered(), !c.overPanel);
        EXPECT_FALSE(gate(&ProxyGateState::strokeOverIndicator));
        EXPECT_FALSE(gate(&ProxyGateState::gridStrokeActive));
    }
}

}  // namespace
}  // namespace nw
