/*
 * Checks the geometry types with tables of inputs and expected results: rectangles, their set
 * operations and insets, affine transforms, and the text forms. Two ideas run through the tables.
 * A rectangle may have a negative size and is then treated as its standardized form, and the null
 * rectangle means "no rectangle", which is not the same as an empty one.
 */
#include "platform/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace nw::platform;

namespace {
const Rect kNull = Rect::null();
}

// A negative size extends from the origin towards smaller values: x 5 with width -4 covers 1 to 5,
// so the standardized origin is 1 and the middle 3.
TEST(Geometry, StandardizedAndEdges) {
    struct Case {
        Rect in;
        Rect standardized;
        double minX, midX, maxX, minY, midY, maxY;
    };
    const Case cases[] = {
        {{0, 0, 10, 20}, {0, 0, 10, 20}, 0, 5, 10, 0, 10, 20},
        {{10, 20, -10, -20}, {0, 0, 10, 20}, 0, 5, 10, 0, 10, 20},
        {{5, 5, -4, 6}, {1, 5, 4, 6}, 1, 3, 5, 5, 8, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.in));
        const Rect s = c.in.standardized();
        // Origin and size are compared separately because comparing whole rectangles standardizes
        // both sides and could not show that standardized() did its work.
        EXPECT_EQ(s.origin, c.standardized.origin);
        EXPECT_EQ(s.size, c.standardized.size);
        EXPECT_EQ(c.in.minX(), c.minX);
        EXPECT_EQ(c.in.midX(), c.midX);
        EXPECT_EQ(c.in.maxX(), c.maxX);
        EXPECT_EQ(c.in.minY(), c.minY);
        EXPECT_EQ(c.in.midY(), c.midY);
        EXPECT_EQ(c.in.maxY(), c.maxY);
        EXPECT_GE(c.in.width(), 0);
        EXPECT_GE(c.in.height(), 0);
        EXPECT_EQ(c.in, c.standardized);  // equality compares standardized forms
    }
}

// Null implies empty, but a zero-sized rectangle with a position is empty without being null.
TEST(Geometry, NullAndEmpty) {
    struct Case {
        Rect r;
        bool null, empty;
    };
    // The size -1 by -1 is not empty: from (3, 4) it covers the unit square starting at (2, 3).
    const Case cases[] = {
        {kNull, true, true},
        {{0, 0, 0, 0}, false, true},
        {{3, 4, 0, 5}, false, true},
        {{3, 4, 5, 0}, false, true},
        {{3, 4, -1, -1}, false, false},
        {{0, 0, 1, 1}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.r));
        EXPECT_EQ(c.r.isNull(), c.null);
        EXPECT_EQ(c.r.isEmpty(), c.empty);
    }
    EXPECT_EQ(kNull, Rect::null());
    EXPECT_NE(kNull, Rect::zero());
}

// The minimum edges belong to a rectangle and the maximum edges do not, so of two rectangles side
// by side only one contains a point on their common edge.
TEST(Geometry, PointContainmentIsHalfOpen) {
    const Rect r(0, 0, 10, 10);
    struct Case {
        Rect rect;
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {r, {0, 0}, true},          // minimum corner
        {r, {9.999, 9.999}, true},
        {r, {10, 5}, false},        // maxX edge excluded
        {r, {5, 10}, false},        // maxY edge excluded
        {r, {-0.001, 5}, false},
        {{10, 10, -10, -10}, {0, 0}, true},   // works on the standardized form
        {{10, 10, -10, -10}, {10, 10}, false},
        {{5, 5, 0, 0}, {5, 5}, false},        // empty contains nothing
        {kNull, {0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.rect) + " " + toString(c.p));
        EXPECT_EQ(c.rect.contains(c.p), c.inside);
    }
}

// Anything without a shared area gives null, never a rectangle of zero width or height. That
// includes touching edges and an empty rectangle lying inside.
TEST(Geometry, IntersectionOnlyOnStrictOverlap) {
    struct Case {
        Rect a, b, expected;
    };
    // In the row with negative sizes, the first covers 0 to 10 both ways and the second x 5 to 15,
    // y 5 to 7. They share x 5 to 10 and y 5 to 7, which is {5, 5, 5, 2}.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}},          // inside
        {{0, 0, 10, 10}, {10, 0, 10, 10}, kNull},              // touching edge
        {{0, 0, 10, 10}, {10, 10, 5, 5}, kNull},               // touching corner
        {{0, 0, 10, 10}, {20, 20, 5, 5}, kNull},               // apart
        {{0, 0, 10, 10}, {5, 5, 0, 0}, kNull},                 // empty inside
        {{10, 10, -10, -10}, {15, 5, -10, 2}, {5, 5, 5, 2}},   // negative sizes
        {{0, 0, 10, 10}, kNull, kNull},
        {kNull, kNull, kNull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.a) + " & " + toString(c.b));
        const Rect i = c.a.intersection(c.b);
        EXPECT_EQ(i, c.expected) << toString(i);
        // The order of the two operands must not matter.
        EXPECT_EQ(c.b.intersection(c.a), c.expected);
        // The yes-or-no test has to agree with the computed result: true exactly when that is not
        // null.
        EXPECT_EQ(c.a.intersects(c.b), !c.expected.isNull());
    }
}

TEST(Geometry, UnionTreatsNullAsIdentityButNotEmpty) {
    struct Case {
        Rect a, b, expected;
    };
    // The result spans both operands and the gap between them. In the last row, x runs from -1920
    // to 2560, a width of 4480, and the greater height, 1440, is kept. An empty rectangle at (20,
    // 20) still stretches the result to that point.
    const Case cases[] = {
        {{0, 0, 10, 10}, {20, 5, 5, 10}, {0, 0, 25, 15}},
        {{0, 0, 10, 10}, kNull, {0, 0, 10, 10}},
        {kNull, {3, 4, -1, -2}, {2, 2, 1, 2}},        // the result is standardized
        {kNull, kNull, kNull},
        {{0, 0, 10, 10}, {20, 20, 0, 0}, {0, 0, 20, 20}},  // an empty rect still counts
        {{-1920, 0, 1920, 1080}, {0, 0, 2560, 1440}, {-1920, 0, 4480, 1440}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.a) + " | " + toString(c.b));
        EXPECT_EQ(c.a.unionWith(c.b), c.expected) << toString(c.a.unionWith(c.b));
        EXPECT_EQ(c.b.unionWith(c.a), c.expected);
    }
}

// Shared edges are allowed here, so a rectangle contains itself even though its maximum corner,
// taken as a point, lies outside.
TEST(Geometry, RectContainment) {
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(r.contains(Rect(2, 2, 3, 3)));
    // Fits in height, but x runs from 5 to 15 and so past 10.
    EXPECT_FALSE(r.contains(Rect(5, 5, 10, 1)));
    // Null lies within a rectangle, yet contains none itself.
    EXPECT_TRUE(r.contains(kNull));
    EXPECT_FALSE(kNull.contains(r));
}

TEST(Geometry, InsetOffsetIntegral) {
    struct Case {
        const char* what;
        // The operation already runs while the table is built; the loop only compares.
        Rect got, expected;
    };
    const Rect r(10, 20, 100, 50);
    // An inset moves each side, so 10 takes 20 off the width. Exactly zero width is kept, but 50.5
    // on a width of 100 would leave -1 and gives null. Edge insets are in the order top, left,
    // bottom, right: with y up the origin moves by the bottom value, 20 + 3 = 23, and flipped by
    // the top value, 20 + 1 = 21. Integral rounds the edges, not the size: x 0.5 to 10.6 becomes 0
    // to 11.
    const Case cases[] = {
        {"inset shrinks", r.insetBy(10, 5), {20, 25, 80, 40}},
        {"negative inset grows", r.insetBy(-200, -200), {-190, -180, 500, 450}},
        {"inset to zero width stays", r.insetBy(50, 0), {60, 20, 0, 50}},
        {"inset past zero is null", r.insetBy(50.5, 0), kNull},
        {"inset standardizes", Rect(110, 70, -100, -50).insetBy(1, 1), {11, 21, 98, 48}},
        {"inset of null", kNull.insetBy(-5, -5), kNull},
        {"edge insets, y up", r.insetBy(EdgeInsets(1, 2, 3, 4)), {12, 23, 94, 46}},
        {"edge insets, flipped", r.insetBy(EdgeInsets(1, 2, 3, 4), true), {12, 21, 94, 46}},
        {"offset", r.offsetBy(-10, 5), {0, 25, 100, 50}},
        {"offset of null", kNull.offsetBy(1, 1), kNull},
        {"integral rounds outward", Rect(0.5, 1.2, 10.1, 3.3).integral(), {0, 1, 11, 4}},
        {"integral negative", Rect(-0.5, -1.7, 1.0, 0.2).integral(), {-1, -2, 2, 1}},
        {"integral of whole values", Rect(1, 2, 3, 4).integral(), {1, 2, 3, 4}},
        {"integral standardizes", Rect(2.5, 2.5, -2, -2).integral(), {0, 0, 3, 3}},
        {"integral of null", kNull.integral(), kNull},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what << ": " << toString(c.got);
}

TEST(Geometry, AffineTransforms) {
    const double halfPi = std::numbers::pi / 2;
    struct Case {
        const char* what;
        AffineTransform t;
        Point in, out;
    };
    // The order of steps decides the result. Scale(2, 2).translatedBy(1, 1) takes (3, 4) to (4, 5)
    // and then (8, 10); translation(1, 1).scaledBy(2, 2) takes it to (6, 8) and then (7, 9).
    // Concatenating reads the other way, left to right: (0, 0) goes to (1, 0), then (10, 0).
    const Case cases[] = {
        {"identity", AffineTransform::identity(), {3, 4}, {3, 4}},
        {"translation", AffineTransform::translation(10, -5), {3, 4}, {13, -1}},
        {"scale", AffineTransform::scale(2, 3), {3, 4}, {6, 12}},
        // translatedBy applies the translation first, then the existing transform
        {"scale then translate", AffineTransform::scale(2, 2).translatedBy(1, 1), {3, 4}, {8, 10}},
        {"translate then scale", AffineTransform::translation(1, 1).scaledBy(2, 2), {3, 4}, {7, 9}},
        {"concatenating: first, then second",
         AffineTransform::translation(1, 0).concatenating(AffineTransform::scale(10, 10)), {0, 0}, {10, 0}},
    };
    for (const auto& c : cases) {
        const Point p = c.t.apply(c.in);
        // Exact comparison works because these rows use only whole numbers. The rotations below
        // need a tolerance, since the cosine of the rounded half pi is not exactly zero.
        EXPECT_EQ(p, c.out) << c.what << ": " << toString(p);
    }

    const Point r = AffineTransform::rotation(halfPi).apply(Point(1, 0));
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 1, 1e-12);
    // The rotation comes first and takes (1, 0) to (0, 1); the translation then adds 5 to x.
    const Point r2 = AffineTransform::translation(5, 0).rotatedBy(halfPi).apply(Point(1, 0));
    EXPECT_NEAR(r2.x, 5, 1e-12);
    EXPECT_NEAR(r2.y, 1, 1e-12);

    // Sizes ignore translation; rects give the bounding box of the moved corners.
    const AffineTransform t = AffineTransform::translation(100, 0).scaledBy(2, -1);
    // A size keeps the sign of the scale, so the height becomes -4.
    EXPECT_EQ(t.apply(Size(3, 4)), Size(6, -4));
    // The corners land at x 100 to 106 and y 0 to -4, and the box starts at the smaller y.
    EXPECT_EQ(t.apply(Rect(0, 0, 3, 4)), Rect(100, -4, 6, 4));
    EXPECT_TRUE(t.apply(kNull).isNull());
    // A quarter turn takes the corner (2, 1) to (-1, 2), so width and height change places and the
    // box lies left of zero.
    const Rect rotated = AffineTransform::rotation(halfPi).apply(Rect(0, 0, 2, 1));
    EXPECT_NEAR(rotated.minX(), -1, 1e-12);
    EXPECT_NEAR(rotated.width(), 1, 1e-12);
    EXPECT_NEAR(rotated.height(), 2, 1e-12);

    // Inversion round-trips; a singular transform comes back unchanged.
    const AffineTransform m = AffineTransform::translation(7, -3).rotatedBy(0.3).scaledBy(2, 0.5);
    const Point back = m.inverted().apply(m.apply(Point(11, 13)));
    EXPECT_NEAR(back.x, 11, 1e-12);
    EXPECT_NEAR(back.y, 13, 1e-12);
    // A zero scale on x drops that coordinate, so nothing could bring it back.
    const AffineTransform singular = AffineTransform::scale(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(Geometry, TextForms) {
    EXPECT_EQ(toString(Rect(400, 300, 200, 300)), "{{400, 300}, {200, 300}}");
    EXPECT_EQ(toString(Point(0.5, -2)), "{0.5, -2}");
    EXPECT_EQ(toString(EdgeInsets(1, 2, 3, 4)), "{1, 2, 3, 4}");
    // Neither value is exact in binary, so the text must carry enough digits to give back the same
    // doubles.
    const Point odd(0.1, 1.0 / 3);
    EXPECT_EQ(pointFromString(toString(odd)), odd);  // round-trips exactly

    EXPECT_EQ(rectFromString("{{400, 300}, {200, 300}}"), Rect(400, 300, 200, 300));
    EXPECT_EQ(sizeFromString("{3,4}"), Size(3, 4));
    EXPECT_EQ(edgeInsetsFromString("{1, 2, 3, 4}"), EdgeInsets(1, 2, 3, 4));
    // Too few or too many numbers, a word for a number, and missing or unbalanced braces are all
    // refused with an empty result, not a partly filled point.
    for (const char* bad : {"", "{1}", "{1, 2, 3}", "{1, x}", "1, 2", "{{1, 2}"})
        EXPECT_FALSE(pointFromString(bad).has_value()) << bad;
}
