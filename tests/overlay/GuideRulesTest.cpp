// The guide tools' shared rules and worked examples: projection onto a ruler line, the guarded
// move, the nearest precise angle, the circular ruler's radial projection, the Bézier curve, the
// Form templates and capture radius, and what the rulers draw, with a screenshot of all six.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <string>

#include "overlay/FormTemplates.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/CubicBezier.h"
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
    void down(Point p, std::int64_t clicks = 1) {
        Event e = penEvent(EventType::LeftMouseDown, p, clicks);
        view->lastUserMouseDownEvent = e;
        tools->rulerMouseDown(*view, e);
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

// Places every ruler and draws each into one picture; the guides must show up where they lie.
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

}  // namespace
}  // namespace nw
