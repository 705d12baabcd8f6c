// The tap callback's gates and their order, re-enabling a disabled tap, the clone bookkeeping, the
// pressure written back into events, the window set-up and the guidance when the tap cannot be made.
#include <cmath>
#include <limits>

#include "app/AppProxyHost.h"
#include "app/OverlayViewControllerFixture.h"
#include "hid/CoreHIDBridgeEventMonitor.h"
#include "hid/PenEntryDiagnostics.h"
#include "hid/ProxyReportPipeline.h"
#include "hid/WacomPenReport.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsArchiving.h"
#include "support/CloneEvdevNode.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::Point;

Event pointer(EventType type, Point at = {300, 300}, double pressure = 0.5) {
    Event e = *Event::mouseEvent(type, at, platform::MouseButton::Left);
    e.setIntegerValue(EventField::MouseSubtype, 1);
    e.setIntegerValue(EventField::TabletDeviceID, 17);
    e.setDoubleValue(EventField::TabletPressure, pressure);
    return e;
}

Event proximity(std::int64_t pointerType, std::int64_t device = 17, std::int64_t vendor = 0x4E57,
                std::int64_t tablet = 0x0101) {
    Event e(EventType::TabletProximity);
    e.setIntegerValue(EventField::ProximityPointerType, pointerType);
    e.setIntegerValue(EventField::ProximityDeviceID, device);
    e.setIntegerValue(EventField::ProximityVendorID, vendor);
    e.setIntegerValue(EventField::ProximityTabletID, tablet);
    e.setIntegerValue(EventField::ProximityEnterProximity, 1);
    return e;
}

class OverlayTapTest : public test::OverlayControllerFixture {
protected:
    void SetUp() override {
        settings->setPowerEnabled(true);
        load();
    }
    Event* call(Event& e) { return controller->eventTapCallback(controller->eventTap->proxy(), e.type(), e); }
    OverlayView& view() { return controller->overlayView(); }
};

// The program's proxy runs with the clone of this pen: the tap knows it by the tablet's ids.
void proxyClone(AppCoordinator& c, const platform::EvdevDeviceInfo& pen) {
    c.penFilteringInProxy = true;
    c.proxiedTabletVendorID = pen.vendor;
    c.proxiedTabletProductID = pen.product;
}

TEST_F(OverlayTapTest, GatesApplyInOrderEraserApplicationInjectionPower) {
    enum class Outcome { passed, swallowed, handled };
    struct Case {
        const char* name;
        bool eraser, suspended, injecting, power;
        EventType type;
        Outcome outcome;
    };
    const Case cases[] = {
        {"open gates", false, false, false, true, EventType::LeftMouseDragged, Outcome::handled},
        {"power off", false, false, false, false, EventType::LeftMouseDragged, Outcome::passed},
        {"suspended", false, true, false, true, EventType::LeftMouseDragged, Outcome::passed},
        // What the eraser and the application gates pass on unfiltered is still kept from the
        // applications while a replay holds their button.
        {"eraser during injection", true, false, true, true, EventType::LeftMouseDragged, Outcome::swallowed},
        {"application filter during injection", false, true, true, true, EventType::LeftMouseDragged,
         Outcome::swallowed},
        {"injection before power", false, false, true, false, EventType::LeftMouseDragged, Outcome::swallowed},
        {"injection silences the pen-down", false, false, true, true, EventType::LeftMouseDown, Outcome::swallowed},
        {"injection silences the pen-up", false, false, true, true, EventType::LeftMouseUp, Outcome::swallowed},
        {"injection silences moves", false, false, true, true, EventType::MouseMoved, Outcome::swallowed},
        {"null event, power on", false, false, false, true, EventType::Null, Outcome::swallowed},
        {"null event, power off", false, false, false, false, EventType::Null, Outcome::passed},
    };
    for (const auto& c : cases) {
        controller->ignoreOnEraser = c.eraser;
        controller->proximityType = c.eraser ? OverlayViewController::PenProximityType::Eraser
                                             : OverlayViewController::PenProximityType::Pen;
        controller->gateFlags().setAppSuspended(c.suspended);
        view().stampInjecting = c.injecting;
        controller->gateFlags().setTapEnabled(c.power);
        controller->previousLocation = {-1, -1};
        view().lastUserMouseDownEvent.reset();

        Event e = c.type == EventType::Null ? Event(EventType::Null) : pointer(c.type, {321, 123});
        const Event before = e;
        Event* result = call(e);
        const bool handled = c.type == EventType::LeftMouseDown ? view().lastUserMouseDownEvent.has_value()
                                                                 : controller->previousLocation == Point(321, 123);
        switch (c.outcome) {
        case Outcome::passed:
            EXPECT_EQ(result, &e) << c.name;
            EXPECT_TRUE(e == before) << c.name;
            EXPECT_FALSE(handled) << c.name;
            break;
        case Outcome::swallowed: EXPECT_EQ(result, nullptr) << c.name; break;
        case Outcome::handled:
            EXPECT_NE(result, nullptr) << c.name;
            EXPECT_TRUE(handled) << c.name;
            break;
        }
    }
}

TEST_F(OverlayTapTest, TheEraserGateRunsFirstAndFollowsThePenEnd) {
    controller->ignoreOnEraser = true;
    controller->gateFlags().setAppSuspended(true);  // the eraser gate still sees every event
    Event eraser = proximity(3);
    call(eraser);
    EXPECT_EQ(controller->proximityType, OverlayViewController::PenProximityType::Eraser);

    controller->gateFlags().setAppSuspended(false);
    Event down = pointer(EventType::LeftMouseDown);
    EXPECT_EQ(call(down), &down);
    EXPECT_FALSE(view().lastUserMouseDownEvent.has_value());  // passed, not handled

    Event pen = proximity(1);
    call(pen);
    EXPECT_EQ(controller->proximityType, OverlayViewController::PenProximityType::Pen);
    call(down);
    EXPECT_TRUE(view().lastUserMouseDownEvent.has_value());

    // With the setting off the eraser is filtered like the pen.
    controller->ignoreOnEraser = false;
    call(eraser);
    EXPECT_EQ(controller->proximityType, OverlayViewController::PenProximityType::Pen);
}

// A replay asked for right after the start, before the pen sent anything through the tap, plays:
// the overlay posts through the tap from its creation on.
TEST_F(OverlayTapTest, AReplayBeforeAnyPenEventPlays) {
    RecordedStroke stroke;
    for (int i = 0; i < 3; ++i) stroke.samples.push_back({400.0 + 5 * i, 300, 400.0 + 5 * i, 300, 0.5, 0, 0, i ? 5.0 : 0.0});
    RecordedSession session;
    session.strokes = {stroke};
    recorder.replay(session);
    ASSERT_TRUE(view().startSessionReplay());
    clock.advance(1.0);
    const auto received = pointerEvents();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received.front().type(), EventType::LeftMouseDown);
    EXPECT_EQ(received.back().type(), EventType::LeftMouseUp);
    EXPECT_EQ(received.back().location(), Point(410, 300));
}

TEST_F(OverlayTapTest, ADisabledTapIsEnabledAgainByItsNotice) {
    auto& tap = *controller->eventTap;
    // The notice as the system sends it: the type argument says so, whatever the event holds.
    for (const auto& [typeArgument, eventType] :
         {std::pair{EventType::TapDisabledByTimeout, EventType::Null},
          std::pair{EventType::TapDisabledByUserInput, EventType::TapDisabledByUserInput},
          std::pair{EventType::Null, EventType::TapDisabledByTimeout}}) {
        tap.setEnabled(false);
        Event notice(eventType);
        controller->eventTapCallback(tap.proxy(), typeArgument, notice);
        EXPECT_TRUE(tap.isEnabled()) << static_cast<std::uint32_t>(typeArgument);
    }

    // Through the event system: the next pen event brings the notice, and is then handled too.
    tap.disableByUserInput();
    drive(platform::ScriptedPenSource::stroke({400, 400}, {420, 400}, 3));
    EXPECT_TRUE(tap.isEnabled());
    EXPECT_TRUE(view().lastUserMouseDownEvent.has_value());
}

TEST_F(OverlayTapTest, ProximityTeachesTheCloneAndTabletEventsCountWithThePowerOff) {
    controller->gateFlags().setTapEnabled(false);
    auto& c = *coordinator;
    c.penFilteringInProxy = true;
    c.proxiedTabletVendorID = 0x56A;
    c.proxiedTabletProductID = 0x351;

    Event foreign = proximity(1, 40);
    Event clone = proximity(1, 41, 0x56A, 0x351);
    call(foreign);
    call(foreign);
    call(clone);
    EXPECT_EQ(c.proxiedTabletDeviceID, 41);
    EXPECT_EQ(c.foreignTabletDeviceIDs, std::set<std::int64_t>{40});

    Event drag = pointer(EventType::LeftMouseDragged);
    for (const auto& [device, isClone] : {std::pair{41, true}, std::pair{40, false}, std::pair{0, false}}) {
        drag.setIntegerValue(EventField::TabletDeviceID, device);
        EXPECT_EQ(controller->isCloneEvent(drag), isClone) << device;
    }
    const auto counted = c.proxiedTabletEventCount;
    drag.setIntegerValue(EventField::TabletDeviceID, 41);
    call(drag);
    EXPECT_EQ(c.proxiedTabletEventCount, counted + 1);
    EXPECT_EQ(view().lastRealTabletDeviceID, 41);
}

// The clone's drags, where the applications get them, teach the proxy pipeline the mapping its
// reports land with; each drag teaches once, another tablet's drags teach nothing, and the tap
// finds the unfiltered position behind a clone's event. Here the clone lands 100 px right and
// 50 px down of the screen the pipeline started from, on a slightly smaller rectangle.
TEST_F(OverlayTapTest, TheClonesDragsTeachThePipelineTheMappingTheyLandWith) {
    auto& c = *coordinator;
    c.penFilteringInProxy = true;
    c.proxiedTabletVendorID = 0x56A;
    c.proxiedTabletProductID = 0x351;
    Event in = proximity(1, 41, 0x56A, 0x351);
    call(in);
    const TabletDisplayMapping screen{{0, 0}, {1920, 1080}};
    const TabletDisplayMapping landing{{100, 50}, {1800, 1000}};
    auto pipeline = std::make_shared<ProxyReportPipeline>(c.algorithmState.filterChain(), false, screen);
    c.proxyPipeline = pipeline;
    clock.advance(100);  // reports at time 0 count as none

    // Sends one report in contact at the unit position and answers the clone's event for it:
    // where the report as sent lands, at the report's time.
    const auto send = [&](EventType type, double ux, double uy, std::int64_t device = 41) {
        WacomPenReport r;
        r.switches = WacomPenReport::inRange | WacomPenReport::tip;
        r.x = static_cast<std::uint32_t>(ux * WacomPenReport::maxX);
        r.y = static_cast<std::uint32_t>(uy * WacomPenReport::maxY);
        r.pressure = 4000;
        const auto bytes = r.encoded();
        const auto sent = WacomPenReport::decode(pipeline->process(bytes, clock.uptime()));
        Event e = pointer(type, landing.screenPoint(sent->unitX(), sent->unitY()));
        e.setIntegerValue(EventField::TabletDeviceID, device);
        e.setTimestamp(static_cast<std::uint64_t>(clock.uptimeNanoseconds()));
        return e;
    };
    Event down = send(EventType::LeftMouseDown, 0.1, 0.1);
    call(down);
    constexpr int drags = 60;
    for (int i = 1; i <= drags; ++i) {
        clock.advance(kReportInterval);
        Event drag = send(EventType::LeftMouseDragged, 0.1 + 0.8 * i / drags, 0.2 + 0.6 * std::abs(std::sin(i * 0.3)));
        call(drag);
        // Another tablet's drag at the same moment, far from where the clone lands.
        Event foreign = pointer(EventType::LeftMouseDragged, {5, 900});
        foreign.setIntegerValue(EventField::TabletDeviceID, 40);
        foreign.setTimestamp(drag.timestamp());
        call(foreign);
    }
    EXPECT_EQ(pipeline->calibration().sampleCount, drags) << "one lesson per drag of the clone";
    ASSERT_TRUE(pipeline->calibrationApplied());
    const auto learned = pipeline->mapping();
    EXPECT_NEAR(learned.origin.x, landing.origin.x, 1);
    EXPECT_NEAR(learned.origin.y, landing.origin.y, 1);
    EXPECT_NEAR(learned.size.width, landing.size.width, 2);
    EXPECT_NEAR(learned.size.height, landing.size.height, 2);

    // The unfiltered position behind a clone's event (what the recorder and the guides take):
    // where the tablet's own report lands, whatever the filter made of it; another tablet's
    // event keeps its own place.
    clock.advance(kReportInterval);
    Event last = send(EventType::LeftMouseDragged, 0.5, 0.5);
    const Point raw = controller->tabletEventLocation(last);
    EXPECT_NEAR(raw.x, landing.screenPoint(0.5, 0.5).x, 2);
    EXPECT_NEAR(raw.y, landing.screenPoint(0.5, 0.5).y, 2);
    last.setIntegerValue(EventField::TabletDeviceID, 40);
    EXPECT_EQ(controller->tabletEventLocation(last), last.location());

    // Without the pipeline (the proxy stopped) the clone's drags teach nothing and cost nothing.
    const auto before = pipeline->calibration().sampleCount;
    c.proxyPipeline.reset();
    clock.advance(kReportInterval);
    Event late = send(EventType::LeftMouseDragged, 0.4, 0.4);
    call(late);
    EXPECT_EQ(pipeline->calibration().sampleCount, before);
}

// The hidraw road: the kernel makes an evdev node of the clone (its physical path marks it) and
// the program reads that node into the tap. The pen it carries is what the pen-entry diagnostics
// judge an entry by, what the health monitor's flow check counts and what the bridge monitor
// watches: an entry the kernel answers is accepted, and every event of the clone is counted.
TEST_F(OverlayTapTest, TheClonesEvdevNodeIsThePenTheEntryDiagnosticsAndTheFlowCheckSee) {
    test::CloneEvdevNode clone(system, {0, 0, 1920, 1080});
    ASSERT_EQ(clone.reader().state(), platform::EvdevInputBackend::State::running);
    auto& c = *coordinator;
    proxyClone(c, clone.pen());
    AppProxyHost host(c);  // what the health monitor reads
    CoreHIDBridgeEventMonitor bridge(system);
    bridge.start();
    auto& diagnostics = PenEntryDiagnostics::shared();
    diagnostics.setWitnessAvailable(true);
    diagnostics.noteInputGateOpened();
    const auto before = diagnostics.counters();
    const auto countedBefore = host.proxiedTabletEventCount();

    // The virtual pen forwards the tablet's reports: out of range, then hovering in range.
    clock.advance(100);
    const auto forward = [&](std::uint8_t switches, double ux, double uy) {
        WacomPenReport r;
        r.switches = switches;
        r.x = static_cast<std::uint32_t>(ux * WacomPenReport::maxX);
        r.y = static_cast<std::uint32_t>(uy * WacomPenReport::maxY);
        diagnostics.noteReport(r.encoded(), clock.uptime());
        clock.advance(kReportInterval);
    };
    forward(0, 0.5, 0.5);
    forward(WacomPenReport::inRange, 0.5, 0.5);
    forward(WacomPenReport::inRange, 0.6, 0.5);
    // The kernel's driver makes the clone's pen of them: it comes into proximity and moves.
    clone.send(test::EventStream()
                   .key(BTN_TOOL_PEN, 1)
                   .abs(ABS_X, clone.axisAt(ABS_X, 0.5))
                   .abs(ABS_Y, clone.axisAt(ABS_Y, 0.5))
                   .frame()
                   .abs(ABS_X, clone.axisAt(ABS_X, 0.6))
                   .frame());

    EXPECT_NE(c.proxiedTabletDeviceID, 0) << "the clone is known by its ids on its proximity";
    EXPECT_GE(host.proxiedTabletEventCount() - countedBefore, 1) << "the flow check counts the clone's pen";
    EXPECT_GE(bridge.movementCount(), 1) << "the bridge monitor sees the clone's pen move";
    // The entry's window runs out and it is judged.
    clock.advance(1.0);
    platform::DispatchQueue::global().sync([] {});
    platform::MainQueue::drain();
    const auto after = diagnostics.counters();
    diagnostics.logSummary("retire");
    EXPECT_EQ(after.entries - before.entries, 1);
    EXPECT_EQ(after.accepted - before.accepted, 1) << "the kernel answered the entry";
    EXPECT_EQ(after.missed - before.missed, 0);
    EXPECT_EQ(clone.grabCount(), 1) << "the clone's pen reaches the applications through the program's own";
}

// The whole way round on the hidraw road: the pipeline sends the clone's reports, the kernel
// makes the clone's pen of them where the desktop maps it (here a desktop larger than the screen
// the pipeline started from), the program reads the clone's evdev node into the tap, and the tap
// teaches the pipeline the mapping the pen landed with, once per drag.
TEST_F(OverlayTapTest, TheClonesEvdevNodeTeachesThePipelineTheMapping) {
    // The desktop maps the clone over more than the one screen the proxy starts from.
    const platform::Rect desktop(0, 0, 2560, 1440);
    test::CloneEvdevNode clone(system, desktop);
    ASSERT_EQ(clone.reader().state(), platform::EvdevInputBackend::State::running);
    auto& c = *coordinator;
    proxyClone(c, clone.pen());
    const TabletDisplayMapping screen{{0, 0}, {1920, 1080}};
    auto pipeline = std::make_shared<ProxyReportPipeline>(c.algorithmState.filterChain(), false, screen);
    c.proxyPipeline = pipeline;
    clock.advance(100);  // reports at time 0 count as none

    constexpr int drags = 60;
    for (int i = 0; i <= drags; ++i) {
        WacomPenReport r;
        r.switches = WacomPenReport::inRange | WacomPenReport::tip;
        r.x = static_cast<std::uint32_t>((0.1 + 0.8 * i / drags) * WacomPenReport::maxX);
        r.y = static_cast<std::uint32_t>((0.2 + 0.6 * std::abs(std::sin(i * 0.3))) * WacomPenReport::maxY);
        r.pressure = 4000;
        const auto sent = WacomPenReport::decode(pipeline->process(r.encoded(), clock.uptime()));
        test::EventStream frame;
        if (i == 0) frame.key(BTN_TOOL_PEN, 1).key(BTN_TOUCH, 1);
        frame.abs(ABS_X, clone.axisAt(ABS_X, sent->unitX())).abs(ABS_Y, clone.axisAt(ABS_Y, sent->unitY()));
        frame.abs(ABS_PRESSURE, clone.axisAt(ABS_PRESSURE, 0.5)).frame();
        clone.send(frame);
        clock.advance(kReportInterval);
    }
    EXPECT_EQ(pipeline->calibration().sampleCount, drags) << "one lesson per drag of the clone";
    ASSERT_TRUE(pipeline->calibrationApplied());
    const auto learned = pipeline->mapping();
    EXPECT_NEAR(learned.origin.x, desktop.minX(), 2);
    EXPECT_NEAR(learned.origin.y, desktop.minY(), 2);
    EXPECT_NEAR(learned.size.width, desktop.width(), 4);
    EXPECT_NEAR(learned.size.height, desktop.height(), 4);
}

TEST_F(OverlayTapTest, APressureCurveAloneMapsDragsAndLeavesThePenUp) {
    settings->setPressureMapEnabled(true);  // the built-in straight curve, no pressure filter
    coordinator->applySettings();

    Event down = pointer(EventType::LeftMouseDown, {300, 300}, 0.5);
    call(down);
    EXPECT_EQ(down.integerValue(EventField::TabletPressure), 0);
    EXPECT_EQ(down.doubleValue(EventField::MousePressure), 0.0);

    Event full = pointer(EventType::LeftMouseDragged, {301, 300}, 1.0);
    call(full);
    EXPECT_EQ(full.integerValue(EventField::TabletPressure), 65535);
    EXPECT_EQ(full.doubleValue(EventField::MousePressure), 1.0);

    Event none = pointer(EventType::LeftMouseDragged, {302, 300}, 0.0);
    call(none);
    EXPECT_EQ(none.integerValue(EventField::TabletPressure), 327);
    EXPECT_EQ(none.doubleValue(EventField::MousePressure), 0.005);

    Event up = pointer(EventType::LeftMouseUp, {303, 300}, 0.3);
    const auto before = up.integerValue(EventField::TabletPressure);
    call(up);
    EXPECT_EQ(up.integerValue(EventField::TabletPressure), before);
}

TEST(OverlayFieldWrites, ProcessedValuesStayInTheirFieldOrKeepIt) {
    const double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    struct Case {
        double value, scale;
        std::optional<std::int64_t> expected;
    };
    for (const Case& c : {Case{359.9, 64, 23033}, Case{0.5, 32767, 16383}, Case{-0.5, 32767, -16383},
                          Case{1e300, 64, static_cast<std::int64_t>(hi)}, Case{-1e300, 64, static_cast<std::int64_t>(lo)},
                          Case{std::nan(""), 64, std::nullopt},
                          Case{std::numeric_limits<double>::infinity(), 64, std::nullopt}}) {
        EXPECT_EQ(boundedFieldValue(c.value, c.scale, lo, hi), c.expected) << c.value;
    }
}

TEST_F(OverlayTapTest, TheWindowTakesTheStoredIndicatorColourAndEraserSetting) {
    controller->configureOverlayWindow();
    auto colour = view().indicatorColor;
    EXPECT_DOUBLE_EQ(colour.redComponent(), 65.0 / 255.0);
    EXPECT_DOUBLE_EQ(colour.blueComponent(), 250.0 / 255.0);
    EXPECT_EQ(colour.alphaComponent(), 1.0);
    EXPECT_FALSE(controller->ignoreOnEraser);

    auto& d = settings->defaults();
    d.set(OverlayViewController::kIndicatorColorKey, archiveSetting(platform::ArchivedColor::calibratedRGB(1, 0.5, 0, 0.3)));
    d.setDouble(OverlayViewController::kIndicatorAlphaKey, 0.7);
    d.setBool(OverlayViewController::kDeactivateOnEraserKey, true);
    controller->configureOverlayWindow();
    colour = view().indicatorColor;
    EXPECT_EQ(colour.greenComponent(), 0.5);
    EXPECT_EQ(colour.alphaComponent(), 0.7);
    EXPECT_NEAR(view().indicatorFillColor.alphaComponent(), 0.14, 1e-12);
    EXPECT_TRUE(controller->ignoreOnEraser);
}

// "Deactivate on Eraser" ticked or cleared in the preferences reaches the tap with the save, not
// only at the next start: the eraser's stroke then passes as it is, or is filtered again.
TEST_F(OverlayTapTest, DeactivateOnEraserFollowsTheSavedSetting) {
    Event eraser = proximity(3);
    Event down = pointer(EventType::LeftMouseDown);
    for (const bool on : {true, false}) {
        settings->setDeactivateOnEraser(on);
        coordinator->applySettings();
        EXPECT_EQ(controller->ignoreOnEraser, on);
        view().lastUserMouseDownEvent.reset();
        call(eraser);
        EXPECT_EQ(call(down), &down);
        EXPECT_EQ(view().lastUserMouseDownEvent.has_value(), !on) << (on ? "passed as it is" : "filtered");
        Event up = pointer(EventType::LeftMouseUp);
        call(up);
    }
}

class OverlayAccessibilityTest : public test::OverlayControllerFixture {
protected:
    void SetUp() override { system.setTapsPermitted(false); }
};

TEST_F(OverlayAccessibilityTest, TheFirstStartWithoutPermissionOnlyMarksAndExits) {
    load();
    EXPECT_EQ(exitStatuses, std::vector<int>{1});
    EXPECT_TRUE(settings->defaults().boolForKey(OverlayViewController::kFirstRunKey));
    EXPECT_EQ(coordinator->overlay(), nullptr);
    platform::MainQueue::drain();
    EXPECT_TRUE(alerts.empty());
}

TEST_F(OverlayAccessibilityTest, LaterStartsGuideToTheSettingsAndEnd) {
    settings->defaults().setBool(OverlayViewController::kFirstRunKey, true);
    load();
    EXPECT_TRUE(exitStatuses.empty());
    EXPECT_EQ(controller->eventTap, nullptr);
    platform::MainQueue::drain();
    ASSERT_EQ(openedURLs, std::vector<std::string>{OverlayViewController::kAccessibilitySettingsURL});
    for (int i = 0; i < 20 && alerts.empty(); ++i) clock.advance(0.1);  // no window: retried, then modal
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Welcome to Nibwise!");
    EXPECT_EQ(alerts[0].buttonTitle, "Got it!");

    controller->viewDidAppear();  // shown once only
    platform::MainQueue::drain();
    EXPECT_EQ(alerts.size(), 1u);

    dismissAlert();
    EXPECT_EQ(openedURLs.size(), 2u);  // opened again on purpose
    clock.advance(0.39);
    EXPECT_EQ(terminations, 0);
    clock.advance(0.01);
    EXPECT_EQ(terminations, 1);
}

}  // namespace
}  // namespace nw
