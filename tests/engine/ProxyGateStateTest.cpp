/*
 * Checks when pen input may be filtered: flags set through member pointers open and close separate
 * gates, and a point over one of the listed app windows closes the stroke gate. Display points
 * count y down from the top of the screen and window frames count it up from the bottom, so the
 * screen height handed over with the frames links the two.
 */
#include "engine/ProxyGateState.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

TEST(ProxyGateState, FreshInstanceLetsEverythingFilter) {
    ProxyGateState gates;
    EXPECT_TRUE(gates.activeGate());
    EXPECT_TRUE(gates.positionGate());
    EXPECT_TRUE(gates.strokeBypassGate());
    EXPECT_TRUE(gates.strokeGate(150, 900));
    EXPECT_TRUE(ProxyGateState::shared().tapEnabled);
    EXPECT_EQ(&ProxyGateState::shared(), &ProxyGateState::shared());
}

TEST(ProxyGateState, ActiveGateNeedsTapOnAndAppNotSuspended) {
    ProxyGateState gates;
    gates.setFlag(&ProxyGateState::appSuspended, true);
    EXPECT_FALSE(gates.activeGate());
    // Swaps the blocking flag, so each of the two is shown to close the gate by itself.
    gates.setFlag(&ProxyGateState::tapEnabled, false);
    gates.setFlag(&ProxyGateState::appSuspended, false);
    EXPECT_FALSE(gates.activeGate());
    gates.setFlag(&ProxyGateState::tapEnabled, true);
    EXPECT_TRUE(gates.activeGate());
}

TEST(ProxyGateState, StrokeFlagsCloseTheirGates) {
    ProxyGateState gates;
    gates.setFlag(&ProxyGateState::gridStrokeActive, true);
    gates.setFlag(&ProxyGateState::strokeOverIndicator, true);
    EXPECT_FALSE(gates.positionGate());
    EXPECT_FALSE(gates.strokeBypassGate());
    EXPECT_TRUE(gates.activeGate());
}

TEST(ProxyGateState, WindowTestFlipsDisplayPointsIntoWindowSpace) {
    ProxyGateState gates;
    gates.setWindowFrames({platform::Rect(100, 100, 200, 200)}, 1080);
    EXPECT_TRUE(gates.isOverAppWindow(150, 900));   // (150, 180): inside
    EXPECT_FALSE(gates.strokeGate(150, 900));
    EXPECT_FALSE(gates.isOverAppWindow(150, 780));  // (150, 300): on the top edge, outside
    EXPECT_TRUE(gates.isOverAppWindow(100, 980));   // (100, 100): bottom-left corner, inside
    EXPECT_FALSE(gates.isOverAppWindow(300, 900));  // right edge, outside
}

TEST(ProxyGateState, WithoutScreenHeightNoPointHitsAWindowAboveTheBottomEdge) {
    ProxyGateState gates;
    // Assigning the field directly brings no screen height along. A height of 0 would flip y 10 to
    // -10, below the frame's bottom edge at 0.
    gates.windowFrames = {platform::Rect(0, 0, 500, 500)};
    EXPECT_FALSE(gates.isOverAppWindow(10, 10));
    EXPECT_FALSE(gates.isOverAppWindow(250, 499));
}

}  // namespace
}  // namespace nw
