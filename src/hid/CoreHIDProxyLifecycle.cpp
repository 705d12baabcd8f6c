// Supervision and the end of the virtual-device model: the abort to the event-tap model, the
// health monitor and the re-hotplug, the driver processes, and the termination.
#include <csignal>
#include <unistd.h>

#include "hid/CoreHIDBridgeEventMonitor.h"
#include "hid/CoreHIDProxy.h"
#include "hid/CoreHIDStatusTexts.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/HIDForwardingThread.h"
#include "hid/HIDStatusHUD.h"
#include "hid/LogFormat.h"
#include "hid/PenEntryDiagnostics.h"
#include "hid/ProxyReportPipeline.h"
#include "hid/TabletSeizeController.h"
#include "hid/WacomDriverProcess.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"

namespace nw {

// ---- abort ------------------------------------------------------------------------------------

Task<void> CoreHIDProxy::abortCoreHIDProxy(std::string reason, bool restartDriver) {
    hidLog("[CoreHID] Proxy-Abbruch: " + reason + " — EventTap-Modell wieder aktiv");
    timeline("ABBRUCH: " + reason);
    queueHIDStatus(statusTexts::aborted(reason));
    proxyHealthTask.cancel();
    proxyHealthTask = {};
    if (proxySeizeController) clearInputReportHook(proxySeizeController);
    host_.setPenFilteringInProxy(false);
    host_.clearProxiedTabletDeviceID();
    host_.clearForeignTabletDeviceIDs();
    if (auto pen = virtualPenDevice) co_await pen->retire();
    virtualPenDevice.reset();
    if (driverWatchdog) platform::ProcessRunner::shared().terminate(*driverWatchdog);
    driverWatchdog.reset();
    stopProxy(restartDriver);
}

// ---- health -----------------------------------------------------------------------------------

void CoreHIDProxy::startProxyHealthMonitor() {
    proxyHealthTask.cancel();
    const std::int64_t generation = ++proxyHealthGeneration;
    proxyHealthTask = tasks_.spawn(healthLoop(generation, host_.proxiedTabletEventCount()));
}

Task<void> CoreHIDProxy::healthLoop(std::int64_t healthGeneration, std::int64_t startTapCount) {
    if (co_await isTaskCancelled()) co_return;
    std::int64_t lastReportCount = 0;
    std::int64_t lastTapCount = startTapCount;
    int eventTicks = 0;
    int strikes = 0;
    bool noTapLogged = false;
    double lastTickUptime = uptime();
    for (;;) {
        if (co_await sleepFor(1.0)) co_return;
        if (proxyHealthGeneration != healthGeneration || !proxySeizeController) co_return;
        const double now = uptime();
        const double tickGap = now - lastTickUptime;
        const std::int32_t pid = wacomDriverPID().value_or(0);
        if (pid != proxyDriverPID) {
            co_await rehotplugVirtualDevice("WacomTabletDriver neu gestartet (pid " + std::to_string(proxyDriverPID) +
                                            " → " + std::to_string(pid) + ")");
            co_return;
        }
        // The tap sees the clone's pen only where a driver process makes events of it; the
        // kernel's driver hands the pen to applications itself.
        const bool tapInstalled = proxyConfig && !proxyConfig->standalone && host_.eventTapInstalled() &&
                                  driverControl_->tapSeesClonePen();
        const std::int64_t reports = proxySeizeController->inputReportCount();
        const std::int64_t reportDelta = reports - lastReportCount;
        const std::int64_t tapCount = host_.proxiedTabletEventCount();
        const std::int64_t tapDelta = tapCount - lastTapCount;
        if (tapDelta > 0) ++eventTicks;
        lastReportCount = reports;
        lastTapCount = tapCount;
        if (proxyRehotplugAttempts > 0 && !(tapInstalled && eventTicks < 10) && uptime() - lastRehotplugUptime >= 60) {
            hidLog(logFormat("[CoreHID] Re-Hotplug-Zähler zurückgesetzt (%d in Folge, %d/%d gesamt) — %.0f s seit "
                          "Re-Hotplug-Ende (%s)",
                          proxyRehotplugAttempts, proxyRehotplugTotal, 8, uptime() - lastRehotplugUptime,
                          tapInstalled ? (std::to_string(eventTicks) + " Event-Ticks").c_str()
                                       : "Treiber-PID unverändert"));
            proxyRehotplugAttempts = 0;
        }
        if (!tapInstalled) {
            if (proxyConfig && !proxyConfig->standalone && !noTapLogged) {
                hidLog(driverControl_->tapSeesClonePen()
                           ? "[CoreHID] Health-Monitor: kein EventTap — Fluss-Check ausgesetzt"
                           : "[CoreHID] Health-Monitor: der Kernel-Treiber gibt den Stift selbst aus — Fluss-Check "
                             "über den Tap ausgesetzt, Lebenszeichen über uhid");
                noTapLogged = true;
            }
        } else {
            if (tapCount > startTapCount && !proxyFirstEventLogged) {
                proxyFirstEventLogged = true;
                timeline("erste Tablet-Events am Tap (Stift lebt)");
                if (uptime() - proxyGateOpenUptime < 30 && !proxyStandalone) {
                    host_.settings().setHidVirtualDeviceHint(
                        statusTexts::penReadyHint(!proxyCloneSpec || proxyCloneSpec->layoutKnown));
                    HIDStatusHUD::shared().show(statusTexts::penReadyWindowText, HIDStatusHUD::Tone::success, 2.0);
                }
            }
            const int motion = proxySeizeController ? proxySeizeController->takeMotionSpan() : 0;
            const double sinceGate = uptime() - proxyGateOpenUptime;
            const bool bad = reportDelta >= 100 && tapDelta == 0 && motion >= 200 && sinceGate >= 12 && tickGap <= 1.5;
            if (bad) {
                if (++strikes >= 3) {
                    PenEntryDiagnostics::shared().dumpForHealthMonitor(
                        "Health: Reports ohne Events (" + std::to_string(reportDelta) + "/s, Bewegung " +
                        std::to_string(motion) + ")");
                    co_await rehotplugVirtualDevice("Reports fließen (" + std::to_string(reportDelta) +
                                                    "/s, Bewegung " + std::to_string(motion) +
                                                    " Einheiten), aber keine Tablet-Events am Tap");
                    co_return;
                }
            } else {
                if (strikes > 0 && reportDelta >= 100 && tapDelta == 0)
                    hidLog("[CoreHID] Health: Reports ohne Events, aber " +
                        (sinceGate < 12 ? std::string("Schonfrist nach Schleuse")
                                        : "Stift still (Bewegung " + std::to_string(motion) + ")") +
                        " — kein Ausfall");
                strikes = 0;
            }
        }
        if (co_await isTaskCancelled()) co_return;
        lastTickUptime = uptime();
    }
}

// ---- re-hotplug -------------------------------------------------------------------------------

Task<void> CoreHIDProxy::rehotplugVirtualDevice(std::string reason) {
    proxyHealthTask = {};
    ++proxyHealthGeneration;
    const int n = ++proxyRehotplugAttempts;
    const int total = ++proxyRehotplugTotal;
    if (n > 3 || total > 8 || !proxySeizeController || !proxyConfig || !proxyCloneIdentity) {
        hidLog("[CoreHID] Re-Hotplug-Limit erreicht: " + reason);
        co_await abortCoreHIDProxy("re-attach limit reached (" + std::to_string(n) + " in a row, " +
                                       std::to_string(total) + " total)",
                                   true);
        co_return;
    }
    const std::int64_t generation = proxyGeneration;
    const auto controller = proxySeizeController;
    hidLog(logFormat("[CoreHID] Re-Hotplug #%d: %s", n, reason.c_str()));
    timeline("Re-Hotplug #" + std::to_string(n) + ": " + reason);
    queueHIDStatus(statusTexts::reattaching(n));
    clearInputReportHook(controller);
    if (auto old = virtualPenDevice) co_await old->retire();
    virtualPenDevice.reset();
    host_.clearProxiedTabletDeviceID();
    (void)co_await sleepFor(0.7);
    if (!generationHolds(generation, controller)) {
        hidLog("[CoreHID] Re-Hotplug abgebrochen (Proxy während des Settles beendet) — kein Treiber-Kill, kein Klon");
        co_return;
    }
    restartWacomTabletDriver();
    const bool stable = co_await waitForStableTabletDriver(3, 70);
    if (!generationHolds(generation, controller)) {
        hidLog("[CoreHID] Re-Hotplug abgebrochen (Proxy während der Treiber-Wartezeit beendet) — Klon wird nicht aktiviert");
        co_return;
    }
    if (!stable) {
        co_await abortCoreHIDProxy("Wacom driver not stable after re-attach", true);
        co_return;
    }
    const CoreHIDConfig config = *proxyConfig;
    auto pen = VirtualPenDevice::make(config.profile, proxyCloneIdentity, proxyCloneSpec, registry_);
    if (!pen) {
        co_await abortCoreHIDProxy("virtual device could not be re-created", true);
        co_return;
    }
    virtualPenDevice = pen;
    const bool adopted = co_await activateCloneAndAwaitAdoption(pen, controller, config);
    if (!generationHolds(generation, controller)) {
        hidLog("[CoreHID] Re-Hotplug abgebrochen (Proxy während der Adoption beendet) — Klon wird zurückgezogen");
        co_await pen->retire();
        if (virtualPenDevice == pen) virtualPenDevice.reset();
        co_return;
    }
    if (!adopted) {
        co_await abortCoreHIDProxy("re-attach: the Wacom driver did not adopt the virtual device", true);
        co_return;
    }
    lastRehotplugUptime = uptime();
    proxyFirstEventLogged = false;
    startProxyHealthMonitor();
}

// ---- driver control ---------------------------------------------------------------------------

std::optional<std::int32_t> CoreHIDProxy::wacomDriverPID() { return driverControl_->driverID(virtualPenDevice.get()); }

std::optional<double> CoreHIDProxy::wacomDriverProcessAge() { return driverControl_->driverAge(); }

namespace {
std::vector<std::string> pkillArguments(const char* name) {
    auto arguments = ownProcessesOnly();
    arguments.insert(arguments.end(), {"-x", name});
    return arguments;
}
}  // namespace

void CoreHIDProxy::restartWacomTabletDriver() {
    if (!driverControl_->isSupervised()) return;  // the kernel's driver needs no restart
    const auto result = platform::ProcessRunner::shared().run("/usr/bin/pkill", pkillArguments(driverProcessName), false);
    if (result.started) {
        hidLog(logFormat("[CoreHID] WacomTabletDriver SIGTERM (rc=%d)", result.exitCode));
        timeline("WacomTabletDriver SIGTERM");
    } else {
        hidLog("[CoreHID] pkill fehlgeschlagen: " + result.error);
    }
    if (appIsTerminating) {
        startDriverRestartWatchdog();
        return;
    }
    tasks_.spawn(delayedCoordinatorKick());
}

Task<void> CoreHIDProxy::delayedCoordinatorKick() {
    (void)co_await sleepFor(12);
    kickTabletDriverCoordinator();
}

void CoreHIDProxy::kickTabletDriverCoordinator() {
    if (!driverControl_->isSupervised()) return;
    if (wacomDriverPID()) return;
    const double now = uptime();
    const double since = now - lastCoordinatorKick;
    if (since > 90) {
        lastCoordinatorKick = now;
        hidLog("[CoreHID] WacomTabletDriver fehlt — Koordinator TabletDriver wird neu gestartet (launchd KeepAlive)");
        const auto result =
            platform::ProcessRunner::shared().run("/usr/bin/pkill", pkillArguments(coordinatorProcessName), false);
        if (!result.started) hidLog("[CoreHID] pkill TabletDriver fehlgeschlagen: " + result.error);
    } else {
        hidLog(logFormat("[CoreHID] WacomTabletDriver fehlt — Koordinator-Kick vor %.0f s, warte", since));
    }
}

void CoreHIDProxy::startDriverRestartWatchdog() {
    if (!driverControl_->isSupervised()) return;  // nothing to bring back after the program
    auto& runner = platform::ProcessRunner::shared();
    if (driverWatchdog) runner.terminate(*driverWatchdog);
    const std::string pid = std::to_string(platform::ProcessInfo::processIdentifier());
    const std::string user = std::to_string(::getuid());
    // Built from two numbers of this process only; nothing from outside reaches the shell.
    const std::string script = "while kill -0 " + pid +
                               " 2>/dev/null; do sleep 1; done; for i in $(seq 1 12); do /usr/bin/pgrep -U " + user +
                               " -x WacomTabletDriver >/dev/null && exit 0; sleep 1; done; /usr/bin/pkill -U " + user +
                               " -x TabletDriver";
    const auto spawned = runner.spawnDetached("/bin/sh", {"-c", script});
    if (spawned.started()) {
        driverWatchdog = spawned.pid;
        hidLog(logFormat("[CoreHID] Treiber-Neustart-Watchdog gestartet (pid %d)", static_cast<int>(spawned.pid)));
    } else {
        hidLog("[CoreHID] Watchdog-Start fehlgeschlagen: " + spawned.error);
    }
}

// ---- termination ------------------------------------------------------------------------------

void CoreHIDProxy::installTerminationSignalHandlers() {
    if (terminationSignalSources) return;
    terminationSignalSources = std::make_unique<platform::SignalWatcher>(
        [this, alive = std::weak_ptr<bool>(alive_)](int signal) {
            const auto a = alive.lock();
            if (!a || !*a) return;
            hidLog(logFormat("[CoreHID] signal %d — geordnetes Terminate", signal));
            host_.terminate();
        },
        std::vector<int>{SIGTERM, SIGINT});
}

void CoreHIDProxy::teardownCoreHID() {
    if (coreHIDBridgeMonitor) coreHIDBridgeMonitor->stop();
    coreHIDBridgeMonitor.reset();
    if (baselineController) baselineController->release();
    baselineController.reset();
    if (auto pen = virtualPenDevice) {
        // A clone retires at once; a generic pen lifts the pen first and gets at most 0.5 s.
        const TaskHandle retire = tasks_.spawnNow([](std::shared_ptr<VirtualPenDevice> p) -> Task<void> {
            co_await p->retire();
        }(pen));
        if (!retire.isFinished() && !platform::RunLoop::runUntil([&] { return retire.isFinished(); }, 0.5))
            hidLog("[CoreHID] teardown timeout — Out-of-Range evtl. nicht gesendet");
    }
    virtualPenDevice.reset();
    stopProxy(true);
}

void CoreHIDProxy::stopProxy(bool restartDriver) {
    proxyHealthTask.cancel();
    proxyHealthTask = {};
    proxyCloneSpec.reset();
    ++proxyGeneration;
    if (!proxySeizeController) return;
    const auto controller = proxySeizeController;
    HIDForwardingThread::perform([&] { controller->onInputReport = nullptr; });
    HIDForwardingThread::perform([&] { controller->onDeviceRemoved = nullptr; });
    controller->release();
    proxySeizeController.reset();
    host_.setPenFilteringInProxy(false);
    proxyScreenObserver.reset();
    clonePlacementObserver.reset();
    if (proxyWindowFrameTimer) proxyWindowFrameTimer->invalidate();
    proxyWindowFrameTimer.reset();
    if (proxyPipeline) {
        const auto s = proxyPipeline->stats();
        const auto calibration = proxyPipeline->calibration();
        hidLog(logFormat("[ProxyPipeline] Ende: filtered=%lld passthrough=%lld strokes=%lld resets=%lld undecodable=%lld "
                      "bypassed=%lld calib=%d(n=%lld)",
                      static_cast<long long>(s.filtered), static_cast<long long>(s.passthrough),
                      static_cast<long long>(s.strokes), static_cast<long long>(s.resets),
                      static_cast<long long>(s.undecodable), static_cast<long long>(s.bypassedStrokes),
                      proxyPipeline->calibrationApplied() ? 1 : 0, static_cast<long long>(calibration.sampleCount)));
        proxyPipeline.reset();
        host_.setProxyPipeline({});
    }
    host_.clearProxiedTabletDeviceID();
    host_.clearForeignTabletDeviceIDs();
    if (restartDriver && driverControl_->isSupervised()) {
        restartWacomTabletDriver();
        hidLog("[CoreHID] Proxy beendet — Original freigegeben, WacomTabletDriver neu gestartet");
    } else {
        hidLog("[CoreHID] Proxy beendet — Original freigegeben");
    }
    // A tablet plugged in while the proxy held another (its node made anew) is taken up now.
    platform::MainQueue::async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto a = alive.lock(); a && *a) followTablets();
    });
}

}  // namespace nw
