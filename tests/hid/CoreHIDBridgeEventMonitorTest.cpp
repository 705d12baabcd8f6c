#include "hid/CoreHIDBridgeEventMonitor.h"

#include <gtest/gtest.h>

#include "hid/HIDDiagnosticsLog.h"
#include "platform/Log.h"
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
        HIDDiagnosticsLog::shared().flushAndWait();
        capture.clear();
    }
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
    EXPECT_EQ(count("[CoreHID-Monitor] global leftMouseDown loc=(0,0) subtype=mouse(0)"), 1u);
    EXPECT_EQ(count("[CoreHID-Monitor] global leftMouseUp loc=(0,0) subtype=tabletPoint"), 1u);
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

}  // namespace
}  // namespace nw
