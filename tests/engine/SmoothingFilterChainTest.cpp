/*
 * Checks the filter chain that position, pressure, tilt and rotation samples pass through. Slots
 * given to apply build the filters, setModulation adds noise or grain drawn from the stroke's
 * seed, and configurePressureMapping puts a curve on the pressure. A stroke is started with reset
 * and then beginStroke, which picks the next seed, and samples are fed after that. Expected values
 * are often recomputed with the kernel's own functions and compared exactly, so even a reordered
 * multiplication in the chain can fail a test.
 */
#include "engine/SmoothingFilterChain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CascadeFilter.h"
#include "engine/EMAHoltFilter.h"
#include "engine/FilterMath.h"
#include "engine/KalmanPositionFilter.h"
#include "engine/OneEuroFilter.h"
#include "engine/PressureBufferFilter.h"
#include "engine/PullFilter.h"
#include "engine/ShoelaceCatchupA.h"
#include "engine/ShoelaceCatchupA1D.h"
#include "engine/SpringDamperFilter.h"

namespace nw {
namespace {

namespace K = PressureMappingKernel;
using Mode = FilterTiming::Mode;
using ID = FilterAlgorithmID;

SlotAssignment slot(ID id, double s, bool enabled = true) { return {id, s, enabled}; }

ModulationSlot modulation(ModulationSource source, ModulationMode mode, double amount, bool enabled = true) {
    return {source, mode, amount, enabled};
}

BreakpointList curvePoints(std::initializer_list<platform::Point> coordinates) {
    BreakpointList list;
    // Every call makes new point objects, so two lists with equal coordinates share nothing. The
    // test of the curve tables depends on this.
    for (platform::Point p : coordinates) list.push_back(std::make_shared<Breakpoint>(p));
    return list;
}

// A built filter's label, "(none)" when nothing was built.
template <class Filter>
std::string nameOf(const std::unique_ptr<Filter>& f) {
    return f ? f->name() : "(none)";
}

// The shaped pressure signal of the chain.
double shaped(double n) { return (0.6 * std::pow(n, 2.0) + 0.4) * n; }

TEST(SmoothingFilterChain, NewChainPassesEverythingThrough) {
    SmoothingFilterChain chain(Mode::real);
    EXPECT_EQ(chain.processPosition(0.1, 12.5, -3), (FilterPoint{12.5, -3}));
    // Without an active stage nothing is limited either: a pressure of 1.3 is not cut to 1 and a
    // rotation of 725 is not wrapped.
    EXPECT_EQ(chain.processPressure(0.1, 1.3, true), 1.3);
    EXPECT_EQ(chain.processTilt(0.1, 0.5, -0.25), (FilterPoint{0.5, -0.25}));
    EXPECT_EQ(chain.processRotation(0.1, 725), 725);
    EXPECT_FALSE(chain.isPositionStageActive());
    EXPECT_FALSE(chain.isPressureStageActive());
    EXPECT_FALSE(chain.isTiltStageActive());
    EXPECT_FALSE(chain.isRotationStageActive());
    EXPECT_EQ(chain.sampleIntervalEstimate(), 0.0055);
    // Nominal timing has no interval estimate at all, while real timing starts from 5.5 ms before
    // any sample has been seen.
    EXPECT_FALSE(SmoothingFilterChain(Mode::nominal).sampleIntervalEstimate());
}

TEST(SmoothingFilterChain, BuildsOnlyEnabledSlotsWithAFilterOfThatKind) {
    SmoothingFilterChain chain(Mode::real);
    SmoothingSlotConfiguration c;
    // Two of the four slots drop out: the pressure buffer has no position filter and the Kalman
    // slot is off. The others close up in list order, so the chain has two stages and no
    // placeholders.
    c.positionSlots = {slot(ID::pull, 0.5), slot(ID::pressureBuffer, 0.5), slot(ID::kalman, 0.5, false),
                       slot(ID::oneEuro, 0.2)};
    c.pressureSlot = slot(ID::oneEuro, 0.5);    // no one-value filter: absent
    c.tiltSlot = slot(ID::savitzkyGolay, 0.4);  // binomial pair
    c.rotationSlot = slot(ID::rotationAverage, 0.5, false);
    chain.apply(c);
    EXPECT_EQ(chain.positionStageNames(), (std::vector<std::string>{"Pull", "OneEuro"}));
    EXPECT_FALSE(chain.pressureStageName());
    EXPECT_EQ(chain.tiltStageName(), "Binom(w9)");
    EXPECT_FALSE(chain.rotationStageName());
    EXPECT_TRUE(chain.isPositionStageActive());
    EXPECT_FALSE(chain.isPressureStageActive());
    EXPECT_TRUE(chain.isTiltStageActive());
    EXPECT_TRUE(chain.hasPositionFilters());
    EXPECT_FALSE(chain.hasPressureFilter());

    // Modulation and the curve make stages active without building filters.
    c.positionSlots = {slot(ID::pressureBuffer, 0.5)};
    c.pressureSlot = slot(ID::pressureBuffer, 0.5);
    chain.apply(c);
    ModulationConfiguration m;
    m.positionX = modulation(ModulationSource::noise, ModulationMode::add, 0.5);
    chain.setModulation(m);
    EXPECT_TRUE(chain.isPositionStageActive());
    EXPECT_FALSE(chain.hasPositionFilters());
    EXPECT_TRUE(chain.hasPressureFilter());
}

TEST(SmoothingFilterChain, SameConfigurationKeepsHistoryAndAChangeRebuilds) {
    SmoothingFilterChain chain(Mode::nominal);
    SmoothingSlotConfiguration c;
    c.positionSlots = {slot(ID::runningAverage, 0.5)};
    chain.apply(c);
    chain.processPosition(0, 0, 0);
    // The first sample seeds the average with 0, so the second comes out between 0 and 10. Staying
    // below 10 is therefore the sign of kept history.
    const FilterPoint second = chain.processPosition(0, 10, 10);
    EXPECT_LT(second.x, 10);
    chain.apply(c);
    EXPECT_LT(chain.processPosition(0, 10, 10).x, 10);  // still averaging with the old history

    // Makes the configuration unequal to the applied one. The history at 0 is thrown away with the
    // old filter, and a new one returns its first sample unchanged.
    c.positionSlots[0].sliderValue = 0.6;
    chain.apply(c);
    EXPECT_EQ(chain.processPosition(0, 10, 10), (FilterPoint{10, 10}));  // fresh filter: seeds
}

// A changed configuration rebuilds every stage, not only the slot that changed, and leaves the
// stroke's modulation (seed and sample counter) running.
TEST(SmoothingFilterChain, ApplyRebuildsEveryStageAndKeepsTheStrokeRunning) {
    SmoothingFilterChain chain(Mode::nominal);
    SmoothingSlotConfiguration c;
    c.positionSlots = {slot(ID::runningAverage, 0.5)};
    c.pressureSlot = slot(ID::runningAverage, 0.5);
    chain.apply(c);
    ModulationConfiguration m;
    m.positionX = modulation(ModulationSource::grain, ModulationMode::add, 1);
    chain.setModulation(m);
    chain.reset();
    chain.beginStroke();
    const std::uint64_t seed = chain.strokeSeed();
    chain.processPosition(0, 0, 0);
    chain.processPosition(0, 10, 10);
    chain.processPressure(0, 1, true);
    // With input 1 the filter gives 1 - alpha first and 1 - alpha * alpha next, about 0.13 and
    // 0.24 for this strength. Being above the first value shows that it already has a history.
    EXPECT_GT(chain.processPressure(0, 1, true), 1 - SmoothingFilterChain::strengthAlpha(0.5));

    c.positionSlots[0].sliderValue = 0.6;  // only the position slot changes
    chain.apply(c);
    const double alpha = SmoothingFilterChain::strengthAlpha(0.5);
    EXPECT_EQ(chain.processPressure(0, 1, true), (1 - alpha) * 1);  // a fresh pressure filter ramps from 0
    EXPECT_EQ(chain.strokeSeed(), seed);
    const FilterPoint p = chain.processPosition(0, 20, 5);  // a fresh filter seeds; the counter goes on at 2
    // The earlier two samples used grain indices 0 and 1. Only positionX is modulated, so y stays
    // 5, and an amount of 1 gives the full 200 units as the factor.
    EXPECT_EQ(p, (FilterPoint{20 + 200.0 * K::grainValue(seed ^ 0x1111111111111111ULL, 2), 5}));
}

// The position factory, one algorithm at a time: each built filter is checked for its type before
// its parameters are read, so a changed factory fails its own test instead of crashing the program.
class PositionFactory : public ::testing::Test {
protected:
    std::unique_ptr<StylusPositionFilter> build(ID id, double s, Mode timing = Mode::real,
                                                FilterChannel channel = FilterChannel::position) {
        // Returns null for an algorithm that has no position filter, which is why callers check
        // the cast before reading parameters.
        return SmoothingFilterChain::makePositionFilter(slot(id, s), channel, timing, clock);
    }
    std::shared_ptr<SampleIntervalClock> clock = std::make_shared<SampleIntervalClock>(0.0055);
};

TEST_F(PositionFactory, OneEuro) {
    auto f = build(ID::oneEuro, 0.2);
    auto* e = dynamic_cast<OneEuroFilter*>(f.get());
    ASSERT_TRUE(e);
    // Real timing divides the cutoffs by 5.5: dCutoff is 1 in nominal timing and 1 / 5.5 here.
    // Beta is not divided.
    EXPECT_EQ(e->minCutoff(), 4.0 / 5.5);
    EXPECT_EQ(e->beta(), 0.03);
    EXPECT_EQ(e->dCutoff(), 1 / 5.5);
    EXPECT_EQ(e->dCutoff(), 0.18181818181818182);
    EXPECT_EQ(e->timing(), Mode::real);
    // Full strength brings the cutoff down to its lower limit, which depends on the channel: 0.02
    // for position and 0.1 for tilt. Beta differs between the channels as well.
    for (auto [channel, floor, beta] : {std::tuple{FilterChannel::position, 0.02, 0.03},
                                        std::tuple{FilterChannel::tilt, 0.1, 0.007}}) {
        auto nominal = build(ID::oneEuro, 1.0, Mode::nominal, channel);
        auto* n = dynamic_cast<OneEuroFilter*>(nominal.get());
        ASSERT_TRUE(n);
        EXPECT_EQ(n->minCutoff(), floor);
        EXPECT_EQ(n->beta(), beta);
        EXPECT_EQ(n->dCutoff(), 1.0);
    }
}

TEST_F(PositionFactory, Kalman) {
    auto f = build(ID::kalman, 0.3);
    auto* k = dynamic_cast<KalmanPositionFilter*>(f.get());
    ASSERT_TRUE(k);
    EXPECT_EQ(k->processNoise(), (1 - 0.3) * 0.01);
    EXPECT_EQ(k->measurementNoise(), 0.3 * 10);
    auto edge = build(ID::kalman, 1.0);
    auto* e = dynamic_cast<KalmanPositionFilter*>(edge.get());
    ASSERT_TRUE(e);
    // The formula (1 - s) * 0.01 would give 0 at full strength. Without process noise the gain of
    // a Kalman filter shrinks toward zero and the output stops following the pen, so a small rest
    // is kept.
    EXPECT_EQ(e->processNoise(), 0.00001);
}

TEST_F(PositionFactory, Pull) {
    // The radius is s * 99 + 1, which gives 100 at strength 1. At strength 0 it is 1.99 instead of
    // 1, the value the formula has at 0.01.
    for (auto [s, radius] : {std::pair{0.0, 1.99}, std::pair{1.0, 100.0}}) {
        auto f = build(ID::pull, s);
        auto* p = dynamic_cast<PullFilter*>(f.get());
        ASSERT_TRUE(p) << s;
        EXPECT_EQ(p->radius(), radius) << s;
    }
}

TEST_F(PositionFactory, SpringDamper) {
    auto f = build(ID::springDamper, 0.5);
    auto* sd = dynamic_cast<SpringDamperFilter*>(f.get());
    ASSERT_TRUE(sd);
    EXPECT_EQ(sd->springAmount, std::pow(0.5, 0.6));
    EXPECT_EQ(sd->stiffness, 1.0);
    EXPECT_EQ(sd->damping, 0.97);
    auto top = build(ID::springDamper, 1);
    auto* t = dynamic_cast<SpringDamperFilter*>(top.get());
    ASSERT_TRUE(t);
    // The power 1 to the 0.6 would be 1, so the result is capped at 0.85. At strength 0.5 it is
    // about 0.66 and the cap does not matter.
    EXPECT_EQ(t->springAmount, 0.85);
}

TEST_F(PositionFactory, ShoelaceA) {
    auto f = build(ID::shoelaceA, 1, Mode::real, FilterChannel::tilt);
    auto* sa = dynamic_cast<ShoelaceCatchupA*>(f.get());
    ASSERT_TRUE(sa);
    // One rounding step below 27.5. Comparing with this literal pins the order of the
    // multiplications as well as the result.
    EXPECT_EQ(sa->projectionHorizon(), 27.499999999999996);
    EXPECT_EQ(sa->baseAlpha(), 0.99);
    EXPECT_EQ(sa->blendRampSamples(), 8);
    EXPECT_EQ(sa->hysteresisRatio(), 0.6);
    auto nominal = build(ID::shoelaceA, 1, Mode::nominal);
    auto* n = dynamic_cast<ShoelaceCatchupA*>(nominal.get());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->projectionHorizon(), 0.5);
}

TEST_F(PositionFactory, StrengthCurveAndAlgorithmsWithoutAPositionFilter) {
    EXPECT_EQ(SmoothingFilterChain::strengthAlpha(0), 0);
    EXPECT_EQ(SmoothingFilterChain::strengthAlpha(0.5), std::pow(0.5, 0.2));
    // Alpha is the weight of the old value, s to the power 0.2 with a cap at 0.99. A weight of 1
    // would never let a new sample in.
    EXPECT_EQ(SmoothingFilterChain::strengthAlpha(1), 0.99);
    EXPECT_EQ(SmoothingFilterChain::strengthAlpha(std::nan("")), 0);
    for (ID none : {ID::pressureBuffer, ID::rotationAverage, ID::shoelaceB}) EXPECT_FALSE(build(none, 0.5));
}

TEST(SmoothingFilterChain, WindowAndStageCountsFromTheStrength) {
    auto clock = std::make_shared<SampleIntervalClock>(0.0055);
    // The two columns change at different strengths. The number of cascaded passes goes up at 0.25
    // while the binomial window stays at 5, and at 0.4 the window is already 9 while there are
    // still two passes. NaN counts as strength 0, and values beyond the ends count as the nearest
    // end.
    const struct {
        double s;
        const char* position;
        const char* binomial;
    } cases[] = {
        {0.24, "Cascade[1xSavGol(w7p2)]", "Binom(w5)"}, {0.25, "Cascade[2xSavGol(w7p2)]", "Binom(w5)"},
        {0.3, "Cascade[2xSavGol(w7p2)]", "Binom(w5)"},  {0.4, "Cascade[2xSavGol(w7p2)]", "Binom(w9)"},
        {0.5, "Cascade[3xSavGol(w7p2)]", "Binom(w9)"},  {0.8, "Cascade[4xSavGol(w7p2)]", "Binom(w13)"},
        {1.0, "Cascade[4xSavGol(w7p2)]", "Binom(w13)"}, {-2, "Cascade[1xSavGol(w7p2)]", "Binom(w5)"},
        {std::nan(""), "Cascade[1xSavGol(w7p2)]", "Binom(w5)"},
        {std::numeric_limits<double>::infinity(), "Cascade[4xSavGol(w7p2)]", "Binom(w13)"},
    };
    for (const auto& c : cases) {
        const SlotAssignment a = slot(ID::savitzkyGolay, c.s);
        EXPECT_EQ(nameOf(SmoothingFilterChain::makePositionFilter(a, FilterChannel::position, Mode::real, clock)),
                  c.position)
            << c.s;
        // The same algorithm builds another filter outside the position channel: tilt and single
        // values get one binomial window in place of the cascade.
        EXPECT_EQ(nameOf(SmoothingFilterChain::makePositionFilter(a, FilterChannel::tilt, Mode::real, clock)),
                  c.binomial)
            << c.s;
        EXPECT_EQ(nameOf(SmoothingFilterChain::makeScalarFilter(a, Mode::real, clock)), c.binomial) << c.s;
    }
    const struct {
        double s;
        int size;
    } buffers[] = {{0, 1}, {0.1, 5}, {0.5, 25}, {1.0, 50}, {3.0, 50}, {-1, 1}, {std::nan(""), 1}};
    // The size is 50 * s, held between 1 and 50: 0.1 gives 5 and 3.0 gives 50. Strengths of 0,
    // below 0 or NaN still leave one sample in the buffer.
    for (const auto& b : buffers) {
        auto f = SmoothingFilterChain::makeScalarFilter(slot(ID::pressureBuffer, b.s), Mode::real, clock);
        auto* buffer = dynamic_cast<PressureBufferFilter*>(f.get());
        ASSERT_TRUE(buffer) << b.s;
        EXPECT_EQ(buffer->bufferSize(), b.size) << b.s;
    }
}

TEST(SmoothingFilterChain, ScalarFactoryParameters) {
    auto clock = std::make_shared<SampleIntervalClock>(0.0055);
    // No value when the factory built something else.
    const auto horizon = [&](double s, Mode m) -> std::optional<double> {
        auto f = SmoothingFilterChain::makeScalarFilter(slot(ID::shoelaceA, s), m, clock);
        const auto* shoelace = dynamic_cast<ShoelaceCatchupA1D*>(f.get());
        if (!shoelace) return std::nullopt;
        return shoelace->projectionHorizon();
    };
    // Real timing grows the horizon as 0.15 * 200^s: 0.15 at strength 0, 0.15 * 14.142 = 2.1213 at
    // 0.5 and 30 at 1.
    EXPECT_EQ(horizon(0, Mode::real), 0.15);
    EXPECT_EQ(horizon(1, Mode::real), 0.15 * 200);
    EXPECT_NEAR(horizon(0.5, Mode::real).value_or(0), 2.1213, 5e-5);
    EXPECT_EQ(horizon(0.5, Mode::real), 0.15 * std::pow(200.0, 0.5));
    // In nominal timing the horizon is the strength itself, but not less than 0.1, so 0.05 is
    // raised while 0.7 stays.
    EXPECT_EQ(horizon(0.05, Mode::nominal), 0.1);
    EXPECT_EQ(horizon(0.7, Mode::nominal), 0.7);

    auto ema = SmoothingFilterChain::makeScalarFilter(slot(ID::emaHolt, 0.995), Mode::real, clock);
    auto* e = dynamic_cast<EMAHoltFilter*>(ema.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->alpha(), 0.05);
    EXPECT_EQ(e->beta(), 0.01);
    EXPECT_EQ(nameOf(SmoothingFilterChain::makeScalarFilter(slot(ID::shoelaceB, 0.5), Mode::real, clock)), "ShoelaceB");
    // These have no filter for a single value. The factory returns null, and the chain treats such
    // a slot as absent.
    for (ID none : {ID::oneEuro, ID::kalman, ID::springDamper, ID::pull, ID::tiltAverage})
        EXPECT_FALSE(SmoothingFilterChain::makeScalarFilter(slot(none, 0.5), Mode::real, clock));
}

// The stage checks follow every change of the configuration, off again as well as on (the pen's
// samples ask them without the lock, from what the last change noted).
TEST(SmoothingFilterChain, StageChecksFollowEveryChangeOnAndOff) {
    SmoothingFilterChain chain(Mode::real);
    auto stages = [&chain] {
        return std::vector<bool>{chain.isPositionStageActive(), chain.hasPositionFilters(),
                                 chain.isPressureStageActive(), chain.hasPressureFilter(),
                                 chain.isTiltStageActive(),     chain.isRotationStageActive()};
    };
    SmoothingSlotConfiguration filters;
    filters.positionSlots = {slot(ID::pull, 0.5)};
    filters.pressureSlot = slot(ID::pressureBuffer, 0.5);
    filters.tiltSlot = slot(ID::savitzkyGolay, 0.4);
    filters.rotationSlot = slot(ID::rotationAverage, 0.5);
    chain.apply(filters);
    EXPECT_EQ(stages(), (std::vector<bool>{true, true, true, true, true, true}));
    chain.apply(SmoothingSlotConfiguration{});
    EXPECT_EQ(stages(), (std::vector<bool>(6, false)));

    ModulationConfiguration m;
    m.positionXY = modulation(ModulationSource::noise, ModulationMode::add, 0.5);
    m.tilt = modulation(ModulationSource::noise, ModulationMode::add, 0.5);
    m.rotation = modulation(ModulationSource::noise, ModulationMode::add, 0.5);
    chain.setModulation(m);
    // Position, tilt and rotation are active through modulation alone. The second entry stays
    // false because it asks for built position filters, not for an active stage.
    EXPECT_EQ(stages(), (std::vector<bool>{true, false, false, false, true, true}));
    chain.setModulation(ModulationConfiguration{});
    EXPECT_EQ(stages(), (std::vector<bool>(6, false)));

    // The curve on, off with the same curve (its tables are kept), and on again.
    const auto points = curvePoints({{0.8, 0.9}, {0.2, 0.1}});
    chain.configurePressureMapping(true, PressureMapTransferType::Linear, points, {}, {}, {});
    EXPECT_EQ(stages(), (std::vector<bool>{false, false, true, false, false, false}));
    chain.configurePressureMapping(false, PressureMapTransferType::Linear, points, {}, {}, {});
    EXPECT_EQ(stages(), (std::vector<bool>(6, false)));
    chain.configurePressureMapping(true, PressureMapTransferType::Linear, points, {}, {}, {});
    EXPECT_TRUE(chain.isPressureStageActive());
}

TEST(SmoothingFilterChain, LinearMapping) {
    SmoothingFilterChain chain(Mode::real);
    // The points are given from right to left and must be ordered by x first. Between them 0.5
    // maps to 0.1 + 0.3 * 0.8 / 0.6 = 0.5.
    chain.configurePressureMapping(true, PressureMapTransferType::Linear, curvePoints({{0.8, 0.9}, {0.2, 0.1}}), {}, {},
                                   {});
    EXPECT_TRUE(chain.isPressureStageActive());
    EXPECT_DOUBLE_EQ(chain.processPressure(0, 0.5, true), 0.5);
    EXPECT_EQ(chain.processPressure(0, 0.1, true), 0.1);
    // Past the last point at x 0.8 the curve stays flat at 0.9 instead of continuing its slope.
    EXPECT_EQ(chain.processPressure(0, 0.95, true), 0.9);
    EXPECT_EQ(chain.processPressure(0, 0.95, false), 0.95);  // mapping skipped
    EXPECT_EQ(chain.processPressure(0, std::nan(""), true), 0);

    chain.configurePressureMapping(false, PressureMapTransferType::Linear, curvePoints({{0.8, 0.9}, {0.2, 0.1}}), {}, {},
                                   {});
    EXPECT_EQ(chain.processPressure(0, 0.95, true), 0.95);
    // The line rises to 2 at x 0.5, so 0.4 gives 1.6 before the cap.
    chain.configurePressureMapping(true, PressureMapTransferType::Linear, curvePoints({{0, 0}, {0.5, 2}}), {}, {}, {});
    EXPECT_EQ(chain.processPressure(0, 0.4, true), 1);  // capped at 1
}

TEST(SmoothingFilterChain, NegativeLinearResultIsZeroAndSkipsModulation) {
    // The seed depends only on how many strokes a chain has begun, so two new chains with equal
    // modulation draw the same offsets. The reference shows what a first modulated sample looks
    // like.
    SmoothingFilterChain chain(Mode::real), reference(Mode::real);
    ModulationConfiguration m;
    m.pressure = modulation(ModulationSource::grain, ModulationMode::add, 0.5);
    for (SmoothingFilterChain* c : {&chain, &reference}) {
        c->setModulation(m);
        c->beginStroke();
    }
    chain.configurePressureMapping(true, PressureMapTransferType::Linear, curvePoints({{0.5, -0.2}, {1, 1}}), {}, {}, {});
    // 0.1 lies left of the first point and takes its value of -0.2, which is raised to 0. A
    // pressure of 0 is not a pressed pen, so no modulation is added to it.
    EXPECT_EQ(chain.processPressure(0, 0.1, true), 0);
    // The counter did not advance: the next pressed sample is modulated with index 0, like the reference's first.
    chain.configurePressureMapping(false, PressureMapTransferType::Linear, {}, {}, {}, {});
    EXPECT_EQ(chain.processPressure(0, 0.5, true), reference.processPressure(0, 0.5, true));
}

TEST(SmoothingFilterChain, CurveMappingsAndDefaults) {
    SmoothingFilterChain chain(Mode::real);
    chain.configurePressureMapping(true, PressureMapTransferType::Bezier, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt);
    // The values used when no curve is given: start point, end point, then the two handles.
    const K::BezierLUT defaults = K::bezierLUT({0.05, 0.05}, {0.95, 0.95}, {0.25, 0.45}, {0.75, 0.55});
    EXPECT_EQ(chain.processPressure(0, 0.1, true), K::lookupBezier(defaults, 0.1));
    // Below the start point at x 0.05 the curve holds the start's y, so even a very light touch
    // gives 0.05.
    EXPECT_EQ(chain.processPressure(0, 0.02, true), 0.05);

    // Missing parts are filled with defaults one by one. The single handle replaces only the
    // first, and the single Bezier point only the start, so the end stays at (0.95, 0.95). The
    // three points in the first list belong to the linear curve and have no effect here.
    HandleList handles{std::make_shared<Handle>(platform::Point{1.0 / 3, 1.0 / 3})};
    chain.configurePressureMapping(true, PressureMapTransferType::Bezier, curvePoints({{0, 0}, {1, 1}, {5, 5}}),
                                   curvePoints({{0, 0}}), handles, std::nullopt);
    const K::BezierLUT custom = K::bezierLUT({0, 0}, {0.95, 0.95}, {1.0 / 3, 1.0 / 3}, {0.75, 0.55});
    EXPECT_EQ(chain.processPressure(0, 0.3, true), K::lookupBezier(custom, 0.3));

    // Entries of -1 are holes. A leading hole takes the first known value and one between two
    // known values is interpolated, (0.2 + 1.0) / 2 = 0.6.
    chain.configurePressureMapping(true, PressureMapTransferType::Graph, {}, {}, {},
                                   std::vector<double>{-1, 0.2, -1, 1.0});
    EXPECT_EQ(chain.processPressure(0, 0, true), 0.2);
    // Input 0.5 falls at 1.5 on the three intervals of the table, halfway between 0.2 and 0.6.
    EXPECT_DOUBLE_EQ(chain.processPressure(0, 0.5, true), 0.4);  // (0.2, 0.2, 0.6, 1)
    chain.configurePressureMapping(true, PressureMapTransferType::Graph, {}, {}, {}, std::nullopt);
    EXPECT_EQ(chain.processPressure(0, 1.7, true), 1);  // empty table: clamped input
}

// A save refreshes the engine several times with the same curve, and a slider of another setting
// saves on every step: the tables are built only when a curve changed. The switch and the kind
// still take effect at once, and a changed linear or drawn curve keeps the Bezier table's values.
TEST(SmoothingFilterChain, CurveTablesAreBuiltOnlyWhenACurveChanged) {
    SmoothingFilterChain chain(Mode::real);
    const auto linear = curvePoints({{0.8, 0.9}, {0.2, 0.1}});
    const auto bezier = curvePoints({{0, 0}, {1, 1}});
    const HandleList handles{std::make_shared<Handle>(platform::Point{0.2, 0.6}),
                             std::make_shared<Handle>(platform::Point{0.7, 0.3})};
    const std::vector<double> drawn{0.1, 0.5, 0.9};
    const K::BezierLUT lut = K::bezierLUT({0, 0}, {1, 1}, {0.2, 0.6}, {0.7, 0.3});
    struct Step {
        const char* what;
        bool enabled;
        PressureMapTransferType type;
        BreakpointList linear;
        std::vector<double> drawn;
        std::uint64_t builds;  // after the step
        double in, out;        // one sample through the mapping
    };
    // The rows run on one chain and the build count is a running total, so their order matters. It
    // stays at 1 while only the kind or the switch changes and goes up by one for each changed
    // curve. In the row with another linear curve, 0.25 is halfway to the point (0.5, 1) and gives
    // 0.5. The drawn table {0.2, 0.2} is flat, so 0.5 gives 0.2.
    const Step steps[] = {
        {"first curves", true, PressureMapTransferType::Bezier, linear, drawn, 1, 0.3, K::lookupBezier(lut, 0.3)},
        {"the same again", true, PressureMapTransferType::Bezier, linear, drawn, 1, 0.3, K::lookupBezier(lut, 0.3)},
        {"only the kind", true, PressureMapTransferType::Linear, linear, drawn, 1, 0.95, 0.9},
        {"only the switch", false, PressureMapTransferType::Linear, linear, drawn, 1, 0.95, 0.95},
        {"another linear curve", true, PressureMapTransferType::Linear, curvePoints({{0, 0}, {0.5, 1}}), drawn, 2, 0.25,
         0.5},
        {"the Bezier table kept", true, PressureMapTransferType::Bezier, curvePoints({{0, 0}, {0.5, 1}}), drawn, 2, 0.3,
         K::lookupBezier(lut, 0.3)},
        {"another drawn curve", true, PressureMapTransferType::Graph, curvePoints({{0, 0}, {0.5, 1}}), {0.2, 0.2}, 3, 0.5,
         0.2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        chain.configurePressureMapping(step.enabled, step.type, step.linear, bezier, handles, step.drawn);
        EXPECT_EQ(chain.curveTableBuilds(), step.builds);
        EXPECT_DOUBLE_EQ(chain.processPressure(0, step.in, true), step.out);
    }
    // Equal values in new objects are the same curve.
    chain.configurePressureMapping(true, PressureMapTransferType::Graph, curvePoints({{0, 0}, {0.5, 1}}),
                                   curvePoints({{0, 0}, {1, 1}}), handles, std::vector<double>{0.2, 0.2});
    // Curves are compared by their coordinates. Comparing the shared pointers would rebuild the
    // tables here, although nothing in them would change.
    EXPECT_EQ(chain.curveTableBuilds(), 3u);
    chain.configurePressureMapping(true, PressureMapTransferType::Bezier, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt);
    // Going from given curves to none is a change too, so the defaults cost one more build.
    EXPECT_EQ(chain.curveTableBuilds(), 4u);
    const K::BezierLUT defaults = K::bezierLUT({0.05, 0.05}, {0.95, 0.95}, {0.25, 0.45}, {0.75, 0.55});
    EXPECT_EQ(chain.processPressure(0, 0.1, true), K::lookupBezier(defaults, 0.1));
}

TEST(SmoothingFilterChain, PressureModulationGateAndModes) {
    const auto run = [](ModulationMode mode, double amount, double p) {
        SmoothingFilterChain chain(Mode::real);
        ModulationConfiguration m;
        m.pressure = modulation(ModulationSource::noise, mode, amount);
        chain.setModulation(m);
        chain.beginStroke();
        return chain.processPressure(0, p, true);
    };
    // The seed of a chain's first stroke, computed by hand: the stroke number 1 plus the kernel's
    // constant, mixed once.
    const std::uint64_t seed = K::splitMix64(1 + K::goldenGamma);
    // Each channel combines the seed with a constant of its own, so the channels get different
    // sequences from one stroke. Pressure also shapes the noise, keeping the sign but weakening
    // small values: 0.5 becomes (0.15 + 0.4) * 0.5 = 0.275.
    const double v = shaped(K::valueNoise(seed ^ 0x4444444444444444ULL, 0, 12));
    // At full amount the pen's 0.3 has no part in the result. The signal can be negative, hence
    // the limits on both sides.
    EXPECT_EQ(run(ModulationMode::replace, 1, 0.3), std::min(std::max(v, 0.0), 1.0));
    EXPECT_EQ(run(ModulationMode::add, 1, 0.5), std::min(std::max(0.5 + 1 * v, 0.0), 1.0));
    // The amount enters pressure as its power 1.5, here 0.125, so the pressure changes by at most
    // an eighth when the signal stays within -1 to 1.
    EXPECT_EQ(run(ModulationMode::scale, 0.25, 0.5), 0.5 * (1 + std::pow(0.25, 1.5) * v));
    EXPECT_EQ(run(ModulationMode::add, 0, 1.3), 1);  // unchanged but clamped
    // A negative amount acts like 0. Without that limit the power 1.5 of a negative number would
    // be NaN.
    EXPECT_EQ(run(ModulationMode::add, -4, 0.4), 0.4);
    // A pressure of exactly 0.0001 still counts as not pressed and gets past even replace at full
    // amount.
    EXPECT_EQ(run(ModulationMode::replace, 1, 0.0001), 0.0001);  // not pressed: untouched

    SmoothingFilterChain chain(Mode::real), reference(Mode::real);
    ModulationConfiguration m;
    m.pressure = modulation(ModulationSource::grain, ModulationMode::add, 0.7);
    for (SmoothingFilterChain* c : {&chain, &reference}) {
        c->setModulation(m);
        c->beginStroke();
    }
    EXPECT_EQ(chain.processPressure(0, 0.00005, true), 0.00005);
    EXPECT_EQ(chain.processPressure(0, 0.6, false), 0.6);  // no mapping, no modulation, no count
    // The two calls before left the sample counter at 0, one by being below the pressed limit and
    // one by its flag. Both chains therefore use grain index 0 here.
    EXPECT_EQ(chain.processPressure(0, 0.6, true), reference.processPressure(0, 0.6, true));
    EXPECT_TRUE(chain.isPressureStageActive());
}

TEST(SmoothingFilterChain, PositionModulationStreams) {
    SmoothingFilterChain chain(Mode::real);
    ModulationConfiguration m;
    // For a position, scale works as an offset like add, with the cube of the amount as depth:
    // 0.125 * 200 = 25 units as the factor.
    m.positionX = modulation(ModulationSource::noise, ModulationMode::scale, 0.5);
    // Amounts above 1 act like 1, so the factor is 200 and not 2 cubed times 200. This slot adds
    // to the one for positionX instead of replacing it.
    m.positionXY = modulation(ModulationSource::grain, ModulationMode::add, 2.0);
    m.positionY = modulation(ModulationSource::grain, ModulationMode::add, 1.0, false);
    chain.setModulation(m);
    EXPECT_TRUE(chain.isPositionStageActive());
    chain.beginStroke();
    const std::uint64_t seed = chain.strokeSeed();
    // All position slots share one sample counter, which moves on once per sample, so k is the
    // index for each stream.
    for (std::int64_t k = 0; k < 3; ++k) {
        const FilterPoint p = chain.processPosition(0, 100, 50);
        double x = 100, y = 50;
        x += std::pow(0.5, 3.0) * 200 * K::valueNoise(seed ^ 0x1111111111111111ULL, k, 12);
        x += 200.0 * K::grainValue(seed ^ 0x3333333333333333ULL, k);
        // The y offset has its own constant. With the one used for x both offsets would be equal
        // and the point would only move along a diagonal.
        y += 200.0 * K::grainValue(seed ^ 0xE05B4E0E19BDE730ULL, k);
        EXPECT_EQ(p, (FilterPoint{x, y})) << k;
    }
}

TEST(SmoothingFilterChain, ModulationDepthIsTheCubeOfTheAmountToTheLastDigit) {
    // 0.3 cubed rounds to 0x1.ba5e353f7ced8p-6; multiplying the rounded square by 0.3 lands one
    // unit higher.
    SmoothingFilterChain chain(Mode::real);
    ModulationConfiguration m;
    m.positionX = modulation(ModulationSource::grain, ModulationMode::add, 0.3);
    m.rotation = modulation(ModulationSource::grain, ModulationMode::add, 0.3);
    chain.setModulation(m);
    chain.beginStroke();
    const std::uint64_t seed = chain.strokeSeed();
    const double c3 = 0x1.ba5e353f7ced8p-6;
    EXPECT_EQ(chain.processPosition(0, 0, 0).x, c3 * 200 * K::grainValue(seed ^ 0x1111111111111111ULL, 0));
    double r = 180 + c3 * 180 * K::grainValue(seed ^ 0x6666666666666666ULL, 0);
    EXPECT_EQ(chain.processRotation(0, 180), std::fmod(r, 360.0));
}

TEST(SmoothingFilterChain, TiltAndRotationModulation) {
    SmoothingFilterChain chain(Mode::real);
    ModulationConfiguration m;
    m.tilt = modulation(ModulationSource::grain, ModulationMode::replace, 1);
    m.rotation = modulation(ModulationSource::grain, ModulationMode::scale, 1);
    chain.setModulation(m);
    EXPECT_TRUE(chain.isTiltStageActive());
    EXPECT_TRUE(chain.isRotationStageActive());
    chain.beginStroke();
    const std::uint64_t seed = chain.strokeSeed();
    for (std::int64_t k = 0; k < 40; ++k) {
        const double d = K::grainValue(seed ^ 0x5555555555555555ULL, k);
        const FilterPoint t = chain.processTilt(0, 0.2, -0.9);
        // Tilt treats replace as an offset: the pen's 0.2 stays in the sum. Both axes share one
        // draw d and are limited to -1 to 1 separately.
        EXPECT_EQ(t.x, std::min(std::max(0.2 + d, -1.0), 1.0));
        EXPECT_EQ(t.y, std::min(std::max(-0.9 + d, -1.0), 1.0));

        // Starting just below the full turn makes positive offsets cross it.
        const double r = chain.processRotation(0, 359);
        // An offset of 90 degrees gives 449 and wraps to 89. The remainder keeps the sign of its
        // input, so a negative result would need a full turn added to stay within 0 to 360.
        double expected = std::fmod(359 + 180.0 * K::grainValue(seed ^ 0x6666666666666666ULL, k), 360.0);
        if (expected < 0) expected += 360;
        EXPECT_EQ(r, expected);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 360);
    }
}

TEST(SmoothingFilterChain, StrokeSeeds) {
    SmoothingFilterChain chain(Mode::real);
    EXPECT_EQ(chain.strokeSeed(), 0u);
    chain.beginStroke();
    // The seeds are fixed numbers because they come from the stroke count alone. A new chain
    // repeats the same sequence, which is what lets tests compare two chains.
    EXPECT_EQ(chain.strokeSeed(), 0x910A2DEC89025CC1ULL);
    // Reset clears histories but leaves the seed alone, so only beginStroke moves on to another
    // one.
    chain.reset();
    EXPECT_EQ(chain.strokeSeed(), 0x910A2DEC89025CC1ULL);
    chain.beginStroke();
    EXPECT_EQ(chain.strokeSeed(), 0x975835DE1C9756CEULL);
    EXPECT_EQ(chain.strokeCounter(), 2u);
}

TEST(SmoothingFilterChain, SameSeedAndSamplesGiveTheSameStroke) {
    SmoothingSlotConfiguration c;
    c.positionSlots = {slot(ID::oneEuro, 0.5), slot(ID::kalman, 0.5)};
    c.pressureSlot = slot(ID::shoelaceA, 0.5);
    ModulationConfiguration m;
    m.positionXY = modulation(ModulationSource::noise, ModulationMode::add, 0.3);
    m.pressure = modulation(ModulationSource::grain, ModulationMode::scale, 0.6);
    SmoothingFilterChain a(Mode::real), b(Mode::real);
    for (SmoothingFilterChain* chain : {&a, &b}) {
        chain->apply(c);
        chain->setModulation(m);
        chain->reset();
        chain->beginStroke();
    }
    for (int i = 0; i < 50; ++i) {
        const double t = 1 + i * 0.005;
        EXPECT_EQ(a.processPosition(t, i * 2.0, i * 0.5), b.processPosition(t, i * 2.0, i * 0.5));
        EXPECT_EQ(a.processPressure(t, 0.5, true), b.processPressure(t, 0.5, true));
    }
    // A second stroke gets another seed, so other offsets.
    a.reset();
    a.beginStroke();
    // This chain is reset without beginning a stroke, so it keeps its first seed while the other
    // has its second. The filters of both are equally fresh, and the difference comes from the
    // modulation.
    b.reset();
    EXPECT_NE(a.processPosition(2, 0, 0), b.processPosition(2, 0, 0));
}

TEST(SmoothingFilterChain, StageSnapshot) {
    SmoothingFilterChain chain(Mode::nominal);
    SmoothingSlotConfiguration c;
    // Four stages, one more than a snapshot holds.
    c.positionSlots = {slot(ID::pull, 0), slot(ID::pull, 0.1), slot(ID::pull, 0.2), slot(ID::pull, 0.3)};
    chain.apply(c);
    chain.processPosition(0, 0, 0);
    // The first sample placed every pull filter at 0. After the jump each one trails its input by
    // its own radius, so the stages give 198.01, 187.11 and 166.31, and the fourth returns 135.61.
    const FilterPoint out = chain.processPosition(0, 200, 0);
    auto snap = chain.stageSnapshot();
    EXPECT_EQ(snap.count, 3);
    EXPECT_EQ(snap.raw, (FilterPoint{200, 0}));
    EXPECT_DOUBLE_EQ(snap.stages[0].x, 200 - 1.99);
    EXPECT_DOUBLE_EQ(snap.stages[1].x, snap.stages[0].x - (0.1 * 99 + 1));
    EXPECT_DOUBLE_EQ(snap.stages[2].x, snap.stages[1].x - (0.2 * 99 + 1));
    EXPECT_DOUBLE_EQ(out.x, snap.stages[2].x - (0.3 * 99 + 1));  // the fourth stage still runs
    // Only the count goes back to 0. The raw point and the stage values are left from before, so a
    // reader has to go by the count.
    chain.reset();
    snap = chain.stageSnapshot();
    EXPECT_EQ(snap.count, 0);
    EXPECT_EQ(snap.raw, (FilterPoint{200, 0}));
    EXPECT_DOUBLE_EQ(snap.stages[0].x, 200 - 1.99);
}

// Every slot of one algorithm at strength s, run over a stroke of 600 samples at 1 kHz (a wavy line,
// a pressure swell, a tilt sweep and a turning barrel); the outputs of each sample in order.
std::vector<double> strokeThrough(ID id, double s) {
    SmoothingFilterChain chain(Mode::real);
    SmoothingSlotConfiguration c;
    c.positionSlots = {slot(id, s)};
    // Algorithms without a filter for a channel leave that stage empty and the sample passes
    // through, so every algorithm can be run in the same way.
    c.pressureSlot = c.tiltSlot = c.rotationSlot = slot(id, s);
    chain.apply(c);
    chain.reset();
    chain.beginStroke();
    std::vector<double> out;
    for (int i = 0; i < 600; ++i) {
        const double t = 1 + i * 0.001;
        // The remainder adds a small sawtooth to the wave, so smoothing filters have some jitter
        // to work on.
        const FilterPoint p = chain.processPosition(t, 500 + 300 * std::sin(i * 0.05) + i % 7, 300 + 2.0 * i);
        const FilterPoint tilt = chain.processTilt(t, 0.5 * std::sin(i * 0.02), -0.3);
        // A braced list is evaluated from left to right, so pressure is processed before rotation
        // in every run and two runs can be compared value by value.
        out.insert(out.end(), {p.x, p.y, chain.processPressure(t, 0.5 + 0.5 * std::sin(i * 0.1), true), tilt.x,
                               tilt.y, chain.processRotation(t, std::fmod(i * 3.0, 360.0))});
    }
    return out;
}

TEST(SmoothingFilterChain, AStrengthBeyondTheEndsBuildsTheFilterOfTheNearestEnd) {
    // A hand-edited settings file or an old preset may hold any number; an EMA-Holt slot of strength
    // 5 or -2 ran away to infinity within a few samples, and the pen's smoothing stopped there.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        // The strength as it stands in the configuration, and the one that must give the same
        // output. NaN goes to 0, like everything below 0.
        double stored;
        double used;
    } strengths[] = {{-2, 0}, {-0.5, 0}, {1.5, 1}, {5, 1}, {1e6, 1}, {inf, 1}, {-inf, 0}, {std::nan(""), 0}};
    for (ID id : allFilterAlgorithmIDs) {
        for (const auto& s : strengths) {
            const std::vector<double> out = strokeThrough(id, s.stored);
            EXPECT_EQ(out, strokeThrough(id, s.used)) << rawValue(id) << " at strength " << s.stored;
            // Needed besides the comparison, because two outputs that both ran away to infinity
            // would be equal.
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); }))
                << rawValue(id) << " at strength " << s.stored;
        }
    }
}

TEST(SmoothingFilterChain, NoStageHandsOnAValueThatIsNotFinite) {
    const double huge = std::numeric_limits<double>::max();
    SmoothingSlotConfiguration c;
    // The Kalman filter comes first, so the pull filter behind it would take over a broken value
    // if one were handed on.
    c.positionSlots = {slot(ID::kalman, 0.5), slot(ID::pull, 0)};
    c.pressureSlot = slot(ID::emaHolt, 0.5);
    const auto startStroke = [&c](SmoothingFilterChain& chain) {
        chain.apply(c);
        chain.reset();
        chain.beginStroke();
    };

    // Points far beyond any screen drive the Kalman filter's velocity past the largest number; the
    // stage forgets its history and hands on what it was given, and the stroke goes on from the
    // pen's next points instead of staying without a place to its end.
    SmoothingFilterChain chain(Mode::real);
    startStroke(chain);
    for (int i = 0; i < 40; ++i) {
        // Three samples in the middle, so there is history to lose before them and time to recover
        // after them.
        const bool far = i >= 20 && i < 23;
        const FilterPoint p = chain.processPosition(i * 0.001, far ? huge : 100 + i, far ? huge : 100);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "sample " << i;
        // Samples 23 to 29 only have to be finite. From 30 on the output must be back within 5
        // units of the pen, although the pull filter alone may trail by 1.99.
        if (i >= 30) {
            EXPECT_LT(length(p.x - (100 + i), p.y - 100), 5.0) << "sample " << i;  // the filters' lag
        }
    }

}

// A sample that is not a number gets what each stage gives it: the followers keep their point and
// their state, the second catch-up filter and the linear curve give no pressure, and a stage that
// would keep the NaN in its history forgets it and hands it on, so that the stage after it decides.
TEST(SmoothingFilterChain, ASampleThatIsNotANumberGetsWhatEachStageGivesIt) {
    const double nan = std::nan("");
    const auto follower = [](ID id) { return id == ID::pull || id == ID::springDamper; };
    struct Chain {
        std::string name;
        std::vector<SlotAssignment> position;
        bool keepsItsPoint;
    };
    // In the first chain the average passes the NaN on and the pull filter behind it answers with
    // its kept point. Without a stage the NaN comes straight out.
    std::vector<Chain> chains{{"running average, then pull", {slot(ID::runningAverage, 0.5), slot(ID::pull, 0.3)}, true},
                              {"no stage", {}, false}};
    // Algorithms without a position filter run here too. They act like the chain without a stage,
    // so they belong to those that hand the NaN on.
    for (ID id : allFilterAlgorithmIDs) chains.push_back({std::string(rawValue(id)), {slot(id, 0.5)}, follower(id)});
    for (const auto& c : chains) {
        SCOPED_TRACE(c.name);
        SmoothingSlotConfiguration config;
        config.positionSlots = c.position;
        // Both chains get the same samples except for the NaN, so any later difference would be a
        // trace it left behind.
        SmoothingFilterChain seen(Mode::real), twin(Mode::real);
        for (SmoothingFilterChain* chain : {&seen, &twin}) {
            chain->apply(config);
            chain->reset();
            chain->beginStroke();
        }
        FilterPoint last{};
        for (int i = 0; i < 30; ++i) {
            last = seen.processPosition(i * 0.001, 100 + 3 * i, 50);
            EXPECT_EQ(last, twin.processPosition(i * 0.001, 100 + 3 * i, 50));
        }
        const FilterPoint out = seen.processPosition(0.030, nan, 50);
        if (c.keepsItsPoint)
            EXPECT_EQ(out, last);
        else
            EXPECT_TRUE(std::isnan(out.x));
        // Limited to a single follower: in the chain with an average in front, that average has
        // forgotten its history and no longer matches the twin.
        if (c.position.size() == 1 && c.keepsItsPoint) {
            // The follower's state is untouched: the chain goes on as its twin that never saw it.
            for (int i = 31; i < 40; ++i)
                EXPECT_EQ(seen.processPosition(i * 0.001, 100 + 3 * i, 50), twin.processPosition(i * 0.001, 100 + 3 * i, 50));
        }
        // Whatever the stage did with the NaN, a few later samples must come out as numbers again.
        for (int i = 40; i < 50; ++i) {
            const FilterPoint p = seen.processPosition(i * 0.001, 100 + 3 * i, 50);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "sample " << i;
        }
    }

    // Pressure: the second catch-up filter gives no pressure, every other stage hands it on (the
    // caller clamps), and the pressure after it is a number again.
    for (ID id : allFilterAlgorithmIDs) {
        SCOPED_TRACE(rawValue(id));
        SmoothingSlotConfiguration config;
        config.pressureSlot = slot(id, 0.5);
        SmoothingFilterChain chain(Mode::real);
        chain.apply(config);
        // The false flag skips curve and modulation, so the outputs show what the filter alone
        // does.
        for (int i = 0; i < 10; ++i) chain.processPressure(i * 0.001, 0.5, false);
        const double out = chain.processPressure(0.010, nan, false);
        if (id == ID::shoelaceB)
            EXPECT_EQ(out, 0);
        else
            EXPECT_TRUE(std::isnan(out));
        for (int i = 11; i < 20; ++i) EXPECT_TRUE(std::isfinite(chain.processPressure(i * 0.001, 0.5, false))) << i;
    }
    // The linear curve maps it to no pressure, whatever stage comes before.
    SmoothingSlotConfiguration config;
    // The average hands the NaN on, so it is the curve behind it that turns it into 0.
    config.pressureSlot = slot(ID::runningAverage, 0.5);
    SmoothingFilterChain chain(Mode::real);
    chain.apply(config);
    chain.configurePressureMapping(true, PressureMapTransferType::Linear, curvePoints({{0.8, 0.9}, {0.2, 0.1}}), {}, {}, {});
    for (int i = 0; i < 10; ++i) chain.processPressure(i * 0.001, 0.5, true);
    EXPECT_EQ(chain.processPressure(0.010, nan, true), 0);
}

TEST(SmoothingFilterChain, ResetKeepsTheLearnedInterval) {
    SmoothingFilterChain chain(Mode::real);
    SmoothingSlotConfiguration c;
    c.positionSlots = {slot(ID::oneEuro, 0.5)};
    chain.apply(c);
    // Samples 2 ms apart move the estimate by one sixty-fourth of the difference each time. After
    // 199 intervals about 4 percent of the distance from 5.5 ms is left, roughly 2.15 ms.
    for (int i = 0; i < 200; ++i) chain.processPosition(i * 0.002, i, i);
    const double learned = *chain.sampleIntervalEstimate();
    EXPECT_LT(learned, 0.003);
    chain.reset();
    // The added slot forces a rebuild of all filters. Equality afterwards shows that the estimate
    // outlives them, so new filters start from the learned interval and not from 5.5 ms.
    c.positionSlots.push_back(slot(ID::kalman, 0.5));
    chain.apply(c);
    EXPECT_EQ(chain.sampleIntervalEstimate(), learned);
}

}  // namespace
}  // namespace nw
