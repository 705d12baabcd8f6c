#pragma once
// The virtual-device model's set-up and supervision: the application delegate's operations on
// the proxy, gathered in one object that the delegate owns. From the configuration it probes
// the tablet, derives and creates the clone, seizes the tablet, waits for a stable Wacom driver
// and for the pen to leave, activates the clone and waits for the driver to adopt it, wires the
// report road, watches its health, plugs the clone in again when the driver stops using it,
// and falls back to the event-tap model whenever anything fails, telling the user through the
// status properties of the settings and the status window. It also controls the driver
// processes, installs the termination handlers and tears everything down in order.
//
// Every field and operation belongs to the main thread. Asynchronous steps are main-thread
// tasks that poll with short sleeps on the platform clock; a step that outlives a stop of the
// proxy notices it through `proxyGeneration` and the identity of the seize controller.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hid/AsyncTask.h"
#include "hid/CoreHIDConfig.h"
#include "hid/ProbedDigitizerDevice.h"
#include "hid/TabletDriverControl.h"
#include "hid/VirtualPenDevice.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/hid/HIDDevice.h"
#include "settings/SettingsStore.h"

namespace nw {

class CoreHIDBridgeEventMonitor;
class PenReportFiltering;
class ProxyReportPipeline;
class TabletSeizeController;
namespace platform {
class SignalWatcher;
class Timer;
}  // namespace platform

// What the proxy needs of the application core.
class CoreHIDProxyHost {
public:
    virtual ~CoreHIDProxyHost() = default;
    virtual SettingsStore& settings() = 0;
    virtual PenReportFiltering& filterChain() = 0;
    // The chain's flags for the proxy's start line: pressure mapping, position, pressure and
    // tilt modulation.
    virtual std::array<bool, 4> chainFlags() = 0;
    // Seeds the gate state from the overlay controller (when there is one) and the engine's
    // grid-stroke flag.
    virtual void seedProxyGates() = 0;
    // The coordinator's bookkeeping of the clone.
    virtual void setPenFilteringInProxy(bool on) = 0;
    virtual void setProxyPipeline(std::weak_ptr<ProxyReportPipeline> pipeline) = 0;
    virtual void clearProxiedTabletDeviceID() = 0;
    virtual void clearForeignTabletDeviceIDs() = 0;
    virtual void setProxiedTablet(std::int64_t vendorID, std::int64_t productID) = 0;
    virtual std::int64_t proxiedTabletEventCount() = 0;
    // The overlay controller exists and has an event tap.
    virtual bool eventTapInstalled() = 0;
    // Frames of the program's visible panel, detached-section and preferences windows (screen
    // coordinates), and the height of the primary screen (0 without screens).
    virtual std::vector<platform::Rect> ownWindowFrames() = 0;
    virtual double primaryScreenHeight() = 0;
    // Asks the application to terminate normally (as quitting from the menu does).
    virtual void terminate() = 0;
};

class CoreHIDProxy {
public:
    // The texts of one publication.
    struct Status {
        std::string status;
        HIDVirtualDevicePhase phase = HIDVirtualDevicePhase::off;
        std::optional<std::string> hint;
        std::optional<std::string> headerHint;
        bool isWarning = true;
        bool quiet = false;
        std::optional<double> hudDuration;
    };

    static constexpr std::int64_t wacomVendorID = 0x056A;
    static constexpr const char* driverProcessName = "WacomTabletDriver";
    static constexpr const char* coordinatorProcessName = "TabletDriver";
    // The abort reason of an unplugged tablet.
    static constexpr const char* tabletRemovedReason = "Tablet entfernt";

    CoreHIDProxy(CoreHIDProxyHost& host,
                 platform::hid::HIDRegistry& registry = platform::hid::HIDRegistry::shared());
    ~CoreHIDProxy();
    CoreHIDProxy(const CoreHIDProxy&) = delete;
    CoreHIDProxy& operator=(const CoreHIDProxy&) = delete;

    // ---- set-up ----
    void startCoreHIDProxy(const CoreHIDConfig& config);
    Task<std::shared_ptr<TabletSeizeController>> seizeTablet(ProbedDigitizerDevice original);
    Task<bool> waitForStableTabletDriver(double requiredStability, double timeout);
    Task<void> waitForPenOutOfRange(std::shared_ptr<TabletSeizeController> controller, double quietPeriod,
                                    double timeout);
    Task<bool> activateCloneAndAwaitAdoption(std::shared_ptr<VirtualPenDevice> pen,
                                             std::shared_ptr<TabletSeizeController> controller, CoreHIDConfig config);
    void wireProxyPipeline(const std::shared_ptr<VirtualPenDevice>& pen,
                           const std::shared_ptr<TabletSeizeController>& controller, const CoreHIDConfig& config);
    // Where the clone's reports are written: on a road where the desktop maps the clone over
    // the whole desktop, each point where it lies on it, so the pen lands where the tablet
    // covers (`tablet`; a pen display's pen under the nib). Follows later changes of the screens.
    void placeClonePen(VirtualPenDevice& pen, const TabletDisplayMapping& tablet);
    void startProxyWindowFrameTimer();
    void updateProxyWindowFrames();
    void startBridgeEventMonitor();

    // On a road whose driver is the kernel's the set-up follows the tablets: a Wacom interface
    // plugged in or unplugged (a tablet replugged, its node made anew after a suspend, a second
    // tablet left when the one held goes) starts it again once no set-up runs and no tablet is
    // held, so that the road and its status are those of the tablet there now. With no tablet
    // left the status that told why stays (the removal's, when the proxy held it).
    void followTablets();
    // Where the desktop maps the clone over all of it, a pen display of a report layout the
    // program does not know lands under the nib only while it covers the whole desktop: it is
    // refused otherwise, and looked at again on every change of the screens - taken up once it
    // covers the whole desktop, let go (back to the tablet's own node) once it no longer does.
    void placeabilityMayHaveChanged();

    // ---- status ----
    // Stores the phase in `lastHIDPhase`, then queues the publication on the main queue.
    void queueHIDStatus(Status status);
    void publishHIDStatus(const Status& status);

    // ---- failure and supervision ----
    Task<void> abortCoreHIDProxy(std::string reason, bool restartDriver);
    void startProxyHealthMonitor();
    Task<void> rehotplugVirtualDevice(std::string reason);

    // ---- driver control ----
    // The driver in charge: a driver process by default; the kernel's on the hidraw road.
    void setDriverControl(std::unique_ptr<TabletDriverControl> control) { driverControl_ = std::move(control); }
    TabletDriverControl& driverControl() { return *driverControl_; }
    void restartWacomTabletDriver();
    void kickTabletDriverCoordinator();
    void startDriverRestartWatchdog();
    std::optional<std::int32_t> wacomDriverPID();
    std::optional<double> wacomDriverProcessAge();

    // ---- termination ----
    void installTerminationSignalHandlers();
    void teardownCoreHID();
    void stopProxy(bool restartDriver);

    // ---- developer modes ----
    void runSeizeTest();
    bool startLatencyBaseline();

    // ---- state (main thread) ----
    std::shared_ptr<VirtualPenDevice> virtualPenDevice;
    std::shared_ptr<CoreHIDBridgeEventMonitor> coreHIDBridgeMonitor;
    std::shared_ptr<TabletSeizeController> proxySeizeController;
    std::shared_ptr<ProxyReportPipeline> proxyPipeline;
    platform::ObserverToken proxyScreenObserver;
    platform::ObserverToken clonePlacementObserver;  // while the clone's reports are placed
    std::shared_ptr<platform::Timer> proxyWindowFrameTimer;
    std::optional<pid_t> driverWatchdog;
    std::optional<CoreHIDConfig> proxyConfig;
    std::optional<VirtualPenDevice::CloneIdentity> proxyCloneIdentity;
    std::optional<VirtualPenDevice::WacomCloneSpec> proxyCloneSpec;
    std::int32_t proxyDriverPID = 0;
    TaskHandle proxyHealthTask;
    std::int64_t proxyHealthGeneration = 0;
    int proxyRehotplugAttempts = 0;
    int proxyRehotplugTotal = 0;
    double lastRehotplugUptime = 0;
    double proxyGateOpenUptime = 0;
    std::int64_t proxyGeneration = 0;
    double proxySetupStart = 0;
    bool proxyFirstEventLogged = false;
    std::unique_ptr<platform::SignalWatcher> terminationSignalSources;
    std::shared_ptr<TabletSeizeController> seizeTestController;
    std::shared_ptr<TabletSeizeController> baselineController;
    bool appIsTerminating = false;
    HIDVirtualDevicePhase lastHIDPhase = HIDVirtualDevicePhase::off;
    bool proxyStandalone = false;
    double lastCoordinatorKick = 0;

    // Tests: the set-up task's handle.
    TaskHandle setupTask() const { return setupTask_; }

private:
    Task<void> runSetup(CoreHIDConfig config, std::optional<ProbedDigitizerDevice> original,
                        std::optional<VirtualPenDevice::CloneIdentity> identity, std::shared_ptr<VirtualPenDevice> pen);
    Task<void> healthLoop(std::int64_t generation, std::int64_t startTapCount);
    Task<void> delayedCoordinatorKick();
    void watchTablets(const CoreHIDConfig& config);
    void watchPlaceability();
    bool generationHolds(std::int64_t generation, const std::shared_ptr<TabletSeizeController>& controller) const;
    void clearInputReportHook(const std::shared_ptr<TabletSeizeController>& controller);
    void timeline(const std::string& text);
    double uptime() const;

    CoreHIDProxyHost& host_;
    platform::hid::HIDRegistry& registry_;
    std::unique_ptr<TabletDriverControl> driverControl_ = std::make_unique<DriverProcessControl>();
    TaskHandle setupTask_;
    std::optional<CoreHIDConfig> followedConfig_;  // the configuration the set-up follows tablets with
    int tabletObserver_ = 0;
    bool tabletsChanged_ = false;  // a tablet came or went since the set-up last started
    platform::ObserverToken placeabilityObserver_;
    bool refusedUnplaceable_ = false;  // the last set-up refused a pen display it cannot place
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TaskScope tasks_;  // last: destroyed first, before the fields the tasks use
};

}  // namespace nw
