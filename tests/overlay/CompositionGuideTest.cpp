// Composition guides: segment lists of every kind and variant, the square cuts behind the spirals,
// the transforms, and the variant and rotation tables the panel asks for.
#include "overlay/CompositionGuide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace nw {
namespace {

using platform::Point;
using platform::Rect;

// This is an absolute tolerance. Doubles near 1000 are spaced about 1e-13 apart, so it leaves room
// for rounding both in normalised values and in points.
constexpr double kEps = 1e-9;

// Leaves out the screen argument of `compositionSegments`, so these calls ask for the whole list.
// The test of oversized frames calls that function directly when it needs a screen.
GuideSegments segments(const Rect& r, std::int64_t kind, std::int64_t variant = 0, FrameGuideTransform t = {}) {
    return compositionSegments(r, kind, variant, t);
}

// A segment in the normalised coordinates of `r` (0 ... 1 on both axes, v up).
GuideSegment normalised(const GuideSegment& s, const Rect& r) {
    // Divides by both sides, so `r` must have a width and a height. Each axis is scaled by itself:
    // in the rectangle 100, 50, 800 x 300 the point (500, 200) becomes (0.5, 0.5), but angles and
    // squares are not kept.
    const auto n = [&r](Point p) { return Point{(p.x - r.minX()) / r.width(), (p.y - r.minY()) / r.height()}; };
    return {n(s.from), n(s.to)};
}

// The ends are compared in order, so a segment drawn the other way round fails. That matters for
// the arcs, whose pieces have to follow one another.
void expectSegment(const GuideSegment& actual, const GuideSegment& expected, double eps = kEps) {
    EXPECT_NEAR(actual.from.x, expected.from.x, eps);
    EXPECT_NEAR(actual.from.y, expected.from.y, eps);
    EXPECT_NEAR(actual.to.x, expected.to.x, eps);
    EXPECT_NEAR(actual.to.y, expected.to.y, eps);
}

TEST(CompositionGuide, SegmentCountsOfEveryKindAndVariant) {
    struct Case {
        std::int64_t kind, variant;
        std::size_t count;
    };
    // Variants past the last one are listed on purpose: 3/11, 7/5, 14/7, 16/4, 17/3 and 19/9 give
    // the count of variant 0 of their kind. Unknown kinds such as 26 and -1 give an empty list.
    const Case cases[] = {
        {0, 0, 0},    {1, 0, 2},     {2, 0, 4},     {3, 0, 4},     {3, 1, 7},     {3, 2, 7},    {3, 3, 7},
        {3, 4, 7},    {3, 5, 10},    {3, 6, 8},     {3, 7, 8},     {3, 8, 8},     {3, 9, 8},    {3, 10, 8},
        {3, 11, 4},   {4, 0, 2},     {5, 0, 4},     {6, 0, 12},    {7, 0, 12},    {7, 1, 6},    {7, 2, 18},
        {7, 5, 12},   {8, 0, 180},   {9, 0, 4},     {10, 0, 6},    {11, 0, 10},   {12, 0, 12},  {13, 0, 67},
        {14, 0, 10},  {14, 1, 6},    {14, 2, 6},    {14, 7, 10},   {15, 0, 22},   {15, 1, 14},  {15, 2, 22},
        {16, 0, 5},   {16, 1, 7},    {16, 2, 9},    {16, 3, 11},   {16, 4, 5},    {17, 0, 14},  {17, 1, 15},
        {17, 2, 144}, {17, 3, 14},   {18, 0, 288},  {19, 0, 8},    {19, 1, 8},    {19, 2, 6},   {19, 9, 8},
        {20, 0, 0},   {21, 0, 6},    {22, 0, 5},    {23, 0, 16},   {24, 0, 4},    {25, 0, 4},   {26, 0, 0},
        {-1, 0, 0},
    };
    const Rect r{0, 0, 1000, 600};
    for (const auto& c : cases)
        EXPECT_EQ(segments(r, c.kind, c.variant).size(), c.count) << "kind " << c.kind << " variant " << c.variant;
    // The square-based guides keep their counts in any rectangle.
    for (const Rect other : {Rect{10, 20, 300, 800}, Rect{0, 0, 51, 50}}) {
        // A tall rectangle and a nearly square one: the spiral has to stretch with the frame,
        // neither losing squares nor gaining them.
        EXPECT_EQ(segments(other, 8).size(), 180u);
        EXPECT_EQ(segments(other, 17, 2).size(), 144u);
        EXPECT_EQ(segments(other, 18).size(), 288u);
    }
}

TEST(CompositionGuide, FixedProportionKindsScaleWithTheRectangle) {
    struct Case {
        std::int64_t kind;
        std::vector<GuideSegment> expected;  // normalised
    };
    const double third = 1.0 / 3;
    // The order of the segments is part of the expectation, because the loop below compares them
    // index by index.
    const Case cases[] = {
        {1, {{{0.5, 0}, {0.5, 1}}, {{0, 0.5}, {1, 0.5}}}},
        {2, {{{third, 0}, {third, 1}}, {{2 * third, 0}, {2 * third, 1}}, {{0, third}, {1, third}}, {{0, 2 * third}, {1, 2 * third}}}},
        {4, {{{0, 1}, {1, 0}}, {{1, 1}, {0, 0}}}},
        {22, {{{0.2, 0}, {0.2, 1}}, {{0.4, 0}, {0.4, 1}}, {{0.6, 0}, {0.6, 1}}, {{0.8, 0}, {0.8, 1}}, {{0, 0.5}, {1, 0.5}}}},
        {24, {{{0.5, 0}, {1, 0.5}}, {{1, 0.5}, {0.5, 1}}, {{0.5, 1}, {0, 0.5}}, {{0, 0.5}, {0.5, 0}}}},
        {25, {{{0.5, 0}, {0.5, 1}}, {{0, 0.5}, {1, 0.5}}, {{0, 0}, {1, 1}}, {{1, 0}, {0, 1}}}},
    };
    // The origin is off zero and the sides differ, so an offset left out or exchanged axes would
    // show. A vertical at 0.5 has to stand at 100 + 400 = 500.
    const Rect r{100, 50, 800, 300};
    for (const auto& c : cases) {
        const auto s = segments(r, c.kind);
        // Has to stop the test on a mismatch, since the loop indexes `c.expected` by the size of
        // `s`.
        ASSERT_EQ(s.size(), c.expected.size()) << c.kind;
        for (std::size_t i = 0; i < s.size(); ++i) expectSegment(normalised(s[i], r), c.expected[i]);
    }
    // Central perspective: twelve rays from the centre, the last to the right edge at two thirds.
    const auto rays = segments(r, 12);
    // Both far ends are replaced by an empty point, so this compares just the starting points of
    // the rays.
    for (const auto& s : rays) expectSegment({normalised(s, r).from, {}}, {{0.5, 0.5}, {}});
    expectSegment(normalised(rays.back(), r), {{0.5, 0.5}, {1, 2 * third}});
}

TEST(CompositionGuide, PhiGridUsesFullPrecisionCutsAndTheShortLiteralsForItsVariants) {
    // In the unit rectangle points and normalised coordinates are the same numbers, which is what
    // allows the exact comparisons below.
    const Rect unit{0, 0, 1, 1};
    const auto bare = segments(unit, 3, 0);
    // There are eleven variants, 0 to 10, so 11 is the first one out of range and must give the
    // plain grid.
    EXPECT_EQ(bare, segments(unit, 3, 11));
    // The cut at 1/phi comes before the one at 1 - 1/phi, the verticals before the horizontals. A
    // shortened 0.618 would fail here, while the added lines below require exactly that literal.
    EXPECT_EQ(bare[0].from.x, 0.6180339887498948);
    EXPECT_EQ(bare[1].from.x, 0.3819660112501052);
    EXPECT_EQ(bare[2].from.y, 0.6180339887498948);
    EXPECT_EQ(bare[3].from.y, 0.3819660112501052);

    struct Case {
        std::int64_t variant;
        GuideSegment firstAdded;
    };
    const Case cases[] = {
        {1, {{0, 0}, {1, 1}}},          {2, {{0, 0}, {1, 1}}},         {5, {{0.382, 0}, {0, 1}}},
        {6, {{0.382, 1}, {1, 0.618}}},  {7, {{0.618, 1}, {1, 0.618}}}, {8, {{0.382, 1}, {1, 0.382}}},
        {9, {{0, 1}, {1, 0.618}}},      {10, {{0, 1}, {1, 0.382}}},
    };
    for (const auto& c : cases) {
        const auto s = segments(unit, 3, c.variant);
        // Indices 0 to 3 hold the plain grid, so 4 is the first line the variant adds.
        EXPECT_EQ(s[4], c.firstAdded) << c.variant;  // exact: the literals, not 1/phi
    }
    EXPECT_EQ(segments(unit, 3, 1)[5], (GuideSegment{{0.618, 1}, {1, 0}}));
    // Variant 4 has seven segments, so index 6 is the last of its three added lines.
    EXPECT_EQ(segments(unit, 3, 4)[6], (GuideSegment{{0, 0.618}, {1, 0}}));
}

TEST(CompositionGuide, RotationTurnsTheGuideInTheExchangedRectangle) {
    const Rect r{0, 0, 1000, 600};
    // The foot of the perpendicular from a corner onto the diagonal divides it at h² / (w² + h²),
    // here 360000 / 1360000 = 9/34.
    const double t1 = 9.0 / 34;
    const auto turned = segments(r, 5, 0, {false, false, 90});
    ASSERT_EQ(turned.size(), 4u);
    // The guide is laid out in a 600 x 1000 rectangle, then a quarter turn takes (u, v) to (1 - v,
    // u). There the foot share is 25/34, so the line (0, 1) to (25/34, 25/34) becomes (0, 0) to
    // (9/34, 25/34), the third entry.
    const GuideSegment expected[] = {{{1, 0}, {0, 1}}, {{0, 0}, {1, 1}}, {{0, 0}, {t1, 1 - t1}}, {{1, 1}, {1 - t1, t1}}};
    for (std::size_t i = 0; i < 4; ++i) expectSegment(normalised(turned[i], r), expected[i]);

    // Rotations are taken modulo 360; anything but quarter turns rotates nothing.
    EXPECT_EQ(segments(r, 5, 0, {false, false, -90}), segments(r, 5, 0, {false, false, 270}));
    EXPECT_EQ(segments(r, 5, 0, {false, false, 450}), turned);
    EXPECT_EQ(segments(r, 5, 0, {false, false, 45}), segments(r, 5, 0, {}));
    // ... but a flip given with it still applies: a mirrored diagonal.
    expectSegment(normalised(segments(r, 5, 0, {true, false, 45})[0], r), {{1, 0}, {0, 1}});
    // A half turn takes (u, v) to (1 - u, 1 - v) and needs no exchange of sides: the line (0, 1)
    // to (t1, t1) becomes (1, 0) to (1 - t1, 1 - t1).
    const auto half = segments(r, 5, 0, {false, false, 180});
    expectSegment(normalised(half[2], r), {{1, 0}, {1 - t1, 1 - t1}});

    // Kinds or variants that cannot turn ignore flips and rotation.
    for (const auto& [kind, variant] : std::vector<std::pair<int, int>>{{2, 0}, {3, 5}, {7, 0}, {19, 2}})
        EXPECT_EQ(segments(r, kind, variant, {true, true, 90}), segments(r, kind, variant)) << kind;
}

TEST(CompositionGuide, TransformedSegmentsMirrorFirstThenTurnCounterClockwise) {
    const GuideSegments one = {{{1, 0}, {2, 0}}};
    struct Case {
        bool flipH, flipV;
        std::int64_t rotation;
        GuideSegment expected;
    };
    // The case with a horizontal flip and 90 degrees tells the two orders apart. Mirroring first
    // takes (1, 0) to (-1, 0) and then to (0, -1); turning first would end at (0, 1). The last
    // case shows that -270 counts as 90 here too.
    const Case cases[] = {
        {false, false, 0, {{1, 0}, {2, 0}}},   {false, false, 90, {{0, 1}, {0, 2}}},
        {false, false, 180, {{-1, 0}, {-2, 0}}}, {false, false, 270, {{0, -1}, {0, -2}}},
        {true, false, 90, {{0, -1}, {0, -2}}},  {false, true, 0, {{1, 0}, {2, 0}}},
        {true, false, -270, {{0, -1}, {0, -2}}},
    };
    for (const auto& c : cases)
        expectSegment(transformedSegments(one, c.flipH, c.flipV, c.rotation, {0, 0})[0], c.expected);
    // About another centre.
    expectSegment(transformedSegments(one, false, false, 90, {1, 1})[0], {{2, 1}, {2, 2}});
}

TEST(CompositionGuide, SquareDecompositionCutsFromTheSideTheSpiralReached) {
    const double phi = 1.618033988749895;
    // Each square takes the full shorter side of what is left, and the pivot tells the side it is
    // cut from: 0 left, 1 top, 2 right, 3 bottom. After the unit square a strip 0.618 wide and 1
    // high remains; its square sits at the top, at y 0.382, and the next at the right, at x 1.618
    // - 0.382 = 1.236.
    const std::vector<SquareRecord> golden = {
        {0, 0, 1, 0},
        {1, 0.381966, 0.618034, 1},
        {1.236068, 0, 0.381966, 2},
        {1, 0, 0.236068, 3},
        {1, 0.236068, 0.145898, 0},
        {1.145898, 0.291796, 0.090170, 1},
        {1.180340, 0.236068, 0.055728, 2},
        {1.145898, 0.236068, 0.034442, 3},
        {1.145898, 0.270510, 0.021286, 0},
    };
    // The expected values are written with six decimals, so they can be off by up to 5e-7.
    // `ASSERT_EQ` leaves just this lambda, which is enough to keep the loop from reading past the
    // shorter list.
    const auto expectSquares = [](const std::vector<SquareRecord>& actual, const std::vector<SquareRecord>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].x0, expected[i].x0, 5e-7) << i;
            EXPECT_NEAR(actual[i].y0, expected[i].y0, 5e-7) << i;
            EXPECT_NEAR(actual[i].s, expected[i].s, 5e-7) << i;
            EXPECT_EQ(actual[i].pivot, expected[i].pivot) << i;
        }
    };
    expectSquares(squareDecomposition(9, phi), golden);

    // This rectangle is phi + 1 wide. The first cut leaves a golden rectangle that is still wider
    // than high, so the second is taken from the left again and the pivot stays 0. From there the
    // golden cuts follow, moved right by 1; seven of them make up the nine.
    std::vector<SquareRecord> second = {{0, 0, 1, 0}, {1, 0, 1, 0}};
    for (std::size_t i = 1; i < 8; ++i) second.push_back({golden[i].x0 + 1, golden[i].y0, golden[i].s, golden[i].pivot});
    expectSquares(squareDecomposition(9, 2.618033988749895), second);

    // A square is one cut; a count of 0 cuts nothing.
    EXPECT_EQ(squareDecomposition(5, 1.0).size(), 1u);
    EXPECT_TRUE(squareDecomposition(0, phi).empty());
}

TEST(CompositionGuide, GoldenSpiralArcsJoinIntoOneCurveFromTheBottomLeftCorner) {
    // In a golden rectangle the squares are true squares and each arc ends where the next begins.
    const Rect r{0, 0, 1618.033988749895, 1000};
    // The list alternates between the four outline segments of a square and the pieces of its arc,
    // so the walk below must step over both to stay in place.
    const auto s = segments(r, 8);
    expectSegment({s[4].from, {}}, {{0, 0}, {}}, 1e-6);  // first arc segment, after the outline
    std::size_t index = 0;
    std::optional<Point> previousEnd;
    for (int i = 0; i < 9; ++i) {
        index += 4;  // outline
        // The arcs get coarser as the squares shrink: 24 pieces, then 22, down to 8. That makes
        // 144, and with 9 x 4 outline segments 180 in all; the first square ends at index 28.
        const int arc = 24 - 2 * i;
        if (previousEnd) {
            EXPECT_NEAR(s[index].from.x, previousEnd->x, 1e-6) << i;
            EXPECT_NEAR(s[index].from.y, previousEnd->y, 1e-6) << i;
        }
        index += static_cast<std::size_t>(arc);
        previousEnd = s[index - 1].to;
    }
    // Nothing may follow the ninth arc.
    EXPECT_EQ(index, s.size());
}

TEST(CompositionGuide, SilverArcSwingsTheDiagonalOntoTheBase) {
    const Rect r{0, 0, 1414.2135623730951, 1000};
    for (const std::int64_t variant : {0, 1}) {
        const auto s = segments(r, 17, variant);
        // Variant 1 has one more straight line ahead of the arc. The arc itself has twelve pieces
        // in both: 14 - 2 and 15 - 3.
        const std::size_t first = variant == 1 ? 3 : 2;
        const auto arcStart = normalised(s[first], r).from;
        const auto arcEnd = normalised(s.back(), r).to;
        // The arc has to start at the top end of this line and finish in the bottom right corner.
        // Ends are compared as shares of the sides, so both variants can use the same rectangle.
        const auto side = normalised(s[first - 2], r);  // the line X = a + 1
        EXPECT_NEAR(arcStart.x, side.to.x, 1e-9);
        EXPECT_NEAR(arcStart.y, 1, 1e-9);
        EXPECT_NEAR(arcEnd.x, 1, 1e-9);
        EXPECT_NEAR(arcEnd.y, 0, 1e-9);
    }
}

TEST(CompositionGuide, FibonacciStopsWhenTheRemainderGetsTooSmall) {
    // The first three rectangles have the same 5 : 3 shape, so the falling count comes from their
    // size in points alone.
    EXPECT_EQ(segments({0, 0, 1000, 600}, 6).size(), 12u);
    EXPECT_EQ(segments({0, 0, 10, 6}, 6).size(), 6u);
    EXPECT_EQ(segments({0, 0, 2, 1.2}, 6).size(), 2u);
    EXPECT_EQ(segments({0, 0, 0.4, 0.3}, 6).size(), 0u);
    // The first cut stands at 1/phi of the width.
    EXPECT_NEAR(segments({0, 0, 1000, 600}, 6)[0].from.x, 618.0339887498948, 1e-9);
}

TEST(CompositionGuide, IsometricHasVerticalsEveryEighthOfTheShorterSideAndMirroredSlants) {
    const Rect r{10, 20, 1000, 600};
    const auto s = segments(r, 13);
    ASSERT_EQ(s.size(), 67u);
    for (int k = 1; k <= 13; ++k) {
        // The spacing is 600 / 8 = 75, measured from the left edge, so the first line stands at
        // 85. 1000 / 75 is 13.33, which gives thirteen lines.
        EXPECT_DOUBLE_EQ(s[k - 1].from.x, 10 + 75.0 * k);
        EXPECT_DOUBLE_EQ(s[k - 1].to.x, 10 + 75.0 * k);
    }
    // Indices 13 to 39 hold the 27 rising lines and 40 to 66 the falling ones in the same order,
    // hence the offset of 27.
    for (std::size_t i = 13; i < 40; ++i) {
        const auto& rising = s[i];
        const auto& falling = s[i + 27];
        EXPECT_NEAR((rising.to.y - rising.from.y) / (rising.to.x - rising.from.x), std::tan(M_PI / 6), 1e-9);
        // Mirrored about the vertical middle at 510: a rising line that starts at x 10 has its
        // partner starting at x 1010.
        EXPECT_NEAR(falling.from.x, 2 * r.midX() - rising.from.x, 1e-9);
        EXPECT_GE(rising.from.y, r.minY() - 1e-9);
        EXPECT_LE(rising.to.y, r.maxY() + 1e-9);
    }
    // A frame without width gives no lines at all.
    EXPECT_TRUE(segments({0, 0, 0, 600}, 13).empty());
}

// A stored frame can be any size; the isometric guide then lists only the lines that cross the
// screen, and every one of those that the whole list has.
TEST(CompositionGuide, IsometricOfAFrameLargerThanTheScreenKeepsToWhatShows) {
    const Rect screen{0, 0, 800, 600};
    const Rect inside{10, 20, 700, 500};
    // The frame lies wholly on the screen, so giving the screen must change neither the lines nor
    // their order.
    EXPECT_EQ(compositionSegments(inside, 13, 0, {}, screen), segments(inside, 13));

    const Rect wide{-1500, -200, 4000, 900};
    const auto all = segments(wide, 13), shown = compositionSegments(wide, 13, 0, {}, screen);
    EXPECT_LT(shown.size(), all.size());
    // Samples 401 points along the line and counts those more than a point inside the screen. A
    // line that merely touches an edge or clips a corner may be missed, and then the test makes no
    // demand on it.
    const auto crosses = [&](const GuideSegment& g) {
        for (int i = 0; i <= 400; ++i) {
            const double f = i / 400.0;
            const Point p{g.from.x + f * (g.to.x - g.from.x), g.from.y + f * (g.to.y - g.from.y)};
            if (p.x > 1 && p.x < 799 && p.y > 1 && p.y < 599) return true;
        }
        return false;
    };
    // Compares exact coordinates, so a listed line must be the one from the whole list with its
    // full length, not a piece cut off at the screen's edge.
    const auto listed = [&](const GuideSegment& g) { return std::find(shown.begin(), shown.end(), g) != shown.end(); };
    for (const auto& g : all) {
        if (crosses(g)) {
            EXPECT_TRUE(listed(g)) << g.from.x << "," << g.from.y << " " << g.to.x << "," << g.to.y;
        }
    }
    // The other direction: limiting the list to the screen may drop lines but not add or alter
    // any.
    for (const auto& g : shown) EXPECT_TRUE(std::find(all.begin(), all.end(), g) != all.end());

    // 1e12 by 50: billions of lines in all, a few hundred on screen.
    const auto huge = compositionSegments({-5e11, 100, 1e12, 50}, 13, 0, {}, screen);
    // The spacing is 50 / 8 = 6.25, so about 128 verticals fall on the 800 points of the screen.
    // The bound also guards the time and memory spent, as building the whole list first would not
    // be practical.
    EXPECT_FALSE(huge.empty());
    EXPECT_LT(huge.size(), 2000u);
}

TEST(CompositionGuide, ShorterSideKindsUseTrueSquaresAndAngles) {
    // Safe areas, centre cut 4:3: the cut lines at the edges when 4/3 of the height is wider.
    const auto wide = segments({0, 0, 1000, 900}, 19, 2);
    EXPECT_DOUBLE_EQ(wide[4].from.x, 0);
    EXPECT_DOUBLE_EQ(wide[5].from.x, 1000);
    // 4/3 of 600 is 800, which leaves 100 on either side. In the frame above it would be 1200,
    // more than the width, so the lines stop at the edges.
    const auto cut = segments({0, 0, 1000, 600}, 19, 2);
    EXPECT_DOUBLE_EQ(cut[4].from.x, 100);
    EXPECT_DOUBLE_EQ(cut[5].from.x, 900);
    expectSegment(cut[0], {{35, 21}, {965, 21}}, 1e-9);  // HD 93 inset

    // Quincunx arms: 2 % of the shorter side.
    const auto crosses = segments({0, 0, 1000, 600}, 11);
    // 2 % of 600 is 12, so the arm reaches from 488 to 512 around the centre.
    expectSegment(crosses[0], {{488, 300}, {512, 300}});

    // Diagonal method in a square: each diagonal drawn once from each end.
    const auto square = segments({0, 0, 500, 500}, 9);
    expectSegment(square[0], {{0, 0}, {500, 500}});
    expectSegment(square[3], {{500, 500}, {0, 0}});
    // The line leaves its corner at 45 degrees and ends after 600 points up and 600 across, at the
    // opposite long side.
    expectSegment(segments({0, 0, 1000, 600}, 9)[1], {{1000, 0}, {400, 600}});

    // Rabatement in a square: three outlines on the rectangle.
    const auto rab = segments({0, 0, 400, 400}, 7);
    // Every fourth segment is the bottom side of an outline. In a square the three positions
    // coincide, yet all three outlines are still listed.
    for (std::size_t i = 0; i < rab.size(); i += 4) expectSegment(rab[i], {{0, 0}, {400, 0}});
    // Upright rectangles stack the squares: bottom, top, centre.
    const auto upright = segments({0, 0, 300, 900}, 7);
    expectSegment(upright[4], {{0, 600}, {300, 600}});
    expectSegment(upright[8], {{0, 300}, {300, 300}});
}

// A safe-area inset is the outline of [m, 1 - m] x [m, 1 - m] in normalised coordinates, to the
// last digit: the far edges lie at l + (1 - m) w, which is not always r - m w (965.0000000000001
// against 965 for the 93 % area of a 1000 pt wide frame).
TEST(CompositionGuide, SafeAreaInsetsAreNormalisedOutlinesToTheLastDigit) {
    const struct {
        std::int64_t variant;
        double outer, inner;
    } cases[] = {{0, 0.93, 0.90}, {1, 0.90, 0.80}};
    for (const Rect r : {Rect{0, 0, 1000, 600}, Rect{12.5, 40.25, 1366, 768}}) {
        for (const auto& c : cases) {
            const auto s = segments(r, 19, c.variant);
            ASSERT_EQ(s.size(), 8u);
            std::size_t i = 0;
            for (const double share : {c.outer, c.inner}) {
                // For a share of 0.93 the margin is 0.035. The far edges below are computed from 1
                // - m, in the same form as the guide, because the comparison is exact and another
                // order of operations can change the last digit.
                const double m = (1 - share) / 2;
                const double x1 = r.minX() + m * r.width(), y1 = r.minY() + m * r.height();
                const double x2 = r.minX() + (1 - m) * r.width(), y2 = r.minY() + (1 - m) * r.height();
                const GuideSegment outline[] = {
                    {{x1, y1}, {x2, y1}}, {{x2, y1}, {x2, y2}}, {{x2, y2}, {x1, y2}}, {{x1, y2}, {x1, y1}}};
                for (const auto& expected : outline) EXPECT_EQ(s[i++], expected) << c.variant << " " << i;
            }
        }
    }
    EXPECT_EQ(segments({0, 0, 1000, 600}, 19, 0)[0].to.x, 965.0000000000001);
}

TEST(CompositionGuide, ArmatureFeetLieOnTheDiagonal) {
    const Rect r{0, 0, 1000, 600};
    const auto s = segments(r, 10);
    // The two shares add up to 1: 9/34 is measured from one end of the diagonal and 25/34 is the
    // same distance from the other.
    const double t1 = 9.0 / 34, t2 = 25.0 / 34;
    expectSegment(normalised(s[2], r), {{0, 1}, {t1, t1}});
    expectSegment(normalised(s[3], r), {{1, 0}, {t2, t2}});
    expectSegment(normalised(s[4], r), {{0, 0}, {t1, t2}});
    expectSegment(normalised(s[5], r), {{1, 1}, {t2, t1}});
    // The foot is where the perpendicular meets the diagonal: (top-left corner - foot) . diagonal = 0.
    const auto& foot = s[2].to;
    EXPECT_NEAR((0 - foot.x) * 1000 + (600 - foot.y) * 600, 0, 1e-6);
    // Without sides there is no diagonal to drop a perpendicular on, so the list is empty.
    EXPECT_TRUE(segments({0, 0, 0, 0}, 5).empty());
}

TEST(CompositionGuide, VariantTitlesRotatabilityAndRatios) {
    EXPECT_EQ(compositionGuideVariants(3).size(), 11u);
    EXPECT_EQ(compositionGuideVariants(7), (std::vector<std::string>{"Standard", "Centered", "Diag + Center"}));
    EXPECT_EQ(compositionGuideVariants(17)[1], "2nd Silver");
    for (const std::int64_t kind : {0, 2, 20, 26, -3}) EXPECT_TRUE(compositionGuideVariants(kind).empty()) << kind;

    struct Case {
        std::int64_t kind, variant;
        bool rotatable;
    };
    // For kind 3 the answer depends on the variant, and 11 counts as the plain grid, which cannot
    // turn. Kind 6 can turn even with a variant it does not have.
    const Case cases[] = {{5, 0, true},  {6, 9, true},   {8, 0, true},  {16, 3, true}, {17, 2, true}, {18, 0, true},
                          {3, 0, false}, {3, 1, true},   {3, 5, false}, {3, 6, true},  {3, 7, false}, {3, 10, true},
                          {3, 11, false}, {7, 2, true},  {7, 1, false}, {2, 0, false}, {19, 0, false}, {-5, 0, false},
                          {25, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(compositionGuideIsRotatable(c.kind, c.variant), c.rotatable) << c.kind << "/" << c.variant;

    struct Ratio {
        std::int64_t kind, variant;
        std::optional<double> ratio;
    };
    // Kind 16 gives the root of variant + 2, held between the roots of 2 and 5: variant 1 gives
    // the root of 3, 9 the root of 5 and -4 the root of 2. The variant has to be limited before
    // the 2 is added, or the largest 64-bit value would overflow.
    const Ratio ratios[] = {{3, 4, 1.618033988749895},  {18, 0, 1.618033988749895}, {16, 0, std::sqrt(2.0)},
                            {16, 1, std::sqrt(3.0)},    {16, 2, 2.0},               {16, 9, std::sqrt(5.0)},
                            {16, -4, std::sqrt(2.0)},   {17, 0, 1.4142135623730951}, {17, 1, 2.414213562373095},
                            {17, 7, 2.618033988749895}, {2, 0, std::nullopt},        {7, 2, std::nullopt},
                            // Any stored variant, the largest too.
                            {16, std::numeric_limits<std::int64_t>::max(), std::sqrt(5.0)},
                            {16, std::numeric_limits<std::int64_t>::min(), std::sqrt(2.0)}};
    for (const auto& c : ratios) EXPECT_EQ(compositionGuideAspectRatio(c.kind, c.variant), c.ratio) << c.kind;

    // The picker offers every kind with geometry once.
    std::vector<std::int64_t> offered;
    for (const auto& k : compositionGuideKinds()) offered.push_back(k.kind);
    std::sort(offered.begin(), offered.end());
    std::vector<std::int64_t> expected;
    for (std::int64_t k = 0; k <= 25; ++k)
        if (k != 20) expected.push_back(k);
    // Comparing the sorted lists finds a kind offered twice as well as one left out. Kind 0
    // belongs to the choice although it draws nothing.
    EXPECT_EQ(offered, expected);
}

TEST(CompositionGuide, InteriorIntegersLeaveOutBoundsThatAreIntegersUpToRounding) {
    // The lower bound 0 is left out as an integer bound, while 13 stays because it lies clearly
    // below 13.333.
    EXPECT_EQ(interiorIntegers(0, 13.333), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(interiorIntegers(-2.5, 1), (std::vector<std::int64_t>{-2, -1, 0}));
    // 1 and 3 lie inside these bounds by just 1e-10, which counts as rounding, so 2 alone remains.
    // Without that allowance a guide could get an extra line on its own edge.
    EXPECT_EQ(interiorIntegers(0.9999999999, 3.0000000001), (std::vector<std::int64_t>{2}));
    // Bounds in reverse order give an empty list.
    EXPECT_TRUE(interiorIntegers(3, 1).empty());
    EXPECT_TRUE(interiorIntegers(1, 2).empty());
}

}  // namespace
}  // namespace nw
