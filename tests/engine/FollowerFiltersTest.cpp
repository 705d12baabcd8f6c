/*
 * Exercises two filters whose output point follows the pen: one is dragged along at a fixed
 * radius, the other is pushed by a spring and carries a velocity. Both take the first sample after
 * construction or reset as their position, then move that position with each new sample. A sample
 * with a NaN leaves the position where it was.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/PullFilter.h"
#include "engine/SpringDamperFilter.h"

namespace nw {
namespace {

TEST(PullFilter, TrailsThePenAtTheRadius) {
    PullFilter f("Pull", 5);
    EXPECT_EQ(f.process(0, 0, 0), (FilterPoint{0, 0}));
    EXPECT_EQ(f.process(0, 3, 4), (FilterPoint{0, 0}));  // exactly at the radius: stays
    // The pen is 10 away from (0, 0), so the point moves the 5 beyond the radius along the line to
    // the pen: (3, 4).
    EXPECT_EQ(f.process(0, 6, 8), (FilterPoint{3, 4}));
    f.reset();
    EXPECT_EQ(f.process(0, 100, -7), (FilterPoint{100, -7}));
}

TEST(PullFilter, StaysStillInsideAndKeepsTheRadiusOutside) {
    PullFilter f("Pull", 10);
    f.process(0, 0, 0);
    for (int i = 0; i < 36; ++i) {
        // Steps of 10 degrees walk the pen once around at distance 9, inside the radius in every
        // direction.
        const double a = i * 0.17453292519943295;
        EXPECT_EQ(f.process(0, 9 * std::cos(a), 9 * std::sin(a)), (FilterPoint{0, 0}));
    }
    for (int i = 1; i <= 20; ++i) {
        const double x = 10.0 + i * 3.0, y = i * 1.5;
        const FilterPoint q = f.process(0, x, y);
        EXPECT_NEAR(std::hypot(x - q.x, y - q.y), 10.0, 1e-9);
    }
}

TEST(PullFilter, SkipsANaNSample) {
    PullFilter f("Pull", 5);
    f.process(0, 1, 1);
    // The whole sample is dropped, including its valid y of 50. The next one is 15 above (1, 1),
    // so the point moves up by 10.
    EXPECT_EQ(f.process(0, std::nan(""), 50), (FilterPoint{1, 1}));
    EXPECT_EQ(f.process(0, 1, 16), (FilterPoint{1, 11}));
}

TEST(SpringDamperFilter, WorkedStep) {
    SpringDamperFilter f(0.5, 1, 0.97);
    EXPECT_EQ(f.name(), "SpringDamper");
    EXPECT_EQ(f.process(0, 0, 0), (FilterPoint{0, 0}));
    // The velocity is 0.97 x (1 / 0.07 x 0.1) = 1.385714, which moves the point to 0.1385714;
    // mixing that half and half with the pen at 10 gives 5.069286.
    EXPECT_EQ(f.process(0, 10, 0), (FilterPoint{5.069285714285714, 0}));
    // velocity 1.3857142857142857: the next step keeps it and adds another push
    const FilterPoint third = f.process(0, 10, 0);
    // The push is as large as in the first step although the gap has shrunk from 10 to under 5:
    // only the direction to the pen counts, not the distance.
    const double v = 0.97 * (1.3857142857142857 + 1.0 * 1.0 / 0.07 * 0.1);
    EXPECT_EQ(third.x, 0.5 * (5.069285714285714 + v * 0.1) + (1 - 0.5) * 10);
}

TEST(SpringDamperFilter, ZeroSpringAmountPassesThrough) {
    SpringDamperFilter f(0, 1, 0.97);
    f.process(0, 1, 1);
    // The spring position has weight 0 and the pen weight 1, so the velocity that builds up never
    // shows in the output.
    for (double x : {4.0, -3.5, 12.25}) EXPECT_EQ(f.process(0, x, x * 2), (FilterPoint{x, x * 2}));
}

TEST(SpringDamperFilter, RestingOnTheAnchorKeepsTheVelocity) {
    // Twin filters: a gets one extra sample exactly on its own position, b does not. If that
    // sample changed the velocity, their next outputs would differ.
    SpringDamperFilter a(0.5, 1, 0.97), b(0.5, 1, 0.97);
    a.process(0, 0, 0);
    b.process(0, 0, 0);
    const FilterPoint anchor = a.process(0, 10, 0);
    b.process(0, 10, 0);
    EXPECT_EQ(a.process(0, anchor.x, anchor.y), anchor);  // no damping on a resting sample
    EXPECT_EQ(a.process(0, 20, 0), b.process(0, 20, 0));
}

TEST(SpringDamperFilter, ResetTreatsTheNextSampleAsFirst) {
    SpringDamperFilter f(0.5, 1, 0.97);
    f.process(0, 0, 0);
    f.process(0, 10, 0);
    f.reset();
    EXPECT_EQ(f.process(0, -4, 3), (FilterPoint{-4, 3}));
    EXPECT_EQ(f.process(0, std::nan(""), 3), (FilterPoint{-4, 3}));
}

}  // namespace
}  // namespace nw
