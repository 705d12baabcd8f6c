// Rulers placed with clicks of the simulated pen and then drawn along: with the magnet at 1 every
// dragged location the application receives lies on the guide; held strokes carry no pressure;
// the synthetic press reaches the application ahead of the event that releases the stroke; the
// stored keys bring a ruler back after a restart.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "app/OverlayViewControllerFixture.h"
#include "overlay/FormTemplates.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "platform/CubicBezier.h"
#include "platform/UserDefaults.h"
#include "platform/ui/UIEvent.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::PenSample;
using platform::Point;

constexpr std::size_t kStrokeSamples = 200;

// A stroke from `from` to `to` (global coordinates) with a few points of deterministic jitter.
std::vector<PenSample> noisyStroke(Point from, Point to, double jitter = 3) {
    auto samples = platform::ScriptedPenSource::stroke(from, to, kStrokeSamples);
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const double k = static_cast<double>(i);
        samples[i].location = samples[i].location + Point(jitter * std::sin(k * 1.7), jitter * std::cos(k * 2.3));
    }
    return samples;
}

// A placed point of a ruler.
std::shared_ptr<RulerPoint> lockedAt(Point at) {
    auto p = std::make_shared<RulerPoint>();
    p->position = at;
    p->state = RulerPoint::State::Locked;
    return p;
}

// A press and release on the spot.
std::vector<PenSample> click(Point at) { return platform::ScriptedPenSource::stroke(at, at, 2); }

class GuideRulerStrokeTest : public test::OverlayControllerFixture {
protected:
    void SetUp() override {
        settings->setPowerEnabled(true);
        settings->setRulersEnabled(true);
        settings->setRulersMagnetSlider(1.0);
    }
    void start(RulersToolType type) {
        settings->setRulersToolType(type);
        load();
        coordinator->applySettings();
    }
    GuideTools& tools() { return *GuideTools::of(controller->overlayView()); }
    OverlayView& view() { return controller->overlayView(); }
    // The pointer moves there (global coordinates) in another application.
    void hover(Point global) {
        system.post(*Event::mouseEvent(EventType::MouseMoved, global, platform::MouseButton::Left));
    }
    // The dragged locations of the last stroke the applications received (global coordinates).
    std::vector<Event> lastStroke() {
        std::vector<Event> out;
        for (const auto& e : pointerEvents()) {
            if (e.type() == EventType::LeftMouseDown) out.clear();
            out.push_back(e);
        }
        return out;
    }
    std::vector<Point> lastDrags() {
        std::vector<Point> out;
        for (const auto& e : lastStroke())
            if (e.type() == EventType::LeftMouseDragged) out.push_back(e.location());
        return out;
    }
    // The mouse, in view coordinates. The desktop's pointer reports a move (the mouse over
    // another application) ...
    void pointer(Point at) {
        clock.advance(0.1);
        system.postObservedPointer(view().viewToGlobal(at));
    }
    // ... and a click reaches the overlay only where it takes the mouse.
    bool takesMouse(Point at) {
        std::vector<platform::Rect> areas;
        tools().handleAreas(view(), areas);
        return std::any_of(areas.begin(), areas.end(), [at](const platform::Rect& r) { return r.contains(at); });
    }
    bool mouseClick(Point at) {
        if (!takesMouse(at)) return false;
        auto press = platform::UIEvent::mouse(platform::UIEventType::leftMouseDown, at);
        view().mouseDown(press);
        auto release = platform::UIEvent::mouse(platform::UIEventType::leftMouseUp, at);
        view().mouseUp(release);
        return true;
    }
    void drawAndCheck(Point from, Point to, const std::function<double(Point)>& distanceToGuide) {
        sim->clearReceived();
        drive(noisyStroke(from, to));
        const auto drags = lastDrags();
        ASSERT_GT(drags.size(), kStrokeSamples / 2);
        for (const Point p : drags) ASSERT_LT(distanceToGuide(p), 1e-9) << p.x << ", " << p.y;
    }
};

double distanceToLine(Point p, Point a, Point direction) {
    const Point u = guides::unit(direction);
    return std::abs(guides::cross(p - a, u));
}

TEST_F(GuideRulerStrokeTest, InstantRuler) {
    start(RulersToolType::Instant);
    hover({300, 300});
    sim->clearReceived();
    drive(noisyStroke({300, 300}, {700, 500}));
    const auto& anchor = *tools().instantRuler.anchor;
    const Point d = anchor.direction;
    const Point globalDirection(d.x, -d.y);
    const Point pinned = lastStroke().front().location();  // the press stays where the pen came down
    const auto drags = lastDrags();
    ASSERT_GT(drags.size(), kStrokeSamples / 2);
    for (const Point p : drags) EXPECT_LT(distanceToLine(p, pinned, globalDirection), 1e-9);
}

TEST_F(GuideRulerStrokeTest, OnePointRuler) {
    start(RulersToolType::OnePoint);
    hover({900, 200});
    drive(click({900, 200}));
    hover({200, 600});  // the cursor point appears
    sim->clearReceived();
    drive(noisyStroke({200, 600}, {600, 400}));
    const auto drags = lastDrags();
    ASSERT_GT(drags.size(), kStrokeSamples / 2);
    // The line runs from the first dragged point towards the fixed point.
    for (const Point p : drags) EXPECT_LT(distanceToLine(p, drags.front(), Point(900, 200) - drags.front()), 1e-9);
}

TEST_F(GuideRulerStrokeTest, TwoPointRulerAndItsRestoreAfterARestart) {
    start(RulersToolType::TwoPoint);
    hover({300, 300});
    drive(click({300, 300}));
    hover({800, 500});
    hover({800, 500});
    drive(click({800, 500}));
    const auto& ends = tools().twoLockRuler.ends;
    ASSERT_TRUE(ends[0] && ends[1]);
    ASSERT_EQ(ends[1]->state, RulerPoint::State::Locked);
    drawAndCheck({400, 700}, {900, 900}, [&](Point p) {
        // The parallel through the stroke's start.
        const Point start = view().viewToGlobal(*view().rulerMouseStart);
        return distanceToLine(p, start, Point(500, 200));
    });

    // A restart: the stored points bring the ruler back.
    const Point first = ends[0]->position, second = ends[1]->position;
    controller.reset();
    start(RulersToolType::TwoPoint);
    const auto& restored = tools().twoLockRuler.ends;
    ASSERT_TRUE(restored[0] && restored[1]);
    EXPECT_EQ(restored[0]->position, first);
    EXPECT_EQ(restored[1]->position, second);
}

TEST_F(GuideRulerStrokeTest, CircularRuler) {
    start(RulersToolType::Circular);
    hover({600, 500});
    drive(click({600, 500}));
    hover({750, 500});
    drive(click({750, 500}));
    const auto& ruler = tools().circularRuler;
    ASSERT_TRUE(ruler.center && ruler.pointA && ruler.pointB);
    ASSERT_EQ(ruler.pointB->state, RulerPoint::State::Locked);
    const Point centre = view().viewToGlobal(ruler.center->position);
    drawAndCheck({850, 500}, {600, 750}, [&](Point p) {
        // The circle through the stroke's own start.
        const double radius = guides::distance(centre, view().viewToGlobal(*view().rulerMouseStart));
        return std::abs(guides::distance(p, centre) - radius);
    });
}

// The same ruler built with the mouse, whose presses reach the overlay only where it takes the
// mouse and whose moves between clicks the desktop's pointer reports. The press that places the
// radius point lands anywhere, as the pen's does; so does the click that puts down an axis point
// taken up by a click on its handle, whose hidden handle leaves the pointer as the axis turns.
TEST_F(GuideRulerStrokeTest, CircularRulerBuiltAndEditedClickByClickWithTheMouse) {
    start(RulersToolType::Circular);
    using State = RulerPoint::State;
    const auto click = [&](Point at) { return mouseClick(at); };
    sim->clearReceived();
    const auto& ruler = tools().circularRuler;
    pointer({500, 500});
    pointer({600, 500});
    ASSERT_TRUE(click({600, 500})) << "the centre does not follow the pointer";
    pointer({700, 520});
    pointer({900, 500});
    ASSERT_TRUE(click({900, 500})) << "the press that places the radius point is left to the application";
    ASSERT_TRUE(ruler.center && ruler.pointA && ruler.pointB);
    EXPECT_EQ(ruler.center->position, Point(600, 500));
    EXPECT_EQ(ruler.pointB->position, Point(900, 500));
    EXPECT_NEAR(guides::distance(ruler.pointA->position, Point(600, 800)), 0, 1e-9);
    EXPECT_EQ(ruler.pointB->state, State::Locked);
    EXPECT_FALSE(takesMouse({300, 300})) << "the built ruler keeps the mouse away from the applications";

    ASSERT_TRUE(click({920, 500})) << "handle B";
    ASSERT_EQ(ruler.pointB->state, State::RepositionHover);
    pointer({760, 800});
    ASSERT_FALSE(guides::inGrabSquare({760, 800}, ruler.handleB->position)) << "the case no longer shows the turn";
    ASSERT_TRUE(click({760, 800})) << "the click that puts B down is left to the application";
    EXPECT_EQ(ruler.pointB->state, State::Locked);
    EXPECT_LT(guides::distance(ruler.handleB->position, Point(760, 800)), 8) << "B is not where the click came down";
    EXPECT_NEAR(guides::distance(ruler.pointA->position, ruler.center->position), 300, 1e-6);
    EXPECT_FALSE(takesMouse({300, 300}));
    // Each click was the ruler's: the applications saw the pointer move, never a button.
    for (const auto& e : pointerEvents())
        EXPECT_TRUE(e.type() == EventType::MouseMoved) << "a click of the ruler's reached the application";
}

// A press near the middle of the two-point or the bendy ruler takes the whole ruler along, the pen's
// and so the mouse's: the overlay's window takes the mouse there, as the window system reports it
// (at whole points, a pixel's top left), exactly where the pen's press would move the ruler, and
// not beside it, where the press is the application's.
TEST_F(GuideRulerStrokeTest, TheMouseMovesTheTwoPointAndBendyRulersByTheirMiddleWhereverThePenDoes) {
    // The window's pixel at which the mouse is reported at `at` lies in one of the mouse areas
    // (an area holds the pointer's points on its minimum edges and not on its maximum ones).
    const auto windowTakes = [&](Point at) {
        std::vector<platform::Rect> areas;
        tools().handleAreas(view(), areas);
        return std::any_of(areas.begin(), areas.end(), [at](const platform::Rect& r) { return r.contains(at); });
    };
    const auto endsOf = [](const std::array<std::shared_ptr<RulerPoint>, 2>& ends) {
        const Point none(std::nan(""), std::nan(""));
        return std::array<Point, 2>{ends[0] ? ends[0]->position : none, ends[1] ? ends[1]->position : none};
    };
    const Point drag{0, 40};
    // Both ends went up the same way (the bendy ruler follows the drags, not the release).
    const auto movedWhole = [](const std::array<Point, 2>& before, const std::array<Point, 2>& after) {
        const Point a = after[0] - before[0], b = after[1] - before[1];
        return guides::distance(a, b) < 1e-9 && a.y > 30 && std::abs(a.x) < 1e-9;
    };
    struct Case {
        const char* name;
        RulersToolType type;
        std::function<void()> place;
        std::function<std::array<Point, 2>()> ends;
        std::function<Point(double t)> along;   // a point of the ruler at its parameter
        std::function<Point(double t)> across;  // the unit normal there
        std::vector<double> ts;
        int reach;  // probes from -reach to reach points off the ruler
        int step;
    };
    const Case cases[] = {
        {"two-point ruler", RulersToolType::TwoPoint,
         [&] { tools().twoLockRuler.restore(view(), {lockedAt({300, 300}), lockedAt({900, 420})}); },
         [&] { return endsOf(tools().twoLockRuler.ends); },
         [](double t) { return Point(300, 300) + Point(600, 120) * t; },
         [](double) { return guides::unit(Point(-120, 600)); }, {0.30, 0.335, 0.36, 0.5, 0.64, 0.665, 0.70}, 7, 1},
        {"bendy ruler", RulersToolType::Bendy,
         [&] {
             tools().bendyRuler.reset();
             tools().bendyRuler.restore(view(), {lockedAt({300, 500}), lockedAt({900, 500})},
                                        std::vector<Point>{{100, 150}, {-100, 150}});
         },
         [&] { return endsOf(tools().bendyRuler.ends); },
         [](double t) { return platform::CubicBezier{{300, 500}, {400, 650}, {800, 650}, {900, 500}}.point(t); },
         [](double t) {
             const Point d = platform::CubicBezier{{300, 500}, {400, 650}, {800, 650}, {900, 500}}.derivative(t);
             return guides::unit(Point(-d.y, d.x));
         },
         {0.31, 0.33, 0.35, 0.5, 0.65, 0.67, 0.69}, 24, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setRulersToolType(c.type);
        controller.reset();
        load();
        coordinator->applySettings();
        int movedByPen = 0;
        for (const double t : c.ts) {
            for (int off = -c.reach; off <= c.reach; off += c.step) {
                const Point raw = c.along(t) + c.across(t) * off;
                const Point at(std::round(raw.x), std::round(raw.y));
                SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
                // The pen (long after the last press: no double click).
                c.place();
                clock.advance(1);
                pointer({100, 900});
                const auto before = c.ends();
                drive(platform::ScriptedPenSource::stroke(view().viewToGlobal(at), view().viewToGlobal(at + drag), 12));
                const bool pen = movedWhole(before, c.ends());
                movedByPen += pen ? 1 : 0;
                // The mouse.
                c.place();
                clock.advance(1);
                pointer({100, 900});
                const bool taken = windowTakes(at);
                EXPECT_EQ(taken, pen) << (pen ? "the mouse cannot take the ruler where the pen moves it"
                                              : "the mouse is kept from the application where the pen would draw");
                if (!taken) continue;
                for (const auto& [type, where] : {std::pair{platform::UIEventType::leftMouseDown, at},
                                                  std::pair{platform::UIEventType::leftMouseDragged, at + drag * 0.5},
                                                  std::pair{platform::UIEventType::leftMouseDragged, at + drag},
                                                  std::pair{platform::UIEventType::leftMouseUp, at + drag}}) {
                    auto e = platform::UIEvent::mouse(type, where);
                    if (type == platform::UIEventType::leftMouseDown) view().mouseDown(e);
                    else if (type == platform::UIEventType::leftMouseUp) view().mouseUp(e);
                    else view().mouseDragged(e);
                }
                EXPECT_TRUE(movedWhole(before, c.ends())) << "the mouse did not move it";
            }
        }
        EXPECT_GT(movedByPen, 10) << "the probes miss the middle";
    }
}

// A click right after a fast move of the mouse, which the desktop's pointer has not reported yet: a
// point that follows the pointer (being placed, or taken up and carried) is put down by it as by
// the pen's press, moved as far as the pointer moved, and the click reaches no application.
TEST_F(GuideRulerStrokeTest, APointFollowingThePointerIsPutDownByAClickRightAfterAFastMove) {
    using State = RulerPoint::State;
    struct Case {
        const char* name;
        std::optional<RulersToolType> ruler;  // else the perspective tool
        PerspectiveToolType perspective;
        // Brings the point to follow the pointer, last reported at `from`; answers the point.
        std::function<std::shared_ptr<RulerPoint>(Point from)> prepare;
    };
    const Case cases[] = {
        {"the circular ruler's centre being placed", RulersToolType::Circular, {},
         [&](Point from) {
             tools().circularRuler.clear();
             pointer(from);
             return tools().circularRuler.center;
         }},
        {"the one-point ruler's fixed point being placed", RulersToolType::OnePoint, {},
         [&](Point from) {
             tools().oneLockRuler.clear();
             pointer(from);
             return tools().oneLockRuler.anchor;
         }},
        {"the two-point ruler's first end being placed", RulersToolType::TwoPoint, {},
         [&](Point from) {
             tools().twoLockRuler.clear();
             pointer(from);
             return tools().twoLockRuler.ends[0];
         }},
        {"the two-point ruler's second end being placed", RulersToolType::TwoPoint, {},
         [&](Point from) {
             auto& ruler = tools().twoLockRuler;
             ruler.clear();
             pointer({300, 300});
             EXPECT_TRUE(mouseClick({300, 300}));
             pointer(from);
             return ruler.ends[1];
         }},
        {"a two-point ruler's end taken up by its handle, carried beside the pointer", RulersToolType::TwoPoint, {},
         [&](Point from) {
             auto& ruler = tools().twoLockRuler;
             ruler.restore(view(), {lockedAt({300, 300}), lockedAt({800, 500})});
             pointer({600, 700});
             const Point handle = ruler.handles[1]->position;
             EXPECT_TRUE(mouseClick(handle));
             pointer(from);
             return ruler.ends[1];
         }},
        {"the form ruler's centre taken up by a tap", RulersToolType::Form, {},
         [&](Point from) {
             auto& ruler = tools().formRuler;
             pointer({10, 10});
             const Point centre = ruler.center->position;
             pointer(centre);
             EXPECT_TRUE(mouseClick(centre));
             pointer(from);
             return ruler.center;
         }},
        {"the bendy ruler's second end being placed", RulersToolType::Bendy, {},
         [&](Point from) {
             auto& ruler = tools().bendyRuler;
             ruler.reset();
             pointer({300, 500});
             EXPECT_TRUE(mouseClick({300, 500}));
             pointer(from);
             return ruler.ends[1];
         }},
        {"a vanishing point being placed", std::nullopt, PerspectiveToolType::OnePoint,
         [&](Point from) {
             auto& point = tools().vanishingPoints.onePointVanishingPoint;
             point = nullptr;
             pointer(from);
             return point;
         }},
        {"a vanishing point taken up by a click", std::nullopt, PerspectiveToolType::TwoPoint,
         [&](Point from) {
             auto& points = tools().vanishingPoints.twoPointVanishingPoints;
             points = {lockedAt({300, 400}), lockedAt({1500, 400})};
             pointer({700, 700});
             EXPECT_TRUE(mouseClick({1500, 400}));
             pointer(from);
             return points[1];
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setRulersEnabled(c.ruler.has_value());
        settings->setPerspectiveEnabled(!c.ruler);
        if (c.ruler) settings->setRulersToolType(*c.ruler);
        settings->setPerspectiveToolType(c.perspective);
        controller.reset();
        load();
        coordinator->applySettings();

        const Point from{640, 560}, to{1100, 260};
        const auto point = c.prepare(from);
        ASSERT_TRUE(point);
        ASSERT_NE(point->state, State::Locked) << "the point does not follow the pointer";
        const Point expected = point->position + (to - from);
        sim->clearReceived();
        ASSERT_TRUE(mouseClick(to)) << "the click is left to the application below";
        EXPECT_TRUE(point->state == State::Locked || point->state == State::Detected) << int(point->state);
        EXPECT_LT(guides::distance(point->position, expected), 1e-9)
            << "put down at " << point->position.x << ", " << point->position.y << ", not " << expected.x << ", "
            << expected.y;
        EXPECT_FALSE(takesMouse({200, 900})) << "the point put down keeps the mouse from the applications";
        for (const auto& e : pointerEvents())
            EXPECT_EQ(e.type(), EventType::MouseMoved) << "the click reached the application";
    }
}

TEST_F(GuideRulerStrokeTest, BendyRuler) {
    start(RulersToolType::Bendy);
    hover({300, 500});
    drive(platform::ScriptedPenSource::stroke({300, 500}, {300, 350}, 20));  // first end and its handlebar
    hover({900, 500});
    drive(platform::ScriptedPenSource::stroke({900, 500}, {900, 650}, 20));  // second end and its handlebar
    const auto curve = tools().bendyRuler.controlPolygon();
    ASSERT_TRUE(curve);
    auto distanceToCurve = [&](Point global) {
        const Point p = view().globalToView(global);
        double best = 1e300, bestT = 0;
        for (int i = 0; i <= 2000; ++i) {
            const double t = i / 2000.0;
            if (const double d = guides::distance(curve->point(t), p); d < best) best = d, bestT = t;
        }
        double a = std::max(0.0, bestT - 1e-3), b = std::min(1.0, bestT + 1e-3);
        for (int i = 0; i < 200; ++i) {
            const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
            if (guides::distance(curve->point(m1), p) < guides::distance(curve->point(m2), p))
                b = m2;
            else
                a = m1;
        }
        return guides::distance(curve->point((a + b) / 2), p);
    };
    const Point onCurve = view().viewToGlobal(curve->point(0.2));
    sim->clearReceived();
    drive(noisyStroke(onCurve, view().viewToGlobal(curve->point(0.8)), 2));
    const auto drags = lastDrags();
    ASSERT_GT(drags.size(), kStrokeSamples / 2);
    for (const Point p : drags) EXPECT_LT(distanceToCurve(p), 1e-6);
}

// The overlay takes the mouse only on the bendy ruler's grips, knobs and middle: elsewhere a
// double click goes to the program under it. Seen there, it removes the ruler where the pen's
// double click does (within 40 pt of the curve or an end), and nothing else does.
TEST_F(GuideRulerStrokeTest, AMouseDoubleClickBesideTheHandlesRemovesTheBendyRulerWhereThePensDoes) {
    start(RulersToolType::Bendy);
    const platform::CubicBezier curve{{300, 500}, {400, 650}, {800, 650}, {900, 500}};
    const auto normal = [&](double t) {
        const Point d = curve.derivative(t);
        return guides::unit(Point(-d.y, d.x));
    };
    struct Case {
        const char* name;
        Point at;  // view coordinates
        int clicks;
        bool power;
        bool removed;
    };
    const Case cases[] = {
        {"30 pt off the curve", curve.point(0.15) + normal(0.15) * 30, 2, true, true},
        {"on the curve near its end", curve.point(0.9), 2, true, true},
        {"35 pt beyond an end", Point(900 + 35, 500 - 12), 2, true, true},
        {"a single click", curve.point(0.15) + normal(0.15) * 30, 1, true, false},
        {"a triple click", curve.point(0.15) + normal(0.15) * 30, 3, true, false},
        {"45 pt off the curve", curve.point(0.15) + normal(0.15) * 45, 2, true, false},
        {"the power off", curve.point(0.15) + normal(0.15) * 30, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tools().bendyRuler.reset();
        tools().bendyRuler.restore(view(), {lockedAt({300, 500}), lockedAt({900, 500})},
                                   std::vector<Point>{{100, 150}, {-100, 150}});
        tools().bendyRuler.save(view());
        ASSERT_TRUE(settings->defaults().contains("bezierRulerPoints"));
        controller->gateFlags().setTapEnabled(c.power);
        ASSERT_FALSE(takesMouse(c.at)) << "the overlay would take this click itself";
        system.postObservedPress(view().viewToGlobal(c.at), c.clicks);
        EXPECT_EQ(!tools().bendyRuler.ends[0], c.removed);
        EXPECT_EQ(!settings->defaults().contains("bezierRulerPoints"), c.removed);
        EXPECT_EQ(!settings->bezierRulerPoints(), c.removed);
    }
    controller->gateFlags().setTapEnabled(true);
    // Where the overlay takes the mouse, the click reached the ruler through it: the press seen
    // on the desktop then leaves the ruler alone (a double click on a grip is the pen's case too).
    tools().bendyRuler.reset();
    tools().bendyRuler.restore(view(), {lockedAt({300, 500}), lockedAt({900, 500})},
                               std::vector<Point>{{100, 150}, {-100, 150}});
    tools().bendyRuler.save(view());
    const Point middle = curve.point(0.5);
    ASSERT_TRUE(takesMouse(middle));
    system.postObservedPress(view().viewToGlobal(middle), 2);
    EXPECT_TRUE(tools().bendyRuler.ends[0]);
}

TEST_F(GuideRulerStrokeTest, FormRuler) {
    start(RulersToolType::Form);
    hover({10, 10});
    auto& form = tools().formRuler;
    ASSERT_GT(form.outline.size(), 2u);
    const Point startView = form.outline[40] + Point(0, 5);
    auto distanceToOutline = [&](Point global) {
        const Point p = view().globalToView(global);
        double best = 1e300;
        for (std::size_t i = 0; i + 1 < form.outline.size(); ++i) {
            if (form.contourEnds.count(i)) continue;
            const Point a = form.outline[i], b = form.outline[i + 1];
            const Point d = b - a;
            const double len2 = guides::dot(d, d);
            const double t = len2 > 0 ? std::clamp(guides::dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, guides::distance(a + d * t, p));
        }
        return best;
    };
    drawAndCheck(view().viewToGlobal(startView), view().viewToGlobal(form.outline[120]), distanceToOutline);
}

TEST_F(GuideRulerStrokeTest, PreciseAnglesHoldWithoutPressureThenFollowTheAngle) {
    settings->setRulersEnabled(false);
    settings->setPerspectiveEnabled(true);
    settings->setPerspectiveToolType(PerspectiveToolType::PreciseAngles);
    settings->setPerspectiveMagnetSlider(1.0);
    load();
    coordinator->applySettings();
    sim->clearReceived();
    drive(noisyStroke({300, 300}, {800, 330}));
    const auto stroke = lastStroke();
    ASSERT_GT(stroke.size(), kStrokeSamples / 2);
    // Held at the start (its jitter included) without pressure until the direction is fixed; the
    // fixing event itself keeps its pressure; from then on horizontal through the start.
    std::vector<std::int64_t> heldPressures;
    for (const auto& e : stroke) {
        if (e.type() != EventType::LeftMouseDragged) continue;
        if (e.location() == Point(300, 303))
            heldPressures.push_back(e.integerValue(EventField::TabletPressure));
        else
            EXPECT_DOUBLE_EQ(e.location().y, 303);
    }
    ASSERT_GE(heldPressures.size(), 2u);
    for (std::size_t i = 0; i + 1 < heldPressures.size(); ++i) EXPECT_EQ(heldPressures[i], 0);
    EXPECT_GT(heldPressures.back(), 0);
}

TEST_F(GuideRulerStrokeTest, SyntheticPressReachesTheApplicationBeforeTheReleasingEvent) {
    settings->defaults().setBool("allowSyntheticMouseEvents", true);
    start(RulersToolType::Instant);
    hover({300, 300});
    sim->clearReceived();
    drive(noisyStroke({300, 300}, {700, 300}, 0));
    const auto events = pointerEvents();
    ASSERT_GT(events.size(), 3u);
    EXPECT_EQ(events.front().type(), EventType::MouseMoved);  // the pen-down is taken
    std::size_t press = 0;
    while (press < events.size() && events[press].type() != EventType::LeftMouseDown) ++press;
    ASSERT_LT(press + 1, events.size());
    EXPECT_EQ(events[press].location(), Point(300, 300));
    EXPECT_EQ(events[press].integerValue(EventField::TabletPressure), 0);
    // The event the tap returned with the fixing comes right after, held at the anchor.
    EXPECT_EQ(events[press + 1].type(), EventType::LeftMouseDragged);
    EXPECT_EQ(events[press + 1].location(), Point(300, 300));
}

// The magnet pulls each dragged point its share of the way from the pen onto the guide: a straight
// stroke reaches the applications along the straight line through its start that lies that share
// of the way from the pen's direction to the guide's, for the rulers' magnet and the perspective's.
TEST_F(GuideRulerStrokeTest, TheMagnetPullsItsShareOfTheWayOntoTheGuide) {
    const struct {
        const char* guide;
        std::function<void(double)> place;
        Point direction;  // of the guide through the stroke's start, global coordinates
    } cases[] = {
        {"two-point ruler",
         [this](double magnet) {
             settings->setRulersMagnetSlider(magnet);
             start(RulersToolType::TwoPoint);
             for (const Point end : {Point(300, 300), Point(800, 500)}) {
                 hover(end);
                 hover(end);
                 drive(click(end));
             }
         },
         {500, 200}},
        {"precise angles",
         [this](double magnet) {
             settings->setRulersEnabled(false);
             settings->setPerspectiveEnabled(true);
             settings->setPerspectiveToolType(PerspectiveToolType::PreciseAngles);
             settings->setPerspectiveMagnetSlider(magnet);
             load();
             coordinator->applySettings();
         },
         {0, 1}},  // the vertical, nearer the stroke than the horizontal
    };
    for (const auto& g : cases) {
        for (const double magnet : {0.0, 0.5, 0.8, 1.0}) {
            SCOPED_TRACE(std::string(g.guide) + " at " + std::to_string(magnet));
            g.place(magnet);
            sim->clearReceived();
            const Point from(400, 500), to(550, 800);
            drive(platform::ScriptedPenSource::stroke(from, to, kStrokeSamples));
            const auto drags = lastDrags();
            ASSERT_GT(drags.size(), kStrokeSamples / 2);
            const Point pen = guides::unit(to - from), along = guides::unit(g.direction);
            const Point onGuide = along * guides::dot(pen, along);
            const Point expected = onGuide + (pen - onGuide) * (1 - magnet);
            const Point start = view().viewToGlobal(*view().rulerMouseStart);
            for (const Point p : drags) ASSERT_LT(distanceToLine(p, start, expected), 1e-6) << p.x << ", " << p.y;
            // The pen's point t along its stroke goes to the start plus t times that direction.
            const double length = std::hypot(to.x - from.x, to.y - from.y);
            EXPECT_NEAR(guides::dot(drags.back() - start, expected), length * guides::dot(expected, expected), 5)
                << "the stroke did not follow the pen";
            controller.reset();
            settings->setRulersEnabled(true);
            settings->setPerspectiveEnabled(false);
        }
    }
}

}  // namespace
}  // namespace nw
