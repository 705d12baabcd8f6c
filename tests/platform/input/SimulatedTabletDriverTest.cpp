/*
 * Drives the simulated pen without a tablet and compares the events that arrive in the backend's
 * received() list with what the samples call for. A pen source hands out samples, the driver turns
 * them into proximity and pointer events on the test clock's time, and those pass through the
 * event system's taps before the sink records them. Tests reach the driver by start() and clock
 * advances, by step() until the source runs dry, or by post() for a single sample. The later tests
 * pull samples straight from file-triggered sources, where a trigger file starts the motion and a
 * ".done" file reports its end.
 */
#include "platform/input/SimulatedTabletDriver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/support/SimulatedInputFixture.h"

using namespace nw::platform;

namespace {

using SimulatedTabletTest = nw::platform::testing::SimulatedInputFixture;
using nw::platform::testing::kPenMask;

TEST_F(SimulatedTabletTest, AScriptedStrokeThroughAnOffsettingTapKeepsItsTimeStampsAndOrder) {
    // The tap changes the event in place and hands it back, so the expected position is the
    // sample's plus (30, -12): a sample at (100, 100) arrives at (130, 88).
    auto offset = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kPenMask,
                                   [](EventTapProxy, EventType, Event& e) -> Event* {
                                       e.setLocation(e.location() + Point(30, -12));
                                       return &e;
                                   });
    auto samples = ScriptedPenSource::stroke({100, 100}, {299, 300}, 200);
    auto& driver = sim->driver();
    driver.setSource(std::make_unique<ScriptedPenSource>(samples));
    driver.setReportRate(200);  // one report every 5 ms
    const std::uint64_t start = system.now();
    driver.start();
    // 200 samples at 5 ms take 1 s, so advancing 2 s runs well past the end and covers the
    // driver's own stop and the closing proximity event.
    clock.advance(2.0);
    EXPECT_FALSE(driver.isRunning()) << "the driver stops at the end of its script";

    // Pointer events without the proximity pair, which is why 200 are expected here and 202 in the
    // full list further down.
    const auto received = pointerEventsReceived();
    ASSERT_EQ(received.size(), 200u);
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        // The script's last sample lifts the pen, so index 199 is the release and the 198 between
        // press and release are drags.
        const EventType expected = i == 0 ? EventType::LeftMouseDown
                                          : (i == 199 ? EventType::LeftMouseUp : EventType::LeftMouseDragged);
        EXPECT_EQ(received[i].type(), expected);
        EXPECT_EQ(received[i].location(), samples[i].location + Point(30, -12));
        // The first report comes one period after start(), not at it: index 0 is stamped start + 5
        // ms and index 199 start + 1 s. The tap must not restamp what it moves.
        EXPECT_EQ(received[i].timestamp(), start + (i + 1) * 5'000'000u);
        EXPECT_EQ(received[i].integerValue(EventField::MouseSubtype), 1);
    }
    // Proximity in before the stroke, out after it.
    ASSERT_EQ(sim->received().size(), 202u);
    EXPECT_EQ(sim->received().front().integerValue(EventField::ProximityEnterProximity), 1);
    EXPECT_EQ(sim->received().back().type(), EventType::TabletProximity);
    EXPECT_EQ(sim->received().back().integerValue(EventField::ProximityEnterProximity), 0);
}

// One posted sample makes two events, because a pen not yet in proximity has to enter before it
// can press. The identity is set before the post since the proximity event already carries it.
TEST_F(SimulatedTabletTest, PointerEventsCarryThePensValuesAndTheTabletsIdentity) {
    TabletIdentity id;
    id.deviceId = 77;
    id.vendorId = 0x1111;
    id.tabletId = 0x2222;
    sim->driver().setIdentity(id);

    PenSample s;
    s.location = {10, 20};
    s.pressure = 0.5;
    s.tiltX = -0.25;
    s.tiltY = 0.75;
    s.rotation = 1.0;
    s.touching = true;
    sim->driver().post(s);

    const auto& got = sim->received();
    ASSERT_EQ(got.size(), 2u);
    const Event& prox = got[0];
    EXPECT_EQ(prox.type(), EventType::TabletProximity);
    EXPECT_EQ(prox.integerValue(EventField::ProximityVendorID), 0x1111);
    EXPECT_EQ(prox.integerValue(EventField::ProximityTabletID), 0x2222);
    EXPECT_EQ(prox.integerValue(EventField::ProximityDeviceID), 77);
    EXPECT_EQ(prox.integerValue(EventField::ProximityPointerType), 1);
    const Event& down = got[1];
    EXPECT_EQ(down.type(), EventType::LeftMouseDown);
    // Integer fields hold scaled values: pressure 0.5 reads 32768, tilt -0.25 reads -8192 and
    // rotation 1.0 reads 64, while the double pressure field keeps 0.5 as it was.
    EXPECT_EQ(down.integerValue(EventField::TabletPressure), 32768);
    EXPECT_DOUBLE_EQ(down.doubleValue(EventField::MousePressure), 0.5);
    EXPECT_EQ(down.integerValue(EventField::TabletTiltX), -8192);
    EXPECT_EQ(down.integerValue(EventField::TabletRotation), 64);
    EXPECT_EQ(down.integerValue(EventField::TabletDeviceID), 77);
    // post() does not wait for a report tick, and the clock has not moved since, so the stamp is
    // the present time.
    EXPECT_EQ(down.timestamp(), system.now());
}

// Seven samples make twelve events, 2 + 1 + 1 + 2 + 2 + 3 + 1 in script order. The sixth makes
// three: changing from eraser to tip while in proximity takes the eraser out, brings the pen in
// and then moves it.
TEST_F(SimulatedTabletTest, PenStateChangesMakeTheDriversEventSequence) {
    auto sample = [](Point p, bool prox, bool touch, bool eraser = false) {
        PenSample s;
        s.location = p;
        s.inProximity = prox;
        s.touching = touch;
        s.pressure = touch ? 0.4 : 0;
        s.eraser = eraser;
        return s;
    };
    const std::vector<PenSample> script = {
        sample({1, 1}, true, false),        // enter, hover
        sample({2, 2}, true, true),         // down
        sample({3, 3}, true, true),         // drag
        sample({4, 4}, false, false),       // leaves while down: up, then out
        sample({5, 5}, true, false, true),  // eraser enters
        sample({6, 6}, true, false, false), // tip end: eraser out, pen in
        sample({7, 7}, false, false),
    };
    auto& driver = sim->driver();
    driver.setSource(std::make_unique<ScriptedPenSource>(script));
    // step() takes samples without the clock and returns false once the script is used up.
    while (driver.step()) {}

    // The last two members are compared for proximity events alone; the zeros in the other rows
    // are fillers. Pointer type 1 is the pen tip and 3 the eraser.
    struct Expect {
        EventType type;
        std::int64_t entering;  // for proximity
        std::int64_t pointer;   // for proximity
    };
    const std::vector<Expect> expected = {
        {EventType::TabletProximity, 1, 1}, {EventType::MouseMoved, 0, 0},
        {EventType::LeftMouseDown, 0, 0},   {EventType::LeftMouseDragged, 0, 0},
        {EventType::LeftMouseUp, 0, 0},     {EventType::TabletProximity, 0, 1},
        {EventType::TabletProximity, 1, 3}, {EventType::MouseMoved, 0, 0},
        {EventType::TabletProximity, 0, 3}, {EventType::TabletProximity, 1, 1},
        {EventType::MouseMoved, 0, 0},      {EventType::TabletProximity, 0, 1},
    };
    const auto& got = sim->received();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type(), expected[i].type);
        if (got[i].type() == EventType::TabletProximity) {
            EXPECT_EQ(got[i].integerValue(EventField::ProximityEnterProximity), expected[i].entering);
            EXPECT_EQ(got[i].integerValue(EventField::ProximityPointerType), expected[i].pointer);
        }
    }
    // The up made for a pen that left while down sits where the pen last was, with no pressure.
    EXPECT_EQ(got[4].location(), Point(3, 3));
    // Index 4 is the release made from the fourth sample, which reports (4, 4) with the pen
    // already gone.
    EXPECT_EQ(got[4].integerValue(EventField::TabletPressure), 0);
}

// A pen sampled fast moves a fraction of a point between reports: each pointer event carries that
// movement whole (the guides move a point by twice or four times it with a modifier held), so the
// deltas of a stroke add up to the pen's travel.
TEST_F(SimulatedTabletTest, PointerEventsCarryThePensMovementSinceTheLastSampleToTheFraction) {
    struct Step {
        Point at;
        bool touching;
        Point delta;
    };
    // Each delta is the difference from the row before, so a row cannot be moved or edited alone.
    // They add up to 2.3 and 0.15, the way from (100, 200) to (102.3, 200.15).
    const std::vector<Step> steps = {
        {{100, 200}, true, {0, 0}},           // the press: no movement before it
        {{100.4, 200.3}, true, {0.4, 0.3}},   // less than half a point on both axes
        {{100.8, 199.9}, true, {0.4, -0.4}},  // and back down
        {{102.05, 199.9}, true, {1.25, 0}},   // more than a point
        {{102.3, 200.15}, false, {0.25, 0.25}},  // the release
    };
    // inProximity stays at its default, so the last sample is a plain release; leaving proximity
    // as well would add an event and break the count below.
    for (const auto& step : steps) {
        PenSample s;
        s.location = step.at;
        s.touching = step.touching;
        s.pressure = step.touching ? 0.5 : 0;
        sim->driver().post(s);
    }
    const auto& got = sim->received();
    ASSERT_EQ(got.size(), steps.size() + 1);  // proximity first
    Point travelled;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Event& e = got[i + 1];
        // Compared with a tolerance because differences such as 100.4 - 100 are not exact in
        // binary.
        EXPECT_NEAR(e.doubleValue(EventField::MouseDeltaX), steps[i].delta.x, 1e-9);
        EXPECT_NEAR(e.doubleValue(EventField::MouseDeltaY), steps[i].delta.y, 1e-9);
        travelled = travelled + Point(e.doubleValue(EventField::MouseDeltaX), e.doubleValue(EventField::MouseDeltaY));
    }
    EXPECT_NEAR(travelled.x, 2.3, 1e-9);
    EXPECT_NEAR(travelled.y, 0.15, 1e-9);
}

TEST_F(SimulatedTabletTest, ThePatternRunsAtTheReportRateAndSlowSamplesWait) {
    auto& driver = sim->driver();
    driver.setSource(std::make_unique<SyntheticPenPattern>(SyntheticPenPattern::Shape::Circle, Point{500, 500}, 200));
    driver.setReportRate(100);
    driver.start();
    clock.advance(1.0);
    EXPECT_EQ(driver.samplesPosted(), 100u);
    driver.stop();
    clock.advance(1.0);
    EXPECT_EQ(driver.samplesPosted(), 100u);

    // A sample 30 ms after its predecessor waits three reports at 100 Hz.
    std::vector<PenSample> script(2);
    script[1].delayNanos = 30'000'000;
    driver.setSource(std::make_unique<ScriptedPenSource>(script));
    // A baseline read after the new source is set, so the checks below do not depend on what the
    // circle pattern posted.
    const std::uint64_t posted = driver.samplesPosted();
    driver.start();
    // The first sample goes out at 10 ms. At 30 ms the second is still held back, and it goes out
    // at 40 ms, 30 ms after the first.
    clock.advance(0.010);
    EXPECT_EQ(driver.samplesPosted(), posted + 1);
    clock.advance(0.020);
    EXPECT_EQ(driver.samplesPosted(), posted + 1);
    clock.advance(0.010);
    EXPECT_EQ(driver.samplesPosted(), posted + 2);
}

TEST(SimulatedInputSink, KeepsTheLatestEventsWhenFullAndKeysCarryTheirText) {
    EventSystem system;
    auto backend = std::make_unique<SimulatedInputBackend>(8);
    // The system takes ownership of the backend, so the plain pointer is taken before the move and
    // is good only while the system keeps that backend.
    SimulatedInputBackend* sim = backend.get();
    system.setBackend(std::move(backend));
    for (int i = 0; i < 20; ++i) system.post(*Event::mouseEvent(EventType::MouseMoved, {double(i), 0}, MouseButton::Left));
    // The sink may hold fewer than its limit of 8 after discarding, so the exact check is that
    // kept and dropped events add up to 20. The last one kept is number 19, which shows that old
    // events make room for new ones.
    EXPECT_LE(sim->received().size(), 8u);
    EXPECT_EQ(sim->received().size() + sim->droppedCount(), 20u);
    EXPECT_EQ(sim->received().back().location().x, 19);

    sim->clearReceived();
    sim->postKey(49, true);
    sim->postKey(0, true, EventFlag::Shift);
    sim->postKey(123, true);  // an arrow types nothing
    ASSERT_EQ(sim->received().size(), 3u);
    EXPECT_EQ(sim->received()[0].characters(), " ");
    EXPECT_EQ(sim->received()[1].characters(), "A");
    EXPECT_EQ(sim->received()[2].characters(), "");
}

}  // namespace

namespace {

// The triggered stroke: nothing while its file is absent, one stroke per appearance of the file
// (which it takes away), and a clear refusal of a malformed selection.
TEST(TriggeredStrokeSource, DrawsItsStrokeOncePerTriggerFile) {
    const std::string trigger = ::testing::TempDir() + "nw-stroke-trigger";
    // Leftovers of an earlier run would spoil the test: a trigger file would start a stroke at
    // once, and a ".done" file would pass for this run's report.
    std::remove(trigger.c_str());
    std::remove((trigger + ".done").c_str());
    std::string error;
    auto source = TriggeredStrokeSource::fromArgument("10,20,110,20," + trigger, error);
    ASSERT_TRUE(source) << error;
    // Pulls a fixed number of samples and counts the pressed ones. next() must succeed each time,
    // since an idle source still delivers samples, with the pen up.
    const auto touching = [&](int reports) {
        int down = 0;
        PenSample s;
        for (int i = 0; i < reports; ++i) {
            EXPECT_TRUE(source->next(s));
            down += s.touching;
        }
        return down;
    };
    EXPECT_EQ(touching(100), 0) << "no file, no stroke";
    // The file is left empty: its appearance is the signal, not its content.
    std::FILE* file = std::fopen(trigger.c_str(), "w");
    ASSERT_TRUE(file);
    std::fclose(file);
    EXPECT_EQ(touching(100), 39) << "one stroke of 40 samples, the last lifting";
    EXPECT_NE(::access(trigger.c_str(), F_OK), 0) << "the trigger was taken";
    EXPECT_EQ(::access((trigger + ".done").c_str(), F_OK), 0) << "the stroke says it was drawn";
    EXPECT_EQ(touching(100), 0);
    std::remove((trigger + ".done").c_str());

    // In turn: nothing at all, too few fields, a coordinate that is no number, a missing path, and
    // "nan", which number parsers commonly accept but which is no position.
    for (const char* bad : {"", "10,20,110", "10,20,110,x," , "10,20,110,20,", "10,20,nan,20,/tmp/t"}) {
        // Cleared so that the message of the previous case cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(TriggeredStrokeSource::fromArgument(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// The hover and the held stroke: once triggered, the pen stays where the motion ended, in
// proximity and (held) pressed, report after report, until the file appears again.
TEST(TriggeredStrokeSource, HoversOrHoldsThePenWhereItsMotionEnds) {
    using Motion = TriggeredStrokeSource::Motion;
    struct Case {
        const char* kind;
        Motion motion;
        int touchingAlong;  // samples pressed on the way to the line's end
        bool touchingAfter;
    };
    for (const Case c : {Case{"hover", Motion::hover, 0, false}, Case{"hold", Motion::hold, 39, true}}) {
        SCOPED_TRACE(c.kind);
        const std::string trigger = ::testing::TempDir() + "nw-" + c.kind + "-trigger";
        std::remove(trigger.c_str());
        std::remove((trigger + ".done").c_str());
        std::string error;
        auto source = makePenSampleSource(c.kind, "10,20,110,20," + trigger, error);
        ASSERT_TRUE(source) << error;
        PenSample s;
        ASSERT_TRUE(source->next(s));
        EXPECT_FALSE(s.inProximity) << "no file, no pen";
        std::FILE* file = std::fopen(trigger.c_str(), "w");
        ASSERT_TRUE(file);
        std::fclose(file);
        int touching = 0, samples = 0;
        // The ".done" file marks the end of the motion; the limit of 100 keeps the loop from
        // running forever if it does not appear.
        while (::access((trigger + ".done").c_str(), F_OK) != 0 && samples < 100) {
            ASSERT_TRUE(source->next(s));
            ++samples;
            // Samples at x = 110 are left out, since a held pen is pressed there too. Of 40
            // samples from 10 to 110, the 39 before the end count.
            touching += s.touching && s.location.x < 110;
            EXPECT_TRUE(s.inProximity);
        }
        EXPECT_EQ(touching, c.touchingAlong);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(source->next(s));
            EXPECT_TRUE(s.inProximity) << "the pen left after its motion";
            EXPECT_EQ(s.touching, c.touchingAfter);
            EXPECT_EQ(s.location.x, 110);
        }
        // Removed so that the ".done" file checked at the end can only come from the lift.
        std::remove((trigger + ".done").c_str());
        if (c.motion != Motion::hold) continue;
        // Appearing again, the file lifts the held pen where it rests and takes it away.
        file = std::fopen(trigger.c_str(), "w");
        ASSERT_TRUE(file);
        std::fclose(file);
        // The lift takes two samples, first up but still in proximity at x = 110, then out of
        // proximity. Going straight out would skip the plain release.
        ASSERT_TRUE(source->next(s));
        EXPECT_FALSE(s.touching);
        EXPECT_TRUE(s.inProximity);
        EXPECT_EQ(s.location.x, 110);
        ASSERT_TRUE(source->next(s));
        EXPECT_FALSE(s.inProximity);
        // Asked once more to show that the pen stays away and the used trigger does not start a
        // new motion.
        ASSERT_TRUE(source->next(s));
        EXPECT_FALSE(s.inProximity);
        EXPECT_EQ(::access((trigger + ".done").c_str(), F_OK), 0) << "the lift says it was done";
        std::remove((trigger + ".done").c_str());
    }
}

}  // namespace
