/*
 * Checks how the algorithm state runs a grid-snapped stroke and how it takes over the settings. A
 * stroke begins on the nearest lattice node, and each later snap moves the rail point along one
 * lattice line, until the stroke is ended. Whether a stroke runs is also mirrored in a shared gate
 * that outlives the state, so the tests that start a stroke end it and leave the gate clear. The
 * settings tests write to a store and call syncFromSettings before they look at the state or its
 * filter chain.
 */
#include "engine/AlgorithmState.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ProxyGateState.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Point;

// Origin (100, 200), steps (50, 40), 5 by 4 nodes: x 100...300, y 200...320.
const GridLattice kLattice{100, 50, 5, 200, 40, 4};

// Reads the shared gate, not the state's own gateFlags, so that a test can check both copies.
bool gateFlag() { return ProxyGateState::shared().flag(&ProxyGateState::gridStrokeActive); }

TEST(AlgorithmStateGrid, StrokeStartsOnTheNearestNode) {
    struct Case {
        Point at;
        Point node;
    };
    // The index is the rounded distance from the origin in steps: x 163 gives 63 / 50 = 1.26, so
    // column 1 at 150, and y 215 gives 15 / 40 = 0.375, so row 0 at 200. At (125, 220) both are
    // exactly 0.5 and go up to 1. Indices outside 0 to 4 and 0 to 3 end on the border nodes.
    const Case cases[] = {
        {{163, 215}, {150, 200}},
        {{125, 220}, {150, 240}},  // halves go away from zero
        {{-40, 900}, {100, 320}},  // clamped to the corner
        {{1e9, -1e9}, {300, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.at));
        AlgorithmState state;
        const auto start = state.beginGridStroke(true, kLattice, c.at);
        ASSERT_TRUE(start.has_value());
        EXPECT_EQ(*start, c.node);
        EXPECT_EQ(Point(state.gridRailPosX, state.gridRailPosY), c.node);
        EXPECT_TRUE(state.gateFlags.gridStrokeActive());
        EXPECT_TRUE(gateFlag());
        state.endGridStroke();
    }
}

TEST(AlgorithmStateGrid, SnappingMovesAlongOneLatticeLineAtATime) {
    // When the nearest node is off both lines through the rail, the pen's own distance from the
    // rail picks the axis, not the node's. For (190, 235) the pen moved 40 by 35, so x wins; for
    // (180, 238) it moved 30 by 38, so y wins, although the node (200, 240) is 50 by 40 away in
    // both cases.
    struct Step {
        Point pen;
        Point result;
    };
    // Each step starts from the rail point (150, 200).
    const Step steps[] = {
        {{160, 215}, {150, 200}},  // same node
        {{190, 205}, {200, 200}},  // the node lies on the horizontal line
        {{190, 235}, {200, 200}},  // off both lines, moved further along x
        {{180, 238}, {150, 240}},  // off both lines, moved further along y
        {{165, 235}, {150, 240}},  // the node lies on the vertical line
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(toString(s.pen));
        AlgorithmState state;
        ASSERT_TRUE(state.beginGridStroke(true, kLattice, {150, 200}));
        const auto snapped = state.snapToGrid(s.pen);
        ASSERT_TRUE(snapped.has_value());
        EXPECT_EQ(*snapped, s.result);
        EXPECT_EQ(Point(state.gridRailPosX, state.gridRailPosY), s.result);
        state.endGridStroke();
    }
}

TEST(AlgorithmStateGrid, AStrokeWalksFromNodeToNode) {
    AlgorithmState state;
    ASSERT_TRUE(state.beginGridStroke(true, kLattice, {150, 200}));
    EXPECT_EQ(state.snapToGrid({190, 235}), Point(200, 200));
    EXPECT_EQ(state.snapToGrid({205, 250}), Point(200, 240));  // on the vertical line through the rail
    // The nearest node is (250, 320), off both lines through the rail at (200, 240), and the pen
    // is 60 away on each axis.
    EXPECT_EQ(state.snapToGrid({260, 300}), Point(250, 240));  // equal movement goes along x
    state.endGridStroke();
}

TEST(AlgorithmStateGrid, NoStrokeWithoutSnappableLatticeOrWhenDisabled) {
    AlgorithmState state;
    // Set beforehand so that the check below proves a refused stroke clears the gate and does not
    // merely leave it alone.
    ProxyGateState::shared().setFlag(&ProxyGateState::gridStrokeActive, true);
    GridLattice oneColumn = kLattice;
    // A single column leaves nothing to snap to along x, which is enough to refuse the stroke.
    oneColumn.countX = 1;
    EXPECT_FALSE(state.beginGridStroke(true, oneColumn, {163, 215}).has_value());
    // Even when refused, the call stores the lattice and puts the rail on the raw, unsnapped
    // position.
    EXPECT_EQ(Point(state.gridRailPosX, state.gridRailPosY), Point(163, 215));
    EXPECT_EQ(state.gridLattice, oneColumn);
    EXPECT_FALSE(state.gateFlags.gridStrokeActive());
    EXPECT_FALSE(gateFlag());
    EXPECT_FALSE(state.snapToGrid({163, 215}).has_value());

    EXPECT_FALSE(state.beginGridStroke(false, kLattice, {120, 210}).has_value());
    EXPECT_EQ(Point(state.gridRailPosX, state.gridRailPosY), Point(120, 210));
    EXPECT_FALSE(state.snapToGrid({120, 210}).has_value());
}

TEST(AlgorithmStateGrid, EndingTheStrokeStopsSnappingAndClearsTheGate) {
    AlgorithmState state;
    ASSERT_TRUE(state.beginGridStroke(true, kLattice, {163, 215}));
    ASSERT_TRUE(gateFlag());
    state.endGridStroke();
    EXPECT_FALSE(state.gateFlags.gridStrokeActive());
    EXPECT_FALSE(gateFlag());
    EXPECT_FALSE(state.snapToGrid({163, 215}).has_value());
    EXPECT_EQ(state.gridLattice, kLattice);  // lattice and rail stay
    EXPECT_EQ(Point(state.gridRailPosX, state.gridRailPosY), Point(150, 200));
}

TEST(AlgorithmStateGrid, NotANumberPositionStaysOnTheLattice) {
    AlgorithmState state;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto start = state.beginGridStroke(true, kLattice, {nan, nan});
    ASSERT_TRUE(start.has_value());
    // Each axis falls back to index 0, the lattice origin, so no NaN gets into the rail.
    EXPECT_EQ(*start, Point(100, 200));
    state.endGridStroke();
}

// The members are built in this order and destroyed in reverse, so the temporary defaults exist
// before the store and outlive it.
class AlgorithmStateSync : public ::testing::Test {
protected:
    test::TempDefaults defaults;
    SettingsStore store;
    AlgorithmState state;
};

TEST_F(AlgorithmStateSync, CopiesTheSettings) {
    store.setPositionPullEnabled(true);
    store.setPositionPullSlider(0.7);
    store.setPositionAverageSlider(0.1);
    store.setRotationSmoothEnabled(true);
    store.setTiltSmoothSlider(0.3);
    store.setRulersEnabled(true);
    store.setRulersToolType(RulersToolType::Bendy);
    store.setGridSnapEnabled(true);
    store.setPerspectiveToolType(PerspectiveToolType::FourPoint);
    store.setPressureMapType(PressureMapTransferType::Graph);
    state.syncFromSettings(store);
    EXPECT_TRUE(state.positionPullEnabled);
    EXPECT_EQ(state.positionPullRadius, 0.7);
    // The averaging weights arrive rounded to float, hence 0.1f and 0.3f, while the pull radius
    // keeps the full double 0.7.
    EXPECT_EQ(state.positionAverageAlpha, 0.1f);
    EXPECT_TRUE(state.rotationAverageEnabled);
    EXPECT_EQ(state.tiltAverageAlpha, 0.3f);
    EXPECT_TRUE(state.rulersEnabled);
    EXPECT_EQ(state.rulersToolType, RulersToolType::Bendy);
    EXPECT_TRUE(state.gridSnapEnabled);
    EXPECT_EQ(state.perspectiveToolType, PerspectiveToolType::FourPoint);
    EXPECT_EQ(state.pressureMapType, PressureMapTransferType::Graph);
}

TEST_F(AlgorithmStateSync, PressureBufferSizeFollowsTheSlider) {
    // The size is the slider times 20, cut down to a whole number and at least 1: 0.09 gives 1.8
    // and so 1, where rounding would give 2. Negative and NaN sliders also end at 1.
    const std::pair<double, std::int64_t> cases[] = {
        {0.5, 10}, {0.0, 1}, {0.09, 1}, {0.1, 2}, {1.0, 20}, {-3.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const auto& [slider, size] : cases) {
        store.setPressureBufferSlider(slider);
        state.syncFromSettings(store);
        EXPECT_EQ(state.pressureBufferSize, size) << slider;
    }
}

TEST_F(AlgorithmStateSync, AbsentCurveListsKeepTheCopiedOnes) {
    BreakpointList points{std::make_shared<Breakpoint>(Point(0, 0)), std::make_shared<Breakpoint>(Point(1, 0.5))};
    store.setLinearMapBreakPoints(points);
    store.setGraphMapValues(std::vector<double>{0, 0.5, 1});
    state.syncFromSettings(store);
    EXPECT_EQ(state.pressureLinearPoints, points);
    store.setLinearMapBreakPoints(std::nullopt);
    store.setGraphMapValues(std::nullopt);
    // An absent list means no new value, so this second sync must not empty what the first one
    // copied.
    state.syncFromSettings(store);
    EXPECT_EQ(state.pressureLinearPoints, points);
    EXPECT_EQ(state.transferGraphValues, (std::vector<double>{0, 0.5, 1}));
    // The chain itself falls back to the identity line.
    store.setPressureMapEnabled(true);
    state.syncFromSettings(store);
    // A straight line through the copied points would turn 0.25 into 0.125, so getting 0.25 back
    // tells the identity line from them.
    EXPECT_DOUBLE_EQ(state.filterChain().processPressure(0, 0.25, true), 0.25);
}

TEST_F(AlgorithmStateSync, SlotsAreKeptWhenAbsentAndModulationSwitchesOff) {
    SmoothingSlotConfiguration slots;
    slots.pressureSlot = SlotAssignment{FilterAlgorithmID::emaHolt, 0.5, true};
    store.setV4SmoothingSlots(slots);
    ModulationConfiguration modulation;
    modulation.pressure = ModulationSlot{ModulationSource::noise, ModulationMode::add, 0.5, true};
    store.setV4ModulationConfig(modulation);
    state.syncFromSettings(store);
    EXPECT_TRUE(state.filterChain().isPressureStageActive());

    // Absence has opposite effects here: without slots the stages stay as they were, while without
    // a modulation configuration the modulation goes off.
    store.setV4SmoothingSlots(std::nullopt);
    store.setV4ModulationConfig(std::nullopt);
    state.syncFromSettings(store);
    EXPECT_TRUE(state.filterChain().pressureStageName().has_value());  // stages kept
    // A configuration that is present but has an empty slot does remove the stage, unlike an
    // absent one. With the stage gone, nothing but modulation could still keep the pressure stage
    // active, which makes the last check meaningful.
    slots.pressureSlot.reset();
    store.setV4SmoothingSlots(slots);
    state.syncFromSettings(store);
    EXPECT_FALSE(state.filterChain().isPressureStageActive());  // and modulation is off
}

}  // namespace
}  // namespace nw
