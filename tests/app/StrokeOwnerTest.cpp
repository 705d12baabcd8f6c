// One owner per stroke, and whole presses only: for every guide tool, with the frame off, with a
// frame handle grabbed and with a frame draw armed, taps, strokes and double clicks of the
// simulated pen reach the application as whole press-drag-release sequences or not at all; a
// stroke the frame takes delivers nothing to it. The same with a ruler and a perspective tool both
// on (a press on a vanishing point moves it, other strokes both rewrite), and with a replay or a
// stamp running in any order with the pen.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/OverlayViewControllerFixture.h"
#include "overlay/FrameInteraction.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "overlay/OwnWindows.h"
#include "platform/UserDefaults.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/Window.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventType;
using platform::PenSample;
using platform::Point;
using platform::ScriptedPenSource;

struct Tool {
    const char* name;
    bool ruler;
    RulersToolType rulerType;
    PerspectiveToolType perspectiveType;
};

const Tool kTools[] = {
    {"InstantRuler", true, RulersToolType::Instant, {}},
    {"OnePointRuler", true, RulersToolType::OnePoint, {}},
    {"TwoPointRuler", true, RulersToolType::TwoPoint, {}},
    {"BendyRuler", true, RulersToolType::Bendy, {}},
    {"CircularRuler", true, RulersToolType::Circular, {}},
    {"FormRuler", true, RulersToolType::Form, {}},
    {"PreciseAngles", false, {}, PerspectiveToolType::PreciseAngles},
    {"OnePointPerspective", false, {}, PerspectiveToolType::OnePoint},
    {"TwoPointPerspective", false, {}, PerspectiveToolType::TwoPoint},
    {"ThreePointPerspective", false, {}, PerspectiveToolType::ThreePoint},
    {"FourPointPerspective", false, {}, PerspectiveToolType::FourPoint},
};

enum class FrameMode { off, grabbed, armedDraw };
enum class Gesture { tap, stroke, doubleClick };

const char* name(FrameMode m) {
    switch (m) {
    case FrameMode::off: return "frame off";
    case FrameMode::grabbed: return "frame grabbed";
    case FrameMode::armedDraw: return "armed frame draw";
    }
    return "";
}
const char* name(Gesture g) {
    switch (g) {
    case Gesture::tap: return "tap";
    case Gesture::stroke: return "stroke";
    case Gesture::doubleClick: return "double click";
    }
    return "";
}

std::vector<PenSample> gestureSamples(Gesture g, Point at) {
    switch (g) {
    case Gesture::tap: return ScriptedPenSource::stroke(at, at + Point(10, 5), 6);  // under every fixing distance
    case Gesture::stroke: return ScriptedPenSource::stroke(at, at + Point(180, 70), 30);
    case Gesture::doubleClick: {
        auto samples = ScriptedPenSource::stroke(at, at, 2);
        const auto second = ScriptedPenSource::stroke(at + Point(1, 1), at + Point(1, 1), 2);
        samples.insert(samples.end(), second.begin(), second.end());
        return samples;
    }
    }
    return {};
}

// Whole sequences: a press, drags and one release, or pointer moves only. Answers what is wrong.
std::string brokenSequence(const std::vector<Event>& events) {
    bool open = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const EventType t = events[i].type();
        const bool wrong = (t == EventType::LeftMouseDown && open) || (t == EventType::LeftMouseDragged && !open) ||
                           (t == EventType::LeftMouseUp && !open) || (t == EventType::MouseMoved && open);
        if (wrong) return "event " + std::to_string(i) + " of type " + std::to_string(static_cast<int>(t));
        if (t == EventType::LeftMouseDown) open = true;
        if (t == EventType::LeftMouseUp) open = false;
    }
    return open ? std::string("a press that is never released") : std::string();
}

bool anyButtonEvent(const std::vector<Event>& events) {
    for (const auto& e : events)
        if (e.type() == EventType::LeftMouseDown || e.type() == EventType::LeftMouseDragged ||
            e.type() == EventType::LeftMouseUp)
            return true;
    return false;
}

class StrokeOwnerTest : public test::OverlayControllerFixture, public ::testing::WithParamInterface<Tool> {
protected:
    // A fresh program with the tool on (and its points where earlier runs left them).
    void startFresh(bool synthetic, FrameMode mode) {
        controller.reset();
        settings = std::make_unique<SettingsStore>();
        coordinator = std::make_unique<AppCoordinator>(*settings);
        settings->defaults().setBool("allowSyntheticMouseEvents", synthetic);
        settings->setPowerEnabled(true);
        settings->setFrameEnabled(mode != FrameMode::off);
        const Tool& tool = GetParam();
        settings->setRulersEnabled(tool.ruler);
        settings->setPerspectiveEnabled(!tool.ruler);
        settings->setRulersToolType(tool.rulerType);
        settings->setPerspectiveToolType(tool.perspectiveType);
        load();
        coordinator->applySettings();
        sim->clearReceived();
    }
    void hover(Point global) { system.post(*Event::mouseEvent(EventType::MouseMoved, global, platform::MouseButton::Left)); }
    platform::Rect frame() const { return {settings->frameBoundsOrigin(), settings->frameBoundsSize()}; }
};

TEST_P(StrokeOwnerTest, ApplicationsGetWholePressesOrNothing) {
    // Where the tools keep their points and handles by default (the middle of the screen and
    // around it), and open ground.
    const Point places[] = {{960, 540}, {1280, 540}, {700, 400}, {1010, 490}};
    for (const bool synthetic : {false, true}) {
        for (const FrameMode mode : {FrameMode::off, FrameMode::grabbed, FrameMode::armedDraw}) {
            startFresh(synthetic, mode);
            for (const Point place : places) {
                for (const Gesture g : {Gesture::tap, Gesture::stroke, Gesture::doubleClick}) {
                    SCOPED_TRACE(std::string(GetParam().name) + ", " + name(mode) + ", " + name(g) + " at " +
                                 std::to_string(place.x) + "," + std::to_string(place.y) +
                                 (synthetic ? ", synthetic presses" : ""));
                    Point at = place;
                    if (mode == FrameMode::grabbed) at = {frame().maxX(), frame().maxY()};  // bottom-right corner
                    if (mode == FrameMode::armedDraw) armFrameDrawing(controller->overlayView());
                    const platform::Rect before = frame();
                    hover(at);
                    sim->clearReceived();
                    drive(gestureSamples(g, at));
                    const auto received = pointerEvents();
                    EXPECT_EQ(brokenSequence(received), "");
                    if (mode != FrameMode::off) {
                        EXPECT_FALSE(anyButtonEvent(received)) << "the frame's gesture reached the application";
                        if (g == Gesture::stroke) {
                            EXPECT_NE(frame(), before) << "the frame did not follow";
                        }
                    }
                    EXPECT_EQ(controller->overlayView().frameInteractionMode, FrameInteractionMode::none);
                    clock.advance(1.0);  // the next gesture starts a new click series
                }
            }
        }
    }
}

// With a ruler and a perspective tool both on, a stroke the frame takes reaches neither: no ruler
// starts a stroke from it and no perspective lock is made.
TEST_P(StrokeOwnerTest, TheFramesStrokeReachesNoTool) {
    if (!GetParam().ruler) GTEST_SKIP() << "the ruler case covers the pairing";
    startFresh(false, FrameMode::grabbed);
    settings->setPerspectiveEnabled(true);
    settings->setPerspectiveToolType(PerspectiveToolType::PreciseAngles);
    coordinator->applySettings();
    auto& view = controller->overlayView();
    const Point corner{frame().maxX(), frame().maxY()};
    hover(corner);
    view.rulerMouseStart.reset();
    view.perspectiveVector.reset();
    drive(ScriptedPenSource::stroke(corner, corner + Point(120, 40), 20));
    EXPECT_FALSE(view.rulerMouseStart.has_value()) << "a ruler saw the frame's stroke";
    EXPECT_FALSE(view.perspectiveVector.has_value()) << "the perspective tool saw the frame's stroke";
}

// The guides switched while a stroke is under way (the panel, a shortcut or the older bar change
// them while the pen is down): the stroke ends as it began - the application gets it whole and
// without a jump to another tool's line (its step across the switch no longer than two of the
// pen's), and without a second press when a preset puts the tools' points back - and the tools
// chosen take the next stroke.
TEST_P(StrokeOwnerTest, GuidesSwitchedDuringAStrokeLeaveItAsItBegan) {
    struct Switch {
        const char* name;
        std::function<void(SettingsStore&)> apply;
        bool restoresPoints = false;  // the guides' points read again, as a preset applied does
    };
    const Switch switches[] = {
        {"rulers off", [](SettingsStore& s) { s.setRulersEnabled(false); }},
        {"perspective off", [](SettingsStore& s) { s.setPerspectiveEnabled(false); }},
        {"rulers on", [](SettingsStore& s) { s.setRulersEnabled(true); }},
        {"perspective on", [](SettingsStore& s) { s.setPerspectiveEnabled(true); }},
        {"another ruler", [](SettingsStore& s) { s.setRulersToolType(RulersToolType::Circular); }},
        {"another perspective", [](SettingsStore& s) { s.setPerspectiveToolType(PerspectiveToolType::ThreePoint); }},
        {"frame on", [](SettingsStore& s) { s.setFrameEnabled(true); }},
        {"grid and its snapping on",
         [](SettingsStore& s) {
             s.setGridEnabled(true);
             s.setGridSnapEnabled(true);
         }},
        {"a preset's guides", [](SettingsStore&) {}, true},
        {"a preset's other ruler", [](SettingsStore& s) { s.setRulersToolType(RulersToolType::OnePoint); }, true},
    };
    for (const bool synthetic : {false, true}) {
        for (const Point at : {Point{700, 400}, Point{960, 540}}) {
            const auto samples = ScriptedPenSource::stroke(at, at + Point(180, 70), 40);
            const double penStep = guides::distance(samples[0].location, samples[1].location);
            for (const auto& change : switches) {
                SCOPED_TRACE(std::string(GetParam().name) + ", " + change.name + " at " + std::to_string(at.x) + "," +
                             std::to_string(at.y) + (synthetic ? ", synthetic presses" : ""));
                startFresh(synthetic, FrameMode::off);
                hover(at);
                sim->clearReceived();
                // The stroke, the guides switched after half of its reports.
                std::size_t atSwitch = 0;
                auto& driver = sim->driver();
                driver.setSource(std::make_unique<ScriptedPenSource>(samples));
                for (std::size_t i = 0; driver.step(); ++i) {
                    clock.advance(kReportInterval);
                    if (i + 1 == samples.size() / 2) {
                        atSwitch = pointerEvents().size();
                        change.apply(*settings);
                        coordinator->applySettings();
                        if (change.restoresPoints) {
                            coordinator->restoreRulers();
                            coordinator->restorePerspective();
                        }
                    }
                }
                clock.advance(1.0);
                const auto received = pointerEvents();
                EXPECT_EQ(brokenSequence(received), "");
                // The step the application's stroke takes from before the switch to after it.
                const auto inStroke = [&](std::size_t i) {
                    const EventType t = received[i].type();
                    return t == EventType::LeftMouseDown || t == EventType::LeftMouseDragged || t == EventType::LeftMouseUp;
                };
                std::optional<Point> before, after;
                for (std::size_t i = 0; i < received.size(); ++i) {
                    if (!inStroke(i)) continue;
                    if (i < atSwitch) {
                        before = received[i].location();
                    } else if (!after) {
                        after = received[i].location();
                    }
                }
                if (before && after) {
                    EXPECT_LE(guides::distance(*before, *after), 2 * penStep) << "the stroke jumped at the switch";
                }
                // The tools chosen have the next stroke.
                const auto& tools = *GuideTools::of(controller->overlayView());
                EXPECT_EQ(tools.currentRulersEnabled, settings->rulersEnabled());
                EXPECT_EQ(tools.currentRulersToolType, settings->rulersToolType());
                EXPECT_EQ(tools.currentPerspectiveEnabled, settings->perspectiveEnabled());
                EXPECT_EQ(tools.currentPerspectiveToolType, settings->perspectiveToolType());
                hover({300, 900});
                sim->clearReceived();
                drive(ScriptedPenSource::stroke({300, 900}, {420, 950}, 20));
                EXPECT_EQ(brokenSequence(pointerEvents()), "");
                clock.advance(1.0);
            }
        }
    }
}

// A switch held by a stroke whose pen-up never came (the tablet went mid-stroke) is taken up by the
// next pen-down, not one stroke later.
TEST_P(StrokeOwnerTest, ASwitchHeldByAStrokeWithoutPenUpReachesTheNextStroke) {
    if (GetParam().ruler ? GetParam().rulerType == RulersToolType::Circular
                         : GetParam().perspectiveType == PerspectiveToolType::ThreePoint)
        GTEST_SKIP() << "the tool switched to";
    startFresh(false, FrameMode::off);
    hover({700, 400});
    auto cut = ScriptedPenSource::stroke({700, 400}, {880, 470}, 20);
    cut.resize(cut.size() - 2);  // no pen-up, no leaving
    drive(cut);
    if (GetParam().ruler) settings->setRulersToolType(RulersToolType::Circular);
    else settings->setPerspectiveToolType(PerspectiveToolType::ThreePoint);
    coordinator->applySettings();
    const auto& tools = *GuideTools::of(controller->overlayView());
    EXPECT_FALSE(tools.currentRulersToolType == settings->rulersToolType() &&
                 tools.currentPerspectiveToolType == settings->perspectiveToolType())
        << "the stroke did not hold the switch";
    system.post(*Event::mouseEvent(EventType::LeftMouseDown, {300, 900}, platform::MouseButton::Left));
    EXPECT_EQ(tools.currentRulersToolType, settings->rulersToolType());
    EXPECT_EQ(tools.currentPerspectiveToolType, settings->perspectiveToolType());
}

INSTANTIATE_TEST_SUITE_P(EveryGuideTool, StrokeOwnerTest, ::testing::ValuesIn(kTools),
                         [](const ::testing::TestParamInfo<Tool>& info) { return std::string(info.param.name); });

// A ruler and a vanishing-point perspective tool both on: both rewrite a stroke, the ruler first;
// a press on a vanishing point moves the point, by pen and by mouse; and every gesture still
// reaches the application as a whole sequence or not at all.
class BothToolFamiliesTest : public test::OverlayControllerFixture {
protected:
    void startBoth(RulersToolType ruler, PerspectiveToolType perspective, bool synthetic = false) {
        controller.reset();
        settings = std::make_unique<SettingsStore>();
        coordinator = std::make_unique<AppCoordinator>(*settings);
        settings->defaults().setBool("allowSyntheticMouseEvents", synthetic);
        settings->setPowerEnabled(true);
        settings->setRulersEnabled(true);
        settings->setRulersToolType(ruler);
        settings->setPerspectiveEnabled(true);
        settings->setPerspectiveToolType(perspective);
        load();
        coordinator->applySettings();
        sim->clearReceived();
    }
    GuideTools& tools() { return *GuideTools::of(controller->overlayView()); }
    void hover(Point global) { system.post(*Event::mouseEvent(EventType::MouseMoved, global, platform::MouseButton::Left)); }
    // The one-point tool's vanishing point, placed and settled at `at` (view coordinates).
    std::shared_ptr<RulerPoint> onePointAt(Point at) {
        auto& v = tools().vanishingPoints;
        v.restoreOnePointPerspective({guides::makeRulerPoint(at, RulerPoint::State::Locked)}, {0, 0, 1920, 1080});
        hover({5, 5});  // the tracker
        return v.onePointVanishingPoint;
    }
};

TEST_F(BothToolFamiliesTest, APressOnAVanishingPointMovesItByPenAndByMouse) {
    for (const RulersToolType ruler : {RulersToolType::Instant, RulersToolType::OnePoint, RulersToolType::TwoPoint,
                                       RulersToolType::Bendy, RulersToolType::Circular, RulersToolType::Form}) {
        for (const bool byMouse : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(ruler)) + (byMouse ? " by mouse" : " by pen"));
            startBoth(ruler, PerspectiveToolType::OnePoint);
            auto& view = controller->overlayView();
            const Point from{960, 540};
            const auto point = onePointAt(from);
            const Point to = from + Point(150, -70);
            if (byMouse) {
                auto mouse = [&](platform::UIEventType type, Point at) {
                    auto e = platform::UIEvent::mouse(type, at);
                    if (type == platform::UIEventType::leftMouseDown) view.mouseDown(e);
                    if (type == platform::UIEventType::leftMouseDragged) view.mouseDragged(e);
                    if (type == platform::UIEventType::leftMouseUp) view.mouseUp(e);
                };
                mouse(platform::UIEventType::leftMouseDown, from);
                for (int i = 1; i <= 10; ++i)
                    mouse(platform::UIEventType::leftMouseDragged, from + (to - from) * (i / 10.0));
                mouse(platform::UIEventType::leftMouseUp, to);
            } else {
                drive(ScriptedPenSource::stroke(view.viewToGlobal(from), view.viewToGlobal(to), 20));
            }
            // Under the last drag: the mouse's last one is at `to`, the pen's one report before its pen-up.
            const double lastStep = byMouse ? 0 : guides::distance(from, to) / 19;
            EXPECT_NEAR(guides::distance(point->position, to), lastStep, 1e-6);
            EXPECT_TRUE(point->state == RulerPoint::State::Locked || point->state == RulerPoint::State::Detected);
            const auto stored = settings->perspectiveOnePointData();
            ASSERT_TRUE(stored && !stored->empty());
            EXPECT_EQ((*stored)[0]->position, point->position);
            EXPECT_FALSE(anyButtonEvent(pointerEvents())) << "the point's drag reached the application";
        }
    }
}

// A window of the program's own (screen x 100 ... 500, y 100 ... 700).
class PanelWindow final : public platform::Window, public OwnWindow {
public:
    PanelWindow() : Window({100, 100, 400, 600}, platform::WindowStyle::borderless) {}
    OwnWindowKind ownWindowKind() const override { return OwnWindowKind::panel; }
};

// The mouse takes a handle where it is, wherever the pointer was last seen: a click on the panel
// (the pen's, or the mouse's seen on the desktop) before it does not make its drag a stroke over
// the panel, which the guides would leave alone.
TEST_F(BothToolFamiliesTest, TheMouseDragsAPointAfterThePointerWasLastSeenOverThePanel) {
    startBoth(RulersToolType::TwoPoint, PerspectiveToolType::OnePoint);
    auto& view = controller->overlayView();
    const Point from{960, 540};
    const auto point = onePointAt(from);
    PanelWindow panel;
    panel.orderFront();
    system.setMouseLocation({300, 500});  // over the panel
    const Point to = from + Point(150, -70);
    auto press = platform::UIEvent::mouse(platform::UIEventType::leftMouseDown, from);
    view.mouseDown(press);
    for (int i = 1; i <= 10; ++i) {
        auto drag = platform::UIEvent::mouse(platform::UIEventType::leftMouseDragged, from + (to - from) * (i / 10.0));
        view.mouseDragged(drag);
    }
    auto release = platform::UIEvent::mouse(platform::UIEventType::leftMouseUp, to);
    view.mouseUp(release);
    EXPECT_NEAR(guides::distance(point->position, to), 0, 1e-6) << "the point stayed where it was";
    EXPECT_FALSE(anyButtonEvent(pointerEvents())) << "the point's drag reached the application";
    panel.orderOut();
}

// The ruler is not drawn while a vanishing-point tool is on too: its handles leave the mouse to
// the programs below, the vanishing point takes it.
TEST_F(BothToolFamiliesTest, OnlyTheDrawnToolsHandlesTakeTheMouse) {
    startBoth(RulersToolType::TwoPoint, PerspectiveToolType::OnePoint);
    auto& view = controller->overlayView();
    tools().twoLockRuler.restore(view, {guides::makeRulerPoint({200, 200}, RulerPoint::State::Locked),
                                        guides::makeRulerPoint({1700, 900}, RulerPoint::State::Locked)});
    onePointAt({960, 540});
    hover({5, 5});
    std::vector<platform::Rect> areas;
    tools().handleAreas(view, areas);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(areas[0].contains({960, 540}));
}

TEST_F(BothToolFamiliesTest, BothRewriteAStrokeTheRulerFirst) {
    startBoth(RulersToolType::TwoPoint, PerspectiveToolType::OnePoint);
    auto& view = controller->overlayView();
    onePointAt({960, 540});
    auto& ruler = tools().twoLockRuler;
    ruler.restore(view, {guides::makeRulerPoint({200, 200}, RulerPoint::State::Locked),
                         guides::makeRulerPoint({1700, 900}, RulerPoint::State::Locked)});
    ASSERT_TRUE(ruler.direction.has_value());
    hover({5, 5});
    const Point penFrom{400, 700}, penTo{700, 640};  // global; off the ruler's line
    drive(ScriptedPenSource::stroke(penFrom, penTo, 40));
    const auto received = pointerEvents();
    ASSERT_EQ(brokenSequence(received), "");
    ASSERT_TRUE(anyButtonEvent(received));
    std::optional<Point> start, last;
    for (const auto& e : received) {
        if (e.type() == EventType::LeftMouseDown) start = view.globalToView(e.location());
        if (e.type() == EventType::LeftMouseDragged) last = view.globalToView(e.location());
    }
    ASSERT_TRUE(start && last);
    // The ruler puts the pen on its line through the start; the perspective tool then puts that
    // point on the line of its own that the stroke took.
    const Point s = *start, d = *ruler.direction;
    const Point pen = view.globalToView(penFrom + (penTo - penFrom) * (38.0 / 39));  // the last drag's report
    const Point onRuler = s + d * guides::dot(pen - s, d);
    const Point v = guides::unit(*last - s);
    EXPECT_NEAR(guides::dot(onRuler - s, v), guides::length(*last - s), 1e-6) << "not the ruler's point, locked";
    EXPECT_GT(std::abs(guides::cross(*last - s, d)), 1) << "the perspective tool did not lock the stroke";
    EXPECT_GT(guides::distance(*last, s + v * guides::dot(pen - s, v)), 1) << "the ruler did not rewrite the stroke";
}

TEST_F(BothToolFamiliesTest, ApplicationsGetWholePressesOrNothing) {
    const Point places[] = {{960, 540}, {1280, 540}, {700, 400}};
    for (const Tool& ruler : kTools) {
        if (!ruler.ruler) continue;
        for (const Tool& perspective : kTools) {
            if (perspective.ruler) continue;
            for (const bool synthetic : {false, true}) {
                startBoth(ruler.rulerType, perspective.perspectiveType, synthetic);
                for (const Point place : places) {
                    for (const Gesture g : {Gesture::tap, Gesture::stroke, Gesture::doubleClick}) {
                        SCOPED_TRACE(std::string(ruler.name) + " with " + perspective.name + ", " + name(g) + " at " +
                                     std::to_string(place.x) + "," + std::to_string(place.y) +
                                     (synthetic ? ", synthetic presses" : ""));
                        hover(place);
                        sim->clearReceived();
                        drive(gestureSamples(g, place));
                        EXPECT_EQ(brokenSequence(pointerEvents()), "");
                        clock.advance(1.0);
                    }
                }
            }
        }
    }
}


}  // namespace
}  // namespace nw

namespace nw {
namespace {

// The filtering stops in the middle of a stroke (the power goes off, the application filter
// suspends the pen, a replay starts): the application still gets whole sequences, a press that
// was open released where the filtering stopped, and no second press.
class StrokeCutOffTest : public test::OverlayControllerFixture {
protected:
    // Drives `samples`, doing `halfway` after the first half of them.
    void driveCut(const std::vector<PenSample>& samples, const std::function<void()>& halfway) {
        auto& driver = sim->driver();
        driver.setSource(std::make_unique<ScriptedPenSource>(samples));
        for (std::size_t i = 0; driver.step(); ++i) {
            clock.advance(kReportInterval);
            if (i + 1 == samples.size() / 2) halfway();
        }
        clock.advance(1.0);
    }
    platform::Rect frame() const { return {settings->frameBoundsOrigin(), settings->frameBoundsSize()}; }
    // A recording of one stroke of `count` samples 5 ms apart, from `start` 5 points apart to the right.
    static RecordedSession oneStroke(int count, Point start) {
        RecordedStroke recorded;
        for (int i = 0; i < count; ++i) {
            RecordedSample s;
            s.filteredX = s.rawX = start.x + 5 * i;
            s.filteredY = s.rawY = start.y;
            s.pressure = 0.5;
            s.dtMillis = i == 0 ? 0 : 5;
            recorded.samples.push_back(s);
        }
        RecordedSession session;
        session.strokes.push_back(recorded);
        return session;
    }
};

TEST_F(StrokeCutOffTest, TheApplicationKeepsWholeSequences) {
    struct Case {
        const char* name;
        bool frameGrabbed;  // the frame's handle takes the press: the application has nothing open
        std::function<void(OverlayViewController&)> stop;
    };
    const auto powerOff = [](OverlayViewController& c) { c.gateFlags().setTapEnabled(false); };
    const auto suspend = [](OverlayViewController& c) { c.gateFlags().setAppSuspended(true); };
    const std::vector<Case> cases{
        {"power off during a stroke", false, powerOff},
        {"application suspended during a stroke", false, suspend},
        {"power off during a frame drag", true, powerOff},
        {"application suspended during a frame drag", true, suspend},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        settings = std::make_unique<SettingsStore>();
        coordinator = std::make_unique<AppCoordinator>(*settings);
        settings->setPowerEnabled(true);
        settings->setFrameEnabled(c.frameGrabbed);
        load();
        coordinator->applySettings();
        const Point at = c.frameGrabbed ? Point(frame().maxX(), frame().maxY()) : Point(700, 400);
        system.post(*Event::mouseEvent(EventType::MouseMoved, at, platform::MouseButton::Left));
        sim->clearReceived();
        std::size_t buttonEventsAtStop = 0;
        driveCut(ScriptedPenSource::stroke(at, at + Point(180, 70), 40), [&] {
            buttonEventsAtStop = sim->received().size();
            c.stop(*controller);
        });
        const auto received = pointerEvents();
        EXPECT_EQ(brokenSequence(received), "");
        if (c.frameGrabbed) {
            EXPECT_FALSE(anyButtonEvent(received)) << "the frame's gesture reached the application";
            EXPECT_EQ(controller->overlayView().frameInteractionMode, FrameInteractionMode::none);
        } else {
            ASSERT_FALSE(received.empty());
            EXPECT_EQ(received.front().type(), EventType::LeftMouseDown);
            // Released at the first event after the stop, not at the pen-up.
            std::size_t release = 0;
            for (std::size_t i = 0; i < received.size(); ++i)
                if (received[i].type() == EventType::LeftMouseUp) release = i;
            EXPECT_LE(release, buttonEventsAtStop + 1) << "the press stayed open after the filtering stopped";
        }
        // The next stroke passes as it is: the cut one is over.
        sim->clearReceived();
        drive(ScriptedPenSource::stroke({300, 300}, {400, 350}, 10));
        EXPECT_EQ(brokenSequence(pointerEvents()), "");
        EXPECT_TRUE(anyButtonEvent(pointerEvents()));
    }
}

TEST_F(StrokeCutOffTest, AReplayStartedDuringAStrokeNeverGivesASecondPress) {
    settings->setPowerEnabled(true);
    load();
    coordinator->applySettings();
    recorder.replaySession = oneStroke(5, {500, 400});
    sim->clearReceived();
    driveCut(ScriptedPenSource::stroke({700, 400}, {880, 470}, 40),
             [&] { ASSERT_TRUE(controller->overlayView().startSessionReplay()); });
    clock.advance(2.0);
    EXPECT_FALSE(controller->overlayView().stampInjecting);
    const auto received = pointerEvents();
    EXPECT_EQ(brokenSequence(received), "");
    int presses = 0;
    for (const auto& e : received) presses += e.type() == EventType::LeftMouseDown;
    EXPECT_EQ(presses, 2) << "the pen's press and the replay's";
}

// A replay and the pen in every order - the pen's stroke inside the replay, pressed during it and
// lifted after it, around its start, before and after it - with the power on, the power off, the
// pen suspended for the application and the eraser passed on unfiltered: the application gets whole press-drag-release sequences that
// never overlap, the replay's stroke whole, and the pen's press only when it came before the replay.
TEST_F(StrokeCutOffTest, AReplayAndThePenGiveWholeSequencesInEveryOrder) {
    constexpr int kReplaySamples = 20;  // 5 ms apart, as the pen's reports
    const RecordedSession session = oneStroke(kReplaySamples, {500, 400});

    struct Order {
        const char* name;
        int replayAt;  // the pen's report at which the replay starts; negative: that many reports before the pen
        std::size_t penSamples;
        bool penPressReaches;
    };
    const Order orders[] = {
        {"the pen's stroke inside the replay", -4, 8, false},
        {"the pen pressed during the replay and lifted after it", -4, 60, false},
        {"the replay started and over during the pen's stroke", 8, 60, true},
        {"the replay started during the pen's stroke, the pen lifted during the replay", 20, 26, true},
        {"the replay before the pen", -40, 10, true},
        {"the replay after the pen", 30, 10, true},
    };
    struct Mode {
        const char* name;
        std::function<void(OverlayViewController&)> set;
        bool eraser = false;  // the pen's eraser end draws
    };
    const Mode modes[] = {
        {"power on", [](OverlayViewController&) {}},
        {"power off", [](OverlayViewController& c) { c.gateFlags().setTapEnabled(false); }},
        {"pen suspended for the application", [](OverlayViewController& c) { c.gateFlags().setAppSuspended(true); }},
        {"eraser with Deactivate on Eraser", [](OverlayViewController& c) { c.ignoreOnEraser = true; }, true},
    };
    const Point penAt{900, 500};
    const auto pressesAt = [](const std::vector<Event>& events, double minX, double maxX, double y) {
        int n = 0;
        for (const auto& e : events)
            n += e.type() == EventType::LeftMouseDown && e.location().x >= minX && e.location().x <= maxX &&
                 e.location().y == y;
        return n;
    };
    for (const auto& mode : modes) {
        for (const auto& order : orders) {
            SCOPED_TRACE(std::string(order.name) + ", " + mode.name);
            controller.reset();
            settings = std::make_unique<SettingsStore>();
            coordinator = std::make_unique<AppCoordinator>(*settings);
            settings->setPowerEnabled(true);
            load();
            coordinator->applySettings();
            mode.set(*controller);
            recorder.replaySession = session;
            system.post(*Event::mouseEvent(EventType::MouseMoved, penAt, platform::MouseButton::Left));
            sim->clearReceived();

            auto& view = controller->overlayView();
            bool started = false;
            const auto startReplay = [&] {
                ASSERT_TRUE(view.startSessionReplay());
                started = true;
            };
            if (order.replayAt < 0) {
                startReplay();
                for (int i = 0; i < -order.replayAt; ++i) clock.advance(kReportInterval);
            }
            auto& driver = sim->driver();
            auto penStroke = ScriptedPenSource::stroke(penAt, penAt + Point(100, 40), order.penSamples);
            for (auto& sample : penStroke) sample.eraser = mode.eraser;
            driver.setSource(std::make_unique<ScriptedPenSource>(std::move(penStroke)));
            for (int i = 0; driver.step(); ++i) {
                clock.advance(kReportInterval);
                if (!started && i + 1 == order.replayAt) startReplay();
            }
            if (!started) startReplay();
            if (mode.eraser) {
                EXPECT_EQ(controller->proximityType, OverlayViewController::PenProximityType::Eraser);
            }
            clock.advance(2.0);
            EXPECT_FALSE(view.stampInjecting);

            const auto received = pointerEvents();
            EXPECT_EQ(brokenSequence(received), "");
            EXPECT_EQ(pressesAt(received, 500, 500 + 5 * kReplaySamples, 400), 1) << "the replay's press";
            EXPECT_EQ(pressesAt(received, penAt.x, penAt.x, penAt.y), order.penPressReaches ? 1 : 0)
                << "the pen's press";
            EXPECT_FALSE(controller->userPenPress().isSilent()) << "the pen's next stroke would be lost";

            // The next stroke of the pen reaches the application whole.
            sim->clearReceived();
            drive(ScriptedPenSource::stroke({300, 300}, {400, 350}, 10));
            EXPECT_EQ(brokenSequence(pointerEvents()), "");
            EXPECT_EQ(pressesAt(pointerEvents(), 300, 300, 300), 1);
        }
    }
}

// A pen-down while a stamp is placed places it anew: the running one is released first.
TEST_F(StrokeCutOffTest, APenDownDuringAStampPlacesItAnewAfterReleasingTheRunningOne) {
    settings->setPowerEnabled(true);
    load();
    coordinator->applySettings();
    recorder.replaySession = oneStroke(30, {100, 100});
    recorder.stampArmed = true;
    sim->clearReceived();
    drive(ScriptedPenSource::stroke({700, 400}, {702, 400}, 4));  // a tap places the stamp
    drive(ScriptedPenSource::stroke({900, 600}, {960, 640}, 20));  // during its injection: placed anew
    clock.advance(2.0);
    const auto received = pointerEvents();
    EXPECT_EQ(brokenSequence(received), "");
    int presses = 0;
    for (const auto& e : received) presses += e.type() == EventType::LeftMouseDown;
    EXPECT_EQ(presses, 2) << "one press of each placed stamp, none of the pen";
}

}  // namespace
}  // namespace nw
