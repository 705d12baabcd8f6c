// The overlay view: coordinate conversion, right-angle snapping, and stamp and session injection on
// the manual clock through a real event tap of a private event system.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay/IndicatorLines.h"
#include "overlay/OverlayView.h"
#include "overlay/support/QtTestApplication.h"
#include "platform/Log.h"
#include "platform/ManualClock.h"
#include "platform/input/EventSystem.h"
#include "platform/input/SimulatedInputBackend.h"
#include "platform/ui/Screen.h"
#include "recording/RecordingEngine.h"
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

RecordedSample sampleAt(double x, double y, double dtMillis, double pressure = 0.5, double tiltX = 0,
                        double tiltY = 0) {
    RecordedSample s;
    s.rawX = s.filteredX = x;
    s.rawY = s.filteredY = y;
    s.pressure = pressure;
    s.tiltX = tiltX;
    s.tiltY = tiltY;
    s.dtMillis = dtMillis;
    return s;
}

RecordedStroke strokeOf(std::vector<RecordedSample> samples, double gap = 0) {
    RecordedStroke stroke;
    stroke.samples = std::move(samples);
    stroke.gapMillisBefore = gap;
    return stroke;
}

RecordedSession sessionOf(std::vector<RecordedStroke> strokes) {
    RecordedSession session;
    session.strokes = std::move(strokes);
    return session;
}

class OverlayViewTest : public ::testing::Test {
protected:
    OverlayViewTest() : useClock(clock) {
        test::ensureQtApplication();
        FakeScreens::install({FakeScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "Main"}});
        auto backend = std::make_unique<platform::SimulatedInputBackend>();
        sim = backend.get();
        system.setBackend(std::move(backend));
        // A pass-through tap whose proxy the overlay posts through.
        tap = system.createTap(platform::TapLocation::HID, platform::TapPlacement::HeadInsert,
                               platform::TapOptions::Default, 0x1800066,
                               [](platform::EventTapProxy, EventType, Event& e) { return &e; });
        view = std::make_shared<OverlayView>(Rect{0, 0, 1920, 1080});
        view->setRecordingEngine(&recorder);
        view->setPrimaryScreen(platform::Screen::screens().front());
        view->setActiveScreen(platform::Screen::screens().front());
        view->eventTap = tap->proxy();
    }
    ~OverlayViewTest() override {
        view.reset();
        FakeScreens::uninstall();
    }

    // Received pointer events with their time since the first one, in milliseconds.
    struct Posted {
        EventType type;
        Point at;
        double millis;
        double pressure;
        double tiltX;
        double tiltY;
    };
    std::vector<Posted> posted() const {
        std::vector<Posted> out;
        std::optional<double> start;
        for (const auto& e : sim->received()) {
            if (!platform::isMouseEventType(e.type())) continue;
            const double t = static_cast<double>(e.timestamp());
            if (!start) start = t;
            out.push_back({e.type(), e.location(), (t - *start) / 1e6, e.doubleValue(EventField::TabletPressure),
                           e.doubleValue(EventField::TabletTiltX), e.doubleValue(EventField::TabletTiltY)});
        }
        return out;
    }
    void runFor(double seconds) {
        for (double t = 0; t < seconds; t += 0.001) clock.advance(0.001);
    }

    test::TempDefaults defaults;
    platform::ManualClock clock;
    platform::ScopedClockOverride useClock;
    platform::EventSystem system;
    platform::SimulatedInputBackend* sim = nullptr;
    std::shared_ptr<platform::EventTap> tap;
    RecordingEngine recorder;
    std::shared_ptr<OverlayView> view;
};

TEST_F(OverlayViewTest, ConvertsBetweenViewAndGlobalCoordinatesOnEveryScreen) {
    FakeScreens::install({FakeScreen{{0, 0, 1920, 1080}, {}, 1, "A"}, FakeScreen{{1920, 0, 1920, 1080}, {}, 2, "B"}});
    const auto screens = platform::Screen::screens();
    view->setPrimaryScreen(screens[0]);

    view->setActiveScreen(screens[0]);
    EXPECT_EQ(view->viewToGlobal({100, 100}), Point(100, 980));
    EXPECT_EQ(view->globalToView({100, 980}), Point(100, 100));

    view->setActiveScreen(screens[1]);
    EXPECT_EQ(view->viewToGlobal({0, 0}), Point(1920, 1080));
    for (const Point p : {Point{0, 0}, Point{12.5, -40}, Point{1919, 1079}})
        EXPECT_EQ(view->globalToView(view->viewToGlobal(p)), p);
}

TEST_F(OverlayViewTest, SnapsOnlyVectorsWithinTwoDegreesOfAnAxis) {
    struct Case {
        Point d;
        Point expected;
    };
    const double l = std::hypot(0.5, 100);
    for (const Case& c : {Case{{0.5, 100}, {0, l}}, Case{{10, 100}, {10, 100}}, Case{{100, -1}, {std::hypot(100, 1), 0}},
                          Case{{-1, -100}, {0, -std::hypot(1, 100)}}, Case{{-100, 3}, {-std::hypot(100, 3), 0}}, Case{{-100, 5}, {-100, 5}}}) {
        RulerPoint anchor;
        anchor.position = {50, 50};
        RulerPoint point;
        point.position = {50 + c.d.x, 50 + c.d.y};
        OverlayView::snapToRightAngle(point, anchor);
        EXPECT_NEAR(point.position.x, 50 + c.expected.x, 1e-9) << c.d.x << "," << c.d.y;
        EXPECT_NEAR(point.position.y, 50 + c.expected.y, 1e-9) << c.d.x << "," << c.d.y;
    }
}

TEST_F(OverlayViewTest, StampLandsUnderThePenWithItsTimingClamped) {
    recorder.armStamp(sessionOf({strokeOf({sampleAt(500, 400, 0), sampleAt(510, 400, 1), sampleAt(520, 400, 1000),
                                           sampleAt(530, 400, 10)}),
                                 strokeOf({sampleAt(600, 400, 0)}, -5)}));
    ASSERT_TRUE(view->startStampInjection({800, 300}));
    runFor(1.0);

    const auto events = posted();
    ASSERT_EQ(events.size(), 7u);
    const std::vector<EventType> types{EventType::LeftMouseDown,   EventType::LeftMouseDragged, EventType::LeftMouseDragged,
                                       EventType::LeftMouseDragged, EventType::LeftMouseUp,      EventType::LeftMouseDown,
                                       EventType::LeftMouseUp};
    const std::vector<double> millis{0, 4, 304, 314, 314, 318, 318};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, types[i]) << i;
        EXPECT_NEAR(events[i].millis, millis[i], 1e-6) << i;
    }
    EXPECT_EQ(events[0].at, Point(800, 300));
    EXPECT_EQ(events[3].at, Point(830, 300));
    EXPECT_EQ(events[5].at, Point(900, 300));
    EXPECT_FALSE(view->stampInjecting);
    EXPECT_FALSE(view->injectStrokeOpen);
}

TEST_F(OverlayViewTest, PressureAndTiltAreClampedToTheirRanges) {
    recorder.replay(sessionOf({strokeOf({sampleAt(10, 10, 0, 1.7, -3, 0.5), sampleAt(11, 10, 5, -0.2, 0.25, 9)})}));
    ASSERT_TRUE(view->startSessionReplay());
    runFor(0.05);
    const auto events = posted();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].pressure, 1.0);
    EXPECT_EQ(events[0].tiltX, -1.0);
    EXPECT_EQ(events[0].tiltY, 0.5);
    EXPECT_EQ(events[1].pressure, 0.0);
    EXPECT_EQ(events[1].tiltY, 1.0);
    EXPECT_EQ(events[0].at, Point(10, 10));  // a replay posts where the recording was made
}

TEST_F(OverlayViewTest, InjectedPointsStayOnTheUnionOfTheDisplays) {
    // 1440x900 primary and a 1920x1080 display to its right, bottoms aligned: in global
    // coordinates the second one spans x 1440 ... 3360 and y -180 ... 900.
    FakeScreens::install(FakeScreens::standardPair());
    struct Case {
        Point in;
        Point out;
    };
    for (const Case& c : {Case{{2000, -100}, {2000, -100}},  // on the second display: kept
                          Case{{3500, 100}, {3359, 100}},    // right of everything
                          Case{{-50, 950}, {0, 899}},        // below-left of the primary
                          Case{{1000, -150}, {1000, 0}},     // above the primary, left of the second
                          Case{{2100, 1000}, {2100, 899}}}) {
        EXPECT_EQ(OverlayView::clampToDisplays(c.in), c.out) << c.in.x << "," << c.in.y;
    }
    FakeScreens::install({FakeScreen{{0, 0, 1920, 1080}, {}, 1, "Main"}});
    EXPECT_EQ(OverlayView::clampToDisplays({2100, 500}), Point(1919, 500));
}

TEST_F(OverlayViewTest, StoppingMidStrokePostsOneMouseUpAndNothingMore) {
    recorder.armStamp(sessionOf({strokeOf({sampleAt(100, 100, 0), sampleAt(110, 100, 20), sampleAt(120, 100, 20)})}));
    ASSERT_TRUE(view->startStampInjection({100, 100}));
    runFor(0.03);  // down, then one drag
    view->stopInjection();
    runFor(0.2);
    const auto events = posted();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].type, EventType::LeftMouseUp);
    EXPECT_EQ(events[2].at, Point(110, 100));
    EXPECT_FALSE(view->stampInjecting);
}

TEST_F(OverlayViewTest, AStrokeThatLostItsRecordingIsClosed) {
    recorder.replay(sessionOf({strokeOf({sampleAt(100, 100, 0), sampleAt(110, 100, 20)})}));
    ASSERT_TRUE(view->startSessionReplay());
    runFor(0.005);
    recorder.clearReplay();
    runFor(0.1);
    const auto events = posted();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, EventType::LeftMouseUp);
    EXPECT_FALSE(view->stampInjecting);
}

TEST_F(OverlayViewTest, NothingStartsWithoutATapProxyOrSomethingToPlace) {
    recorder.replay(sessionOf({strokeOf({sampleAt(1, 1, 0)})}));
    EXPECT_FALSE(view->startStampInjection({5, 5}));  // held, not armed as a stamp
    view->eventTap.reset();
    EXPECT_FALSE(view->startSessionReplay());
    view->eventTap = tap->proxy();
    recorder.armStamp(sessionOf({strokeOf({}), strokeOf({sampleAt(1, 1, 0)})}));
    EXPECT_FALSE(view->startStampInjection({5, 5}));  // its first stroke is empty
    EXPECT_FALSE(view->stampInjecting);
}

TEST_F(OverlayViewTest, ASampleThatIsNoNumberIsSkippedAndTheStrokeClosesWhereItWas) {
    const double nan = std::nan("");
    recorder.replay(sessionOf({strokeOf({sampleAt(10, 10, 0), sampleAt(nan, 20, 5), sampleAt(30, 30, 5)}),
                               strokeOf({sampleAt(40, 40, 0), sampleAt(50, INFINITY, 5), sampleAt(60, 60, 5)}, 10)}));
    ASSERT_TRUE(view->startSessionReplay());
    runFor(0.027);  // the first stroke, and the second up to its sample at infinity (at 25 ms)
    EXPECT_EQ(view->injectLastPos, Point(40, 40));
    view->stopInjection();
    const auto events = posted();
    const std::vector<std::pair<EventType, Point>> expected{
        {EventType::LeftMouseDown, {10, 10}}, {EventType::LeftMouseDragged, {30, 30}},
        {EventType::LeftMouseUp, {30, 30}},   {EventType::LeftMouseDown, {40, 40}},
        {EventType::LeftMouseUp, {40, 40}},  // the stop closes the stroke at its last posted place
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, expected[i].first) << i;
        EXPECT_EQ(events[i].at, expected[i].second) << i;
    }
}

// The application gets whole press-drag-release runs also where a stroke's first or last sample
// cannot be posted: the press comes with the first sample that can be, the release where the
// stroke was last posted.
TEST_F(OverlayViewTest, AStrokeWhoseEndsCannotBePostedStillPressesAndReleases) {
    const double nan = std::nan("");
    recorder.replay(sessionOf({strokeOf({sampleAt(nan, 10, 0), sampleAt(20, 20, 5), sampleAt(30, 30, 5)}),
                               strokeOf({sampleAt(40, 40, 0), sampleAt(50, 50, 5), sampleAt(nan, nan, 5)}, 10),
                               strokeOf({sampleAt(nan, 1, 0)}, 10)}));
    ASSERT_TRUE(view->startSessionReplay());
    runFor(0.2);
    EXPECT_FALSE(view->stampInjecting);
    const auto events = posted();
    const std::vector<std::pair<EventType, Point>> expected{
        {EventType::LeftMouseDown, {20, 20}}, {EventType::LeftMouseDragged, {30, 30}},
        {EventType::LeftMouseUp, {30, 30}},   {EventType::LeftMouseDown, {40, 40}},
        {EventType::LeftMouseDragged, {50, 50}}, {EventType::LeftMouseUp, {50, 50}},
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, expected[i].first) << i;
        EXPECT_EQ(events[i].at, expected[i].second) << i;
    }
}

// After the last stroke of a stamp that is still armed the overlay is redrawn, so that the
// preview follows the pointer again; after a replay nothing is drawn for it.
TEST_F(OverlayViewTest, TheEndOfAStampRedrawsTheOverlayTheEndOfAReplayDoesNot) {
    for (const bool stamp : {true, false}) {
        const auto session = sessionOf({strokeOf({sampleAt(100, 100, 0), sampleAt(110, 100, 5)})});
        stamp ? recorder.armStamp(session) : recorder.replay(session);
        ASSERT_TRUE(stamp ? view->startStampInjection({200, 200}) : view->startSessionReplay());
        view->refreshArea.reset();
        runFor(0.05);
        EXPECT_FALSE(view->stampInjecting);
        ASSERT_EQ(view->refreshArea.has_value(), stamp) << (stamp ? "stamp" : "replay");
        if (stamp) {
            EXPECT_EQ(*view->refreshArea, view->bounds());
        }
        recorder.clearReplay();
    }
}

TEST_F(OverlayViewTest, AnEmptyStrokeIsSkippedAfterOneStep) {
    recorder.replay(sessionOf({strokeOf({sampleAt(1, 1, 0)}), strokeOf({}), strokeOf({sampleAt(2, 2, 0)}, 50)}));
    ASSERT_TRUE(view->startSessionReplay());
    runFor(0.2);
    const auto events = posted();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_NEAR(events[2].millis, 4 + 4, 1e-6);  // the empty stroke costs one 4 ms step
    EXPECT_EQ(events[2].at, Point(2, 2));
}

// A recording from elsewhere may begin with a stroke without samples (the recorder writes none):
// the replay plays the strokes that have them; a recording without a single sample is refused,
// and says so.
TEST_F(OverlayViewTest, AReplayWhoseFirstStrokeIsEmptyPlaysTheRest) {
    recorder.replay(sessionOf({strokeOf({}), strokeOf({sampleAt(20, 30, 0), sampleAt(25, 30, 10)}, 40)}));
    ASSERT_TRUE(view->startSessionReplay());
    runFor(0.1);
    const auto events = posted();
    const std::vector<EventType> types{EventType::LeftMouseDown, EventType::LeftMouseDragged, EventType::LeftMouseUp};
    ASSERT_EQ(events.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) EXPECT_EQ(events[i].type, types[i]) << i;
    EXPECT_EQ(events[0].at, Point(20, 30));
    EXPECT_EQ(events[2].at, Point(25, 30));
    EXPECT_FALSE(view->stampInjecting);

    platform::LogCapture log;
    recorder.replay(sessionOf({strokeOf({}), strokeOf({})}));
    EXPECT_FALSE(view->startSessionReplay());
    EXPECT_FALSE(view->stampInjecting);
    EXPECT_TRUE(log.contains("keine Stiftprobe"));
    runFor(0.05);
    EXPECT_EQ(posted().size(), types.size());  // nothing more
}

// The older model's two followers, stepped by hand: the spring pulls its point by a constant force
// towards the target and posts the blend of point and target, unless position averaging is on,
// which takes the spring's output as its own target; averaging moves its point by the amount
// towards its target and posts it. A point that is not a number is only counted.
TEST_F(OverlayViewTest, SpringAndAveragingFollowersStepAndPost) {
    IndicatorLines::ControllerLink link;
    Point previous, previousString;
    link.previousLocation = &previous;
    link.previousPositionStringLocation = &previousString;

    // The spring step by its formula, in its order.
    const Point s0{1, 2}, e{7, 3};
    view->springStartpoint = s0;
    view->springEndpoint = e;
    view->springAmount = 0.3f;
    Point s = s0, velocity{0, 0};
    for (int step = 0; step < 3; ++step) {
        IndicatorLines::physicsEngineTimer(*view, &link);
        const double d = std::hypot(e.x - s.x, e.y - s.y);
        const Point u{(e.x - s.x) / d, (e.y - s.y) / d};
        const Point a{1.0 * u.x / 0.07, 1.0 * u.y / 0.07};
        velocity = {0.97 * (velocity.x + a.x * 0.1), 0.97 * (velocity.y + a.y * 0.1)};
        s = {s.x + velocity.x * 0.1, s.y + velocity.y * 0.1};
        const double keep = static_cast<double>(1.0f - 0.3f), amount = static_cast<double>(0.3f);
        const Point output{keep * e.x + amount * s.x, keep * e.y + amount * s.y};
        EXPECT_EQ(view->springStartpoint, s) << step;
        EXPECT_EQ(view->currentSpringVelocity, velocity) << step;
        EXPECT_EQ(view->springFinalOutput, output) << step;
        EXPECT_EQ(view->averagingEndpoint, output) << step;
        EXPECT_EQ(previous, view->viewToGlobal(output));
        EXPECT_EQ(previousString, previous);
    }
    EXPECT_EQ(posted().size(), 3u);

    // Amount 1 posts the moving point, 0 the target; with averaging on nothing is posted.
    struct SpringCase {
        float amount;
        bool averaging;
        bool posts;
    };
    for (const auto& c : {SpringCase{1.0f, false, true}, SpringCase{0.0f, false, true}, SpringCase{1.0f, true, false}}) {
        sim->clearReceived();
        view->springStartpoint = {100, 100};
        view->springEndpoint = {200, 100};
        view->currentSpringVelocity = {0, 0};
        view->springAmount = c.amount;
        link.positionAverageEnabled = c.averaging;
        IndicatorLines::physicsEngineTimer(*view, &link);
        const Point expected = c.amount == 1.0f ? view->springStartpoint : Point(200, 100);
        EXPECT_EQ(view->springFinalOutput, expected);
        EXPECT_EQ(view->averagingEndpoint, expected);
        const auto events = posted();
        ASSERT_EQ(events.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(events[0].type, EventType::LeftMouseDragged);
            EXPECT_EQ(events[0].at, view->viewToGlobal(expected));
        }
    }

    // Averaging: 0.5 halfway, 0 onto the target, 1 stays.
    struct AveragingCase {
        float amount;
        Point expected;
    };
    for (const auto& c : {AveragingCase{0.5f, {150, 300}}, AveragingCase{0.0f, {200, 400}}, AveragingCase{1.0f, {100, 200}}}) {
        sim->clearReceived();
        view->averagingStartpoint = {100, 200};
        view->averagingEndpoint = {200, 400};
        link.positionAverageAmount = c.amount;
        IndicatorLines::averagingEngineTimer(*view, &link);
        EXPECT_EQ(view->averagingStartpoint, c.expected);
        EXPECT_EQ(previous, view->viewToGlobal(c.expected));
        ASSERT_EQ(posted().size(), 1u);
        EXPECT_EQ(posted()[0].at, view->viewToGlobal(c.expected));
    }

    // Not a number: counted, nothing moves or is posted; without the controller nothing at all.
    sim->clearReceived();
    const auto counted = view->nanCounter;
    view->startpoint = {std::nan(""), 0};
    view->springStartpoint = {std::nan(""), 0};
    IndicatorLines::averagingEngineTimer(*view, &link);
    IndicatorLines::physicsEngineTimer(*view, &link);
    EXPECT_EQ(view->nanCounter, counted + 2);
    IndicatorLines::averagingEngineTimer(*view, nullptr);
    EXPECT_EQ(view->nanCounter, counted + 2);
    EXPECT_TRUE(posted().empty());
}

// Guide tools that note what the overlay asked them to draw.
struct NotingTools final : OverlayGuideTools {
    std::vector<std::string> drawn;
    void drawGridLattice(OverlayView&) override { drawn.push_back("grid"); }
    void drawFrame(OverlayView&) override { drawn.push_back("frame"); }
    void drawSpring(OverlayView&) override { drawn.push_back("spring"); }
    void drawTwoLockRuler(OverlayView&) override { drawn.push_back("twoLock"); }
};

TEST_F(OverlayViewTest, DrawsTheLatticeUnderTheFrameThenTheToolWithItsDot) {
    using S = OverlayViewDisplayState;
    struct Case {
        bool power, pending;
        S state;
        std::vector<std::string> drawn;
        bool dot;
    };
    const Case cases[] = {
        {true, false, S::TwoLockedRulers, {"grid", "frame", "twoLock"}, true},
        {false, false, S::TwoLockedRulers, {"twoLock"}, true},  // no guides with the power off
        {true, true, S::TwoLockedRulers, {"twoLock"}, true},    // nor while a frame is being drawn
        {true, false, S::Spring, {"grid", "frame", "spring"}, false},
        {true, false, S::None, {"grid", "frame"}, false},
    };
    SettingsStore store;
    store.setGridEnabled(true);
    store.setFrameEnabled(true);
    view->setSettings(&store);
    view->setFrame({0, 0, 200, 100});
    view->startpoint = {50, 50};
    for (const auto& c : cases) {
        auto tools = std::make_shared<NotingTools>();
        view->setGuideTools(tools);
        store.setPowerEnabled(c.power);
        view->frameDrawPending = c.pending;
        view->displayState = c.state;
        const QImage image = view->grabImage();
        EXPECT_EQ(tools->drawn, c.drawn) << static_cast<int>(c.state);
        EXPECT_EQ(qAlpha(image.pixel(50, 49)) > 0, c.dot) << static_cast<int>(c.state);
    }
}

// Guide tools whose Instant ruler has an anchor, or draws one of its points unless it is hidden.
struct AnchorTools final : OverlayGuideTools {
    std::shared_ptr<RulerPoint> point;
    bool unlessHidden = false;
    std::shared_ptr<RulerPoint> instantRulerAnchor() const override { return unlessHidden ? nullptr : point; }
    void drawInstantRuler(OverlayView& view) override {
        if (unlessHidden) view.fillIndicatorCircleUnlessHidden(point);
    }
};

// An indicator circle takes the indicator colour's opacity times the point's, never below 0.1; a
// point that lies nowhere draws nothing, a hidden one nothing where it is asked to stay hidden.
TEST_F(OverlayViewTest, IndicatorCirclesKeepAFloorOfOpacityAndSkipPointsThatLieNowhere) {
    using State = RulerPoint::State;
    struct Case {
        const char* name;
        double colorAlpha, pointAlpha;
        Point at;
        State state;
        bool unlessHidden;
        int alpha;  // at the circle's centre, 0 ... 255
    };
    const Case cases[] = {
        {"opaque", 1, 1, {100, 50}, State::Locked, false, 255},
        {"a point of no opacity", 1, 0, {100, 50}, State::Locked, false, 26},
        {"half of half", 0.5, 0.5, {100, 50}, State::Locked, false, 64},
        {"no number", 1, 1, {std::nan(""), 50}, State::Locked, false, 0},
        {"hidden, yet asked for", 1, 1, {100, 50}, State::Hidden, false, 255},
        {"hidden, unless hidden", 1, 1, {100, 50}, State::Hidden, true, 0},
        {"locked, unless hidden", 1, 0, {100, 50}, State::Locked, true, 26},
    };
    auto tools = std::make_shared<AnchorTools>();
    view->setGuideTools(tools);
    view->setFrame({0, 0, 200, 100});
    view->displayState = OverlayViewDisplayState::InstantRulers;
    view->startpoint = {10, 10};
    for (const Case& c : cases) {
        tools->point = std::make_shared<RulerPoint>();
        tools->point->position = c.at;
        tools->point->radius = 10;
        tools->point->alpha = c.pointAlpha;
        tools->point->state = c.state;
        tools->unlessHidden = c.unlessHidden;
        view->indicatorColor = platform::Color::calibratedRGB(0, 0, 1, c.colorAlpha);
        view->updateIndicatorFillColor();
        const QImage image = view->grabImage();
        EXPECT_NEAR(qAlpha(image.pixel(100, 49)), c.alpha, 2) << c.name;
    }
}

// The armed stamp's outline lies under the pointer: from its first sample there to its last,
// which a dot marks; nothing shows while it cannot be placed.
TEST_F(OverlayViewTest, TheStampPreviewShowsOnlyWhereAClickWouldPlaceTheStamp) {
    SettingsStore store;
    view->setSettings(&store);
    view->setFrame({0, 0, 200, 100});
    const auto stroke = strokeOf({sampleAt(100, 100, 0), sampleAt(200, 100, 5)});
    struct Case {
        const char* name;
        bool power, armed, injecting, pointerKnown, firstStrokeEmpty;
        bool shown;
    };
    const Case cases[] = {
        {"armed under the pointer", true, true, false, true, false, true},
        {"power off", false, true, false, true, false, false},
        {"held, not armed", true, false, false, true, false, false},
        {"while injecting", true, true, true, true, false, false},
        {"pointer unknown", true, true, false, false, false, false},
        {"first stroke empty", true, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        store.setPowerEnabled(c.power);
        const auto session = c.firstStrokeEmpty ? sessionOf({strokeOf({}), stroke}) : sessionOf({stroke});
        c.armed ? recorder.armStamp(session) : recorder.replay(session);
        view->stampInjecting = c.injecting;
        view->stampHoverPoint = c.pointerKnown ? std::optional<Point>(Point{50, 50}) : std::nullopt;
        const QImage image = view->grabImage();
        // View (50, 50) ... (150, 50): image row 49 and 50 (the view's y runs up).
        EXPECT_EQ(qAlpha(image.pixel(100, 49)) > 0, c.shown) << c.name << ": the line";
        EXPECT_EQ(qAlpha(image.pixel(150, 47)) > 0, c.shown) << c.name << ": the end's dot";
        EXPECT_EQ(qAlpha(image.pixel(100, 45)), 0) << c.name << ": a line, not a band";
        EXPECT_EQ(qAlpha(image.pixel(48, 47)), 0) << c.name << ": no dot at the start";
    }
    view->stampInjecting = false;
}

}  // namespace
}  // namespace nw
