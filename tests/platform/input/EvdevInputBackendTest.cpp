#include "platform/input/EvdevInputBackend.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <ctime>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Log.h"
#include "platform/ManualClock.h"
#include "platform/RunLoop.h"
#include "platform/input/EventSystem.h"
#include "platform/input/InputDeviceAccess.h"
#include "support/AllocationCounter.h"
#include "support/FakeEvdevIo.h"

using namespace nw::platform;
using nw::platform::testing::EvdevRecording;
using nw::platform::testing::FakeEvdevIo;
using nw::platform::testing::evdevEvent;
using nw::platform::testing::frameValue;

namespace {

constexpr Rect kScreens(0, 0, 2000, 1000);  // the hand-written tablet is 40000 x 20000: 20 units a point

class EvdevBackend : public ::testing::Test {
protected:
    EvdevBackend() : useClock(clock) {
        char pattern[] = "/tmp/nw-evdev-XXXXXX";
        dir = mkdtemp(pattern);
        recording = EvdevRecording::load(NW_FIXTURES_DIR "/evdev/hand-written-pen-stroke.evemu");
        system.addGlobalMonitor(kAllEventsMask, [this](const Event& e) { posted.push_back(e); });
    }
    ~EvdevBackend() override {
        system.setBackend(nullptr);
        InputDeviceAccess::forgetRefusals();
        std::filesystem::remove_all(dir);
    }

    // A node file in the folder (the backend lists it) described by the fake.
    FakeEvdevIo::Node& node(const std::string& name, const EvdevDeviceInfo& info) {
        std::ofstream(dir + "/" + name).put('\n');
        return io.addNode(dir + "/" + name, info);
    }
    EvdevInputBackend* start(std::string devicePath = {}, std::string uinputNode = "/dev/uinput") {
        EvdevInputBackend::Options options;
        options.directory = dir;
        options.devicePath = std::move(devicePath);
        options.uinputNode = std::move(uinputNode);
        options.screenArea = kScreens;
        options.watch = false;
        options.readerThread = false;
        auto backend = std::make_unique<EvdevInputBackend>(options, io);
        auto* raw = backend.get();
        system.setBackend(std::move(backend));
        return raw;
    }
    // The recording's events up to (not including) the n-th SYN_REPORT after `from` frames.
    std::vector<input_event> frames(std::size_t first, std::size_t count) const {
        std::vector<input_event> out;
        std::size_t frame = 0;
        for (const auto& e : recording.events) {
            if (frame >= first && frame < first + count) out.push_back(e);
            if (e.type == EV_SYN && e.code == SYN_REPORT) ++frame;
        }
        return out;
    }

    ManualClock clock;
    ScopedClockOverride useClock;
    EventSystem system;
    FakeEvdevIo io;
    std::string dir;
    EvdevRecording recording;
    std::vector<Event> posted;
};

EvdevDeviceInfo keyboard() {
    EvdevDeviceInfo k;
    k.name = "AT Translated Set 2 keyboard";
    k.bustype = BUS_I8042;
    k.keys.set(KEY_A);
    return k;
}

TEST_F(EvdevBackend, AHandWrittenStrokeBecomesTheTabletDriversEventsInOrder) {
    node("event3", recording.info).state = recording.stateAfterDrop;
    auto* backend = start();
    ASSERT_EQ(backend->state(), EvdevInputBackend::State::running);
    EXPECT_EQ(backend->devicePath(), dir + "/event3");

    LogCapture log;
    io.send(dir + "/event3", recording.events);
    backend->readAvailable();

    const double p = 1.0 / 8191, t = 1.0 / 64;
    const struct {
        EventType type;
        double x, y, pressure, tiltX, tiltY;
        const char* what;
    } expected[] = {
        {EventType::TabletProximity, 223.5, 145, 0, 0, 0, "proximity in"},
        {EventType::MouseMoved, 223.5, 145, 0, 0, 0, "hover where it came in"},
        {EventType::MouseMoved, 230, 145, 0, 0, 0, "hover"},
        {EventType::LeftMouseDown, 230, 145, 1000 * p, 10 * t, -20 * t, "contact"},
        {EventType::LeftMouseDragged, 250, 145, 4000 * p, 10 * t, -20 * t, "pressure ramps"},
        {EventType::LeftMouseDragged, 300, 150, 6000 * p, 12 * t, -20 * t, "state read back after the drop"},
        {EventType::LeftMouseDragged, 325, 150, 1.0, 63 * t, -20 * t, "full pressure"},
        {EventType::LeftMouseUp, 325, 150, 0, 63 * t, -20 * t, "lift"},
        {EventType::TabletProximity, 325, 150, 0, 0, 0, "proximity out"},
    };
    ASSERT_EQ(posted.size(), std::size(expected));
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < posted.size(); ++i) {
        const auto& e = posted[i];
        const auto& x = expected[i];
        SCOPED_TRACE(x.what);
        EXPECT_EQ(e.type(), x.type);
        EXPECT_DOUBLE_EQ(e.location().x, x.x);
        EXPECT_DOUBLE_EQ(e.location().y, x.y);
        EXPECT_GE(e.timestamp(), last);
        last = e.timestamp();
        if (x.type == EventType::TabletProximity) {
            EXPECT_EQ(e.integerValue(EventField::ProximityEnterProximity), i == 0 ? 1 : 0);
            EXPECT_EQ(e.integerValue(EventField::ProximityVendorID), 0x056a);
            EXPECT_EQ(e.integerValue(EventField::ProximityTabletID), 0x0357);
            EXPECT_EQ(e.integerValue(EventField::ProximityPointerType), static_cast<std::int64_t>(PointerType::Pen));
            continue;
        }
        EXPECT_EQ(e.integerValue(EventField::MouseSubtype), static_cast<std::int64_t>(MouseSubtype::TabletPoint));
        EXPECT_NEAR(e.doubleValue(EventField::TabletPressure), x.pressure, 1.0 / 65535);
        EXPECT_NEAR(e.doubleValue(EventField::TabletTiltX), x.tiltX, 1.0 / 32767);
        EXPECT_NEAR(e.doubleValue(EventField::TabletTiltY), x.tiltY, 1.0 / 32767);
    }
    EXPECT_TRUE(log.contains("SYN_DROPPED"));
}

TEST_F(EvdevBackend, TheEventsTheTapsReturnLeaveAsFramesOfAPenWithTheTabletsAxes) {
    node("event3", recording.info).state = recording.stateAfterDrop;
    auto* backend = start();
    ASSERT_TRUE(backend->isGrabbed());
    ASSERT_EQ(io.uinputDevices().size(), 1u);
    const auto& pen = io.uinputDevices().front().info;
    EXPECT_EQ(pen.name, "Nibwise Virtual Pen");
    EXPECT_EQ(pen.bustype, BUS_VIRTUAL);
    EXPECT_EQ(pen.keys, recording.info.keys);
    EXPECT_EQ(pen.axes, recording.info.axes);
    EXPECT_EQ(pen.properties, recording.info.properties);
    EXPECT_EQ(pen.axisInfo[ABS_X].maximum, 40000);
    EXPECT_EQ(pen.axisInfo[ABS_X].resolution, 200);
    EXPECT_EQ(pen.axisInfo[ABS_TILT_X].minimum, -64);

    // A tap that moves the pen 50 points right while it draws.
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kAllEventsMask,
                                [](EventTapProxy, EventType type, Event& e) {
                                    if (type == EventType::LeftMouseDragged)
                                        e.setLocation({e.location().x + 50, e.location().y});
                                    return &e;
                                });
    io.send(dir + "/event3", recording.events);
    backend->readAvailable();

    const auto frames = io.takeFrames();
    constexpr std::int32_t unset = -99999;
    const struct {
        std::int32_t tool, touch, x, y, pressure, tiltX;
        const char* what;
    } expected[] = {
        {1, unset, 4470, 2900, unset, unset, "proximity in"},
        {unset, unset, 4470, 2900, 0, 0, "hover"},
        {unset, unset, 4600, 2900, 0, 0, "hover"},
        {unset, 1, 4600, 2900, 1000, 10, "contact"},
        {unset, unset, 6000, 2900, 4000, 10, "moved by the tap"},
        {unset, unset, 7000, 3000, 6000, 12, "after the drop"},
        {unset, unset, 7500, 3000, 8191, 63, "full pressure"},
        {unset, 0, 6500, 3000, 0, 63, "lift where the pen is"},
        {0, unset, unset, unset, 0, unset, "proximity out"},
    };
    ASSERT_EQ(frames.size(), std::size(expected));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        const auto& f = frames[i];
        EXPECT_EQ(frameValue(f, EV_KEY, BTN_TOOL_PEN), expected[i].tool);
        EXPECT_EQ(frameValue(f, EV_KEY, BTN_TOUCH), expected[i].touch);
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_X), expected[i].x);
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_Y), expected[i].y);
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_PRESSURE), expected[i].pressure);
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_TILT_X), expected[i].tiltX);
        EXPECT_EQ(f.back().type, EV_SYN);
        EXPECT_EQ(f.back().code, SYN_REPORT);
    }
}

// The eraser end at the tablet's extremes - its corners, no pressure and full pressure while it
// touches, tilt to both ends of its range - reaches the applications as the tablet sent it.
TEST_F(EvdevBackend, TheEraserAtTheExtremesOfEveryAxisReachesTheApplicationsAsTheTabletSentIt) {
    node("event3", recording.info);
    auto* backend = start();
    ASSERT_TRUE(backend->isGrabbed());
    const struct {
        std::int32_t x, y, pressure, tiltX, tiltY;
        const char* what;
    } cases[] = {
        {0, 0, 0, -64, -64, "top left, touching without pressure, tilted to the top left"},
        {40000, 20000, 8191, 63, 63, "bottom right, full pressure, tilted to the bottom right"},
        {0, 20000, 8191, -64, 63, "bottom left"},
        {40000, 0, 1, 63, -64, "top right, the least pressure"},
    };
    io.send(dir + "/event3", {evdevEvent(EV_KEY, BTN_TOOL_RUBBER, 1), evdevEvent(EV_ABS, ABS_X, 20000),
                              evdevEvent(EV_ABS, ABS_Y, 10000), evdevEvent(EV_SYN, SYN_REPORT, 0),
                              evdevEvent(EV_KEY, BTN_TOUCH, 1), evdevEvent(EV_ABS, ABS_PRESSURE, 500),
                              evdevEvent(EV_SYN, SYN_REPORT, 0)});
    backend->readAvailable();
    (void)io.takeFrames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        io.send(dir + "/event3", {evdevEvent(EV_ABS, ABS_X, c.x), evdevEvent(EV_ABS, ABS_Y, c.y),
                                  evdevEvent(EV_ABS, ABS_PRESSURE, c.pressure), evdevEvent(EV_ABS, ABS_TILT_X, c.tiltX),
                                  evdevEvent(EV_ABS, ABS_TILT_Y, c.tiltY), evdevEvent(EV_SYN, SYN_REPORT, 0)});
        backend->readAvailable();
        ASSERT_EQ(posted.back().type(), EventType::LeftMouseDragged);
        const auto frames = io.takeFrames();
        ASSERT_EQ(frames.size(), 1u);
        const auto& f = frames.front();
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_X), c.x);
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_Y), c.y);
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_PRESSURE), c.pressure);
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_TILT_X), c.tiltX);
        EXPECT_EQ(frameValue(f, EV_ABS, ABS_TILT_Y), c.tiltY);
    }
    // Lifted and gone: the eraser leaves as the eraser.
    io.send(dir + "/event3", {evdevEvent(EV_KEY, BTN_TOUCH, 0), evdevEvent(EV_ABS, ABS_PRESSURE, 0),
                              evdevEvent(EV_SYN, SYN_REPORT, 0), evdevEvent(EV_KEY, BTN_TOOL_RUBBER, 0),
                              evdevEvent(EV_SYN, SYN_REPORT, 0)});
    backend->readAvailable();
    const auto frames = io.takeFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frameValue(frames[0], EV_KEY, BTN_TOUCH), 0);
    EXPECT_EQ(frameValue(frames[1], EV_KEY, BTN_TOOL_RUBBER), 0);
    EXPECT_EQ(frameValue(frames[1], EV_KEY, BTN_TOOL_PEN), -99999);
}

TEST_F(EvdevBackend, StoppingLiftsThePenRemovesTheVirtualPenAndGivesTheTabletBack) {
    node("event3", recording.info);
    auto* backend = start();
    io.send(dir + "/event3", frames(0, 4));  // in, hover, contact, drag: the pen is down
    backend->readAvailable();
    ASSERT_TRUE(io.node(dir + "/event3").grabbed);
    (void)io.takeFrames();

    system.setBackend(nullptr);
    // The applications' press released first (the event system ends what they hold), then the pen
    // taken out of proximity as the virtual pen goes.
    const auto frames = io.takeFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frameValue(frames[0], EV_KEY, BTN_TOUCH), 0);
    EXPECT_EQ(frameValue(frames[1], EV_KEY, BTN_TOUCH), -99999) << "released twice";
    EXPECT_EQ(frameValue(frames[1], EV_KEY, BTN_TOOL_PEN), 0);
    EXPECT_TRUE(io.uinputDevices().front().destroyed);
    EXPECT_FALSE(io.node(dir + "/event3").grabbed);
}

TEST_F(EvdevBackend, ALiftedPensPressureIsTheBottomOfItsDeclaredRange) {
    // Some tablets declare a pressure range that starts above 0; 0 is outside it.
    const struct {
        const char* how;
        bool leaveProximity;  // else the program stops with the pen down
    } cases[] = {{"the pen leaves proximity", true}, {"the program stops", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        EvdevDeviceInfo tablet = recording.info;
        tablet.axisInfo[ABS_PRESSURE].minimum = 100;
        const std::string name = c.leaveProximity ? "event3" : "event4";
        node(name, tablet);
        auto* backend = start();
        io.send(dir + "/" + name, frames(0, 4));  // in, hover, contact, drag: the pen is down
        if (c.leaveProximity)
            io.send(dir + "/" + name, {evdevEvent(EV_KEY, BTN_TOUCH, 0), evdevEvent(EV_ABS, ABS_PRESSURE, 100),
                                      evdevEvent(EV_SYN, SYN_REPORT, 0), evdevEvent(EV_KEY, BTN_TOOL_PEN, 0),
                                      evdevEvent(EV_SYN, SYN_REPORT, 0)});
        backend->readAvailable();
        if (!c.leaveProximity) {
            (void)io.takeFrames();
            system.setBackend(nullptr);
        }
        const auto frames = io.takeFrames();
        ASSERT_FALSE(frames.empty());
        for (const auto& frame : frames) {
            const std::int32_t pressure = frameValue(frame, EV_ABS, ABS_PRESSURE, 100);
            EXPECT_GE(pressure, 100);
            EXPECT_LE(pressure, 8191);
        }
        EXPECT_EQ(frameValue(frames.back(), EV_ABS, ABS_PRESSURE), 100);
        system.setBackend(nullptr);
        std::filesystem::remove(dir + "/" + name);
    }
}

// A driver may declare a range whose maximum lies below its minimum. The axis is said in the log
// and taken as one that cannot move; the rest of the pen is still filtered.
TEST_F(EvdevBackend, AnAxisWithACrossedRangeCannotMoveAndThePenIsStillTakenOver) {
    EvdevDeviceInfo tablet = recording.info;
    tablet.axisInfo[ABS_TILT_X].minimum = 63;
    tablet.axisInfo[ABS_TILT_X].maximum = -64;
    node("event3", tablet);
    LogCapture log;
    auto* backend = start();
    EXPECT_TRUE(log.contains("den Bereich 63 … -64"));
    ASSERT_EQ(io.uinputDevices().size(), 1u);
    EXPECT_TRUE(backend->isGrabbed());
    io.send(dir + "/event3", frames(0, 4));
    backend->readAvailable();
    const auto written = io.takeFrames();
    ASSERT_FALSE(written.empty());
    for (const auto& frame : written) EXPECT_EQ(frameValue(frame, EV_ABS, ABS_TILT_X, 63), 63);
    const EvdevAxisMapping m(tablet, kScreens);
    EXPECT_EQ(m.axisTilt(ABS_TILT_X, 0.5), 63);
    EXPECT_EQ(m.axisTilts(-1, 0).first, 63);
}

// A device that lies about its axes: whatever uinput would refuse of them (a flat zone wider than
// the range, a crossed range with a flat zone) is mended and said in the log, so that the tablet is
// still taken over and filtered; a position axis without a range is said too.
TEST_F(EvdevBackend, AxesUinputWouldRefuseAreMendedAndSaidAndTheTabletIsStillTakenOver) {
    const struct {
        const char* what;
        int code;
        std::int32_t minimum, maximum, flat;
        const char* logged;
    } cases[] = {
        {"a flat zone wider than the range", ABS_X, 0, 40000, 50000, "tote Zone von 50000"},
        {"a crossed range with a flat zone", ABS_TILT_Y, 63, -64, 4, "den Bereich 63 … -64"},
        {"a pressure flat zone as wide as the range and one more", ABS_PRESSURE, 0, 8191, 8192, "tote Zone von 8192"},
        {"no range for x", ABS_X, 7, 7, 0, "den Bereich 7 … 7 — der Stift kann sich"},
    };
    int n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EvdevDeviceInfo tablet = recording.info;
        auto& axis = tablet.axisInfo[static_cast<std::size_t>(c.code)];
        axis.minimum = c.minimum;
        axis.maximum = c.maximum;
        axis.flat = c.flat;
        const std::string name = "event" + std::to_string(n++);
        node(name, tablet);
        LogCapture log;
        auto* backend = start();
        EXPECT_TRUE(log.contains(c.logged));
        ASSERT_FALSE(io.uinputDevices().empty());
        EXPECT_FALSE(io.uinputDevices().back().destroyed);
        EXPECT_TRUE(backend->isGrabbed());
        io.send(dir + "/" + name, frames(0, 4));
        backend->readAvailable();
        const auto written = io.takeFrames();
        ASSERT_FALSE(written.empty());
        if (c.code == ABS_X && c.minimum == c.maximum) {
            for (const auto& frame : written) EXPECT_EQ(frameValue(frame, EV_ABS, ABS_X, c.minimum), c.minimum);
        }
        system.setBackend(nullptr);
        std::filesystem::remove(dir + "/" + name);
    }
}

// A grab ends the applications' events of a tablet without a release: a tablet whose pen is
// near it (touching, hovering, the eraser down) when the program takes it up - started with the
// pen in hand, another tablet unplugged while this one is drawn on - is only read until the pen
// has left it, so that nothing stays pressed in the applications, and taken over then. The taps
// meanwhile see the pen where it is, its place read from the node.
TEST_F(EvdevBackend, ATabletWhosePenIsNearIsTakenOverOnlyOnceThePenHasLeftIt) {
    const struct {
        const char* what;
        std::vector<int> keysDown;
        EventType first;  // what the taps get with the first move
    } cases[] = {
        {"the pen touching", {BTN_TOOL_PEN, BTN_TOUCH}, EventType::LeftMouseDown},
        {"the pen hovering with a side button held", {BTN_TOOL_PEN, BTN_STYLUS}, EventType::MouseMoved},
        {"the eraser touching", {BTN_TOOL_RUBBER, BTN_TOUCH}, EventType::LeftMouseDown},
    };
    int n = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "event" + std::to_string(n++);
        auto& tablet = node(name, recording.info);
        for (const int key : c.keysDown) tablet.initial.keysDown.set(static_cast<std::size_t>(key));
        tablet.initial.axisValues[ABS_X] = 6000;
        tablet.initial.axisValues[ABS_Y] = 3000;
        tablet.initial.axisValues[ABS_PRESSURE] = 2000;
        LogCapture log;
        posted.clear();
        const std::size_t pens = io.uinputDevices().size();
        auto* backend = start();
        ASSERT_EQ(backend->state(), EvdevInputBackend::State::running);
        EXPECT_FALSE(backend->isGrabbed());
        EXPECT_FALSE(io.node(dir + "/" + name).grabbed);
        EXPECT_EQ(io.uinputDevices().size(), pens);
        EXPECT_TRUE(log.contains("sobald der Stift das Tablet verlassen hat"));

        io.send(dir + "/" + name, {evdevEvent(EV_ABS, ABS_Y, 3100), evdevEvent(EV_SYN, SYN_REPORT, 0)});
        backend->readAvailable();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].type(), EventType::TabletProximity);
        EXPECT_EQ(posted[1].type(), c.first);
        EXPECT_DOUBLE_EQ(posted[1].location().x, 300);  // 6000 of 40000 over 2000 points
        EXPECT_DOUBLE_EQ(posted[1].location().y, 155);
        EXPECT_FALSE(backend->isGrabbed());

        const int tool = c.keysDown.front();
        io.send(dir + "/" + name, {evdevEvent(EV_KEY, BTN_TOUCH, 0), evdevEvent(EV_ABS, ABS_PRESSURE, 0),
                                   evdevEvent(EV_SYN, SYN_REPORT, 0), evdevEvent(EV_KEY, BTN_STYLUS, 0),
                                   evdevEvent(EV_KEY, static_cast<std::uint16_t>(tool), 0),
                                   evdevEvent(EV_SYN, SYN_REPORT, 0)});
        backend->readAvailable();
        EXPECT_EQ(posted.back().type(), EventType::TabletProximity);
        EXPECT_EQ(posted.back().integerValue(EventField::ProximityEnterProximity), 0);
        EXPECT_TRUE(backend->isGrabbed());
        EXPECT_TRUE(io.node(dir + "/" + name).grabbed);
        ASSERT_EQ(io.uinputDevices().size(), pens + 1);
        EXPECT_TRUE(io.takeFrames().empty()) << "nothing is written for the pen that left";
        EXPECT_TRUE(log.contains("übernommen"));

        io.send(dir + "/" + name, frames(0, 4));
        backend->readAvailable();
        const auto written = io.takeFrames();
        EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                                [](const auto& frame) { return frameValue(frame, EV_KEY, BTN_TOUCH) == 1; }));
        system.setBackend(nullptr);
        std::filesystem::remove(dir + "/" + name);
    }
}

// Two tablets, the one read unplugged while the user draws on the other: the other is taken up
// at once, for the taps, and grabbed once its pen has left it.
TEST_F(EvdevBackend, TheOtherTabletTakenUpWhileItsPenDrawsIsGrabbedOnceThePenHasLeftIt) {
    node("event3", recording.info);
    auto& other = node("event4", recording.info);
    auto* backend = start();
    ASSERT_EQ(backend->devicePath(), dir + "/event3");
    ASSERT_TRUE(backend->isGrabbed());
    other.initial = recording.stateAfterDrop;  // drawn on while event3 is read: the pen is down

    io.unplug(dir + "/event3");
    std::filesystem::remove(dir + "/event3");
    backend->readAvailable();
    ASSERT_EQ(backend->devicePath(), dir + "/event4");
    EXPECT_FALSE(backend->isGrabbed());
    EXPECT_FALSE(io.node(dir + "/event4").grabbed);

    posted.clear();
    io.send(dir + "/event4", {evdevEvent(EV_ABS, ABS_X, 6400), evdevEvent(EV_SYN, SYN_REPORT, 0)});
    backend->readAvailable();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].type(), EventType::LeftMouseDown);
    EXPECT_DOUBLE_EQ(posted[1].location().x, 320);
    io.send(dir + "/event4", {evdevEvent(EV_KEY, BTN_TOUCH, 0), evdevEvent(EV_SYN, SYN_REPORT, 0),
                              evdevEvent(EV_KEY, BTN_TOOL_PEN, 0), evdevEvent(EV_SYN, SYN_REPORT, 0)});
    backend->readAvailable();
    EXPECT_TRUE(backend->isGrabbed());
    EXPECT_TRUE(io.node(dir + "/event4").grabbed);
}

// A node flooded faster than the main thread takes its events (a device that lies about being a
// tablet, thousands of frames queued) is taken a budget at a time, so that the main loop gets to
// its other work between; nothing is lost, and the rest follows without another event of the node.
TEST_F(EvdevBackend, AFloodedNodeIsTakenABudgetAtATimeAndNothingIsLost) {
    node("event3", recording.info);
    auto* backend = start();
    std::vector<input_event> flood{evdevEvent(EV_KEY, BTN_TOOL_PEN, 1), evdevEvent(EV_SYN, SYN_REPORT, 0)};
    constexpr int kFrames = 2500;
    for (int i = 1; i < kFrames; ++i) {
        flood.push_back(evdevEvent(EV_ABS, ABS_X, 1000 + i));
        flood.push_back(evdevEvent(EV_SYN, SYN_REPORT, 0));
    }
    for (std::size_t at = 0; at < flood.size(); at += 500)
        io.send(dir + "/event3",
                std::vector<input_event>(flood.begin() + static_cast<std::ptrdiff_t>(at),
                                         flood.begin() + static_cast<std::ptrdiff_t>(std::min(at + 500, flood.size()))));
    EXPECT_EQ(backend->readAvailable(), EvdevInputBackend::kIntakeBudget);
    EXPECT_EQ(backend->framesRead(), EvdevInputBackend::kIntakeBudget / 2);
    // The next turn takes the rest: the node has nothing new to say.
    RunLoop::runUntilIdle();
    EXPECT_EQ(backend->framesRead(), static_cast<std::uint64_t>(kFrames));
    EXPECT_DOUBLE_EQ(posted.back().location().x, (1000 + kFrames - 1) / 20.0);

    // With a reader thread its wake-up stays readable while events wait.
    EvdevReader reader;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(::write(pair[0], flood.data(), 100 * sizeof(input_event)), static_cast<ssize_t>(100 * sizeof(input_event)));
    reader.readNow(pair[1]);
    std::array<input_event, 40> some{};
    EXPECT_EQ(reader.take(some), some.size());
    pollfd wake{reader.wakeDescriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 0);
    reader.remind();
    EXPECT_EQ(poll(&wake, 1, 0), 1);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(EvdevBackend, OnlyTheFirstTabletIsReadAndNoVirtualPenIsEverTakenForOne) {
    EvdevDeviceInfo ownPen = recording.info;
    ownPen.name = "Nibwise Virtual Pen";
    ownPen.bustype = BUS_VIRTUAL;
    EvdevDeviceInfo otherVirtual = recording.info;
    otherVirtual.name = "Some Program Pen";
    otherVirtual.bustype = BUS_VIRTUAL;
    EvdevDeviceInfo clone = recording.info;  // the program's uhid clone, adopted by the kernel's driver
    clone.phys = "nibwise-uhid/0/input0";
    EvdevDeviceInfo second = recording.info;
    second.product = 0x0358;
    node("event0", ownPen);
    node("event1", otherVirtual);
    node("event3", clone);
    node("event2", keyboard());
    node("event10", second);
    node("event4", recording.info);
    node("mouse0", recording.info);  // not an event node

    LogCapture log;
    auto* backend = start();
    EXPECT_EQ(backend->devicePath(), dir + "/event4");  // node order, not name order
    EXPECT_EQ(io.node(dir + "/event10").grabCount, 0);
    EXPECT_EQ(io.node(dir + "/event0").grabCount, 0);
    EXPECT_TRUE(log.contains("event10"));

    // What the other pens and the second tablet send never comes in.
    EXPECT_EQ(io.node(dir + "/event3").grabCount, 0);
    for (const char* other : {"event0", "event1", "event3", "event10"}) io.send(dir + "/" + other, recording.events);
    backend->readAvailable();
    EXPECT_TRUE(posted.empty());
}

TEST_F(EvdevBackend, MissingRightsAreReportedWithTheRuleAndTakenUpOnceGranted) {
    node("event3", recording.info).openError = EACCES;
    LogCapture log;
    auto* backend = start();
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::permissionMissing);
    EXPECT_TRUE(InputDeviceAccess::isMissing());
    EXPECT_TRUE(log.contains(dir + "/event3"));
    EXPECT_TRUE(log.contains(InputDeviceAccess::kUdevRule));
    EXPECT_TRUE(log.contains(InputDeviceAccess::kGroupCommand));
    EXPECT_EQ(backend->name(), "evdev");  // no simulated pen stands in
    EXPECT_TRUE(io.uinputDevices().empty());

    // The rule is applied: udev changes the node's mode.
    io.node(dir + "/event3").openError = 0;
    ASSERT_EQ(chmod((dir + "/event3").c_str(), 0660), 0);
    backend->handleDirectoryChanges();
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::running);
    EXPECT_FALSE(InputDeviceAccess::isMissing());
    EXPECT_TRUE(backend->isGrabbed());
}

// A tablet the user may not read, listed before one they may: the readable one is read and
// taken over, and the log names the refused one with the rule that would give it.
TEST_F(EvdevBackend, ARefusedTabletListedFirstLeavesTheReadableOneToBeRead) {
    EvdevDeviceInfo refused = recording.info;
    refused.product = 0x0358;
    node("event3", refused).openError = EACCES;
    node("event4", recording.info);
    LogCapture log;
    auto* backend = start();
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::running);
    EXPECT_EQ(backend->devicePath(), dir + "/event4");
    EXPECT_TRUE(backend->isGrabbed());
    EXPECT_FALSE(InputDeviceAccess::isMissing());  // nothing on screen asks for rights the pen works without
    EXPECT_TRUE(log.contains("[Input] Tablet " + dir + "/event3"));
    EXPECT_TRUE(log.contains("gelesen wird " + dir + "/event4"));
    EXPECT_TRUE(log.contains(InputDeviceAccess::kUdevRule));

    io.send(dir + "/event4", frames(0, 3));
    backend->readAvailable();
    EXPECT_FALSE(posted.empty());
}

TEST_F(EvdevBackend, ATabletPluggedInIsTakenUpAndOneUnpluggedLeavesNoPenDown) {
    auto* backend = start();
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::waitingForTablet);

    node("event5", recording.info);
    backend->handleDirectoryChanges();
    ASSERT_EQ(backend->state(), EvdevInputBackend::State::running);
    io.send(dir + "/event5", frames(0, 4));
    backend->readAvailable();
    ASSERT_EQ(posted.back().type(), EventType::LeftMouseDragged);

    io.unplug(dir + "/event5");
    std::filesystem::remove(dir + "/event5");
    backend->readAvailable();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[posted.size() - 2].type(), EventType::LeftMouseUp);
    EXPECT_EQ(posted.back().type(), EventType::TabletProximity);
    EXPECT_EQ(posted.back().integerValue(EventField::ProximityEnterProximity), 0);
    EXPECT_TRUE(io.uinputDevices().front().destroyed);
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::waitingForTablet);
}

// A tablet named by its stable link (its by-id name stays from boot to boot, its eventN does not)
// is taken up whenever it is plugged in, the node it links to numbered anew each time.
TEST_F(EvdevBackend, ATabletNamedByItsStableLinkIsTakenUpEachTimeItIsPluggedIn) {
    std::filesystem::create_directory(dir + "/by-id");
    const std::string link = dir + "/by-id/usb-Tablet-event-stylus";
    auto* backend = start(link);
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::waitingForTablet);
    for (const std::string node : {"event5", "event9"}) {
        SCOPED_TRACE(node);
        // udev makes the node, then the link to it.
        std::ofstream(dir + "/" + node).put('\n');
        std::filesystem::create_symlink(dir + "/" + node, link);
        io.addNode(link, recording.info).openError = 0;
        backend->handleDirectoryChanges();
        ASSERT_EQ(backend->state(), EvdevInputBackend::State::running);
        EXPECT_EQ(backend->devicePath(), link);
        io.send(link, frames(0, 4));
        backend->readAvailable();
        EXPECT_EQ(posted.back().type(), EventType::LeftMouseDragged);
        // Unplugged mid-stroke: the pen is lifted and leaves.
        io.unplug(link);
        std::filesystem::remove(link);
        std::filesystem::remove(dir + "/" + node);
        backend->readAvailable();
        backend->handleDirectoryChanges();
        EXPECT_EQ(posted[posted.size() - 2].type(), EventType::LeftMouseUp);
        EXPECT_EQ(posted.back().type(), EventType::TabletProximity);
        EXPECT_EQ(backend->state(), EvdevInputBackend::State::waitingForTablet);
    }
}

// Refused /dev/uinput, the tablet is only read, and the user is told what gives the virtual pen's
// node (the input group does not). Once the rule is applied the tablet is taken over at once.
TEST_F(EvdevBackend, ATabletOnlyReadForWantOfUinputIsTakenOverOnceUinputIsGranted) {
    std::filesystem::create_directory(dir + "/dev");
    const std::string uinput = dir + "/dev/uinput";
    std::ofstream(uinput).put('\n');
    node("event3", recording.info);
    io.uinputError = EACCES;
    LogCapture log;
    auto* backend = start({}, uinput);
    ASSERT_EQ(backend->state(), EvdevInputBackend::State::running);
    EXPECT_FALSE(backend->isGrabbed());
    EXPECT_TRUE(InputDeviceAccess::isMissing());
    EXPECT_TRUE(log.contains(InputDeviceAccess::kUinputUdevRule));
    EXPECT_FALSE(log.contains(InputDeviceAccess::kGroupCommand)) << "the input group does not give /dev/uinput";
    EXPECT_NE(InputDeviceAccess::guidance().find("virtual pen (/dev/uinput)"), std::string::npos);

    io.uinputError = 0;
    ASSERT_EQ(chmod(uinput.c_str(), 0660), 0);  // the rule applied: IN_ATTRIB
    backend->handleDirectoryChanges();
    EXPECT_TRUE(backend->isGrabbed());
    ASSERT_EQ(io.uinputDevices().size(), 1u);
    EXPECT_FALSE(InputDeviceAccess::isMissing());
    io.send(dir + "/event3", frames(0, 4));
    backend->readAvailable();
    EXPECT_EQ(io.takeFrames().size(), 5u) << "the pen goes out through the virtual pen";
}

TEST_F(EvdevBackend, WithoutUinputOrWithTheTabletTakenTheTabletIsReadButLeftToTheOthers) {
    for (const bool noUinput : {true, false}) {
        SCOPED_TRACE(noUinput ? "no uinput" : "grabbed by another program");
        FakeEvdevIo fresh;
        fresh.uinputError = noUinput ? ENOENT : 0;
        fresh.grabFails = !noUinput;
        std::ofstream(dir + "/event3").put('\n');
        fresh.addNode(dir + "/event3", recording.info);
        EvdevInputBackend::Options options;
        options.directory = dir;
        options.screenArea = kScreens;
        options.watch = false;
        options.readerThread = false;
        LogCapture log;
        auto backend = std::make_unique<EvdevInputBackend>(options, fresh);
        auto* raw = backend.get();
        system.setBackend(std::move(backend));
        EXPECT_EQ(raw->state(), EvdevInputBackend::State::running);
        EXPECT_FALSE(raw->isGrabbed());
        EXPECT_EQ(raw->pen(), nullptr);
        EXPECT_TRUE(log.contains("nur gelesen"));
        posted.clear();
        fresh.send(dir + "/event3", frames(0, 2));
        raw->readAvailable();
        EXPECT_EQ(posted.size(), 3u);  // proximity, two hovers: the overlay still sees the pen
        system.setBackend(nullptr);
    }
}

// Another program holding the tablet's node grabbed (another tablet driver, a remote desktop)
// gets the pen from it: the tablet is only read, with no virtual pen that would give the pen to
// the applications a second time, and that is said once however long it lasts. The node is looked
// at again every second; once the program lets go, the tablet is taken over - after its pen has
// left it when the pen is near then, and with a new line when the program takes it back first.
TEST_F(EvdevBackend, ATabletAnotherProgramHoldsIsOnlyReadAndTakenOverOnceItLetsGo) {
    const char* const held = "ist von einem anderen Programm belegt";
    for (const bool penNearAtRelease : {false, true}) {
        SCOPED_TRACE(penNearAtRelease ? "the pen near the tablet when it is let go of" : "the pen away");
        const std::string path = dir + (penNearAtRelease ? "/event21" : "/event20");
        auto& tablet = node(std::filesystem::path(path).filename(), recording.info);
        const int other = io.openNode(path);
        ASSERT_TRUE(io.grab(other, true));
        LogCapture log;
        const std::size_t pens = io.uinputDevices().size();
        auto* backend = start();
        ASSERT_EQ(backend->state(), EvdevInputBackend::State::running);
        EXPECT_FALSE(backend->isGrabbed());
        EXPECT_EQ(backend->pen(), nullptr);
        EXPECT_TRUE(std::all_of(io.uinputDevices().begin() + static_cast<std::ptrdiff_t>(pens), io.uinputDevices().end(),
                                [](const auto& pen) { return pen.destroyed; }))
            << "no virtual pen beside the other program's";
        for (int second = 0; second < 3; ++second) clock.advance(EvdevIo::kHeldElsewhereRetry);
        EXPECT_FALSE(backend->isGrabbed());
        EXPECT_EQ(log.count(held), 1u) << "said once, not at every look";

        if (penNearAtRelease) {
            tablet.initial.keysDown.set(BTN_TOOL_PEN);
            tablet.initial.axisValues[ABS_X] = 6000;
            tablet.initial.axisValues[ABS_Y] = 3000;
        }
        // Found free at one look and taken at the next, so that the hidraw road's look at the node
        // on the same beat finds it free too.
        const auto letGo = [&] {
            ASSERT_TRUE(io.grab(other, false));
            clock.advance(EvdevIo::kHeldElsewhereRetry);
            EXPECT_FALSE(io.node(path).grabbed) << "the look lets go of the node at once";
            clock.advance(1.5 * EvdevIo::kHeldElsewhereRetry);
        };
        letGo();
        if (penNearAtRelease) {
            EXPECT_FALSE(backend->isGrabbed()) << "a grab now would leave the pen in proximity in the applications";
            EXPECT_FALSE(io.node(path).grabbed);
            EXPECT_TRUE(log.contains("sobald der Stift das Tablet verlassen hat"));
            // The other program takes it back before the pen leaves: a new episode, said anew.
            ASSERT_TRUE(io.grab(other, true));
            io.send(path, {evdevEvent(EV_KEY, BTN_TOOL_PEN, 0), evdevEvent(EV_SYN, SYN_REPORT, 0)});
            backend->readAvailable();
            EXPECT_FALSE(backend->isGrabbed());
            EXPECT_EQ(log.count(held), 2u);
            letGo();
        }
        ASSERT_TRUE(backend->isGrabbed());
        EXPECT_TRUE(io.node(path).grabbed);
        ASSERT_NE(backend->pen(), nullptr);
        EXPECT_TRUE(log.contains("vom anderen Programm losgelassen"));
        EXPECT_FALSE(io.grab(other, true)) << "the program holds the tablet now";

        io.takeFrames();
        io.send(path, frames(0, 4));
        backend->readAvailable();
        EXPECT_FALSE(io.takeFrames().empty()) << "the pen goes out through the virtual pen";
        const int grabs = io.node(path).grabCount;
        clock.advance(3 * EvdevIo::kHeldElsewhereRetry);
        EXPECT_EQ(io.node(path).grabCount, grabs) << "no more looks once taken";
        system.setBackend(nullptr);
        io.closeNode(other);
        std::filesystem::remove(path);
    }
}

// Unplugged while another program holds it: the looks end with the tablet.
TEST_F(EvdevBackend, ATabletHeldElsewhereThatIsUnpluggedIsNoLongerLookedAt) {
    node("event3", recording.info);
    const int other = io.openNode(dir + "/event3");
    ASSERT_TRUE(io.grab(other, true));
    auto* backend = start();
    ASSERT_FALSE(backend->isGrabbed());
    const int opens = io.node(dir + "/event3").opens, grabs = io.node(dir + "/event3").grabCount;
    io.unplug(dir + "/event3");
    std::filesystem::remove(dir + "/event3");
    backend->readAvailable();
    ASSERT_EQ(backend->state(), EvdevInputBackend::State::waitingForTablet);
    ASSERT_TRUE(io.grab(other, false));
    clock.advance(3 * EvdevIo::kHeldElsewhereRetry);
    EXPECT_EQ(io.node(dir + "/event3").opens, opens);
    EXPECT_EQ(io.node(dir + "/event3").grabCount, grabs);
    io.closeNode(other);
}

TEST_F(EvdevBackend, SideButtonsPassStraightThrough) {
    node("event3", recording.info);
    auto* backend = start();
    io.send(dir + "/event3", frames(0, 1));
    io.send(dir + "/event3", {evdevEvent(EV_KEY, BTN_STYLUS, 1), evdevEvent(EV_SYN, SYN_REPORT, 0),
                              evdevEvent(EV_KEY, BTN_STYLUS, 0), evdevEvent(EV_SYN, SYN_REPORT, 0)});
    backend->readAvailable();
    EXPECT_EQ(posted.size(), 2u);  // the buttons make no pointer events
    const auto frames = io.takeFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frameValue(frames[2], EV_KEY, BTN_STYLUS), 1);
    EXPECT_EQ(frameValue(frames[3], EV_KEY, BTN_STYLUS), 0);
}

// A pen that reaches the applications by another road (the HID clone's) is taken in once per
// intake interval while it moves, not once per report: every event arrives, each stamped at the
// time the kernel read it, and a pen that rested wakes the loop at once again.
TEST_F(EvdevBackend, WithAnIntakeIntervalAMovingPenWakesTheLoopOncePerInterval) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    const auto runLoop = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    node("event3", recording.info).state = recording.stateAfterDrop;
    EvdevInputBackend::Options options;
    options.directory = dir;
    options.screenArea = kScreens;
    options.readerThread = false;
    options.intakeInterval = 1.0 / 60;
    auto owned = std::make_unique<EvdevInputBackend>(options, io);
    auto* backend = owned.get();
    system.setBackend(std::move(owned));
    ASSERT_EQ(backend->state(), EvdevInputBackend::State::running);

    // The recording's frames (5 ms apart) as the kernel read them on the event system's clock,
    // the last one 5 ms ago.
    clock.advance(1.0);
    auto timed = recording.events;
    std::int64_t readAt = std::int64_t(system.now() / 1000) - 40'000;  // us
    for (auto& e : timed) {
        e.input_event_sec = readAt / 1'000'000;
        e.input_event_usec = readAt % 1'000'000;
        if (e.type == EV_SYN && e.code == SYN_REPORT) readAt += 5'000;
    }
    const std::vector<input_event> first(timed.begin(), timed.begin() + 7);  // two frames: in, hover
    const std::vector<input_event> rest(timed.begin() + 7, timed.end());

    io.send(dir + "/event3", first);
    for (int i = 0; i < 50 && posted.empty(); ++i) runLoop();
    ASSERT_FALSE(posted.empty()) << "the first report did not wake the loop";
    const std::size_t afterFirst = posted.size();
    EXPECT_EQ(backend->intakes(), 1u);

    // The rest comes within the interval: it waits for the interval's end.
    io.send(dir + "/event3", rest);
    runLoop();
    EXPECT_EQ(posted.size(), afterFirst);
    clock.advance(1.0 / 60);
    ASSERT_EQ(posted.size(), 9u) << "events were lost";
    EXPECT_EQ(backend->intakes(), 2u);
    // Each at its own time: the contact at 10 ms, the lift at 30 ms, proximity out at 35 ms.
    const auto at = [&](EventType type) {
        const auto it = std::find_if(posted.begin(), posted.end(), [&](const Event& e) { return e.type() == type; });
        return it == posted.end() ? 0 : it->timestamp();
    };
    EXPECT_EQ(at(EventType::LeftMouseUp) - at(EventType::LeftMouseDown), 20'000'000u);
    EXPECT_EQ(posted.back().timestamp() - at(EventType::LeftMouseDown), 25'000'000u);
    EXPECT_LE(posted.back().timestamp(), system.now());

    // An interval without events lets the next one wake the loop at once.
    clock.advance(1.0 / 60);
    EXPECT_EQ(backend->intakes(), 2u);
    io.send(dir + "/event3", first);
    for (int i = 0; i < 50 && posted.size() == 9; ++i) runLoop();
    EXPECT_GT(posted.size(), 9u);
    EXPECT_EQ(backend->intakes(), 3u);
    system.setBackend(nullptr);
}

TEST_F(EvdevBackend, ReadingAndWritingThePenAllocatesNothing) {
    node("event3", recording.info);
    auto* backend = start();
    io.send(dir + "/event3", frames(0, 4));  // in, hover, down, drag
    backend->readAvailable();
    std::vector<input_event> drags;
    for (int i = 0; i < 20; ++i) {
        drags.push_back(evdevEvent(EV_ABS, ABS_X, 5000 + 10 * i));
        drags.push_back(evdevEvent(EV_ABS, ABS_PRESSURE, 4000 + i));
        drags.push_back(evdevEvent(EV_SYN, SYN_REPORT, 0));
    }
    posted.reserve(posted.size() + 64);
    io.send(dir + "/event3", drags);
    const long before = nw::test::allocationsOnThisThread();
    backend->readAvailable();
    EXPECT_EQ(nw::test::allocationsOnThisThread() - before, 0);
    EXPECT_EQ(posted.back().type(), EventType::LeftMouseDragged);
    EXPECT_EQ(io.takeFrames().size(), 25u);  // five for the first frames, one per drag
}

TEST(EvdevAxisMapping, AxesMapBothWaysAndClampIntoTheirRanges) {
    EvdevDeviceInfo tablet = EvdevRecording::load(NW_FIXTURES_DIR "/evdev/hand-written-pen-stroke.evemu").info;
    const EvdevAxisMapping m(tablet, Rect(100, 50, 2000, 1000));
    EXPECT_EQ(m.location(0, 0), Point(100, 50));
    EXPECT_EQ(m.location(40000, 20000), Point(2100, 1050));
    EXPECT_EQ(m.location(-5, 99999), Point(100, 1050));  // outside the range: on the edge
    const struct {
        double x, pressure, tilt, rotation;
        std::int32_t ax, ap, at, ar;
    } cases[] = {
        {100, 0, 0, 0, 0, 0, 0, -900},
        {2100, 1, 1, 180, 40000, 8191, 63, 0},
        {5000, 7, -2, -90, 40000, 8191, -64, 450},
        {-3, -1, NAN, 360, 0, 0, 0, -900},
        {NAN, NAN, -1, 359.9, 0, 0, -64, -900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(m.axisX(c.x), c.ax);
        EXPECT_EQ(m.axisPressure(c.pressure), c.ap);
        EXPECT_EQ(m.axisTilt(ABS_TILT_X, c.tilt), c.at);
        EXPECT_EQ(m.axisRotation(c.rotation), c.ar);
    }
    EXPECT_DOUBLE_EQ(m.rotation(m.axisRotation(90)), 90);
    EXPECT_DOUBLE_EQ(m.tilt(ABS_TILT_X, -64), -1);

    // A tablet without the axis (no tilt, say) maps it to nothing.
    tablet.axes.reset(ABS_TILT_X);
    EXPECT_EQ(EvdevAxisMapping(tablet, kScreens).tilt(ABS_TILT_X, 30), 0.0);
}

// A pen display turned with its picture turns the pen's tilt and an art pen's barrel too: leaning
// towards the tablet's top edge is leaning towards the picture's edge that the tablet's top edge
// has become, and the barrel's angle counts from that edge. What the program writes back through
// a mapping so turned is the tablet's own values again.
TEST(EvdevAxisMapping, ATurnedPictureTurnsTiltBarrelAndPositionBothWays) {
    const EvdevDeviceInfo tablet = EvdevRecording::load(NW_FIXTURES_DIR "/evdev/hand-written-pen-stroke.evemu").info;
    const struct {
        int rotation;
        double tiltX, tiltY;  // the tablet leaning half towards its right edge, wholly towards its top
        Point corner;         // where the tablet's top-left corner lies
        double barrel;        // a barrel turned a quarter clockwise on the tablet
    } cases[] = {
        {0, 0.5, -1, {100, 50}, 90},
        {90, 1, 0.5, {2100, 50}, 180},
        {180, -0.5, 1, {2100, 1050}, 270},
        {270, -1, -0.5, {100, 1050}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const EvdevAxisMapping m(tablet, Rect(100, 50, 2000, 1000), nullptr, c.rotation);
        EXPECT_EQ(m.screenTilt(32, -64), (std::pair{c.tiltX, c.tiltY}));
        EXPECT_EQ(m.axisTilts(c.tiltX, c.tiltY), (std::pair<std::int32_t, std::int32_t>{32, -64}));
        // ABS_Z runs -900 ... 899 over one turn.
        EXPECT_EQ(m.rotation(-450), c.barrel);
        EXPECT_EQ(m.axisRotation(c.barrel), -450);
        EXPECT_EQ(m.axisRotation(m.rotation(899)), 899);
        EXPECT_EQ(m.location(0, 0), c.corner);
        for (const auto& [x, y] : {std::pair{0, 0}, {12345, 6789}, {40000, 20000}})
            EXPECT_EQ(m.axisLocation(m.location(x, y)), (std::pair{x, y}));
    }
}

}  // namespace

namespace {

// A tablet's name is whatever its firmware or a hostile USB device says. The log shows it escaped:
// no terminal command, no forged second line on standard error or in the log file.
TEST_F(EvdevBackend, ATabletsNameGoesIntoTheLogEscaped) {
    EvdevDeviceInfo hostile = recording.info;
    hostile.name = "Pen\x1b[2J\n[Input] Tablet entfernt";
    node("event3", hostile);
    node("event4", hostile);  // a second one, named in the line that leaves it alone
    LogCapture log;
    start();
    ASSERT_FALSE(log.records().empty());
    for (const auto& record : log.records())
        EXPECT_EQ(record.message.find_first_of("\n\x1b"), std::string::npos) << record.message;
    EXPECT_TRUE(log.contains(R"("Pen\U001b[2J\n[Input] Tablet entfernt")"));
}

}  // namespace
