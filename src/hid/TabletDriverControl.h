#pragma once
// What the virtual-device model asks of the tablet driver, behind one small interface with one
// implementation per kind of driver:
//
// - DriverProcessControl: a driver that runs as a user process ("WacomTabletDriver"), found
//   with pgrep and ps, stopped and restarted with pkill and watched by a watchdog script; it
//   adopts the clone by sending it GET or SET report requests.
// - KernelDriverControl: the kernel's own tablet driver (this desktop's hidraw road). It is
//   always there and needs no restart, kick or watchdog; it adopts the clone when it binds to
//   it (uhid's UHID_START) and lets go of it with UHID_STOP, which counts as the driver gone.
#include <cstdint>
#include <memory>
#include <optional>

namespace nw {

class VirtualPenDevice;

class TabletDriverControl {
public:
    virtual ~TabletDriverControl() = default;
    // The driver's identity while it drives the clone (a process id; a fixed number for the
    // kernel), nothing while there is none. `pen`: the clone of the moment, if any.
    virtual std::optional<std::int32_t> driverID(const VirtualPenDevice* pen) = 0;
    // Seconds the driver has run; nothing when unknown.
    virtual std::optional<double> driverAge() = 0;
    // False for a driver nobody may restart, kick or watch (the kernel's).
    virtual bool isSupervised() const = 0;
    // The driver has taken the clone up.
    virtual bool hasAdopted(const VirtualPenDevice& pen) = 0;
    // Whether the event tap sees the pen the driver makes of the clone (so that the health
    // monitor may count its events).
    virtual bool tapSeesClonePen() const = 0;
    // Whether the desktop, not the driver, decides where the clone's pen lands: it maps the
    // clone over the whole desktop, whatever part of it the tablet covers.
    virtual bool mapsCloneOverDesktop() const = 0;
};

class DriverProcessControl final : public TabletDriverControl {
public:
    std::optional<std::int32_t> driverID(const VirtualPenDevice* pen) override;
    std::optional<double> driverAge() override;
    bool isSupervised() const override { return true; }
    bool hasAdopted(const VirtualPenDevice& pen) override;
    bool tapSeesClonePen() const override { return true; }
    bool mapsCloneOverDesktop() const override { return false; }
};

class KernelDriverControl final : public TabletDriverControl {
public:
    static constexpr std::int32_t kKernelDriverID = 1;
    std::optional<std::int32_t> driverID(const VirtualPenDevice* pen) override;
    std::optional<double> driverAge() override;
    bool isSupervised() const override { return false; }
    bool hasAdopted(const VirtualPenDevice& pen) override;
    // The kernel makes a pen of the clone; the hidraw backend reads its evdev node into the tap
    // and, where it can make the virtual pen, takes it and places it on the tablet's screen as
    // the evdev road places a tablet. Without that the desktop maps the kernel's pen over all
    // of it.
    bool tapSeesClonePen() const override { return true; }
    bool mapsCloneOverDesktop() const override;
};

}  // namespace nw
