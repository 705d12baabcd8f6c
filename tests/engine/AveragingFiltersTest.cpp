/*
 * Feeds short sample sequences to the smoothing filters and compares the outputs with values
 * worked out by hand. Every filter here carries state from one process call to the next, so the
 * order of the samples matters and the expected lists build on each other. Many cases end with
 * reset and a further sample, which shows that nothing from the earlier run leaks into the next
 * one. The last tests combine running averages, in series through a cascade and side by side for x
 * and y.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/FilterTestSupport.h"

#include "engine/AxisPairFilter.h"
#include "engine/CascadeFilter.h"
#include "engine/PressureBufferFilter.h"
#include "engine/RotationAverageFilter.h"
#include "engine/RunningAverageFilter.h"
#include "engine/RunningAveragePositionFilter.h"
#include "engine/TiltAverageFilter.h"

namespace nw {
namespace {

using test::runFilter;

using Seed = RunningAverageFilter::SeedMode;

TEST(RunningAverageFilter, SeedModes) {
    struct Case {
        Seed seed;
        double alpha;
        std::vector<double> in, out;
    };
    // alpha is the weight of the previous output, so alpha 0 passes the input through. At 0.5,
    // seedFirst starts from the sample itself (1, then 0.5 x 1 + 0.5 x 0 = 0.5), while
    // rampFromZero starts from 0 (0.5 x 0 + 0.5 x 1 = 0.5).
    const Case cases[] = {
        {Seed::seedFirst, 0.5, {1, 0, 0}, {1, 0.5, 0.25}},
        {Seed::rampFromZero, 0.5, {1, 1, 1}, {0.5, 0.75, 0.875}},
        {Seed::seedFirst, 0, {3, -2, 7}, {3, -2, 7}},
        {Seed::rampFromZero, 0, {3, -2, 7}, {3, -2, 7}},
    };
    for (const Case& c : cases) {
        RunningAverageFilter f("RunningAverage", c.alpha, c.seed);
        EXPECT_EQ(runFilter(f, c.in), c.out);
        f.reset();
        EXPECT_EQ(runFilter(f, c.in), c.out) << "after reset";
    }
}

TEST(RunningAveragePositionFilter, SeedsWithTheFirstSample) {
    RunningAveragePositionFilter f("RunningAveragePosition", 0.5);
    EXPECT_EQ(f.process(0, 4, 8), (FilterPoint{4, 8}));
    EXPECT_EQ(f.process(0, 0, 0), (FilterPoint{2, 4}));
    f.reset();
    EXPECT_EQ(f.process(0, 10, 20), (FilterPoint{10, 20}));
    EXPECT_EQ(f.name(), "RunningAveragePosition");
}

TEST(TiltAverageFilter, BothAxesRampFromZero) {
    TiltAverageFilter f(0.5);
    EXPECT_EQ(f.process(0, 0.4, -0.2), (FilterPoint{0.2, -0.1}));
    // The second output is the mean of 0.2 and 0.4; the long literals keep the last rounding digit
    // of that arithmetic.
    EXPECT_EQ(f.process(0, 0.4, -0.2), (FilterPoint{0.30000000000000004, -0.15000000000000002}));
    f.reset();
    EXPECT_EQ(f.process(0, 0.4, -0.2), (FilterPoint{0.2, -0.1}));
    EXPECT_EQ(f.name(), "TiltAverage");
}

TEST(RotationAverageFilter, UnwrapsAcrossTheSeam) {
    struct Case {
        std::vector<double> in, out;
        std::int64_t counter;
    };
    // The counter starts at 100 turns, so 350 is held as 100 x 360 + 350 = 36350. The first sample
    // must not be compared with the initial rotation of 0: that would count a turn down, and the
    // first case would end at 100 instead of 101.
    const Case cases[] = {
        {{350, 10}, {350, 0}, 101},  // 10 unwraps to 36370, mean with 36350 is 36360
        {{10, 350}, {10, 0}, 99},    // 350 unwraps to 35990, mean with 36010 is 36000
        {{0, 270}, {0, 135}, 100},   // exactly 270 is real motion
    };
    for (const Case& c : cases) {
        RotationAverageFilter f("RotationAverage", 0.5);
        EXPECT_EQ(runFilter(f, c.in), c.out);
        EXPECT_EQ(f.counterOffset(), c.counter);
    }
}

TEST(RotationAverageFilter, ResetRestartsTheCounter) {
    RotationAverageFilter f("RotationAverage", 0.5);
    // The counter goes 101, 100, 101 over these samples. Ending away from 100 is what makes the
    // reset visible.
    runFilter(f, {350, 10, 350, 10});
    f.reset();
    EXPECT_EQ(f.counterOffset(), 100);
    EXPECT_EQ(f.previousRotation(), 0);
    EXPECT_EQ(f.process(0, 42), 42);
}

TEST(PressureBufferFilter, WeightsTheMeanByThePressure) {
    PressureBufferFilter one("PressureBuffer", 1);
    // With a ring of one the mean is the sample itself, and p x p + (1 - p) x p = p.
    EXPECT_EQ(runFilter(one, {0.3, 0.9, 0.1}), (std::vector<double>{0.3, 0.9, 0.1}));

    PressureBufferFilter three("PressureBuffer", 3);
    // The fourth sample pushes out the oldest 0.6, so the mean covers the last three only.
    const auto out = runFilter(three, {0.6, 0.6, 0.6, 0.3});
    EXPECT_DOUBLE_EQ(out.back(), 0.36);  // mean of 0.6, 0.6, 0.3 is 0.5: 0.5 x 0.3 + 0.7 x 0.3
    EXPECT_EQ(out.back(), (0.6 + 0.6 + 0.3) / 3 * 0.3 + (1 - 0.3) * 0.3);
}

TEST(PressureBufferFilter, ResetForgetsTheRing) {
    PressureBufferFilter f("PressureBuffer", 5);
    runFilter(f, {1, 1, 1, 1});
    f.reset();
    // Had the four ones stayed in the ring, the mean would be 4.4 / 5 = 0.88 and the output 0.592
    // instead of 0.4.
    EXPECT_EQ(f.process(0, 0.4), 0.4 * 0.4 + (1 - 0.4) * 0.4);
    // Both terms have the current pressure as a factor, so pressure 0 gives 0 at once, whatever
    // the ring still holds.
    EXPECT_EQ(f.process(0, 0), 0);
}

TEST(PressureBufferFilter, SizeIsKeptWithinTheRing) {
    // Sizes are clamped to 1..50; a size of 0 would leave no sample to average.
    EXPECT_EQ(PressureBufferFilter("PressureBuffer", 0).bufferSize(), 1);
    EXPECT_EQ(PressureBufferFilter("PressureBuffer", 80).bufferSize(), 50);
    PressureBufferFilter full("PressureBuffer", 50);
    for (int i = 0; i < 120; ++i) full.process(0, 1);  // wraps the ring twice
    EXPECT_EQ(full.process(0, 1), 1);
}

TEST(AveragingFilters, NaNStaysUntilReset) {
    RunningAverageFilter f("RunningAverage", 0.5, Seed::seedFirst);
    f.process(0, 1);
    // The NaN becomes the previous output, and each later average includes the previous output, so
    // a good sample can't clear it. The check uses isnan because NaN never compares equal.
    EXPECT_TRUE(std::isnan(f.process(0, std::nan(""))));
    EXPECT_TRUE(std::isnan(f.process(0, 1)));
    f.reset();
    EXPECT_EQ(f.process(0, 1), 1);
}

TEST(CascadeFilter, RunsStagesInOrderAndBuildsItsLabel) {
    std::vector<std::unique_ptr<StylusFilter>> stages;
    stages.push_back(std::make_unique<RunningAverageFilter>("RunningAverage", 0.5, Seed::rampFromZero));
    stages.push_back(std::make_unique<RunningAverageFilter>("RunningAverage", 0.5, Seed::rampFromZero));
    CascadeFilter cascade(std::move(stages));
    EXPECT_EQ(cascade.name(), "Cascade[2xRunningAverage]");
    // The first stage gives 0.5 and the second halves that again, since both ramp from zero.
    EXPECT_EQ(cascade.process(0, 1), 0.25);
    EXPECT_EQ(cascade.process(0, 1), 0.5);  // first stage 0.75, second 0.5 x 0.25 + 0.5 x 0.75
    cascade.reset();
    // Needs both stages reset: with only the first one cleared, the second would give 0.5 x 0.5 +
    // 0.5 x 0.5 = 0.5.
    EXPECT_EQ(cascade.process(0, 1), 0.25);

    // Without stages the input comes out unchanged, and the label still has a fixed form.
    CascadeFilter empty({});
    EXPECT_EQ(empty.name(), "Cascade[0xid]");
    EXPECT_EQ(empty.process(0, 3.25), 3.25);

    CascadeFilter named({}, std::string("Mine"));
    EXPECT_EQ(named.name(), "Mine");
}

TEST(AxisPairFilter, NeverMixesTheAxes) {
    AxisPairFilter pair("Pair", std::make_unique<RunningAverageFilter>("RunningAverage", 0.5, Seed::seedFirst),
                        std::make_unique<RunningAverageFilter>("RunningAverage", 0.5, Seed::seedFirst));
    AxisPairFilter other("Pair", std::make_unique<RunningAverageFilter>("RunningAverage", 0.5, Seed::seedFirst),
                         std::make_unique<RunningAverageFilter>("RunningAverage", 0.5, Seed::seedFirst));
    const double ys[] = {1, 5, -3, 8};
    for (int i = 0; i < 4; ++i) {
        // Both pairs get the same y but different x (10, 20, 30 against -7, -14, -21), so any
        // influence of x on y would make the y outputs differ.
        const FilterPoint a = pair.process(0, i * 10.0, ys[i]);
        const FilterPoint b = other.process(0, -i * 7.0, ys[i]);
        EXPECT_EQ(a.y, b.y);
    }
    pair.reset();
    EXPECT_EQ(pair.process(0, 9, 9), (FilterPoint{9, 9}));
    EXPECT_EQ(pair.name(), "Pair");
}

}  // namespace
}  // namespace nw
