/*
 * Pins down the pure functions that turn pen pressure into output pressure, and those that make
 * repeatable noise. Curve settings are first turned into a config or a table (a line, a 256-entry
 * Bézier table or a list of drawn values), which the lookups then read. Inputs may be incomplete
 * or out of range, so many cases check the fallback to the identity and the clamping to 0..1. The
 * noise depends on seed and index alone, which allows fixed expected values.
 */
#include "engine/PressureMappingKernel.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace nw {
namespace {

namespace K = PressureMappingKernel;

BreakpointList points(std::initializer_list<platform::Point> coordinates) {
    BreakpointList list;
    for (platform::Point p : coordinates) list.push_back(std::make_shared<Breakpoint>(p));
    return list;
}

TEST(PressureMappingKernel, LinearConfig) {
    // Fewer than two points don't define a line, so the identity from (0, 0) to (1, 1) is used,
    // even where one point is given.
    for (const BreakpointList& few : {points({}), points({{0.3, 0.7}})}) {
        const K::LinearConfig c = K::linearConfig(few);
        EXPECT_EQ(c.minPoint, (K::CurvePoint{0, 0}));
        EXPECT_EQ(c.maxPoint, (K::CurvePoint{1, 1}));
        EXPECT_EQ(c.coefficient, 1.0);
    }
    // The ends are chosen by x alone: 0.2 and 0.8. The point at x 0.5 is ignored although its y is
    // the lowest. The slope is 0.8 / 0.6 = 4/3.
    const K::LinearConfig swapped = K::linearConfig(points({{0.8, 0.9}, {0.2, 0.1}, {0.5, 0.0}}));
    EXPECT_EQ(swapped.minPoint, (K::CurvePoint{0.2, 0.1}));
    EXPECT_EQ(swapped.maxPoint, (K::CurvePoint{0.8, 0.9}));
    EXPECT_EQ(swapped.coefficient, (0.9 - 0.1) / (0.8 - 0.2));
    EXPECT_DOUBLE_EQ(swapped.coefficient, 4.0 / 3);

    const K::LinearConfig vertical = K::linearConfig(points({{0.5, 0.2}, {0.5, 0.7}}));
    // With both points at x 0.5 the slope would divide by 0, so it is set to 1.
    EXPECT_EQ(vertical.coefficient, 1.0);
    EXPECT_EQ(vertical.minPoint, (K::CurvePoint{0.5, 0.2}));  // equal x keeps the list order
}

TEST(PressureMappingKernel, BezierStraightLineIsTheIdentity) {
    // Control points at one and two thirds of the diagonal make x and y run evenly, so entry j is
    // j / 255.
    const K::BezierLUT lut = K::bezierLUT({0, 0}, {1, 1}, {1.0 / 3, 1.0 / 3}, {2.0 / 3, 2.0 / 3});
    for (int j = 0; j < 256; ++j) EXPECT_NEAR(lut.table[j], j / 255.0, 1e-15) << j;
    EXPECT_EQ(lut.table[0], 0);
    EXPECT_EQ(lut.table[255], 1);
}

TEST(PressureMappingKernel, BezierDefaultCurve) {
    const K::BezierLUT lut = K::bezierLUT({0.05, 0.05}, {0.95, 0.95}, {0.25, 0.45}, {0.75, 0.55});
    // Entry 12 stands for x = 12 / 255 = 0.047, still left of the start at 0.05; entry 13 is past
    // it. Likewise 243 / 255 = 0.953 is the first entry beyond 0.95. Outside its ends the curve
    // holds the end value.
    for (int j = 0; j <= 12; ++j) EXPECT_EQ(lut.table[j], 0.05) << j;
    for (int j = 243; j <= 255; ++j) EXPECT_EQ(lut.table[j], 0.95) << j;
    EXPECT_NEAR(lut.table[128], 0.5014, 5e-5);
    // 0.5 x 255 = 127.5 lies midway between two entries. The curve is symmetric about (0.5, 0.5),
    // so entries 127 and 128 (about 0.4986 and 0.5014) average to 0.5.
    EXPECT_NEAR(K::lookupBezier(lut, 0.5), 0.5, 1e-12);
    EXPECT_NEAR(K::lookupBezier(lut, 0.1), 0.1355, 5e-5);
    for (int j = 1; j < 256; ++j) EXPECT_GE(lut.table[j], lut.table[j - 1]);
}

TEST(PressureMappingKernel, BezierFoldingBackGivesAFlatStretchWithinRange) {
    // The control points at x 1.2 and -0.2 make x run backwards in the middle, so one x can have
    // several curve points. The end points also have y outside 0..1, which must not reach the
    // table.
    const K::BezierLUT lut = K::bezierLUT({0, -0.5}, {1, 1.5}, {1.2, 0.3}, {-0.2, 0.7});
    for (double v : lut.table) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
}

// The start point dragged past the end point: the curve is the same one, run from right to left,
// and maps as the same curve given from left to right (not as a step at the start point's x).
TEST(PressureMappingKernel, BezierEndsPassedOverEachOtherMapTheSameCurve) {
    const K::BezierLUT leftToRight = K::bezierLUT({0.05, 0.9}, {0.95, 0.1}, {0.25, 0.8}, {0.75, 0.2});
    const K::BezierLUT rightToLeft = K::bezierLUT({0.95, 0.1}, {0.05, 0.9}, {0.75, 0.2}, {0.25, 0.8});
    for (int j = 0; j < 256; ++j) EXPECT_NEAR(rightToLeft.table[j], leftToRight.table[j], 1e-12) << j;
    EXPECT_NEAR(K::lookupBezier(rightToLeft, 0.05), 0.9, 1e-3);  // between two entries of the table
    EXPECT_NEAR(K::lookupBezier(rightToLeft, 0.95), 0.1, 1e-3);
    EXPECT_NEAR(K::lookupBezier(rightToLeft, 0.5), 0.5, 1e-3);
}

TEST(PressureMappingKernel, LookupsClampTheirInput) {
    const K::BezierLUT identity = K::bezierLUT({0, 0}, {1, 1}, {1.0 / 3, 1.0 / 3}, {2.0 / 3, 2.0 / 3});
    EXPECT_EQ(K::lookupBezier(identity, -3), 0);
    EXPECT_EQ(K::lookupBezier(identity, 7), 1);
    // NaN passes neither side of a range comparison, so it needs a defined result: 0.
    EXPECT_EQ(K::lookupBezier(identity, std::nan("")), 0);

    const K::DrawConfig line{{0, 1}, 2};
    EXPECT_EQ(K::lookupDraw(line, 0.25), 0.25);
    EXPECT_EQ(K::lookupDraw(line, 1.5), 1);
    EXPECT_EQ(K::lookupDraw(line, -1), 0);
    EXPECT_EQ(K::lookupDraw(line, std::nan("")), 0);
    // An empty config maps a value to itself, but still clamps it.
    EXPECT_EQ(K::lookupDraw(K::DrawConfig{}, 0.4), 0.4);
    EXPECT_EQ(K::lookupDraw(K::DrawConfig{}, 1.4), 1);
}

TEST(PressureMappingKernel, CleanedDrawValues) {
    // -1 marks an unset value. The leading one takes the first known value, 0.2; the two between
    // 0.2 and 0.8 are filled in steps of 0.6 / 3 = 0.2; 1.5 is clamped to 1, which the trailing
    // one repeats.
    const K::DrawConfig c = K::cleanedDrawValues({-1, 0.2, -1, -1, 0.8, 1.5, -1});
    EXPECT_EQ(c.count, 7);
    const std::vector<double> expected{0.2, 0.2, 0.4, 0.6000000000000001, 0.8, 1.0, 1.0};
    ASSERT_EQ(c.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(c.values[i], expected[i]) << i;

    // With nothing set there is nothing to fill from; the result is the empty config, which the
    // lookup treats as the identity.
    for (const std::vector<double>& none : {std::vector<double>{-1, -1}, std::vector<double>{}}) {
        const K::DrawConfig empty = K::cleanedDrawValues(none);
        EXPECT_EQ(empty.count, 0);
        EXPECT_TRUE(empty.values.empty());
    }
}

TEST(PressureMappingKernel, ResampledDrawValues) {
    EXPECT_EQ(K::resampledDrawValues({0, 1}, 3), (std::vector<double>{0, 0.5, 1}));
    std::vector<double> forty(40, 0.5);
    forty[3] = -1;
    // At equal length the list comes back as it is, with its -1 kept; filling gaps happens only
    // when resampling.
    EXPECT_EQ(K::resampledDrawValues(forty, 40), forty);
    EXPECT_EQ(K::resampledDrawValues({-1, -1, -1}, 40), (std::vector<double>{-1, -1, -1}));
    // A target or a source of one value gives no spacing to interpolate over, so the input is
    // returned unchanged.
    EXPECT_EQ(K::resampledDrawValues({0.3, 0.9}, 1), (std::vector<double>{0.3, 0.9}));
    EXPECT_EQ(K::resampledDrawValues({0.3}, 5), (std::vector<double>{0.3}));
    // The list is cleaned first, to 0, 0.5, 1, 1, 1, and then read at positions 0, 2 and 4.
    const std::vector<double> down = K::resampledDrawValues({0, -1, 1, 2, -1}, 3);
    EXPECT_EQ(down, (std::vector<double>{0, 1, 1}));
}

TEST(PressureMappingKernel, GrainValues) {
    EXPECT_EQ(K::splitMix64(0 + K::goldenGamma), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(K::grainValue(0, 0), 0.7666216164272852);
    // The 64 bits are scaled to a fraction of the full range, here 0.88331, and mapped to 2 x
    // 0.88331 - 1 = 0.76662. Zero bits give the lower end, -1.
    EXPECT_EQ(K::unitValue(0xE220A8397B1DCDAFULL), 0.7666216164272852);
    EXPECT_EQ(K::grainValue(0, 1), -0.13694400590298006);
    EXPECT_EQ(K::unitValue(0), -1);
}

TEST(PressureMappingKernel, ValueNoise) {
    struct Case {
        std::int64_t index;
        double value;
    };
    // With period 12 the lattice values sit at 0, 12, 24 and so on, with a blend between them:
    // index 6 is midway, (0.76662 - 0.00054) / 2 = 0.38304. Only the first lattice value is
    // checked against grainValue; the one at index 12 is not grainValue(0, 1).
    const Case cases[] = {
        {0, 0.7666216164272852},
        {12, -0.0005422191003598975},
        {6, 0.38303969866346266},
        {18, -0.396760477314685},
    };
    for (const Case& c : cases) EXPECT_EQ(K::valueNoise(0, c.index, 12), c.value) << c.index;
    EXPECT_EQ(K::valueNoise(0, 0, 12), K::grainValue(0, 0));
    // Period 0 or 1: the lattice value of the index itself, the value at every twelfth index of period 12.
    for (std::int64_t period : {0, 1}) {
        for (std::int64_t k : {0, 1, 5}) EXPECT_EQ(K::valueNoise(7, k, period), K::valueNoise(7, 12 * k, 12));
    }
    EXPECT_EQ(K::valueNoise(0, 1, 1), -0.0005422191003598975);
}

TEST(PressureMappingKernel, SignalsStayWithinRange) {
    // Seeds of all zero and all one bits cover both ends of the seed range. The upper bound 1 is
    // excluded, the lower bound -1 is not.
    for (std::uint64_t seed : {0ULL, 0x910A2DEC89025CC1ULL, ~0ULL}) {
        for (std::int64_t i = 0; i < 500; ++i) {
            const double n = K::valueNoise(seed, i, 12), g = K::grainValue(seed, i);
            EXPECT_GE(n, -1);
            EXPECT_LT(n, 1);
            EXPECT_GE(g, -1);
            EXPECT_LT(g, 1);
        }
    }
}

}  // namespace
}  // namespace nw
