#pragma once
// A tablet's HID interface through its hidraw node: the registry properties the HID layer
// matches on (vendor, product, location, usage pairs from the report descriptor, name, serial,
// transport), raw input reports with their time stamps, and get and set feature reports.
//
// Reports are read on a thread of the device's own (startReading()) and handed to the managers
// that have the device open; tests read by hand (readAvailable()). The node going away (the
// tablet unplugged) detaches the device from its registry, which tells its managers.
//
// hidraw has no exclusive open: the kernel's driver keeps turning the tablet's reports into
// input events while we read them. Seizing the device therefore grabs the tablet's evdev nodes
// (those of the same HID device), so that applications get no pen from it while it is seized.
// A pen node another program holds grabbed (another tablet driver, a remote desktop) would still
// give that program the pen while the program's clone gave it again: the seize is refused with
// kIOReturnExclusiveAccess, and once the other program lets go of the node the registry's device
// observers are told that the device may be seized again. So is a pen node the program may not
// open (its rights come from another udev rule than the hidraw node's): it could not be grabbed,
// and the user is shown the rule that gives it; the device may be seized again once it opens.
#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/HIDDevice.h"
#include "platform/hid/HidrawIo.h"

namespace nw::platform {
class EvdevIo;
}

namespace nw::platform::hid {

class HidrawDevice final : public HIDDevice {
public:
    // Opens the node; nothing (with `error` = errno) when it cannot be opened or described.
    static std::shared_ptr<HidrawDevice> make(const std::string& path, HIDRegistry& registry, int& error,
                                              HidrawIo& io = HidrawIo::system(), EvdevIo* evdev = nullptr);
    ~HidrawDevice() override;

    const std::string& path() const { return path_; }
    const HidrawDeviceInfo& info() const { return info_; }
    // Reads and delivers the reports the node holds now, at most kReportsPerTurn of them, so
    // that a device that never pauses (a flood) leaves its reading thread free to see a stop;
    // false once the node is gone.
    static constexpr int kReportsPerTurn = 64;
    bool readAvailable();
    void startReading();
    void stopReading();
    // The node is gone: stops reading and leaves the registry (once).
    void markGone();
    bool isGone() const { return gone_; }

    // (usage page, usage) of each top-level application collection of a report descriptor,
    // and whether it numbers its reports.
    static std::vector<std::pair<std::int64_t, std::int64_t>> applicationCollections(const std::vector<std::uint8_t>& descriptor);
    static bool numbersReports(const std::vector<std::uint8_t>& descriptor);
    // A stable location number for a physical path (where the device is plugged in).
    static std::int64_t locationIDForPhysicalPath(const std::string& phys);

    std::vector<std::pair<std::int64_t, std::int64_t>> usagePairs() const override { return usages_; }

    // What a seize does with the tablet's pen nodes, as told to the seize observer (set before
    // the device is put in the registry; called with no lock held):
    // - seizing: before the seize grabs them, on the seizing thread, which lets go of them first
    //   when it holds them itself. The answer says whether the program held them until then (the
    //   applications then had no pen from them, so a pen near the tablet may be taken at once).
    //   A reader of the program that only read them may go on reading until penNodesTaken: the
    //   applications keep the pen from them until then.
    // - penNodesTaken: the seize holds every pen node it grabs, at once or once the pen has left
    //   the tablet (also when there was none to grab). Seizing thread or main thread.
    // - released: a seize has let go of them (any thread).
    enum class SeizeChange { seizing, penNodesTaken, released };
    void setSeizeObserver(std::function<bool(SeizeChange)> observer) { seizeObserver_ = std::move(observer); }
    bool isSeized();
    // Seized while the pen is still near: its pen nodes wait to be grabbed, and the
    // applications still get the pen from them.
    bool isSeizePending() override;

protected:
    IOReturn handleSetReport(ReportType type, std::uint8_t reportID, std::span<const std::uint8_t> data) override;
    IOReturn handleGetReport(ReportType type, std::uint8_t reportID, std::uint8_t* buffer, std::int64_t& length) override;
    IOReturn seizeChanged(bool seized) override;

private:
    HidrawDevice(Properties properties, std::string path, HidrawDeviceInfo info, int fd, HIDRegistry& registry,
                 HidrawIo& io, EvdevIo& evdev);

    std::string path_;
    HidrawDeviceInfo info_;
    int fd_;
    HIDRegistry& registry_;
    HidrawIo& io_;
    bool numbered_;
    std::vector<std::pair<std::int64_t, std::int64_t>> usages_;
    std::vector<std::uint8_t> buffer_;
    std::thread reader_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> gone_{false};
    EvdevIo& evdev_;
    std::mutex grabLock_;
    std::vector<int> grabbed_;  // evdev descriptors held grabbed while seized
    // Pen nodes held open while seized, grabbed once no tool is near them: a grab ends the
    // applications' events of a node without a release, so a pen pressed on the tablet when the
    // seize came (the program started with the pen in hand) would stay pressed there.
    std::vector<int> awaitingGrab_;
    // Grabs the pen nodes for a seize, or puts them in awaitingGrab_. A node another program
    // holds refuses the whole seize: what was grabbed is let go of again.
    // A node that may be the pen's and cannot be opened (no rights to it) refuses it too.
    // `granted` gets the nodes of denied_ that opened this time.
    enum class PenNodes { taken, waiting, heldElsewhere, denied };
    PenNodes grabPenNodes(bool heldByUs, std::vector<std::string>& granted);
    // Lets go of every pen node grabbed or awaiting its grab. grabLock_ held.
    void letGoOfPenNodes();
    // Looks every tenth of a second whether the pen has left the nodes in awaitingGrab_.
    void grabOnceAway();
    // Grabs the nodes of awaitingGrab_ the pen has left; answers whether that took the last. A
    // node another program grabbed meanwhile waits on, as a pen near it does.
    bool grabAwaitedNodes();
    // Looks every EvdevIo::kHeldElsewhereRetry whether the nodes of heldElsewhere_ are free.
    void watchHeldNodes();
    // Drops the nodes of heldElsewhere_ that are free (or gone); answers whether that was the last.
    // A node we may not open stays until we may; `granted` gets those of denied_ that opened or went.
    bool heldNodesFreed(std::vector<std::string>& granted);
    std::vector<std::string> heldElsewhere_;  // pen nodes that refused the last seize (held or not ours to open)
    std::vector<std::string> denied_;  // pen nodes the last seize had no rights to
    bool rightsToTell_ = false;        // denied_ holds a node the user was not told of yet
    bool awaitedHeldElsewhere_ = false;       // told once while an awaited node is held elsewhere
    bool seized_ = false;
    std::function<bool(SeizeChange)> seizeObserver_;
};

}  // namespace nw::platform::hid
