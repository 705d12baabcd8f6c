// The two diagnostic modes that read the Wacom tablet directly, on the simulated tablet: the seize
// test (holds the pen interface exclusively, or shared when someone else holds it) and the latency
// baseline (reads the tablet beside the driver and logs how long its events take).
#include <gtest/gtest.h>

#include "hid/CoreHIDBridgeEventMonitor.h"
#include "hid/CoreHIDProxy.h"
#include "hid/TabletSeizeController.h"
#include "hid/support/ProxyRig.h"
#include "platform/UserDefaults.h"
#include "platform/hid/HIDAccess.h"
#include "platform/input/EventSystem.h"

namespace nw {
namespace {

using test::ProxyRig;
using namespace platform::hid;

// Where the baseline looks for its tablet: one product at one USB port.
constexpr std::int64_t baselineLocation = 0x02142000;

std::shared_ptr<SimulatedWacomPenInterface> attachBaselineTablet(ProxyRig& rig) {
    SimulatedWacomPenInterface::Identity id;
    id.locationID = baselineLocation;
    auto tablet = SimulatedWacomPenInterface::make(id, platform::Rect(0, 0, 1920, 1080));
    rig.registry.attach(tablet);
    return tablet;
}

// A tablet in range over the surface: one report now.
void penReport(ProxyRig& rig, SimulatedWacomPenInterface& tablet) {
    platform::PenSample s;
    s.location = {500, 400};
    tablet.send(s);
    rig.settle();
}

struct DeveloperModesTest : ::testing::Test {
    ProxyRig rig;
    CoreHIDProxy& proxy = *rig.proxy;

};

TEST(DeveloperModes, SeizeTestHoldsThePenInterface) {
    enum class Other { none, shared, exclusive };  // another client of the pen interface
    struct Case {
        const char* name;
        AccessStatus access;
        bool grantOnRequest;
        bool tablet;
        Other other;
        bool stored;
        bool exclusive;  // the test's own hold
    } cases[] = {
        {"exclusive", AccessStatus::granted, false, true, Other::none, true, true},
        {"read by another: shared", AccessStatus::granted, false, true, Other::shared, true, false},
        {"held by another: nothing", AccessStatus::granted, false, true, Other::exclusive, false, false},
        {"permission granted on request", AccessStatus::unknown, true, true, Other::none, true, true},
        {"permission refused", AccessStatus::denied, false, true, Other::none, false, false},
        {"no tablet", AccessStatus::granted, false, false, Other::none, false, false},
    };
    for (const auto& c : cases) {
        ProxyRig r;
        if (!c.tablet) r.registry.detach(r.tablet);
        if (c.other != Other::none) {
            ASSERT_EQ(r.tablet->open(c.other == Other::exclusive ? OpenOptions::seize : OpenOptions::none),
                      kIOReturnSuccess)
                << c.name;
        }
        HIDAccess::setSimulatedStatus(c.access, c.grantOnRequest);
        r.proxy->runSeizeTest();
        r.settle();

        const auto& controller = r.proxy->seizeTestController;
        ASSERT_EQ(controller != nullptr, c.stored) << c.name;
        EXPECT_EQ(r.tablet->isSeized(), c.exclusive || c.other == Other::exclusive) << c.name;
        if (!controller) continue;
        EXPECT_TRUE(controller->elementDump) << c.name;
        // The pen's reports reach the test's controller on the forwarding thread.
        const auto before = controller->inputReportCount();
        penReport(r, *r.tablet);
        EXPECT_EQ(controller->inputReportCount(), before + 1) << c.name;
        EXPECT_TRUE(r.logged("[TabletSeizeController] input #1 reportID=16 len=27")) << c.name;
        // An exclusive hold keeps everyone else out, a shared one lets others read beside it.
        EXPECT_EQ(r.tablet->open(OpenOptions::none) == kIOReturnSuccess, !c.exclusive) << c.name;
    }
}

TEST_F(DeveloperModesTest, LatencyBaselineReadsBesideTheDriverAndLogsTheLatency) {
    auto tablet = attachBaselineTablet(rig);
    platform::UserDefaults::standard().setBool(kCoreHIDLatencyBaselineKey, true);
    EXPECT_TRUE(proxy.startLatencyBaseline());
    rig.settle();

    ASSERT_TRUE(proxy.baselineController);
    ASSERT_TRUE(proxy.coreHIDBridgeMonitor);
    EXPECT_FALSE(tablet->isSeized());         // shared: the driver stays in charge of the tablet
    EXPECT_FALSE(rig.tablet->isSeized());     // the other tablet is not the one asked for
    EXPECT_TRUE(rig.logged("[CoreHID-Monitor] aktiv (global=ja local=ja)"));
    EXPECT_TRUE(rig.logged("[Lat-Baseline] aktiv — Original shared mitgelesen, Treiber bleibt Owner; jetzt zeichnen"));
    EXPECT_EQ(proxy.coreHIDBridgeMonitor->movementCount(), 0);

    // The tablet reports, and 2 ms later the driver's event of it reaches the system.
    penReport(rig, *tablet);
    const double reported = proxy.baselineController->lastReportUptime();
    EXPECT_DOUBLE_EQ(reported, rig.time.uptime());
    rig.time.advance(0.002);
    auto dragged = platform::Event::mouseEvent(platform::EventType::LeftMouseDragged, {500, 400},
                                               platform::MouseButton::Left);
    ASSERT_TRUE(dragged);
    platform::EventSystem::shared().post(*dragged);
    rig.settle();
    EXPECT_TRUE(rig.logged("[Lat] 2.00 ms"));

    // The set-up stops here: nothing is seized or cloned.
    EXPECT_FALSE(proxy.proxySeizeController);
    EXPECT_FALSE(proxy.virtualPenDevice);

    // The tear-down lets go of the reader and the monitor.
    proxy.teardownCoreHID();
    EXPECT_FALSE(proxy.baselineController);
    EXPECT_FALSE(proxy.coreHIDBridgeMonitor);
    EXPECT_EQ(tablet->open(OpenOptions::seize), kIOReturnSuccess);  // nobody holds it any more
    tablet->close(OpenOptions::seize);
}

TEST(DeveloperModes, LatencyBaselineFailuresAreLoggedAndStillEndTheSetUp) {
    struct Case {
        const char* name;
        bool switchOn;
        AccessStatus access;
        bool baselineTablet;
        bool answer;
        const char* line;
    } cases[] = {
        {"switch off", false, AccessStatus::granted, true, false, nullptr},
        {"permission refused", true, AccessStatus::denied, true, true, "[Lat-Baseline] Input-Monitoring fehlt"},
        {"no tablet at the port", true, AccessStatus::granted, false, true,
         "[Lat-Baseline] Shared-Open fehlgeschlagen: [TabletSeizeController] Open ok, aber 0 Geräte gematcht"},
    };
    for (const auto& c : cases) {
        ProxyRig r;
        if (c.baselineTablet) attachBaselineTablet(r);
        HIDAccess::setSimulatedStatus(c.access, false);
        platform::UserDefaults::standard().setBool(kCoreHIDLatencyBaselineKey, c.switchOn);
        EXPECT_EQ(r.proxy->startLatencyBaseline(), c.answer) << c.name;
        r.settle();
        EXPECT_FALSE(r.proxy->baselineController) << c.name;
        EXPECT_FALSE(r.proxy->coreHIDBridgeMonitor) << c.name;
        if (c.line) {
            EXPECT_TRUE(r.logged(c.line)) << c.name;
        }
        EXPECT_FALSE(r.logged("[Lat-Baseline] aktiv")) << c.name;
    }
}

TEST_F(DeveloperModesTest, LatencyBaselineTakesThePlaceOfTheProxy) {
    attachBaselineTablet(rig);
    platform::UserDefaults::standard().setBool(kCoreHIDLatencyBaselineKey, true);
    // Wanted but not enabled: the set-up does nothing, the baseline never starts.
    auto off = ProxyRig::proxyConfig();
    off.enabled = false;
    proxy.startCoreHIDProxy(off);
    rig.advance(1);
    EXPECT_FALSE(proxy.baselineController);

    proxy.startCoreHIDProxy(ProxyRig::proxyConfig());
    rig.advance(10);
    EXPECT_TRUE(proxy.baselineController);
    EXPECT_FALSE(proxy.proxySeizeController);
    EXPECT_FALSE(rig.tablet->isSeized());
    EXPECT_TRUE(rig.registry.virtualDevices().empty());
    EXPECT_EQ(rig.host.settings_.hidVirtualDevicePhase(), HIDVirtualDevicePhase::off);
}

}  // namespace
}  // namespace nw
