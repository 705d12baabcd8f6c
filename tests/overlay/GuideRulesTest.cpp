// The guide tools' shared rules and worked examples: projection onto a ruler line, the guarded
// move, the one-point ruler's fixed point, the nearest precise angle, the circular ruler's radial
// projection and handle freeze, the Bézier curve and a held bendy stroke, the two-point ruler's
// handles and discard, the Form templates, capture radius, stored placement and quarter turns,
// and what the rulers draw, with a screenshot of all six.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "overlay/FormTemplates.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/CubicBezier.h"
#include "platform/ManualClock.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventType;
using platform::FakeScreen;
using platform::FakeScreens;
using platform::Point;
using platform::Rect;
using State = RulerPoint::State;

class GuideRulesTest : public ::testing::Test {
protected:
    GuideRulesTest() {
        test::ensureQtApplication();
        FakeScreens::install({FakeScreen{{0, 0, 1200, 800}, {0, 0, 1200, 775}, 1, "Main"}});
        view = std::make_shared<OverlayView>(Rect{0, 0, 1200, 800});
        view->setSettings(&store);
        view->setPrimaryScreen(platform::Screen::screens().front());
        view->setActiveScreen(platform::Screen::screens().front());
        tools = GuideTools::of(*view);
    }
    ~GuideRulesTest() override {
        view.reset();
        FakeScreens::uninstall();
    }
    // A pen event at a view point.
    Event penEvent(EventType type, Point viewPoint, std::int64_t clicks = 1) {
        auto e = *Event::mouseEvent(type, view->viewToGlobal(viewPoint), platform::MouseButton::Left);
        e.setIntegerValue(platform::EventField::MouseClickState, clicks);
        return e;
    }
    Event down(Point p, std::int64_t clicks = 1) {
        Event e = penEvent(EventType::LeftMouseDown, p, clicks);
        view->lastUserMouseDownEvent = e;
        tools->rulerMouseDown(*view, e);
        return e;
    }
    Event drag(Point p) {
        Event e = penEvent(EventType::LeftMouseDragged, p);
        tools->rulerMouseDragged(*view, e);
        return e;
    }
    Event up(Point p, std::int64_t clicks = 1) {
        Event e = penEvent(EventType::LeftMouseUp, p, clicks);
        tools->rulerMouseUp(*view, e);
        return e;
    }
    void hover(Point p) { tools->rulerAnchorAtCursor(*view, p); }  // the screen starts at the origin
    void useRuler(RulersToolType type) {
        tools->currentRulersEnabled = true;
        tools->currentRulersToolType = type;
    }
    // A placed two-point ruler between the two ends, in use.
    TwoLockRuler& twoPointRuler(Point first, Point second) {
        useRuler(RulersToolType::TwoPoint);
        tools->twoLockRuler.restore(*view, {guides::makeRulerPoint(first, State::Locked),
                                            guides::makeRulerPoint(second, State::Locked)});
        return tools->twoLockRuler;
    }

    test::TempDefaults defaults;
    SettingsStore store;
    std::shared_ptr<OverlayView> view;
    GuideTools* tools = nullptr;
};

TEST(GuideRulesGeometry, ProjectionOntoARulerLine) {
    RulerPoint r;
    r.position = {10, 20};
    r.direction = {3, 4};
    const auto q = guides::projectOntoRulerLine(Point(15, 20), r);
    ASSERT_TRUE(q);
    EXPECT_NEAR(q->x, 11.8, 1e-12);
    EXPECT_NEAR(q->y, 22.4, 1e-12);
    // The direction is multiplied by (p - A) . d before the division by |d|^2: (3 * 15) / 25 is 1.8,
    // where 3 * (15 / 25) would be 1.7999999999999998.
    r.position = {0, 0};
    const auto exact = guides::projectOntoRulerLine(Point(5, 0), r);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->x, 3.0 * 15.0 / 25.0);
    EXPECT_EQ(exact->y, 4.0 * 15.0 / 25.0);
    EXPECT_EQ(exact->x, 1.8);
    r.direction = {0, 0};
    EXPECT_FALSE(guides::projectOntoRulerLine(Point(15, 20), r));
}

TEST(GuideRulesGeometry, GuardedMoveStopsOnceThenWaitsWhereTheCollisionBegan) {
    RulerPoint other, moved;
    other.position = {100, 100};
    moved.mouseOffset = {2, 2};
    const struct {
        Point pen, position;
        bool colliding;
    } steps[] = {
        {{150, 100}, {148, 98}, false},
        {{110, 100}, {148, 98}, true},  // stops; remembers where the collision began
        {{112, 100}, {110, 100}, true},
        {{130, 100}, {128, 98}, false},
    };
    for (const auto& s : steps) {
        guides::moveRulerPoint(moved, s.pen, other);
        EXPECT_EQ(moved.position, s.position) << s.pen.x;
        EXPECT_EQ(moved.isColliding, s.colliding) << s.pen.x;
    }
}

TEST(GuideRulesGeometry, NearestPreciseAngle) {
    const AngleList defaults = PreciseAngles::defaults();
    AngleList thirty;
    thirty.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, 30.0));
    AngleList none;
    none.push_back(std::make_shared<Angle>(GridRulersAngleState::Disabled, 45.0));
    none.push_back(std::make_shared<Angle>(GridRulersAngleState::None, std::nullopt));
    const auto list = [](std::initializer_list<double> thetas) {
        AngleList l;
        for (const double t : thetas) l.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, t));
        return l;
    };
    // Straight up is 360 here (an angle of 0 counts as a full turn), a whole number of degrees from
    // each of these, so the ties below are exact.
    const AngleList ninety = list({90}), thirtyBothWays = list({30, -30}), minusThirtyFirst = list({-30, 30});
    const AngleList minusNinety = list({-90});
    const struct {
        const AngleList* angles;
        Point movement;
        std::optional<double> expected;
    } cases[] = {
        {&defaults, {20, 10}, 90},     // about 63.4 degrees: horizontal
        {&defaults, {-10, -20}, 180},  // about 206.6 degrees: the opposite of 0
        {&thirty, {std::sin(200 * M_PI / 180), std::cos(200 * M_PI / 180)}, 210},
        {&thirty, {std::sin(20 * M_PI / 180), std::cos(20 * M_PI / 180)}, 30},
        {&none, {5, 5}, std::nullopt},
        // An angle and its opposite equally near: the opposite.
        {&ninety, {0, 1}, 270},
        // Two entries equally near: the earlier one; a negative angle counts a full turn on.
        {&thirtyBothWays, {0, 1}, 30},
        {&minusThirtyFirst, {0, 1}, 330},
        {&minusNinety, {1, 0}, 90},
        {&minusNinety, {-1, 0}, 270},
    };
    for (const auto& c : cases) {
        const auto theta = nearestPreciseAngle({100, 100}, Point(100, 100) + c.movement, *c.angles);
        ASSERT_EQ(theta.has_value(), c.expected.has_value());
        if (theta) {
            EXPECT_NEAR(*theta, *c.expected, 1e-9);
        }
    }
}

TEST(GuideRulesGeometry, CubicBezierIsExactAtItsEnds) {
    const platform::CubicBezier curve{{0.1, 0.7}, {3, 9}, {-4, 2}, {10.3, -0.9}};
    EXPECT_EQ(curve.point(0), Point(0.1, 0.7));
    EXPECT_EQ(curve.point(1), Point(10.3, -0.9));
    const Point mid = curve.point(0.5);
    EXPECT_NEAR(mid.x, 0.125 * 0.1 + 0.375 * 3 + 0.375 * -4 + 0.125 * 10.3, 1e-12);
    const Point d = curve.derivative(0);
    EXPECT_NEAR(d.x, 3 * (3 - 0.1), 1e-12);
    EXPECT_NEAR(d.y, 3 * (9 - 0.7), 1e-12);
}

TEST(GuideRulesGeometry, FormTemplatesMeetTheirCountsAndBounds) {
    const struct {
        BurmesterForm form;
        std::vector<std::size_t> counts;
        double halfHeight;
    } forms[] = {{BurmesterForm::one, {837}, 0.2659},
                 {BurmesterForm::two, {482, 122}, 0.1512},
                 {BurmesterForm::three, {503, 218}, 0.2455}};
    for (const auto& f : forms) {
        const auto& contours = formTemplate(f.form);
        ASSERT_EQ(contours.size(), f.counts.size());
        for (std::size_t i = 0; i < contours.size(); ++i) {
            EXPECT_EQ(contours[i].size(), f.counts[i]);
            const auto& c = contours[i];
            EXPECT_EQ(c[c.size() - 1], c[0]);
            EXPECT_EQ(c[c.size() - 2], c[0]);
            for (const Point p : c) EXPECT_NEAR(p.x * 10000, std::round(p.x * 10000), 1e-6);
        }
        const Rect b = formTemplateBounds(f.form);
        EXPECT_DOUBLE_EQ(b.minX(), -0.5);
        EXPECT_DOUBLE_EQ(b.maxX(), 0.5);
        EXPECT_DOUBLE_EQ(b.minY(), -f.halfHeight);
        EXPECT_DOUBLE_EQ(b.maxY(), f.halfHeight);
    }
    const Rect two = [] {
        const auto& hole = formTemplate(BurmesterForm::two)[1];
        double lx = 1, hx = -1, ly = 1, hy = -1;
        for (const Point p : hole) {
            lx = std::min(lx, p.x);
            hx = std::max(hx, p.x);
            ly = std::min(ly, p.y);
            hy = std::max(hy, p.y);
        }
        return Rect{lx, ly, hx - lx, hy - ly};
    }();
    EXPECT_DOUBLE_EQ(two.minX(), 0.1967);
    EXPECT_DOUBLE_EQ(two.maxY(), 0.0759);
}

TEST_F(GuideRulesTest, CircularRulerProjectsRadiallyNotToTheNearestPoint) {
    auto& circle = tools->circularRuler;
    circle.center = guides::makeRulerPoint({400, 400}, State::Locked);
    circle.rotation = 0;
    const Point e = circle.ellipsePoint({700, 700}, 200, 100);
    EXPECT_NEAR(e.x - 400, 89.44, 1e-2);  // the ray's angle is taken in single precision
    EXPECT_NEAR(e.y - 400, 89.44, 1e-2);
    const Point onAxis = circle.ellipsePoint({900, 400}, 200, 100);
    EXPECT_NEAR(onAxis.x, 600, 1e-9);
    EXPECT_NEAR(onAxis.y, 400, 1e-9);
}

// The radial projection to the last digit: the ray's angle in single precision, back to radians
// as degrees * pi / 180, then x = ab / sqrt(a^2 t^2 + b^2) and y = ab / sqrt(b^2 / t^2 + a^2) with
// each square formed on its own (a * a * t * t would round differently for some rays), then the
// turn by the rotation.
TEST_F(GuideRulesTest, CircularRulerProjectionFollowsItsFormulaToTheLastDigit) {
    auto& circle = tools->circularRuler;
    // Centred on the origin, so that the last digits of the offset are not lost in the sum.
    circle.center = guides::makeRulerPoint({0, 0}, State::Locked);
    const double a = 200, b = 100;
    const auto expected = [&](Point p, std::optional<double> rotation) {
        const float degrees0 = std::atan2(static_cast<float>(p.y), static_cast<float>(p.x)) * 57.295784f;
        const float degrees = degrees0 > 0 ? degrees0 : degrees0 + 360;
        double phi = degrees * std::numbers::pi / 180;
        if (rotation) {
            phi = phi - *rotation;
            if (phi < 0) phi = 2 * std::numbers::pi - std::abs(phi);
        }
        const double t = std::tan(phi);
        double x = a * b / std::sqrt((a * a) * (t * t) + b * b);
        double y = a * b / std::sqrt((b * b) / (t * t) + a * a);
        if (phi > std::numbers::pi / 2 && phi < 3 * std::numbers::pi / 2) x = -x;
        if (phi > std::numbers::pi) y = -y;
        if (rotation) {
            const double rx = x * std::cos(*rotation) - y * std::sin(*rotation);
            const double ry = x * std::sin(*rotation) + y * std::cos(*rotation);
            x = rx;
            y = ry;
        }
        return Point(0 + x, 0 + y);
    };
    // (1, -374), (1, -36) and (1, 16) are rays on which a * a * t * t misses the last digit.
    const Point pens[] = {{1, -374}, {1, -36}, {1, 16}, {300, 300}, {-276.75, 255.5}, {-150, -220}};
    for (const std::optional<double> rotation : {std::optional<double>(0.0), std::optional<double>(0.7),
                                                 std::optional<double>()}) {
        circle.rotation = rotation;
        for (const Point p : pens) {
            const Point e = circle.ellipsePoint(p, a, b);
            const Point want = expected(p, rotation);
            EXPECT_EQ(e.x, want.x) << p.x << "," << p.y;
            EXPECT_EQ(e.y, want.y) << p.x << "," << p.y;
        }
    }
    circle.rotation = 0;
    EXPECT_EQ(circle.ellipsePoint({1, -374}, a, b).x, 0.26738177169109323);
}

TEST_F(GuideRulesTest, InstantRulerFixesItsDirectionOnlyBeyond25Points) {
    useRuler(RulersToolType::Instant);
    hover({100, 100});
    down({100, 100});
    const auto& anchor = tools->instantRuler.anchor;
    EXPECT_EQ(drag({125, 100}).location(), view->viewToGlobal({100, 100}));  // exactly 25: still held
    EXPECT_EQ(anchor->state, State::Locked);
    EXPECT_EQ(drag({125.5, 100}).location(), view->viewToGlobal({100, 100}));  // fixes, still held
    EXPECT_EQ(anchor->state, State::DrawingStart);
    EXPECT_EQ(drag({150, 107}).location(), view->viewToGlobal({150, 100}));
    view->rulerMagnetValue = 0;
    EXPECT_EQ(drag({160, 107}).location(), view->viewToGlobal({160, 107}));
    up({170, 100});
    EXPECT_EQ(anchor->state, State::RepositionHover);
}

TEST_F(GuideRulesTest, PreciseAnglesHoldThenLockAndClearTheLockAtTheNextPress) {
    tools->currentPerspectiveEnabled = true;
    auto press = [&](Point p) {
        Event e = penEvent(EventType::LeftMouseDown, p);
        view->lastUserMouseDownEvent = e;
        tools->perspectiveMouseDown(*view, e);
        return e;
    };
    auto move = [&](Point p) {
        Event e = penEvent(EventType::LeftMouseDragged, p);
        e.setIntegerValue(platform::EventField::TabletPressure, 30000);
        tools->perspectiveMouseDragged(*view, e);
        return e;
    };
    press({100, 100});
    Event held = move({105, 108});
    EXPECT_EQ(held.location(), view->viewToGlobal({100, 100}));
    EXPECT_EQ(held.integerValue(platform::EventField::TabletPressure), 0);
    EXPECT_EQ(move({120, 110}).location(), view->viewToGlobal({100, 100}));  // picks 90, still held
    EXPECT_EQ(move({150, 115}).location(), view->viewToGlobal({150, 100}));
    // A pen-up within 12 pt of the press ends as a click and leaves the lock; the next press clears it.
    Event e = penEvent(EventType::LeftMouseUp, {105, 100});
    tools->perspectiveMouseUp(*view, e);
    EXPECT_TRUE(view->perspectiveVector);
    press({300, 300});
    EXPECT_FALSE(view->perspectiveVector);
    EXPECT_EQ(move({303, 310}).location(), view->viewToGlobal({300, 300}));  // held again, then vertical
    EXPECT_EQ(move({305, 340}).location(), view->viewToGlobal({300, 300}));
    EXPECT_EQ(move({306, 360}).location(), view->viewToGlobal({300, 360}));
}

TEST_F(GuideRulesTest, FormRulerCapturesStrokesWithin60Points) {
    useRuler(RulersToolType::Form);
    auto& form = tools->formRuler;
    form.reset(*view);
    // A point straight out from the outline along its normal, d points away. The pen-down
    // arrives in global coordinates: the segment is one whose starts survive the conversion there
    // and back to the last bit, and lie exactly d from it, so that exactly 60 stays exactly 60.
    int checked = 0;
    for (std::size_t i = 100; i + 1 < form.outline.size() && checked < 2; ++i) {
        checked = 0;  // both distances on the same segment
        const Point a = form.outline[i], b = form.outline[i + 1];
        const Point mid = (a + b) * 0.5;
        const Point n = guides::unit(Point(-(b - a).y, (b - a).x));
        for (const auto& [d, free] : {std::pair{60.0, false}, std::pair{60.01, true}}) {
            // Whichever side is outside, one of the two starts is nearest to this segment.
            for (const double side : {1.0, -1.0}) {
                const Point start = mid + n * (d * side);
                if (view->globalToView(view->viewToGlobal(start)) != start) continue;
                form.tracking = false;
                const Point q = form.project(start);
                if (guides::distance(start, q) != d) continue;
                down(start);
                EXPECT_EQ(form.strokeIsFree, free) << d << " at segment " << i;
                up(start);
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 2);
}

TEST_F(GuideRulesTest, BendyRulerDoubleClickForgetsTheStoredRulerEverywhere) {
    useRuler(RulersToolType::Bendy);
    hover({100, 100});
    down({100, 100});
    up({100, 100});
    hover({400, 100});
    down({400, 100});
    up({400, 100});
    ASSERT_TRUE(store.bezierRulerPoints());
    down({250, 100}, 2);
    EXPECT_FALSE(tools->bendyRuler.ends[0]);
    EXPECT_FALSE(store.defaults().objectForKey("bezierRulerPoints"));
    EXPECT_FALSE(store.bezierRulerPoints());
    EXPECT_FALSE(store.bezierRulerHandlebars());
}

// On a straight bendy ruler (both handlebars zero: x = 300 + 600 (3t^2 - 2t^3)), a press closer
// than 20 pt to the curve's middle (t from 0.33 to 0.67) takes the whole ruler, elsewhere it
// starts a stroke; a double click closer than 40 pt removes the ruler.
TEST_F(GuideRulesTest, BendyRulerMiddleGrabAndDoubleClickDistances) {
    useRuler(RulersToolType::Bendy);
    auto& bendy = tools->bendyRuler;
    const auto place = [&] {
        bendy.reset();
        bendy.restore(*view,
                      {guides::makeRulerPoint({300, 500}, State::Locked), guides::makeRulerPoint({900, 500}, State::Locked)},
                      std::vector<Point>{{0, 0}, {0, 0}});
    };
    const auto at = [](double t) { return Point(300 + 600 * (3 * t * t - 2 * t * t * t), 500); };
    const std::pair<Point, bool> presses[] = {
        {at(0.325), false}, {at(0.335), true}, {at(0.665), true}, {at(0.675), false},
        {{600, 519.9}, true}, {{600, 520}, false}, {{600, 480.1}, true}, {{600, 480}, false},
    };
    for (const auto& [p, grabs] : presses) {
        place();
        down(p);
        EXPECT_EQ(bendy.moving, grabs) << p.x << "," << p.y;
        up(p);
    }
    const std::pair<Point, bool> doubleClicks[] = {
        {{600, 539.9}, true}, {{600, 540}, false}, {{450, 460.1}, true}, {{450, 460}, false},
    };
    for (const auto& [p, removes] : doubleClicks) {
        place();
        EXPECT_EQ(bendy.removeByDoubleClickAt(*view, p), removes) << p.x << "," << p.y;
        EXPECT_EQ(!bendy.ends[0], removes) << p.x << "," << p.y;
    }
}

// The bendy ruler's handlebar as the pen drags it out: right after the press that placed its end
// a drag shorter than 10 pt leaves it zero; a later edit makes it at least 5 pt long unless the
// pen is on the end; Shift turns it to the nearest multiple of 45 degrees, keeping its length.
TEST_F(GuideRulesTest, BendyRulerHandlebarLengthsAndShiftAngles) {
    useRuler(RulersToolType::Bendy);
    auto& bendy = tools->bendyRuler;
    const Point end{300, 500};
    const auto dragBy = [&](Point v, bool shift) {
        Event e = penEvent(EventType::LeftMouseDragged, end + v);
        if (shift) e.setFlags(platform::EventFlag::Shift);
        tools->rulerMouseDragged(*view, e);
    };
    const double l = std::hypot(30.0, 20.0);
    struct Case {
        bool placing;  // the press placed the end, or took the knob of a placed ruler
        Point v;
        bool shift;
        Point handlebar;
    };
    const Case cases[] = {
        {true, {9.9, 0}, false, {0, 0}},
        {true, {10, 0}, false, {10, 0}},
        {true, {0, -9.9}, false, {0, 0}},
        {true, {30, 20}, true, {l * std::cos(M_PI / 4), l * std::sin(M_PI / 4)}},  // 33.7 degrees: 45
        {true, {30, 10}, true, {std::hypot(30.0, 10.0), 0}},                       // 18.4 degrees: 0
        {false, {3, 0}, false, {5, 0}},
        {false, {0, -4.9}, false, {0, -5}},
        {false, {0, 0}, false, {0, 0}},
        {false, {8, 0}, false, {8, 0}},
        {false, {-30, -20}, true, {-l * std::cos(M_PI / 4), -l * std::sin(M_PI / 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.placing ? "placing " : "editing ") << c.v.x << "," << c.v.y);
        bendy.reset();
        if (c.placing) {
            hover(end);
            down(end);
        } else {
            bendy.restore(*view,
                          {guides::makeRulerPoint(end, State::Locked), guides::makeRulerPoint({900, 500}, State::Locked)},
                          std::vector<Point>{{100, 0}, {-100, 0}});
            down(end + Point(100, 0));  // the first control point's knob
        }
        dragBy(c.v, c.shift);
        EXPECT_NEAR(bendy.handlebars[0].x, c.handlebar.x, 1e-9);
        EXPECT_NEAR(bendy.handlebars[0].y, c.handlebar.y, 1e-9);
        up(end + c.v);
    }
}

// How far from the bendy ruler a press may land: up to 12 pt it begins on the guide, up to 60 pt
// it is held until the pen comes that close, beyond that the stroke is left alone.
TEST_F(GuideRulesTest, BendyRulerPressDistancesAttachHoldOrFree) {
    useRuler(RulersToolType::Bendy);
    tools->bendyRuler.restore(*view,
                              {guides::makeRulerPoint({300, 400}, State::Locked),
                               guides::makeRulerPoint({900, 400}, State::Locked)},
                              std::vector<Point>{{0, 0}, {0, 0}});  // along y = 400
    struct Case {
        double off;
        EventType type;
        bool held;
        double y;  // where the press lands
    };
    const Case cases[] = {
        {11.99, EventType::LeftMouseDown, false, 400},   {12.01, EventType::MouseMoved, true, 412.01},
        {-11.99, EventType::LeftMouseDown, false, 400},  {59.99, EventType::MouseMoved, true, 459.99},
        {60.01, EventType::LeftMouseDown, false, 460.01}, {-60.01, EventType::LeftMouseDown, false, 339.99},
    };
    for (const auto& c : cases) {
        tools->bendyStrokeHeld = false;
        const Event e = down({350, 400 + c.off});  // clear of the middle, which a press takes whole
        EXPECT_EQ(e.type(), c.type) << c.off;
        EXPECT_EQ(tools->bendyStrokeHeld, c.held) << c.off;
        EXPECT_NEAR(view->globalToView(e.location()).y, c.y, 1e-6) << c.off;
        up({350, 400 + c.off});
    }
}

TEST_F(GuideRulesTest, ShortListsFromPresetsLeaveTheToolsEmpty) {
    const RulerPointList two{guides::makeRulerPoint({1, 1}, State::Locked), guides::makeRulerPoint({5, 5}, State::Locked)};
    tools->circularRuler.restore(*view, two);
    EXPECT_FALSE(tools->circularRuler.center);
    tools->bendyRuler.restoreLegacyCurveRuler(*view, two);
    EXPECT_FALSE(tools->bendyRuler.legacyCurveRulerPoints());
}

TEST_F(GuideRulesTest, CoincidentEndsNeverPutANonNumberIntoAnEvent) {
    useRuler(RulersToolType::TwoPoint);
    tools->twoLockRuler.restore(*view, {guides::makeRulerPoint({200, 200}, State::Locked),
                                        guides::makeRulerPoint({200, 200}, State::Locked)});
    EXPECT_FALSE(tools->twoLockRuler.direction);
    down({300, 300});
    const Event e = drag({310, 320});
    EXPECT_EQ(e.location(), view->viewToGlobal({310, 320}));
    // The spring at its target stays a number.
    view->springStartpoint = view->springEndpoint = {5, 5};
    IndicatorLines::springStep(*view);
    EXPECT_TRUE(guides::isFinite(view->springStartpoint));
}

// The one-point ruler's fixed point: placed by a first click without being stored, picked up by
// a click on it (under 6 pt of travel) to follow the pointer, put down and stored by the next
// single click, carried and stored by a drag; a double click leaves it following.
TEST_F(GuideRulesTest, OnePointRulerFixedPointIsPlacedPickedUpAndCarried) {
    useRuler(RulersToolType::OnePoint);
    const auto& anchor = tools->oneLockRuler.anchor;
    const auto stored = [&] {
        const auto point = store.oneLockRulerPoint();
        return point ? point->position : Point(-1, -1);
    };
    hover({300, 300});
    EXPECT_EQ(anchor->state, State::Initialising);
    EXPECT_EQ(anchor->radius, 4.0);
    down({300, 300});
    EXPECT_EQ(up({300, 300}).type(), EventType::MouseMoved);
    EXPECT_EQ(anchor->state, State::Locked);
    EXPECT_FALSE(store.defaults().objectForKey("oneLockRulerPoint"));  // the first placement is not stored

    hover({500, 500});        // the cursor point appears
    down({307, 292});         // inside the fixed point's square (lower edges count)
    EXPECT_EQ(anchor->state, State::RepositionDrag);
    const Event tap = up({303, 295});
    EXPECT_EQ(tap.type(), EventType::MouseMoved);
    EXPECT_EQ(tap.location(), view->viewToGlobal({303, 295}));
    EXPECT_EQ(anchor->state, State::RepositionHover);
    hover({400, 400});
    EXPECT_EQ(anchor->position, Point(400, 400));

    down({410, 410}, 2);  // the second click of a double click: still following
    EXPECT_EQ(up({410, 410}, 2).type(), EventType::LeftMouseUp);
    EXPECT_EQ(anchor->state, State::RepositionHover);
    down({420, 420});
    EXPECT_EQ(up({420, 420}).type(), EventType::MouseMoved);
    EXPECT_EQ(anchor->state, State::Locked);
    EXPECT_EQ(stored(), Point(420, 420));

    down({420, 420});
    drag({500, 420});
    EXPECT_EQ(up({500, 420}).type(), EventType::MouseMoved);
    EXPECT_EQ(anchor->state, State::Locked);
    EXPECT_EQ(stored(), Point(500, 420));

    hover({700, 700});  // the cursor point again
    const std::pair<Point, State> hovers[] = {
        {{515, 435}, State::Detected}, {{516, 435}, State::Locked},  // the squares touch at 16 pt
        {{485, 405}, State::Detected}, {{484, 405}, State::Locked}};
    for (const auto& [at, state] : hovers) {
        hover(at);
        EXPECT_EQ(anchor->state, state) << at.x;
    }
}

// The one-point ruler's fixed point is picked up by a press in its 16 pt square (lower edges in,
// upper edges out), and put down where it was carried when the pen moved 6 pt or more; a shorter
// move is a click that lets it follow the pointer.
TEST_F(GuideRulesTest, OnePointRulerGrabSquareAndClickDistance) {
    useRuler(RulersToolType::OnePoint);
    const auto& anchor = tools->oneLockRuler.anchor;
    hover({300, 300});
    down({300, 300});
    up({300, 300});
    ASSERT_EQ(anchor->state, State::Locked);
    hover({700, 700});  // the cursor point

    const std::pair<Point, bool> presses[] = {
        {{-8, -8}, true}, {{7.9, 7.9}, true}, {{8, 0}, false}, {{0, 8}, false}, {{-8.1, 0}, false}, {{0, -8.1}, false},
    };
    for (const auto& [offset, picks] : presses) {
        const Point at = Point(300, 300) + offset;
        const Event press = down(at);
        EXPECT_EQ(press.type(), picks ? EventType::MouseMoved : EventType::LeftMouseDown) << at.x << "," << at.y;
        EXPECT_EQ(anchor->state, picks ? State::RepositionDrag : State::Locked) << at.x << "," << at.y;
        // Put it back down where it was: a release where the press was is a click, the next one puts
        // it down.
        up(at);
        if (picks) {
            hover({300, 300});
            down({300, 300});
            up({300, 300});
        }
        ASSERT_EQ(anchor->state, State::Locked);
        ASSERT_EQ(anchor->position, Point(300, 300));
        hover({700, 700});
    }

    const std::pair<double, State> carries[] = {{5.9, State::RepositionHover}, {6, State::Locked}};
    for (const auto& [travel, state] : carries) {
        const Point from = anchor->position, to = from + Point(0, travel);
        down(from);
        drag(to);
        EXPECT_EQ(up(to).type(), EventType::MouseMoved) << travel;
        EXPECT_EQ(anchor->state, state) << travel;
        EXPECT_EQ(anchor->position, to) << travel;
        if (anchor->state == State::RepositionHover) {
            down(to);
            up(to);
            hover({700, 700});
        }
    }
}

// The two-point ruler's handles sit 20 pt straight above its ends, or beside a steep ruler on
// its upper side, whichever end comes first.
TEST_F(GuideRulesTest, TwoPointRulerHandlesStayOnTheUpperSideOfTheLine) {
    const double across = 20 * 200 / std::hypot(50.0, 200.0), up = 20 * 50 / std::hypot(50.0, 200.0);
    const struct {
        Point first, second, offset;
    } cases[] = {
        {{100, 100}, {300, 200}, {0, 20}},            // shallow: above
        {{100, 100}, {150, 300}, {-across, up}},      // rises to the right: left of it
        {{150, 300}, {100, 100}, {-across, up}},      // the same line from its other end
        {{100, 100}, {50, 300}, {across, up}},        // rises to the left: right of it
        {{100, 100}, {100, 300}, {-20, 0}},           // vertical, second end above: left
        {{100, 300}, {100, 100}, {20, 0}},            // vertical, second end below: right
        // Either side of a slope of 0.7 (|u.y| about 0.696 and 0.718).
        {{100, 100}, {200, 197}, {0, 20}},
        {{100, 100}, {200, 203}, {-20 * 103 / std::hypot(100.0, 103.0), 20 * 100 / std::hypot(100.0, 103.0)}},
    };
    auto& ruler = tools->twoLockRuler;
    for (const auto& c : cases) {
        ruler.clear();
        const RulerPointList ends{guides::makeRulerPoint(c.first, State::Locked),
                                  guides::makeRulerPoint(c.second, State::Locked)};
        ruler.restore(*view, ends);
        for (int i = 0; i < 2; ++i) {
            const Point offset = ruler.handles[i]->position - ruler.ends[i]->position;
            EXPECT_NEAR(offset.x, c.offset.x, 1e-9) << c.second.x << "," << c.second.y << " end " << i;
            EXPECT_NEAR(offset.y, c.offset.y, 1e-9) << c.second.x << "," << c.second.y << " end " << i;
        }
    }
}

// A press near the two-point ruler's line starts the stroke on the foot of the perpendicular,
// worked out from the two segments by their ends: the crossing segment's vector is its end minus
// its start, which is not always exactly 4W N (here it differs in the last digits).
TEST_F(GuideRulesTest, TwoPointRulerStartsAStrokeOnTheFootOfItsLine) {
    auto& ruler = twoPointRuler({290, 245}, {685, 418});
    ASSERT_TRUE(ruler.direction);
    const Point p(1117.9860487987557, 607.6377597576278);
    const double w = 1200;
    const Point d = *ruler.direction;
    const Point a(290 - d.x * (2 * w), 245 - d.y * (2 * w));
    const Point b(685 + d.x * (2 * w), 418 + d.y * (2 * w));
    const Point s(b.x - a.x, b.y - a.y);
    const Point n(-d.y, d.x);
    const Point c(p.x - n.x * (2 * w), p.y - n.y * (2 * w));
    const Point t((p.x + n.x * (2 * w)) - c.x, (p.y + n.y * (2 * w)) - c.y);
    const double den = s.x * t.y - s.y * t.x;
    const double k = ((c.x - a.x) * t.y - (c.y - a.y) * t.x) / den;
    const Point foot(a.x + s.x * k, a.y + s.y * k);
    const Event e = down(p);
    ASSERT_TRUE(view->rulerMouseStart);
    EXPECT_EQ(*view->rulerMouseStart, foot);
    EXPECT_EQ(view->rulerMouseStart->x, 1117.986354565448);
    EXPECT_EQ(e.location(), view->viewToGlobal(foot));
}

// A press counts as on the two-point ruler's line when the line, drawn out by twice the screen's
// width beyond both ends, is less than 0.008 pt shorter than the way through the press. From
// (300, 400) to (900, 400) on a 1200 pt screen that line runs 5400 pt, so at its middle a press
// up to about 4.6476 pt off it starts on the line.
TEST_F(GuideRulesTest, TwoPointRulerLineTestTolerance) {
    ASSERT_TRUE(twoPointRuler({300, 400}, {900, 400}).direction);
    const std::pair<Point, Point> presses[] = {
        {{600, 404.64}, {600, 400}}, {{600, 395.36}, {600, 400}},
        {{600, 404.66}, {600, 404.66}}, {{600, 395.34}, {600, 395.34}},
        {{1000, 420}, {1000, 420}},  // 20 pt off
    };
    for (const auto& [press, start] : presses) {
        const Event e = down(press);
        ASSERT_TRUE(view->rulerMouseStart);
        EXPECT_NEAR(view->rulerMouseStart->x, start.x, 1e-9) << press.y;
        EXPECT_NEAR(view->rulerMouseStart->y, start.y, 1e-9) << press.y;
        EXPECT_EQ(e.type(), EventType::LeftMouseDown);
        up(press);
    }
}

// A tap on a handle picks its end up; only a click count of exactly 2 then discards the ruler.
TEST_F(GuideRulesTest, TwoPointRulerDiscardsOnlyOnADoubleClick) {
    useRuler(RulersToolType::TwoPoint);
    auto& ruler = tools->twoLockRuler;
    for (const std::int64_t clicks : {1, 3, 2}) {
        ruler.clear();
        ruler.restore(*view, {guides::makeRulerPoint({300, 300}, State::Locked),
                              guides::makeRulerPoint({700, 300}, State::Locked)});
        const Point handle = ruler.handles[1]->position;
        down(handle);
        up(handle);
        ASSERT_EQ(ruler.ends[1]->state, State::RepositionHover);
        down(handle, clicks);
        const Event e = up(handle, clicks);
        EXPECT_EQ(e.type(), EventType::MouseMoved);
        EXPECT_EQ(ruler.ends[1] == nullptr, clicks == 2) << clicks;
        if (clicks == 2) {
            EXPECT_EQ(ruler.ends[0]->state, State::Initialising);
        } else {
            EXPECT_EQ(ruler.ends[1]->state, State::Locked) << clicks;
        }
    }
}

// A stroke that starts between 12 and 60 pt from the bendy ruler is held back as pointer moves
// and begins on the guide once the pen comes within 12 pt; one that never does ends without a
// release; one that starts farther away passes untouched.
TEST_F(GuideRulesTest, BendyRulerHoldsAnApproachingStrokeUntilItReachesTheGuide) {
    useRuler(RulersToolType::Bendy);
    auto& bendy = tools->bendyRuler;
    const RulerPointList ends{guides::makeRulerPoint({300, 400}, State::Locked),
                              guides::makeRulerPoint({900, 400}, State::Locked)};
    bendy.restore(*view, ends, std::vector<Point>{{0, 0}, {0, 0}});  // a straight guide along y = 400
    auto pressAt = [&](Point p) {
        Event e = penEvent(EventType::LeftMouseDown, p);
        view->lastUserMouseDownEvent = e;
        tools->bendyStrokeHeld = false;
        tools->rulerMouseDown(*view, e);
        return e;
    };
    auto onGuide = [&](const Event& e, double x) {
        const Point v = view->globalToView(e.location());
        EXPECT_NEAR(v.x, x, 1e-2);  // the curve parameter is found by a search
        EXPECT_NEAR(v.y, 400, 1e-6);
    };

    // Approaching: held, then begun on the guide, followed, released on it.
    Event e = pressAt({500, 430});
    EXPECT_EQ(e.type(), EventType::MouseMoved);
    EXPECT_TRUE(tools->bendyStrokeHeld);
    EXPECT_EQ(drag({510, 420}).type(), EventType::MouseMoved);
    e = drag({520, 410});
    EXPECT_EQ(e.type(), EventType::LeftMouseDown);
    onGuide(e, 520);
    e = drag({560, 450});  // attached: followed however far the pen strays
    EXPECT_EQ(e.type(), EventType::LeftMouseDragged);
    onGuide(e, 560);
    e = up({570, 405});
    EXPECT_EQ(e.type(), EventType::LeftMouseUp);
    onGuide(e, 570);

    // Never close enough: no release reaches the application.
    pressAt({500, 450});
    EXPECT_EQ(drag({510, 440}).type(), EventType::MouseMoved);
    EXPECT_EQ(up({520, 440}).type(), EventType::MouseMoved);

    // Farther than 60 pt: untouched throughout.
    e = pressAt({500, 461});
    EXPECT_EQ(e.type(), EventType::LeftMouseDown);
    EXPECT_FALSE(tools->bendyStrokeHeld);
    e = drag({510, 405});
    EXPECT_EQ(e.type(), EventType::LeftMouseDragged);
    EXPECT_EQ(e.location(), view->viewToGlobal({510, 405}));
    e = up({520, 405});
    EXPECT_EQ(e.type(), EventType::LeftMouseUp);
    EXPECT_EQ(e.location(), view->viewToGlobal({520, 405}));
}

// The stored Form placement: out-of-range values are corrected, unreadable ones refused (the
// ruler then falls back to its default placement and stores it).
TEST_F(GuideRulesTest, FormRulerRestoreCorrectsOrRefusesItsStoredPlacement) {
    auto& defaults = store.defaults();
    auto storePlacement = [&] {
        defaults.setDouble("formRuler.centerXNorm", 1.7);
        defaults.setDouble("formRuler.centerYNorm", 0.25);
        defaults.setDouble("formRuler.scale", 250);
        defaults.setDouble("formRuler.theta", 0.5);
        defaults.setDouble("formRuler.sigmaY", 0.3);
        defaults.setInteger("formRuler.form", 1);
    };
    auto& form = tools->formRuler;
    storePlacement();
    ASSERT_TRUE(form.restore(*view));
    EXPECT_EQ(form.center->position, Point(1200, 200));
    EXPECT_EQ(form.sigmaY, 1);
    EXPECT_EQ(form.form, BurmesterForm::two);
    EXPECT_EQ(form.scale, 250);
    EXPECT_EQ(form.theta, 0.5);

    const std::vector<std::function<void()>> spoilers = {
        [&] { defaults.setInteger("formRuler.form", 3); },
        [&] { defaults.removeObjectForKey("formRuler.theta"); },
        [&] { defaults.setString("formRuler.scale", "250"); },
        [&] { defaults.setDouble("formRuler.scale", 0); },
        [&] { defaults.setDouble("formRuler.centerYNorm", std::numeric_limits<double>::infinity()); },
    };
    for (std::size_t i = 0; i < spoilers.size(); ++i) {
        storePlacement();
        spoilers[i]();
        form.center = nullptr;
        EXPECT_FALSE(form.restore(*view)) << i;
        useRuler(RulersToolType::Form);
        hover({10, 10});  // the first use places it afresh
        EXPECT_EQ(form.center->position, Point(600, 400)) << i;
        EXPECT_EQ(form.theta, 0) << i;
        const double third = 400 / formTemplateBounds(form.form).width();
        EXPECT_DOUBLE_EQ(*defaults.objectForKey("formRuler.scale")->numberValue(), third) << i;
    }
}

// Turning the Form template by its handle with Shift held snaps the turn to quarter turns; a
// pen within 4 pt of the centre neither turns nor scales it.
TEST_F(GuideRulesTest, FormRulerTurnsInQuarterTurnsWithShift) {
    useRuler(RulersToolType::Form);
    auto& form = tools->formRuler;
    form.reset(*view);
    const Point c = form.center->position;
    const struct {
        double degrees;
        double expected;
    } cases[] = {{44, 0}, {46, 90}, {45, 90}, {-136, -180}};
    for (const auto& t : cases) {
        form.reset(*view);
        down(form.handle->position);
        const double r = t.degrees * M_PI / 180;
        const Point pen = t.degrees == 45 ? c + Point(100, 100) : c + Point(std::cos(r), std::sin(r)) * 150;
        Event e = penEvent(EventType::LeftMouseDragged, pen);
        e.setFlags(platform::EventFlag::Shift);
        tools->rulerMouseDragged(*view, e);
        EXPECT_NEAR(form.theta, t.expected * M_PI / 180, 1e-12) << t.degrees;
        up(pen);
    }
    form.reset(*view);
    const double scale = form.scale;
    down(form.handle->position);
    drag(c + Point(3, 2));
    EXPECT_EQ(form.scale, scale);
    EXPECT_EQ(form.theta, 0);
    drag(c + Point(0, 4));  // exactly 4 pt: still nothing
    EXPECT_EQ(form.scale, scale);
    EXPECT_EQ(form.theta, 0);
    drag(c + Point(0, 4.01));
    EXPECT_NEAR(form.theta, M_PI / 2, 1e-12);
    EXPECT_NE(form.scale, scale);
    up(c + Point(0, 4.01));
}

// Holding the Form template's handle 0.45 s without moving it more than 8 pt mirrors the template
// across its long axis, and a second long press mirrors it back; a larger move, the space bar or
// the pen lifting first keeps it as it was.
TEST_F(GuideRulesTest, FormRulerLongPressOnTheHandleMirrorsIt) {
    platform::ManualClock clock;
    platform::ScopedClockOverride useClock(clock);
    useRuler(RulersToolType::Form);
    auto& form = tools->formRuler;
    struct Case {
        const char* what;
        double wander;  // how far the pen moves from where it grabbed the handle (along the long axis)
        bool space;
        bool liftsEarly;
        bool mirrors;
    };
    const Case cases[] = {
        {"held still", 0, false, false, true},
        {"moved exactly 8 pt", 8, false, false, true},
        {"moved 9 pt", 9, false, false, false},
        {"the space bar held", 0, true, false, false},
        {"lifted at 0.3 s", 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.reset(*view);
        ASSERT_EQ(form.sigmaY, 1);
        const Point grab = form.handle->position;
        down(grab);
        view->isHoldingDownSpaceBar = c.space;
        drag(grab + Point(c.wander, 0));
        if (c.liftsEarly) {
            clock.advance(0.3);
            up(grab);
        }
        clock.advance(c.liftsEarly ? 0.14 : 0.44);
        EXPECT_EQ(form.sigmaY, 1);  // not before its time
        clock.advance(0.02);
        EXPECT_EQ(form.sigmaY, c.mirrors ? -1 : 1);
        view->isHoldingDownSpaceBar = false;
        if (!c.liftsEarly) up(form.handle->position);
        if (c.mirrors) {
            EXPECT_EQ(*store.defaults().objectForKey("formRuler.sigmaY")->numberValue(), -1);
            down(form.handle->position);
            clock.advance(0.46);
            EXPECT_EQ(form.sigmaY, 1);  // a second long press mirrors it back
            up(form.handle->position);
        }
    }
}

// A circular ruler's handle dragged to within 20 pt of the centre keeps its direction while the
// pen holds it, so that its axis point can pass through the centre without the handle jumping
// to the other side; the pen-up lets it turn again.
TEST_F(GuideRulesTest, CircularRulerHandleKeepsItsDirectionNearTheCentreUntilThePenLifts) {
    useRuler(RulersToolType::Circular);
    auto& circle = tools->circularRuler;
    const RulerPointList points{guides::makeRulerPoint({600, 400}, State::Locked),
                                guides::makeRulerPoint({600, 500}, State::Locked),
                                guides::makeRulerPoint({700, 400}, State::Locked)};
    circle.restore(*view, points);
    ASSERT_EQ(circle.handleB->position, Point(720, 400));
    down({720, 400});
    ASSERT_EQ(circle.pointB->state, State::RepositionDrag);
    drag({630, 400});  // B 10 pt right of the centre
    EXPECT_EQ(circle.handleB->position, Point(630, 400));
    drag({610, 400});  // B passes through, 10 pt left of it: the handle stays under the pen
    EXPECT_EQ(circle.pointB->position, Point(590, 400));
    EXPECT_EQ(circle.handleB->position, Point(610, 400));
    EXPECT_EQ(circle.pointA->position, Point(600, 300));  // A turned with B, at its own radius
    up({610, 400});
    EXPECT_EQ(circle.pointB->state, State::Locked);
    EXPECT_EQ(circle.handleB->position, Point(570, 400));  // released: it points away from the centre
}

// Only a point closer than 20 pt to the centre freezes its handle's direction: B brought 20 pt
// (19.9 pt) right of the centre, then 30 pt left of it, has its handle beyond it on the left
// (still on the right).
TEST_F(GuideRulesTest, CircularRulerHandleFreezesOnlyCloserThan20PointsToTheCentre) {
    useRuler(RulersToolType::Circular);
    auto& circle = tools->circularRuler;
    const std::pair<double, Point> approaches[] = {{20, {550, 400}}, {19.9, {590, 400}}};
    for (const auto& [closest, handle] : approaches) {
        circle.restore(*view, {guides::makeRulerPoint({600, 400}, State::Locked),
                               guides::makeRulerPoint({600, 500}, State::Locked),
                               guides::makeRulerPoint({700, 400}, State::Locked)});
        ASSERT_EQ(circle.handleB->position, Point(720, 400));
        down({720, 400});
        drag({620 + closest, 400});
        drag({590, 400});
        EXPECT_EQ(circle.pointB->position, Point(570, 400)) << closest;
        EXPECT_EQ(circle.handleB->position, handle) << closest;
        up({590, 400});
    }
}

// Places every ruler and draws each into one picture; the guides must show up where they lie.
// The older followers' lines by display state: the pull line, the averaging line, both, the
// spring's and the averaging line, the spring's line; nothing while the state's start point is not
// a number (the pull start, or the spring's moving point for the spring's state).
TEST_F(GuideRulesTest, IndicatorLinesOfTheOlderFollowers) {
    using S = OverlayViewDisplayState;
    const Point pull{200, 100}, averaging{200, 300}, spring{200, 500};  // the middle of each line
    view->startpoint = {100, 100};
    view->endpoint = {300, 100};
    view->averagingStartpoint = {100, 300};
    view->averagingEndpoint = {300, 300};
    view->springFinalOutput = {100, 500};
    view->springEndpoint = {300, 500};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        S state;
        bool pullStartIsNumber, springIsNumber;
        bool pullLine, averagingLine, springLine;
    };
    for (const auto& c : {Case{S::PositionPull, true, true, true, false, false},
                          Case{S::PositionAverage, true, true, false, true, false},
                          Case{S::PositionPullAndAverage, true, true, true, true, false},
                          Case{S::PositionSpringAndAverage, true, true, false, true, true},
                          Case{S::Spring, true, true, false, false, true},
                          Case{S::PositionPullAndAverage, false, true, false, false, false},
                          Case{S::PositionSpringAndAverage, false, true, false, false, false},
                          Case{S::Spring, false, true, false, false, true},
                          Case{S::Spring, true, false, false, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        view->displayState = c.state;
        view->startpoint.x = c.pullStartIsNumber ? 100 : nan;
        view->springStartpoint = {c.springIsNumber ? 150.0 : nan, 500};
        const QImage image = view->grabImage();
        auto inked = [&](Point at) {
            int ink = 0;
            for (int dy = -1; dy <= 1; ++dy) ink += qAlpha(image.pixel(static_cast<int>(at.x), 800 - static_cast<int>(at.y) + dy));
            return ink > 0;
        };
        EXPECT_EQ(inked(pull), c.pullLine);
        EXPECT_EQ(inked(averaging), c.averagingLine);
        EXPECT_EQ(inked(spring), c.springLine);
    }
}

TEST_F(GuideRulesTest, EachRulerDrawsItsGuideAndHandles) {
    struct Placed {
        RulersToolType type;
        OverlayViewDisplayState state;
        Point onGuide;
        std::function<void()> place;
    };
    const std::vector<Placed> rulers = {
        {RulersToolType::Instant, OverlayViewDisplayState::InstantRulers, {500, 400},
         [&] {
             hover({300, 400});
             down({300, 400});
             drag({340, 400});
         }},
        {RulersToolType::OnePoint, OverlayViewDisplayState::OneLockedRulers, {450, 450},
         [&] {
             hover({600, 600});
             down({600, 600});
             up({600, 600});
             hover({300, 300});
         }},
        {RulersToolType::TwoPoint, OverlayViewDisplayState::TwoLockedRulers, {600, 300},
         [&] {
             hover({300, 200});
             down({300, 200});
             up({300, 200});
             hover({900, 400});
             hover({900, 400});  // the second end now follows the pointer
             down({900, 400});
             up({900, 400});
         }},
        {RulersToolType::Bendy, OverlayViewDisplayState::BendyRulers, {300, 300},
         [&] {
             hover({300, 300});
             down({300, 300});
             drag({300, 500});
             up({300, 500});
             hover({900, 300});
             down({900, 300});
             drag({900, 100});
             up({900, 100});
         }},
        {RulersToolType::Circular, OverlayViewDisplayState::CircularRulers, {800, 400},
         [&] {
             hover({600, 400});
             down({600, 400});
             up({600, 400});
             hover({800, 400});
             down({800, 400});
             up({800, 400});
         }},
        {RulersToolType::Form, OverlayViewDisplayState::FormRulers, {600, 400}, [&] { hover({10, 10}); }},
    };
    view->indicatorColor = platform::Color::calibratedRGB(0, 0.4, 1, 1);
    view->updateIndicatorFillColor();
    QImage sheet(3 * 600, 2 * 400, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < rulers.size(); ++i) {
        const auto& r = rulers[i];
        useRuler(r.type);
        r.place();
        view->displayState = r.state;
        const QImage image = view->grabImage();
        // The guide passes through a known point (image rows run downwards).
        bool inked = false;
        const int x = static_cast<int>(r.onGuide.x), y = 800 - static_cast<int>(r.onGuide.y);
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy) inked = inked || qAlpha(image.pixel(x + dx, y + dy)) > 0;
        EXPECT_TRUE(inked) << static_cast<int>(r.type);
        painter.drawImage(QRect(static_cast<int>(i % 3) * 600, static_cast<int>(i / 3) * 400, 600, 400), image);
    }
    painter.end();
    EXPECT_TRUE(sheet.save(QStringLiteral(NW_BINARY_DIR "/overlay-rulers.png")));
}

// The overlay takes the mouse where a placed ruler or vanishing-point tool takes the pen's press
// for itself (a handle, a grip, a fixed point, a vanishing point, its mirror or edge handle: the
// press becomes a pointer move) and nowhere else: a click beside them, on a ruler's end or axis
// point too, starts a stroke for the pen and goes to the program below for the mouse. Sampled
// where the reaches end (the grip squares' near edges are in, their far edges out; the middles'
// bands) at whole points, half points (the pointer's at 2 pixels a point) and off the grid.
TEST_F(GuideRulesTest, TheMouseIsTakenExactlyWhereAPlacedRulerTakesThePensPress) {
    using Points = std::vector<Point>;
    struct Probe {
        const char* what;
        std::function<Points()> at;
    };
    struct Case {
        const char* tool;
        std::optional<RulersToolType> ruler;
        std::optional<PerspectiveToolType> perspective;
        OverlayViewDisplayState state;
        std::function<void()> place;
        std::vector<Probe> probes;
    };
    auto& two = tools->twoLockRuler;
    auto& bendy = tools->bendyRuler;
    auto& circle = tools->circularRuler;
    auto& form = tools->formRuler;
    auto& vanishing = tools->vanishingPoints;
    const Rect screen{0, 0, 1200, 800};
    const auto one = [](Point p) { return [p] { return Points{p}; }; };
    const auto offset = [](const std::function<Point()>& at, Point by) { return [at, by] { return Points{at() + by}; }; };
    // Around a grip's square: its edges and half a point and a point beyond, inside and outside,
    // along each axis and on the diagonals, where they fall and at the half points either side.
    const auto around = [](const std::function<Point()>& centre) {
        return [centre] {
            const Point c = centre();
            Points out;
            for (const double o : {-9.0, -8.5, -8.0, -7.5, 7.5, 8.0, 8.5, 9.0})
                for (const Point d : {Point(o, 0), Point(0, o), Point(o, o), Point(o, -o)}) {
                    const Point q = c + d;
                    out.push_back(q);
                    out.push_back({std::floor(2 * q.x) / 2, std::floor(2 * q.y) / 2});
                    out.push_back({std::ceil(2 * q.x) / 2, std::ceil(2 * q.y) / 2});
                }
            return out;
        };
    };
    // The points of a box the pointer stands on (its pixels'): a middle's band crossed.
    double scale = 1;
    const auto band = [&scale](Rect box) {
        return [box, &scale] {
            Points out;
            for (double x = box.minX(); x <= box.maxX(); x += 1 / scale)
                for (double y = box.minY(); y <= box.maxY(); y += 1 / scale) out.push_back({x, y});
            return out;
        };
    };
    // The vanishing points of a default layout moved off the whole points.
    const auto nudged = [](const RulerPointList& points) {
        RulerPointList out;
        for (const auto& p : points)
            out.push_back(guides::makeRulerPoint(p->position + Point(0.3, -0.45), State::Locked));
        return out;
    };
    const auto perspectivePoint = [&](std::shared_ptr<RulerPoint> VanishingPointState::*point) {
        return [&vanishing, point] { return (vanishing.*point)->position; };
    };
    const auto ofArray = [](auto& points, std::size_t i) { return [&points, i] { return points[i]->position; }; };
    const std::vector<Case> cases = {
        {"one-point ruler", RulersToolType::OnePoint, std::nullopt, OverlayViewDisplayState::OneLockedRulers,
         [&] {
             tools->oneLockRuler.clear();
             tools->oneLockRuler.anchor = guides::makeRulerPoint({600.25, 500.5}, State::Locked);
             hover({300, 300});
         },
         {{"fixed point", one({600.25, 500.5})},
          {"fixed point's square", around([] { return Point(600.25, 500.5); })},
          {"beside it", one({609, 500})}}},
        {"two-point ruler", RulersToolType::TwoPoint, std::nullopt, OverlayViewDisplayState::TwoLockedRulers,
         [&] { twoPointRuler({300, 200}, {900, 200}); },
         {{"first handle", around([&] { return two.handles[0]->position; })},
          {"second handle", around([&] { return two.handles[1]->position; })},
          {"middle third", one({600, 200})},
          {"middle third's band and ends", band({{497, 190}, {8, 20}})},
          {"middle third's far end", band({{697, 190}, {8, 20}})},
          {"first end", one({300, 200})},
          {"second end", one({900, 200})},
          {"beside the second end", one({904, 195})},
          {"beside the line", one({600, 260})}}},
        {"slanted two-point ruler", RulersToolType::TwoPoint, std::nullopt, OverlayViewDisplayState::TwoLockedRulers,
         [&] { twoPointRuler({300.25, 150.5}, {901, 433}); },
         {{"first handle", around([&] { return two.handles[0]->position; })},
          {"middle third's band", band({{590, 280}, {12, 20}})}}},
        {"bendy ruler", RulersToolType::Bendy, std::nullopt, OverlayViewDisplayState::BendyRulers,
         [&] {
             bendy.reset();
             bendy.restore(*view, {guides::makeRulerPoint({300, 300}, State::Locked),
                                   guides::makeRulerPoint({900, 300}, State::Locked)},
                           std::vector<Point>{{0, 200}, {0, -200}});
         },
         {{"first grip", around([&] { return bendy.endGrips[0]->position; })},
          {"second knob", around([&] { return bendy.controlPoints[1]->position; })},
          {"middle's band", band({{598, 270}, {4, 60}})},
          {"first end", one({300, 300})},
          {"far from the curve", one({600, 700})}}},
        {"circular ruler", RulersToolType::Circular, std::nullopt, OverlayViewDisplayState::CircularRulers,
         [&] {
             circle.clear();
             circle.restore(*view, {guides::makeRulerPoint({600, 400}, State::Locked),
                                    guides::makeRulerPoint({600, 500.25}, State::Locked),
                                    guides::makeRulerPoint({700.5, 400}, State::Locked)});
         },
         {{"centre", around([] { return Point(600, 400); })},
          {"handle A", around([&] { return circle.handleA->position; })},
          {"handle B", around([&] { return circle.handleB->position; })},
          {"axis point B", one({700.5, 400})},
          {"on the ring", one({600, 300})}}},
        {"form ruler", RulersToolType::Form, std::nullopt, OverlayViewDisplayState::FormRulers,
         [&] {
             form.center = nullptr;
             store.defaults().removeObjectForKey("formRuler.form");
             hover({10, 10});
         },
         {{"centre", around([&] { return form.center->position; })},
          {"handle", around([&] { return form.handle->position; })},
          {"beside the handle", offset([&] { return form.handle->position; }, {0, 9})},
          {"end of the long axis", [&] { return Points{form.axisEnd->position}; }}}},
        {"one-point perspective", std::nullopt, PerspectiveToolType::OnePoint, OverlayViewDisplayState::InstantRulers,
         [&] {
             vanishing.onePointVanishingPoint = nullptr;
             vanishing.restoreOnePointPerspective(nudged(vanishing.defaultOnePointPerspective(screen)), screen);
         },
         {{"vanishing point", around(perspectivePoint(&VanishingPointState::onePointVanishingPoint))}}},
        {"one-point perspective off the screen", std::nullopt, PerspectiveToolType::OnePoint,
         OverlayViewDisplayState::InstantRulers,
         [&] {
             vanishing.onePointVanishingPoint = nullptr;
             vanishing.restoreOnePointPerspective({guides::makeRulerPoint({-300, 400.25}, State::Locked)}, screen);
         },
         {{"edge handle", around(perspectivePoint(&VanishingPointState::onePointEdgeHandle))}}},
        {"two-point perspective", std::nullopt, PerspectiveToolType::TwoPoint, OverlayViewDisplayState::InstantRulers,
         [&] {
             vanishing.twoPointVanishingPoints = {};
             vanishing.restoreTwoPointPerspective(nudged(vanishing.defaultTwoPointPerspective(screen)), screen);
         },
         {{"first point", around(ofArray(vanishing.twoPointVanishingPoints, 0))},
          {"second point", around(ofArray(vanishing.twoPointVanishingPoints, 1))}}},
        {"two-point perspective off the screen", std::nullopt, PerspectiveToolType::TwoPoint,
         OverlayViewDisplayState::InstantRulers,
         [&] {
             vanishing.twoPointVanishingPoints = {};
             vanishing.restoreTwoPointPerspective({guides::makeRulerPoint({-500, 450.5}, State::Locked),
                                                   guides::makeRulerPoint({2000, 450.5}, State::Locked)},
                                                  screen);
         },
         {{"first edge handle", around(ofArray(vanishing.twoPointEdgeHandles, 0))},
          {"second edge handle", around(ofArray(vanishing.twoPointEdgeHandles, 1))}}},
        {"three-point perspective", std::nullopt, PerspectiveToolType::ThreePoint, OverlayViewDisplayState::InstantRulers,
         [&] {
             vanishing.threePointVanishingPoints = {};
             vanishing.restoreThreePointPerspective(nudged(vanishing.defaultThreePointPerspective(screen)), screen);
         },
         {{"first point", around(ofArray(vanishing.threePointVanishingPoints, 0))},
          {"second point", around(ofArray(vanishing.threePointVanishingPoints, 1))},
          {"third point", around(ofArray(vanishing.threePointVanishingPoints, 2))}}},
        {"four-point perspective", std::nullopt, PerspectiveToolType::FourPoint, OverlayViewDisplayState::InstantRulers,
         [&] {
             vanishing.clearFourPointPerspective();
             vanishing.restoreFourPointPerspective(nudged(vanishing.defaultFourPointPerspective(screen)), screen);
         },
         {{"centre", around(ofArray(vanishing.fourPointPerspectivePoints, 0))},
          {"first axis point", around(ofArray(vanishing.fourPointPerspectivePoints, 1))},
          {"second axis point", around(ofArray(vanishing.fourPointPerspectivePoints, 2))},
          {"first axis point's mirror", around([&] {
               const auto& v = vanishing.fourPointPerspectivePoints;
               return v[0]->position * 2.0 - v[1]->position;
           })},
          {"second axis point's mirror", around([&] {
               const auto& v = vanishing.fourPointPerspectivePoints;
               return v[0]->position * 2.0 - v[2]->position;
           })}}},
    };
    for (const double pixels : {1.0, 2.0}) {
        scale = pixels;
        FakeScreens::uninstall();
        FakeScreens::install({FakeScreen{screen, {0, 0, 1200, 775}, 1, "Main", scale}});
        view->setPrimaryScreen(platform::Screen::screens().front());
        view->setActiveScreen(platform::Screen::screens().front());
        for (const auto& c : cases) {
            tools->currentRulersEnabled = c.ruler.has_value();
            if (c.ruler) tools->currentRulersToolType = *c.ruler;
            tools->currentPerspectiveEnabled = c.perspective.has_value();
            if (c.perspective) tools->currentPerspectiveToolType = *c.perspective;
            for (const auto& probe : c.probes) {
                c.place();
                view->displayState = c.state;
                for (const Point at : probe.at()) {
                    SCOPED_TRACE(testing::Message() << c.tool << ", " << probe.what << " at " << at.x << ", " << at.y
                                                    << ", " << scale << " pixels a point");
                    c.place();
                    view->displayState = c.state;
                    std::vector<Rect> areas;
                    tools->handleAreas(*view, areas);
                    const bool mouseTaken =
                        std::any_of(areas.begin(), areas.end(), [at](const Rect& r) { return r.contains(at); });
                    Event press = penEvent(EventType::LeftMouseDown, at);
                    view->lastUserMouseDownEvent = press;
                    tools->bendyStrokeHeld = false;
                    if (c.ruler) tools->rulerMouseDown(*view, press);
                    if (c.perspective) tools->perspectiveMouseDown(*view, press);
                    // A press the bendy ruler holds back while the pen nears its curve is a stroke's.
                    const bool penTaken = press.type() == EventType::MouseMoved && !tools->bendyStrokeHeld;
                    Event release = penEvent(EventType::LeftMouseUp, at);
                    if (c.ruler) tools->rulerMouseUp(*view, release);
                    if (c.perspective) tools->perspectiveMouseUp(*view, release);
                    ASSERT_EQ(mouseTaken, penTaken) << "the pen's press " << (penTaken ? "is" : "is not") << " the tool's";
                }
            }
        }
    }
}

}  // namespace
}  // namespace nw
