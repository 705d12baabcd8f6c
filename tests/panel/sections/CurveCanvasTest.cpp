// The pressure-curve editors driven with the mouse: which point a press grabs, where a drag puts
// it, what is written to the settings on each change and that the save comes once, at the end.
#include <gtest/gtest.h>

#include "panel/sections/BezierCurveCanvas.h"
#include "panel/sections/CurveCanvasRules.h"
#include "panel/sections/DrawCurveCanvas.h"
#include "panel/sections/LinearCurveCanvas.h"
#include "panel/support/SectionFixture.h"

namespace nw {
namespace {

namespace cc = curve_canvas;
using platform::Point;
using platform::Size;

constexpr Size kCanvas{224, 118};

std::vector<Point> coordinates(const std::optional<BreakpointList>& list) {
    std::vector<Point> out;
    if (list)
        for (const auto& p : *list) out.push_back(p->coordinate);
    return out;
}

void expectNear(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(CurveCanvasRules, DragKeepsThePointSixPointsInsideEveryEdge) {
    struct Case {
        Point pointer;
        Point unit;
    } cases[] = {
        {{112, 59}, {0.5, 0.5}},
        {{-40, -40}, {6 / 224.0, 1 - 6 / 118.0}},
        {{500, 500}, {1 - 6 / 224.0, 6 / 118.0}},
        {{3, 115}, {6 / 224.0, 6 / 118.0}},
    };
    for (const auto& c : cases) expectNear(cc::dragToPoint(c.pointer, kCanvas), c.unit);
}

TEST(CurveCanvasRules, MarkersOnAnEdgeAreDrawnWhole) {
    struct Case {
        Point shown;
        Point drawn;
    } cases[] = {
        {{112, 59}, {112, 59}},    // inside: where it is
        {{0, 118}, {6, 112}},      // the lower left corner, as the older bar stores it
        {{224, 0}, {218, 6}},      // the upper right one
        {{3, 59}, {6, 59}},        // near an edge
        {{-20, 130}, {-20, 130}},  // outside: cut off at the edge
        {{-20, 59}, {-20, 59}},
    };
    for (const auto& c : cases) expectNear(cc::markerCentre(c.shown, kCanvas), c.drawn);
}

TEST(CurveCanvasRules, LastDrawnPointWinsOverlappingDragAreas) {
    // Drawing order P0, P1, H0, H1 (the Bézier editor); the linear editor has P0, P1 only.
    const std::vector<Point> stacked{{50, 50}, {60, 50}, {70, 50}, {80, 50}};
    struct Case {
        Point press;
        std::optional<std::size_t> grabbed;
    } cases[] = {
        {{65, 50}, 3},             // inside all four: H1
        {{56, 50}, 2},             // left of H1's area (64): H0
        {{50, 50}, 1},             // left of H0's area (54): P1 over P0
        {{35, 66}, 0},             // the corner of P0's 32 pt square
        {{33.9, 50}, std::nullopt},  // 16.1 pt left of P0
        {{100, 50}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cc::grabbedPoint(stacked, c.press), c.grabbed) << c.press.x;
    EXPECT_EQ(cc::grabbedPoint({{50, 50}, {60, 55}}, {55, 52}), 1u);  // linear: point 1 wins
}

TEST(CurveCanvasRules, DrawnSamplesAddressTheSliceUnderThePointer) {
    const std::optional<std::vector<double>> none;
    struct Case {
        std::optional<std::vector<double>> stored;
        Point pointer;
        std::optional<std::size_t> index;
        double value;
    } cases[] = {
        {none, {112, 118 * 0.25}, 20, 0.75},          // middle, three quarters up
        {none, {224, 59}, 39, 0.5},                   // on the right edge: the last sample
        {none, {-5, -30}, 0, 1},                      // left of and above the canvas
        {none, {10, 200}, 1, 0},                      // below: 0
        {std::vector<double>(19, -1.0), {112, 59}, 9, 0.5},  // 19 samples: floor(19 * 0.5)
        {std::vector<double>{0.3}, {112, 59}, std::nullopt, 0},
        {std::vector<double>{}, {112, 59}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto s = cc::drawnSampleAt(c.stored, c.pointer, kCanvas);
        ASSERT_EQ(s.has_value(), c.index.has_value()) << c.pointer.x;
        if (!s) continue;
        EXPECT_EQ(s->index, *c.index);
        EXPECT_NEAR(s->value, c.value, 1e-12);
    }
    EXPECT_FALSE(cc::drawnSampleAt(none, {1, 1}, {0, 118}));
}

class CurveCanvasTest : public test::SectionFixture {
protected:
    template <class C>
    C& canvas() {
        auto* c = new C(*settings, QColor(0, 122, 255), [this] { ++persists; });
        c->setFixedSize(int(kCanvas.width), int(kCanvas.height));
        c->show();
        widget.reset(c);
        return *c;
    }
    static QPointF at(Point unit) {
        const auto v = cc::toView(unit, kCanvas);
        return {v.x, v.y};
    }
    std::unique_ptr<QWidget> widget;
    int persists = 0;
};

TEST_F(CurveCanvasTest, LinearDragWritesEveryChangeAndPersistsOnceAtTheEnd) {
    auto& c = canvas<LinearCurveCanvas>();
    int notified = 0;
    auto token = settings->linearMapBreakPointsProperty().observe([&](const auto&, const auto&) { ++notified; });
    press(&c, at({0.95, 0.95}));
    for (int i = 1; i <= 12; ++i) move(&c, at({0.95 - 0.02 * i, 0.95 - 0.03 * i}));
    EXPECT_EQ(persists, 0);
    release(&c, at({0.71, 0.59}));
    EXPECT_EQ(persists, 1);
    EXPECT_EQ(notified, 13);  // the press and every move
    const auto stored = coordinates(settings->linearMapBreakPoints());
    ASSERT_EQ(stored.size(), 2u);
    expectNear(stored[0], {0.05, 0.05});  // the default list is stored whole
    expectNear(stored[1], {0.71, 0.59});
    settings->linearMapBreakPointsProperty().removeObserver(token);
}

TEST_F(CurveCanvasTest, LinearEditsOnlyTheFirstTwoStoredPoints) {
    auto& c = canvas<LinearCurveCanvas>();
    struct Case {
        std::vector<Point> stored;
        Point grab;  // a displayed point
        std::vector<Point> after;
    } cases[] = {
        // One stored point: the defaults show; point 0 replaces it, point 1 has no element.
        {{{0.4, 0.4}}, {0.05, 0.05}, {{0.5, 0.5}}},
        {{{0.4, 0.4}}, {0.95, 0.95}, {{0.4, 0.4}}},
        // Three: the third stays as it was.
        {{{0.1, 0.2}, {0.9, 0.8}, {0.3, 0.3}}, {0.9, 0.8}, {{0.1, 0.2}, {0.5, 0.5}, {0.3, 0.3}}},
    };
    for (const auto& k : cases) {
        BreakpointList list;
        for (auto p : k.stored) list.push_back(std::make_shared<Breakpoint>(p));
        settings->setLinearMapBreakPoints(list);
        drag(&c, at(k.grab), at({0.5, 0.5}), 3);
        const auto stored = coordinates(settings->linearMapBreakPoints());
        ASSERT_EQ(stored.size(), k.after.size());
        for (std::size_t i = 0; i < stored.size(); ++i) expectNear(stored[i], k.after[i]);
    }
    EXPECT_EQ(persists, 3);  // a drag that writes nothing still ends in its persist
}

TEST_F(CurveCanvasTest, BezierPressGrabsHandlesFirstAndWritesEachListOnItsOwn) {
    auto& c = canvas<BezierCurveCanvas>();
    // A handle on top of its end point: the handle moves, the end points stay unstored.
    settings->setBezierMapHandles(HandleList{std::make_shared<Handle>(Point{0.05, 0.05}),
                                             std::make_shared<Handle>(Point{0.75, 0.55})});
    drag(&c, at({0.05, 0.05}), at({0.3, 0.6}), 4);
    EXPECT_FALSE(settings->bezierMapBreakPoints());
    ASSERT_TRUE(settings->bezierMapHandles());
    expectNear((*settings->bezierMapHandles())[0]->coordinate, {0.3, 0.6});
    // Nothing stored: dragging H1 stores the handle list with H0's default.
    settings->setBezierMapHandles(std::nullopt);
    drag(&c, at({0.75, 0.55}), QPointF(500, -50), 4);  // beyond the top right corner
    const auto& handles = *settings->bezierMapHandles();
    expectNear(handles[0]->coordinate, {0.25, 0.45});
    expectNear(handles[1]->coordinate, {1 - 6 / 224.0, 1 - 6 / 118.0});
    EXPECT_FALSE(settings->bezierMapBreakPoints());
    // P1 under nothing else: the end-point list is written, the handles left alone.
    settings->setBezierMapHandles(std::nullopt);
    drag(&c, at({0.95, 0.95}), at({0.8, 0.9}), 2);
    expectNear((*settings->bezierMapBreakPoints())[1]->coordinate, {0.8, 0.9});
    EXPECT_EQ(persists, 3);
}

// End points stored at the corners (the older bar's editor puts them there): each marker shows
// its whole ring around a white centre, not a quarter of it.
TEST_F(CurveCanvasTest, EndPointsInTheCornersAreDrawnWhole) {
    const BreakpointList corners{std::make_shared<Breakpoint>(Point{0, 0}), std::make_shared<Breakpoint>(Point{1, 1})};
    settings->setLinearMapBreakPoints(corners);
    settings->setBezierMapBreakPoints(corners);
    auto ringAround = [](const QImage& image, QPoint centre) {
        auto isAccent = [&](QPoint p) {
            const QColor c = image.pixelColor(p);
            return c.blue() > 200 && c.red() < 80;
        };
        return image.pixelColor(centre).lightness() > 240 && isAccent(centre + QPoint(-5, 0)) &&
               isAccent(centre + QPoint(5, 0)) && isAccent(centre + QPoint(0, -5)) && isAccent(centre + QPoint(0, 5));
    };
    for (int kind = 0; kind < 2; ++kind) {
        QWidget& c = kind == 0 ? static_cast<QWidget&>(canvas<LinearCurveCanvas>())
                               : static_cast<QWidget&>(canvas<BezierCurveCanvas>());
        const QImage image = c.grab().toImage();
        EXPECT_TRUE(ringAround(image, QPoint(6, 118 - 6))) << (kind == 0 ? "linear" : "Bezier") << ": lower left";
        EXPECT_TRUE(ringAround(image, QPoint(224 - 6, 6))) << (kind == 0 ? "linear" : "Bezier") << ": upper right";
    }
}

TEST_F(CurveCanvasTest, DrawnCurveClickStoresFortySamplesAndEqualWritesStaySilent) {
    auto& c = canvas<DrawCurveCanvas>();
    EXPECT_TRUE(c.showsHint());
    int notified = 0;
    auto token = settings->graphMapValuesProperty().observe([&](const auto&, const auto&) { ++notified; });
    click(&c, QPointF(112, 118 * 0.25));
    ASSERT_TRUE(settings->graphMapValues());
    const auto& v = *settings->graphMapValues();
    ASSERT_EQ(v.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(v[i], i == 20 ? 0.75 : -1.0) << i;
    EXPECT_FALSE(c.showsHint());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(persists, 1);
    click(&c, QPointF(112, 118 * 0.25));  // the same sample at the same height
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(persists, 2);
    settings->graphMapValuesProperty().removeObserver(token);
}

TEST_F(CurveCanvasTest, DrawnCurveOfTooFewSamplesTakesNoStrokes) {
    auto& c = canvas<DrawCurveCanvas>();
    for (const auto& stored : {std::vector<double>{0.4}, std::vector<double>{-1.0}, std::vector<double>{}}) {
        settings->setGraphMapValues(stored);
        drag(&c, QPointF(10, 10), QPointF(200, 100), 5);
        EXPECT_EQ(*settings->graphMapValues(), stored);
        EXPECT_EQ(c.showsHint(), stored.empty() || stored[0] < 0);
    }
}

}  // namespace
}  // namespace nw
