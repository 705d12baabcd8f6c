#include "hid/CoreHIDProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

#include "hid/HIDStatusHUD.h"
#include "hid/ProxyReportPipeline.h"
#include "hid/TabletDriverControl.h"
#include "hid/TabletSeizeController.h"
#include "hid/WacomPenReport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "hid/support/ProxyRig.h"
#include "platform/input/PenSampleSource.h"
#include "support/CloneEvdevNode.h"

namespace nw {
namespace {

using test::ProxyRig;
using Bytes = std::vector<std::uint8_t>;
using platform::PenSample;

// 200 Hz: out of range, hover, a stroke whose pressure ramps up and down, lift, out of range.
std::vector<PenSample> script() {
    std::vector<PenSample> s;
    const auto add = [&](int n, auto&& make) {
        for (int i = 0; i < n; ++i) s.push_back(make(i));
    };
    add(20, [](int) { PenSample p; p.inProximity = false; p.location = {400, 300}; return p; });
    add(40, [](int i) { PenSample p; p.location = {400.0 + i, 300}; return p; });
    add(200, [](int i) {
        PenSample p;
        p.location = {440.0 + 2 * i, 300.0 + 0.5 * i + 3 * std::sin(i * 0.7)};
        p.touching = true;
        p.pressure = i < 100 ? i / 100.0 : (200 - i) / 100.0;
        p.tiltX = 0.2;
        return p;
    });
    add(40, [](int i) { PenSample p; p.location = {840.0 + i, 400}; return p; });
    add(20, [](int) { PenSample p; p.inProximity = false; p.location = {880, 400}; return p; });
    return s;
}

std::uint16_t pressureOf(const Bytes& r) { return static_cast<std::uint16_t>(r[8] | (r[9] << 8)); }

// The kernel's wacom driver as the hidraw road meets it: the reports the clone is handed become
// the kernel's pen on the clone's own evdev node (its physical path marks it), which the program
// reads into the taps, never grabbed, as the hidraw backend does.
class CloneKernel {
public:
    explicit CloneKernel(platform::EventSystem& events) : node_(events, platform::Rect(0, 0, 1920, 1080)) {}
    // The kernel binds to a clone: what the program dispatches to it reaches the kernel.
    void adopt(platform::hid::HIDVirtualDevice& clone) {
        // The clone may outlive this stand-in (the rig's teardown retires it): the sink holds
        // only the shared list.
        clone.setReportSink([handed = handed_](std::span<const std::uint8_t> report, std::uint64_t) {
            std::lock_guard guard(handed->lock);
            handed->reports.emplace_back(report.begin(), report.end());
        });
    }
    // The kernel makes its pen of the reports handed over since the last call and the program
    // reads the clone's node; with `answers` false it makes nothing of them.
    void pump(bool answers) {
        std::vector<Bytes> reports;
        {
            std::lock_guard guard(handed_->lock);
            reports.swap(handed_->reports);
        }
        if (!answers) return;
        for (const auto& r : reports) {
            const auto p = WacomPenReport::decode(r);
            if (!p) continue;
            test::EventStream frame;
            if (p->isInRange() != inRange_) frame.key(BTN_TOOL_PEN, p->isInRange() ? 1 : 0);
            if (p->isInRange())
                frame.abs(ABS_X, node_.axisAt(ABS_X, p->unitX()))
                    .abs(ABS_Y, node_.axisAt(ABS_Y, p->unitY()))
                    .abs(ABS_PRESSURE, node_.axisAt(ABS_PRESSURE, p->unitPressure()));
            if (p->hasContact() != touching_) frame.key(BTN_TOUCH, p->hasContact() ? 1 : 0);
            inRange_ = p->isInRange();
            touching_ = p->hasContact();
            node_.send(frame.frame());
        }
    }
    int grabCount() const { return node_.grabCount(); }

private:
    test::CloneEvdevNode node_;
    struct Handed {
        std::mutex lock;
        std::vector<Bytes> reports;
    };
    std::shared_ptr<Handed> handed_ = std::make_shared<Handed>();
    bool inRange_ = false, touching_ = false;
};

// The kernel's driver in charge of the rig, binding to each clone that appears; nothing is
// played. Answers the registry observer's token.
int onTheKernelsDriverBindingOnly(ProxyRig& rig) {
    rig.proxy->setDriverControl(std::make_unique<KernelDriverControl>());
    rig.driver.setAdoptsClones(false);
    return rig.registry.addVirtualDeviceObserver([](const auto& device, bool active) {
        if (active) device->noteHostStarted(true);
    });
}

struct CoreHIDProxyTest : ::testing::Test {
    ProxyRig rig;
    CoreHIDProxy& proxy = *rig.proxy;
    SettingsStore& settings = rig.host.settings_;
    CloneKernel kernel{rig.events};

    // The kernel's driver in charge: no handshake, the kernel binds to each clone that appears
    // (UHID_START, as the uhid bridge reports it) and takes its reports; the tablet starts its
    // script with the first. Answers the registry observer's token.
    int onTheKernelsDriver() {
        proxy.setDriverControl(std::make_unique<KernelDriverControl>());
        rig.driver.setAdoptsClones(false);
        return rig.registry.addVirtualDeviceObserver([this, playing = false](const auto& device, bool active) mutable {
            if (!active) return;
            device->noteHostStarted(true);
            kernel.adopt(*device);
            if (!std::exchange(playing, true)) {
                rig.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(script()));
                rig.tablet->start();
            }
        });
    }

    // Plays the script `rounds` times in 0.1 s steps. On the kernel's driver the clone's pen
    // reaches the tap through the clone's own evdev node: with `reachesTap` the kernel makes its
    // pen of the reports, else it makes nothing of them.
    void playRounds(int rounds, bool reachesTap) {
        const double steps = std::ceil(script().size() * ProxyRig::reportInterval / 0.1);
        for (int round = 0; round < rounds; ++round) {
            rig.tablet->stop();
            rig.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(script()));
            rig.tablet->start();
            for (int step = 0; step < steps; ++step) {
                rig.advance(0.1);
                kernel.pump(reachesTap);
            }
        }
    }

    // Starts the proxy and runs it until the clone is active; the tablet starts playing its
    // script the moment the clone appears.
    void startUntilActive() {
        const int observer = rig.registry.addVirtualDeviceObserver([this](const auto&, bool active) {
            if (!active) return;
            rig.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(script()));
            rig.tablet->start();
        });
        proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
        ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active; },
                                     30));
        rig.registry.removeVirtualDeviceObserver(observer);
    }
};

TEST_F(CoreHIDProxyTest, TheTabletsReportsReachTheDriverThroughTheAdoptedClone) {
    std::vector<HIDVirtualDevicePhase> phases;
    const auto token = settings.hidVirtualDevicePhaseProperty().observe(
        [&](HIDVirtualDevicePhase, HIDVirtualDevicePhase now) { phases.push_back(now); });
    startUntilActive();

    // The road: seized, the driver restarted and stable, the clone adopted about 4 s after it
    // appeared, the gate opened after 0.3 s without requests.
    EXPECT_TRUE(rig.tablet->isSeized());
    const auto activated = rig.whenLogged("[CoreHID] Klon aktiviert");
    const auto adopted = rig.whenLogged("[CoreHID] Klon adoptiert nach");
    const auto gate = rig.whenLogged("Input-Schleuse geöffnet");
    ASSERT_TRUE(activated && adopted && gate);
    EXPECT_NEAR(*adopted - *activated, 4.0, 0.11);
    EXPECT_GE(*gate - *adopted, 0.3 - 1e-9);
    EXPECT_LT(*gate - *adopted, 0.41);
    EXPECT_EQ(rig.driver.handshakes(), 1);
    EXPECT_EQ(rig.processes.killed().front(), "WacomTabletDriver");

    // Held back until then: the driver got nothing before the gate.
    EXPECT_GT(proxy.virtualPenDevice->droppedBeforeAdoption(), 0);
    EXPECT_EQ(phases.front(), HIDVirtualDevicePhase::connecting);
    EXPECT_EQ(phases.back(), HIDVirtualDevicePhase::active);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(),
              "Active: pen runs through the virtual HID device (filters in proxy). The pen becomes live a few seconds "
              "after connecting.");
    EXPECT_EQ(HIDStatusHUD::shared().text(), "Pen connected. Ready in a few seconds…");
    EXPECT_EQ(HIDStatusHUD::shared().tone(), HIDStatusHUD::Tone::success);
    EXPECT_TRUE(HIDStatusHUD::shared().isVisible());
    // At the top of the tablet's screen, below its menu bar.
    const platform::Rect hud = HIDStatusHUD::shared().panel()->frame();
    EXPECT_DOUBLE_EQ(hud.midX(), 960);
    EXPECT_DOUBLE_EQ(hud.maxY(), 1055 - HIDStatusHUD::topMargin);
    EXPECT_TRUE(rig.host.penFilteringInProxy);
    settings.hidVirtualDevicePhaseProperty().removeObserver(token);
}

// The clone's drags reach the applications, but the proxy learns nothing from them by itself:
// the event tap is the one place that teaches the pipeline the driver's mapping (the app's tap
// tests show it learning), so no drag is ever counted twice.
// The driver stops making events of the clone while the pen hovers: reports flow, none of them
// reaches the tap. The health monitor plugs the clone in again only after three such seconds in
// a row, none of them in the first 12 s after the gate opened, and only while the pen moves.
TEST_F(CoreHIDProxyTest, TheFlowCheckWaitsOutTheGatesGraceAndAStillPen) {
    // In range at the report rate: sweeping 2 px a report, or held still.
    const auto hover = [&](double seconds, bool moving) {
        std::vector<PenSample> s;
        for (int i = 0; i < std::lround(seconds / ProxyRig::reportInterval); ++i) {
            PenSample p;
            p.location = {moving ? 100.0 + 2 * (i % 800) : 500.0, 500};
            s.push_back(p);
        }
        rig.tablet->stop();
        rig.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(std::move(s)));
        rig.tablet->start();
    };
    startUntilActive();
    const double gate = proxy.proxyGateOpenUptime;
    const auto clone = proxy.virtualPenDevice;
    rig.driver.dropAdoption();

    hover(16, false);
    rig.advance(15);
    EXPECT_FALSE(rig.logged("Re-Hotplug")) << "a pen held still proves nothing";
    EXPECT_EQ(proxy.virtualPenDevice, clone);

    hover(10, true);
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.logged("Re-Hotplug #1: Reports fließen ("); }, 5));
    EXPECT_TRUE(rig.logged("/s, Bewegung "));
    EXPECT_TRUE(rig.logged("[PenEntry-Dump] Health: Reports ohne Events ("));
    const auto strikes = *rig.whenLogged("Re-Hotplug #1");
    EXPECT_GE(strikes - gate, 15.0 + 2.0) << "three ticks of a moving pen, the first after the still one";
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active; }, 30));

    // Right after the new clone's gate: the moving pen's reports reach no event for 12 s before
    // the first tick counts.
    const double secondGate = proxy.proxyGateOpenUptime;
    rig.driver.dropAdoption();
    hover(30, true);
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.logged("Re-Hotplug #2: Reports fließen ("); }, 20));
    const auto second = *rig.whenLogged("Re-Hotplug #2");
    EXPECT_GE(second - secondGate, 14.0);
    EXPECT_LT(second - secondGate, 15.5);
}

TEST_F(CoreHIDProxyTest, TheProxyLeavesLearningTheDriversMappingToTheTap) {
    startUntilActive();
    ASSERT_TRUE(proxy.proxyPipeline);
    EXPECT_FALSE(proxy.proxyPipeline->calibrationApplied());
    // A zigzag over most of the tablet: spread in both directions.
    std::vector<PenSample> zigzag;
    for (int i = 0; i < 300; ++i) {
        PenSample p;
        p.location = {200.0 + 5 * i, 200.0 + 600 * std::abs(std::sin(i * 0.05))};
        p.touching = i > 0 && i < 299;
        p.pressure = 0.5;
        zigzag.push_back(p);
    }
    rig.tablet->stop();
    rig.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(zigzag));
    rig.tablet->start();
    rig.advance(2.0);
    EXPECT_GT(proxy.virtualPenDevice->device()->dispatchedCount(), 0u);
    EXPECT_FALSE(proxy.proxyPipeline->calibrationApplied());
    EXPECT_EQ(proxy.proxyPipeline->calibration().sampleCount, 0);
    EXPECT_FALSE(rig.logged("[ProxyCalib]"));
}

TEST_F(CoreHIDProxyTest, ThePlayedScriptArrivesFilteredInContactAndUnchangedInHover) {
    startUntilActive();
    // Restart the script now that the gate is open, and let it play to its end.
    rig.tablet->stop();
    rig.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(script()));
    const auto before = rig.driver.reportsReceived();
    rig.tablet->start();
    rig.advance(2.0);
    const auto reports = rig.driver.receivedReports();
    ASSERT_EQ(reports.size() - before, script().size());

    const auto samples = script();
    bool firstContact = true, someFiltered = false, previousContact = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Bytes& got = reports[before + i];
        const auto raw = rig.tablet->encode(samples[i]);
        ASSERT_EQ(got.size(), 27u);
        const auto decoded = WacomPenReport::decode(got);
        ASSERT_TRUE(decoded);
        const bool lift = previousContact;  // the lift still belongs to the filtered stroke
        previousContact = decoded->hasContact();
        if (!decoded->hasContact()) {
            if (!lift) {
                EXPECT_EQ(got, Bytes(raw.begin(), raw.end())) << "hover or out of range, sample " << i;
            }
            continue;
        }
        if (firstContact) {
            EXPECT_EQ(pressureOf(got), 0) << "the first contact";
        }
        firstContact = false;
        // Re-encoded from the filter: integers in the report's ranges, the carried bytes intact.
        EXPECT_LE(decoded->x, WacomPenReport::maxX);
        EXPECT_LE(decoded->pressure, WacomPenReport::maxPressure);
        EXPECT_TRUE(std::equal(got.begin() + 12, got.end(), raw.begin() + 12));
        someFiltered = someFiltered || !std::equal(got.begin(), got.end(), raw.begin());
    }
    EXPECT_TRUE(someFiltered);
    // The driver made pen events of them for the applications.
    EXPECT_GT(rig.host.tapCount, 200);
    EXPECT_GT(rig.host.pipeline.lock()->stats().filtered, 150);
}

TEST_F(CoreHIDProxyTest, OnTheKernelsDriverTheCloneIsAdoptedAtStartWithoutAProcessAndAWorkingCloneIsKept) {
    const int observer = onTheKernelsDriver();
    const double start = rig.time.uptime();
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active; }, 30));
    EXPECT_LT(rig.time.uptime() - start, 5.0) << "no driver to wait for";
    EXPECT_TRUE(rig.tablet->isSeized());
    EXPECT_TRUE(rig.processes.runner.calls().empty()) << "no process looked for, killed or spawned";
    EXPECT_FALSE(rig.logged("WacomTabletDriver fehlt"));

    // The kernel makes a pen of the clone; the program takes its evdev node into the tap and gives
    // the applications its own pen. Reports and motion flow for far longer than the monitor's
    // grace, and the clone carries every one.
    const auto clone = proxy.virtualPenDevice;
    const auto dispatchedBefore = clone->device()->dispatchedCount();
    playRounds(12, true);
    EXPECT_GT(rig.host.tapCount, 0);
    EXPECT_EQ(kernel.grabCount(), 1);
    EXPECT_FALSE(rig.logged("Re-Hotplug")) << "a working clone is not plugged again";
    EXPECT_EQ(settings.hidVirtualDevicePhase(), HIDVirtualDevicePhase::active);
    EXPECT_EQ(proxy.virtualPenDevice, clone);
    EXPECT_GE(clone->device()->dispatchedCount() - dispatchedBefore, 12 * script().size()) << "no pen lost";

    // The kernel lets go of the clone (UHID_STOP): the driver counts as gone and the clone is
    // plugged in again, still without a process.
    clone->device()->noteHostStarted(false);
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.logged("Re-Hotplug #1"); }, 3));
    ASSERT_TRUE(rig.advanceUntil([&] { return proxy.virtualPenDevice && proxy.virtualPenDevice != clone &&
                                              settings.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active; },
                                 10));
    EXPECT_TRUE(rig.processes.runner.calls().empty());
    rig.registry.removeVirtualDeviceObserver(observer);
}

// The clone stays plugged in and the kernel keeps it, but its pen stops reaching the tap while
// the tablet's reports and motion flow: the flow check notices and plugs the clone in again.
TEST_F(CoreHIDProxyTest, OnTheKernelsDriverACloneWhosePenStopsReachingTheTapIsPluggedAgain) {
    const int observer = onTheKernelsDriver();
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active; }, 30));
    const auto clone = proxy.virtualPenDevice;
    playRounds(10, true);
    ASSERT_FALSE(rig.logged("Re-Hotplug"));
    EXPECT_TRUE(rig.logged("erste Tablet-Events am Tap (Stift lebt)"));
    playRounds(4, false);
    EXPECT_TRUE(rig.logged("aber keine Tablet-Events am Tap"));
    ASSERT_TRUE(rig.advanceUntil([&] { return proxy.virtualPenDevice && proxy.virtualPenDevice != clone; }, 10));
    EXPECT_TRUE(rig.processes.runner.calls().empty()) << "still no process";
    rig.registry.removeVirtualDeviceObserver(observer);
}

// On the kernel's driver the desktop maps the clone over the whole desktop, as it maps any new
// absolute device. The clone's reports are written so that this mapping lands each point where
// the tablet covers: a pen display right of a larger screen gets its pen under the nib, and a
// tablet whose screen is the whole desktop keeps its reports as they are. With a driver process
// (which maps the clone as it maps the tablet) nothing is rewritten.
TEST(CoreHIDProxyPlacement, OnTheKernelsDriverTheClonesReportsLandUnderTheNibUnderTheWholeDesktopMapping) {
    using platform::FakeScreen;
    using platform::Rect;
    struct Case {
        const char* name;
        std::vector<FakeScreen> screens;  // frames y up, bottoms of the first screen at 0
        Rect covered;                     // where the tablet lies, in global display coordinates
        Rect desktop;                     // what the desktop maps the clone over
        bool kernel = true;
        bool filters = true;
        bool turnedLeft = false;  // the pen display's picture turned to the left
        Rect root{};              // the root window in pixels; empty: none known
    };
    const FakeScreen large{Rect(0, 0, 2560, 1440), Rect(0, 0, 2560, 1415), 1, "DP-1", 1.0};
    const FakeScreen cintiq{Rect(2560, 360, 1920, 1080), Rect(2560, 360, 1920, 1080), 2, "Wacom Cintiq 16", 1.0};
    const FakeScreen single{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, "Built-in", 1.0};
    FakeScreen turned{Rect(2560, -480, 1080, 1920), Rect(2560, -480, 1080, 1920), 2, "Wacom Cintiq 16", 1.0};
    turned.rotation = 90;
    FakeScreen largeHalved{Rect(0, 0, 1280, 720), Rect(0, 0, 1280, 708), 1, "DP-1", 2.0};
    largeHalved.pixels = Rect(0, 0, 2560, 1440);
    FakeScreen cintiqHalved{Rect(2560, 180, 960, 540), Rect(2560, 180, 960, 540), 2, "Wacom Cintiq 16", 2.0};
    cintiqHalved.pixels = Rect(2560, 0, 1920, 1080);
    // A laptop's own panel switched off: the pen display is the only screen, at +1920+0 of a
    // root that keeps the panel's room, and the kernel maps the clone over all of the root.
    FakeScreen cintiqAlone{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), 2, "Wacom Cintiq 16", 1.0};
    cintiqAlone.pixels = Rect(1920, 0, 1920, 1080);
    FakeScreen cintiqAloneHalved{Rect(0, 0, 960, 540), Rect(0, 0, 960, 540), 2, "Wacom Cintiq 16", 2.0};
    cintiqAloneHalved.pixels = Rect(1920, 0, 1920, 1080);
    const std::vector<Case> cases = {
        {"pen display right of a larger screen", {large, cintiq}, Rect(2560, 0, 1920, 1080), Rect(0, 0, 4480, 1440)},
        {"a tablet over the one screen", {single}, Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080)},
        {"pen display, reports passed through unfiltered", {large, cintiq}, Rect(2560, 0, 1920, 1080),
         Rect(0, 0, 4480, 1440), true, false},
        {"driver process", {large, cintiq}, Rect(2560, 0, 1920, 1080), Rect(2560, 0, 1920, 1080), false},
        {"pen display turned to the left", {large, turned}, Rect(2560, 0, 1080, 1920), Rect(0, 0, 3640, 1920), true,
         true, true},
        // Each screen keeps its pixel origin and has its size halved in points; the kernel maps
        // the clone over the root window's pixels.
        {"screens scaled by two", {largeHalved, cintiqHalved}, Rect(2560, 0, 1920, 1080), Rect(0, 0, 4480, 1440)},
        {"pen display alone at +1920+0", {cintiqAlone}, Rect(1920, 0, 1920, 1080), Rect(0, 0, 3840, 1080), true,
         true, false, Rect(0, 0, 3840, 1080)},
        {"pen display alone at +1920+0, scaled by two", {cintiqAloneHalved}, Rect(1920, 0, 1920, 1080),
         Rect(0, 0, 3840, 1080), true, true, false, Rect(0, 0, 3840, 1080)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyRig local;
        platform::FakeScreens::install(c.screens, c.root);
        CoreHIDProxy& p = *local.proxy;
        int observer = 0;
        if (c.kernel) {
            p.setDriverControl(std::make_unique<KernelDriverControl>());
            local.driver.setAdoptsClones(false);
            observer = local.registry.addVirtualDeviceObserver([](const auto& device, bool active) {
                if (active) device->noteHostStarted(true);
            });
        }
        p.startCoreHIDProxy(ProxyRig::proxyConfig(c.filters));
        ASSERT_TRUE(local.advanceUntil([&] {
            return local.host.settings_.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active;
        }, 30));
        std::mutex lock;
        std::vector<Bytes> sent;
        if (c.kernel) {
            p.virtualPenDevice->device()->setReportSink([&](std::span<const std::uint8_t> r, std::uint64_t) {
                std::lock_guard guard(lock);
                sent.emplace_back(r.begin(), r.end());
            });
        }
        // A hovering pen at the tablet's centre and near two corners (the tablet's own area is
        // 1920x1080 tablet points), and pen-down at the centre.
        const std::vector<platform::Point> units = {{0.5, 0.5}, {0.05, 0.1}, {0.95, 0.9}};
        std::vector<PenSample> samples;
        for (const auto& u : units)
            for (int i = 0; i < 10; ++i) {
                PenSample s;
                s.location = {u.x * 1920, u.y * 1080};
                s.tiltX = 0.5;  // leaning towards the tablet's right edge
                samples.push_back(s);
            }
        local.tablet->stop();
        local.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(samples));
        local.tablet->start();
        local.advance(samples.size() * ProxyRig::reportInterval + 0.2);

        if (!c.kernel) {
            EXPECT_FALSE(p.virtualPenDevice->desktopPlacement());
            continue;
        }
        std::lock_guard guard(lock);
        for (const auto& u : units) {
            // Turned to the left, the tablet's top edge is the picture's left edge, and its right
            // edge the picture's bottom edge.
            const platform::Point f = c.turnedLeft ? platform::Point{1 - u.y, u.x} : u;
            const platform::Point nib{c.covered.minX() + f.x * c.covered.width(),
                                      c.covered.minY() + f.y * c.covered.height()};
            const std::pair<int, int> tilt = c.turnedLeft ? std::pair{0, 31} : std::pair{31, 0};
            // The last report at this point, read as the desktop reads the clone.
            bool found = false;
            for (const auto& r : sent) {
                const auto report = WacomPenReport::decode(r);
                if (!report || !report->isInRange()) continue;
                const platform::Point lands{c.desktop.minX() + report->unitX() * c.desktop.width(),
                                            c.desktop.minY() + report->unitY() * c.desktop.height()};
                if (std::hypot(lands.x - nib.x, lands.y - nib.y) > 1.0) continue;
                found = true;
                EXPECT_EQ((std::pair<int, int>{report->tiltX, report->tiltY}), tilt);
            }
            EXPECT_TRUE(found) << "no report lands within a pixel of (" << nib.x << ", " << nib.y << ")";
        }
        local.registry.removeVirtualDeviceObserver(observer);
    }
}

// The screens are arranged anew while the clone runs: its reports follow, the pen display now
// left of the larger screen.
TEST(CoreHIDProxyPlacement, ANewArrangementOfTheScreensMovesTheClonesReports) {
    using platform::FakeScreen;
    using platform::Rect;
    ProxyRig rig;
    const FakeScreen large{Rect(0, 0, 2560, 1440), Rect(0, 0, 2560, 1415), 1, "DP-1", 1.0};
    FakeScreen cintiq{Rect(2560, 360, 1920, 1080), Rect(2560, 360, 1920, 1080), 2, "Wacom Cintiq 16", 1.0};
    platform::FakeScreens::install({large, cintiq});
    CoreHIDProxy& proxy = *rig.proxy;
    const int observer = onTheKernelsDriverBindingOnly(rig);
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] {
        return rig.host.settings_.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active;
    }, 30));
    const auto placed = [&] { return proxy.virtualPenDevice->desktopPlacement(); };
    ASSERT_TRUE(placed());
    EXPECT_EQ(placed()->tablet, (TabletDisplayMapping{{2560, 0}, {1920, 1080}}));
    EXPECT_EQ(placed()->desktop, (TabletDisplayMapping{{0, 0}, {4480, 1440}}));

    cintiq.frame = cintiq.visibleFrame = Rect(-1920, 360, 1920, 1080);
    platform::FakeScreens::install({large, cintiq});
    rig.advance(0.1);
    ASSERT_TRUE(placed());
    EXPECT_EQ(placed()->tablet, (TabletDisplayMapping{{-1920, 0}, {1920, 1080}}));
    EXPECT_EQ(placed()->desktop, (TabletDisplayMapping{{-1920, 0}, {4480, 1440}}));
    EXPECT_EQ(proxy.proxyPipeline->referenceMapping(), placed()->tablet) << "the pipeline maps onto the same screen";

    // Turned to the left, in place: the clone's reports and the pipeline turn with the picture.
    cintiq.rotation = 90;
    platform::FakeScreens::install({large, cintiq});
    rig.advance(0.1);
    ASSERT_TRUE(placed());
    EXPECT_EQ(placed()->tablet, (TabletDisplayMapping{{-1920, 0}, {1920, 1080}, 90}));
    EXPECT_EQ(proxy.proxyPipeline->referenceMapping(), placed()->tablet);
    rig.registry.removeVirtualDeviceObserver(observer);
}

// Without /dev/uinput the desktop maps the clone over all of it, and a pen display whose report
// layout the program does not know lands under the nib only while it covers the whole desktop.
// That is looked at again on every change of the screens: taken up while alone, let go with the
// reason when a laptop's panel is switched on beside it, still refused once the panel is off
// again while the root keeps the panel's room, and taken up again once the root is its size.
TEST(CoreHIDProxyPlacement, APenDisplayOfAnUnknownLayoutIsLookedAtAgainWhenTheScreensChange) {
    using platform::FakeScreen;
    using platform::Rect;
    using Phase = HIDVirtualDevicePhase;
    ProxyRig rig;
    const int observer = onTheKernelsDriverBindingOnly(rig);
    rig.registry.detach(rig.tablet);
    rig.registry.attach(std::make_shared<platform::hid::HIDDevice>(platform::hid::Properties{
        {"VendorID", 0x056A}, {"ProductID", 0x0390}, {"LocationID", 0x1}, {"Transport", "USB"},
        {"Product", "Wacom Cintiq 16"},
        {"ReportDescriptor", std::vector<std::uint8_t>{0x06, 0x0D, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0xC0}}}));
    const auto cintiqAt = [](double pixelX) {
        FakeScreen s{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), 2, "HDMI-1", 1.0, {344, 194}};
        s.pixels = Rect(pixelX, 0, 1920, 1080);
        return s;
    };
    FakeScreen panel{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), 1, "eDP-1", 1.0, {344, 194}};
    FakeScreen cintiqBeside = cintiqAt(1920);
    cintiqBeside.frame = cintiqBeside.visibleFrame = Rect(1920, 0, 1920, 1080);
    const auto phase = [&] { return rig.host.settings_.hidVirtualDevicePhase(); };
    const std::string refused = "Inactive: the pen of \u2068Wacom Cintiq 16\u2069 cannot be placed on its screen (report layout "
                                "not known, no /dev/uinput for a virtual pen); EventTap model active";

    platform::FakeScreens::install({cintiqAt(0)}, Rect(0, 0, 1920, 1080));
    rig.proxy->startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] { return phase() == Phase::active; }, 30, 0.05)) << "alone: the whole desktop";

    platform::FakeScreens::install({panel, cintiqBeside}, Rect(0, 0, 3840, 1080));
    ASSERT_TRUE(rig.advanceUntil([&] { return phase() == Phase::fallback; }, 5, 0.05)) << "the panel switched on";
    rig.advance(0.5, 0.05);
    EXPECT_EQ(rig.host.settings_.hidVirtualDeviceStatus(), refused);
    EXPECT_TRUE(rig.logged("Klon nicht mehr platzierbar"));
    EXPECT_FALSE(rig.proxy->proxySeizeController) << "the tablet is let go";

    platform::FakeScreens::install({cintiqAt(1920)}, Rect(0, 0, 3840, 1080));
    rig.advance(2, 0.05);
    EXPECT_EQ(phase(), Phase::fallback) << "alone at +1920+0 of a wider root it still lands away from the nib";
    EXPECT_EQ(rig.host.settings_.hidVirtualDeviceStatus(), refused);
    EXPECT_FALSE(rig.logged("deckt jetzt den ganzen Desktop"));

    platform::FakeScreens::install({cintiqAt(0)}, Rect(0, 0, 1920, 1080));
    ASSERT_TRUE(rig.advanceUntil([&] { return phase() == Phase::active; }, 30, 0.05)) << "the root its size again";
    EXPECT_TRUE(rig.logged("deckt jetzt den ganzen Desktop, Einrichtung des HID-Geräts beginnt neu"));
    rig.registry.removeVirtualDeviceObserver(observer);
    platform::FakeScreens::uninstall();
}

TEST_F(CoreHIDProxyTest, UnpluggingFallsBackWithTheRemovalReasonAndLeavesTheDriverAlone) {
    startUntilActive();
    const auto kills = rig.processes.killed().size();
    rig.registry.detach(rig.tablet);
    rig.advance(0.2);
    EXPECT_EQ(settings.hidVirtualDevicePhase(), HIDVirtualDevicePhase::fallback);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Inactive: Tablet entfernt; EventTap model active");
    EXPECT_EQ(settings.hidVirtualDeviceHint(), "Standard mode: HID device unavailable");
    EXPECT_EQ(settings.hidVirtualDeviceHeaderHint(), "HID device off, standard mode");
    EXPECT_TRUE(settings.hidVirtualDeviceHintIsWarning());
    EXPECT_EQ(HIDStatusHUD::shared().text(), "Standard mode: HID device unavailable");
    EXPECT_EQ(HIDStatusHUD::shared().tone(), HIDStatusHUD::Tone::attention);
    EXPECT_TRUE(rig.logged("[CoreHID] Proxy beendet — Original freigegeben"));
    EXPECT_FALSE(rig.logged("WacomTabletDriver neu gestartet"));
    EXPECT_EQ(rig.processes.killed().size(), kills);  // no driver restart
    EXPECT_FALSE(rig.host.penFilteringInProxy);
    EXPECT_EQ(rig.host.proxiedTabletDeviceID, 0);
    EXPECT_FALSE(proxy.virtualPenDevice);
    EXPECT_FALSE(proxy.proxySeizeController);
    rig.advance(6.3);
    EXPECT_FALSE(HIDStatusHUD::shared().isVisible());  // the fallback window goes after 6 s
}

// A pen that hovers from the start, `seconds` long at 200 Hz.
std::unique_ptr<platform::PenSampleSource> hovering(double seconds) {
    std::vector<PenSample> s(static_cast<std::size_t>(seconds / ProxyRig::reportInterval));
    for (auto& p : s) p.location = {600, 400};
    return std::make_unique<platform::ScriptedPenSource>(std::move(s));
}

// On the kernel's driver the set-up follows the tablet that is there now: one plugged in (again,
// or its node made anew after a suspend, perhaps before the old node's removal is read) is taken
// up once no other is held, and the status tells where the road stands at every step. A road
// that fell back by itself is not set up again and again.
TEST_F(CoreHIDProxyTest, OnTheKernelsDriverTheSetUpFollowsTheTabletThatIsThereNow) {
    const int observer = onTheKernelsDriverBindingOnly(rig);
    const auto isActive = [&] { return settings.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active; };
    const auto plugIn = [&] {
        auto tablet = platform::hid::SimulatedWacomPenInterface::make({}, platform::Rect(0, 0, 1920, 1080));
        rig.registry.attach(tablet);
        return tablet;
    };

    // No tablet at the start: standard mode, until one is plugged in.
    rig.registry.detach(rig.tablet);
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    rig.advance(1, 0.1);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Inactive: no Wacom tablet found; EventTap model active");
    const auto first = plugIn();
    ASSERT_TRUE(rig.advanceUntil(isActive, 5));
    EXPECT_TRUE(first->isSeized());

    // Unplugged (a suspend): the removal's reason, and nothing set up again by itself.
    rig.registry.detach(first);
    rig.advance(40, 0.1);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Inactive: Tablet entfernt; EventTap model active");
    EXPECT_EQ(rig.capture.count("Einrichtung des HID-Geräts beginnt neu"), 1u);
    // Back after the resume: taken up again, the status active.
    const auto second = plugIn();
    ASSERT_TRUE(rig.advanceUntil(isActive, 5));
    EXPECT_TRUE(second->isSeized());
    EXPECT_EQ(rig.capture.count("Einrichtung des HID-Geräts beginnt neu"), 2u);

    // Its node made anew before the old one's removal is read: the proxy keeps the one it holds
    // until that goes, then takes the new one.
    const auto third = plugIn();
    rig.advance(1, 0.1);
    EXPECT_TRUE(second->isSeized());
    EXPECT_FALSE(third->isSeized());
    rig.registry.detach(second);
    ASSERT_TRUE(rig.advanceUntil([&] { return isActive() && third->isSeized(); }, 5));
    EXPECT_TRUE(proxy.proxySeizeController && proxy.virtualPenDevice);

    // Unplugged while the set-up waits for the pen to leave: the road never calls itself active
    // afterwards, nor brings the clone to life.
    third->setSource(hovering(60));
    third->start();
    rig.registry.detach(third);
    auto fourth = plugIn();
    rig.registry.detach(fourth);  // a node made anew at once and gone again
    const auto fifth = plugIn();
    fifth->setSource(hovering(60));
    fifth->start();
    rig.advance(1, 0.1);
    ASSERT_EQ(settings.hidVirtualDevicePhase(), HIDVirtualDevicePhase::connecting);
    ASSERT_EQ(settings.hidVirtualDeviceStatus(), "Connecting: lift the pen off the tablet for a moment…");
    const auto activations = rig.capture.count("[CoreHID] Klon aktiviert");
    rig.registry.detach(fifth);
    rig.advance(35, 0.1);
    EXPECT_EQ(settings.hidVirtualDevicePhase(), HIDVirtualDevicePhase::fallback);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Inactive: Tablet entfernt; EventTap model active");
    EXPECT_EQ(rig.capture.count("[CoreHID] Klon aktiviert"), activations);
    EXPECT_TRUE(rig.registry.virtualDevices().empty()) << "no clone left behind";
    third->stop();
    fifth->stop();

    // Two tablets: the one held goes, the other is taken up.
    platform::hid::SimulatedWacomPenInterface::Identity left, right;
    left.locationID = 0x14100000;
    right.locationID = 0x14300000;
    const auto held = platform::hid::SimulatedWacomPenInterface::make(left, platform::Rect(0, 0, 1920, 1080));
    const auto other = platform::hid::SimulatedWacomPenInterface::make(right, platform::Rect(0, 0, 1920, 1080));
    rig.registry.attach(held);
    rig.registry.attach(other);
    ASSERT_TRUE(rig.advanceUntil([&] { return isActive() && held->isSeized(); }, 5));
    rig.registry.detach(held);
    ASSERT_TRUE(rig.advanceUntil([&] { return isActive() && other->isSeized(); }, 5));
    rig.registry.removeVirtualDeviceObserver(observer);
}

// The seize leaves the pen with the applications until it has left the tablet (the hidraw road
// grabs its node only then). A pen still near after the 30 s wait keeps the clone silent, so the
// applications get the pen once, from the tablet; once it has left, the clone goes live.
TEST_F(CoreHIDProxyTest, OnTheKernelsDriverAPenNearPastTheWaitKeepsTheCloneSilentUntilItLeaves) {
    const int observer = onTheKernelsDriverBindingOnly(rig);
    rig.tablet->setSeizeWaitsForPen(true);
    rig.tablet->setSource(hovering(45));
    rig.tablet->start();
    const double start = rig.time.uptime();
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    rig.advance(40, 0.05);
    EXPECT_TRUE(rig.tablet->isSeizePending());
    EXPECT_EQ(settings.hidVirtualDeviceHint(), "Lift the pen off the tablet for a moment…");
    EXPECT_FALSE(rig.logged("[CoreHID] Klon aktiviert"));
    EXPECT_TRUE(rig.registry.virtualDevices().empty()) << "no clone the kernel could make a second pen of";
    EXPECT_TRUE(rig.logged("[CoreHID] Stift nach 30 s immer noch in Reichweite — die Anwendungen haben ihn vom Tablet"));
    // A pen report cut short meanwhile is said and passed over: the wait goes on.
    const std::uint8_t cutShort[] = {0x10, 0x20, 0x01, 0x02, 0x03};
    rig.tablet->sendRaw(cutShort);
    rig.tablet->sendRaw(cutShort);
    rig.advance(0.5, 0.05);
    EXPECT_EQ(rig.capture.count("[TabletSeizeController] Report 0x10 mit 5 statt 27 Bytes"), 1u);
    EXPECT_FALSE(rig.logged("[CoreHID] Klon aktiviert"));

    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active; },
                                 10, 0.05));
    const auto activated = rig.whenLogged("[CoreHID] Klon aktiviert");
    ASSERT_TRUE(activated);
    EXPECT_GE(*activated - start, 45.0) << "once the pen has left";
    EXPECT_LT(*activated - start, 45.5);
    EXPECT_EQ(rig.capture.count("Stift außer Reichweite — Klon wird aktiviert"), 1u);
    EXPECT_FALSE(rig.tablet->isSeizePending());
    rig.registry.removeVirtualDeviceObserver(observer);
}

// Another program holds the tablet (its pen node grabbed elsewhere): every attempt of the seize is
// refused as exclusive access, so the road falls back saying why and makes no clone that would
// give the pen a second time; once the device tells the registry that it is free, the set-up runs
// anew and takes it.
TEST_F(CoreHIDProxyTest, OnTheKernelsDriverATabletAnotherProgramHoldsIsTakenOnceItLetsGo) {
    const int observer = onTheKernelsDriverBindingOnly(rig);
    rig.tablet->setHeldElsewhere(true);
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    rig.advance(6, 0.05);
    EXPECT_EQ(settings.hidVirtualDevicePhase(), HIDVirtualDevicePhase::fallback);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Inactive: could not seize the tablet (see log); EventTap model active");
    EXPECT_EQ(settings.hidVirtualDeviceHeaderHint(), "Tablet busy, standard mode");
    EXPECT_TRUE(rig.logged("[CoreHID] Seize des Originals nach 4 s gescheitert"));
    EXPECT_TRUE(rig.logged("IOReturn 0xe00002c5") && rig.logged("already seized by another process"));
    EXPECT_FALSE(rig.logged("[CoreHID] Klon aktiviert"));
    EXPECT_TRUE(rig.registry.virtualDevices().empty()) << "no clone the kernel could make a second pen of";
    EXPECT_FALSE(rig.tablet->isSeized());

    rig.tablet->setHeldElsewhere(false);
    rig.registry.noteSeizableAgain(rig.tablet);
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == HIDVirtualDevicePhase::active; }, 5));
    EXPECT_TRUE(rig.tablet->isSeized());
    rig.registry.removeVirtualDeviceObserver(observer);
}

// The tablet unplugged while its pen keeps the clone silent past the wait: the road falls back
// with the removal's reason and never brings the clone to life.
TEST_F(CoreHIDProxyTest, OnTheKernelsDriverATabletUnpluggedWhileItsPenHoldsTheCloneBackEndsTheRoad) {
    proxy.setDriverControl(std::make_unique<KernelDriverControl>());
    rig.driver.setAdoptsClones(false);
    rig.tablet->setSeizeWaitsForPen(true);
    rig.tablet->setSource(hovering(60));
    rig.tablet->start();
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    rig.advance(35, 0.05);
    ASSERT_TRUE(rig.logged("der Klon bleibt stumm, bis der Stift weg ist"));
    rig.registry.detach(rig.tablet);
    rig.advance(10, 0.05);
    EXPECT_EQ(settings.hidVirtualDevicePhase(), HIDVirtualDevicePhase::fallback);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Inactive: Tablet entfernt; EventTap model active");
    EXPECT_FALSE(rig.logged("[CoreHID] Klon aktiviert"));
    EXPECT_TRUE(rig.registry.virtualDevices().empty()) << "no clone left behind";
    rig.tablet->stop();
}

TEST_F(CoreHIDProxyTest, TerminationSignalStopsInOrderRestartsTheDriverAndLeavesAWatchdog) {
    startUntilActive();
    rig.host.onTerminate = [&] {
        proxy.appIsTerminating = true;
        proxy.teardownCoreHID();
    };
    std::raise(SIGTERM);
    // The signal reaches the main queue through the relay's own thread, which a loaded machine may
    // run late: wait for it in real time (bounded, the manual clock standing still), then let the
    // manual clock run the teardown.
    for (auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < give;) {
        if (rig.advanceUntil([&] { return rig.host.terminations > 0; }, 0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.host.terminations > 0; }, 1));
    EXPECT_TRUE(rig.logged("[CoreHID] signal 15 — geordnetes Terminate"));
    EXPECT_TRUE(rig.logged("[ProxyPipeline] Ende: filtered="));
    EXPECT_TRUE(rig.logged("[CoreHID] Proxy beendet — Original freigegeben, WacomTabletDriver neu gestartet"));
    EXPECT_EQ(rig.processes.killed().back(), "WacomTabletDriver");
    EXPECT_FALSE(rig.tablet->isSeized());
    const auto spawned = rig.processes.runner.calls(test::FakeProcessRunner::Kind::SpawnDetached);
    ASSERT_FALSE(spawned.empty());
    const auto& watchdog = spawned.back();
    EXPECT_EQ(watchdog.path, "/bin/sh");
    const std::string uid = std::to_string(::getuid());
    EXPECT_EQ(watchdog.arguments,
              (std::vector<std::string>{
                  "-c", "while kill -0 " + std::to_string(::getpid()) +
                            " 2>/dev/null; do sleep 1; done; for i in $(seq 1 12); do /usr/bin/pgrep -U " + uid +
                            " -x WacomTabletDriver >/dev/null && exit 0; sleep 1; done; /usr/bin/pkill -U " + uid +
                            " -x TabletDriver"}));
    // Every driver command is limited to the user's own processes.
    for (const auto& c : rig.processes.runner.calls(test::FakeProcessRunner::Kind::Run))
        if (c.path != "/bin/ps") {
            EXPECT_EQ(std::vector<std::string>(c.arguments.begin(), c.arguments.begin() + 2),
                      (std::vector<std::string>{"-U", uid}));
        }
}

}  // namespace
}  // namespace nw
