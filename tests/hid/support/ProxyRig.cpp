/*
 * Builds the rig, moves its manual clock and collects what the program logs. Each step of time is
 * followed by settle(), which lets the threads and the main queue finish, so results depend on the
 * clock and not on thread timing.
 */
#include "hid/support/ProxyRig.h"

#include "hid/HIDDiagnosticsLog.h"
#include "hid/HIDForwardingThread.h"
#include "hid/HIDStatusHUD.h"
#include "platform/UserDefaults.h"
#include "platform/hid/HIDAccess.h"
#include "platform/ui/Screen.h"

namespace nw::test {

RigHost::RigHost() : settings_(&platform::UserDefaults::standard()) {
    SmoothingSlotConfiguration c;
    c.positionSlots = {{FilterAlgorithmID::oneEuro, 0.5, true}};
    c.pressureSlot = SlotAssignment{FilterAlgorithmID::pressureBuffer, 0.5, true};
    chain.apply(c);
}

ProxyRig::ProxyRig() {
    // An earlier test may have left the simulated status denied.
    platform::hid::HIDAccess::setSimulatedStatus(platform::hid::AccessStatus::granted);
    platform::FakeScreens::install({platform::FakeScreen{platform::Rect(0, 0, 1920, 1080),
                                                         platform::Rect(0, 0, 1920, 1055), 1, "Built-in", 1.0}});
    HIDDiagnosticsLog::shared().flushAndWait();
    capture.clear();
    platform::hid::SimulatedWacomPenInterface::Identity id;
    id.locationID = 0x14100000;
    tablet = platform::hid::SimulatedWacomPenInterface::make(id, platform::Rect(0, 0, 1920, 1080));
    // 1 / 0.005 = 200 reports a second, so a default step of advance() spans one report interval.
    tablet->setReportRate(1.0 / reportInterval);
    registry.attach(tablet);
    monitor = events.addGlobalMonitor(platform::kAllEventsMask, [this](const platform::Event& e) {
        delivered.push_back(e);
        // Events carrying a tablet device ID feed the count that the host reports to the proxy.
        if (e.integerValue(platform::EventField::TabletDeviceID) != 0) ++host.tapCount;
    });
    driver.launch();
    time.advance(20);  // a driver that has been running for a while
    proxy = std::make_unique<CoreHIDProxy>(host, registry);
}

// The tablet stops first so that no new report reaches a proxy being destroyed. The monitor goes
// next because it captures the rig, and the queue is drained while the members that queued work
// may use still exist.
ProxyRig::~ProxyRig() {
    tablet->stop();
    proxy.reset();
    events.removeMonitor(monitor);
    HIDStatusHUD::shared().hide();
    platform::MainQueue::drain();
    platform::FakeScreens::uninstall();
}

CoreHIDConfig ProxyRig::proxyConfig(bool filters) {
    CoreHIDConfig c;
    c.enabled = true;
    c.profile = VirtualPenProfile::cintiqPro24Clone;
    c.proxy = true;
    c.filters = filters;
    c.source = "pref";
    return c;
}

void ProxyRig::settle() {
    // Work passes from the forwarding thread to the virtual pen to the main queue, and a
    // main-queue job can start more of it, so one pass might not be enough.
    for (int round = 0; round < 3; ++round) {
        HIDForwardingThread::perform([] {});
        if (proxy && proxy->virtualPenDevice) proxy->virtualPenDevice->waitUntilForwarded();
        platform::MainQueue::drain();
    }
    HIDDiagnosticsLog::shared().flushAndWait();
    const auto records = capture.records();
    // The size of lines_ marks the first record without a time. Clearing the capture later would
    // make new lines be skipped. A line gets the time of the settle that finds it.
    for (std::size_t i = lines_.size(); i < records.size(); ++i) lines_.emplace_back(time.uptime(), records[i].message);
}

void ProxyRig::advance(double seconds, double step) {
    // Rounding absorbs floating-point error in the quotient; 0.012 s at the default step makes 2
    // steps, so 10 ms pass.
    const int steps = static_cast<int>(std::lround(seconds / step));
    for (int i = 0; i < steps; ++i) {
        time.advance(step);
        settle();
    }
}

bool ProxyRig::advanceUntil(const std::function<bool()>& done, double limit, double step) {
    // A condition that already holds returns true without moving the clock.
    settle();
    for (double t = 0; t < limit && !done(); t += step) {
        time.advance(step);
        settle();
    }
    return done();
}

bool ProxyRig::logged(const std::string& text) {
    settle();
    return capture.contains(text);
}

// Exact to one step of the clock, since lines are stamped when settling.
std::optional<double> ProxyRig::whenLogged(const std::string& text) {
    settle();
    for (const auto& [t, line] : lines_)
        if (line.find(text) != std::string::npos) return t;
    return std::nullopt;
}

}  // namespace nw::test
