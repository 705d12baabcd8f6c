// The Form ruler's three templates against the rows and properties their outlines are made to:
// the first points of every contour, the extreme points, the cut-out boxes, the largest step
// between neighbouring points, and outlines that neither cross themselves nor let a cut-out out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "overlay/FormTemplates.h"

namespace nw {
namespace {

using platform::Point;

// Holds the Form ruler's outlines to a table of expected values, one parameterised run per form.
// Each test fetches the contours again through formTemplate and takes contour 0 as the outer
// outline and any later ones as cut-outs. The first test compares points, extremes and the
// cut-out's box, the second the spacing between neighbouring points, the third the geometry, using
// the segment and containment helpers.
struct FormRows {
    const char* name;
    BurmesterForm form;
    // The number of inner lists is also the expected number of contours.
    std::vector<std::vector<Point>> firstPoints;  // per contour
    // May be empty, as for form two; the extremes check then has nothing to compare.
    std::vector<Point> extremes;                  // of the outer contour: left, right, bottom, top
    double largestStep;
    // The cut-out's box (minX, maxX, minY, maxY); all zero without one.
    double boxMinX, boxMaxX, boxMinY, boxMaxY;
};

const FormRows kFormRows[] = {
    {"one", BurmesterForm::one, {{{-0.1922, 0.0628}, {-0.1981, 0.0629}, {-0.2040, 0.0628}}},
     {{-0.5, -0.0436}, {0.5, -0.0138}, {0.1508, -0.2659}, {-0.0991, 0.2659}}, 0.0146, 0, 0, 0, 0},
    {"two", BurmesterForm::two,
     {{{-0.0485, -0.0007}, {-0.0481, -0.0004}, {-0.0476, 0.0}}, {{0.2092, -0.0815}, {0.2169, -0.0801}}},
     {},
     0.0300, 0.1967, 0.3942, -0.0820, 0.0759},
    {"three", BurmesterForm::three, {{{-0.3280, -0.1889}, {-0.3408, -0.1903}}, {{-0.3582, 0.0079}, {-0.3573, 0.0088}}},
     {{-0.5, -0.0253}, {0.5, 0.1391}, {0.1814, -0.2455}, {0.0425, 0.2455}}, 0.0311, -0.3891, 0.1146, -0.0146, 0.1370},
};

double formStep(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// True only for a proper crossing: each segment's ends must lie strictly on opposite sides of the
// other. A shared end or collinear points give a side of 0, so the product is 0 and does not
// count. For (0,0)-(2,2) against (0,2)-(2,0) both products are -1, a crossing.
bool formSegmentsCross(Point a, Point b, Point c, Point d) {
    const auto side = [](Point p, Point q, Point r) {
        const double v = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        return (v > 0) - (v < 0);
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

// Even-odd test: counts the edges crossed to the right of p. Comparing both ends with the same
// strict > counts a shared vertex once and skips horizontal and zero-length edges, so the division
// never sees a zero height.
bool formContains(const FormContour& ring, Point p) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
            p.x < ring[j].x + (p.y - ring[j].y) * (ring[i].x - ring[j].x) / (ring[i].y - ring[j].y))
            in = !in;
    return in;
}

class FormTemplateRows : public ::testing::TestWithParam<FormRows> {};

TEST_P(FormTemplateRows, HoldTheirGivenRowsAndExtremes) {
    const FormRows& rows = GetParam();
    const auto& contours = formTemplate(rows.form);
    // Must stop the test here on a mismatch, since the loop indexes both lists by the same contour
    // number.
    ASSERT_EQ(contours.size(), rows.firstPoints.size());
    for (std::size_t c = 0; c < contours.size(); ++c)
        for (std::size_t i = 0; i < rows.firstPoints[c].size(); ++i) {
            EXPECT_NEAR(contours[c][i].x, rows.firstPoints[c][i].x, 1e-9) << "contour " << c << " row " << i;
            EXPECT_NEAR(contours[c][i].y, rows.firstPoints[c][i].y, 1e-9) << "contour " << c << " row " << i;
        }
    const auto& outer = contours.front();
    for (const Point e : rows.extremes)
        EXPECT_TRUE(std::any_of(outer.begin(), outer.end(),
                                [e](Point p) { return std::abs(p.x - e.x) < 1e-9 && std::abs(p.y - e.y) < 1e-9; }))
            << "extreme " << e.x << ", " << e.y;
    if (contours.size() > 1) {
        // Starting values lie beyond the expected boxes on the opposite side, so the first point
        // replaces them.
        double lx = 1, hx = -1, ly = 1, hy = -1;
        for (const Point p : contours[1]) {
            lx = std::min(lx, p.x), hx = std::max(hx, p.x), ly = std::min(ly, p.y), hy = std::max(hy, p.y);
        }
        EXPECT_NEAR(lx, rows.boxMinX, 1e-9);
        EXPECT_NEAR(hx, rows.boxMaxX, 1e-9);
        EXPECT_NEAR(ly, rows.boxMinY, 1e-9);
        EXPECT_NEAR(hy, rows.boxMaxY, 1e-9);
    }
}

// The largest step of the form, to the last digit given, lies on its outer contour.
TEST_P(FormTemplateRows, LargestStepIsTheGivenOne) {
    const FormRows& rows = GetParam();
    const auto& contours = formTemplate(rows.form);
    std::vector<double> largest;
    for (const auto& contour : contours) {
        double most = 0;
        for (std::size_t i = 0; i + 1 < contour.size(); ++i) most = std::max(most, formStep(contour[i], contour[i + 1]));
        largest.push_back(most);
    }
    // Half a unit of the fourth decimal: 0.0146 accepts about 0.01455 to 0.01465.
    EXPECT_NEAR(largest.front(), rows.largestStep, 0.00005);
    for (std::size_t c = 1; c < largest.size(); ++c) EXPECT_LT(largest[c], largest.front()) << "contour " << c;
}

TEST_P(FormTemplateRows, OutlinesDoNotCrossAndCutOutsLieInside) {
    const auto& contours = formTemplate(GetParam().form);
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const auto& k = contours[c];
        const std::size_t n = k.size() - 1;  // segments, the zero-length last one included
        // Starting j at i + 2 leaves out the next segment, which shares an end with this one.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 2; j < n; ++j)
                ASSERT_FALSE(formSegmentsCross(k[i], k[i + 1], k[j], k[j + 1]))
                    << "contour " << c << " segments " << i << " and " << j;
    }
    for (std::size_t c = 1; c < contours.size(); ++c)
        for (const Point p : contours[c]) ASSERT_TRUE(formContains(contours.front(), p)) << p.x << ", " << p.y;
}

// The form's name becomes the suffix of each test name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(EveryForm, FormTemplateRows, ::testing::ValuesIn(kFormRows),
                         [](const ::testing::TestParamInfo<FormRows>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nw
