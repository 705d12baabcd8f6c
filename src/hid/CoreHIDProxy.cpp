// Set-up of the virtual-device model: the start, the seize, the waits, the adoption and the
// wiring of the report road.
#include "hid/CoreHIDProxy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "engine/ProxyGateState.h"
#include "hid/CoreHIDBridgeEventMonitor.h"
#include "hid/CoreHIDStatusTexts.h"
#include "hid/HIDDescriptorSummary.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/HIDForwardingThread.h"
#include "hid/HIDStatusHUD.h"
#include "hid/LogFormat.h"
#include "hid/PenEntryDiagnostics.h"
#include "hid/PenReportStream.h"
#include "hid/ProxyReportPipeline.h"
#include "hid/TabletSeizeController.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/hid/HIDAccess.h"
#include "platform/input/InputBackendSelection.h"
#include "platform/ui/Screen.h"

namespace nw {

namespace {

// An absent text matches no word, not even an empty one. The casts to unsigned char are needed
// because std::tolower is undefined for negative char values.
bool equalsIgnoringCase(const std::optional<std::string>& text, std::string_view word) {
    if (!text || text->size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>((*text)[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// The score of a probed interface's descriptor; the smallest integer when it has none or it
// does not parse (then `failure` says why).
int scoreOf(const ProbedDigitizerDevice& device, std::string& failure) {
    // INT_MIN lets a missing or unreadable descriptor fall under the caller's score threshold
    // without a branch of its own. `failure` stays empty when there is no descriptor, so the
    // caller may read the descriptor's size whenever `failure` holds text.
    if (!device.reportDescriptor) return INT_MIN;
    const auto summary = HIDDescriptorSummary::parse(*device.reportDescriptor, &failure);
    return summary ? summary->penInterfaceScore() : INT_MIN;
}
}  // namespace

CoreHIDProxy::CoreHIDProxy(CoreHIDProxyHost& host, platform::hid::HIDRegistry& registry)
    : host_(host), registry_(registry) {}

CoreHIDProxy::~CoreHIDProxy() {
    *alive_ = false;
    // Comes after the alive flag is cleared: blocks still waiting on the main queue test that flag
    // before they touch this object.
    if (tabletObserver_) registry_.removeDeviceObserver(tabletObserver_);
    if (proxySeizeController) clearInputReportHook(proxySeizeController);
}

double CoreHIDProxy::uptime() const { return platform::ProcessInfo::systemUptime(); }

// Times count from proxySetupStart, which startCoreHIDProxy sets anew for every set-up that gets
// past its early returns, so the lines of a repeated set-up begin near zero again.
void CoreHIDProxy::timeline(const std::string& text) {
    hidLog(logFormat("[CoreHID-Timeline] +%6.2f s  %s", uptime() - proxySetupStart, text.c_str()));
}

// Tells a set-up that resumes after a wait whether its proxy is still the current one. Both the
// number and the controller must match: the proxy may have been stopped, or stopped and replaced,
// while the coroutine was suspended.
bool CoreHIDProxy::generationHolds(std::int64_t generation,
                                   const std::shared_ptr<TabletSeizeController>& controller) const {
    return proxyGeneration == generation && proxySeizeController && proxySeizeController == controller;
}

// The hook is changed on the forwarding thread, as in wireProxyPipeline, instead of being
// overwritten from the caller's thread. The lambda captures by reference and so relies on perform
// having run it before it returns.
void CoreHIDProxy::clearInputReportHook(const std::shared_ptr<TabletSeizeController>& controller) {
    HIDForwardingThread::perform([&] { controller->onInputReport = nullptr; });
}

// ---- start ------------------------------------------------------------------------------------

void CoreHIDProxy::startCoreHIDProxy(const CoreHIDConfig& config) {
    if (!config.enabled) return;
    // Begins before the probe, so a set-up that ends early because no tablet is there still hears
    // of one plugged in later.
    if (config.proxy && !driverControl_->isSupervised()) watchTablets(config);
    // The probe below sees the present devices itself, so earlier changes are settled. One that
    // arrives from here on sets the flag again and is taken up when the set-up ends.
    tabletsChanged_ = false;
    hidLog(describeCoreHIDConfig(config));
    proxyStandalone = config.standalone;
    // The latency measurement takes the place of the whole set-up: with its switch on, no clone is
    // made and no tablet is seized, even when the measurement itself could not start.
    if (startLatencyBaseline()) return;
    proxySetupStart = uptime();
    proxyFirstEventLogged = false;
    proxyRehotplugAttempts = 0;
    proxyRehotplugTotal = 0;

    std::optional<ProbedDigitizerDevice> original;
    std::optional<VirtualPenDevice::CloneIdentity> identity;
    std::optional<VirtualPenDevice::WacomCloneSpec> spec;
    // Forgets a refusal by an earlier start; the placement check below sets it again if it still
    // applies.
    refusedUnplaceable_ = false;
    if (config.proxy) {
        // Without the proxy no probe is made: original, identity and spec stay empty, and the
        // virtual pen is built from the profile alone.
        const auto probed = TabletSeizeController::probeDevices({DigitizerDeviceID(wacomVendorID)}, registry_);
        std::vector<std::pair<const ProbedDigitizerDevice*, int>> pens;
        bool offUSB = false;
        std::optional<std::string> offUSBTransport;  // the first such interface's bus
        for (const auto& p : probed) {
            std::string failure;
            const int score = scoreOf(p, failure);
            hidLog(logFormat("[CoreHID] Wacom-Interface: %s transport=%s score=%d", p.description().c_str(),
                          p.transport.value_or("?").c_str(), score));
            if (!failure.empty())
                hidLog(logFormat("[CoreHID] Report-Descriptor von %s (%zu Bytes) nicht lesbar: %s — Interface übergangen",
                              p.description().c_str(), p.reportDescriptor->size(), failure.c_str()));
            // Drops interfaces that do not score as a pen, among them those with INT_MIN. A score
            // of 4 passes, 3 does not.
            if (score <= 3) continue;
            // Only a pen interface on USB can become the original. One on another bus is
            // remembered for the status text, so the user learns that the bus is the obstacle and
            // not a missing tablet.
            if (equalsIgnoringCase(p.transport, "USB"))
                pens.emplace_back(&p, score);
            else if (!std::exchange(offUSB, true))
                offUSBTransport = p.transport;
        }
        if (pens.empty()) {
            const auto input = platform::installedInputBackend();
            // The input backend explains the situation only if the probe found nothing at all;
            // with any interface present, the bus or the missing pen interface is the better
            // reason.
            const bool evdevRoad = probed.empty() && input.name == "evdev";
            const bool simulatedRoad = probed.empty() && input.name == "simulated";
            // The cases run from the most specific reason to the most general: the backend, then
            // no tablet, then a pen on another bus, then interfaces of which none is a usable pen.
            queueHIDStatus(evdevRoad         ? statusTexts::evdevRoad(input.refusal)
                           : simulatedRoad  ? statusTexts::simulatedRoad(input.refusal)
                           : probed.empty() ? statusTexts::noTabletFound()
                                          : offUSB ? statusTexts::notOnUSB(offUSBTransport)
                                                   : statusTexts::noPenInterface(static_cast<int>(probed.size())));
            hidLog(logFormat("[CoreHID] Proxy nicht gestartet: kein USB-Wacom-Pen-Interface (%d Interfaces geprobt) — "
                          "EventTap-Modell bleibt aktiv, Treiber unangetastet",
                          static_cast<int>(probed.size())));
            return;
        }
        // Highest score; the probe is sorted by location, so the first of equals has the lowest.
        const auto chosen = std::max_element(pens.begin(), pens.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        });
        // Copied, because the chosen entry points into `probed`, which ends with this block, while
        // the original is handed on to runSetup.
        original = *chosen->first;
        if (pens.size() >= 2)
            hidLog(logFormat("[CoreHID] WARNUNG: %d Wacom-Pen-Interfaces gefunden — nehme %s (loc=0x%llx); ein zweites "
                          "baugleiches Tablet wird im Tap nicht vom Klon unterschieden",
                          static_cast<int>(pens.size()), platform::Log::quoted(original->product.value_or("?")).c_str(),
                          static_cast<long long>(original->locationID)));
        // The clone gets a location of its own, derived from the original's low 32 bits:
        // 0x02142000 becomes 0x02142100. The sum is formed in 64 bits, so 0xFFFFFFFF gives
        // 0x1000000FF and does not wrap to a small number. A tablet without a serial number gets
        // the fixed text.
        identity = VirtualPenDevice::CloneIdentity{
            (static_cast<std::uint64_t>(original->locationID) & 0xFFFFFFFFu) + 0x100,
            original->serialNumber.value_or("NIBWISE0000")};
        spec = VirtualPenDevice::cloneSpec(*original, *identity);
        // Ends before anything is created or seized, so the tablet keeps working as it did.
        if (!spec) {
            queueHIDStatus(statusTexts::noClone(original->product));
            return;
        }
        // The host and the report pipeline both learn the tablet's ids here, ahead of the seize
        // and of the first report.
        host_.setProxiedTablet(original->vendorID, original->productID);
        ProxyReportPipeline::setProxiedTablet(static_cast<std::uint16_t>(original->vendorID),
                                              static_cast<std::uint16_t>(original->productID));
        hidLog(logFormat("[CoreHID] Original: %s → Klon loc=0x%llx serial=%s, Descriptor %d B, Filter-Layout %s",
                      original->description().c_str(), static_cast<unsigned long long>(identity->locationID),
                      platform::Log::quoted(identity->serialNumber).c_str(), static_cast<int>(spec->descriptor.size()),
                      spec->layoutKnown ? "bekannt" : "UNBEKANNT → Passthrough, Tap filtert weiter"));
        // Where the desktop maps the clone's pen over all of it (no virtual pen of our own to
        // place it), only reports of a known layout can be moved onto a pen display's screen;
        // any other would land the pen far from the nib, so the road is refused while the
        // tablet does not cover the whole desktop (looked at again when the screens change).
        if (config.proxy && driverControl_->mapsCloneOverDesktop() && !spec->layoutKnown) {
            // Watches the screens even if the tablet covers the whole desktop now: a later change
            // can make a running clone unplaceable as well as make a refused one placeable.
            watchPlaceability();
            if (!ProxyReportPipeline::tabletCoversWholeDesktop()) {
                const std::string product = original->product.value_or("the tablet");
                hidLog("[CoreHID] Klon nicht platzierbar: " + platform::Log::quoted(product) +
                       " ist ein Stiftdisplay mit unbekanntem Report-Layout und /dev/uinput fehlt — Tablet wird nicht "
                       "übernommen, bis es den ganzen Desktop deckt");
                queueHIDStatus(statusTexts::cannotPlace(product));
                // Marks the refusal as one that a change of the screens can lift;
                // placeabilityMayHaveChanged starts the set-up again on this flag.
                refusedUnplaceable_ = true;
                return;
            }
        }
    }
    // Stays empty without the proxy. Later checks treat an empty spec like a known layout.
    proxyCloneSpec = spec;
    if (config.proxy) timeline("Probe fertig, Klon wird erzeugt");
    if (config.proxy && !registry_.virtualDevicesAllowed())
        hidLog("[CoreHID] Kein Klon möglich: virtuelle HID-Geräte nicht erlaubt (/dev/uhid fehlt oder ist nicht "
               "freigegeben) — Tablet wird nicht übernommen, EventTap-Modell bleibt aktiv");
    // The clone is created before the tablet is seized and the driver restarted. If creation
    // fails, the set-up ends here with the tablet untouched.
    auto pen = VirtualPenDevice::make(config.profile, identity, spec, registry_);
    if (!pen) {
        hidLog(logFormat("[CoreHID] VirtualPenDevice init failed (profile %s) — entitlement missing or device creation "
                      "error",
                      virtualPenProfileName(config.profile)));
        if (config.proxy) queueHIDStatus(statusTexts::penNotCreated());
        return;
    }
    hidLog(std::string("[CoreHID] VirtualPenDevice profile=") + virtualPenProfileName(config.profile));
    virtualPenDevice = pen;
    installTerminationSignalHandlers();
    // The lambda captures nothing and takes what it needs as parameters. A coroutine keeps its
    // parameters in its own frame, whereas captures would die with the temporary lambda at the
    // first suspension.
    setupTask_ = tasks_.spawn([](CoreHIDProxy& self, Task<void> setup, std::weak_ptr<bool> alive) -> Task<void> {
        co_await std::move(setup);
        // Whatever its end, a tablet plugged in meanwhile is taken up once the set-up is over.
        platform::MainQueue::async([&self, alive] {
            // Runs from the main queue and not directly in the task, because followTablets gives
            // up as long as setupTask_ is unfinished, which it still is inside its own body.
            if (const auto a = alive.lock(); a && *a) self.followTablets();
        });
    }(*this, runSetup(config, original, identity, pen), alive_));
}

// Each call replaces the configuration used for later restarts, but the observer is installed
// once; a second one would report every change twice.
void CoreHIDProxy::watchTablets(const CoreHIDConfig& config) {
    followedConfig_ = config;
    if (tabletObserver_) return;
    tabletObserver_ = registry_.addDeviceObserver(
        [this, alive = std::weak_ptr<bool>(alive_)](const std::shared_ptr<platform::hid::HIDDevice>& device,
                                                    bool attached) {
            (void)attached;  // one that goes may leave another tablet to take up
            // Devices of other vendors must not start a set-up, and the virtual devices of other
            // programs are sorted out here too unless they carry the same vendor id.
            if (device->numberProperty("VendorID") != wacomVendorID) return;
            platform::MainQueue::async([this, alive] {
                if (const auto a = alive.lock(); !a || !*a) return;
                // Set before the attempt, so that a change during a running set-up is kept:
                // followTablets returns early then and finds the flag when it is called at the
                // end.
                tabletsChanged_ = true;
                followTablets();
            });
        });
}

// Installed at most once and kept for later set-ups; the handler decides from the current state
// whether there is anything to do.
void CoreHIDProxy::watchPlaceability() {
    if (placeabilityObserver_) return;
    placeabilityObserver_ = platform::NotificationCenter::shared().addObserver(
        platform::kScreenParametersDidChangeNotification, {}, &platform::DispatchQueue::main(),
        [this, alive = std::weak_ptr<bool>(alive_)](const platform::Notification&) {
            if (const auto a = alive.lock(); a && *a) placeabilityMayHaveChanged();
        });
}

// Works in two directions after a change of the screens: a set-up refused earlier is started again
// once the tablet covers the whole desktop, and a running clone of unknown layout is given up once
// the tablet no longer does.
void CoreHIDProxy::placeabilityMayHaveChanged() {
    if (appIsTerminating || !driverControl_->mapsCloneOverDesktop()) return;
    if (refusedUnplaceable_) {
        // Busy (another tablet's set-up, one held): its end looks at the screens itself.
        if (!followedConfig_ || proxySeizeController || !setupTask_.isFinished()) return;
        // Still not covering the desktop: the refusal stands and the flag stays set, so the next
        // change of the screens is looked at again.
        if (!ProxyReportPipeline::tabletCoversWholeDesktop()) return;
        hidLog("[CoreHID] Bildschirme geändert — das Stiftdisplay deckt jetzt den ganzen Desktop, Einrichtung des "
               "HID-Geräts beginnt neu");
        // Runs the whole set-up anew, probe included, because the tablet may have been changed
        // since the refusal. It also resets refusedUnplaceable_.
        startCoreHIDProxy(*followedConfig_);
        return;
    }
    // A clone of an unknown layout that runs: let go once its pen would land away from the nib.
    if (!proxySeizeController || !virtualPenDevice || !proxyCloneSpec || proxyCloneSpec->layoutKnown) return;
    if (ProxyReportPipeline::tabletCoversWholeDesktop()) return;
    // Copied before the abort begins, so the status text further down does not depend on the spec
    // still being there.
    const std::string product = proxyCloneSpec->product;
    hidLog("[CoreHID] Klon nicht mehr platzierbar: " + platform::Log::quoted(product) +
           " deckt nach der Änderung der Bildschirme nicht mehr den ganzen Desktop (unbekanntes Report-Layout, "
           "/dev/uinput fehlt) — Tablet wird freigegeben");
    // Set before the abort, so that the next change of the screens takes the restart branch above
    // instead of looking for a running clone.
    refusedUnplaceable_ = true;
    tasks_.spawnNow(abortCoreHIDProxy("the pen display no longer covers the whole desktop", false));
    // Queued after the abort was started, so it follows any status the abort has queued by then
    // and the user reads the reason that concerns the screens.
    queueHIDStatus(statusTexts::cannotPlace(product));
}

// Starts the set-up again after tablets came or went. Needs a change not yet handled and a
// remembered configuration, and does nothing while the program is ending.
void CoreHIDProxy::followTablets() {
    if (!tabletsChanged_ || !followedConfig_ || appIsTerminating) return;
    // Busy: the end of the set-up or of the proxy looks again.
    if (proxySeizeController || !setupTask_.isFinished()) return;
    // Cleared only past the busy check; clearing it earlier would lose a tablet plugged in during
    // a set-up.
    tabletsChanged_ = false;
    const auto devices = registry_.devices();
    // The last tablet gone: the status that told why (its removal) stays.
    if (std::none_of(devices.begin(), devices.end(),
                     [](const auto& d) { return d->numberProperty("VendorID") == wacomVendorID; }))
        return;
    hidLog("[CoreHID] Tablet angeschlossen — Einrichtung des HID-Geräts beginnt neu");
    startCoreHIDProxy(*followedConfig_);
}

// Takes the set-up from the seize to the running proxy: seize the tablet, wait for a stable
// driver, activate the clone, await its adoption, start the health monitor. The arguments are
// taken by value because the coroutine outlives the call that made it. After each long wait the
// generation is checked before any shared state is used again.
Task<void> CoreHIDProxy::runSetup(CoreHIDConfig config, std::optional<ProbedDigitizerDevice> original,
                                  std::optional<VirtualPenDevice::CloneIdentity> identity,
                                  std::shared_ptr<VirtualPenDevice> pen) {
    if (config.proxy && original && identity) {
        auto controller = co_await seizeTablet(*original);
        if (!controller) {
            hidLog("[CoreHID] Proxy-Abbruch — Original nicht geseizt, Klon wird NICHT aktiviert; EventTap-Modell bleibt "
                "aktiv");
            // A fallback status queued during the seize is kept instead of being replaced by the
            // general one. The check works before that status is published, because queueHIDStatus
            // records the phase at once.
            if (lastHIDPhase != HIDVirtualDevicePhase::fallback) queueHIDStatus(statusTexts::seizeFailed());
            virtualPenDevice.reset();
            co_return;
        }
        // From here on the proxy counts as held: followTablets and placeabilityMayHaveChanged see
        // the controller and start no second set-up.
        proxySeizeController = controller;
        proxyConfig = config;
        proxyCloneIdentity = identity;
        // Remembered before the first wait on the driver, so generationHolds can compare it with
        // the number in force when the coroutine resumes.
        const std::int64_t generation = proxyGeneration;
        HIDForwardingThread::perform([&] {
            // The removal can be reported at any moment of the waits below. The callback therefore
            // only posts to the main queue, where the abort starts if this object still exists.
            controller->onDeviceRemoved = [this, alive = std::weak_ptr<bool>(alive_)] {
                platform::MainQueue::async([this, alive] {
                    if (const auto a = alive.lock(); a && *a)
                        tasks_.spawnNow(abortCoreHIDProxy(tabletRemovedReason, false));
                });
            };
        });
        startDriverRestartWatchdog();
        const bool stable = co_await waitForStableTabletDriver(3.0, 70.0);
        // Someone else has ended the proxy during the wait, so no second abort is made. This
        // set-up retires its own clone through `pen`, since virtualPenDevice may be empty or
        // belong to a newer set-up by now.
        if (!generationHolds(generation, controller)) {
            hidLog("[CoreHID] Setup abgebrochen (Proxy während der Treiber-Wartezeit beendet) — Klon wird nicht aktiviert");
            co_await pen->retire();
            co_return;
        }
        // Asked after the generation check, so the abort meets the proxy of this set-up and not a
        // later one.
        if (!stable) {
            co_await abortCoreHIDProxy("Wacom driver not stable", true);
            co_return;
        }
        const bool adopted = co_await activateCloneAndAwaitAdoption(pen, controller, config);
        // Must come before the look at `adopted`: a proxy stopped during the wait returns false as
        // well and would otherwise be reported as a driver that did not answer.
        if (!generationHolds(generation, controller)) {
            hidLog("[CoreHID] Setup abgebrochen (Proxy während der Adoption beendet)");
            co_await pen->retire();
            co_return;
        }
        if (!adopted) {
            co_await abortCoreHIDProxy("the Wacom driver did not adopt the virtual device (no handshake within 30 s)",
                                       true);
            co_return;
        }
        startProxyHealthMonitor();
    } else {
        // The virtual pen stands alone here, with no tablet to seize and no driver to wait for, so
        // it goes live at once.
        pen->activate();
        hidLog("[CoreHID] VirtualPenDevice activated — 'Nibwise Virtual Pen' should appear in ioreg");
    }
    // Reached only by a set-up that succeeded. The controller is stored by then, so the monitor
    // can be given its reference time.
    if (config.monitor) startBridgeEventMonitor();
    if (config.ramp) {
        const auto text = platform::UserDefaults::standard().stringForKey(kCoreHIDRampModeKey);
        // An absent or unknown mode name falls back to pressureFollowsX.
        const auto mode = VirtualPenDevice::rampModeFromName(text.value_or(""))
                              .value_or(VirtualPenDevice::RampMode::pressureFollowsX);
        pen->startRamp(mode);
        hidLog(std::string("[CoreHID] synthetic X-ramp started (60 Hz, mode=") + VirtualPenDevice::rampModeName(mode) +
            ") — watch for cursor sweep / NSEvent.tabletPoint");
    }
}

void CoreHIDProxy::startBridgeEventMonitor() {
    auto monitor = std::make_shared<CoreHIDBridgeEventMonitor>();
    if (proxySeizeController)
        monitor->referenceUptime = [weak = std::weak_ptr<TabletSeizeController>(proxySeizeController)] {
            // The monitor holds the controller weakly, so it does not keep a stopped proxy's
            // controller alive. Once that is gone the time is 0, which the monitor takes as
            // unknown.
            const auto c = weak.lock();
            return c ? c->lastReportUptime() : 0.0;
        };
    monitor->start();
    coreHIDBridgeMonitor = std::move(monitor);
}

// ---- seize ------------------------------------------------------------------------------------

Task<std::shared_ptr<TabletSeizeController>> CoreHIDProxy::seizeTablet(ProbedDigitizerDevice original) {
    using platform::hid::HIDAccess;
    // Asked before the driver is touched: if access is refused, the set-up ends with the driver
    // still running as before.
    if (HIDAccess::check() != platform::hid::AccessStatus::granted) {
        hidLog("[CoreHID] Input-Monitoring fehlt — fordere an (System Settings → Privacy → Input Monitoring → Nibwise)");
        queueHIDStatus(statusTexts::inputMonitoringMissing());
        if (!HIDAccess::request()) co_return nullptr;
    }
    queueHIDStatus(statusTexts::restartingDriver());
    // A driver that has just started is left to settle before it is restarted. At an age of 4 s
    // the wait ends once one pid has lasted 3 s, or after 70 s. The result is dropped on purpose,
    // because the seize is tried either way.
    if (const auto age = wacomDriverProcessAge(); age && *age < 10) {
        hidLog(logFormat("[CoreHID] WacomTabletDriver ist erst %.0f s alt — warte auf Stabilität vor dem Kill", *age));
        (void)co_await waitForStableTabletDriver(3, 70);
    } else if (!wacomDriverPID()) {
        hidLog("[CoreHID] WacomTabletDriver fehlt vor dem Seize — warte auf Respawn/Start");
        (void)co_await waitForStableTabletDriver(3, 70);
    }
    // Stands directly before the retry loop, so the attempts to seize fall into the time in which
    // the driver is restarting.
    restartWacomTabletDriver();
    auto controller = std::make_shared<TabletSeizeController>(registry_);
    // The location is part of the match, so a second tablet of the same model on another port is
    // not seized in place of the probed one.
    const std::vector<DigitizerDeviceID> match{DigitizerDeviceID(original.vendorID, original.productID,
                                                                 original.primaryUsagePage, original.primaryUsage,
                                                                 original.locationID)};
    for (int attempt = 1;; ++attempt) {
        // An empty error means success; the controller then goes to the caller, which becomes
        // responsible for it.
        const auto error = controller->seize(match, true);
        if (!error) {
            hidLog(logFormat("[CoreHID] Original geseizt (Versuch %d)", attempt));
            timeline("Original geseizt");
            co_return controller;
        }
        // A missing permission and a vanished device end the attempts at once, as waiting a few
        // seconds would not change them. Other errors, such as a device still held by another
        // process, are tried again.
        if (error->kind == SeizeError::Kind::openFailed && error->code == platform::hid::kIOReturnNotPermitted) {
            hidLog("[CoreHID] Seize-Abbruch: kIOReturnNotPermitted — Input-Monitoring fehlt (TCC)");
            co_return nullptr;
        }
        if (error->kind == SeizeError::Kind::noDevice) {
            hidLog(logFormat("[CoreHID] Seize-Abbruch: %d Geräte gematcht (LocationID 0x%llx — zwischen Probe und Seize "
                          "verschwunden?)",
                          error->matched, static_cast<long long>(original.locationID)));
            co_return nullptr;
        }
        (void)co_await sleepFor(0.05);
        // Tested after the pause, so 80 attempts with 0.05 s each make up the 4 s named in the
        // log.
        if (attempt == 80) {
            hidLog("[CoreHID] Seize des Originals nach 4 s gescheitert");
            // Why, in the seize's own words (another program holding the tablet, say: the
            // device then tells the registry's observers once it lets go, and the set-up runs anew).
            hidLog(error->description());
            co_return nullptr;
        }
    }
}

// ---- waits ------------------------------------------------------------------------------------

Task<bool> CoreHIDProxy::waitForStableTabletDriver(double requiredStability, double timeout) {
    // Without a driver id the unsupervised case is not given up: it falls through to the polling
    // below and has the same timeout as the supervised one.
    if (!driverControl_->isSupervised()) {
        // The kernel's driver does not come and go: stable at once.
        if (const auto id = wacomDriverPID()) {
            proxyDriverPID = *id;
            hidLog("[CoreHID] Kernel-Treiber stabil — Klon einhängen");
            timeline("Treiber stabil, Klon einhängen");
            co_return true;
        }
    }
    // Polls every 0.25 s and counts how long one and the same pid has been seen. A different pid
    // starts the count again: with 3 s required, pid 100 seen from 0 s and replaced by pid 200 at
    // 2 s gives a stable driver at about 5 s.
    const double start = uptime();
    const double deadline = start + timeout;
    std::optional<std::int32_t> candidate;
    double candidateSince = start;
    bool kicked = false;
    for (;;) {
        // Checked first in each round, so a pid that would complete its time in the round after
        // the deadline no longer counts.
        if (deadline <= uptime()) {
            hidLog(logFormat("[CoreHID] WacomTabletDriver nach %.0f s nicht stabil", timeout));
            co_return false;
        }
        auto pid = wacomDriverPID();
        const double now = uptime();
        // Helps once per wait if no driver is there after more than 8 s; `kicked` keeps the
        // following rounds from repeating it every quarter second.
        if (!pid && !kicked && now - start > 8) {
            kickTabletDriverCoordinator();
            kicked = true;
        }
        // The test of `pid` comes first because two empty optionals compare equal: without it, an
        // absent driver would count as a stable one.
        if (pid && candidate == pid) {
            if (now - candidateSince >= requiredStability) {
                hidLog(logFormat("[CoreHID] WacomTabletDriver stabil (pid %d, %.1f s) — Klon einhängen", *pid,
                              now - candidateSince));
                timeline("Treiber stabil, Klon einhängen");
                // Written on success only; after a timeout the member keeps its former value.
                proxyDriverPID = *pid;
                co_return true;
            }
        } else if (pid) {
            hidLog(logFormat("[CoreHID] WacomTabletDriver pid %d — warte auf %.0f s Stabilität", *pid, requiredStability));
            timeline("WacomTabletDriver da (pid " + std::to_string(*pid) + ")");
            candidate = pid;
            candidateSince = now;
        } else if (candidate) {
            // A gap breaks the count, so even the same pid has to start over after it.
            candidate.reset();
            candidateSince = now;
        }
        (void)co_await sleepFor(0.25);
    }
}

// Judges the pen's presence by the report counter: while it grows the pen is in range, and once it
// has stood still for the quiet period the pen is taken to be gone. With a period of 1 s and
// reports ending 12 s after the start, the wait ends at about 13 s.
Task<void> CoreHIDProxy::waitForPenOutOfRange(std::shared_ptr<TabletSeizeController> controller, double quietPeriod,
                                              double timeout) {
    const double start = uptime();
    std::int64_t lastCount = controller->inputReportCount();
    double lastChange = start;
    bool hintShown = false;
    bool heldBack = false;
    for (;;) {
        // A clone made live while the seize still leaves the pen with the applications would
        // give them the pen twice: past the timeout the wait goes on until the pen has left.
        if (uptime() - start >= timeout) {
            // Past the timeout, the pending state of the seize decides. While it is pending the
            // wait goes on without limit, once it is no longer pending after having been held back
            // the wait is over, and if it was not pending to begin with the loop ends and the
            // clone is activated regardless.
            const bool pending = controller->isSeizePending();
            if (heldBack && !pending) {
                // The seize has taken the tablet now: the pen has left it.
                if (hintShown) {
                    timeline("Stift außer Reichweite — Klon wird aktiviert");
                    queueHIDStatus(statusTexts::pickUp());
                }
                co_return;
            }
            if (!pending) break;
            // The exchange lets the message through once, although this branch is passed every 0.1
            // s.
            if (!std::exchange(heldBack, true)) {
                hidLog(logFormat("[CoreHID] Stift nach %.0f s immer noch in Reichweite — die Anwendungen haben ihn vom "
                                 "Tablet, der Klon bleibt stumm, bis der Stift weg ist",
                                 timeout));
                timeline("Stift weiter in Reichweite (Timeout) — Klon wartet, bis er weg ist");
            }
        }
        (void)co_await sleepFor(0.1);
        if (!controller->isSeized()) co_return;  // the proxy stopped meanwhile: its caller gives up
        const double now = uptime();
        const std::int64_t count = controller->inputReportCount();
        if (count != lastCount) {
            // The request to lift the pen appears with the first new report, so a tablet with no
            // pen near it passes through the wait without any hint.
            if (!hintShown) {
                queueHIDStatus(statusTexts::liftPen());
                timeline("Stift in Reichweite — warte, bis er weg ist (Hinweis gesetzt)");
                hintShown = true;
            }
            lastCount = count;
            lastChange = now;
        } else if (now - lastChange >= quietPeriod && !controller->isSeizePending()) {
            // The call to pick the pen up answers the earlier request to lift it and is left out
            // if that was not shown.
            if (hintShown) {
                timeline("Stift außer Reichweite — Klon wird aktiviert");
                queueHIDStatus(statusTexts::pickUp());
            }
            co_return;
        }
    }
    // Only the timeout leads here. A stopped proxy returns without the message, which would
    // announce an activation that does not take place.
    if (!controller->isSeized()) co_return;
    hidLog(logFormat("[CoreHID] Stift nach %.0f s immer noch in Reichweite — aktiviere trotzdem (Health-Monitor fängt)",
                  timeout));
    timeline("Stift weiter in Reichweite (Timeout) — Klon wird trotzdem aktiviert");
}

// ---- adoption ---------------------------------------------------------------------------------

Task<bool> CoreHIDProxy::activateCloneAndAwaitAdoption(std::shared_ptr<VirtualPenDevice> pen,
                                                       std::shared_ptr<TabletSeizeController> controller,
                                                       CoreHIDConfig config) {
    co_await waitForPenOutOfRange(controller, 1, 30);
    // A proxy stopped meanwhile (the tablet unplugged) must not bring its clone back to life
    // nor call itself active: the caller sees the stop and retires the clone.
    if (!controller->isSeized()) co_return false;
    // Set before the activation, so that a get or set request arriving as soon as the clone is
    // live already has the tablet behind it.
    pen->setProxy(controller);
    hidLog("[VirtualPenDevice] proxy gesetzt — Get/Set-Durchreiche aktiv");
    pen->activate();
    hidLog(logFormat("[CoreHID] Klon aktiviert (loc=0x%llx)",
                  static_cast<unsigned long long>(proxyCloneIdentity ? proxyCloneIdentity->locationID : 0)));
    // The report road is laid before the driver has adopted the clone; the input gate is opened
    // only after the adoption below.
    wireProxyPipeline(pen, controller, config);
    const double t0 = uptime();
    const double deadline = uptime() + 30;
    for (;;) {
        // The order in the loop matters: a stopped proxy ends the wait first, and an adoption is
        // looked for before the deadline, so one found in the last round still counts.
        const double now = uptime();
        if (!controller->isSeized()) co_return false;
        const bool requested = driverControl_->hasAdopted(*pen);
        if (requested) break;
        if (now >= deadline) co_return false;
        (void)co_await sleepFor(0.1);
    }
    hidLog(logFormat("[CoreHID] Klon adoptiert nach %.1f s — Proxy aktiv", uptime() - t0));
    timeline("Klon adoptiert (Handshake)");
    // The event tap can confirm the pen's entry only where it is installed and the proxy runs with
    // the user interface. Told before the gate opens, so the first entry is judged with it.
    PenEntryDiagnostics::shared().setWitnessAvailable(!config.standalone && host_.eventTapInstalled());
    const bool inRange = co_await pen->openInputGate();
    // Opening the gate is another wait in which the tablet may be unplugged; without this check a
    // stopped proxy would be announced as active.
    if (!controller->isSeized()) co_return false;
    timeline(std::string("Input-Schleuse offen (Stift ") + (inRange ? "war" : "nicht") + " in Reichweite)");
    proxyGateOpenUptime = uptime();
    // An unknown driver age is passed on as -1, which no real age can be.
    PenEntryDiagnostics::shared().setDriverAgeAtGate(wacomDriverProcessAge().value_or(-1));
    // With an unknown layout the proxy does not filter, whatever config.filters says, so the
    // status names the passthrough instead of the configured filters.
    if (proxyCloneSpec && !proxyCloneSpec->layoutKnown)
        queueHIDStatus(statusTexts::activePassthroughOnly(proxyCloneSpec->product));
    else
        queueHIDStatus(statusTexts::active(config.filters));
    co_return true;
}

// ---- wiring -----------------------------------------------------------------------------------

void CoreHIDProxy::wireProxyPipeline(const std::shared_ptr<VirtualPenDevice>& pen,
                                     const std::shared_ptr<TabletSeizeController>& controller,
                                     const CoreHIDConfig& config) {
    auto stream = std::make_shared<PenReportStream>();
    // Filtering needs a layout the pipeline can read. The configuration may ask for filters and
    // still get the plain passthrough.
    bool filtering = config.filters && (!proxyCloneSpec || proxyCloneSpec->layoutKnown);
    if (config.filters && proxyCloneSpec && !proxyCloneSpec->layoutKnown)
        hidLog("[CoreHID] Report-Layout von " + platform::Log::quoted(proxyCloneSpec->product) +
            " unbekannt — Proxy läuft als reiner Passthrough, EventTap filtert den Stift wie bisher");
    TabletSeizeController::InputReportHook hook;
    if (!filtering) {
        // Stamps the report with the uptime at the hand-over and ignores the time it came with;
        // the filtering hook below stamps its output the same way.
        hook = [stream](std::span<const std::uint8_t> report, double) {
            stream->yield(report, platform::ProcessInfo::systemUptime());
        };
    } else {
        // A pipeline from an earlier wiring is used again and only forgets the stroke in progress.
        // Building it anew would install gates, timer and screen observer a second time.
        if (proxyPipeline) {
            proxyPipeline->clearStrokeState();
        } else {
            auto pipeline = std::make_shared<ProxyReportPipeline>(host_.filterChain(),
                                                                  host_.settings().deactivateOnEraser(),
                                                                  ProxyReportPipeline::computeDisplayMapping());
            // The gates depend on the program's windows and interface, which a standalone proxy
            // does not have. They are installed and filled before the host is told that the pen is
            // filtered here, so the hand-over does not start with unset gates.
            if (!config.standalone) {
                pipeline->installGates(ProxyReportPipeline::gatesOver(ProxyGateState::shared()));
                host_.seedProxyGates();
                startProxyWindowFrameTimer();
                host_.setPenFilteringInProxy(true);
            }
            proxyPipeline = pipeline;
            host_.setProxyPipeline(pipeline);
            const auto& chain = host_.filterChain();
            const auto flags = host_.chainFlags();
            hidLog(logFormat("[CoreHID] Proxy-Filter aktiv (%s) — position=%d pressure=%d tilt=%d eraserOff=%d | "
                          "mapping=%d modulation(pos/press/tilt)=%d/%d/%d",
                          config.standalone ? "standalone" : "mit UI, Tap überspringt Pen",
                          chain.isPositionStageActive(), chain.isPressureStageActive(), chain.isTiltStageActive(),
                          pipeline->ignoresEraser(), flags[0], flags[1], flags[2], flags[3]));
            proxyScreenObserver = platform::NotificationCenter::shared().addObserver(
                platform::kScreenParametersDidChangeNotification, {}, &platform::DispatchQueue::main(),
                [weak = std::weak_ptr<ProxyReportPipeline>(pipeline)](const platform::Notification&) {
                    // The observer holds the pipeline weakly and so does not keep it alive after
                    // the proxy has dropped it.
                    if (const auto p = weak.lock()) p->setDisplayMapping(ProxyReportPipeline::computeDisplayMapping());
                });
        }
        // The counter `logged` lives in the hook itself, hence the mutable lambda; it keeps the
        // last logged count from one report to the next.
        hook = [stream, pipeline = proxyPipeline, logged = std::int64_t{0}](std::span<const std::uint8_t> report,
                                                                           double timestamp) mutable {
            const auto out = pipeline->process(report, timestamp);
            stream->yield(out, platform::ProcessInfo::systemUptime());
            const auto s = pipeline->stats();
            // Writes the figures every 600 filtered reports. While passthrough reports leave the
            // count at 600, the comparison with `logged` prevents a line for each of them, and its
            // start value of 0 does the same for the count 0.
            if (s.filtered % 600 == 0 && s.filtered != logged) {
                logged = s.filtered;
                hidLog(logFormat("[ProxyPipeline] filtered=%lld passthrough=%lld strokes=%lld resets=%lld undecodable=%lld",
                              static_cast<long long>(s.filtered), static_cast<long long>(s.passthrough),
                              static_cast<long long>(s.strokes), static_cast<long long>(s.resets),
                              static_cast<long long>(s.undecodable)));
            }
        };
    }
    // Done before the hook is installed, so the first report already finds its placement. With a
    // pipeline its own reference mapping is used, so filter and placement work with the same
    // rectangle.
    placeClonePen(*pen,
                  proxyPipeline ? proxyPipeline->referenceMapping() : ProxyReportPipeline::computeDisplayMapping());
    // The hook goes in before the passthrough starts, and on the forwarding thread, like the other
    // changes to it.
    HIDForwardingThread::perform([&] { controller->onInputReport = std::move(hook); });
    pen->startPassthrough(stream);
}

void CoreHIDProxy::placeClonePen(VirtualPenDevice& pen, const TabletDisplayMapping& tablet) {
    // Only a report whose layout we know can be rewritten; any other goes as the tablet sent it.
    const bool layoutKnown = !proxyCloneSpec || proxyCloneSpec->layoutKnown;
    // An empty placement also removes one left from an earlier call, so the reports go out with
    // the coordinates the tablet sent.
    if (!driverControl_->mapsCloneOverDesktop() || !layoutKnown) {
        pen.setDesktopPlacement(std::nullopt);
        return;
    }
    // A first value in the program's points; it is replaced below where the pixels of the screens
    // are the better measure.
    auto desktop = ProxyReportPipeline::computeDesktopMapping();
    // The kernel's pen spans the root window's pixels, which may be larger than the screens (a
    // laptop's panel switched off, the screen's size set apart from its monitors) and, with
    // scaled screens, are not the program's points: each point is carried there screen by screen.
    auto layout = std::make_shared<const platform::DesktopLayout>(platform::Screen::desktopLayout());
    // A screen counts as scaled if its pixel rectangle is known and differs from its bounds:
    // 1920×1080 points on 3840×2160 pixels is scaled, equal rectangles are not.
    const bool scaled = std::any_of(layout->screens().begin(), layout->screens().end(), [](const auto& s) {
        return !s.pixels.isEmpty() && s.pixels != s.bounds;
    });
    // Pixels are used if a screen is scaled or the size of the root window is known. Otherwise the
    // layout is dropped, and the rectangle in points is all the pen gets.
    if (!layout->empty() && (scaled || !platform::Screen::rootPixels().isEmpty()))
        desktop = TabletDisplayMapping{layout->pixelBounds().origin, layout->pixelBounds().size};
    else
        layout.reset();
    pen.setDesktopPlacement(VirtualPenDevice::DesktopPlacement{tablet, desktop, std::move(layout)});
    hidLog(logFormat("[CoreHID] Klon-Stift über den ganzen Desktop origin=(%.0f,%.0f) size=%.0f×%.0f, Tablet auf "
                     "origin=(%.0f,%.0f) size=%.0f×%.0f",
                     desktop.origin.x, desktop.origin.y, desktop.size.width, desktop.size.height, tablet.origin.x,
                     tablet.origin.y, tablet.size.width, tablet.size.height));
    // This method is also the observer's handler, so without the check every change of the screens
    // would add one more observer.
    if (clonePlacementObserver) return;
    // A new arrangement of the screens moves both rectangles, whether or not the proxy filters.
    clonePlacementObserver = platform::NotificationCenter::shared().addObserver(
        platform::kScreenParametersDidChangeNotification, {}, &platform::DispatchQueue::main(),
        [this, alive = std::weak_ptr<bool>(alive_)](const platform::Notification&) {
            // Uses the clone that exists when the screens change, not the `pen` of the call that
            // installed the observer, because that one may have been replaced since.
            if (const auto a = alive.lock(); a && *a && virtualPenDevice)
                placeClonePen(*virtualPenDevice, ProxyReportPipeline::computeDisplayMapping());
        });
}

// Ends a timer left from an earlier start, so two do not run side by side, and fills in the frames
// at once: the first tick comes 0.1 s later, and reports could arrive before it.
void CoreHIDProxy::startProxyWindowFrameTimer() {
    if (proxyWindowFrameTimer) proxyWindowFrameTimer->invalidate();
    updateProxyWindowFrames();
    proxyWindowFrameTimer = platform::Timer::scheduled(0.1, true, [this, alive = std::weak_ptr<bool>(alive_)](
                                                                      platform::Timer& t) {
        // Once the object is gone the timer stops itself at its next tick.
        if (const auto a = alive.lock(); a && *a)
            updateProxyWindowFrames();
        else
            t.invalidate();
    });
}

void CoreHIDProxy::updateProxyWindowFrames() {
    ProxyGateState::shared().setWindowFrames(host_.ownWindowFrames(), host_.primaryScreenHeight());
}

// ---- status -----------------------------------------------------------------------------------

void CoreHIDProxy::queueHIDStatus(Status status) {
    // Set here for every status, so a standalone proxy is kept quiet whatever the caller put in.
    status.quiet = proxyStandalone;
    // Recorded at once, while the publishing waits for the main queue. Code that runs in between,
    // such as the end of runSetup, therefore sees the phase of the newest queued status.
    lastHIDPhase = status.phase;
    platform::MainQueue::async([this, alive = std::weak_ptr<bool>(alive_), status = std::move(status)] {
        if (const auto a = alive.lock(); a && *a) publishHIDStatus(status);
    });
}

// Copies the status into the settings and then into the HUD. Missing texts fall back step by step:
// the header hint to the hint, the hint to the status text. In the off phase both hints are
// emptied.
void CoreHIDProxy::publishHIDStatus(const Status& s) {
    auto& settings = host_.settings();
    settings.setHidVirtualDeviceStatus(s.status);
    settings.setHidVirtualDevicePhase(s.phase);
    const std::string hint = s.hint.value_or(s.status);
    if (s.phase == HIDVirtualDevicePhase::off) {
        settings.setHidVirtualDeviceHint("");
        settings.setHidVirtualDeviceHeaderHint("");
    } else {
        settings.setHidVirtualDeviceHint(hint);
        settings.setHidVirtualDeviceHeaderHint(s.headerHint.value_or(hint));
    }
    settings.setHidVirtualDeviceHintIsWarning(s.isWarning);
    // A quiet status has updated the settings by now and merely skips the HUD.
    if (s.quiet) return;
    auto& hud = HIDStatusHUD::shared();
    switch (s.phase) {
        case HIDVirtualDevicePhase::off: hud.hide(); break;
        case HIDVirtualDevicePhase::connecting: {
            // The tone depends on the wording: a hint that contains "lift the pen" in any case is
            // shown as a request to act, others as information. Rewording that text in the status
            // texts changes the tone.
            std::string lower = hint;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // No duration is given, unlike in the active and fallback phases with their 2.5 and 6
            // s, since nobody knows beforehand how long connecting takes.
            hud.show(hint,
                     lower.find("lift the pen") != std::string::npos ? HIDStatusHUD::Tone::attention
                                                                     : HIDStatusHUD::Tone::info,
                     std::nullopt);
            break;
        }
        case HIDVirtualDevicePhase::active: hud.show(hint, HIDStatusHUD::Tone::success, s.hudDuration.value_or(2.5)); break;
        case HIDVirtualDevicePhase::fallback:
            hud.show(hint, HIDStatusHUD::Tone::attention, s.hudDuration.value_or(6.0));
            break;
    }
}

// ---- developer modes --------------------------------------------------------------------------

void CoreHIDProxy::runSeizeTest() {
    using platform::hid::HIDAccess;
    // The permission is requested only if it is not granted yet; a refusal ends the test without a
    // change to any device.
    if (HIDAccess::check() != platform::hid::AccessStatus::granted && !HIDAccess::request()) return;
    TabletSeizeController::probeVerbose(wacomVendorID, registry_);
    auto controller = std::make_shared<TabletSeizeController>(registry_);
    auto parser = std::make_shared<WacomReportParser>();
    // The parser and the sample handler are in place before the seize, so the first report after
    // it is already decoded.
    HIDForwardingThread::perform([&] { controller->parser = parser; });
    controller->elementDump = true;
    HIDForwardingThread::perform([&] { controller->onPenSample = [](const PenSample&) {}; });
    const std::vector<DigitizerDeviceID> match{DigitizerDeviceID(wacomVendorID, std::nullopt, 0x01, 0x02)};
    // seize returns an error on failure, so the second call, with the flag false, runs only if the
    // first one failed, and the method gives up only if both did.
    if (controller->seize(match, true) && controller->seize(match, false)) return;
    // The member keeps the controller alive after this method returns; without it the test would
    // end right here.
    seizeTestController = controller;
}

// The return value says whether the measurement mode is switched on, not whether it works: true
// makes startCoreHIDProxy skip the normal set-up.
bool CoreHIDProxy::startLatencyBaseline() {
    if (!platform::UserDefaults::standard().boolForKey(kCoreHIDLatencyBaselineKey)) return false;
    using platform::hid::HIDAccess;
    if (HIDAccess::check() != platform::hid::AccessStatus::granted && !HIDAccess::request()) {
        hidLog("[Lat-Baseline] Input-Monitoring fehlt");
        // Still true: a measurement that could not start must not turn into a real set-up that
        // takes the tablet over.
        return true;
    }
    auto controller = std::make_shared<TabletSeizeController>(registry_);
    // The false flag opens the tablet shared, so the driver goes on producing the events whose
    // delay is to be measured.
    if (const auto error = controller->seize({DigitizerDeviceID(wacomVendorID, 0x0351, 0x01, 0x02, 0x02142000)}, false)) {
        hidLog("[Lat-Baseline] Shared-Open fehlgeschlagen: " + error->description());
        return true;
    }
    // The member owns the controller. The monitor below refers to it weakly and would otherwise
    // report an unknown reference time as soon as this method returns.
    baselineController = controller;
    auto monitor = std::make_shared<CoreHIDBridgeEventMonitor>();
    monitor->referenceUptime = [weak = std::weak_ptr<TabletSeizeController>(controller)] {
        const auto c = weak.lock();
        return c ? c->lastReportUptime() : 0.0;
    };
    monitor->start();
    coreHIDBridgeMonitor = std::move(monitor);
    hidLog("[Lat-Baseline] aktiv — Original shared mitgelesen, Treiber bleibt Owner; jetzt zeichnen");
    return true;
}

}  // namespace nw
