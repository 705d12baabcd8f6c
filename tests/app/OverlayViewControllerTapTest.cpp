// The tap callback's gates and their order, re-enabling a disabled tap, the clone bookkeeping, the
// pressure written back into events, the window set-up and the guidance when the tap cannot be made.
#include <cmath>
#include <limits>

#include "app/OverlayViewControllerFixture.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsArchiving.h"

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
        {"eraser before injection", true, false, true, true, EventType::LeftMouseDragged, Outcome::passed},
        {"application before injection", false, true, true, true, EventType::LeftMouseDragged, Outcome::passed},
        {"injection before power", false, false, true, false, EventType::LeftMouseDragged, Outcome::swallowed},
        {"injection keeps the pen-down", false, false, true, true, EventType::LeftMouseDown, Outcome::handled},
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
