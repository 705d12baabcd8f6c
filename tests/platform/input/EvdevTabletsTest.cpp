// Behaviour that must hold on every tablet, run over the described tablets that have the
// feature it needs (support/DescribedTablets.h), through the evdev backend with the kernel
// faked (support/FakeEvdevIo.h).
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/Log.h"
#include "platform/ManualClock.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/EventSystem.h"
#include "platform/input/InputDeviceAccess.h"
#include "platform/input/TabletScreenMapping.h"
#include "support/DescribedTablets.h"
#include "support/FakeEvdevIo.h"

using namespace nw::platform;
using nw::platform::testing::FakeEvdevIo;
using nw::platform::testing::frameValue;
using nw::test::DescribedTablet;
using nw::test::DescribedTabletName;
using nw::test::EventStream;
using nw::test::axisAt;
using nw::test::tabletsWith;

namespace {

constexpr Rect kTabletScreens(0, 0, 2000, 1000);
constexpr std::int32_t kUnset = -99999;

class TabletRoad : public ::testing::TestWithParam<DescribedTablet> {
protected:
    TabletRoad() : useClock(clock) {
        char pattern[] = "/tmp/nw-tablets-XXXXXX";
        dir = mkdtemp(pattern);
        system.addGlobalMonitor(kAllEventsMask, [this](const Event& e) { posted.push_back(e); });
    }
    ~TabletRoad() override {
        system.setBackend(nullptr);
        InputDeviceAccess::forgetRefusals();
        std::filesystem::remove_all(dir);
    }
    const DescribedTablet& tablet() const { return GetParam(); }
    std::string path(const char* name) const { return dir + "/" + name; }
    FakeEvdevIo::Node& plug(const char* name, const EvdevDeviceInfo& info) {
        std::ofstream(path(name)).put('\n');
        return io.addNode(path(name), info);
    }
    EvdevInputBackend* start(bool readerThread = false) {
        EvdevInputBackend::Options options;
        options.directory = dir;
        options.screenArea = kTabletScreens;
        options.watch = false;
        options.readerThread = readerThread;
        auto backend = std::make_unique<EvdevInputBackend>(options, io);
        auto* raw = backend.get();
        system.setBackend(std::move(backend));
        return raw;
    }
    std::int32_t x(double f) const { return axisAt(tablet().pen, ABS_X, f); }
    std::int32_t y(double f) const { return axisAt(tablet().pen, ABS_Y, f); }
    std::int32_t pressure(double f) const { return axisAt(tablet().pen, ABS_PRESSURE, f); }
    std::vector<EventType> postedTypes() const {
        std::vector<EventType> types;
        for (const auto& e : posted) types.push_back(e.type());
        return types;
    }
    // A stroke with `tool`: in, down, two drags, up, out.
    EventStream stroke(int tool) const {
        EventStream s;
        s.key(tool, 1).abs(ABS_X, x(0.25)).abs(ABS_Y, y(0.5)).frame();
        s.key(BTN_TOUCH, 1).abs(ABS_PRESSURE, pressure(0.5)).frame();
        s.abs(ABS_X, x(0.3)).abs(ABS_PRESSURE, pressure(0.6)).frame();
        s.abs(ABS_X, x(0.35)).frame();
        s.key(BTN_TOUCH, 0).abs(ABS_PRESSURE, 0).frame();
        s.key(tool, 0).frame();
        return s;
    }

    ManualClock clock;
    ScopedClockOverride useClock;
    EventSystem system;
    FakeEvdevIo io;
    std::string dir;
    std::vector<Event> posted;
};

// ---- every stylus tool is a pen -----------------------------------------------------------------

class StylusTools : public TabletRoad {};

TEST_P(StylusTools, EveryStylusIsFilteredAsThePenAndLeavesAsTheToolItIs) {
    plug("event4", tablet().pen);
    auto* backend = start();
    ASSERT_TRUE(backend->isGrabbed());
    // The filter: drags move 100 points right.
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kAllEventsMask,
                                [](EventTapProxy, EventType type, Event& e) {
                                    if (type == EventType::LeftMouseDragged) e.setLocation({e.location().x + 100, e.location().y});
                                    return &e;
                                });
    for (const int tool : tablet().stylusTools()) {
        SCOPED_TRACE(tool);
        posted.clear();
        (void)io.takeFrames();
        io.send(path("event4"), stroke(tool));
        backend->readAvailable();
        EXPECT_EQ(postedTypes(), (std::vector<EventType>{EventType::TabletProximity, EventType::MouseMoved,
                                                         EventType::LeftMouseDown, EventType::LeftMouseDragged,
                                                         EventType::LeftMouseDragged, EventType::LeftMouseUp,
                                                         EventType::TabletProximity}));
        const auto frames = io.takeFrames();
        ASSERT_GE(frames.size(), 6u);
        EXPECT_EQ(frameValue(frames.front(), EV_KEY, tool), 1) << "the tool comes in as itself";
        EXPECT_EQ(frameValue(frames.back(), EV_KEY, tool), 0);
        // The drag at 30 % of the width (600 points) left filtered, 100 points (5 % of the
        // width) further right.
        bool filtered = false;
        for (const auto& f : frames)
            if (frameValue(f, EV_ABS, ABS_X) == x(0.35)) filtered = true;
        EXPECT_TRUE(filtered);
    }
}

INSTANTIATE_TEST_SUITE_P(Tablets, StylusTools, ::testing::ValuesIn(tabletsWith(0)), DescribedTabletName());

// Each of the user's pens stays itself to the applications (their settings per pen, a tool per
// pen): its serial number goes out with its frames as the tablet sent it, the frame that brings
// it into proximity first of all.
TEST_P(StylusTools, EachPensSerialNumberGoesOutWithItsFrames) {
    auto pen = tablet().pen;
    pen.misc.set(MSC_SERIAL);
    plug("event4", pen);
    auto* backend = start();
    ASSERT_TRUE(backend->isGrabbed());
    ASSERT_TRUE(io.uinputDevices().back().info.misc.test(MSC_SERIAL));
    const int tool = tablet().stylusTools().front();
    for (const std::int32_t serial : {0x1a2b3c, 0x0f0e0d}) {
        SCOPED_TRACE(serial);
        EventStream s;
        s.key(tool, 1).abs(ABS_X, x(0.25)).abs(ABS_Y, y(0.5)).add(EV_MSC, MSC_SERIAL, serial).frame();
        s.key(BTN_TOUCH, 1).abs(ABS_PRESSURE, pressure(0.5)).add(EV_MSC, MSC_SERIAL, serial).frame();
        s.add(EV_MSC, MSC_SERIAL, serial).frame();  // the pen held still
        s.key(BTN_TOUCH, 0).abs(ABS_PRESSURE, 0).add(EV_MSC, MSC_SERIAL, serial).frame();
        s.key(tool, 0).add(EV_MSC, MSC_SERIAL, serial).frame();
        io.send(path("event4"), s);
        backend->readAvailable();
        const auto frames = io.takeFrames();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frameValue(frames.front(), EV_KEY, static_cast<std::uint16_t>(tool)), 1);
        EXPECT_EQ(frameValue(frames.front(), EV_MSC, MSC_SERIAL), serial) << "the frame the pen comes in with";
        EXPECT_EQ(std::count_if(frames.begin(), frames.end(),
                                [&](const auto& f) { return frameValue(f, EV_MSC, MSC_SERIAL) == serial; }),
                  5)
            << "once per frame of the tablet";
    }
}

// The tools each described tablet has are the ones the kernel's wacom driver declares for it,
// and the features the tests choose tablets by say what the node declares: a tool test then
// runs on every tablet that has the tool.
TEST(DescribedTablets, DeclareTheKernelsToolsAndTheFeaturesFollowThem) {
    const std::map<std::string, std::vector<int>> kernelTools = {
        {"IntuosProM", {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOOL_BRUSH, BTN_TOOL_PENCIL, BTN_TOOL_AIRBRUSH, BTN_TOOL_MOUSE,
                        BTN_TOOL_LENS}},
        {"Cintiq16", {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOOL_BRUSH, BTN_TOOL_PENCIL, BTN_TOOL_AIRBRUSH}},
        {"Intuos4_6x9", {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOOL_BRUSH, BTN_TOOL_PENCIL, BTN_TOOL_AIRBRUSH,
                         BTN_TOOL_MOUSE, BTN_TOOL_LENS}},
        {"ISDv4_5146", {BTN_TOOL_PEN, BTN_TOOL_RUBBER}},
        {"WholeRangeRotation", {BTN_TOOL_PEN}},
    };
    ASSERT_EQ(nw::test::describedTablets().size(), kernelTools.size());
    for (const auto& t : nw::test::describedTablets()) {
        SCOPED_TRACE(t.id);
        ASSERT_TRUE(kernelTools.count(t.id));
        std::vector<int> tools;
        for (int code = BTN_TOOL_PEN; code <= BTN_TOOL_LENS; ++code)
            if (t.pen.hasKey(code)) tools.push_back(code);
        EXPECT_EQ(tools, kernelTools.at(t.id));
        // The puck's buttons, wheel and axes come with the driver's Intuos 3/4 set-up only.
        const bool puckControls = t.id == std::string("Intuos4_6x9");
        for (const int code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA})
            EXPECT_EQ(t.pen.hasKey(code), puckControls) << code;
        EXPECT_EQ(t.pen.hasAxis(ABS_RZ), puckControls);
        EXPECT_EQ(t.pen.hasAxis(ABS_THROTTLE), puckControls);
        EXPECT_EQ(t.pen.relativeAxes.test(REL_WHEEL), puckControls);
        EXPECT_EQ(t.has(nw::test::kEraser), t.pen.hasKey(BTN_TOOL_RUBBER));
        EXPECT_EQ(t.has(nw::test::kInkingPen), t.pen.hasKey(BTN_TOOL_PENCIL));
        EXPECT_EQ(t.has(nw::test::kAirbrush), t.pen.hasKey(BTN_TOOL_AIRBRUSH) && t.pen.hasAxis(ABS_WHEEL));
        EXPECT_EQ(t.has(nw::test::kPuck), t.pen.hasKey(BTN_TOOL_MOUSE) && t.pen.hasKey(BTN_LEFT));
        EXPECT_EQ(t.has(nw::test::kTilt), t.pen.hasAxis(ABS_TILT_X) && t.pen.hasAxis(ABS_TILT_Y));
        EXPECT_EQ(t.has(nw::test::kRotation), t.pen.hasAxis(ABS_Z));
        EXPECT_EQ(t.has(nw::test::kSideButtons), t.pen.hasKey(BTN_STYLUS));
        EXPECT_EQ(t.has(nw::test::kIntegratedDisplay), t.pen.properties.test(INPUT_PROP_DIRECT));
    }
}

// ---- the airbrush ---------------------------------------------------------------------------------

class Airbrush : public TabletRoad {};

TEST_P(Airbrush, ItsFingerWheelGoesOutWithThePensFrames) {
    plug("event4", tablet().pen);
    auto* backend = start();
    EventStream s;
    s.key(BTN_TOOL_AIRBRUSH, 1).abs(ABS_X, x(0.4)).abs(ABS_Y, y(0.5)).abs(ABS_WHEEL, 100).frame();
    s.key(BTN_TOUCH, 1).abs(ABS_PRESSURE, pressure(0.5)).abs(ABS_WHEEL, 300).frame();
    s.abs(ABS_X, x(0.45)).abs(ABS_WHEEL, 700).frame();
    io.send(path("event4"), s);
    backend->readAvailable();
    ASSERT_EQ(posted.back().type(), EventType::LeftMouseDragged) << "the airbrush draws as the pen";
    std::vector<std::int32_t> wheel;
    bool cameInAsItself = false;
    for (const auto& f : io.takeFrames()) {
        if (const auto v = frameValue(f, EV_ABS, ABS_WHEEL); v != kUnset) wheel.push_back(v);
        cameInAsItself |= frameValue(f, EV_KEY, BTN_TOOL_AIRBRUSH) == 1;
    }
    EXPECT_TRUE(cameInAsItself);
    EXPECT_EQ(wheel, (std::vector<std::int32_t>{100, 300, 700}));
}

INSTANTIATE_TEST_SUITE_P(Tablets, Airbrush, ::testing::ValuesIn(tabletsWith(nw::test::kAirbrush)), DescribedTabletName());

// ---- the puck -------------------------------------------------------------------------------------

class Puck : public TabletRoad {};

TEST_P(Puck, PassesThroughAsTheTabletReportsItUnfiltered) {
    plug("event4", tablet().pen);
    auto* backend = start();
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, kAllEventsMask,
                                [](EventTapProxy, EventType, Event& e) {
                                    e.setLocation({e.location().x + 100, e.location().y});
                                    return &e;
                                });
    // The tool key after the axes, as the Wacom driver orders a frame.
    EventStream s;
    s.abs(ABS_X, x(0.5)).abs(ABS_Y, y(0.5)).abs(ABS_DISTANCE, 20).key(BTN_TOOL_MOUSE, 1).frame();
    s.abs(ABS_X, x(0.6)).rel(REL_WHEEL, -1).frame();
    s.key(BTN_LEFT, 1).frame();
    s.abs(ABS_Y, y(0.7)).frame();
    s.key(BTN_LEFT, 0).frame();
    s.key(BTN_TOOL_MOUSE, 0).abs(ABS_DISTANCE, 0).frame();
    io.send(path("event4"), s);
    backend->readAvailable();

    EXPECT_TRUE(posted.empty()) << "the puck is no pen: nothing to filter";
    const auto frames = io.takeFrames();
    // Each frame goes out whole, unchanged: what came in, frame by frame.
    std::vector<std::vector<input_event>> sent(1);
    for (const auto& e : s.events()) {
        sent.back().push_back(e);
        if (e.type == EV_SYN) sent.emplace_back();
    }
    sent.pop_back();
    ASSERT_EQ(frames.size(), sent.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(frames[i].size(), sent[i].size());
        for (std::size_t k = 0; k < frames[i].size(); ++k) {
            EXPECT_EQ(frames[i][k].type, sent[i][k].type);
            EXPECT_EQ(frames[i][k].code, sent[i][k].code);
            EXPECT_EQ(frames[i][k].value, sent[i][k].value);
        }
    }
    // And the pen still works after it.
    io.send(path("event4"), stroke(BTN_TOOL_PEN));
    backend->readAvailable();
    EXPECT_EQ(posted.size(), 7u);
}

INSTANTIATE_TEST_SUITE_P(Tablets, Puck, ::testing::ValuesIn(tabletsWith(nw::test::kPuck)), DescribedTabletName());

// ---- event streams over every tablet ---------------------------------------------------------------

class EventStreams : public TabletRoad {};

TEST_P(EventStreams, SideButtonsTheLiftAndDropsReachTheVirtualPenAsTheTabletMeantThem) {
    const bool buttons = tablet().has(nw::test::kSideButtons);
    auto& node = plug("event4", tablet().pen);
    auto* backend = start();
    io.send(path("event4"), EventStream().key(BTN_TOOL_PEN, 1).abs(ABS_X, x(0.5)).abs(ABS_Y, y(0.5)).frame());
    backend->readAvailable();
    (void)io.takeFrames();

    struct Case {
        const char* what;
        EventStream stream;
        EvdevDeviceState stateAfterDrop;
        std::uint16_t code;
        std::int32_t expected;  // the value the last frame carrying `code` has (kUnset: none)
    };
    EvdevDeviceState penDown;
    penDown.keysDown.set(BTN_TOOL_PEN);
    penDown.axisValues[ABS_X] = x(0.5);
    penDown.axisValues[ABS_Y] = y(0.5);
    EvdevDeviceState buttonHeld = penDown;
    buttonHeld.keysDown.set(BTN_STYLUS);
    std::vector<Case> cases;
    if (buttons) {
        cases.push_back({"a button pressed and released", EventStream().key(BTN_STYLUS, 1).frame().key(BTN_STYLUS, 0).frame(),
                         penDown, BTN_STYLUS, 0});
        cases.push_back({"the release lost in a drop", EventStream().key(BTN_STYLUS, 1).frame().dropped().frame(), penDown,
                         BTN_STYLUS, 0});
        cases.push_back({"a press lost in a drop", EventStream().dropped().abs(ABS_X, 5).frame(), buttonHeld, BTN_STYLUS, 1});
    }
    // The lift: the tablet lets go of the tip with 2 % pressure left.
    cases.push_back({"the lift keeps the tablet's pressure",
                     EventStream().key(BTN_TOUCH, 1).abs(ABS_PRESSURE, pressure(0.4)).frame().key(BTN_TOUCH, 0).abs(
                         ABS_PRESSURE, pressure(0.02)).frame(),
                     penDown, ABS_PRESSURE, pressure(0.02)});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        node.state = c.stateAfterDrop;
        io.send(path("event4"), c.stream);
        backend->readAvailable();
        std::int32_t last = kUnset;
        const std::uint16_t type = c.code == ABS_PRESSURE ? EV_ABS : EV_KEY;
        for (const auto& f : io.takeFrames())
            if (const auto v = frameValue(f, type, c.code, kUnset); v != kUnset) last = v;
        EXPECT_EQ(last, c.expected);
    }
    // The lift also reached the applications through the taps with that pressure.
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().type(), EventType::LeftMouseUp);
    EXPECT_NEAR(posted.back().doubleValue(EventField::TabletPressure), 0.02, 0.001);
}

// The second time it comes back as after a suspend and resume under another node, with another
// range and resolution (another mode of its firmware, another model under the same ids): read and
// written over the range it has now.
TEST_P(EventStreams, ATabletPluggedInLaterIsTakenUpLiftedWhenUnpluggedAndTakenUpAgain) {
    auto* backend = start();
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::waitingForTablet);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const char* name = round == 0 ? "event7" : "event8";
        EvdevDeviceInfo pen = tablet().pen;
        if (round == 1)
            for (const int code : {ABS_X, ABS_Y, ABS_PRESSURE}) {
                pen.axisInfo[code].maximum = pen.axisInfo[code].maximum * 3 / 2;
                pen.axisInfo[code].resolution *= 2;
            }
        const auto at = [&](int code, double f) { return axisAt(pen, code, f); };
        plug(name, pen);
        clock.advance(5);
        backend->handleDirectoryChanges();
        ASSERT_EQ(backend->state(), EvdevInputBackend::State::running);
        EXPECT_TRUE(io.node(path(name)).grabbed);
        EXPECT_EQ(io.uinputDevices().back().info.axisInfo[ABS_X].resolution, pen.axisInfo[ABS_X].resolution);
        posted.clear();
        (void)io.takeFrames();
        io.send(path(name), EventStream()
                                .key(BTN_TOOL_PEN, 1).abs(ABS_X, at(ABS_X, 0.5)).abs(ABS_Y, at(ABS_Y, 0.5)).frame()
                                .key(BTN_TOUCH, 1).abs(ABS_PRESSURE, at(ABS_PRESSURE, 0.5)).frame()
                                .abs(ABS_X, at(ABS_X, 0.55)).frame());
        backend->readAvailable();
        ASSERT_EQ(posted.back().type(), EventType::LeftMouseDragged);
        EXPECT_NEAR(posted.back().location().x, kTabletScreens.minX() + 0.55 * kTabletScreens.width(), 1.0);
        EXPECT_NEAR(posted.back().doubleValue(EventField::TabletPressure), 0.5, 0.01);
        const auto frames = io.takeFrames();
        ASSERT_FALSE(frames.empty());
        EXPECT_NEAR(frameValue(frames.back(), EV_ABS, ABS_X), at(ABS_X, 0.55), 2) << "written over its range now";

        io.unplug(path(name));
        std::filesystem::remove(path(name));
        backend->readAvailable();
        EXPECT_EQ(posted[posted.size() - 2].type(), EventType::LeftMouseUp) << "the pen is lifted";
        EXPECT_EQ(posted.back().type(), EventType::TabletProximity);
        EXPECT_TRUE(io.uinputDevices().back().destroyed);
        EXPECT_EQ(backend->state(), EvdevInputBackend::State::waitingForTablet);
    }
}

INSTANTIATE_TEST_SUITE_P(Tablets, EventStreams, ::testing::ValuesIn(tabletsWith(0)), DescribedTabletName());

class Rotation : public TabletRoad {};

TEST_P(Rotation, OverTheWholeDeclaredRangeStaysOneTurn) {
    const EvdevAxisMapping mapping(tablet().pen, kTabletScreens);
    const auto& z = tablet().pen.axisInfo[ABS_Z];
    for (const std::int32_t v : {z.minimum, z.maximum, 0, z.minimum / 2 + z.maximum / 2}) {
        SCOPED_TRACE(v);
        const double degrees = mapping.rotation(v);
        EXPECT_GE(degrees, 0.0);
        EXPECT_LT(degrees, 360.0);
        EXPECT_NEAR(mapping.rotation(mapping.axisRotation(degrees)), degrees, 360.0 / 1800);
    }
}

INSTANTIATE_TEST_SUITE_P(Tablets, Rotation, ::testing::ValuesIn(tabletsWith(nw::test::kRotation)), DescribedTabletName());

// ---- rights ------------------------------------------------------------------------------------

class Rights : public TabletRoad {};

TEST_P(Rights, ANodeWhoseRightsArriveAfterItAppearsIsTakenUpWithoutARefusal) {
    auto* backend = start();
    LogCapture log;
    // The kernel makes the node root's; udev gives it to the user a moment later.
    plug("event9", tablet().pen).openError = EACCES;
    backend->handleDirectoryChanges();
    EXPECT_FALSE(log.contains("Keine Berechtigung"));
    EXPECT_FALSE(InputDeviceAccess::isMissing());
    EXPECT_TRUE(io.uinputDevices().empty()) << "nothing grabbed while it cannot be read";
    io.node(path("event9")).openError = 0;
    ASSERT_EQ(chmod(path("event9").c_str(), 0660), 0);  // udev's change of mode: IN_ATTRIB
    backend->handleDirectoryChanges();
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::running);
    EXPECT_TRUE(backend->isGrabbed());
    EXPECT_FALSE(log.contains("Keine Berechtigung"));
}

// A resume that brings the tablet back under the same node while the program was still held up
// (the kernel removed and made the node before the program heard of either): the old node's end
// is taken with what the folder says, so the new node is fresh (its rights a moment away, no
// refusal) and its old name's removal does not drop the tablet just taken up.
TEST_P(Rights, ANodeMadeAgainUnderItsNameBeforeTheProgramHeardItGoIsTakenUpOnceWithoutARefusal) {
    for (const bool rightsAtOnce : {false, true}) {
        SCOPED_TRACE(rightsAtOnce ? "rights at once" : "rights a moment later");
        auto* backend = start();
        plug("event9", tablet().pen);
        backend->handleDirectoryChanges();
        ASSERT_TRUE(backend->isGrabbed());
        clock.advance(60);  // drawn on for a while, then the machine sleeps
        const std::size_t pens = io.uinputDevices().size();
        LogCapture log;
        io.unplug(path("event9"));
        std::filesystem::remove(path("event9"));
        plug("event9", tablet().pen).openError = rightsAtOnce ? 0 : EACCES;
        io.node(path("event9")).grabbed = false;
        backend->readAvailable();
        backend->handleDirectoryChanges();
        EXPECT_FALSE(log.contains("Keine Berechtigung"));
        EXPECT_FALSE(InputDeviceAccess::isMissing());
        if (!rightsAtOnce) {
            io.node(path("event9")).openError = 0;
            ASSERT_EQ(chmod(path("event9").c_str(), 0660), 0);
            backend->handleDirectoryChanges();
        }
        EXPECT_EQ(backend->state(), EvdevInputBackend::State::running);
        EXPECT_TRUE(io.node(path("event9")).grabbed);
        EXPECT_EQ(log.count("entfernt"), 1u) << "the tablet went once";
        EXPECT_EQ(io.uinputDevices().size(), pens + 1) << "one virtual pen for the tablet that came back";
        system.setBackend(nullptr);
        std::filesystem::remove(path("event9"));
    }
}

TEST_P(Rights, ANodeStillRefusedAfterUdevsMomentIsReportedWithTheRuleFileAndTheGroup) {
    auto* backend = start();
    LogCapture log;
    plug("event9", tablet().pen).openError = EACCES;
    backend->handleDirectoryChanges();
    clock.advance(EvdevInputBackend::kRightsGrace);
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::permissionMissing);
    EXPECT_EQ(log.count("Keine Berechtigung"), 1u);
    EXPECT_TRUE(log.contains(InputDeviceAccess::kRulesFile));
    EXPECT_TRUE(log.contains(InputDeviceAccess::kGroupCommand));
    EXPECT_TRUE(InputDeviceAccess::isMissing());
    // What the user reads names both ways too.
    EXPECT_NE(InputDeviceAccess::guidance().find(InputDeviceAccess::kRulesFile), std::string::npos);
    EXPECT_NE(InputDeviceAccess::guidance().find("input group"), std::string::npos);
    // Granted later: taken up, the refusal cleared.
    io.node(path("event9")).openError = 0;
    ASSERT_EQ(chmod(path("event9").c_str(), 0660), 0);
    backend->handleDirectoryChanges();
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::running);
    EXPECT_FALSE(InputDeviceAccess::isMissing());
}

INSTANTIATE_TEST_SUITE_P(Tablets, Rights, ::testing::Values(tabletsWith(0).front()), DescribedTabletName());

// ---- the screen a tablet covers ---------------------------------------------------------------------

// A 27" monitor on the left and, to its right, the screen a pen display brings (or a laptop's).
std::vector<ScreenSpan> twoScreens(const DescribedTablet& tablet) {
    const double w = tablet.screenWidthMm ? tablet.screenWidthMm : 344, h = tablet.screenHeightMm ? tablet.screenHeightMm : 194;
    return {{"DP-1", Rect(0, 0, 2560, 1440), 597, 336}, {"HDMI-1", Rect(2560, 0, 1920, 1080), w, h}};
}

TabletModel libwacomSays(const DescribedTablet& t) {
    return {t.pen.name, t.has(nw::test::kIntegratedDisplay), t.libwacomWidthInches * 25.4, t.libwacomHeightInches * 25.4};
}

class ScreenArea : public TabletRoad {
protected:
    ScreenArea() : desktopBefore(EvdevInputBackend::defaultScreenArea()) {}
    ~ScreenArea() override {
        EvdevInputBackend::setScreenAreaChooser(nullptr);
        EvdevInputBackend::setDefaultScreenArea(desktopBefore);
    }
    // The tablet taken up by a backend that names no area (the chooser places it), and a stroke
    // from the middle of the tablet to `toX` of its width, the pen still down.
    EvdevInputBackend* drawFromTheMiddle(double toX) {
        plug("event4", tablet().pen);
        EvdevInputBackend::Options options;
        options.directory = dir;
        options.watch = false;
        options.readerThread = false;
        system.setBackend(std::make_unique<EvdevInputBackend>(options, io));
        auto* backend = static_cast<EvdevInputBackend*>(system.backend());
        io.send(path("event4"), EventStream()
                                    .key(BTN_TOOL_PEN, 1).abs(ABS_X, x(0.5)).abs(ABS_Y, y(0.5)).frame()
                                    .key(BTN_TOUCH, 1).abs(ABS_PRESSURE, pressure(0.5)).frame()
                                    .abs(ABS_X, x(toX)).frame());
        backend->readAvailable();
        return backend;
    }
    const Rect desktopBefore;
};

// Where the desktop puts a point of the virtual pen: a new absolute device spans the whole
// desktop, its axis ranges from end to end (the X server's default; most compositors do the same).
Point onTheWholeDesktop(const EvdevDeviceInfo& pen, const Rect& desktop, std::int32_t x, std::int32_t y) {
    const auto along = [](const input_absinfo& a, std::int32_t v) {
        return (static_cast<double>(v) - a.minimum) / (static_cast<double>(a.maximum) - a.minimum);
    };
    return {desktop.minX() + along(pen.axisInfo[ABS_X], x) * desktop.width(),
            desktop.minY() + along(pen.axisInfo[ABS_Y], y) * desktop.height()};
}

TEST_P(ScreenArea, APenDisplaysStrokeLandsUnderTheNibOnItsOwnScreenAndATabletCoversTheDesktop) {
    const Rect desktop(0, 0, 4480, 1440);
    const auto screens = twoScreens(tablet());
    EvdevInputBackend::setScreenAreaChooser([&](const EvdevDeviceInfo&) {
        return chooseTabletArea(libwacomSays(tablet()), screens, desktop);
    });
    EvdevInputBackend::setDefaultScreenArea(desktop);
    LogCapture log;
    drawFromTheMiddle(0.75);
    ASSERT_EQ(posted.back().type(), EventType::LeftMouseDragged);
    const Rect own = tablet().has(nw::test::kIntegratedDisplay) ? screens[1].bounds : desktop;
    EXPECT_NEAR(posted[1].location().x, own.midX(), 0.5);
    EXPECT_NEAR(posted[1].location().y, own.midY(), 0.5);
    EXPECT_NEAR(posted.back().location().x, own.minX() + 0.75 * own.width(), 0.5);
    // The applications get the pen where the nib is: every frame of the virtual pen, read as the
    // desktop reads it, lands within a pixel of what the taps saw.
    ASSERT_EQ(io.uinputDevices().size(), 1u);
    const EvdevDeviceInfo virtualPen = io.uinputDevices().back().info;
    std::vector<Point> written;
    for (const auto& frame : io.takeFrames()) {
        const std::int32_t fx = frameValue(frame, EV_ABS, ABS_X), fy = frameValue(frame, EV_ABS, ABS_Y);
        if (fx != kUnset && fy != kUnset) written.push_back(onTheWholeDesktop(virtualPen, desktop, fx, fy));
    }
    ASSERT_EQ(written.size(), posted.size());
    for (std::size_t i = 0; i < posted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(written[i].x, posted[i].location().x, 1.0);
        EXPECT_NEAR(written[i].y, posted[i].location().y, 1.0);
    }
    // The log says which and why.
    EXPECT_TRUE(log.contains(tablet().has(nw::test::kIntegratedDisplay) ? "Bildschirm HDMI-1" : "ganzer Desktop"));
}

TEST_P(ScreenArea, ScreensChangedUnderAStrokeAreSaidWhenThePenLandsElsewhere) {
    // The event system counts each placing anew that moves the pen off its point, so that the
    // smoothing starts again rather than glide from the old point to the new one; a change that
    // leaves the pen where it was says nothing.
    const bool penDisplay = tablet().has(nw::test::kIntegratedDisplay);
    std::vector<ScreenSpan> screens = twoScreens(tablet());
    // (After the screens: forgetting the desktop places the tablet once more, through the chooser
    // that reads them.)
    struct ForgetDesktop {
        ~ForgetDesktop() { EvdevInputBackend::setDesktop(DesktopLayout()); }
    } forget;
    EvdevInputBackend::setScreenAreaChooser([&](const EvdevDeviceInfo&) {
        return chooseTabletArea(libwacomSays(tablet()), screens, DesktopLayout(screens).bounds());
    });
    EvdevInputBackend::setDesktop(DesktopLayout(screens));
    auto* backend = drawFromTheMiddle(0.6);
    ASSERT_EQ(posted.back().type(), EventType::LeftMouseDragged);

    const ScreenSpan third{"DP-2", Rect(4480, 0, 1920, 1080), 344, 194};
    const struct {
        const char* change;
        std::vector<ScreenSpan> screens;
        bool lands;  // elsewhere
    } changes[] = {
        // A pen display keeps its own screen, a tablet over the whole desktop stretches; screens
        // swapping places move a pen display with its screen and leave the desktop as it was.
        {"a third screen to the right", {screens[0], screens[1], third}, !penDisplay},
        {"the same screens again", {screens[0], screens[1], third}, false},
        {"the two first screens swap places",
         {{"DP-1", Rect(1920, 0, 2560, 1440), 597, 336}, {"HDMI-1", Rect(0, 0, 1920, 1080), screens[1].widthMm,
                                                       screens[1].heightMm}, third},
         penDisplay},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        const auto before = system.penPlacements();
        const Point was = posted.back().location();
        screens = c.screens;
        EvdevInputBackend::setDesktop(DesktopLayout(screens));
        io.send(path("event4"), EventStream().abs(ABS_PRESSURE, pressure(0.55)).frame());
        backend->readAvailable();
        ASSERT_EQ(posted.back().type(), EventType::LeftMouseDragged);
        EXPECT_EQ(posted.back().location() != was, c.lands);
        EXPECT_EQ(system.penPlacements() - before, c.lands ? 1u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Tablets, ScreenArea, ::testing::ValuesIn(tabletsWith(0)), DescribedTabletName());

TEST(TabletScreenMapping, APenDisplayTakesTheScreenOfItsSizeTheLargestOfSeveralElseTheDesktop) {
    const Rect desktop(0, 0, 6000, 1440);
    const TabletModel cintiq16{"Wacom Cintiq 16", true, 14 * 25.4, 8 * 25.4};
    const ScreenSpan big{"DP-1", Rect(0, 0, 2560, 1440), 597, 336}, own{"HDMI-1", Rect(2560, 0, 1920, 1080), 344, 194},
        portrait{"HDMI-2", Rect(4480, 0, 1080, 1920), 194, 344}, slightlyLarger{"DP-2", Rect(0, 1440, 1920, 1080), 360, 203},
        unknown{"VGA-1", Rect(4480, 0, 1024, 768), 0, 0};
    const struct {
        const char* what;
        std::optional<TabletModel> tablet;
        std::vector<ScreenSpan> screens;
        Rect expected;
    } cases[] = {
        {"its own screen", cintiq16, {big, own}, own.bounds},
        {"turned to portrait", cintiq16, {big, portrait}, portrait.bounds},
        {"the largest of two that fit", cintiq16, {own, slightlyLarger, big}, slightlyLarger.bounds},
        {"no screen of its size", cintiq16, {big, unknown}, desktop},
        {"a tablet on the desk", TabletModel{"Wacom Intuos Pro M", false, 9 * 25.4, 6 * 25.4}, {big, own}, desktop},
        {"unknown to libwacom", std::nullopt, {big, own}, desktop},
    };
    for (const auto& c : cases) {
        const auto choice = chooseTabletArea(c.tablet, c.screens, desktop);
        EXPECT_EQ(choice.area, c.expected) << c.what;
        EXPECT_FALSE(choice.reason.empty()) << c.what;
    }
}

TEST(TabletScreenMapping, LibwacomKnowsWhichTabletsAreBuiltIntoADisplay) {
    for (const auto& t : nw::test::describedTablets()) {
        if (t.pen.vendor != 0x056a) continue;  // libwacom's Wacom entries
        SCOPED_TRACE(t.id);
        const auto model = libwacomTabletModel(t.pen.bustype, t.pen.vendor, t.pen.product);
        ASSERT_TRUE(model) << "libwacom-common is installed with libwacom-dev";
        EXPECT_EQ(model->builtIntoDisplay, t.has(nw::test::kIntegratedDisplay));
        if (t.libwacomWidthInches) {
            EXPECT_NEAR(model->widthMm, t.libwacomWidthInches * 25.4, 1e-9);
        }
    }
    EXPECT_FALSE(libwacomTabletModel(BUS_USB, 0x1234, 0x5678));
}

// ---- the pad --------------------------------------------------------------------------------------

class Pad : public TabletRoad {};

TEST_P(Pad, IsNeverTakenForAPen) {
    plug("event3", *tablet().pad);
    auto* backend = start();
    EXPECT_EQ(backend->state(), EvdevInputBackend::State::waitingForTablet);
    plug("event4", tablet().pen);
    backend->handleDirectoryChanges();
    EXPECT_EQ(backend->devicePath(), path("event4"));
    EXPECT_EQ(io.node(path("event3")).grabCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Tablets, Pad, ::testing::ValuesIn(tabletsWith(nw::test::kPad)), DescribedTabletName());

// ---- a busy main thread -----------------------------------------------------------------------------

TEST(EvdevReaderThread, AHalfSecondStallOfTheMainThreadDuringA200HzStrokeLosesNoSample) {
    const DescribedTablet tablet = tabletsWith(0).front();
    for (const bool readerThread : {true, false}) {
        SCOPED_TRACE(readerThread ? "read on its own thread" : "read on the main thread");
        ManualClock clock;
        ScopedClockOverride useClock(clock);
        EventSystem system;
        FakeEvdevIo io;
        char pattern[] = "/tmp/nw-stall-XXXXXX";
        const std::string dir = mkdtemp(pattern);
        std::ofstream(dir + "/event4").put('\n');
        auto& node = io.addNode(dir + "/event4", tablet.pen);
        // The kernel keeps 128 events for a reader of a tablet's node (eight packets), not a
        // socket's 200 KiB: a frame that does not fit is lost.
        constexpr int kKernelBuffer = 128 * sizeof(input_event);
        int drags = 0;
        system.addGlobalMonitor(kAllEventsMask, [&](const Event& e) { drags += e.type() == EventType::LeftMouseDragged; });
        EvdevInputBackend::Options options;
        options.directory = dir;
        options.screenArea = kTabletScreens;
        options.watch = false;
        options.readerThread = readerThread;
        auto backend = std::make_unique<EvdevInputBackend>(options, io);
        auto* raw = backend.get();
        system.setBackend(std::move(backend));
        io.send(dir + "/event4", EventStream().key(BTN_TOOL_PEN, 1).abs(ABS_X, 100).abs(ABS_Y, 100).frame()
                                     .key(BTN_TOUCH, 1).abs(ABS_PRESSURE, 500).frame());
        raw->readAvailable();

        // The tablet sends 100 drags at 200 Hz while the main thread is busy for 500 ms (here:
        // waiting for the tablet's thread); a frame the kernel cannot buffer is lost.
        int lost = 0;
        std::thread tabletThread([&] {
            for (int i = 0; i < 100; ++i) {
                const auto s = EventStream().abs(ABS_X, 200 + i).abs(ABS_PRESSURE, 600 + i).frame();
                const auto bytes = s.events().size() * sizeof(input_event);
                int queued = 0;
                ioctl(node.readerEnd, FIONREAD, &queued);
                if (queued + static_cast<int>(bytes) > kKernelBuffer ||
                    ::send(node.deviceEnd, s.events().data(), bytes, MSG_DONTWAIT) != static_cast<ssize_t>(bytes))
                    ++lost;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        tabletThread.join();
        for (int tries = 0; tries < 200 && drags < 100 - lost; ++tries) {
            raw->readAvailable();
            if (drags < 100 - lost) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (readerThread) {
            EXPECT_EQ(lost, 0);
            EXPECT_EQ(drags, 100);
        } else {
            EXPECT_GT(lost, 0) << "without the thread the kernel's buffer overflows";
        }
        system.setBackend(nullptr);
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
