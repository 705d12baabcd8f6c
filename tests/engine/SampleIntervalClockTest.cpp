/*
 * Pins down how the estimate of the pen's sample interval learns from timestamps in seconds. Each
 * tick measures the time since the last one and returns the step, which moves slightly toward that
 * interval. Long gaps, a short interval right after a gap, and repeated, backward or non-finite
 * times leave the step as it was. Clearing the timestamp forgets the last time but not what was
 * learned.
 */
#include "engine/SampleIntervalClock.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/FilterTiming.h"

namespace nw {
namespace {

TEST(SampleIntervalClock, FirstTickOnlyRecordsTheTimestamp) {
    SampleIntervalClock clock(0.0055);
    EXPECT_EQ(clock.tick(12.5), 0.0055);
    EXPECT_EQ(clock.step(), 0.0055);
    EXPECT_EQ(clock.lastTimestamp(), 12.5);
    EXPECT_FALSE(clock.afterGap());
}

TEST(SampleIntervalClock, MovesOneSixtyFourthTowardTheInterval) {
    SampleIntervalClock clock(0.0055);
    clock.tick(1.0);
    // Subtracted rather than written as 0.007, because 1.007 - 1.0 rounds differently and the next
    // comparison is exact.
    const double d = 1.007 - 1.0;
    EXPECT_EQ(clock.tick(1.007), 0.0055 + (d - 0.0055) * 0.015625);
    EXPECT_DOUBLE_EQ(clock.step(), 0.0055234375);
}

TEST(SampleIntervalClock, RepeatedTimestampChangesNothing) {
    SampleIntervalClock clock(0.0055);
    clock.tick(1.0);
    const double step = clock.tick(1.007);
    EXPECT_EQ(clock.tick(1.007), step);
    EXPECT_EQ(clock.step(), step);
    EXPECT_EQ(clock.lastTimestamp(), 1.007);
}

TEST(SampleIntervalClock, GapThenShortIntervalIsSkippedThenNormalIntervalCounts) {
    SampleIntervalClock clock(0.0055);
    clock.tick(0.0);
    EXPECT_EQ(clock.tick(0.061), 0.0055);  // limit max(0.022, 0.06) = 0.06
    EXPECT_TRUE(clock.afterGap());
    EXPECT_EQ(clock.tick(0.063), 0.0055);  // 2 ms < half the step: skipped
    EXPECT_TRUE(clock.afterGap());
    // Measured from 0.063, so the skipped tick still became the last timestamp. 5 ms is more than
    // half of 5.5 ms and ends the gap.
    const double updated = clock.tick(0.068);  // 5 ms
    EXPECT_FALSE(clock.afterGap());
    EXPECT_EQ(updated, 0.0055 + ((0.068 - 0.063) - 0.0055) * 0.015625);
}

TEST(SampleIntervalClock, GapLimitGrowsWithTheStep) {
    SampleIntervalClock clock(0.02);
    clock.tick(0.0);
    EXPECT_EQ(clock.tick(0.07), 0.02 + (0.07 - 0.02) * 0.015625);  // limit 0.08
    EXPECT_FALSE(clock.afterGap());
}

TEST(SampleIntervalClock, EstimateIsClampedAndIgnoresPersistentGaps) {
    SampleIntervalClock fast(0.0055);
    // Intervals of 0.1 ms pull the step down until it stops at its lower limit of 0.5 ms.
    for (int i = 0; i < 2000; ++i) fast.tick(i * 0.0001);
    EXPECT_EQ(fast.step(), 0.0005);

    SampleIntervalClock slow(0.0055);
    // Each interval of 0.2 s is over the 0.06 s limit, so none of them is learned.
    for (int i = 0; i < 50; ++i) slow.tick(i * 0.2);
    EXPECT_EQ(slow.step(), 0.0055);
}

TEST(SampleIntervalClock, NonFiniteAndBackwardTimestampsLeaveTheStep) {
    SampleIntervalClock clock(0.0055);
    clock.tick(1.0);
    clock.tick(1.004);
    const double step = clock.step();
    EXPECT_EQ(clock.tick(std::numeric_limits<double>::quiet_NaN()), step);
    EXPECT_EQ(clock.tick(std::numeric_limits<double>::infinity()), step);
    EXPECT_EQ(clock.lastTimestamp(), 1.004);
    EXPECT_EQ(clock.tick(0.5), step);
    EXPECT_EQ(clock.lastTimestamp(), 0.5);  // an earlier time still becomes the last one
    EXPECT_EQ(clock.step(), step);
}

TEST(SampleIntervalClock, ClearingTheTimestampKeepsTheLearnedStep) {
    SampleIntervalClock clock(0.0055);
    clock.tick(0.0);
    clock.tick(0.004);
    clock.tick(0.1);  // gap
    const double step = clock.step();
    clock.clearTimestamp();
    EXPECT_FALSE(clock.lastTimestamp().has_value());
    // Clearing also ends the gap state, so the next tick acts like a first one and only records
    // its time.
    EXPECT_FALSE(clock.afterGap());
    EXPECT_EQ(clock.tick(5.0), step);
}

TEST(FilterTiming, RawValues) {
    EXPECT_EQ(FilterTiming::modeFromRawValue("nominal"), FilterTiming::Mode::nominal);
    EXPECT_EQ(FilterTiming::modeFromRawValue("real"), FilterTiming::Mode::real);
    EXPECT_FALSE(FilterTiming::modeFromRawValue("Real").has_value());
    EXPECT_EQ(FilterTiming::rawValue(FilterTiming::Mode::nominal), "nominal");
}

}  // namespace
}  // namespace nw
