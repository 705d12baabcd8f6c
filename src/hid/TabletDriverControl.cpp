/*
 * Answers whether a driver is there, how long it has run and whether it took the clone up, from
 * process lookups, the system's uptime and the clone's own state.
 */
#include "hid/TabletDriverControl.h"

#include "hid/VirtualPenDevice.h"
#include "hid/WacomDriverProcess.h"
#include "platform/Process.h"
#include "platform/hid/HIDVirtualDevice.h"
#include "platform/hid/HidrawInputBackend.h"

namespace nw {

std::optional<std::int32_t> DriverProcessControl::driverID(const VirtualPenDevice*) {
    return wacomDriverPID(platform::ProcessRunner::shared());
}

std::optional<double> DriverProcessControl::driverAge() {
    return wacomDriverProcessAge(platform::ProcessRunner::shared());
}

bool DriverProcessControl::hasAdopted(const VirtualPenDevice& pen) { return pen.reportRequestCount() > 0; }

// With no clone, or a clone without a device, the fixed id is still answered.
std::optional<std::int32_t> KernelDriverControl::driverID(const VirtualPenDevice* pen) {
    // The kernel is always there; a clone it let go of counts as the driver gone.
    if (pen && pen->device() && pen->device()->wasHostStopped()) return std::nullopt;
    return kKernelDriverID;
}

// The kernel has run since boot, so its age is the uptime.
std::optional<double> KernelDriverControl::driverAge() { return platform::ProcessInfo::systemUptime(); }

bool KernelDriverControl::hasAdopted(const VirtualPenDevice& pen) {
    // Either sign is enough; the device is tested first because it may be null.
    return (pen.device() && pen.device()->isHostStarted()) || pen.reportRequestCount() > 0;
}

bool KernelDriverControl::mapsCloneOverDesktop() const { return !platform::hid::HidrawInputBackend::placesClonePen(); }

}  // namespace nw
