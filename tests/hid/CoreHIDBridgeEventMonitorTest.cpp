#include "hid/CoreHIDBridgeEventMonitor.h"

#include <gtest/gtest.h>

#include "hid/HIDDiagnosticsLog.h"
#include "platform/Log.h"
#include "platform/ui/Screen.h"
#include "support/ManualTime.h"

namespace nw {
namespace {

using platform::Event;
using platform::EventField;
using platform::EventType;

Event event(EventType type, std::int64_t subtype = 1) {
    Event e(type);
    e.setIntegerValue(EventField::MouseSubtype, subtype);
    return e;
}

struct MonitorTest : ::testing::Test {
    test::ManualTime time;
    platform::EventSystem events;
    platform::LogCapture capture;
    CoreHIDBridgeEventMonitor monitor{events};

    void SetUp() override {
        platform::FakeScreens::install({platform::FakeScreen{platform::Rect(0, 0, 1920, 1080),
                                                             platform::Rect(0, 0, 1920, 1055), 1, "Built-in", 1.0}});
        HIDDiagnosticsLog::shared().flushAndWait();
        capture.clear();
    }
    void TearDown() override { platform::FakeScreens::uninstall(); }
    std::size_t count(const char* text) {
        HIDDiagnosticsLog::shared().flushAndWait();
        return capture.count(text);
    }
};

TEST_F(MonitorTest, ButtonsAndProximityAlwaysMovementsEveryThirtieth) {
    monitor.start();
    monitor.start();  // one pair of monitors, one start line
    EXPECT_EQ(count("[CoreHID-Monitor] aktiv (global=ja local=ja)"), 1u);
    for (int i = 0; i < 59; ++i)
        events.post(event(i % 3 == 0 ? EventType::MouseMoved : i % 3 == 1 ? EventType::LeftMouseDragged
                                                                         : EventType::TabletPointer));
    events.post(event(EventType::LeftMouseDown, 0));
    events.post(event(EventType::LeftMouseUp));
    events.post(event(EventType::TabletProximity));
    EXPECT_EQ(monitor.movementCount(), 59);
    EXPECT_EQ(count("[CoreHID-Monitor] global tabletPoint ") + count("global mouseMoved") +
                  count("global leftMouseDragged"),
              1u);  // the 30th
    EXPECT_EQ(count("[CoreHID-Monitor] global leftMouseDown loc=(0,1080) subtype=mouse(0)"), 1u);
    EXPECT_EQ(count("[CoreHID-Monitor] global leftMouseUp loc=(0,1080) subtype=tabletPoint"), 1u);
    EXPECT_EQ(count("[CoreHID-Monitor] global tabletProximity entering=0"), 1u);
    events.post(event(EventType::TabletPointer));  // the 60th
    EXPECT_EQ(count("global tabletPoint loc"), 2u);  // the 30th was one too
    monitor.stop();
    events.post(event(EventType::LeftMouseDown));
    EXPECT_EQ(count("leftMouseDown"), 1u);
}

TEST_F(MonitorTest, LatencyAgainstTheNewestReportWithinItsWindow) {
    double reference = 0;
    monitor.referenceUptime = [&] { return reference; };
    monitor.start();
    struct Case {
        double ref;  // seconds before the event
        bool logged;
    } cases[] = {{0.004, true}, {1.0, false}, {-0.0051, false}, {-0.004, true}};
    for (const auto& c : cases) {
        capture.clear();
        reference = time.uptime() - c.ref;
        events.post(event(EventType::TabletPointer));
        EXPECT_EQ(count("[Lat] "), c.logged ? 1u : 0u) << c.ref;
    }
    reference = 0;  // no report yet
    capture.clear();
    events.post(event(EventType::MouseMoved));
    EXPECT_EQ(count("[Lat] "), 0u);
}

// The event's time is its stamp read in the first unit that lands within 1 s of now
// (nanoseconds, then microseconds, then host ticks), else now itself; events for this program
// (the local monitor) never give a latency.
TEST_F(MonitorTest, TheLatencyReadsTheStampInTheUnitThatFitsAndOnlyForOtherApplications) {
    time.advance(1000);
    const double now = time.uptime();
    monitor.referenceUptime = [now] { return now - 0.020; };
    monitor.start();
    struct Case {
        const char* name;
        double stamp;  // the event's raw stamp
        bool toProgram;
        const char* line;  // none: no latency line
    } cases[] = {
        {"nanoseconds", (now - 0.010) * 1e9, false, "[Lat] 10.00 ms"},
        {"microseconds", (now - 0.005) * 1e6, false, "[Lat] 15.00 ms"},
        {"no unit fits: now", 5, false, "[Lat] 20.00 ms"},
        {"a stamp before the newest report", (now - 0.030) * 1e9, false, nullptr},
        {"for this program", (now - 0.010) * 1e9, true, nullptr},
    };
    for (const auto& c : cases) {
        capture.clear();
        events.setProgramTargetTest([toProgram = c.toProgram](const Event&) { return toProgram; });
        Event e = event(EventType::TabletPointer);
        e.setTimestamp(static_cast<std::uint64_t>(c.stamp));
        events.post(e);
        if (c.line)
            EXPECT_EQ(count(c.line), 1u) << c.name;
        else
            EXPECT_EQ(count("[Lat] "), 0u) << c.name;
    }
}

// A moved event prints -1 as its pressure, a dragged one its own; the count is shared. The
// location is the mouse's in screen coordinates (y up from the primary screen's bottom).
TEST_F(MonitorTest, TheThrottledMovementLineCarriesTheEventsPressure) {
    monitor.start();
    for (int i = 0; i < 29; ++i) events.post(event(EventType::TabletPointer));
    Event moved = event(EventType::MouseMoved, 0);
    moved.setLocation({100, 200});
    moved.setDoubleValue(EventField::MousePressure, 0.5);
    events.post(moved);
    EXPECT_EQ(count("global mouseMoved loc=(100,880) subtype=mouse(0) pressure=-1.000 buttons=0"), 1u);
    for (int i = 0; i < 29; ++i) events.post(event(EventType::MouseMoved));
    Event dragged = event(EventType::LeftMouseDragged);
    dragged.setDoubleValue(EventField::MousePressure, 0.5);
    events.post(dragged);
    EXPECT_EQ(count("global leftMouseDragged loc=(0,1080) subtype=tabletPoint pressure=0.500"), 1u);
}

}  // namespace
}  // namespace nw
