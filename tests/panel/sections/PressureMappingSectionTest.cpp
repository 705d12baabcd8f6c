// The pressure-mapping section as the user meets it: tiles clicked, the curve dragged in its card,
// and what reaches the settings, the saved keys and the pen engine afterwards.
#include <gtest/gtest.h>

#include "engine/SmoothingFilterChain.h"
#include "panel/sections/BezierCurveCanvas.h"
#include "panel/sections/CurveCanvasRules.h"
#include "panel/sections/DrawCurveCanvas.h"
#include "panel/sections/LinearCurveCanvas.h"
#include "panel/sections/PressureMappingSectionView.h"
#include "panel/sections/ToolTile.h"
#include "panel/support/SectionFixture.h"

namespace nw {
namespace {

using Curve = PressureCurveType;
using M = PressureMapTransferType;

class PressureMappingSectionTest : public test::SectionFixture {
protected:
    PressureMappingSectionView& make(bool expanded) { return show(new PressureMappingSectionView(expanded, *settings)); }
    PressureMappingSectionView& section() { return static_cast<PressureMappingSectionView&>(*view); }
    void tap(Curve type) {
        ToolTile* t = section().tile(type);
        ASSERT_NE(t, nullptr);
        click(t);
        settle();
    }
};

TEST_F(PressureMappingSectionTest, TilesAndEditorFollowExpansionAndMapping) {
    struct Case {
        bool expanded, mapping;
        bool tiles, editor;
        int rowBottom;
    } cases[] = {
        {true, false, true, false, 8},
        {true, true, true, true, 0},
        {false, true, true, false, 8},
        {false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        settings->setPressureMapEnabled(c.mapping);
        auto& s = make(c.expanded);
        EXPECT_EQ(s.tileRow() != nullptr, c.tiles) << c.expanded << c.mapping;
        EXPECT_EQ(s.editor() != nullptr, c.editor) << c.expanded << c.mapping;
        if (s.tileRow()) {
            EXPECT_EQ(s.tileRow()->layout()->contentsMargins().bottom(), c.rowBottom);
        }
        if (s.editor()) {
            EXPECT_EQ(s.editor()->height(), int(PressureMappingSectionView::kEditorHeight));
        }
    }
    // The tiles' texts, in row order; nothing active while mapping is off.
    settings->setPressureMapEnabled(false);
    auto& s = make(true);
    std::vector<std::string> tips;
    for (auto t : PressureMappingSectionView::kTiles) {
        tips.push_back(s.tile(t)->config().toolTip);
        EXPECT_FALSE(s.tile(t)->config().isActive);
    }
    EXPECT_EQ(tips, (std::vector<std::string>{"Linear", "Bezier", "Draw"}));
}

TEST_F(PressureMappingSectionTest, TileClicksSwitchMappingAndReachTheEngine) {
    settings->setPressureMapType(M::Bezier);
    make(true);
    struct Step {
        Curve tile;
        bool enabled;
        M type;
    } steps[] = {
        {Curve::linear, true, M::Linear},   // off with Bezier stored: on with Linear
        {Curve::linear, false, M::Linear},  // the active tile: off, the kind kept
        {Curve::linear, true, M::Linear},   // and on again with it
        {Curve::draw, true, M::Graph},      // another tile switches the kind only
    };
    int expectedSaves = 0;
    for (const auto& st : steps) {
        tap(st.tile);
        ++expectedSaves;
        EXPECT_EQ(settings->pressureMapEnabled(), st.enabled);
        EXPECT_EQ(settings->pressureMapType(), st.type);
        EXPECT_EQ(defaults().boolForKey("pressureMapToggle"), st.enabled);
        EXPECT_EQ(defaults().integerForKey("pressureMapType"), static_cast<int>(st.type));
        EXPECT_EQ(engine().pressureMapEnabled, st.enabled);
        EXPECT_EQ(engine().pressureMapType, st.type);
        EXPECT_EQ(saves, expectedSaves);
        EXPECT_EQ(syncs, 2 * expectedSaves);  // inside the save and once after it
        EXPECT_EQ(section().tile(st.tile)->config().isActive, st.enabled);
    }
    EXPECT_NE(dynamic_cast<DrawCurveCanvas*>(section().editor()), nullptr);
    tap(Curve::bezier);
    EXPECT_NE(dynamic_cast<BezierCurveCanvas*>(section().editor()), nullptr);
    tap(Curve::linear);
    EXPECT_NE(dynamic_cast<LinearCurveCanvas*>(section().editor()), nullptr);
}

TEST_F(PressureMappingSectionTest, CurveDragInTheCardSavesOnceWhenReleased) {
    settings->setPressureMapEnabled(true);
    make(true);
    auto* canvas = section().editor();
    ASSERT_NE(dynamic_cast<LinearCurveCanvas*>(canvas), nullptr);
    const double w = canvas->width(), h = canvas->height();
    press(canvas, QPointF(0.95 * w, 0.05 * h));
    for (int i = 1; i <= 20; ++i) move(canvas, QPointF((0.95 - 0.01 * i) * w, (0.05 + 0.02 * i) * h));
    // Written at once, not yet saved nor in the engine.
    ASSERT_TRUE(settings->linearMapBreakPoints());
    EXPECT_FALSE(defaults().contains("linearMapBreakPoints"));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(syncs, 0);
    release(canvas, QPointF(0.75 * w, 0.45 * h));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(defaults().contains("linearMapBreakPoints"));
    ASSERT_EQ(engine().pressureLinearPoints.size(), 2u);
    EXPECT_NEAR(engine().pressureLinearPoints[1]->coordinate.x, 0.75, 1e-9);
    EXPECT_NEAR(engine().pressureLinearPoints[1]->coordinate.y, 0.55, 1e-9);
    settle();
    EXPECT_EQ(section().editor(), canvas);  // the drag's own writes did not rebuild the section
}

// A point's drag area reaches past the card: a press just outside the canvas beside a point
// grabs it, and the drag goes on as one on the canvas; a press beside no point does nothing.
TEST_F(PressureMappingSectionTest, DragAreasOverhangTheCanvas) {
    settings->setPressureMapEnabled(true);
    settings->setPressureMapType(PressureMapTransferType::Bezier);
    make(true);
    auto* canvas = section().editor();
    ASSERT_NE(dynamic_cast<BezierCurveCanvas*>(canvas), nullptr);
    QWidget* holder = canvas->parentWidget()->parentWidget();
    const double w = canvas->width(), h = canvas->height();
    const QPointF origin = canvas->mapTo(holder, QPointF(0, 0));
    ASSERT_GE(origin.x(), 4);  // room beside the card
    press(holder, origin + QPointF(-6, 0.5 * h));  // beside no point
    release(holder, origin + QPointF(-6, 0.5 * h));
    EXPECT_FALSE(settings->bezierMapBreakPoints());
    EXPECT_EQ(saves, 0);
    // Point 0 sits at (0.05, 0.05): 4 pt left of the canvas is inside its area.
    press(holder, origin + QPointF(-4, 0.95 * h));
    move(holder, origin + QPointF(0.3 * w, 0.6 * h));
    release(holder, origin + QPointF(0.3 * w, 0.6 * h));
    ASSERT_TRUE(settings->bezierMapBreakPoints());
    const auto& points = *settings->bezierMapBreakPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0]->coordinate.x, 0.3, 1e-9);
    EXPECT_NEAR(points[0]->coordinate.y, 0.4, 1e-9);
    EXPECT_NEAR(points[1]->coordinate.x, 0.95, 1e-9);
    EXPECT_FALSE(settings->bezierMapHandles());
    EXPECT_EQ(saves, 1);
}

// The Bezier curve's end points dragged over each other, so that it falls from left to right: the
// pen gets the pressure of the curve the card draws, read off the drawn curve at each pressure.
TEST_F(PressureMappingSectionTest, BezierEndsDraggedPastEachOtherMapAsTheCardDrawsThem) {
    settings->setPressureMapEnabled(true);
    settings->setPressureMapType(PressureMapTransferType::Bezier);
    make(true);
    auto* canvas = section().editor();
    ASSERT_NE(dynamic_cast<BezierCurveCanvas*>(canvas), nullptr);
    const double w = canvas->width(), h = canvas->height();
    const auto at = [&](double x, double y) { return QPointF(x * w, (1 - y) * h); };
    const auto dragPoint = [&](QPointF from, QPointF to) {
        press(canvas, from);
        for (int i = 1; i <= 10; ++i) move(canvas, from + (to - from) * (i / 10.0));
        release(canvas, to);
        settle();
    };
    dragPoint(at(0.95, 0.95), at(0.1, 0.9));  // the end to the top left
    dragPoint(at(0.05, 0.05), at(0.9, 0.1));  // the start past it, to the bottom right
    const auto& ends = *settings->bezierMapBreakPoints();
    ASSERT_NEAR(ends[0]->coordinate.x, 0.9, 1e-9);
    ASSERT_NEAR(ends[1]->coordinate.x, 0.1, 1e-9);
    // The drawn curve runs from its left end (the end point) with the end's handle first.
    using platform::Point;
    const Point left = ends[1]->coordinate, right = ends[0]->coordinate;
    const Point cLeft{0.75, 0.55}, cRight{0.25, 0.45};  // the handles as they were
    const auto drawnAt = [&](double x) {
        double lo = 0, hi = 1;  // x rises along this curve
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (curve_canvas::bezierAt(left, cLeft, cRight, right, mid).x < x ? lo : hi) = mid;
        }
        return curve_canvas::bezierAt(left, cLeft, cRight, right, lo).y;
    };
    auto& chain = engine().filterChain();
    for (double pressure : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95}) {
        const double expected = pressure <= left.x ? left.y : pressure >= right.x ? right.y : drawnAt(pressure);
        EXPECT_NEAR(chain.processPressure(0, pressure, true), expected, 2e-3) << pressure;
    }
}

}  // namespace
}  // namespace nw
