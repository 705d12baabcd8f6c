// The vanishing-point editors of the perspective section: the display and four-point rules, then
// points typed and dragged in their rows, dots clicked and hovered, axis lengths and the tilt
// typed; the overlay's points, their looks and the stored lists afterwards.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "overlay/VanishingPointRules.h"
#include "panel/sections/FourPointAxisEditor.h"
#include "panel/sections/FourPointTiltField.h"
#include "panel/sections/PointEditorRow.h"
#include "panel/sections/VanishingPointEditorRules.h"
#include "panel/sections/support/PerspectiveSectionFixture.h"

namespace nw {
namespace {

using test::click;

using namespace vanishing_editor;
using platform::Point;
using State = RulerPoint::State;

RulerPointList pointsAt(std::initializer_list<Point> positions) {
    RulerPointList out;
    for (const Point p : positions) {
        auto point = std::make_shared<RulerPoint>();
        point->position = p;
        out.push_back(point);
    }
    return out;
}

TEST(VanishingPointEditorRules, DisplayCoordinatesAroundTheScreensMiddle) {
    const platform::Size screen{1920, 1080};
    const std::pair<Point, Display> cases[] = {
        {{960, 540}, {0, 0}},     {{1060, 590}, {100, 50}}, {{972.5, 540}, {13, 0}},
        {{947.5, 527.5}, {-13, -13}}, {{0, 0}, {-960, -540}},
    };
    for (const auto& [position, shown] : cases) {
        EXPECT_EQ(displayCoordinates(position, screen), shown) << position.x;
        EXPECT_EQ(editedPosition(double(shown.x), double(shown.y), screen),
                  Point(960 + double(shown.x), 540 + double(shown.y)));
    }
    EXPECT_EQ(displayCoordinates({12.5, -12.5}, {0, 0}), (Display{13, -13}));
    EXPECT_EQ(roundedWhole(std::nan("")), 0);
}

TEST(VanishingPointEditorRules, FourPointMeasures) {
    const Point c{500, 400};
    struct Case {
        Point h, v;
        double tilt;
        std::int64_t hDist, vDist;
    } cases[] = {
        {{700, 400}, {500, 600}, 0, 200, 200},    // H to the right
        {{300, 400}, {500, 600}, 0, 200, 200},    // H to the left: the same axis
        {{500, 250}, {500, 600}, 90, 150, 200},   // straight below
        {{500, 550}, {500, 600}, 90, 150, 200},   // straight above: the same axis
        {{500, 400}, {500, 400}, 90, 0, 0},       // degenerate
        {{600, 300}, {400, 300}, 45, 141, 141},   // turned clockwise
        {{600, 500}, {400, 300}, -45, 141, 141},
    };
    for (const auto& c0 : cases) {
        const auto m = fourPointMeasures(pointsAt({c, c0.h, c0.v}));
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->tiltDeg, c0.tilt, 1e-9) << c0.h.x << "," << c0.h.y;
        EXPECT_EQ(m->hDist, c0.hDist);
        EXPECT_EQ(m->vDist, c0.vDist);
    }
    EXPECT_EQ(fourPointMeasures(pointsAt({c, c})), std::nullopt);
    // A length along the present direction, or along the tilt's axis from the centre.
    const auto at = [&](Point h, int axis, double distance, double tilt) {
        return *axisPointAtDistance(pointsAt({c, h, {500, 600}}), axis, distance, tilt);
    };
    EXPECT_EQ(at({700, 400}, 1, 50, 0), Point(550, 400));
    const Point below = at({500, 400}, 1, 150, 90);
    EXPECT_NEAR(below.x, 500, 1e-9);
    EXPECT_NEAR(below.y, 250, 1e-9);
    EXPECT_EQ(at({700, 400}, 2, 100, 0), Point(500, 500));
}

class VanishingPointEditorTest : public test::PerspectiveSectionFixture {
protected:
    PointEditorRow& row(int i) { return *view->pointRows().at(std::size_t(i)); }
    static std::string text(IntDragField* f) { return f->field()->text(); }
    static void type(IntDragField* f, const std::string& typed) { test::typeInto(f->field(), typed); }
    std::shared_ptr<RulerPoint> point(P tool, int index) { return vanishing::addressedPoint(points(), tool, index); }
    void expectAt(const std::shared_ptr<RulerPoint>& p, Point expected) {
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->position.x, expected.x, 1e-9);
        EXPECT_NEAR(p->position.y, expected.y, 1e-9);
    }
};

TEST_F(VanishingPointEditorTest, RowsShowTheStoredPointsAndFollowTheOverlay) {
    openWith(P::ThreePoint);
    ASSERT_EQ(view->pointRows().size(), 3u);
    const Display defaults[] = {{-50, -50}, {0, 50}, {50, -50}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row(i).display(), defaults[i]) << i;
        EXPECT_EQ(text(row(i).xField()), std::to_string(defaults[i].x));
    }
    // The overlay moves the centre point (a drag there, say): the row follows the stored list.
    coordinator->setPerspectivePointPosition(P::ThreePoint, 1, {960 + 100, 540 + 50}, false);
    settle();
    EXPECT_EQ(row(1).display(), (Display{100, 50}));
    EXPECT_EQ(text(row(1).yField()), "50");
    coordinator->setPerspectivePointPosition(P::ThreePoint, 1, {960 + 12.5, 540 - 12.5}, false);
    settle();
    EXPECT_EQ(row(1).display(), (Display{13, -13}));
    EXPECT_EQ(saves, 0);  // the stored points are the overlay's, not settings the section saves
}

TEST_F(VanishingPointEditorTest, TypingAndDraggingMoveTheOverlaysPoint) {
    openWith(P::TwoPoint);
    type(row(1).xField(), "300");
    settle();
    expectAt(point(P::TwoPoint, 1), {960 + 300, 540 + 50});
    EXPECT_EQ(point(P::TwoPoint, 1)->state, State::Locked);
    const auto stored = storedPoints("perspectiveTwoPointData");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]->position, Point(1260, 590));
    ASSERT_TRUE(settings->perspectiveTwoPointData());
    EXPECT_EQ(settings->perspectiveTwoPointData()->at(1)->position, Point(1260, 590));
    EXPECT_EQ(row(1).display(), (Display{300, 50}));
    EXPECT_EQ(text(row(1).xField()), "300");

    // Dragging the left point's Y field moves it live: Calculating while dragged, Locked after.
    PanelNumberField* y = row(0).yField()->field();
    QWidget* layer = y->childAt(QPoint(y->width() / 2, y->height() / 2));
    ASSERT_NE(layer, nullptr);
    const QPointF at(layer->width() / 2.0, layer->height() / 2.0);
    test::sendMouse(layer, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    for (double x : {5.0, 20.0}) {
        test::sendMouse(layer, QEvent::MouseMove, at + QPointF(x, 0), Qt::NoButton, Qt::LeftButton);
        settle();
        EXPECT_EQ(point(P::TwoPoint, 0)->state, State::Calculating);
        expectAt(point(P::TwoPoint, 0), {960 - 50, 540 - 50 + x});
        EXPECT_EQ(row(0).display(), (Display{-50, -50 + std::int64_t(x)}));
    }
    test::sendMouse(layer, QEvent::MouseButtonRelease, at + QPointF(20, 0), Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(point(P::TwoPoint, 0)->state, State::Locked);
    EXPECT_EQ(storedPoints("perspectiveTwoPointData")[0]->position, Point(910, 510));
    EXPECT_EQ(text(row(0).yField()), "-30");
    // Out of range is clamped by the field.
    type(row(0).xField(), "-20000");
    settle();
    expectAt(point(P::TwoPoint, 0), {960 - 10000, 510});
}

TEST_F(VanishingPointEditorTest, TheDotHoldsThePointInThePickUpLook) {
    openWith(P::OnePoint);
    QWidget* dot = row(0).dot();
    const auto vp = point(P::OnePoint, 0);
    enter(dot);
    EXPECT_TRUE(row(0).isDotHovered());
    EXPECT_EQ(vp->state, State::RepositionDrag);  // hovering shows it as dragged
    click(dot);
    EXPECT_TRUE(row(0).isDotActivated());
    EXPECT_EQ(vp->state, State::RepositionHover);
    // A refresh keeps the dot while the overlay holds the point.
    stored().setBool("someOtherKey", true);
    settle();
    EXPECT_TRUE(row(0).isDotActivated());
    click(dot);
    EXPECT_FALSE(row(0).isDotActivated());
    EXPECT_EQ(vp->state, State::RepositionDrag);  // the pointer is still on the dot
    leave(dot);
    EXPECT_EQ(vp->state, State::Locked);
    // Typing a position puts the point down; the next refresh clears the dot.
    click(dot);
    type(row(0).xField(), "10");
    settle();
    EXPECT_FALSE(row(0).isDotActivated());
    EXPECT_EQ(vp->state, State::Locked);
    // A click beside the dot's 16 pt square does nothing.
    test::click(dot, QPointF(dot->width() / 2.0, -4));
    EXPECT_FALSE(row(0).isDotActivated());
}

TEST_F(VanishingPointEditorTest, FourPointAxesAndTilt) {
    openWith(P::FourPoint);
    const Point c = kMiddle;
    FourPointAxisEditor* axes = view->axisEditor();
    FourPointTiltField* tilt = view->tiltField();
    ASSERT_NE(axes, nullptr);
    ASSERT_NE(tilt, nullptr);
    EXPECT_EQ(text(axes->hField()), "200");
    EXPECT_EQ(text(axes->vField()), "200");
    EXPECT_EQ(text(tilt->field()), "0");
    EXPECT_EQ(row(0).dot()->toolTip(), "Center");

    type(axes->vField(), "120");  // along its own axis
    settle();
    expectAt(point(P::FourPoint, 2), {c.x, c.y + 120});
    type(axes->hField(), "0");  // onto the centre: read back as tilt 90
    settle();
    expectAt(point(P::FourPoint, 1), c);
    EXPECT_EQ(text(tilt->field()), "90");
    EXPECT_EQ(text(axes->hField()), "0");
    type(axes->hField(), "150");  // so the length goes straight down
    settle();
    expectAt(point(P::FourPoint, 1), {c.x, c.y - 150});

    // H-VP left of the centre reads tilt 0; any tilt puts it right of the centre.
    coordinator->setPerspectivePointPosition(P::FourPoint, 1, {c.x - 100, c.y}, false);
    settle();
    EXPECT_EQ(text(tilt->field()), "0");
    EXPECT_EQ(text(axes->hField()), "100");
    struct Case {
        std::string typed;
        Point h;
        std::string readBack;
    } cases[] = {
        {"0", {c.x + 100, c.y}, "0"},
        {"90", {c.x, c.y - 100}, "90"},   // below
        {"-90", {c.x, c.y + 100}, "90"},  // above: the same axis
        {"30", {c.x + 100 * std::cos(M_PI / 6), c.y - 100 * std::sin(M_PI / 6)}, "30"},
        {"500", {c.x, c.y - 100}, "90"},  // clamped to 90
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        test::typeInto(tilt->field()->field(), k.typed, true, false);  // Return
        settle();
        expectAt(point(P::FourPoint, 1), k.h);
        EXPECT_EQ(point(P::FourPoint, 1)->state, State::Locked);
        tilt->field()->field()->lineEdit()->clearFocus();  // leaving commits the shown tilt again
        settle();
        EXPECT_EQ(text(tilt->field()), k.readBack);
        // Still on the same axis line (the far side is the same line), at the same distance.
        const Point now = point(P::FourPoint, 1)->position - c, want = k.h - c;
        EXPECT_NEAR(now.x * want.y - now.y * want.x, 0, 1e-6);
        EXPECT_NEAR(std::hypot(now.x, now.y), 100, 1e-6);
        // V-VP stays perpendicular at its own length.
        const Point h = point(P::FourPoint, 1)->position - c, v = point(P::FourPoint, 2)->position - c;
        EXPECT_NEAR(h.x * v.x + h.y * v.y, 0, 1e-6);
        EXPECT_NEAR(std::hypot(v.x, v.y), 120, 1e-6);
        EXPECT_EQ(storedPoints("perspectiveFourPointData")[1]->position, point(P::FourPoint, 1)->position);
    }

    // Hovering the centre row highlights index 0, which the overlay draws no differently.
    enter(&row(0));
    EXPECT_EQ(points().fourPointHighlightIndex, 0);
    leave(&row(0));
    EXPECT_EQ(points().fourPointHighlightIndex, std::nullopt);
    EXPECT_EQ(saves, 0);
}

TEST_F(VanishingPointEditorTest, WithoutAnOverlayRowsShowZeroAndEditsMoveNothing) {
    std::vector<std::pair<Point, bool>> sent;
    auto& host = PanelHost::shared();
    host.overlayView = [] { return nullptr; };
    host.setPerspectivePointPosition = [&sent](P, int, Point p, bool live) { sent.emplace_back(p, live); };
    openWith(P::FourPoint);
    EXPECT_EQ(row(0).display(), (Display{0, 0}));
    type(row(0).xField(), "25");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::pair<Point, bool>{{25, 0}, false}));  // no screen offset
    type(view->tiltField()->field(), "45");                        // the tilt needs the overlay
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(text(view->tiltField()->field()), "45");  // the field keeps what was typed
}

}  // namespace
}  // namespace nw
