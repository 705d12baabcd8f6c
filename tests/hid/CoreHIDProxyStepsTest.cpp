// The steps of the virtual-device set-up one at a time: the start's fallbacks, the seize, the
// driver waits, the adoption time-out, the health monitor and the re-hotplug, driver control.
#include <gtest/gtest.h>

#include "hid/CloneDescriptors.h"
#include "hid/CoreHIDProxy.h"
#include "hid/HIDStatusHUD.h"
#include "hid/TabletDriverControl.h"
#include "hid/TabletSeizeController.h"
#include "hid/support/ProxyRig.h"
#include "platform/hid/HIDAccess.h"
#include "platform/input/InputBackendSelection.h"
#include "platform/input/PenSampleSource.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"

namespace nw {
namespace {

using test::ProxyRig;
using Phase = HIDVirtualDevicePhase;
using namespace platform::hid;

struct StepsTest : ::testing::Test {
    ProxyRig rig;
    CoreHIDProxy& proxy = *rig.proxy;
    SettingsStore& settings = rig.host.settings_;

    // Runs a step to its end on the main loop; answers its result and the time it took.
    template <class T>
    std::pair<T, double> run(Task<T> task, double limit = 200, double step = ProxyRig::reportInterval) {
        TaskScope scope;
        std::optional<T> result;
        const double start = rig.time.uptime();
        scope.spawnNow([](Task<T> t, std::optional<T>& out) -> Task<void> { out = co_await t; }(std::move(task), result));
        rig.advanceUntil([&] { return result.has_value(); }, limit, step);
        EXPECT_TRUE(result.has_value());
        return {result.value_or(T{}), rig.time.uptime() - start};
    }
};

TEST_F(StepsTest, TheStartFallsBackWithTheReasonForTheUser) {
    struct Case {
        const char* name;
        std::function<void(ProxyRig&)> arrange;
        const char* status;
        const char* header;
        bool warning;
    } cases[] = {
        {"no tablet", [](ProxyRig& r) { r.registry.detach(r.tablet); },
         "Inactive: no Wacom tablet found; EventTap model active", "No tablet, standard mode", false},
        {"Bluetooth only",
         [](ProxyRig& r) {
             r.registry.detach(r.tablet);
             SimulatedWacomPenInterface::Identity id;
             id.transport = "Bluetooth";
             r.registry.attach(SimulatedWacomPenInterface::make(id, platform::Rect(0, 0, 1, 1)));
         },
         "Inactive: Bluetooth tablets are not supported yet (connect via USB); EventTap model active",
         "Tablet unsupported, standard mode", true},
        {"a pen built into the computer",
         [](ProxyRig& r) {
             r.registry.detach(r.tablet);
             SimulatedWacomPenInterface::Identity id;
             id.transport = "I2C";
             r.registry.attach(SimulatedWacomPenInterface::make(id, platform::Rect(0, 0, 1, 1)));
         },
         "Inactive: I2C tablets (built into the computer) are not supported by the HID device; EventTap model active",
         "Tablet unsupported, standard mode", true},
        {"no pen interface",
         [](ProxyRig& r) {
             r.registry.attach(std::make_shared<HIDDevice>(
                 Properties{{"VendorID", 0x056A}, {"ProductID", 0x0351}, {"LocationID", 0x1}, {"Transport", "USB"}}));
             r.registry.detach(r.tablet);
         },
         "Inactive: no Wacom pen interface recognized (1 interfaces); EventTap model active",
         "Tablet unsupported, standard mode", true},
        // A descriptor that does not parse (cut off inside its collection): the interface is
        // passed over, and the log says why.
        {"a malformed report descriptor",
         [](ProxyRig& r) {
             r.registry.attach(std::make_shared<HIDDevice>(Properties{
                 {"VendorID", 0x056A}, {"ProductID", 0x0357}, {"LocationID", 0x1}, {"Transport", "USB"},
                 {"ReportDescriptor", std::vector<std::uint8_t>{0x06, 0x0D, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x85}}}));
             r.registry.detach(r.tablet);
         },
         "Inactive: no Wacom pen interface recognized (1 interfaces); EventTap model active",
         "Tablet unsupported, standard mode", true},
        // Without a virtual pen of the program's own the desktop maps the clone over all of it,
        // and a pen display's reports of a layout the program does not know could not be moved
        // onto its screen: the road is refused rather than leave the pen far from the nib.
        {"a pen display whose reports cannot be placed",
         [](ProxyRig& r) {
             r.proxy->setDriverControl(std::make_unique<KernelDriverControl>());
             platform::FakeScreens::install(
                 {{platform::Rect(0, 0, 2560, 1440), platform::Rect(0, 0, 2560, 1440), 1u, "DP-1", 1.0, {597, 336}},
                  {platform::Rect(2560, 0, 1920, 1080), platform::Rect(2560, 0, 1920, 1080), 2u, "HDMI-1", 1.0,
                   {344, 194}}});
             r.registry.attach(std::make_shared<HIDDevice>(Properties{
                 {"VendorID", 0x056A}, {"ProductID", 0x0390}, {"LocationID", 0x1}, {"Transport", "USB"},
                 {"Product", "Wacom Cintiq 16"},
                 {"ReportDescriptor", std::vector<std::uint8_t>{0x06, 0x0D, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0xC0}}}));
             r.registry.detach(r.tablet);
         },
         "Inactive: the pen of \u2068Wacom Cintiq 16\u2069 cannot be placed on its screen (report layout not known, no "
         "/dev/uinput for a virtual pen); EventTap model active",
         "Pen display not placeable, standard mode", true},
        {"the tablet on the evdev road",
         [](ProxyRig& r) {
             r.registry.detach(r.tablet);
             platform::setInstalledInputBackend({"evdev", "evdev", ""});
         },
         "Inactive: the tablet is read through evdev, as --input or NW_INPUT named at start; EventTap model active",
         "evdev input, standard mode", false},
        {"the hidraw road refused",
         [](ProxyRig& r) {
             r.registry.detach(r.tablet);
             platform::setInstalledInputBackend({"evdev", "hidraw", "/dev/uhid is not usable (No such device)"});
         },
         "Inactive: the hidraw input was refused (/dev/uhid is not usable (No such device)), the tablet is read "
         "through evdev; EventTap model active",
         "HID device unavailable", true},
        // The simulated tablet named at start: no tablet to look for, and the status says why.
        {"the simulated tablet named at start",
         [](ProxyRig& r) {
             r.registry.detach(r.tablet);
             platform::setInstalledInputBackend({"simulated", "simulated", "", "--input"});
         },
         "Inactive: the simulated tablet is in use, as --input or NW_INPUT named at start; EventTap model active",
         "Simulated tablet, standard mode", false},
        {"no virtual devices allowed", [](ProxyRig& r) { r.registry.setVirtualDevicesAllowed(false); },
         "Inactive: virtual HID device could not be created (see log); EventTap model active",
         "HID device unavailable", true},
    };
    for (const auto& c : cases) {
        ProxyRig r;
        c.arrange(r);
        r.proxy->startCoreHIDProxy(ProxyRig::proxyConfig());
        r.advance(0.05);
        if (std::string(c.name) == "no virtual devices allowed") {
            EXPECT_TRUE(r.logged("Tablet wird nicht übernommen")) << "a clear line says why";
        }
        if (std::string(c.name) == "a malformed report descriptor") {
            EXPECT_TRUE(r.logged("(8 Bytes) nicht lesbar: Item läuft über das Ende (Byte 7) — Interface übergangen"))
                << "a clear line says why";
        }
        EXPECT_EQ(r.host.settings_.hidVirtualDevicePhase(), Phase::fallback) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceStatus(), c.status) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceHeaderHint(), c.header) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceHintIsWarning(), c.warning) << c.name;
        EXPECT_TRUE(r.processes.killed().empty()) << c.name << ": the driver is not touched";
        EXPECT_FALSE(r.tablet->isSeized()) << c.name << ": refused before the tablet is taken";
        platform::setInstalledInputBackend({});
        platform::FakeScreens::uninstall();
    }
}

TEST_F(StepsTest, TheCloneCopiesTheChosenInterface) {
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(proxy.virtualPenDevice);
    const auto& p = proxy.virtualPenDevice->device()->properties();
    EXPECT_EQ(p.locationID, 0x14100100u);  // the original's location + 0x100
    EXPECT_EQ(p.serialNumber, "SIM0000000001");
    EXPECT_EQ(p.descriptor, SimulatedWacomPenInterface::reportDescriptor());
    EXPECT_EQ(rig.host.proxiedTablet, (std::pair<std::int64_t, std::int64_t>{0x056A, 0x0351}));
    ASSERT_TRUE(proxy.proxyCloneSpec);
    EXPECT_TRUE(proxy.proxyCloneSpec->layoutKnown);
}

// The original is the USB pen interface with the highest score, the lowest location among
// equals; a score of 3 never counts. The clone sits 0x100 past the original's location taken to
// 32 bits (the sum is not cut again) and carries its serial, or a fixed one.
TEST_F(StepsTest, TheOriginalIsTheBestScoredUSBPenInterface) {
    using Bytes = std::vector<std::uint8_t>;
    const Bytes vendorPage{0x06, 0x0D, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};  // 4
    const Bytes penCollection{0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0xC0};     // + 2
    const Bytes mouseCollection{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0};   // + 1
    const auto descriptor = [&](int score) {
        Bytes d = score >= 4 ? vendorPage : Bytes{};
        if (score % 4 >= 2) d.insert(d.end(), penCollection.begin(), penCollection.end());
        if (score % 2 == 1) d.insert(d.end(), mouseCollection.begin(), mouseCollection.end());
        return d;
    };
    struct Interface {
        const char* product;
        std::int64_t location;
        int score;
        const char* transport = "USB";
        const char* serial = "S";
    };
    struct Case {
        const char* name;
        std::vector<Interface> interfaces;  // attached in this order
        const char* chosen;
        const char* warning;  // the line naming the choice among several, or none
        std::uint64_t cloneLocation;
        const char* cloneSerial;
    } cases[] = {
        {"7, 7, 5: the lowest location of the best",
         {{"Gamma", 0x300, 5}, {"Beta", 0x200, 7}, {"Alpha", 0x100, 7}},
         "Alpha", "WARNUNG: 3 Wacom-Pen-Interfaces gefunden — nehme Alpha (loc=0x100)", 0x200, "S"},
        {"5, 7, 7: the second",
         {{"Alpha", 0x100, 5}, {"Beta", 0x200, 7}, {"Gamma", 0x300, 7}},
         "Beta", "WARNUNG: 3 Wacom-Pen-Interfaces gefunden — nehme Beta (loc=0x200)", 0x300, "S"},
        {"a score of 3 never counts; usb in lower case is USB",
         {{"Alpha", 0x100, 3}, {"Beta", 0x200, 4, "usb"}}, "Beta", nullptr, 0x300, "S"},
        {"no serial; a location with its low 32 bits set",
         {{"Alpha", 0x1FFFFFFFF, 7, "USB", nullptr}}, "Alpha", nullptr, 0x1000000FF, "NIBWISE0000"},
    };
    for (const auto& c : cases) {
        ProxyRig r;
        r.registry.detach(r.tablet);
        for (const auto& i : c.interfaces) {
            Properties p{{"VendorID", 0x056A},         {"ProductID", 0x0351},   {"LocationID", i.location},
                         {"Transport", i.transport}, {"Product", i.product}, {"ReportDescriptor", descriptor(i.score)}};
            if (i.serial) p["SerialNumber"] = i.serial;
            r.registry.attach(std::make_shared<HIDDevice>(p));
        }
        r.proxy->startCoreHIDProxy(ProxyRig::proxyConfig());
        ASSERT_TRUE(r.proxy->proxyCloneSpec) << c.name;
        EXPECT_EQ(r.proxy->proxyCloneSpec->product, c.chosen) << c.name;
        EXPECT_EQ(r.proxy->proxyCloneSpec->identity.locationID, c.cloneLocation) << c.name;
        EXPECT_EQ(r.proxy->proxyCloneSpec->identity.serialNumber, c.cloneSerial) << c.name;
        if (c.warning)
            EXPECT_TRUE(r.logged(c.warning)) << c.name;
        else
            EXPECT_FALSE(r.logged("WARNUNG")) << c.name;
    }
}

// Without the proxy the tablet is left alone: no probe, no clone description; the generic pen is
// made from its profile and activated at once, then the event monitor and the ramp start, the
// ramp's mode read exactly ("TIP" is no mode). A pen that cannot be made publishes nothing.
TEST_F(StepsTest, WithoutTheProxyTheGenericPenGoesLiveDirectly) {
    CoreHIDConfig config;
    config.enabled = true;
    config.profile = VirtualPenProfile::genericPen;
    config.monitor = config.ramp = true;
    platform::UserDefaults::standard().setString(kCoreHIDRampModeKey, "TIP");
    proxy.startCoreHIDProxy(config);
    EXPECT_FALSE(proxy.proxyCloneSpec);
    rig.advance(0.1);
    EXPECT_FALSE(rig.logged("Wacom-Interface:"));
    EXPECT_FALSE(rig.tablet->isSeized());
    ASSERT_TRUE(proxy.virtualPenDevice);
    EXPECT_EQ(proxy.virtualPenDevice->profile(), VirtualPenProfile::genericPen);
    EXPECT_TRUE(rig.logged("[CoreHID] VirtualPenDevice activated — 'Nibwise Virtual Pen' should appear in ioreg"));
    EXPECT_TRUE(proxy.coreHIDBridgeMonitor);
    EXPECT_TRUE(rig.logged("[CoreHID-Monitor] aktiv (global=ja local=ja)"));
    EXPECT_TRUE(rig.logged("[CoreHID] synthetic X-ramp started (60 Hz, mode=xp)"));
    EXPECT_TRUE(rig.logged("[VirtualPenDevice] ramp mode=xp"));
    EXPECT_EQ(settings.hidVirtualDevicePhase(), Phase::off);

    ProxyRig r;
    r.registry.setVirtualDevicesAllowed(false);
    r.proxy->startCoreHIDProxy(config);
    r.advance(0.1);
    EXPECT_TRUE(r.logged("[CoreHID] VirtualPenDevice init failed (profile generic) — entitlement missing or device "
                         "creation error"));
    EXPECT_FALSE(r.proxy->virtualPenDevice);
    EXPECT_EQ(r.host.settings_.hidVirtualDevicePhase(), Phase::off);
    EXPECT_EQ(r.host.settings_.hidVirtualDeviceStatus(), "");
}

// The tablet unplugged while the set-up waits for the driver: the removal's abort stops the
// proxy, and the set-up, when its wait ends, gives up quietly: its pen retired, no clone made
// live, nothing published over the abort's texts.
TEST_F(StepsTest, AnUnplugDuringTheDriverWaitEndsTheSetUpQuietly) {
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.logged("[CoreHID] Original geseizt (Versuch 1)"); }, 5));
    const auto pen = proxy.virtualPenDevice;
    ASSERT_TRUE(pen);
    const auto generation = proxy.proxyGeneration;
    rig.registry.detach(rig.tablet);
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.logged("Setup abgebrochen"); }, 10));
    EXPECT_TRUE(rig.logged(
        "[CoreHID] Setup abgebrochen (Proxy während der Treiber-Wartezeit beendet) — Klon wird nicht aktiviert"));
    EXPECT_GT(proxy.proxyGeneration, generation);
    EXPECT_TRUE(pen->isRetired());
    EXPECT_FALSE(pen->device()->isActive());
    EXPECT_EQ(rig.driver.handshakes(), 0);
    rig.advance(1);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Inactive: Tablet entfernt; EventTap model active");
    EXPECT_FALSE(proxy.proxyHealthTask);
}

// Quitting while the model never got going drops what exists, restarts no driver and writes no
// line about a proxy that was not running.
TEST_F(StepsTest, QuittingWithoutAProxyRestartsNoDriver) {
    rig.registry.detach(rig.tablet);
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    rig.advance(0.1);
    proxy.appIsTerminating = true;
    proxy.teardownCoreHID();
    rig.advance(0.1);
    EXPECT_TRUE(rig.processes.killed().empty());
    EXPECT_FALSE(rig.logged("Proxy beendet"));
    EXPECT_FALSE(proxy.driverWatchdog);
}

TEST_F(StepsTest, InputMonitoringRefusedLeavesTheDriverAlone) {
    HIDAccess::setSimulatedStatus(AccessStatus::denied, false);
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    rig.advance(0.2);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(),
              "Inactive: no access to the tablet's device nodes (udev rules in /etc/udev/rules.d/70-nibwise.rules, "
              "see the README); EventTap model active");
    EXPECT_TRUE(rig.logged("Proxy-Abbruch — Original nicht geseizt"));
    EXPECT_TRUE(rig.processes.killed().empty());
    EXPECT_FALSE(proxy.virtualPenDevice);
}

TEST_F(StepsTest, ASeizeThatNeverSucceedsGivesUpAfterEightyAttempts) {
    ASSERT_EQ(rig.tablet->open(OpenOptions::seize), kIOReturnSuccess);  // someone else holds it
    ProbedDigitizerDevice original = *ProbedDigitizerDevice::make(*rig.tablet);
    const auto [controller, took] = run(proxy.seizeTablet(original));
    EXPECT_FALSE(controller);
    EXPECT_NEAR(took, 4.0, 0.06);
    EXPECT_TRUE(rig.logged("[CoreHID] Seize des Originals nach 4 s gescheitert"));
    EXPECT_EQ(rig.processes.killed(), (std::vector<std::string>{"WacomTabletDriver"}));
    rig.tablet->close(OpenOptions::seize);
}

// A driver younger than 10 s is left to settle before it is stopped, a missing one is waited
// for (70 s at most), an older one is stopped at once; the seize retries every 50 ms.
TEST_F(StepsTest, TheSeizeLetsAYoungDriverSettleAndRetries) {
    ProbedDigitizerDevice original = *ProbedDigitizerDevice::make(*rig.tablet);
    const auto driverAged = [&](std::optional<double> age) {
        rig.driver.setRespawnDelay(-1);
        if (rig.driver.pid()) rig.driver.terminate();
        if (!age) {
            // Nor does a kick of the coordinator bring one.
            rig.processes.runner.onRun("/usr/bin/pkill",
                                       [](const std::vector<std::string>&) { return test::FakeProcessRunner::exited(1); });
            return;
        }
        rig.driver.launch();
        rig.time.advance(*age);
    };
    struct Case {
        const char* name;
        std::optional<double> driverAge;  // none: no driver
        double heldFor;                   // s someone else holds the tablet
        const char* line;
        double took;
    } cases[] = {
        {"an older driver, the tablet busy for 0.19 s", 20, 0.19, "[CoreHID] Original geseizt (Versuch 5)", 0.20},
        {"a driver exactly 10 s old", 10, 0, "[CoreHID] Original geseizt (Versuch 1)", 0},
        {"a driver 4 s old", 4, 0, "[CoreHID] WacomTabletDriver ist erst 4 s alt — warte auf Stabilität vor dem Kill",
         3.0},
        {"no driver", std::nullopt, 0, "[CoreHID] WacomTabletDriver fehlt vor dem Seize — warte auf Respawn/Start", 70},
    };
    for (const auto& c : cases) {
        driverAged(c.driverAge);
        rig.settle();
        rig.capture.clear();
        if (c.heldFor > 0) {
            ASSERT_EQ(rig.tablet->open(OpenOptions::seize), kIOReturnSuccess);
            platform::MainQueue::asyncAfter(c.heldFor, [&] { rig.tablet->close(OpenOptions::seize); });
        }
        // Its retries every 50 ms want report-sized steps; the waits do with coarser ones.
        auto [controller, took] = run(proxy.seizeTablet(original), 200, c.heldFor > 0 ? ProxyRig::reportInterval : 0.05);
        EXPECT_TRUE(controller) << c.name;
        EXPECT_TRUE(rig.logged(c.line)) << c.name;
        EXPECT_GE(took, c.took) << c.name;
        EXPECT_LT(took, c.took + 0.3) << c.name;
        EXPECT_EQ(rig.capture.count("ist erst"), c.driverAge && *c.driverAge < 10 ? 1u : 0u) << c.name;
        controller.reset();
    }
}

TEST_F(StepsTest, TheDriverCountsAsStableAfterThreeSecondsUnderOnePid) {
    // A steady driver: accepted at the first poll at or after 3 s.
    auto [stable, took] = run(proxy.waitForStableTabletDriver(3, 70));
    EXPECT_TRUE(stable);
    EXPECT_GE(took, 3.0);
    EXPECT_LE(took, 3.26);
    EXPECT_EQ(proxy.proxyDriverPID, *rig.driver.pid());

    // A driver that goes away for good: one coordinator kick after 8 s, then the time-out.
    rig.driver.setRespawnDelay(-1);
    rig.driver.terminate();
    // The kick restarts no driver here: the coordinator would, but this one stays away.
    rig.processes.runner.onRun("/usr/bin/pkill", [&](const std::vector<std::string>& args) {
        if (args.back() == "TabletDriver") ++rig.processes.coordinatorKicks;
        return test::FakeProcessRunner::exited(0);
    });
    std::tie(stable, took) = run(proxy.waitForStableTabletDriver(3, 70));
    EXPECT_FALSE(stable);
    EXPECT_NEAR(took, 70, 0.26);
    EXPECT_EQ(rig.processes.coordinatorKicks, 1);
    EXPECT_TRUE(rig.logged("[CoreHID] WacomTabletDriver nach 70 s nicht stabil"));
}

// The clone waits for the pen to leave the tablet: a second without reports. Reports ask the
// user once to lift the pen, the quiet after them says the driver is picking it up; a pen that
// stays 30 s is given up on and the hint stays, unless the seize still leaves that pen with the
// applications: then a live clone would give them the pen twice, and the wait goes on until the
// pen has left.
TEST_F(StepsTest, TheCloneWaitsForThePenToLeave) {
    struct Case {
        const char* name;
        double hover;  // s the pen hovers from the start
        double took;
        const char* status;  // after the wait
        bool timedOut;
        bool seizeWaitsForPen = false;
    } cases[] = {
        {"far away", 0, 1.0, "", false},
        {"hovering 2 s", 2, 3.0, "Connecting: waiting for the Wacom driver to pick up the pen…", false},
        {"hovering throughout", 35, 30.0, "Connecting: lift the pen off the tablet for a moment…", true},
        {"hovering 35 s while the applications keep the pen", 35, 35.0,
         "Connecting: waiting for the Wacom driver to pick up the pen…", false, true},
    };
    for (const auto& c : cases) {
        ProxyRig r;
        r.tablet->setSeizeWaitsForPen(c.seizeWaitsForPen);
        const auto controller = std::make_shared<TabletSeizeController>(r.registry);
        ASSERT_FALSE(controller->seize({DigitizerDeviceID(0x056A)}, true));
        if (c.hover > 0) {
            std::vector<platform::PenSample> s(static_cast<std::size_t>(c.hover / ProxyRig::reportInterval));
            for (std::size_t i = 0; i < s.size(); ++i) s[i].location = {300, 300};
            r.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(std::move(s)));
            r.tablet->start();
        }
        TaskScope scope;
        bool done = false;
        const double start = r.time.uptime();
        scope.spawnNow([](CoreHIDProxy& p, std::shared_ptr<TabletSeizeController> t, bool& d) -> Task<void> {
            co_await p.waitForPenOutOfRange(t, 1, 30);
            d = true;
        }(*r.proxy, controller, done));
        ASSERT_TRUE(r.advanceUntil([&] { return done; }, 40, 0.05)) << c.name;
        const double took = r.time.uptime() - start;
        EXPECT_GE(took, c.took) << c.name;
        EXPECT_LT(took, c.took + 0.15) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceStatus(), c.status) << c.name;
        EXPECT_EQ(r.capture.count("Stift in Reichweite — warte, bis er weg ist (Hinweis gesetzt)"), c.hover > 0 ? 1u : 0u)
            << c.name;
        EXPECT_EQ(r.logged("[CoreHID] Stift nach 30 s immer noch in Reichweite — aktiviere trotzdem (Health-Monitor "
                           "fängt)"),
                  c.timedOut)
            << c.name;
        EXPECT_EQ(r.logged("der Klon bleibt stumm, bis der Stift weg ist"), c.seizeWaitsForPen) << c.name;
        r.tablet->stop();
        controller->release();
    }
}

TEST_F(StepsTest, CoordinatorKicksAreRateLimited) {
    rig.driver.setRespawnDelay(-1);
    rig.driver.terminate();
    proxy.kickTabletDriverCoordinator();  // uptime is far past 90 s: at once
    EXPECT_EQ(rig.processes.coordinatorKicks, 1);
    rig.driver.terminate();
    rig.time.advance(40);
    proxy.kickTabletDriverCoordinator();
    EXPECT_EQ(rig.processes.coordinatorKicks, 1);
    EXPECT_TRUE(rig.logged("[CoreHID] WacomTabletDriver fehlt — Koordinator-Kick vor 40 s, warte"));
    rig.time.advance(50);  // exactly 90 s: still waiting
    proxy.kickTabletDriverCoordinator();
    EXPECT_EQ(rig.processes.coordinatorKicks, 1);
    rig.driver.launch();
    rig.time.advance(1);
    proxy.kickTabletDriverCoordinator();  // a running driver: nothing at all
    EXPECT_EQ(rig.processes.coordinatorKicks, 1);
}

// After stopping the driver the program looks again 12 s later and kicks the coordinator only
// when no driver came back, also when the signaller could not be started; while the program
// terminates it leaves the watchdog instead. A second watchdog replaces the first.
TEST_F(StepsTest, ARestartedDriverIsCheckedOnOrLeftToTheWatchdog) {
    struct Case {
        const char* name;
        bool driverComesBack;
        bool pkillStarts;
        bool terminating;
        int kicks;  // 12 s later
        std::size_t watchdogs;
    } cases[] = {
        {"the driver comes back", true, true, false, 0, 0},
        {"the driver stays away", false, true, false, 1, 0},
        {"no signaller", false, false, false, 1, 0},
        {"terminating", false, true, true, 0, 1},
    };
    for (const auto& c : cases) {
        ProxyRig r;
        const auto watchdogs = [&] {
            std::size_t shells = 0;
            for (const auto pid : r.processes.runner.running())
                for (const auto& call : r.processes.runner.calls(test::FakeProcessRunner::Kind::SpawnDetached))
                    shells += call.pid == pid && call.path == "/bin/sh";
            return shells;
        };
        r.driver.setRespawnDelay(c.driverComesBack ? 1 : -1);
        if (!c.pkillStarts)
            r.processes.runner.onRun("/usr/bin/pkill", [&](const std::vector<std::string>& args) {
                if (args.back() == "TabletDriver") ++r.processes.coordinatorKicks;
                return test::FakeProcessRunner::failedToStart();
            });
        if (!c.pkillStarts) r.driver.terminate();  // nobody else will stop it
        r.proxy->appIsTerminating = c.terminating;
        r.proxy->restartWacomTabletDriver();
        EXPECT_EQ(r.logged("[CoreHID] pkill fehlgeschlagen: No such file or directory"), !c.pkillStarts) << c.name;
        r.advance(11.9);
        EXPECT_EQ(r.processes.coordinatorKicks, 0) << c.name;
        r.advance(0.2);
        EXPECT_EQ(r.processes.coordinatorKicks, c.kicks) << c.name;
        EXPECT_EQ(watchdogs(), c.watchdogs) << c.name;
        if (c.terminating) {
            r.proxy->startDriverRestartWatchdog();
            EXPECT_EQ(watchdogs(), 1u) << "a second watchdog replaces the first";
        }
    }
}

TEST_F(StepsTest, ADriverThatNeverAdoptsTheCloneEndsInTheFallback) {
    rig.driver.setAdoptsClones(false);
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == Phase::fallback; }, 60));
    EXPECT_EQ(settings.hidVirtualDeviceStatus(),
              "Inactive: the Wacom driver did not adopt the virtual device (no handshake within 30 s); EventTap model "
              "active");
    EXPECT_FALSE(rig.logged("Klon adoptiert"));
    EXPECT_EQ(rig.processes.killed().back(), "WacomTabletDriver");  // restarted to drive the tablet again
    EXPECT_FALSE(rig.tablet->isSeized());
}

// Once the driver has asked the clone for its first report the road is told: through the
// filters, passed through by the developer switch, or passed through because the tablet's
// reports are of a layout the filters cannot read. The status window shows it for 9 s, except
// for a standalone proxy, which has no event tap to witness pen entries either.
TEST_F(StepsTest, TheAdoptedCloneTellsWhichRoadThePenTakes) {
    struct Case {
        const char* name;
        bool filters;
        bool standalone;
        bool unknownLayout;
        const char* status;
        const char* hint;
    } cases[] = {
        {"filters", true, false, false,
         "Active: pen runs through the virtual HID device (filters in proxy). The pen becomes live a few seconds "
         "after connecting.",
         "Pen connected. Ready in a few seconds…"},
        {"filters off", false, false, false,
         "Active: passthrough (filters disabled by dev override). The pen becomes live a few seconds after connecting.",
         "Pen connected. Ready in a few seconds…"},
        {"a layout the filters cannot read", true, false, true,
         "Active: passthrough only (filters not available for \u2068Odd Tablet\u2069 yet). The pen becomes live a few seconds "
         "after connecting.",
         "Pen connected, passthrough only. Ready in a few seconds…"},
        {"standalone", true, true, false,
         "Active: pen runs through the virtual HID device (filters in proxy). The pen becomes live a few seconds "
         "after connecting.",
         "Pen connected. Ready in a few seconds…"},
    };
    for (const auto& c : cases) {
        ProxyRig r;
        r.driver.setHandshakeDelay(4.2);
        if (c.unknownLayout) {
            r.registry.detach(r.tablet);
            r.registry.attach(std::make_shared<HIDDevice>(Properties{
                {"VendorID", 0x056A}, {"ProductID", 0x0351}, {"LocationID", 0x100}, {"Transport", "USB"},
                {"Product", "Odd Tablet"},
                {"ReportDescriptor", std::vector<std::uint8_t>{0x06, 0x0D, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0}}}));
        }
        CoreHIDConfig config = ProxyRig::proxyConfig(c.filters);
        config.standalone = c.standalone;
        r.proxy->startCoreHIDProxy(config);
        ASSERT_TRUE(r.advanceUntil([&] { return r.host.settings_.hidVirtualDevicePhase() == Phase::active; }, 30, 0.05))
            << c.name;
        EXPECT_TRUE(r.logged("[CoreHID] Klon adoptiert nach 4.2 s — Proxy aktiv")) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceStatus(), c.status) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceHint(), c.hint) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceHeaderHint(), "HID device active") << c.name;
        EXPECT_EQ(HIDStatusHUD::shared().isVisible(), !c.standalone) << c.name;
        r.advance(8.5, 0.05);
        EXPECT_EQ(HIDStatusHUD::shared().isVisible(), !c.standalone) << c.name;
        r.advance(1.0, 0.05);
        EXPECT_FALSE(HIDStatusHUD::shared().isVisible()) << c.name;
        r.proxy->teardownCoreHID();
        EXPECT_EQ(r.logged("— kein EventTap als Zeuge"), c.standalone) << c.name;
    }
}

// The abort goes on past what is missing (here the virtual pen), hands the pen back to the tap,
// ends the watchdog and stops the proxy with the driver restarted; a second stop only moves the
// generation on.
TEST_F(StepsTest, TheAbortSkipsWhatIsMissingAndEndsTheWatchdog) {
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == Phase::active; }, 30));
    ASSERT_TRUE(proxy.driverWatchdog);
    const pid_t watchdog = *proxy.driverWatchdog;
    rig.host.penFilteringInProxy = true;
    proxy.virtualPenDevice.reset();
    const auto kills = rig.processes.killed().size();
    TaskScope scope;
    const auto abort = scope.spawnNow(proxy.abortCoreHIDProxy("Wacom driver not stable", true));
    ASSERT_TRUE(rig.advanceUntil([&] { return abort.isFinished(); }, 1));
    rig.settle();
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Inactive: Wacom driver not stable; EventTap model active");
    EXPECT_EQ(settings.hidVirtualDeviceHeaderHint(), "HID device off, standard mode");
    EXPECT_FALSE(proxy.driverWatchdog);
    bool ended = false;
    for (const auto& call : rig.processes.runner.calls(test::FakeProcessRunner::Kind::Terminate))
        ended = ended || call.pid == watchdog;
    EXPECT_TRUE(ended);
    EXPECT_FALSE(rig.host.penFilteringInProxy);
    EXPECT_EQ(rig.host.proxiedTabletDeviceID, 0);
    EXPECT_TRUE(rig.host.foreignCleared);
    EXPECT_FALSE(proxy.proxySeizeController);
    EXPECT_FALSE(rig.tablet->isSeized());
    EXPECT_EQ(rig.processes.killed().size(), kills + 1);
    EXPECT_TRUE(rig.logged("[CoreHID] Proxy beendet — Original freigegeben, WacomTabletDriver neu gestartet"));

    const auto generation = proxy.proxyGeneration;
    proxy.stopProxy(true);
    EXPECT_EQ(proxy.proxyGeneration, generation + 1);
    EXPECT_EQ(rig.processes.killed().size(), kills + 1);
}

TEST_F(StepsTest, ARestartedDriverIsGivenANewCloneUpToTheLimit) {
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == Phase::active; }, 30));
    const auto firstPen = proxy.virtualPenDevice;
    rig.driver.terminate();  // comes back under a new pid
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == Phase::connecting; }, 3));
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "Re-attaching virtual device (1/3)…");
    EXPECT_TRUE(rig.logged("[CoreHID] Re-Hotplug #1: WacomTabletDriver neu gestartet (pid 813 → 0)"));
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == Phase::active; }, 30));
    EXPECT_NE(proxy.virtualPenDevice, firstPen);
    EXPECT_TRUE(firstPen->isRetired());
    EXPECT_TRUE(rig.tablet->isSeized());  // the tablet stayed seized throughout

    // Three in a row are allowed; the fourth gives up.
    for (int i = 0; i < 3; ++i) {
        rig.driver.terminate();
        ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() != Phase::active; }, 3));
        ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() != Phase::connecting; }, 30));
    }
    EXPECT_EQ(settings.hidVirtualDevicePhase(), Phase::fallback);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(),
              "Inactive: re-attach limit reached (4 in a row, 4 total); EventTap model active");
}

// The in-a-row count drops back to 0 once the road has run for 60 s after the last re-hotplug
// and ten ticks of this run saw the clone's events at the tap; the total only grows, and a ninth
// re-hotplug of one set-up gives up whatever the count in a row says.
TEST_F(StepsTest, ReattachesAreCountedInARowAndPerSetUp) {
    const auto active = [&] { return settings.hidVirtualDevicePhase() == Phase::active; };
    // Steps of 0.1 s: the health monitor ticks once a second, and a report or two a step make
    // the clone's events.
    constexpr double step = 0.1;
    const auto hover = [&](double seconds) {
        std::vector<platform::PenSample> s(static_cast<std::size_t>(seconds / ProxyRig::reportInterval));
        for (std::size_t i = 0; i < s.size(); ++i) s[i].location = {100.0 + static_cast<double>(i % 800), 500};
        rig.tablet->stop();
        rig.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(std::move(s)));
        rig.tablet->start();
    };
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil(active, 30, step));

    rig.driver.terminate();
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.logged("Re-Hotplug #1"); }, 3, step));
    ASSERT_TRUE(rig.advanceUntil(active, 30, step));
    rig.advance(65, step);
    EXPECT_EQ(proxy.proxyRehotplugAttempts, 1) << "no events at the tap, nothing proves the road";
    hover(20);
    ASSERT_TRUE(rig.advanceUntil([&] { return proxy.proxyRehotplugAttempts == 0; }, 15, step));
    EXPECT_TRUE(rig.logged("[CoreHID] Re-Hotplug-Zähler zurückgesetzt (1 in Folge, 1/8 gesamt) — "));
    EXPECT_TRUE(rig.logged(" s seit Re-Hotplug-Ende (10 Event-Ticks)"));
    EXPECT_EQ(proxy.proxyRehotplugTotal, 1);
    rig.tablet->stop();
    rig.advance(2, step);

    rig.driver.terminate();
    ASSERT_TRUE(rig.advanceUntil([&] { return !active(); }, 3, step));
    ASSERT_TRUE(rig.advanceUntil(active, 30, step));
    EXPECT_EQ(proxy.proxyRehotplugTotal, 2);
    const double end = proxy.lastRehotplugUptime;
    hover(70);
    rig.advance(30, step);
    EXPECT_EQ(proxy.proxyRehotplugAttempts, 1) << "events for 30 s, but not yet 60 s since the re-hotplug";
    ASSERT_TRUE(rig.advanceUntil([&] { return proxy.proxyRehotplugAttempts == 0; }, 40, step));
    EXPECT_GE(rig.time.uptime() - end, 60.0);
    EXPECT_LT(rig.time.uptime() - end, 61.1);
    rig.tablet->stop();
    rig.advance(2, step);

    proxy.proxyRehotplugTotal = 8;
    rig.driver.terminate();
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == Phase::fallback; }, 3, step));
    EXPECT_EQ(settings.hidVirtualDeviceStatus(),
              "Inactive: re-attach limit reached (1 in a row, 9 total); EventTap model active");
}

// Without an event tap the flow check rests and says so once per run; a standalone proxy has no
// tap by design and says nothing.
TEST_F(StepsTest, WithoutAnEventTapTheFlowCheckRests) {
    struct Case {
        const char* name;
        bool tapInstalled;
        bool standalone;
        std::size_t lines;
    } cases[] = {{"no tap", false, false, 1}, {"standalone", true, true, 0}, {"a tap", true, false, 0}};
    for (const auto& c : cases) {
        ProxyRig r;
        r.host.tapInstalled = c.tapInstalled;
        CoreHIDConfig config = ProxyRig::proxyConfig();
        config.standalone = c.standalone;
        r.proxy->startCoreHIDProxy(config);
        ASSERT_TRUE(r.advanceUntil(
            [&] { return r.host.settings_.hidVirtualDevicePhase() == Phase::active; }, 30, 0.1)) << c.name;
        r.advance(5, 0.1);
        EXPECT_EQ(r.capture.count("[CoreHID] Health-Monitor: kein EventTap — Fluss-Check ausgesetzt"), c.lines)
            << c.name;
    }
}

// The first events of the clone at the tap tell the user the pen is ready, but only within 30 s
// of the gate opening; later ones are only noted in the timeline.
TEST_F(StepsTest, PenReadyIsToldOnlySoonAfterTheGate) {
    struct Case {
        const char* name;
        double penAfter;  // s after the clone went live
        const char* hint;
    } cases[] = {{"soon", 5, "Pen ready, HID device active"}, {"late", 35, "Pen connected. Ready in a few seconds…"}};
    for (const auto& c : cases) {
        ProxyRig r;
        r.proxy->startCoreHIDProxy(ProxyRig::proxyConfig());
        ASSERT_TRUE(r.advanceUntil([&] { return r.host.settings_.hidVirtualDevicePhase() == Phase::active; }, 30, 0.1));
        r.advance(c.penAfter, 0.1);
        std::vector<platform::PenSample> s(200);
        for (std::size_t i = 0; i < s.size(); ++i) s[i].location = {100.0 + static_cast<double>(i), 500};
        r.tablet->setSource(std::make_unique<platform::ScriptedPenSource>(std::move(s)));
        r.tablet->start();
        ASSERT_TRUE(r.advanceUntil([&] { return r.logged("erste Tablet-Events am Tap (Stift lebt)"); }, 3)) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceHint(), c.hint) << c.name;
        EXPECT_EQ(r.host.settings_.hidVirtualDeviceStatus(),
                  "Active: pen runs through the virtual HID device (filters in proxy). The pen becomes live a few "
                  "seconds after connecting.")
            << c.name;
        EXPECT_EQ(HIDStatusHUD::shared().isVisible() && HIDStatusHUD::shared().text() == "Pen ready", c.penAfter < 30)
            << c.name;
    }
}

// A stop of the proxy while a re-hotplug settles: no driver restart, no new clone.
TEST_F(StepsTest, AStopDuringTheReattachSettleEndsIt) {
    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    ASSERT_TRUE(rig.advanceUntil([&] { return settings.hidVirtualDevicePhase() == Phase::active; }, 30, 0.1));
    rig.driver.terminate();
    ASSERT_TRUE(rig.advanceUntil([&] { return rig.logged("Re-Hotplug #1"); }, 3));
    const auto kills = rig.processes.killed().size();
    proxy.stopProxy(false);
    rig.advance(5, 0.1);
    EXPECT_TRUE(rig.logged(
        "[CoreHID] Re-Hotplug abgebrochen (Proxy während des Settles beendet) — kein Treiber-Kill, kein Klon"));
    EXPECT_EQ(rig.processes.killed().size(), kills);
    EXPECT_FALSE(proxy.virtualPenDevice);
    EXPECT_FALSE(rig.tablet->isSeized());
}

TEST_F(StepsTest, StatusPublicationRules) {
    CoreHIDProxy::Status s{"Status only", Phase::connecting, std::nullopt, std::nullopt, true, false, std::nullopt};
    proxy.publishHIDStatus(s);
    EXPECT_EQ(settings.hidVirtualDeviceHint(), "Status only");
    EXPECT_EQ(settings.hidVirtualDeviceHeaderHint(), "Status only");
    EXPECT_EQ(HIDStatusHUD::shared().text(), "Status only");
    EXPECT_EQ(HIDStatusHUD::shared().tone(), HIDStatusHUD::Tone::info);

    s = {"x", Phase::connecting, "Please LIFT THE PEN now", std::nullopt, true, false, std::nullopt};
    proxy.publishHIDStatus(s);
    EXPECT_EQ(settings.hidVirtualDeviceHeaderHint(), "Please LIFT THE PEN now");
    EXPECT_EQ(HIDStatusHUD::shared().tone(), HIDStatusHUD::Tone::attention);

    // Quiet: the settings change, the window stays as it is.
    s = {"quiet", Phase::fallback, "hint", "head", false, true, std::nullopt};
    proxy.publishHIDStatus(s);
    EXPECT_EQ(settings.hidVirtualDeviceStatus(), "quiet");
    EXPECT_EQ(HIDStatusHUD::shared().text(), "Please LIFT THE PEN now");

    // An active publication without a duration hides after 2.5 s.
    s = {"a", Phase::active, "Ready", std::nullopt, true, false, std::nullopt};
    proxy.publishHIDStatus(s);
    rig.time.advance(2.4);
    EXPECT_TRUE(HIDStatusHUD::shared().isVisible());
    rig.time.advance(0.1 + HIDStatusHUD::fadeOutSeconds + 0.02);  // the fade ends on a 60 Hz frame
    EXPECT_FALSE(HIDStatusHUD::shared().isVisible());

    // Off empties the hints whatever was passed, and hides the window.
    s = {"off", Phase::off, "hint", "head", true, false, std::nullopt};
    proxy.publishHIDStatus(s);
    EXPECT_EQ(settings.hidVirtualDeviceHint(), "");
    EXPECT_EQ(settings.hidVirtualDeviceHeaderHint(), "");
}

}  // namespace
}  // namespace nw
