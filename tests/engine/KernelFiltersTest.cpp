/*
 * Covers filters that weight a sliding window of recent samples with a fixed kernel. A kernel is
 * made usable at construction; after that, each sample enters a ring and the output is the
 * weighted sum. The first sample fills the whole ring, so there is no ramp up from zero, and a
 * symmetric kernel delays the signal by half its window. The last test gives the ring, the cascade
 * and the axis pair parts they can't use.
 */
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/FilterTestSupport.h"

#include "engine/AxisPairFilter.h"
#include "engine/CascadeFilter.h"
#include "engine/KernelRing.h"
#include "engine/SavitzkyGolayFilter.h"
#include "platform/Log.h"
#include "engine/SymmetricFIRFilter.h"

namespace nw {
namespace {

using test::runFilter;

TEST(SymmetricFIRFilter, NormalisesItsKernel) {
    struct Case {
        std::vector<double> kernel;
        std::vector<double> coefficients;
    };
    // Each kernel is divided by its sum, 1 + 2 + 1 = 4 in the first row. A sum of 0 can't be
    // divided by, so a single 1 is placed at index size / 2 and the size is kept: index 1 of two,
    // index 2 of four.
    const Case cases[] = {
        {{1, 2, 1}, {0.25, 0.5, 0.25}},
        {{}, {1}},
        {{1, -1}, {0, 1}},  // sums to zero: identity
        {{0, 0, 0, 0}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SymmetricFIRFilter f(c.kernel, "K");
        EXPECT_EQ(f.coefficients(), c.coefficients);
        EXPECT_EQ(f.windowSize(), static_cast<int>(c.coefficients.size()));
    }
}

TEST(SymmetricFIRFilter, OutputLagsByHalfTheWindow) {
    SymmetricFIRFilter f({1, 2, 1}, "K");
    // The 4 enters at index 1 and peaks at index 2, one sample late: 0.25 x 4 = 1, 0.5 x 4 = 2,
    // 0.25 x 4 = 1.
    EXPECT_EQ(runFilter(f, {0, 4, 0, 0, 0}), (std::vector<double>{0, 1, 2, 1, 0}));
    SymmetricFIRFilter identity({1, -1}, "K");
    // No delay here: the 1 sits in the last place of the kernel, which meets the newest sample.
    EXPECT_EQ(runFilter(identity, {3, -1, 8}), (std::vector<double>{3, -1, 8}));
}

TEST(SymmetricFIRFilter, BinomialKernels) {
    auto five = binomialFilter(5);
    EXPECT_EQ(five->name(), "Binom(w5)");
    EXPECT_EQ(five->coefficients(), (std::vector<double>{1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16}));
    // Widths below 1 count as 1, in the label too.
    for (int w : {0, 1, -4}) {
        auto one = binomialFilter(w);
        EXPECT_EQ(one->name(), "Binom(w1)");
        EXPECT_EQ(one->coefficients(), std::vector<double>{1});
    }
    // The centre of row 12 of Pascal's triangle, 924, over the row sum 2^12 = 4096.
    EXPECT_EQ(binomialFilter(13)->coefficients()[6], 924.0 / 4096);
}

TEST(SavitzkyGolayFilter, WindowDegreeAndLabel) {
    struct Case {
        int window, degree;
        int size, polynomial;
        const char* label;
    };
    // Windows 3, 5, 7 and 9 are kept and the other sizes tried fall back to 5, even 8 and 11.
    // Degrees are held to 2..3. The label shows the values in use, not the ones asked for.
    const Case cases[] = {
        {7, 2, 7, 2, "SavGol(w7p2)"}, {6, 2, 5, 2, "SavGol(w5p2)"}, {7, 4, 7, 3, "SavGol(w7p3)"},
        {11, 2, 5, 2, "SavGol(w5p2)"}, {3, 1, 3, 2, "SavGol(w3p2)"}, {4, 3, 5, 3, "SavGol(w5p3)"},
        {8, 2, 5, 2, "SavGol(w5p2)"}, {9, 2, 9, 2, "SavGol(w9p2)"},
    };
    for (const Case& c : cases) {
        SavitzkyGolayFilter f(c.window, c.degree);
        EXPECT_EQ(f.windowSize(), c.size);
        EXPECT_EQ(f.polynomialDegree(), c.polynomial);
        EXPECT_EQ(f.halfWindow(), (c.size - 1) / 2);
        EXPECT_EQ(f.name(), c.label);
    }
    // Degree 4 counts as 3, and for a symmetric window the quadratic and cubic fits share the same
    // centre weights.
    EXPECT_EQ(SavitzkyGolayFilter(7, 4).coefficients(), SavitzkyGolayFilter(7, 2).coefficients());
}

TEST(SavitzkyGolayFilter, KernelTable) {
    // The first argument is the half window, so 1 gives three weights.
    EXPECT_EQ(savitzkyGolayCoefficients(1, 2), (std::vector<double>{1.0 / 3, 1.0 / 3, 1.0 / 3}));
    EXPECT_EQ(savitzkyGolayCoefficients(2, 3),
              (std::vector<double>{-3.0 / 35, 12.0 / 35, 17.0 / 35, 12.0 / 35, -3.0 / 35}));
    EXPECT_EQ(savitzkyGolayCoefficients(3, 2),
              (std::vector<double>{-2.0 / 21, 3.0 / 21, 6.0 / 21, 7.0 / 21, 6.0 / 21, 3.0 / 21, -2.0 / 21}));
    EXPECT_EQ(savitzkyGolayCoefficients(4, 2)[4], 59.0 / 231);
    // A half window or degree outside the table gives the identity of full width, 2 x 5 + 1 = 11
    // entries with the 1 in the middle.
    EXPECT_EQ(savitzkyGolayCoefficients(5, 2), (std::vector<double>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(savitzkyGolayCoefficients(2, 4), (std::vector<double>{0, 0, 1, 0, 0}));
}

TEST(SavitzkyGolayFilter, ConstantPassesAndRampLagsThreeSamples) {
    SavitzkyGolayFilter constant(7, 2);
    // The weights add up to 1 only within rounding, hence the small tolerance.
    for (double v : runFilter(constant, {2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5})) EXPECT_NEAR(v, 2.5, 1e-15);

    SavitzkyGolayFilter ramp(7, 2);
    for (int i = 0; i < 20; ++i) {
        const double out = ramp.process(0, i);
        if (i == 0) {
            EXPECT_EQ(out, 0);
        }
        // Before i = 6 the window still holds copies of the first sample. At 6 it holds 0 to 6,
        // and the symmetric weights give their centre, 3.
        if (i >= 6) {
            EXPECT_NEAR(out, i - 3, 1e-12);
        }
    }
}

TEST(KernelFilters, ResetPrefillsTheRingAgain) {
    SavitzkyGolayFilter sg(5, 2);
    runFilter(sg, {1, 9, 4, 7});
    sg.reset();
    // The output is exactly 6 only if none of the four old samples is left in the ring.
    EXPECT_EQ(sg.process(0, 6), 6);
    auto binom = binomialFilter(9);
    runFilter(*binom, {1, 9, 4, 7});
    binom->reset();
    EXPECT_EQ(binom->process(0, 6), 6);
}

// Filters built from unusable parts: each is refused once, at construction, with a log line, and the
// part passes values through instead of reading out of bounds or through a null pointer.
TEST(KernelFilters, UnusablePartsPassValuesThroughAndAreLogged) {
    // Has to exist before the filters, since they log while being built.
    platform::LogCapture log;
    KernelRing empty({});
    EXPECT_EQ(empty.windowSize(), 1);
    EXPECT_EQ(empty.process(3.5), 3.5);
    EXPECT_EQ(empty.process(-2), -2);

    std::vector<std::unique_ptr<StylusFilter>> stages;
    // The null stage is dropped rather than kept as a gap, so the binomial filter becomes stage 0
    // and stage(1) is out of range.
    stages.push_back(nullptr);
    stages.push_back(binomialFilter(5));
    CascadeFilter cascade(std::move(stages));
    EXPECT_EQ(cascade.stageCount(), 1u);
    EXPECT_EQ(cascade.process(0, 4), 4);
    EXPECT_THROW(cascade.stage(1), std::out_of_range);

    AxisPairFilter pair("pair", nullptr, binomialFilter(5));
    EXPECT_EQ(pair.process(0, 7, 1).x, 7);
    EXPECT_EQ(pair.process(0, 9, 1).x, 9);
    // One line each for the empty kernel, the null stage and the null axis filter; the process
    // calls add none.
    EXPECT_EQ(log.count("[Engine]"), 3u);
}

}  // namespace
}  // namespace nw
