// The vanishing-point tools through the perspective dispatch, on a 1440 x 900 screen: edge
// handles of off-screen points, default layouts, the four-point axes and circles, direction lists
// (Shift read from the key state), the hold and lock of a stroke, modifier moves, and releases
// that never reach the application without their press.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "overlay/FourPointPerspective.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "overlay/VanishingPointRules.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsStore.h"
#include "support/TempDefaults.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::FakeScreen;
using platform::FakeScreens;
using platform::Point;
using platform::Rect;
using State = RulerPoint::State;

void expectNear(Point actual, Point expected, double tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

std::shared_ptr<RulerPoint> at(Point p) { return guides::makeRulerPoint(p, State::Locked); }

// Whether any of the 3 x 3 pixels around the view point (on a 900 pt high screen) has ink.
bool inkedAround(const QImage& image, Point at) {
    int ink = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            ink += qAlpha(image.pixel(static_cast<int>(std::lround(at.x)) + dx, 900 - static_cast<int>(std::lround(at.y)) + dy));
    return ink > 0;
}

class PerspectiveToolsTest : public ::testing::Test {
protected:
    PerspectiveToolsTest() {
        test::ensureQtApplication();
        FakeScreens::install({FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Main"}});
        view = std::make_shared<OverlayView>(Rect{0, 0, 1440, 900});
        view->setSettings(&store);
        view->setPrimaryScreen(platform::Screen::screens().front());
        view->setActiveScreen(platform::Screen::screens().front());
        tools = GuideTools::of(*view);
        tools->keyState = &keys;
        tools->currentPerspectiveEnabled = true;
    }
    ~PerspectiveToolsTest() override {
        view.reset();
        FakeScreens::uninstall();
    }
    void use(PerspectiveToolType type) { tools->currentPerspectiveToolType = type; }
    VanishingPointState& points() { return tools->vanishingPoints; }
    Event penEvent(EventType type, Point viewPoint, std::int64_t clicks = 1) {
        auto e = *Event::mouseEvent(type, view->viewToGlobal(viewPoint), platform::MouseButton::Left);
        e.setIntegerValue(EventField::MouseClickState, clicks);
        e.setIntegerValue(EventField::TabletPressure, 30000);
        e.setDoubleValue(EventField::MousePressure, 0.5);
        return e;
    }
    Event down(Point p, std::int64_t clicks = 1) {
        Event e = penEvent(EventType::LeftMouseDown, p, clicks);
        view->lastUserMouseDownEvent = e;
        tools->perspectiveMouseDown(*view, e);
        return e;
    }
    // `delta` in view coordinates; the event carries it with y pointing down.
    Event drag(Point p, Point delta = {}, platform::EventFlags flags = 0) {
        Event e = penEvent(EventType::LeftMouseDragged, p);
        e.setDoubleValue(EventField::MouseDeltaX, delta.x);
        e.setDoubleValue(EventField::MouseDeltaY, -delta.y);
        e.setFlags(flags);
        tools->perspectiveMouseDragged(*view, e);
        return e;
    }
    Event up(Point p, std::int64_t clicks = 1) {
        Event e = penEvent(EventType::LeftMouseUp, p, clicks);
        tools->perspectiveMouseUp(*view, e);
        return e;
    }
    void hover(Point p) { tools->perspectiveHover(*view, p); }  // the screen starts at the origin
    Point viewOf(const Event& e) const { return view->globalToView(e.location()); }
    void setKey(std::uint16_t code, bool down) { keys.post(Event::keyEvent(code, down)); }
    void allowSynthetic(bool allow) { store.defaults().setBool("allowSyntheticMouseEvents", allow); }
    const Rect screen{0, 0, 1440, 900};

    test::TempDefaults defaults;
    SettingsStore store;
    platform::EventSystem keys;
    std::shared_ptr<OverlayView> view;
    GuideTools* tools = nullptr;
};

TEST(VanishingPointGeometry, EdgeHandlesOfPointsOffTheScreen) {
    const Rect wide{0, 0, 1440, 900};
    struct Case {
        Point point;
        std::optional<Point> handle, direction;
    };
    for (const auto& c : {Case{{2000, 450}, Point(1420, 450), Point(1, 0)},
                          Case{{720, -100}, Point(720, 20), Point(0, -1)},
                          Case{{1440, 450}, Point(1420, 450), Point(1, 0)},  // the right edge is outside
                          Case{{0, 0}, std::nullopt, std::nullopt},            // the bottom-left corner is inside
                          Case{{1430, 890}, std::nullopt, std::nullopt}}) {    // within 20 pt of the border
        std::shared_ptr<RulerPoint> handle;
        VanishingPointState::updateOffscreenHandle(at(c.point), handle, wide);
        ASSERT_EQ(handle != nullptr, c.handle.has_value()) << c.point.x << ", " << c.point.y;
        if (!handle) continue;
        expectNear(handle->position, *c.handle, 1e-9);
        expectNear(handle->direction, *c.direction, 1e-12);
        EXPECT_EQ(handle->state, State::Locked);
    }

    VanishingPointState s;
    s.restoreTwoPointPerspective({at({-500, 450}), at({2000, 450})}, wide);
    expectNear(s.twoPointEdgeHandles[0]->position, {20, 450}, 1e-9);
    expectNear(s.twoPointEdgeHandles[0]->direction, {-1, 0}, 1e-12);
    expectNear(s.twoPointEdgeHandles[1]->position, {1420, 450}, 1e-9);
    expectNear(s.twoPointEdgeHandles[1]->direction, {1, 0}, 1e-12);

    // Three points: on the bisector of the point's rays towards the other two.
    const Rect small{0, 0, 1000, 800};
    s.restoreThreePointPerspective({at({500, 1200}), at({300, 400}), at({700, 400})}, small);
    expectNear(s.threePointEdgeHandles[0]->position, {500, 780}, 1e-9);
    expectNear(s.threePointEdgeHandles[0]->direction, {0, 1}, 1e-12);
    EXPECT_FALSE(s.threePointEdgeHandles[1]);
    s.restoreThreePointPerspective({at({1500, 400}), at({500, 200}), at({500, 600})}, small);
    expectNear(s.threePointEdgeHandles[0]->position, {980, 400}, 1e-9);
    expectNear(s.threePointEdgeHandles[0]->direction, {1, 0}, 1e-12);
}

// The look of the drawn points takes every point and handle of every tool: the four-point tool's
// last edge handle included, which must neither be left out nor spill into the look's circles.
TEST(VanishingPointGeometry, TheLookHoldsEveryPointAndHandle) {
    VanishingPointState state;
    const VanishingPointState::Look empty = state.look();
    state.fourPointEdgeHandles.back() = at({1420, 450});
    const VanishingPointState::Look withHandle = state.look();
    for (const auto& center : withHandle.circleCenters) EXPECT_FALSE(center.has_value());
    EXPECT_FALSE(withHandle.fourPointHighlightIndex.has_value());
    EXPECT_TRUE(withHandle.points.back().present);
    EXPECT_EQ(withHandle.points.back().position, Point(1420, 450));
    EXPECT_FALSE(withHandle == empty) << "the last edge handle is not part of the look";
}

TEST(VanishingPointGeometry, DefaultLayoutsAroundTheScreensCentre) {
    const Rect wide{0, 0, 1440, 900};
    VanishingPointState s;
    s.defaultOnePointPerspective(wide);
    EXPECT_EQ(s.onePointVanishingPoint->position, Point(720, 450));
    s.defaultTwoPointPerspective(wide);
    EXPECT_EQ(s.twoPointVanishingPoints[0]->position, Point(670, 400));
    EXPECT_EQ(s.twoPointVanishingPoints[1]->position, Point(770, 500));
    s.defaultThreePointPerspective(wide);
    EXPECT_EQ(s.threePointVanishingPoints[0]->position, Point(670, 400));
    EXPECT_EQ(s.threePointVanishingPoints[1]->position, Point(720, 500));
    EXPECT_EQ(s.threePointVanishingPoints[2]->position, Point(770, 400));
    s.defaultFourPointPerspective(wide);
    EXPECT_EQ(s.fourPointVanishingPositions(),
              (std::vector<Point>{{720, 450}, {920, 450}, {520, 450}, {720, 650}, {720, 250}}));
    for (const auto& p : s.fourPointPerspectivePoints) EXPECT_EQ(p->state, State::Locked);
    for (const auto& h : s.fourPointEdgeHandles) EXPECT_FALSE(h);
    // A restore takes the first three of four.
    s.restoreThreePointPerspective({at({1, 1}), at({2, 2}), at({3, 3}), at({4, 4})}, wide);
    EXPECT_EQ(s.threePointVanishingPoints[2]->position, Point(3, 3));
}

TEST(VanishingPointGeometry, FourPointAxesStayPerpendicular) {
    struct Case {
        Point first, second;
        bool movedFirst;
        Point expected;  // the re-placed point
    };
    for (const auto& c : {Case{{100, 0}, {60, 80}, true, {0, 100}}, Case{{100, 0}, {60, -80}, true, {0, -100}},
                          Case{{80, 60}, {0, 100}, false, {100, 0}}, Case{{-80, 60}, {0, 100}, false, {-100, 0}},
                          Case{{0, 50}, {0, 100}, false, {-50, 0}}}) {
        VanishingPointState s;
        s.fourPointPerspectivePoints = {at({0, 0}), at(c.first), at(c.second)};
        s.keepFourPointAxesPerpendicular(c.movedFirst);
        expectNear(s.fourPointPerspectivePoints[c.movedFirst ? 2 : 1]->position, c.expected, 1e-9);
        EXPECT_EQ(s.fourPointPerspectivePoints[c.movedFirst ? 1 : 2]->position, c.movedFirst ? c.first : c.second);
    }
    expectNear(horizontalOrVerticalPoint({30, -40}, {0, 0}), {0, -50}, 1e-12);
    expectNear(horizontalOrVerticalPoint({40, 40}, {0, 0}), {56.568542494923804, 0}, 1e-12);  // a tie goes horizontal
    EXPECT_EQ(horizontalOrVerticalPoint({5e-7, 0}, {0, 0}), Point(5e-7, 0));
}

TEST(VanishingPointGeometry, CircleThroughThreePoints) {
    const auto c = circleThrough({920, 450}, {520, 450}, {720, 550});
    ASSERT_TRUE(c);
    expectNear(c->center, {720, 300}, 1e-9);
    EXPECT_NEAR(c->radius, 250, 1e-9);
    EXPECT_FALSE(circleThrough({0, 0}, {10, 0}, {20, 0}));          // collinear
    EXPECT_FALSE(circleThrough({0, 0}, {10, 0}, {5, 0.0000001}));  // radius of 1e6 or more
}

// The rays drawn are the count the ray pickers show: the stored one, and the settings' own while no
// count of at least one is stored (a fresh profile before its first save, a 0 stored by an earlier
// version), and never more than the largest count they offer.
// A precise-angles stroke as the application receives it, with and without synthetic presses:
// held at its start (no pressure unless synthetic presses are allowed) until the pen has left
// more than 12 pt, the fixing drag still at the start, then on the line through the start with the
// magnet blend, and the pen-up at the lock of the last locked drag, not of the pen-up itself.
TEST_F(PerspectiveToolsTest, PreciseAnglesStrokeFromHoldToRelease) {
    use(PerspectiveToolType::PreciseAngles);
    const Point s{100, 100};
    for (const bool synthetic : {false, true}) {
        for (const double magnet : {1.0, 0.5}) {
            SCOPED_TRACE(std::string(synthetic ? "synthetic" : "held") + " magnet " + std::to_string(magnet));
            allowSynthetic(synthetic);
            view->perspectiveMagnetValue = magnet;
            const auto posted = guides::syntheticPressesPosted();
            const Event press = down(s);
            EXPECT_EQ(press.type(), synthetic ? EventType::MouseMoved : EventType::LeftMouseDown);
            EXPECT_EQ(press.integerValue(EventField::TabletPressure), synthetic ? 30000 : 0);
            // Inside the 12 pt circle (exactly 12 included): held at the start, or passed as it came.
            for (const Point p : {Point(105, 108), Point(112, 100)}) {
                const Event held = drag(p);
                EXPECT_EQ(held.type(), EventType::LeftMouseDragged);
                EXPECT_EQ(viewOf(held), synthetic ? p : s);
                EXPECT_EQ(held.integerValue(EventField::TabletPressure), synthetic ? 30000 : 0);
                EXPECT_EQ(held.doubleValue(EventField::MousePressure), synthetic ? 0.5 : 0.0);
            }
            EXPECT_FALSE(view->perspectiveVector);
            EXPECT_EQ(guides::syntheticPressesPosted(), posted);
            const Event fixing = drag({120, 110});  // about 63.4 degrees: the horizontal
            EXPECT_EQ(viewOf(fixing), s);
            EXPECT_EQ(fixing.integerValue(EventField::TabletPressure), 30000);
            EXPECT_EQ(guides::syntheticPressesPosted(), posted + (synthetic ? 1 : 0));
            ASSERT_TRUE(view->perspectiveVector);
            expectNear(*view->perspectiveVector, {1, 0}, 1e-12);
            expectNear(viewOf(drag({150, 116})), {150, 116 - 16 * magnet}, 1e-9);
            const Event release = up({170, 130});
            EXPECT_EQ(release.type(), EventType::LeftMouseUp);
            expectNear(viewOf(release), {150, 116 - 16 * magnet}, 1e-9);
            EXPECT_FALSE(view->perspectiveVector);
        }
    }
    view->perspectiveMagnetValue = 1;

    // A tap: with synthetic presses allowed a press is posted at the pen-up point, which the
    // release reaches as a left-mouse-up.
    allowSynthetic(true);
    const auto posted = guides::syntheticPressesPosted();
    down({300, 300});
    const Event tap = up({303, 302});
    EXPECT_EQ(guides::syntheticPressesPosted(), posted + 1);
    EXPECT_EQ(tap.type(), EventType::LeftMouseUp);
    EXPECT_EQ(viewOf(tap), Point(303, 302));

    // No enabled angle with a theta: never locked; held at the start, the pen-up lands at the pen.
    allowSynthetic(false);
    auto& angles = tools->preciseAngles.angles;
    angles[0]->state = GridRulersAngleState::Disabled;
    angles[1]->state = GridRulersAngleState::Editing;
    down(s);
    for (const Point p : {Point(130, 100), Point(200, 180)}) {
        const Event held = drag(p);
        EXPECT_EQ(viewOf(held), s);
        EXPECT_EQ(held.integerValue(EventField::TabletPressure), 0);
    }
    EXPECT_FALSE(view->perspectiveVector);
    const Event free = up({210, 190});
    EXPECT_EQ(free.type(), EventType::LeftMouseUp);
    EXPECT_EQ(viewOf(free), Point(210, 190));
    tools->preciseAngles.reset(*view);
    EXPECT_EQ(tools->preciseAngles.angles.size(), 6u);
    EXPECT_EQ(*tools->preciseAngles.angles[1]->theta, 90);

    // A drag whose pen-down the tool did not see: its pressure goes, its location stays.
    view->rulerMouseStart.reset();
    const Event orphan = drag({400, 400});
    EXPECT_EQ(viewOf(orphan), Point(400, 400));
    EXPECT_EQ(orphan.integerValue(EventField::TabletPressure), 0);
}

// A stroke released right after its fixing drag ends on its own line at the pen: the last locked
// drag of an earlier stroke (another tool's included) has nothing to say about where it ends.
TEST_F(PerspectiveToolsTest, PreciseAnglesPenUpRightAfterTheFixingDragEndsAtThePen) {
    use(PerspectiveToolType::PreciseAngles);
    down({100, 100});
    drag({120, 110});
    drag({500, 105});
    up({500, 105});
    down({100, 300});
    EXPECT_EQ(viewOf(drag({101, 330})), Point(100, 300));  // fixes the vertical
    const Event release = up({102, 340});
    EXPECT_EQ(release.type(), EventType::LeftMouseUp);
    expectNear(viewOf(release), {100, 340}, 1e-9);
}

// Where a locked stroke's release counts as a click (it lands at the pen and keeps the lock) or
// ends the stroke on its line: closer to the press than 12 pt for the precise angles, than 6 pt
// for the vanishing-point tools. A vertical lock through the press at (400, 400); the last locked
// drag at (407, 500).
TEST_F(PerspectiveToolsTest, AReleaseNearThePressIsAClickOnEitherSideOfItsDistance) {
    points().restoreOnePointPerspective({at({1000, 400})}, screen);
    struct Case {
        PerspectiveToolType tool;
        double off;  // the release's distance to the right of the press
        bool click;
        Point lands;
    };
    const Case cases[] = {
        {PerspectiveToolType::PreciseAngles, 11.9, true, {411.9, 400}},
        {PerspectiveToolType::PreciseAngles, 12, false, {400, 500}},  // the lock of the last drag
        {PerspectiveToolType::OnePoint, 5.9, true, {405.9, 400}},
        {PerspectiveToolType::OnePoint, 6, false, {400, 400}},  // the lock of the release
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << static_cast<int>(c.tool) << " release " << c.off << " pt off");
        use(c.tool);
        hover({10, 10});  // the vanishing-point tools' tracker
        down({400, 400});
        drag({402, 413});  // fixes the vertical
        ASSERT_TRUE(view->perspectiveVector);
        expectNear(*view->perspectiveVector, {0, 1}, 1e-6);
        expectNear(viewOf(drag({407, 500})), {400, 500}, 1e-6);
        const Event release = up({400 + c.off, 400});
        EXPECT_EQ(release.type(), EventType::LeftMouseUp);
        expectNear(viewOf(release), c.lands, 1e-6);
        EXPECT_EQ(view->perspectiveVector.has_value(), c.click);
        view->perspectiveVector.reset();
    }
}

TEST_F(PerspectiveToolsTest, TheRayCountIsTheOneThePickersShow) {
    auto& d = store.defaults();
    store.loadPersistedSettings();
    EXPECT_FALSE(d.objectForKey("perspectiveRayAmount"));
    EXPECT_EQ(vanishing::rayCount(*view), 16);
    d.setInteger("perspectiveRayAmount", 0);
    EXPECT_EQ(vanishing::rayCount(*view), 16);
    store.loadPersistedSettings();
    EXPECT_EQ(vanishing::rayCount(*view), 16);
    d.setInteger("perspectiveRayAmount", 92);
    EXPECT_EQ(vanishing::rayCount(*view), 92);
    // A hand-edited count beyond the pickers' largest draws the largest: a million rays would be
    // built at every refresh.
    d.setInteger("perspectiveRayAmount", 1'000'000);
    EXPECT_EQ(vanishing::rayCount(*view), 360);
    d.setInteger("perspectiveRayAmount", 361);
    EXPECT_EQ(vanishing::rayCount(*view), 360);
    d.setInteger("perspectiveRayAmount", 360);
    EXPECT_EQ(vanishing::rayCount(*view), 360);
}

TEST_F(PerspectiveToolsTest, FourPointBentRayCirclesOfTheDefaultFigure) {
    points().defaultFourPointPerspective(screen);
    const auto v = points().fourPointVanishingPositions();
    const auto circles = tools->fourPointPerspectiveDrawing.bentRayCircles(v[1], v[2], v[3], v[4]);
    const double centres[6] = {183.33333333333334, 366.66666666666669, 450, 716.66666666666663, 533.33333333333337, 450};
    const double radii[6] = {333.33333333333331, 216.66666666666669, 200, 333.33333333333331, 216.66666666666669, 200};
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(circles[i]) << i;
        expectNear(circles[i]->center, {720, centres[i]}, 1e-9, "centre");
        EXPECT_NEAR(circles[i]->radius, radii[i], 1e-9) << i;
    }
}

TEST_F(PerspectiveToolsTest, OnePointStrokeIsHeldThenLockedToTheNearestLine) {
    use(PerspectiveToolType::OnePoint);
    points().restoreOnePointPerspective({at({1000, 400})}, screen);
    hover({10, 10});  // the tracker
    const Event press = down({400, 400});
    EXPECT_EQ(press.type(), EventType::LeftMouseDown);
    EXPECT_EQ(press.integerValue(EventField::TabletPressure), 0);
    EXPECT_EQ(press.doubleValue(EventField::MousePressure), 0.0);
    const auto& d = points().onePointDirectionAngles;
    EXPECT_FLOAT_EQ(*d[2]->theta, 270);  // towards the point: the same line as 90, which wins
    Event held = drag({412, 400});       // exactly 12 pt: still held
    EXPECT_EQ(held.type(), EventType::LeftMouseDragged);
    EXPECT_EQ(viewOf(held), Point(400, 400));
    EXPECT_EQ(held.integerValue(EventField::TabletPressure), 0);
    const Event fixing = drag({413, 402});
    EXPECT_EQ(viewOf(fixing), Point(400, 400));
    EXPECT_EQ(fixing.integerValue(EventField::TabletPressure), 30000);  // the fixing drag keeps its pressure
    expectNear(*view->perspectiveVector, {1, 0}, 1e-7);
    expectNear(viewOf(drag({500, 407})), {500, 400}, 1e-6);
    expectNear(viewOf(drag({600, 380})), {600, 400}, 1e-6);
    const Event release = up({650, 390});
    EXPECT_EQ(release.type(), EventType::LeftMouseUp);
    expectNear(viewOf(release), {650, 400}, 1e-6);
    EXPECT_FALSE(view->perspectiveVector);

    // Allowed synthetic presses: the press and the held drags pass as mouse-moved, a press is
    // posted when the direction is fixed.
    allowSynthetic(true);
    const auto posted = guides::syntheticPressesPosted();
    EXPECT_EQ(down({400, 200}).type(), EventType::MouseMoved);
    EXPECT_EQ(drag({402, 210}).type(), EventType::MouseMoved);
    EXPECT_EQ(guides::syntheticPressesPosted(), posted);
    const Event fixed = drag({401, 230});  // vertical
    EXPECT_EQ(fixed.type(), EventType::LeftMouseDragged);
    EXPECT_EQ(viewOf(fixed), Point(400, 200));
    EXPECT_EQ(guides::syntheticPressesPosted(), posted + 1);
    expectNear(viewOf(drag({405, 260})), {400, 260}, 1e-6);
}

TEST_F(PerspectiveToolsTest, OnePointStrokeTowardsTheVanishingPoint) {
    use(PerspectiveToolType::OnePoint);
    points().restoreOnePointPerspective({at({1000, 700})}, screen);
    hover({10, 10});
    down({400, 400});
    drag({420, 411});  // along the line to the point (2:1)
    const Point p = viewOf(drag({600, 480}));
    // On the line from the start towards the vanishing point (its angle is taken in single precision).
    EXPECT_NEAR(guides::cross(p - Point(400, 400), guides::unit(Point(600, 300))), 0, 1e-3);
}

TEST_F(PerspectiveToolsTest, TwoPointDirectionsAndShiftFromTheKeyState) {
    use(PerspectiveToolType::TwoPoint);
    points().restoreTwoPointPerspective({at({100, 500}), at({1300, 500})}, screen);
    hover({10, 10});
    const auto& d = points().twoPointDirectionAngles;
    for (const std::uint16_t shiftKey : {std::uint16_t{0}, std::uint16_t{56}, std::uint16_t{60}}) {
        if (shiftKey) setKey(shiftKey, true);
        down({700, 200});
        EXPECT_FLOAT_EQ(*d[0]->theta, 180);
        EXPECT_NEAR(*d[1]->theta, 116.57, 0.005);
        EXPECT_NEAR(*d[2]->theta, 243.43, 0.005);
        EXPECT_EQ(d[3]->state, shiftKey ? GridRulersAngleState::Enabled : GridRulersAngleState::None);
        // A stroke mostly sideways runs along the horizon only with Shift.
        drag({720, 202});
        const Point p = viewOf(drag({800, 230}));
        if (shiftKey)
            expectNear(p, {800, 200}, 1e-3);  // the horizon's angle is a single-precision one
        else
            EXPECT_GT(std::abs(p.y - 200), 10);
        up({800, 230});
        if (shiftKey) setKey(shiftKey, false);
    }
}

// The two points placed one after the other (the second follows the pointer with the right-angle
// snap), dragged with the collision step and the snap, and placed anew after a double click on a
// carried point; the release that places the second point ends a stroke only once a tracker exists.
TEST_F(PerspectiveToolsTest, TwoPointPlacingDraggingAndPlacingAnew) {
    use(PerspectiveToolType::TwoPoint);
    auto& [p1, p2] = points().twoPointVanishingPoints;
    hover({300, 300});
    EXPECT_EQ(down({300, 300}).type(), EventType::MouseMoved);
    EXPECT_EQ(up({300, 300}).type(), EventType::MouseMoved);
    EXPECT_EQ(p1->state, State::Locked);
    hover({700, 302});
    ASSERT_TRUE(p2);
    EXPECT_EQ(p2->state, State::Initialising);
    hover({800, 303});  // within 2 degrees of P1's horizontal: on it, at its distance
    expectNear(p2->position, {300 + std::hypot(500, 3), 300}, 1e-9);
    EXPECT_EQ(down({800, 303}).type(), EventType::MouseMoved);
    EXPECT_EQ(p2->position, Point(800, 303));  // the press puts it under the pen as it is
    EXPECT_EQ(up({801, 303}).type(), EventType::MouseMoved);  // no tracker yet: no stroke to end
    const auto stored = store.perspectiveTwoPointData();
    ASSERT_TRUE(stored && stored->size() == 2);
    EXPECT_EQ((*stored)[1]->position, Point(800, 303));

    // A drag of P1 towards P2: stops on the first colliding candidate, then sits at it until a
    // candidate clears P2's square; a position on P2's horizontal stays there.
    points().restoreTwoPointPerspective({at({500, 500}), at({900, 500})}, screen);
    hover({10, 10});  // the tracker
    down({500, 500});
    ASSERT_EQ(p1->state, State::RepositionDrag);
    const struct {
        Point pen, position;
        bool colliding;
    } steps[] = {{{700, 600}, {700, 600}, false},
                 {{890, 505}, {700, 600}, true},
                 {{895, 500}, {890, 505}, true},
                 {{600, 500}, {600, 500}, false}};
    for (const auto& step : steps) {
        EXPECT_EQ(drag(step.pen).type(), EventType::MouseMoved);
        EXPECT_EQ(p1->position, step.position) << step.pen.x;
        EXPECT_EQ(p1->isColliding, step.colliding) << step.pen.x;
    }
    EXPECT_EQ(up({600, 500}).type(), EventType::MouseMoved);
    EXPECT_EQ(p1->state, State::Locked);
    EXPECT_EQ(store.perspectiveTwoPointData()->front()->position, Point(600, 500));
    down({900, 500});
    drag({1000, 510});  // about 88.6 degrees from P1: snapped onto its horizontal
    expectNear(p2->position, {600 + std::hypot(400, 10), 500}, 1e-9);
    up({1000, 510});

    // Without P2 a dragged P1 follows the pen less its grab offset, modifiers or not.
    p2 = nullptr;
    guides::setState(p1, State::RepositionDrag);
    p1->mouseOffset = {3, 2};
    drag({400, 400}, {5, 5}, platform::EventFlag::Shift);
    EXPECT_EQ(p1->position, Point(397, 398));

    // A double click on a carried point: P2 and both edge handles go, P1 is placed anew from the
    // pen, nothing stays stored; the release placing P2 then ends the tracker's stroke as a click.
    allowSynthetic(true);
    points().restoreTwoPointPerspective({at({500, 500}), at({2000, 500})}, screen);
    ASSERT_TRUE(points().twoPointEdgeHandles[1]);
    down({500, 500});
    up({500, 500});
    ASSERT_EQ(p1->state, State::RepositionHover);
    down({510, 500}, 2);
    up({510, 500}, 2);
    EXPECT_FALSE(p2);
    EXPECT_FALSE(points().twoPointEdgeHandles[0]);
    EXPECT_FALSE(points().twoPointEdgeHandles[1]);
    EXPECT_EQ(p1->state, State::Initialising);
    EXPECT_EQ(p1->position, Point(510, 500));
    EXPECT_FALSE(store.defaults().objectForKey("perspectiveTwoPointData"));
    EXPECT_FALSE(store.perspectiveTwoPointData());
    down({510, 500});
    up({510, 500});
    hover({900, 700});
    const auto posted = guides::syntheticPressesPosted();
    EXPECT_EQ(down({900, 700}).type(), EventType::MouseMoved);
    const Event placing = up({902, 701});
    EXPECT_EQ(placing.type(), EventType::LeftMouseUp);
    EXPECT_EQ(viewOf(placing), Point(902, 701));
    EXPECT_EQ(guides::syntheticPressesPosted(), posted + 1);
    EXPECT_EQ(p2->state, State::Locked);
    ASSERT_TRUE(store.perspectiveTwoPointData());
}

TEST_F(PerspectiveToolsTest, FourPointStrokeStraightOrAlongTheAxisCircle) {
    use(PerspectiveToolType::FourPoint);
    points().defaultFourPointPerspective(screen);
    hover({10, 10});
    struct Case {
        bool bent;
        double magnet;
        Point expected;
    };
    for (const auto& c : {Case{false, 1.0, {0, 0}}, Case{true, 1.0, {793.52, 538.94}}, Case{true, 0.5, {796.76, 549.47}}}) {
        points().fourPointBentRaysEnabled = c.bent;
        view->perspectiveMagnetValue = c.magnet;
        down({720, 550});
        const auto& d = points().fourPointDirectionAngles;
        const double expectedAngles[5] = {360, 296.57, 63.43, 180, 360};
        for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(*d[i]->theta, expectedAngles[i], 0.005) << i;
        EXPECT_EQ(viewOf(drag({740, 560})), Point(720, 550));  // fixes the mirror of the first point
        const Point p = viewOf(drag({800, 560}));
        if (c.bent) {
            EXPECT_NEAR(p.x, c.expected.x, 0.005);
            EXPECT_NEAR(p.y, c.expected.y, 0.005);
            ASSERT_TRUE(points().fourPointStrokeArc);
            expectNear(points().fourPointStrokeArc->center, {720, 300}, 1e-9);
        } else {
            EXPECT_NEAR(guides::cross(p - Point(720, 550), Point(0.894427, 0.447214)), 0, 1e-4);
            EXPECT_FALSE(points().fourPointStrokeArc);
        }
        const Event release = up({810, 560});
        EXPECT_EQ(release.type(), EventType::LeftMouseUp);
        EXPECT_FALSE(points().fourPointStrokeArc);
        EXPECT_FALSE(view->perspectiveVector);
    }
    // Towards the centre a stroke stays straight, also with bent rays.
    points().fourPointBentRaysEnabled = true;
    view->perspectiveMagnetValue = 1;
    down({720, 550});
    drag({720, 530});
    EXPECT_FALSE(points().fourPointStrokeArc);
    expectNear(viewOf(drag({725, 500})), {720, 500}, 1e-3);
    up({725, 500});
}

TEST_F(PerspectiveToolsTest, ModifierMovesCompoundOverEachMovingStep) {
    struct Case {
        PerspectiveToolType tool;
        platform::EventFlags flags;
        double factor;
    };
    // One point: Shift twice the delta, Command four times, both twice. Three points: each of the
    // two moving steps adds the factor.
    for (const auto& c : {Case{PerspectiveToolType::OnePoint, 0x20000, 2}, Case{PerspectiveToolType::OnePoint, 0x100000, 4},
                          Case{PerspectiveToolType::OnePoint, 0x120000, 2}, Case{PerspectiveToolType::ThreePoint, 0x20000, 4},
                          Case{PerspectiveToolType::ThreePoint, 0x100000, 8},
                          Case{PerspectiveToolType::FourPoint, 0x20000, 4}, Case{PerspectiveToolType::FourPoint, 0x100000, 8}}) {
        use(c.tool);
        std::shared_ptr<RulerPoint> moved;
        if (c.tool == PerspectiveToolType::OnePoint) {
            points().restoreOnePointPerspective({at({300, 300})}, screen);
            moved = points().onePointVanishingPoint;
        } else if (c.tool == PerspectiveToolType::ThreePoint) {
            points().restoreThreePointPerspective({at({300, 300}), at({700, 700}), at({1100, 300})}, screen);
            moved = points().threePointVanishingPoints[0];
        } else {
            points().restoreFourPointPerspective({at({300, 300}), at({700, 300}), at({300, 700})}, screen);
            moved = points().fourPointPerspectivePoints[0];
        }
        down({300, 300});
        ASSERT_EQ(moved->state, State::RepositionDrag);
        EXPECT_EQ(drag({303, 301}, {3, 1}, c.flags).type(), EventType::MouseMoved);
        expectNear(moved->position, Point(300, 300) + Point(3, 1) * c.factor, 1e-9, "moved");
        up({303, 301});
        EXPECT_EQ(moved->state, State::RepositionHover);  // within 6 pt: picked up
        up({303, 301});
        EXPECT_EQ(moved->state, State::Locked);
    }
}

// A tap on a point picks it up: its press reached the application as mouse-moved, so its release
// must not arrive as a left-mouse-up.
TEST_F(PerspectiveToolsTest, TapOnAPointDeliversNoUnmatchedRelease) {
    struct Case {
        PerspectiveToolType tool;
        std::function<std::shared_ptr<RulerPoint>()> place;
    };
    const std::vector<Case> cases = {
        {PerspectiveToolType::OnePoint,
         [&] {
             points().restoreOnePointPerspective({at({500, 500})}, screen);
             return points().onePointVanishingPoint;
         }},
        {PerspectiveToolType::TwoPoint,
         [&] {
             points().restoreTwoPointPerspective({at({500, 500}), at({900, 500})}, screen);
             return points().twoPointVanishingPoints[0];
         }},
        {PerspectiveToolType::ThreePoint,
         [&] {
             points().restoreThreePointPerspective({at({500, 500}), at({700, 700}), at({900, 500})}, screen);
             return points().threePointVanishingPoints[0];
         }},
        {PerspectiveToolType::FourPoint,
         [&] {
             points().restoreFourPointPerspective({at({500, 500}), at({700, 500}), at({500, 700})}, screen);
             return points().fourPointPerspectivePoints[0];
         }},
    };
    for (const bool synthetic : {false, true}) {
        allowSynthetic(synthetic);
        for (const auto& c : cases) {
            use(c.tool);
            const auto point = c.place();
            EXPECT_EQ(down({502, 501}).type(), EventType::MouseMoved);
            const Event tap = up({503, 501});
            EXPECT_EQ(point->state, State::RepositionHover);
            EXPECT_EQ(tap.type(), EventType::MouseMoved) << static_cast<int>(c.tool);
            EXPECT_EQ(viewOf(tap), Point(503, 501));
            // The double click that starts placing anew: again no release without its press.
            EXPECT_EQ(down({503, 501}, 2).type(), EventType::MouseMoved);
            EXPECT_EQ(up({503, 501}, 2).type(), EventType::MouseMoved) << static_cast<int>(c.tool);
        }
    }
}

TEST_F(PerspectiveToolsTest, GrabbingAnEdgeHandleFetchesThePointAndSaves) {
    use(PerspectiveToolType::OnePoint);
    points().restoreOnePointPerspective({at({2000, 450})}, screen);
    ASSERT_TRUE(points().onePointEdgeHandle);
    EXPECT_EQ(down({1421, 452}).type(), EventType::MouseMoved);
    const auto& v = points().onePointVanishingPoint;
    EXPECT_EQ(v->position, Point(1420, 450));
    EXPECT_EQ(v->state, State::RepositionDrag);
    EXPECT_FALSE(points().onePointEdgeHandle);
    const auto stored = store.perspectiveOnePointData();
    ASSERT_TRUE(stored && stored->size() == 1);
    EXPECT_EQ(stored->front()->position, Point(1420, 450));
}

TEST_F(PerspectiveToolsTest, EdgeHandleIsATrianglePointingAtItsPoint) {
    points().restoreOnePointPerspective({at({2000, 450})}, screen);
    view->displayState = OverlayViewDisplayState::OneLockedPerspective;
    const QImage image = view->grabImage();
    auto inked = [&](int x, int y) { return qAlpha(image.pixel(x, 900 - y)) > 0; };
    EXPECT_TRUE(inked(1424, 450));   // by the tip, 8 pt ahead of the handle at (1420, 450), rounded
    EXPECT_FALSE(inked(1430, 450));  // beyond the tip
    EXPECT_TRUE(inked(1413, 450));   // the base, 8 pt behind
    EXPECT_FALSE(inked(1426, 456));  // beside the tip
}

// What the screen shows of a vanishing point's rays: n rays, ray 0 straight up and the others
// turning clockwise, four screen widths long; drawn while the point is placed or moved, or always
// with helper lines, and then fainter (0.2 against 0.5) unless the point is carried or dragged.
// The line through two points runs twice the screen's width times their distance to either side.
TEST_F(PerspectiveToolsTest, RaysAndPairLineOnTheScreen) {
    auto& d = store.defaults();
    d.setInteger("perspectiveRayAmount", 16);
    view->displayState = OverlayViewDisplayState::OneLockedPerspective;
    // The ink of a short stretch across the point (x, y) of the view, along the x or the y axis.
    auto inkAcross = [&](const QImage& image, Point at, bool alongX) {
        int sum = 0;
        for (int k = -6; k <= 6; ++k) {
            const int x = static_cast<int>(at.x) + (alongX ? k : 0), y = 900 - static_cast<int>(at.y) + (alongX ? 0 : k);
            sum += qAlpha(image.pixel(x, y));
        }
        return sum;
    };
    auto picture = [&](Point position, State state, bool helperLines) {
        d.setBool("showHelperLines", helperLines);
        points().restoreOnePointPerspective({at(position)}, screen);
        guides::setState(points().onePointVanishingPoint, state);
        return view->grabImage();
    };

    // Directions: rays 0, 4, 8 and 12 up, right, down, left; nothing half-way between two rays.
    const QImage rays = picture({720, 450}, State::RepositionDrag, false);
    const double step = 2 * M_PI / 16;
    for (int i = 0; i < 16; ++i) {
        for (const double offset : {0.0, step / 2}) {
            const double a = i * step + offset;
            const Point p = Point(720, 450) + Point(std::sin(a), std::cos(a)) * 200;
            EXPECT_EQ(inkedAround(rays, p), offset == 0) << "ray " << i << (offset == 0 ? "" : " and a half");
        }
    }

    // Alpha by state and helper lines, measured across the upward ray.
    const int full = inkAcross(rays, {720, 650}, true);
    ASSERT_GT(full, 0);
    struct Case {
        State state;
        bool helperLines;
        double alpha;  // 0: no rays
    };
    for (const auto& c : {Case{State::Locked, false, 0}, Case{State::Detected, false, 0}, Case{State::Locked, true, 0.2},
                          Case{State::Detected, true, 0.2}, Case{State::Initialising, true, 0.2},
                          Case{State::Initialising, false, 0.5}, Case{State::Calculating, false, 0.5},
                          Case{State::RepositionHover, false, 0.5}, Case{State::RepositionHover, true, 0.5},
                          Case{State::RepositionDrag, true, 0.5}}) {
        const int ink = inkAcross(picture({720, 450}, c.state, c.helperLines), {720, 650}, true);
        const std::string what = "state " + std::to_string(static_cast<int>(c.state)) + (c.helperLines ? " helper lines" : "");
        if (c.alpha == 0)
            EXPECT_EQ(ink, 0) << what;
        else
            EXPECT_NEAR(static_cast<double>(ink) / full, c.alpha / 0.5, 0.1) << what;
    }

    // Length: from a point 5000 pt left of the screen the rightward ray reaches x = 760.
    const QImage far = picture({-5000, 450}, State::RepositionDrag, false);
    EXPECT_GT(inkAcross(far, {700, 450}, false), 0);
    EXPECT_EQ(inkAcross(far, {820, 450}, false), 0);

    // The pair line of two Locked points 2 pt apart, 5000 pt left: 2 x 1440 x 2 = 5760 to the right.
    d.setBool("showHelperLines", false);
    use(PerspectiveToolType::TwoPoint);
    view->displayState = OverlayViewDisplayState::TwoLockedPerspective;
    points().restoreTwoPointPerspective({at({-5000, 450}), at({-4998, 450})}, screen);
    const QImage line = view->grabImage();
    EXPECT_GT(inkAcross(line, {700, 450}, false), 0);
    EXPECT_EQ(inkAcross(line, {820, 450}, false), 0);
}

// Which rays the four-point figure shows: all three parts while a point is moved or with helper
// lines, none otherwise; a highlighted part alone whatever the rest says; an axis in bent-ray mode
// as arcs through its two vanishing points instead of straight rays.
TEST_F(PerspectiveToolsTest, FourPointRaysOfTheHighlightedPartOrAll) {
    auto& d = store.defaults();
    d.setInteger("perspectiveRayAmount", 8);
    view->displayState = OverlayViewDisplayState::FourLockedPerspective;
    // The default figure: centre (720, 450), first (920, 450), second (720, 650). Each spot lies on a
    // ray of one part only (ray 0 along the first axis), away from the axis lines.
    const Point centreRay{720 + 60 * M_SQRT1_2, 450 + 60 * M_SQRT1_2};  // the centre's 45 degrees
    const Point firstAxisRay{920, 550};                                     // up from the first point
    const Point secondAxisRay{820, 650};                                    // right of the second point
    const Point firstAxisArc = Point(720, 450) + Point(std::cos(3 * M_PI / 8), std::sin(3 * M_PI / 8)) * 200;  // the circle through all four
    struct Case {
        std::optional<int> highlight;
        bool helperLines, carried, bent;
        bool centre, first, second, arc;
    };
    for (const auto& c : {Case{std::nullopt, false, false, false, false, false, false, false},
                          Case{std::nullopt, true, false, false, true, true, true, false},
                          Case{std::nullopt, false, true, false, true, true, true, false},
                          Case{0, true, true, false, true, false, false, false},
                          Case{1, false, false, false, false, true, false, false},
                          Case{2, false, false, false, false, false, true, false},
                          Case{1, false, false, true, false, false, false, true},
                          Case{3, true, true, false, false, false, false, false}}) {
        SCOPED_TRACE("highlight " + (c.highlight ? std::to_string(*c.highlight) : std::string("none")) +
                     (c.helperLines ? " helper lines" : "") + (c.carried ? " carried" : "") + (c.bent ? " bent" : ""));
        d.setBool("showHelperLines", c.helperLines);
        points().defaultFourPointPerspective(screen);
        if (c.carried) guides::setState(points().fourPointPerspectivePoints[2], State::RepositionHover);
        points().fourPointHighlightIndex = c.highlight;
        points().fourPointBentRaysEnabled = c.bent;
        const QImage image = view->grabImage();
        EXPECT_EQ(inkedAround(image, centreRay), c.centre);
        EXPECT_EQ(inkedAround(image, firstAxisRay), c.first);
        EXPECT_EQ(inkedAround(image, secondAxisRay), c.second);
        EXPECT_EQ(inkedAround(image, firstAxisArc), c.arc);
    }
}

// The four-point figure placed from nothing: the centre, the first point (Shift: exactly
// horizontal or vertical from the centre), the second point kept on the perpendicular of the first
// axis; the space bar carries the whole figure with a carried point; a double click on the carried
// centre clears the figure and its stored key and starts again at the pen, where a press alone
// places a missing point.
TEST_F(PerspectiveToolsTest, FourPointPlacingCarryingAndStartingAnew) {
    use(PerspectiveToolType::FourPoint);
    auto& [centre, first, second] = points().fourPointPerspectivePoints;
    hover({700, 400});
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->state, State::Initialising);
    hover({720, 450});
    EXPECT_EQ(centre->position, Point(720, 450));
    EXPECT_EQ(down({720, 450}).type(), EventType::MouseMoved);
    EXPECT_EQ(up({720, 450}).type(), EventType::MouseMoved);
    EXPECT_EQ(centre->state, State::Locked);

    hover({900, 470});
    ASSERT_TRUE(first);
    setKey(56, true);
    hover({900, 480});
    expectNear(first->position, {720 + std::hypot(180, 30), 450}, 1e-9);
    setKey(56, false);
    down({902, 450});
    up({902, 450});
    EXPECT_EQ(first->state, State::Locked);
    EXPECT_FALSE(store.perspectiveFourPointData());  // incomplete: nothing stored

    hover({750, 600});
    ASSERT_TRUE(second);
    hover({760, 620});  // on the perpendicular of the first axis, at the pointer's distance
    expectNear(second->position, {720, 450 + std::hypot(40, 170)}, 1e-9);
    down({720, 625});
    EXPECT_EQ(up({720, 625}).type(), EventType::MouseMoved);
    EXPECT_EQ(second->state, State::Locked);
    const auto stored = store.perspectiveFourPointData();
    ASSERT_TRUE(stored && stored->size() == 3);
    EXPECT_EQ((*stored)[1]->position, Point(902, 450));
    EXPECT_EQ((*stored)[2]->position, Point(720, 625));
    hover({10, 10});  // the tracker
    ASSERT_TRUE(points().fourPointStrokeTracker);

    // The space bar: the carried first point takes the pointer, the others follow it.
    down({902, 450});
    up({902, 450});
    ASSERT_EQ(first->state, State::RepositionHover);
    view->isHoldingDownSpaceBar = true;
    hover({950, 500});
    view->isHoldingDownSpaceBar = false;
    EXPECT_EQ(first->position, Point(950, 500));
    expectNear(centre->position, {768, 500}, 1e-9);
    expectNear(second->position, {768, 675}, 1e-9);
    EXPECT_EQ(up({950, 500}).type(), EventType::MouseMoved);
    EXPECT_EQ(first->state, State::Locked);

    // A double click on the carried centre.
    down({768, 500});
    up({768, 500});
    ASSERT_EQ(centre->state, State::RepositionHover);
    down({768, 500}, 2);
    up({770, 501}, 2);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(points().fourPointStrokeTracker);
    EXPECT_EQ(centre->state, State::Initialising);
    EXPECT_EQ(centre->position, Point(770, 501));
    EXPECT_FALSE(store.defaults().objectForKey("perspectiveFourPointData"));
    EXPECT_FALSE(store.perspectiveFourPointData());
    up({770, 501});
    EXPECT_EQ(centre->state, State::Locked);
    EXPECT_EQ(down({900, 501}).type(), EventType::MouseMoved);  // no hover before: the press places it
    ASSERT_TRUE(first);
    EXPECT_EQ(first->state, State::Initialising);
    EXPECT_EQ(first->position, Point(900, 501));
}

// A three-point stroke whose held part passed over the third point (the hover marks it Detected)
// ends normally; a hover during the locked part changes no point; a double click on a carried
// point takes the second and third away with the edge handles, places the first anew at the pen
// and keeps the tracker.
TEST_F(PerspectiveToolsTest, ThreePointStrokeOverAPointAndPlacingAnew) {
    use(PerspectiveToolType::ThreePoint);
    auto& points3 = points().threePointVanishingPoints;
    points().restoreThreePointPerspective({at({300, 300}), at({700, 800}), at({1100, 300})}, screen);
    hover({10, 10});
    down({1090, 300});
    hover({1098, 300});
    EXPECT_EQ(points3[2]->state, State::Detected);
    EXPECT_EQ(viewOf(drag({1098, 300})), Point(1090, 300));
    EXPECT_EQ(viewOf(drag({1090, 330})), Point(1090, 300));  // fixed: towards the second point
    ASSERT_TRUE(view->perspectiveVector);
    const Point direction = guides::unit(Point(1090, 300) - Point(700, 800));
    hover({1100, 300});
    hover({300, 300});
    EXPECT_EQ(points3[0]->state, State::Locked);
    EXPECT_EQ(points3[2]->state, State::Detected);
    const Point p = viewOf(drag({1000, 420}));
    EXPECT_NEAR(guides::cross(p - Point(1090, 300), direction), 0, 1e-3);
    const Event release = up({1000, 420});
    EXPECT_EQ(release.type(), EventType::LeftMouseUp);
    EXPECT_NEAR(guides::cross(viewOf(release) - Point(1090, 300), direction), 0, 1e-3);
    EXPECT_FALSE(view->perspectiveVector);
    EXPECT_EQ(points().threePointStrokeTracker->state, State::RepositionHover);

    down({700, 800});
    up({700, 800});
    ASSERT_EQ(points3[1]->state, State::RepositionHover);
    down({700, 800}, 2);
    up({702, 801}, 2);
    EXPECT_FALSE(points3[1]);
    EXPECT_FALSE(points3[2]);
    EXPECT_EQ(points3[0]->state, State::Initialising);
    EXPECT_EQ(points3[0]->position, Point(702, 801));
    EXPECT_TRUE(points().threePointStrokeTracker);
    EXPECT_FALSE(store.defaults().objectForKey("perspectiveThreePointData"));
    EXPECT_FALSE(store.perspectiveThreePointData());

    // The edge handle of a point taken away goes with it: it would point at nothing and, pressed
    // once the points are placed again, throw a point onto it.
    points().restoreThreePointPerspective({at({300, 300}), at({700, 800}), at({2000, 450})}, screen);
    ASSERT_TRUE(points().threePointEdgeHandles[2]);
    down({700, 800});
    up({700, 800});
    down({700, 800}, 2);
    up({700, 800}, 2);
    for (const auto& handle : points().threePointEdgeHandles) EXPECT_FALSE(handle);
}

// Three points: the direction from a point towards the stroke start (straight above it 360, right
// 90, below 180, left 270); a press on an edge handle wins over a point's square, the lower index
// over a higher one; each moving step of a drag decides on its own.
TEST_F(PerspectiveToolsTest, ThreePointDirectionsGrabOrderAndMovingSteps) {
    use(PerspectiveToolType::ThreePoint);
    auto& points3 = points().threePointVanishingPoints;
    points().restoreThreePointPerspective({at({300, 300}), at({700, 800}), at({1100, 300})}, screen);
    hover({10, 10});
    for (const auto& [start, theta] : {std::pair{Point(1100, 400), 360.0}, std::pair{Point(1200, 300), 90.0},
                                       std::pair{Point(1100, 200), 180.0}, std::pair{Point(1000, 300), 270.0}}) {
        down(start);
        EXPECT_FLOAT_EQ(*points().threePointDirectionAngles[2]->theta, theta) << start.x << ", " << start.y;
        up(start);
    }

    points().restoreThreePointPerspective({at({300, 300}), at({700, 800}), at({2000, 450})}, screen);
    const auto handle = points().threePointEdgeHandles[2];
    ASSERT_TRUE(handle);
    const Point h = handle->position;
    points3[1]->position = h + Point(0, 5);  // the second point's square holds the press as well
    down(h + Point(0, 2));
    EXPECT_EQ(points3[2]->state, State::RepositionDrag);
    EXPECT_EQ(points3[2]->position, h);
    EXPECT_EQ(points3[1]->state, State::Locked);
    EXPECT_FALSE(points().threePointEdgeHandles[2]);
    up(h + Point(0, 2));
    up(h + Point(0, 2));  // picked up by the tap, put down by the next release

    points().restoreThreePointPerspective({at({500, 500}), at({510, 505}), at({1100, 300})}, screen);
    down({505, 502});
    EXPECT_EQ(points3[0]->state, State::RepositionDrag);
    EXPECT_EQ(points3[1]->state, State::Locked);
    up({505, 502});
    up({505, 502});

    // The third point dragged into the first point's square only: the step against the first stops
    // it, the step against the second moves it there.
    points().restoreThreePointPerspective({at({500, 500}), at({900, 900}), at({1100, 300})}, screen);
    down({1100, 300});
    drag({505, 505});
    EXPECT_EQ(points3[2]->position, Point(505, 505));
    EXPECT_FALSE(points3[2]->isColliding);
}

TEST_F(PerspectiveToolsTest, FourPointPressOnAMirrorTakesItsPoint) {
    use(PerspectiveToolType::FourPoint);
    points().defaultFourPointPerspective(screen);
    hover({10, 10});
    down({523, 452});  // the first point's mirror is at (520, 450)
    const auto& first = points().fourPointPerspectivePoints[1];
    EXPECT_EQ(first->state, State::RepositionDrag);
    EXPECT_EQ(first->position, Point(917, 448));
    drag({500, 450});  // the first point goes under the pen, its mirror opposite
    EXPECT_EQ(first->position, Point(500, 450));
    expectNear(points().fourPointVanishingPositions()[2], {940, 450}, 1e-9);
    expectNear(points().fourPointPerspectivePoints[2]->position, {720, 650}, 1e-9);  // stays on its side
}

TEST_F(PerspectiveToolsTest, PlacingThreePointsThenAStroke) {
    use(PerspectiveToolType::ThreePoint);
    for (const Point p : {Point(300, 300), Point(700, 800), Point(1100, 300)}) {
        hover(p);
        EXPECT_EQ(down(p).type(), EventType::MouseMoved);
        EXPECT_EQ(up(p).type(), EventType::MouseMoved);
    }
    const auto stored = store.perspectiveThreePointData();
    ASSERT_TRUE(stored && stored->size() == 3);
    EXPECT_EQ((*stored)[1]->position, Point(700, 800));
    hover({10, 10});
    down({700, 400});
    drag({700, 420});  // upwards: towards the second point
    expectNear(viewOf(drag({710, 500})), {700, 500}, 1e-3);
}

}  // namespace
}  // namespace nw
