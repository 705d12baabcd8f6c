// The vanishing-point tools as a user meets them: strokes of the simulated pen land on the chosen
// ray family, Shift held on the keyboard adds the horizon, the stored layouts come back on a
// two-screen arrangement (invalid ones are replaced by stored defaults), and a picture of each
// tool's overlay.
#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/OverlayViewControllerFixture.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "platform/UserDefaults.h"
#include "platform/ui/UIEvent.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventType;
using platform::PenSample;
using platform::Point;
using State = RulerPoint::State;

constexpr std::size_t kPerspectiveStrokeSamples = 120;

std::shared_ptr<RulerPoint> at(Point p) { return guides::makeRulerPoint(p, State::Locked); }

// A stroke between two global points with a point of deterministic jitter.
std::vector<PenSample> stroke(Point from, Point to) {
    auto samples = platform::ScriptedPenSource::stroke(from, to, kPerspectiveStrokeSamples);
    for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
        const double k = static_cast<double>(i);
        samples[i].location = samples[i].location + Point(std::sin(k * 1.7), std::cos(k * 2.3));
    }
    return samples;
}

double distanceToLineThrough(Point p, Point a, Point towards) {
    return std::abs(guides::cross(p - a, guides::unit(towards - a)));
}

class PerspectiveStrokeTest : public test::OverlayControllerFixture {
public:  // the placing steps of the cases below reach in
    void start(PerspectiveToolType type) {
        settings->setPowerEnabled(true);
        settings->setPerspectiveEnabled(true);
        settings->setPerspectiveToolType(type);
        settings->setPerspectiveMagnetSlider(1.0);
        load();
        coordinator->applySettings();
    }
    GuideTools& tools() { return *GuideTools::of(controller->overlayView()); }
    VanishingPointState& points() { return tools().vanishingPoints; }
    OverlayView& view() { return controller->overlayView(); }
    platform::Rect screen() { return {0, 0, 1920, 1080}; }
    void hover(Point global) {
        system.post(*Event::mouseEvent(EventType::MouseMoved, global, platform::MouseButton::Left));
    }
    // The dragged locations of the last stroke the applications received, in view coordinates.
    std::vector<Point> strokeDrags(Point from, Point to) {
        sim->clearReceived();
        drive(stroke(view().viewToGlobal(from), view().viewToGlobal(to)));
        std::vector<Point> out;
        for (const auto& e : pointerEvents()) {
            if (e.type() == EventType::LeftMouseDown) out.clear();
            if (e.type() == EventType::LeftMouseDragged) out.push_back(view().globalToView(e.location()));
        }
        return out;
    }
    // Every drag lies on the line from the start towards `towards` (whose angle the tools take in
    // single precision).
    void expectOnLine(const std::vector<Point>& drags, Point start, Point towards) {
        ASSERT_GT(drags.size(), kPerspectiveStrokeSamples / 2);
        for (const Point p : drags) ASSERT_LT(distanceToLineThrough(p, start, towards), 1e-3) << p.x << ", " << p.y;
    }
};

TEST_F(PerspectiveStrokeTest, StrokesFollowTheChosenRayFamily) {
    struct Case {
        PerspectiveToolType tool;
        std::function<void(PerspectiveStrokeTest&)> place;
        Point from, to;  // view coordinates
        Point towards;   // the chosen vanishing point (view coordinates)
    };
    const std::vector<Case> cases = {
        {PerspectiveToolType::OnePoint,
         [](PerspectiveStrokeTest& t) { t.points().restoreOnePointPerspective({at({1500, 700})}, t.screen()); },
         {300, 200}, {900, 450}, {1500, 700}},
        {PerspectiveToolType::TwoPoint,
         [](PerspectiveStrokeTest& t) {
             t.points().restoreTwoPointPerspective({at({100, 600}), at({1800, 600})}, t.screen());
         },
         {900, 300}, {1300, 420}, {1800, 600}},
        {PerspectiveToolType::ThreePoint,
         [](PerspectiveStrokeTest& t) {
             t.points().restoreThreePointPerspective({at({200, 700}), at({960, 2000}), at({1700, 700})}, t.screen());
         },
         {900, 300}, {920, 700}, {960, 2000}},
        {PerspectiveToolType::FourPoint,
         [](PerspectiveStrokeTest& t) { t.points().defaultFourPointPerspective(t.screen()); },
         {700, 300}, {1100, 500}, {1160, 540}},  // towards the first point (960 + 200, 540)
    };
    for (const auto& c : cases) {
        controller.reset();
        start(c.tool);
        c.place(*this);
        hover({5, 5});
        const auto drags = strokeDrags(c.from, c.to);
        // The drags before the direction is fixed are held at the start.
        expectOnLine(drags, *view().rulerMouseStart, c.towards);
    }
}

// Precise angles through the simulated pen: each stroke runs along the allowed angle nearest to
// the way it leaves its start (the horizontal, then the vertical), its release included.
TEST_F(PerspectiveStrokeTest, PreciseAngleStrokesRunAlongTheNearestAngle) {
    start(PerspectiveToolType::PreciseAngles);
    for (const auto& [from, to, along] : {std::tuple{Point(300, 200), Point(900, 260), Point(1, 0)},
                                          std::tuple{Point(600, 200), Point(640, 800), Point(0, 1)}}) {
        const auto drags = strokeDrags(from, to);
        const Point s = *view().rulerMouseStart;
        expectOnLine(drags, s, s + along * 1000);
        const auto events = pointerEvents();
        ASSERT_FALSE(events.empty());
        ASSERT_EQ(events.back().type(), EventType::LeftMouseUp);
        EXPECT_LT(distanceToLineThrough(view().globalToView(events.back().location()), s, s + along * 1000), 1e-9);
    }
}

TEST_F(PerspectiveStrokeTest, ShiftOnTheKeyboardAddsTheHorizon) {
    start(PerspectiveToolType::TwoPoint);
    points().restoreTwoPointPerspective({at({100, 600}), at({1800, 900})}, screen());
    hover({5, 5});
    const Point from{700, 300}, to{1300, 400};  // nearly along the horizon, which runs 300:1700
    const Point horizon = from + Point(1700, 300);
    {
        const auto drags = strokeDrags(from, to);
        ASSERT_FALSE(drags.empty());
        EXPECT_GT(distanceToLineThrough(drags.back(), from, horizon), 1);  // some other line
    }
    for (const std::uint16_t key : {std::uint16_t{56}, std::uint16_t{60}}) {
        system.post(Event::keyEvent(key, true));
        expectOnLine(strokeDrags(from, to), from, horizon);
        system.post(Event::keyEvent(key, false));
    }
}

TEST_F(PerspectiveStrokeTest, ModifiedDragsOfAPointCompound) {
    start(PerspectiveToolType::ThreePoint);
    points().restoreThreePointPerspective({at({400, 400}), at({960, 900}), at({1500, 400})}, screen());
    hover({5, 5});
    auto post = [&](EventType type, Point viewPoint, platform::EventFlags flags, Point viewDelta) {
        auto e = *Event::mouseEvent(type, view().viewToGlobal(viewPoint), platform::MouseButton::Left);
        e.setFlags(flags);
        e.setDoubleValue(platform::EventField::MouseDeltaX, viewDelta.x);
        e.setDoubleValue(platform::EventField::MouseDeltaY, -viewDelta.y);
        system.post(e);
    };
    const auto& point = points().threePointVanishingPoints[0];
    struct Case {
        platform::EventFlags flags;
        double perEvent;  // two moving steps (against each other point) per event
    };
    for (const auto& c : {Case{platform::EventFlag::Command, 8}, Case{platform::EventFlag::Shift, 4},
                          Case{platform::EventFlag::Shift | platform::EventFlag::Command, 4}}) {
        const Point before = point->position;
        post(EventType::LeftMouseDown, before, c.flags, {});
        for (int i = 1; i <= 5; ++i) post(EventType::LeftMouseDragged, before + Point(i, 0), c.flags, {1, 0.5});
        EXPECT_NEAR(point->position.x, before.x + 5 * c.perEvent, 1e-6);
        EXPECT_NEAR(point->position.y, before.y + 2.5 * c.perEvent, 1e-6);
        post(EventType::LeftMouseUp, before + Point(5, 0), c.flags, {});
        EXPECT_EQ(point->state, State::RepositionHover);  // released within 6 pt of the press: carried
        post(EventType::LeftMouseDown, point->position, 0, {});
        post(EventType::LeftMouseUp, point->position, 0, {});
        ASSERT_TRUE(point->state == State::Locked || point->state == State::Detected);  // dropped
    }
}

// The mouse on a point's handle (the overlay's window takes the mouse there) drags the point as the
// pen does: Shift doubles the movement, Command (the Super key) quadruples it, Shift wins over
// Command, without a key the point sits under the pointer; the four-point tool moves a point twice
// per event (against each other point), so by four and eight times. The point is stored as dropped.
TEST_F(PerspectiveStrokeTest, TheMouseOnAPointCarriesShiftAndCommandAsThePenDoes) {
    using platform::UIEvent;
    using platform::UIEventType;
    namespace Flag = platform::ModifierFlag;
    struct Case {
        PerspectiveToolType tool;
        platform::ModifierFlags flags;
        double factor;  // of the pointer's movement; 0: under the pointer
    };
    const Case cases[] = {
        {PerspectiveToolType::OnePoint, Flag::shift, 2},
        {PerspectiveToolType::OnePoint, Flag::command, 4},
        {PerspectiveToolType::OnePoint, Flag::shift | Flag::command, 2},
        {PerspectiveToolType::OnePoint, 0, 0},
        {PerspectiveToolType::TwoPoint, Flag::shift, 2},
        {PerspectiveToolType::TwoPoint, Flag::command, 4},
        {PerspectiveToolType::FourPoint, Flag::shift, 4},
        {PerspectiveToolType::FourPoint, Flag::command, 8},
        {PerspectiveToolType::FourPoint, 0, 0},
    };
    // A busy program's toolkit drops a move another one follows in its queue: the drag's last move
    // before the release may be among them, and the release's place still ends the drag.
    for (const bool lastMoveDropped : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.tool)) + " flags " + std::to_string(c.flags) +
                     (lastMoveDropped ? ", the last move dropped" : ""));
        controller.reset();
        start(c.tool);
        std::shared_ptr<RulerPoint> point;
        const char* key = nullptr;
        std::size_t index = 0;
        switch (c.tool) {
        case PerspectiveToolType::OnePoint:
            points().restoreOnePointPerspective({at({960, 540})}, screen());
            point = points().onePointVanishingPoint;
            key = "perspectiveOnePointData";
            break;
        case PerspectiveToolType::TwoPoint:
            points().restoreTwoPointPerspective({at({400, 300}), at({1500, 800})}, screen());  // far from a right angle
            point = points().twoPointVanishingPoints[0];
            key = "perspectiveTwoPointData";
            break;
        default:
            points().restoreFourPointPerspective({at({960, 540}), at({1160, 540}), at({960, 740})}, screen());
            point = points().fourPointPerspectivePoints[1];
            key = "perspectiveFourPointData";
            index = 1;
            break;
        }
        hover({5, 5});
        // The view is its own window here: window coordinates are the overlay's.
        const Point from = point->position;
        const Point step{4, 2};
        auto mouse = [&](UIEventType type, Point at, int clicks) {
            UIEvent e = UIEvent::mouse(type, at, c.flags, clicks);
            if (type == UIEventType::leftMouseDown) view().mouseDown(e);
            if (type == UIEventType::leftMouseDragged) view().mouseDragged(e);
            if (type == UIEventType::leftMouseUp) view().mouseUp(e);
        };
        mouse(UIEventType::leftMouseDown, from, 1);
        for (int i = 1; i <= (lastMoveDropped ? 4 : 5); ++i) mouse(UIEventType::leftMouseDragged, from + step * double(i), 0);
        const Point expected = c.factor == 0 ? from + step * 5.0 : from + step * (5.0 * c.factor);
        if (!lastMoveDropped) {
            EXPECT_NEAR(point->position.x, expected.x, 1e-9);
            EXPECT_NEAR(point->position.y, expected.y, 1e-9);
        }
        mouse(UIEventType::leftMouseUp, from + step * 5.0, 1);
        EXPECT_EQ(point->state, State::Locked) << "a drag of 6 pt or more drops the point";
        const auto saved = guides::storedRulerPoints(platform::UserDefaults::standard(), key);
        ASSERT_TRUE(saved && saved->size() > index && (*saved)[index]);
        EXPECT_NEAR((*saved)[index]->position.x, expected.x, 1e-9);
        EXPECT_NEAR((*saved)[index]->position.y, expected.y, 1e-9);
    }
}

// The four-point tool's points, its axis points' mirrors and the edge handles take the mouse.
TEST_F(PerspectiveStrokeTest, TheFourPointFigureTakesTheMouseOnItsPointsAndMirrors) {
    start(PerspectiveToolType::FourPoint);
    points().restoreFourPointPerspective({at({960, 540}), at({1160, 540}), at({960, 740})}, screen());
    std::vector<platform::Rect> areas;
    tools().handleAreas(view(), areas);
    for (const Point p : {Point(960, 540), Point(1160, 540), Point(760, 540), Point(960, 740), Point(960, 340)}) {
        bool taken = false;
        for (const auto& r : areas) taken = taken || r.contains(p);
        EXPECT_TRUE(taken) << p.x << ", " << p.y;
    }
    EXPECT_EQ(areas.size(), 5u);
}

TEST_F(PerspectiveStrokeTest, StoredLayoutsComeBackOnTwoScreensAndInvalidOnesGetStoredDefaults) {
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "Main"},
                                    platform::FakeScreen{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}, 2, "Side"}});
    auto& d = settings->defaults();
    guides::storeRulerPoints(d, "perspectiveOnePointData", RulerPointList{at({2500, 500})});  // on the side screen
    guides::storeRulerPoints(d, "perspectiveTwoPointData", RulerPointList{at({-50, 300}), at({400, 300})});
    guides::storeRulerPoints(d, "perspectiveThreePointData",
                             RulerPointList{at({100, 100}), at({3000, 900}), at({-400, 100}), at({1, 1})});
    guides::storeRulerPoints(d, "perspectiveFourPointData", RulerPointList{at({3300, 500}), at({0, 0}), at({0, 0})});
    d.setBool("perspectiveFourPointBentRays", true);
    settings->setPerspectiveEnabled(true);
    load();  // restores when the view loads

    // Valid: restored as stored, Locked, with edge handles for points beyond the active screen.
    ASSERT_TRUE(points().onePointVanishingPoint);
    EXPECT_EQ(points().onePointVanishingPoint->position, Point(2500, 500));
    EXPECT_EQ(points().onePointVanishingPoint->state, State::Locked);
    ASSERT_TRUE(points().onePointEdgeHandle);
    EXPECT_NEAR(points().onePointEdgeHandle->position.x, 1900, 1e-9);
    EXPECT_EQ(points().threePointVanishingPoints[1]->position, Point(3000, 900));
    EXPECT_TRUE(points().threePointEdgeHandles[1]);
    EXPECT_TRUE(points().fourPointBentRaysEnabled);

    // Invalid: the defaults around the active screen's centre, stored at once.
    EXPECT_EQ(points().twoPointVanishingPoints[0]->position, Point(910, 490));
    const auto two = guides::storedRulerPoints(d, "perspectiveTwoPointData");
    ASSERT_TRUE(two && two->size() == 2);
    EXPECT_EQ((*two)[1]->position, Point(1010, 590));
    ASSERT_TRUE(settings->perspectiveTwoPointData());
    EXPECT_EQ(settings->perspectiveTwoPointData()->front()->position, Point(910, 490));
    const auto four = guides::storedRulerPoints(d, "perspectiveFourPointData");
    ASSERT_TRUE(four && four->size() == 3);
    EXPECT_EQ((*four)[0]->position, Point(960, 540));
    EXPECT_EQ((*four)[2]->position, Point(960, 740));
    // The valid ones are not rewritten.
    EXPECT_EQ(guides::storedRulerPoints(d, "perspectiveThreePointData")->size(), 4u);
}

// The precise angles' guides: one line through the screen's centre for each enabled angle with a
// theta, drawn only while both "showISOPreview" and "showHelperLines" are set.
TEST_F(PerspectiveStrokeTest, AngleGuidesNeedTheISOPreviewAndHelperLines) {
    auto& d = settings->defaults();
    auto angles = PreciseAngles::defaults();
    angles[2]->state = GridRulersAngleState::Enabled;
    angles[2]->theta = 60;
    angles[3]->state = GridRulersAngleState::Disabled;
    angles[3]->theta = 30;
    settings->setPerspectivePreciseAnglesData(angles);
    start(PerspectiveToolType::PreciseAngles);
    view().overlayViewController = controller;
    auto inked = [](const QImage& image, Point at) {
        int ink = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                ink += qAlpha(image.pixel(static_cast<int>(std::lround(at.x)) + dx, 1080 - static_cast<int>(std::lround(at.y)) + dy));
        return ink > 0;
    };
    const auto along = [](double degrees, double distance) {
        const double r = degrees * M_PI / 180;
        return Point(960, 540) + Point(std::sin(r), std::cos(r)) * distance;
    };
    for (const bool iso : {false, true}) {
        for (const bool helperLines : {false, true}) {
            d.setBool("showISOPreview", iso);
            d.setBool("showHelperLines", helperLines);
            view().requestRedraw();
            const QImage image = view().grabImage();
            const bool shown = iso && helperLines;
            EXPECT_EQ(inked(image, along(0, 400)), shown) << iso << helperLines;
            EXPECT_EQ(inked(image, along(180, 400)), shown) << iso << helperLines;
            EXPECT_EQ(inked(image, along(90, 800)), shown) << iso << helperLines;
            EXPECT_EQ(inked(image, along(240, 500)), shown) << iso << helperLines;
            EXPECT_FALSE(inked(image, along(30, 400))) << iso << helperLines;  // disabled
            EXPECT_FALSE(inked(image, along(45, 400))) << iso << helperLines;
        }
    }
}

// The pointer moving onto a narrower screen gives every tool's point beyond that screen's edge an
// edge handle there, the four-point figure's too: without one the point could not be fetched back.
TEST_F(PerspectiveStrokeTest, AnotherActiveScreenPlacesTheEdgeHandlesAnew) {
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "Main"},
                                    platform::FakeScreen{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}, 2, "Side"}});
    start(PerspectiveToolType::FourPoint);
    controller->trackActiveScreen({500, 500});
    points().restoreOnePointPerspective({at({1500, 540})}, screen());
    points().restoreFourPointPerspective({at({960, 540}), at({1500, 540}), at({960, 740})}, screen());
    ASSERT_FALSE(points().onePointEdgeHandle);
    ASSERT_FALSE(points().fourPointEdgeHandles[1]);
    controller->trackActiveScreen({2500, 500});
    ASSERT_EQ(view().activeScreen()->frame().width(), 1280);
    ASSERT_TRUE(points().onePointEdgeHandle);
    EXPECT_EQ(points().onePointEdgeHandle->position.x, 1260);
    ASSERT_TRUE(points().fourPointEdgeHandles[1]);
    EXPECT_EQ(points().fourPointEdgeHandles[1]->position.x, 1260);
    controller->trackActiveScreen({500, 500});
    EXPECT_FALSE(points().fourPointEdgeHandles[1]);
}

// One picture per tool (the four-point tool straight and with bent rays) and the precise angles.
TEST_F(PerspectiveStrokeTest, EachToolDrawsItsPointsLinesAndRays) {
    auto& d = settings->defaults();
    d.setInteger("perspectiveRayAmount", 48);
    struct Panel {
        PerspectiveToolType tool;
        bool helperLines, bent;
        std::function<void(PerspectiveStrokeTest&)> place;
        Point inked;  // a point on a drawn line (view coordinates)
    };
    const std::vector<Panel> panels = {
        {PerspectiveToolType::OnePoint, false, false,
         [](PerspectiveStrokeTest& t) {
             t.points().restoreOnePointPerspective({at({2400, 700})}, t.screen());
             t.points().onePointVanishingPoint->position = {1200, 500};  // carried: rays show
             guides::setState(t.points().onePointVanishingPoint, State::RepositionHover);
         },
         {1200, 700}},
        {PerspectiveToolType::TwoPoint, true, false,
         [](PerspectiveStrokeTest& t) {
             t.points().restoreTwoPointPerspective({at({-600, 600}), at({1500, 600})}, t.screen());
         },
         {960, 600}},
        {PerspectiveToolType::ThreePoint, true, false,
         [](PerspectiveStrokeTest& t) {
             t.points().restoreThreePointPerspective({at({200, 600}), at({960, 1600}), at({1700, 600})}, t.screen());
         },
         {960, 600}},
        {PerspectiveToolType::FourPoint, true, false,
         [](PerspectiveStrokeTest& t) { t.points().defaultFourPointPerspective(t.screen()); }, {1060, 540}},
        {PerspectiveToolType::FourPoint, false, true,
         [](PerspectiveStrokeTest& t) {
             t.points().restoreFourPointPerspective({at({960, 540}), at({1260, 540}), at({960, 840})}, t.screen());
             guides::setState(t.points().fourPointPerspectivePoints[1], State::RepositionHover);
         },
         {960, 240}},  // the circle through all four vanishing points
        {PerspectiveToolType::PreciseAngles, true, false, [](PerspectiveStrokeTest&) {}, {960 + 300, 540 + 173.2}},
    };
    start(PerspectiveToolType::OnePoint);
    view().overlayViewController = controller;  // as the configured window sets it: the angle guides need it
    view().indicatorColor = platform::Color::calibratedRGB(0, 0.4, 1, 1);
    view().updateIndicatorFillColor();
    QImage sheet(3 * 640, 2 * 360, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const auto& panel = panels[i];
        d.setBool("showHelperLines", panel.helperLines);
        d.setBool("showISOPreview", true);
        settings->setPerspectiveToolType(panel.tool);
        if (panel.tool == PerspectiveToolType::PreciseAngles) {
            auto angles = PreciseAngles::defaults();
            angles[2]->state = GridRulersAngleState::Enabled;
            angles[2]->theta = 60;
            settings->setPerspectivePreciseAnglesData(angles);
        }
        settings->setPerspectiveFourPointBentRays(panel.bent);
        coordinator->applySettings();
        panel.place(*this);
        const QImage image = view().grabImage();
        bool inked = false;
        const int x = static_cast<int>(panel.inked.x), y = 1080 - static_cast<int>(panel.inked.y);
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy) inked = inked || qAlpha(image.pixel(x + dx, y + dy)) > 0;
        EXPECT_TRUE(inked) << i;
        painter.drawImage(QRect(static_cast<int>(i % 3) * 640, static_cast<int>(i / 3) * 360, 640, 360), image);
    }
    painter.end();
    EXPECT_TRUE(sheet.save(QStringLiteral(NW_BINARY_DIR "/overlay-perspective.png")));
}

}  // namespace
}  // namespace nw
