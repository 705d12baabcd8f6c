#pragma once
// The backend of the virtual-device model on Linux: the tablet's HID interfaces are read through
// their hidraw nodes and put in the HID registry (HidrawDevice), where the program's HID manager
// finds and seizes the pen interface; the clone it creates is published to the kernel through
// /dev/uhid (UhidBridge), and the kernel's own tablet driver then makes a pen of the clone's
// reports. The backend takes that pen's evdev node as the evdev road takes a tablet (grabbed,
// placed on the screens, posted to the taps) and delivers what leaves the taps through its
// virtual pen: the applications get the clone's strokes with the guides' snapping, as on the
// evdev road, and the program sees the pen the applications get (the learned display mapping,
// the pen-entry diagnostics, the health monitor). Without /dev/uinput the clone's node is only
// read and the kernel's pen reaches the applications as it is.
//
// Only Wacom interfaces (vendor 0x056A) are taken; our own clones (physical path
// "nibwise-uhid/...") are never taken, so no report goes round in a loop. /dev is watched for
// hidraw nodes coming and going; a node that may not be opened is reported with the udev rule
// that grants it (InputDeviceAccess), and without /dev/uhid no virtual device may be created, so
// the program falls back to the event-tap model.
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/HidrawDevice.h"
#include "platform/hid/UhidBridge.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/InputBackend.h"

class QSocketNotifier;

namespace nw::platform::hid {

class HidrawInputBackend final : public InputBackend {
public:
    static constexpr std::int64_t kWacomVendorID = 0x056A;
    // How long a node that just appeared may refuse us before that is told: udev hands it to the
    // user a moment after the kernel made it.
    static constexpr double kRightsGrace = EvdevInputBackend::kRightsGrace;
    struct Options {
        std::string directory = "/dev";
        bool watch = true;  // read reports on threads and follow /dev on the main loop
        std::string evdevDirectory = "/dev/input";  // where the kernel makes the clone's evdev node
    };

    explicit HidrawInputBackend(Options options, HidrawIo& io = HidrawIo::system(),
                                HIDRegistry& registry = HIDRegistry::shared(), EvdevIo* evdev = nullptr);
    ~HidrawInputBackend() override;

    std::string_view name() const override { return "hidraw"; }
    void start(EventSystem& system) override;
    void stop() override;
    void deliver(const Event& event) override;

    const std::vector<std::shared_ptr<HidrawDevice>>& devices() const { return devices_; }
    UhidBridge* bridge() const { return bridge_.get(); }
    // Reads the clone's evdev node into the taps; none while no clone may be made.
    EvdevInputBackend* cloneReader() const { return cloneReader_.get(); }
    // The event-tap model's reader of the tablet's own pen node, as the evdev road takes it: it
    // runs while none of the tablet's interfaces is seized (before the proxy takes the tablet, and
    // whenever it never does or lets go: no tablet at the start, one unplugged, a clone the driver
    // did not adopt) and lets go of the node for a seize: at once when it held the node, else
    // once the seize has taken it (the pen gone from the tablet), so that the guides see the pen
    // the applications still get. None before start().
    EvdevInputBackend* tabletReader() const { return tabletReader_.get(); }
    bool isTabletReaderRunning() const { return tabletReaderRunning_; }
    // Takes up hidraw nodes that appeared or became accessible and lets go of removed ones.
    void handleDirectoryChanges();

    static bool isTablet(const HidrawDeviceInfo& info);
    // Whether the running backend places the clone's pen itself (it can make the virtual pen):
    // then the clone's reports are sent as the tablet meant them, and the pen lands on the
    // tablet's screen whatever their layout. False while none runs. Any thread.
    static bool placesClonePen();
    // Makes "hidraw" a selection of the program's input backends.
    static void registerSelection();
    // The backend for the selection "hidraw": this one, or - when /dev/uhid cannot be opened, so
    // that no clone could ever be made - the evdev backend, with a line that says why and `error`
    // set to the reason.
    static std::unique_ptr<InputBackend> makeForSelection(std::string_view argument, std::string& error,
                                                          HidrawIo& io = HidrawIo::system());

private:
    void scan();
    bool isFresh(const std::string& path) const;
    // A seize of one of the tablet's interfaces began, took the pen nodes or ended (see
    // HidrawDevice::setSeizeObserver); answers whether the tablet's reader held its pen node
    // until then.
    bool seizeChanged(HidrawDevice::SeizeChange change);
    void resumeTabletReader();

    Options options_;
    HidrawIo& io_;
    HIDRegistry& registry_;
    EvdevIo* evdev_;
    std::vector<std::shared_ptr<HidrawDevice>> devices_;
    std::vector<std::string> refused_;
    std::vector<std::string> unreadable_;  // tablets' nodes that failed otherwise, told once
    std::vector<std::pair<std::string, double>> fresh_;  // nodes that appeared, and when (uptime)
    DispatchWorkItem recheck_;
    std::unique_ptr<UhidBridge> bridge_;
    std::unique_ptr<EvdevInputBackend> cloneReader_;
    std::unique_ptr<EvdevInputBackend> tabletReader_;
    bool tabletReaderRunning_ = false;
    EventSystem* system_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for work posted by the devices
    int inotify_ = -1;
    std::unique_ptr<QSocketNotifier> folderNotifier_;
};

}  // namespace nw::platform::hid
