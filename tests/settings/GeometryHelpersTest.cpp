#include "settings/GeometryHelpers.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace nw {
namespace {

using platform::Point;
using platform::Rect;

TEST(SignedAngleBetween, IsTheUnwrappedDifferenceOfSinglePrecisionAngles) {
    EXPECT_EQ(signedAngleBetween({0, 1}, {1, 0}), static_cast<double>(std::atan2(1.0f, 0.0f)));
    EXPECT_NEAR(signedAngleBetween({0, 1}, {1, 0}), std::numbers::pi / 2, 1e-6);
    // Just across the negative x axis: not wrapped, so close to −2π rather than to 0.
    EXPECT_NEAR(signedAngleBetween({-1, -0.0001}, {-1, 0.0001}), -2 * std::numbers::pi, 1e-3);
    // Lengths do not matter.
    EXPECT_EQ(signedAngleBetween({0, 5}, {3, 0}), signedAngleBetween({0, 1}, {1, 0}));
    EXPECT_TRUE(std::isnan(signedAngleBetween({0, 0}, {1, 0})));
}

TEST(IsPointOnSegment, AcceptsPointsInsideTheThinEllipse) {
    const Point a(0, 0), b(10, 0);
    EXPECT_TRUE(isPointOnSegment(a, b, 0.2, {5, 0}));
    EXPECT_TRUE(isPointOnSegment(a, b, 0.2, {0, 0}));
    EXPECT_FALSE(isPointOnSegment(a, b, 0.2, {5, 1.5}));  // excess about 0.44
    EXPECT_FALSE(isPointOnSegment(a, b, 0.2, {11, 0}));   // excess 2
    EXPECT_FALSE(isPointOnSegment(a, b, 0.0, {5, 0}));    // strict comparison
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(isPointOnSegment(a, b, 0.2, {nan, 0}));
    EXPECT_FALSE(isPointOnSegment(a, b, nan, {5, 0}));
}

TEST(NearestRectBorderIntersection, FindsTheCrossingNearestTheStart) {
    const Rect r(0, 0, 100, 100);
    const Point centre(50, 50);
    struct Case {
        Point to;
        std::optional<Point> expected;
    };
    const Case cases[] = {
        {{200, 50}, Point(90, 50)},
        {{50, -100}, Point(50, 10)},
        {{50, 50}, std::nullopt},  // no direction
        {{60, 60}, std::nullopt},  // ends inside
        {{10, 90}, std::nullopt},  // ends exactly on the corner: u is 1 on one edge, 0 on the other
        {{-30, 130}, std::nullopt},  // passes exactly through the corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.to));
        const auto hit = nearestRectBorderIntersection(centre, c.to, r, 10);
        ASSERT_EQ(hit.has_value(), c.expected.has_value());
        if (hit) {
            EXPECT_NEAR(hit->x, c.expected->x, 1e-9);
            EXPECT_NEAR(hit->y, c.expected->y, 1e-9);
        }
    }
    // Crossing the whole rectangle hits the first and third edges; the nearer one wins.
    const auto across = nearestRectBorderIntersection({-50, 50}, {150, 50}, r, 10);
    ASSERT_TRUE(across.has_value());
    EXPECT_NEAR(across->x, 10, 1e-9);
    EXPECT_NEAR(across->y, 50, 1e-9);
    const auto back = nearestRectBorderIntersection({150, 50}, {-50, 50}, r, 10);
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(back->x, 90, 1e-9);
}

}  // namespace
}  // namespace nw
