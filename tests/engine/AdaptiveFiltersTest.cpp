/*
 * Pins the numbers of three smoothing filters: a first sample passes through unchanged, and later
 * ones are compared with worked values, many of them to the last bit. In nominal mode the step is
 * fixed, so those tests can repeat timestamp 0. In real mode the step comes from a clock that the
 * test shares with the filter and reads back after the call. A reset makes the next sample a first
 * one again.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/support/FilterTestSupport.h"

#include "engine/EMAHoltFilter.h"
#include "engine/KalmanPositionFilter.h"
#include "engine/OneEuroFilter.h"

namespace nw {
namespace {

using Mode = FilterTiming::Mode;


TEST(OneEuroFilter, NominalWorkedStep) {
    OneEuroFilter f("OneEuro", 1, 0, 1, Mode::nominal, test::makeChainClock());
    EXPECT_EQ(f.process(0, 0, 0), (FilterPoint{0, 0}));
    // The cutoff stays at 1, and the expected value fits a nominal step of 1 ms: 1 / (1 / (2 * pi)
    // / 0.001 + 1) = 1 / 160.155 = 0.006244.
    EXPECT_EQ(f.process(0, 1, 0), (FilterPoint{0.0062439533909747, 0}));
}

TEST(OneEuroFilter, SpeedRaisesTheCutoff) {
    OneEuroFilter slow("OneEuro", 1, 0, 1, Mode::nominal, test::makeChainClock());
    OneEuroFilter fast("OneEuro", 1, 0.5, 1, Mode::nominal, test::makeChainClock());
    slow.process(0, 0, 0);
    fast.process(0, 0, 0);
    for (int i = 1; i <= 5; ++i) {
        // On a rising ramp the output lags below the input, so the greater weight that a higher
        // cutoff gives the new sample shows as a larger output.
        const FilterPoint a = slow.process(0, i * 2.0, i * 1.0);
        const FilterPoint b = fast.process(0, i * 2.0, i * 1.0);
        EXPECT_GT(b.x, a.x);
        EXPECT_GT(b.y, a.y);
    }
    fast.reset();
    EXPECT_EQ(fast.process(0, 7, -3), (FilterPoint{7, -3}));
}

TEST(OneEuroFilter, RealTimingTicksTheSharedClock) {
    auto clock = test::makeChainClock();
    OneEuroFilter f("OneEuro", 1, 0, 1, Mode::real, clock);
    f.process(1.0, 0, 0);
    EXPECT_EQ(clock->lastTimestamp(), 1.0);
    const FilterPoint p = f.process(1.0055, 1, 0);
    // Read after the second sample has ticked the clock, so it is the step the filter used. The
    // output goes from 0 towards 1, which makes it the bare smoothing weight.
    const double dt = clock->step();
    EXPECT_EQ(p.x, 1.0 / (1.0 / (1 * 6.283185307179586) / dt + 1.0));
}

TEST(KalmanPositionFilter, NominalWorkedStep) {
    KalmanPositionFilter f("Kalman", 0.005, 5, Mode::nominal, test::makeChainClock());
    EXPECT_EQ(f.process(0, 0, 0), (FilterPoint{0, 0}));
    const FilterPoint p = f.process(0, 1, 0);
    // Both variances start at 1 and grow by 0.005, so the gain is 1.005 / 6.005 = 0.16736.
    // Position moves by that share of the jump, velocity by gain / 0.001, and the variances shrink
    // to (1 - gain) * 1.005 = 0.8368.
    EXPECT_EQ(p.x, 0.16736053288925892);
    EXPECT_EQ(f.axisX().position, 0.16736053288925892);
    EXPECT_EQ(f.axisX().velocity, 167.3605328892589);
    EXPECT_EQ(f.axisX().positionVariance, 0.8368026644462947);
    EXPECT_EQ(f.axisX().velocityVariance, 0.8368026644462947);
    EXPECT_EQ(p.y, 0);
}

TEST(KalmanPositionFilter, RealTimingScalesDecayAndNoiseWithTheStep) {
    // A learned step of 11 ms: decay 0.95^2, process noise x4 (position) and x16 (velocity).
    auto clock = std::make_shared<SampleIntervalClock>(0.011);
    KalmanPositionFilter f("Kalman", 0.005, 5, Mode::real, clock);
    f.process(1.0, 0, 0);
    f.process(1.011, 1, 0);
    const double dt = clock->step();
    const double r = dt / 0.0055;
    const double decay = std::exp(-dt / 0.10722649160423019);
    EXPECT_NEAR(decay, 0.9025, 1e-12);
    EXPECT_NEAR(r * r, 4, 1e-12);
    // With r = 2 the variances grow to 1.02 and 1.08, giving gains of 1.02 / 6.02 = 0.1694 and
    // 1.08 / 6.08 = 0.1776. Velocity starts at 0, so its expected value has no decay term.
    const double pp = 1.0 + 0.005 * std::pow(r, 2.0), pv = 1.0 + 0.005 * std::pow(r, 4.0);
    const double kp = pp / (pp + 5), kv = pv / (pv + 5);
    EXPECT_EQ(f.axisX().position, kp);
    EXPECT_EQ(f.axisX().velocity, kv * 1.0 / 0.0055);
    EXPECT_EQ(f.axisX().velocityVariance, (1 - kv) * pv);
}

TEST(KalmanPositionFilter, VelocityNoiseScalesWithTheFourthPowerToTheLastDigit) {
    // A step of 6 ms: r = 0.006 / 0.0055, whose fourth power rounds to 0x1.6a926bac6bc78p+0;
    // squaring the rounded square instead lands one unit lower.
    auto clock = std::make_shared<SampleIntervalClock>(0.006);
    // A noise of 2 carries a last-digit difference in the fourth power into pv; 0.005 would lose
    // it in the sum with 1.
    KalmanPositionFilter f("Kalman", 2, 1, Mode::real, clock);
    f.process(1.0, 0, 0);
    f.process(1.0, 1, 0);  // the same timestamp leaves the learned step as it is
    ASSERT_EQ(clock->step(), 0.006);
    const double r = 0.006 / 0.0055;
    const double r4 = 0x1.6a926bac6bc78p+0;
    const double pp = 1 + 2 * (r * r), pv = 1 + 2 * r4;
    const double kp = pp / (pp + 1), kv = pv / (pv + 1);
    EXPECT_EQ(f.axisX().positionVariance, (1 - kp) * pp);
    EXPECT_EQ(f.axisX().velocityVariance, (1 - kv) * pv);
}

TEST(KalmanPositionFilter, RealAndNominalAgreeAtTheNominalStep) {
    auto clock = std::make_shared<SampleIntervalClock>(0.0055);
    KalmanPositionFilter real("Kalman", 0.005, 5, Mode::real, clock);
    KalmanPositionFilter nominal("Kalman", 0.005, 5, Mode::nominal, test::makeChainClock());
    real.process(0, 0, 0);
    nominal.process(0, 0, 0);
    // Timestamps 0.0055 apart keep the estimate at 0.0055 (d - step is 0 or nearly so).
    const FilterPoint a = real.process(0.0055, 3, -2);
    const FilterPoint b = nominal.process(0.0055, 3, -2);
    // Only the points are compared, because the velocities differ in scale: the worked steps above
    // divide by 0.001 in nominal mode and by 0.0055 in real mode.
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
}

TEST(KalmanPositionFilter, ResetRestoresUnitVariances) {
    KalmanPositionFilter f("Kalman", 0.005, 5, Mode::nominal, test::makeChainClock());
    f.process(0, 0, 0);
    f.process(0, 1, 1);
    f.reset();
    EXPECT_EQ(f.axisY().positionVariance, 1.0);
    EXPECT_EQ(f.axisY().velocity, 0.0);
    EXPECT_EQ(f.process(0, 4, 5), (FilterPoint{4, 5}));
}

TEST(EMAHoltFilter, WorkedValues) {
    EMAHoltFilter f("EMAHolt", 0.5, 0.25);
    EXPECT_EQ(f.process(0, 0), 0);
    // Level 0.5 * 1 = 0.5 plus trend 0.25 * 0.5 = 0.125.
    EXPECT_EQ(f.process(0, 1), 0.625);
    // Level 0.5 * 2 + 0.5 * 0.625 = 1.3125, trend 0.25 * (1.3125 - 0.5) + 0.75 * 0.125 = 0.296875.
    // All are binary fractions, so exact comparison holds.
    EXPECT_EQ(f.process(0, 2), 1.609375);
    f.reset();
    EXPECT_EQ(f.process(0, 9), 9);

    // Weight 1 makes the level equal the input, and trend weight 0 keeps the trend at 0.
    EMAHoltFilter identity("EMAHolt", 1, 0);
    for (double v : {0.5, -3.0, 8.25, 1e6}) EXPECT_EQ(identity.process(0, v), v);
}

}  // namespace
}  // namespace nw
