// A pen stroke from the simulated tablet through the event tap, the filter chain, the pressure
// curve with noise and the grid lattice, to what the applications receive; the gates that let a
// stroke pass untouched; and a stamp placed by the pen.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "app/OverlayViewControllerFixture.h"
#include "hid/HIDDiagnosticsLog.h"
#include "overlay/OwnWindows.h"
#include "platform/input/PenSampleSource.h"
#include "platform/Log.h"
#include "settings/ModulationConfiguration.h"
#include "settings/SmoothingSlotConfiguration.h"
#include "support/TempDataHome.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/Window.h"

#include <QImage>
#include <string>

namespace nw {
namespace {

using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::PenSample;
using platform::Point;

// The frame keeps its default place (200, 200) and size 400 x 300; the grid has 16 pt cells.
constexpr double kLatticeOrigin = 200;
constexpr double kCell = 16;
constexpr std::size_t kSamples = 200;

std::vector<PenSample> scriptedStroke(bool eraser = false) {
    auto samples = platform::ScriptedPenSource::stroke({230, 240}, {560, 460}, kSamples);
    for (auto& s : samples) s.eraser = eraser;
    return samples;
}

bool isStrokeEvent(const Event& e) {
    return e.type() == EventType::LeftMouseDown || e.type() == EventType::LeftMouseDragged ||
           e.type() == EventType::LeftMouseUp;
}

// What an application sees of a pointer event.
struct Seen {
    EventType type;
    Point at;
    std::int64_t pressure, tiltX, tiltY, rotation;
    friend bool operator==(const Seen&, const Seen&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Seen& e) {
        return out << "(" << e.at.x << "," << e.at.y << " p" << e.pressure << " t" << e.tiltX << "," << e.tiltY
                   << " r" << e.rotation << ")";
    }
};

std::vector<Seen> seen(const std::vector<Event>& events) {
    std::vector<Seen> out;
    for (const auto& e : events)
        out.push_back({e.type(), e.location(), e.integerValue(EventField::TabletPressure),
                       e.integerValue(EventField::TabletTiltX), e.integerValue(EventField::TabletTiltY),
                       e.integerValue(EventField::TabletRotation)});
    return out;
}

class OverlayStrokeTest : public test::OverlayControllerFixture {
protected:
    std::vector<double> dragPressures() const {
        std::vector<double> out;
        for (const auto& e : pointerEvents())
            if (e.type() == EventType::LeftMouseDragged) out.push_back(e.doubleValue(EventField::TabletPressure));
        return out;
    }
};

TEST_F(OverlayStrokeTest, AStrokeIsSmoothedMappedAndKeptOnTheLatticeRails) {
    configureEndToEnd();
    load();
    ASSERT_TRUE(controller->gateFlags().tapEnabled());
    drive(scriptedStroke());

    std::vector<Event> stroke;
    for (const auto& e : pointerEvents())
        if (isStrokeEvent(e)) stroke.push_back(e);
    ASSERT_EQ(stroke.size(), kSamples);
    EXPECT_EQ(stroke.front().type(), EventType::LeftMouseDown);
    EXPECT_EQ(stroke.back().type(), EventType::LeftMouseUp);

    std::size_t moves = 0;
    for (std::size_t i = 0; i < stroke.size(); ++i) {
        const Point p = stroke[i].location();
        const double cx = (p.x - kLatticeOrigin) / kCell, cy = (p.y - kLatticeOrigin) / kCell;
        EXPECT_EQ(cx, std::round(cx)) << i << ": " << p.x << "," << p.y;
        EXPECT_EQ(cy, std::round(cy)) << i << ": " << p.x << "," << p.y;
        if (i == 0) continue;
        const Point q = stroke[i - 1].location();
        EXPECT_TRUE(p.x == q.x || p.y == q.y) << "leaves the rail at " << i;
        if (p != q) ++moves;
    }
    EXPECT_GT(moves, 10u);

    // The stroke starts at zero pressure; every drag lies in the clamped range.
    EXPECT_EQ(stroke.front().integerValue(EventField::TabletPressure), 0);
    const auto pressures = dragPressures();
    ASSERT_EQ(pressures.size(), kSamples - 2);
    for (double p : pressures) {
        EXPECT_GE(p, 0.005);
        EXPECT_LE(p, 1.0);
    }
}

// A hand-edited strength far beyond 1 in every slot: the applications get the stroke of the
// strongest filters, every point near the nib and every value within its field (an EMA-Holt pair of
// strength 5 sent points millions of pixels away, then none that were numbers).
TEST_F(OverlayStrokeTest, AStrengthBeyondOneReachesTheApplicationsAsTheStrongest) {
    const auto strokeWithStrength = [this](double strength) {
        SmoothingSlotConfiguration slots;
        slots.positionSlots = {SlotAssignment{FilterAlgorithmID::emaHolt, strength, true}};
        slots.pressureSlot = slots.tiltSlot = slots.rotationSlot =
            SlotAssignment{FilterAlgorithmID::emaHolt, strength, true};
        settings->setV4SmoothingSlots(slots);
        settings->setPowerEnabled(true);
        coordinator->algorithmState.syncFromSettings(*settings);
        if (!controller) load();
        sim->clearReceived();
        auto samples = scriptedStroke();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i].tiltX = std::sin(0.1 * double(i)) * 0.8;
            samples[i].rotation = std::fmod(7.0 * double(i), 360.0);
        }
        drive(samples);
        return seen(pointerEvents());
    };
    const std::vector<Seen> strongest = strokeWithStrength(1);
    ASSERT_EQ(strongest.size(), kSamples);
    EXPECT_EQ(strokeWithStrength(5), strongest);
    for (const Seen& e : strongest) {
        EXPECT_TRUE(e.at.x > 200 && e.at.x < 600 && e.at.y > 200 && e.at.y < 500) << e.at.x << "," << e.at.y;
    }
}

TEST_F(OverlayStrokeTest, TheSampleClockLearnsTheTabletsReportInterval) {
    configureEndToEnd();
    load();
    const auto& chain = coordinator->algorithmState.filterChain();
    // Inside the frame the grid owns the position, so the position filters (and their clock) rest.
    drive(scriptedStroke());
    EXPECT_EQ(chain.sampleIntervalEstimate(), SmoothingFilterChain::initialSampleStep);
    // Outside it the filters run on the 5 ms reports.
    for (int i = 0; i < 2; ++i) drive(platform::ScriptedPenSource::stroke({700, 600}, {1100, 800}, kSamples));
    const auto step = chain.sampleIntervalEstimate();
    ASSERT_TRUE(step.has_value());
    EXPECT_NEAR(*step, kReportInterval, 1e-5);
}

// Every 25th pen-up of the real pen says in the log what report rate the filters' clock has
// learnt; strokes of the virtual pen clone are the proxy's to count.
TEST_F(OverlayStrokeTest, EveryTwentyFifthPenUpLogsTheLearntReportRate) {
    configureEndToEnd();
    settings->setGridEnabled(false);
    coordinator->algorithmState.syncFromSettings(*settings);
    load();
    platform::LogCapture capture;
    const auto stroke = platform::ScriptedPenSource::stroke({700, 600}, {900, 700}, 30);
    auto drawStrokes = [&](int n) {
        for (int i = 0; i < n; ++i) drive(stroke);
        HIDDiagnosticsLog::shared().flushAndWait();
    };
    drawStrokes(24);
    EXPECT_EQ(capture.count("Geräterate-Uhr"), 0u);
    drawStrokes(1);
    EXPECT_EQ(capture.count("[Tap] Geräterate-Uhr ≈ 5.00 ms (200 Hz) nach 25 Strichen"), 1u);
    EXPECT_EQ(capture.count("Geräterate-Uhr"), 1u);

    // The clone's strokes (the proxy filters the pen, and the tablet in proximity has the proxied
    // tablet's identity) are not counted: 25 more make no line, the real pen's 50th is to come.
    coordinator->penFilteringInProxy = true;
    coordinator->proxiedTabletVendorID = sim->driver().identity().vendorId;
    coordinator->proxiedTabletProductID = sim->driver().identity().tabletId;
    drawStrokes(25);
    EXPECT_EQ(capture.count("Geräterate-Uhr"), 1u);
    EXPECT_EQ(controller->tapStrokeCount, 25);
    coordinator->penFilteringInProxy = false;
    drawStrokes(25);
    EXPECT_EQ(capture.count("[Tap] Geräterate-Uhr ≈ 5.00 ms (200 Hz) nach 50 Strichen"), 1u);
}

TEST_F(OverlayStrokeTest, ScreensChangedUnderAStrokeRestartTheFiltersWhereTheNibNowIs) {
    // Halfway through a stroke the pen lands 600 points further right: because the screens
    // changed under it (the backend placed the tablet anew), the filters start again from the
    // nib; because the pen itself went there, the filters follow it as they follow any motion.
    configureEndToEnd();
    settings->setGridEnabled(false);
    coordinator->algorithmState.syncFromSettings(*settings);
    load();
    constexpr std::size_t kJump = 20;
    auto samples = platform::ScriptedPenSource::stroke({700, 600}, {900, 700}, 40);
    for (std::size_t i = kJump; i < samples.size(); ++i) samples[i].location.x += 600;
    for (const bool placedAnew : {false, true}) {
        SCOPED_TRACE(placedAnew ? "placed anew" : "the pen's own motion");
        sim->clearReceived();
        auto& driver = sim->driver();
        driver.setSource(std::make_unique<platform::ScriptedPenSource>(samples));
        for (std::size_t i = 0; driver.step(); ++i) {
            clock.advance(kReportInterval);
            if (i + 1 == kJump && placedAnew) system.notePenPlacedAnew();
        }
        std::vector<Event> stroke;
        for (const auto& e : pointerEvents())
            if (isStrokeEvent(e)) stroke.push_back(e);
        ASSERT_EQ(stroke.size(), 40u);
        const Point landed = stroke[kJump].location();
        if (placedAnew) {
            EXPECT_EQ(landed, samples[kJump].location);
        } else {
            EXPECT_LT(landed.x, samples[kJump].location.x - 100) << "smoothed as the pen's own motion";
        }
        for (std::size_t i = kJump + 1; i < stroke.size(); ++i)
            EXPECT_GT(stroke[i].location().x, placedAnew ? 1300.0 : stroke[kJump].location().x) << i;
    }
}

TEST_F(OverlayStrokeTest, PressureNoiseFollowsTheStrokeSeed) {
    configureEndToEnd();
    load();
    drive(scriptedStroke());
    const auto first = dragPressures();
    sim->clearReceived();
    drive(scriptedStroke());
    const auto second = dragPressures();
    EXPECT_NE(first, second);  // the next stroke has the next seed

    // A fresh engine starts from the same stroke counter: the same stroke gives the same pressures.
    controller.reset();
    coordinator = std::make_unique<AppCoordinator>(*settings);
    configureEndToEnd();
    load();
    sim->clearReceived();
    drive(scriptedStroke());
    EXPECT_EQ(dragPressures(), first);
}

TEST_F(OverlayStrokeTest, ClosedGatesLetTheStrokePassUnchanged) {
    struct Case {
        const char* name;
        bool eraser;
        std::function<void(OverlayViewController&)> close;
    };
    const std::vector<Case> cases{
        {"power off", false, [](OverlayViewController& c) { c.gateFlags().setTapEnabled(false); }},
        {"application suspended", false, [](OverlayViewController& c) { c.gateFlags().setAppSuspended(true); }},
        {"eraser with Deactivate on Eraser", true, [](OverlayViewController& c) { c.ignoreOnEraser = true; }},
    };
    for (const auto& c : cases) {
        controller.reset();
        sim->clearReceived();
        drive(scriptedStroke(c.eraser));
        const auto untouched = seen(pointerEvents());

        configureEndToEnd();
        load();
        c.close(*controller);
        sim->clearReceived();
        drive(scriptedStroke(c.eraser));
        EXPECT_EQ(seen(pointerEvents()), untouched) << c.name;
    }
}

TEST_F(OverlayStrokeTest, APenDownPlacesTheArmedStampWithClampedTiming) {
    configureEndToEnd();
    settings->setGridEnabled(false);
    coordinator->algorithmState.syncFromSettings(*settings);
    load();
    auto sample = [](double x, double y, double dt) {
        RecordedSample s;
        s.filteredX = s.rawX = x;
        s.filteredY = s.rawY = y;
        s.pressure = 0.6;
        s.dtMillis = dt;
        return s;
    };
    RecordedSession session;
    RecordedStroke recorded;
    recorded.samples = {sample(500, 400, 0), sample(505, 400, 1), sample(510, 402, 1000)};
    session.strokes.push_back(recorded);
    recorder.armStamp(session);

    // The user's pen: down at (800, 300), a drag and an up, all while the stamp is being placed.
    drive(platform::ScriptedPenSource::stroke({800, 300}, {802, 300}, 3));
    clock.advance(1.0);

    std::vector<Event> stroke;
    for (const auto& e : pointerEvents())
        if (isStrokeEvent(e)) stroke.push_back(e);
    ASSERT_EQ(stroke.size(), 4u);
    const std::vector<EventType> types{EventType::LeftMouseDown, EventType::LeftMouseDragged,
                                       EventType::LeftMouseDragged, EventType::LeftMouseUp};
    const std::vector<double> millis{0, 4, 304, 304};
    for (std::size_t i = 0; i < stroke.size(); ++i) {
        EXPECT_EQ(stroke[i].type(), types[i]) << i;
        const double t = static_cast<double>(stroke[i].timestamp() - stroke[0].timestamp()) / 1e6;
        EXPECT_NEAR(t, millis[i], 1e-6) << i;
        EXPECT_EQ(stroke[i].doubleValue(EventField::TabletPressure), 0.6) << i;
    }
    EXPECT_EQ(stroke[0].location(), Point(800, 300));
    EXPECT_EQ(stroke[2].location(), Point(810, 302));
    EXPECT_FALSE(controller->overlayView().stampInjecting);
}

// A click of the mouse on the overlay (where an armed stamp's outline starts) places the stamp
// once the button is up: nothing reaches the applications while it is held, then the stamp.
TEST_F(OverlayStrokeTest, AMouseClickPlacesTheArmedStampWhenItsButtonIsUp) {
    settings->setPowerEnabled(true);
    load();
    auto& view = controller->overlayView();
    system.post(*Event::mouseEvent(EventType::MouseMoved, {10, 10}, platform::MouseButton::Left));  // the tap's proxy
    RecordedSession session;
    RecordedStroke recorded;
    for (int i = 0; i < 3; ++i) {
        RecordedSample s;
        s.filteredX = 500 + 5 * i;
        s.filteredY = 400;
        s.pressure = 0.5;
        recorded.samples.push_back(s);
    }
    session.strokes.push_back(recorded);
    recorder.armStamp(session);
    sim->clearReceived();

    const Point at = view.globalToView({800, 300});
    auto press = platform::UIEvent::mouse(platform::UIEventType::leftMouseDown, at);
    view.mouseDown(press);
    auto drag = platform::UIEvent::mouse(platform::UIEventType::leftMouseDragged, at + Point(1, 0));
    view.mouseDragged(drag);
    clock.advance(0.1);
    EXPECT_FALSE(view.stampInjecting) << "placed while the button is held";
    EXPECT_TRUE(pointerEvents().empty());
    auto release = platform::UIEvent::mouse(platform::UIEventType::leftMouseUp, at + Point(1, 0));
    view.mouseUp(release);
    EXPECT_TRUE(view.stampInjecting);
    clock.advance(1.0);

    std::vector<Event> stroke;
    for (const auto& e : pointerEvents())
        if (isStrokeEvent(e)) stroke.push_back(e);
    ASSERT_EQ(stroke.size(), 4u);
    EXPECT_EQ(stroke.front().type(), EventType::LeftMouseDown);
    EXPECT_EQ(stroke.front().location(), Point(800, 300)) << "the stamp starts where the button went down";
    EXPECT_EQ(stroke.back().type(), EventType::LeftMouseUp);
    EXPECT_EQ(stroke.back().location(), Point(810, 300));
}

TEST_F(OverlayStrokeTest, TheRecorderKeepsWhatTheApplicationReceived) {
    configureEndToEnd();
    load();
    recorder.startRecording(RecordMode::session);
    const auto samples = scriptedStroke();
    drive(samples);
    ASSERT_EQ(recorder.recordedStrokes.size(), 1u);
    const auto& recorded = recorder.recordedStrokes.front().samples;

    std::vector<Event> stroke;
    for (const auto& e : pointerEvents())
        if (isStrokeEvent(e)) stroke.push_back(e);
    ASSERT_EQ(recorded.size(), stroke.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(Point(recorded[i].filteredX, recorded[i].filteredY), stroke[i].location()) << i;
        EXPECT_EQ(Point(recorded[i].rawX, recorded[i].rawY), samples[i].location) << i;
        EXPECT_NEAR(recorded[i].pressure, stroke[i].doubleValue(EventField::TabletPressure), 1e-12) << i;
        EXPECT_NEAR(recorded[i].dtMillis, i == 0 ? 0 : 5, 1e-9) << i;
    }
}

// A window of the program's own under which strokes are left alone.
class PanelWindow final : public platform::Window, public OwnWindow {
public:
    PanelWindow() : Window({100, 100, 400, 600}, platform::WindowStyle::borderless) {}
    OwnWindowKind ownWindowKind() const override { return OwnWindowKind::panel; }
};

TEST_F(OverlayStrokeTest, AStrokeOverTheProgramsOwnWindowIsNeitherFilteredNorRecorded) {
    configureEndToEnd();
    settings->setGridEnabled(false);
    coordinator->algorithmState.syncFromSettings(*settings);
    load();
    // Untouched reference first.
    controller->gateFlags().setTapEnabled(false);
    const auto samples = platform::ScriptedPenSource::stroke({300, 500}, {340, 520}, 20);
    system.setMouseLocation({300, 500});
    drive(samples);
    const auto untouched = seen(pointerEvents());

    PanelWindow panel;  // screen rectangle x 100 ... 500, y 100 ... 700: global y 380 ... 980
    panel.orderFront();
    controller->gateFlags().setTapEnabled(true);
    recorder.startRecording(RecordMode::session);
    const auto strokesBefore = coordinator->algorithmState.filterChain().strokeCounter();
    sim->clearReceived();
    system.setMouseLocation({300, 500});
    drive(samples);
    EXPECT_EQ(seen(pointerEvents()), untouched);
    EXPECT_FALSE(recorder.strokeInProgress);
    EXPECT_TRUE(recorder.recordedStrokes.empty());
    EXPECT_EQ(coordinator->algorithmState.filterChain().strokeCounter(), strokesBefore);  // no stroke began
    EXPECT_FALSE(controller->v4StrokeIsOverPanel());
    panel.orderOut();
}

// The overlay moves to a larger display: the visual's layers grow with it, so that a visual near
// the far corner is drawn, not cut off at the size of the first display.
TEST_F(OverlayStrokeTest, TheSmoothingVisualGrowsWithTheOverlayOnALargerDisplay) {
    platform::FakeScreens::install({platform::FakeScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, "Small"},
                                    platform::FakeScreen{{1440, 0, 2560, 1440}, {1440, 0, 2560, 1415}, 2, "Large"}});
    load();
    auto& view = controller->overlayView();
    platform::Window window({0, 0, 1440, 900}, platform::WindowStyle::borderless);
    window.setContentViewController(controller);
    window.orderFront();
    ASSERT_TRUE(controller->createSmoothingVisualLayers());

    view.setActiveScreen(platform::Screen::screens()[1]);
    ASSERT_EQ(view.bounds().size, platform::Size(2560, 1440));
    EXPECT_EQ(controller->v4SmoothingVisualLine->frame(), view.bounds());
    EXPECT_EQ(controller->v4SmoothingVisualTip->frame(), view.bounds());

    // Near the bottom-right corner of the large display (global y runs down from the top of the
    // primary display, whose height is 900).
    const Point from(1440 + 2400, 900 - 60), to(1440 + 2500, 900 - 40);
    controller->showGridSnapVisual(from, to);
    const QImage image = window.grabImage();
    image.save(QString::fromStdString(std::string(NW_BINARY_DIR) + "/overlay-smoothing-visual-large-display.png"));
    const Point tip = view.globalToView(to);
    const QColor pixel = image.pixelColor(static_cast<int>(tip.x), image.height() - 1 - static_cast<int>(tip.y));
    EXPECT_GT(pixel.alpha(), 0) << "the tip at the far corner was not drawn";
    EXPECT_GT(pixel.blue(), pixel.red());
}

// The position slots emptied halfway through a stroke (a preset chosen by its shortcut, the grid
// snapping switched on by its key): the smoothing visual, which showed the pull behind the pen,
// goes with them instead of standing where the pen was then for the rest of the stroke.
TEST_F(OverlayStrokeTest, TheSmoothingVisualGoesWithThePositionSlotsEmptiedMidStroke) {
    SmoothingSlotConfiguration slots;
    slots.positionSlots = {SlotAssignment{FilterAlgorithmID::pull, 0.5, true}};
    settings->setV4SmoothingSlots(slots);
    settings->setPowerEnabled(true);
    coordinator->algorithmState.syncFromSettings(*settings);
    load();
    platform::Window window({0, 0, 1920, 1080}, platform::WindowStyle::borderless);
    window.setContentViewController(controller);
    window.orderFront();
    const auto samples = platform::ScriptedPenSource::stroke({700, 600}, {1100, 800}, 80);
    auto& driver = sim->driver();
    driver.setSource(std::make_unique<platform::ScriptedPenSource>(samples));
    const auto visualShows = [&] {
        const auto* line = controller->v4SmoothingVisualLine.get();
        return line && !line->isHidden() && !line->path().isEmpty();
    };
    for (std::size_t i = 0; i < 60 && driver.step(); ++i) {
        clock.advance(kReportInterval);
        QCoreApplication::sendPostedEvents();
        if (i == 30) {
            ASSERT_TRUE(visualShows()) << "no visual while the pull ran";
            slots.positionSlots.clear();
            settings->setV4SmoothingSlots(slots);
            coordinator->algorithmState.syncFromSettings(*settings);
        }
    }
    clock.advance(0.05);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(visualShows()) << "the visual stayed where the slots were emptied";
    while (driver.step()) clock.advance(kReportInterval);
    // The stroke stays one stroke, and the applications get the nib's own place once the slots
    // are empty.
    std::vector<Event> stroke;
    for (const auto& e : pointerEvents())
        if (isStrokeEvent(e)) stroke.push_back(e);
    ASSERT_EQ(stroke.size(), samples.size() - 1);  // the last sample lifts the pen out of reach
    EXPECT_EQ(std::count_if(stroke.begin(), stroke.end(),
                            [](const Event& e) { return e.type() == EventType::LeftMouseDown; }),
              1);
    EXPECT_EQ(stroke.back().type(), EventType::LeftMouseUp);
    for (std::size_t i = 40; i < stroke.size(); ++i) EXPECT_EQ(stroke[i].location(), samples[i].location) << i;
}

// ---- recording while a replay runs ------------------------------------------------------------

class OverlayRecordingTest : public OverlayStrokeTest {
protected:
    test::TempDataHome dataHome;  // the recordings that stopping writes
    // Samples on the surface per stroke; the recorder keeps them and the pen-up.
    static constexpr std::size_t kPatternSamplesPerStroke = 200;

    // Samples of each stroke the recorder has stored so far.
    std::vector<std::size_t> storedSampleCounts() const {
        std::vector<std::size_t> counts;
        for (const auto& s : recorder.recordedStrokes) counts.push_back(s.samples.size());
        return counts;
    }

    // `strokes` whole strokes of the simulated pen's line pattern (each starts and ends out of
    // proximity).
    void drawPattern(int strokes) {
        auto& driver = sim->driver();
        driver.setSource(std::make_unique<platform::SyntheticPenPattern>(platform::SyntheticPenPattern::Shape::Line,
                                                                         Point{800, 500}, 400,
                                                                         kPatternSamplesPerStroke));
        for (std::size_t i = 0; i < std::size_t(strokes) * (kPatternSamplesPerStroke + 3); ++i) {
            driver.step();
            clock.advance(kReportInterval);
        }
    }

    // A session of ten 100-sample strokes: about six seconds of replay.
    static RecordedSession longSession() {
        RecordedSession session;
        for (int k = 0; k < 10; ++k) {
            RecordedStroke stroke;
            stroke.gapMillisBefore = k ? 100 : 0;
            for (int i = 0; i < 100; ++i) {
                RecordedSample s;
                s.filteredX = s.rawX = 300 + i;
                s.filteredY = s.rawY = 300 + 10 * k;
                s.pressure = 0.5;
                s.dtMillis = i ? 5 : 0;
                stroke.samples.push_back(s);
            }
            session.strokes.push_back(stroke);
        }
        return session;
    }

    void startReplay() {
        recorder.replay(longSession());
        ASSERT_TRUE(controller->overlayView().startSessionReplay());
    }
};

TEST_F(OverlayRecordingTest, AStrokeRecordingKeepsEveryReceivedSampleOfItsStrokes) {
    configureEndToEnd();
    settings->setGridEnabled(false);
    coordinator->algorithmState.syncFromSettings(*settings);
    load();
    drawPattern(1);  // the tap learns its proxy, through which replays are posted

    std::vector<std::size_t> sessionCounts;
    for (const RecordMode mode : {RecordMode::session, RecordMode::stroke}) {
        recorder.startRecording(mode);
        drawPattern(3);
        const auto counts = storedSampleCounts();
        EXPECT_EQ(counts, std::vector<std::size_t>(3, kPatternSamplesPerStroke + 1)) << rawValue(mode);
        if (mode == RecordMode::session) sessionCounts = counts;
        EXPECT_EQ(counts, sessionCounts);
        recorder.stopRecordingAndSave();
    }

    // Strokes drawn while a session is replayed are silenced (the applications get none of their
    // drags and pen-ups): none of them is recorded, and none is left open to swallow the pen-downs
    // of the strokes after it. Once the replay has ended, strokes are kept whole again.
    startReplay();
    recorder.startRecording(RecordMode::stroke);
    drawPattern(2);
    EXPECT_TRUE(controller->overlayView().stampInjecting);
    EXPECT_TRUE(recorder.recordedStrokes.empty());
    EXPECT_FALSE(recorder.strokeInProgress);
    clock.advance(10.0);
    ASSERT_FALSE(controller->overlayView().stampInjecting);
    drawPattern(2);
    EXPECT_EQ(storedSampleCounts(), std::vector<std::size_t>(2, kPatternSamplesPerStroke + 1));
    recorder.stopRecordingAndSave();

    // A replay of the held session that starts while a recorded stroke is drawn (by its
    // shortcut, say) ends that stroke at the pen-up the applications no longer see.
    recorder.startRecording(RecordMode::stroke);
    const auto stroke = platform::ScriptedPenSource::stroke({700, 400}, {900, 420}, 40);
    drive(std::vector<PenSample>(stroke.begin(), stroke.begin() + 20));
    ASSERT_TRUE(recorder.strokeInProgress);
    ASSERT_TRUE(controller->overlayView().startSessionReplay());
    drive(std::vector<PenSample>(stroke.begin() + 20, stroke.end()));
    EXPECT_FALSE(recorder.strokeInProgress);
    ASSERT_EQ(recorder.recordedStrokes.size(), 1u);
    EXPECT_EQ(recorder.recordedStrokes[0].samples.size(), 20u);  // the samples before the replay
    recorder.stopRecordingAndSave();
}

}  // namespace
}  // namespace nw
