/*
 * Checks that a recorded session comes back as pen samples, and through the driver as events at
 * the recorded times. RecordingPenSource is a template that reads the session by its member names,
 * so the small structs here are enough. The first test runs the driver on the fixture's clock; the
 * second pulls samples directly from the source.
 */
#include "platform/input/RecordingPenSource.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/input/support/SimulatedInputFixture.h"

using namespace nw::platform;

namespace {

// The shape of a recorded session.
struct Sample {
    // dtMillis counts from the sample before it in the stroke.
    double rawX = 0, rawY = 0, filteredX = 0, filteredY = 0, pressure = 0, tiltX = 0, tiltY = 0, dtMillis = 0;
};
struct Stroke {
    std::vector<Sample> samples;
    double gapMillisBefore = 0;
};
struct Session {
    std::vector<Stroke> strokes;
};

Sample at(double x, double y, double dt, double pressure = 0.5) {
    Sample s;
    s.rawX = x;
    s.rawY = y;
    // Offset by 1000 so that a position tells which pair was used: 10 is raw, 1010 is filtered.
    s.filteredX = x + 1000;
    s.filteredY = y + 1000;
    s.pressure = pressure;
    s.tiltX = 0.5;
    s.dtMillis = dt;
    return s;
}

using RecordingPenSourceTest = nw::platform::testing::SimulatedInputFixture;

TEST_F(RecordingPenSourceTest, ARecordingIsDrawnStrokeByStrokeWithItsTiming) {
    Session session;
    session.strokes.push_back({{at(10, 10, 0), at(20, 10, 10), at(30, 10, 10)}, 0});
    session.strokes.push_back({{}, 50});  // empty: skipped
    session.strokes.push_back({{at(40, 40, 0, 0.9)}, 100});

    auto& driver = sim->driver();
    driver.setSource(std::make_unique<RecordingPenSource<Session>>(session));
    // 200 per second makes each added step 5 ms: hover at 5, press at 10, lift at 35, leave at 40.
    // The second stroke then starts at 40 + 100 = 140; the empty stroke's 50 ms do not count.
    driver.setReportRate(200);
    const std::uint64_t start = system.now();
    driver.start();
    clock.advance(1.0);

    struct Expect {
        EventType type;
        double x;
        std::uint64_t ms;  // after start
    };
    const std::vector<Expect> expected = {
        {EventType::TabletProximity, 10, 5},  {EventType::MouseMoved, 10, 5},
        {EventType::LeftMouseDown, 10, 10},   {EventType::LeftMouseDragged, 20, 20},
        {EventType::LeftMouseDragged, 30, 30}, {EventType::LeftMouseUp, 30, 35},
        {EventType::TabletProximity, 30, 40}, {EventType::TabletProximity, 40, 140},
        {EventType::MouseMoved, 40, 140},     {EventType::LeftMouseDown, 40, 145},
        {EventType::LeftMouseUp, 40, 150},    {EventType::TabletProximity, 40, 155},
    };
    const auto& got = sim->received();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type(), expected[i].type);
        EXPECT_EQ(got[i].location().x, expected[i].x);
        EXPECT_EQ(got[i].timestamp() - start, expected[i].ms * 1'000'000u);
    }
    EXPECT_DOUBLE_EQ(got[9].doubleValue(EventField::TabletPressure), 0.9);
    EXPECT_DOUBLE_EQ(got[3].doubleValue(EventField::TabletTiltX), 0.5);
    // The source ended at 155 ms, well inside the second advanced, and the driver stopped by
    // itself.
    EXPECT_FALSE(driver.isRunning());
}

TEST_F(RecordingPenSourceTest, ProcessedPositionsOnRequestAndBrokenSamplesSkipped) {
    Session session;
    Sample broken = at(0, 0, 0);
    // The raw position stays valid; the break is in the pair that the false below selects.
    broken.filteredX = std::numeric_limits<double>::quiet_NaN();
    session.strokes.push_back({{at(1, 1, 0), broken, at(2, 2, -5)}, 0});
    RecordingPenSource<Session> source(session, false);
    std::vector<PenSample> out;
    PenSample s;
    while (source.next(s)) out.push_back(s);
    // hover, two drawn samples (the broken one left out), lift, leave
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1].location, Point(1001, 1001));
    EXPECT_EQ(out[2].location, Point(1002, 1002));
    EXPECT_EQ(out[2].delayNanos, 0u) << "a negative interval counts as none";
    EXPECT_FALSE(out[4].inProximity);
}

}  // namespace
