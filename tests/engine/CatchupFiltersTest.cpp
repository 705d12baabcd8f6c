/*
 * Checks smoothing filters that lag behind a moving input and then close the gap as it stops or
 * falls. The blend state is also driven directly, without a filter around it, to pin down when it
 * rises, holds and lets go. The filters smooth first and then shift the output toward the raw
 * input by the current blend, which grows in steps set by the ramp length. Outputs thus depend on
 * the whole sequence since construction or reset.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/FilterTestSupport.h"

#include "engine/ProjectionBlendState.h"
#include "engine/ShoelaceCatchupA.h"
#include "engine/ShoelaceCatchupA1D.h"
#include "engine/ShoelaceCatchupB.h"

namespace nw {
namespace {

using Mode = FilterTiming::Mode;


TEST(ShoelaceCatchupA1D, CatchesUpAsTheValueFalls) {
    ShoelaceCatchupA1D f("ShoelaceA", 0.1, 0.6, 8, Mode::nominal, test::makeChainClock());
    EXPECT_EQ(f.name(), "ShoelaceA");
    EXPECT_EQ(f.process(0, 1), 0.30000000000000004);
    // Brings the smoothed value close to 1 (1 - 0.7^20 = 0.9992), so that the drop to 0 below
    // starts from a settled state.
    for (int i = 1; i < 20; ++i) f.process(0, 1);
    // The smoothed value itself runs on unblended, and the blend only scales the output: 0.9992 x
    // 0.7 = 0.69944, times 1 - 0.125 is 0.612011; then 0.69944 x 0.7 x 0.75 = 0.367207. Feeding
    // the blended output back would make the later values fall faster.
    const double expected[] = {0.612011, 0.367207, 0.214204, 0.119954};
    // With a ramp of 8 each falling sample adds 1/8.
    const double blends[] = {0.125, 0.25, 0.375, 0.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(f.process(0, 0), expected[i], 5e-7) << i;
        EXPECT_EQ(f.blend(), blends[i]);
    }
}

TEST(ShoelaceCatchupA1D, RisingInputNeverBlends) {
    ShoelaceCatchupA1D f("ShoelaceA", 0.1, 0.6, 8, Mode::nominal, test::makeChainClock());
    for (int i = 0; i < 30; ++i) {
        f.process(0, i * 0.03);
        EXPECT_EQ(f.blend(), 0);
    }
}

TEST(ShoelaceCatchupA1D, ResetStartsAgainFromZero) {
    ShoelaceCatchupA1D f("ShoelaceA", 0.1, 0.6, 8, Mode::nominal, test::makeChainClock());
    for (int i = 0; i < 20; ++i) f.process(0, 1);
    f.process(0, 0);
    f.reset();
    EXPECT_EQ(f.blend(), 0);
    EXPECT_EQ(f.process(0, 1), 0.30000000000000004);
}

TEST(ProjectionBlendState, HysteresisBeforeRampingOut) {
    const double inf = INFINITY;
    ProjectionBlendState s;
    // The target is 1 - 0.05 / 0.1 = 0.5, and a ramp of 4 allows 1/4 per update, so it takes two
    // updates to get there.
    s.update(0.05, 0.1, 0.6, 4);  // within the horizon: target 0.5, one ramp step
    EXPECT_EQ(s.blend, 0.25);
    s.update(0.05, 0.1, 0.6, 4);
    EXPECT_EQ(s.blend, 0.5);
    s.update(0.05, 0.1, 0.6, 4);  // never above the target... but never falls either
    EXPECT_EQ(s.blend, 0.5);
    s.update(0.12, 0.1, 0.6, 4);  // between horizon and horizon / ratio: nothing changes
    EXPECT_EQ(s.aboveReleaseSamples, 0);
    // The release threshold is 0.1 / 0.6 = 0.167. With a ramp of 4 the blend holds for three
    // samples above it and starts down on the fourth, so a brief spike doesn't break off a
    // catch-up.
    for (int i = 1; i <= 3; ++i) {
        s.update(inf, 0.1, 0.6, 4);
        EXPECT_EQ(s.aboveReleaseSamples, i);
        EXPECT_EQ(s.blend, 0.5);
    }
    s.update(0.12, 0.1, 0.6, 4);  // neither counts nor resets the count
    EXPECT_EQ(s.aboveReleaseSamples, 3);
    s.update(inf, 0.1, 0.6, 4);
    EXPECT_EQ(s.blend, 0.25);
    s.update(inf, 0.1, 0.6, 4);
    s.update(inf, 0.1, 0.6, 4);
    EXPECT_EQ(s.blend, 0);
}

TEST(ProjectionBlendState, RampOfZeroOrOneJumps) {
    for (int ramp : {0, 1}) {
        ProjectionBlendState s;
        // The target 1 - 0.025 / 0.1 = 0.75 is reached in one update, and one sample above the
        // threshold is enough to release. Ramp 0 acts like 1.
        s.update(0.025, 0.1, 0.6, ramp);
        EXPECT_EQ(s.blend, 0.75);
        s.update(INFINITY, 0.1, 0.6, ramp);
        EXPECT_EQ(s.blend, 0);
    }
}

TEST(ProjectionBlendState, RatioIsClampedAndNaNCountsAsTheUpperBound) {
    // With ratio 0.999 (also for NaN and 5) the release threshold is just above the horizon.
    for (double ratio : {std::nan(""), 5.0, 0.999}) {
        // Starts fully blended with a count of 0; as the ramp is 1, a single update shows whether
        // the value lies above the threshold, here 0.1 / 0.999 = 0.1001.
        ProjectionBlendState s{1, 0};
        s.update(0.1002, 0.1, ratio, 1);
        EXPECT_EQ(s.blend, 0) << ratio;
    }
    // With ratio 0.01 (counts as 0.05) the threshold is 2.0.
    ProjectionBlendState s{1, 0};
    s.update(1.9, 0.1, 0.01, 1);
    EXPECT_EQ(s.blend, 1);
    // An unclamped ratio of 0.01 would put the threshold at 10, and 2.1 would not release.
    s.update(2.1, 0.1, 0.01, 1);
    EXPECT_EQ(s.blend, 0);
}

TEST(ShoelaceCatchupA, PullsOntoThePenAsItStops) {
    ShoelaceCatchupA f("ShoelaceA", 0.5, 0.6, 8, Mode::nominal, test::makeChainClock(), 0.5);
    const double xs[] = {0, 1, 2, 3, 4, 5, 5, 5, 5};
    std::vector<double> out;
    for (double x : xs) {
        const FilterPoint p = f.process(0, x, 0);
        EXPECT_EQ(p.y, 0);
        out.push_back(p.x);
    }
    // Up to here the blend is 0 and each output is the mean of the previous output and x. These
    // are binary fractions, so they compare exactly.
    const double exact[] = {0, 0.5, 1.25, 2.125, 3.0625, 4.03125};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], exact[i]) << i;
    // The smoothed x is 4.515625, a gap of 0.484375 to the pen; the blend of 0.125 leaves 0.423828
    // of it, giving 4.576172. The next two blends are 0.25 and 0.375.
    EXPECT_NEAR(out[6], 4.576172, 5e-7);
    EXPECT_NEAR(out[7], 4.818359, 5e-7);
    EXPECT_NEAR(out[8], 4.924316, 5e-7);
}

TEST(ShoelaceCatchupA, RealTimingRecordsTheFirstTimestamp) {
    auto clock = test::makeChainClock();
    ShoelaceCatchupA f("ShoelaceA", 27.499999999999996, 0.6, 8, Mode::real, clock, 0.5);
    EXPECT_EQ(f.process(3.0, 1, 2), (FilterPoint{1, 2}));
    EXPECT_EQ(clock->lastTimestamp(), 3.0);
    f.reset();
    EXPECT_EQ(clock->lastTimestamp(), 3.0);  // the clock belongs to the chain
}

TEST(ShoelaceCatchupB, CounterWeightAndFloor) {
    ShoelaceCatchupB f(ShoelaceCatchupB::label, 0.5, 0.4);
    // At these settings each step closes 0.7 of the gap to the input: 0.7, then 0.7 + 0.7 x 0.3 =
    // 0.91.
    EXPECT_EQ(f.process(0, 1), 0.7);
    EXPECT_EQ(f.process(0, 1), 0.91);
    f.reset();
    // The step from 0 would give -0.7, which the floor lifts to 0; a NaN also comes out as 0.
    EXPECT_EQ(f.process(0, -1), 0);
    EXPECT_EQ(f.process(0, std::nan("")), 0);
    EXPECT_EQ(f.name(), "ShoelaceB");
}

}  // namespace
}  // namespace nw
