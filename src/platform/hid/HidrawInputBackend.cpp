#include "platform/hid/HidrawInputBackend.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/input/EvdevInputBackend.h"
#include "platform/input/InputBackendSelection.h"
#include "platform/input/InputDeviceAccess.h"

namespace nw::platform::hid {
namespace {

std::atomic<bool> clonePenPlaced{false};

bool isHidrawName(const std::string& name) {
    return name.size() > 6 && name.rfind("hidraw", 0) == 0 &&
           name.find_first_not_of("0123456789", 6) == std::string::npos;
}

}  // namespace

bool HidrawInputBackend::placesClonePen() { return clonePenPlaced.load(); }

bool HidrawInputBackend::isTablet(const HidrawDeviceInfo& info) {
    return info.vendor == kWacomVendorID && info.phys.rfind(UhidBridge::kPhysicalPathPrefix, 0) != 0;
}

void HidrawInputBackend::registerSelection() {
    registerInputBackendFactory("hidraw", [](std::string_view argument, std::string& error) {
        return makeForSelection(argument, error);
    }, false);
}

std::unique_ptr<InputBackend> HidrawInputBackend::makeForSelection(std::string_view argument, std::string& error,
                                                                  HidrawIo& io) {
    if (!argument.empty()) {
        error = "hidraw takes no argument";
        return nullptr;
    }
    const int probe = io.openUhid();
    if (probe < 0) {
        // Taking the tablet without a clone to hand it to would leave the user with no pen.
        if (-probe == EACCES || -probe == EPERM)
            InputDeviceAccess::noteDenied("/dev/uhid", "virtuelles HID-Gerät", InputDeviceAccess::kUhidUdevRule);
        Log::error("[HID] /dev/uhid nicht nutzbar (" + std::string(std::strerror(-probe)) +
                   ") — kein Klon möglich, das Tablet bleibt auf dem evdev-Weg");
        error = "/dev/uhid is not usable (" + std::string(std::strerror(-probe)) + ")";
        return std::make_unique<EvdevInputBackend>(EvdevInputBackend::Options{});
    }
    io.closeUhid(probe);
    InputDeviceAccess::noteGranted("/dev/uhid");
    return std::make_unique<HidrawInputBackend>(Options{}, io);
}

HidrawInputBackend::HidrawInputBackend(Options options, HidrawIo& io, HIDRegistry& registry, EvdevIo* evdev)
    : options_(std::move(options)), io_(io), registry_(registry), evdev_(evdev) {}

HidrawInputBackend::~HidrawInputBackend() { stop(); }

void HidrawInputBackend::start(EventSystem& system) {
    system_ = &system;
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const bool watching =
        inotify_ >= 0 &&
        inotify_add_watch(inotify_, options_.directory.c_str(), IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO) >= 0;
    if (!watching)
        Log::error("[HID] Ordner " + options_.directory + " kann nicht beobachtet werden (" + std::strerror(errno) +
                   ") — Tablets werden nur beim Start gesucht");
    if (watching && options_.watch && QCoreApplication::instance()) {
        folderNotifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
        QObject::connect(folderNotifier_.get(), &QSocketNotifier::activated, [this] { handleDirectoryChanges(); });
    }
    // Without /dev/uhid the program may create no virtual device: it stays with the event tap.
    const int probe = io_.openUhid();
    if (probe < 0) {
        registry_.setVirtualDevicesAllowed(false);
        if (-probe == EACCES || -probe == EPERM)
            InputDeviceAccess::noteDenied("/dev/uhid", "virtuelles HID-Gerät", InputDeviceAccess::kUhidUdevRule);
        else
            Log::error("[HID] /dev/uhid fehlt (" + std::string(std::strerror(-probe)) +
                       ") — keine virtuellen Geräte, Modell mit Ereignis-Tap");
    } else {
        io_.closeUhid(probe);
        InputDeviceAccess::noteGranted("/dev/uhid");
        registry_.setVirtualDevicesAllowed(true);
        bridge_ = std::make_unique<UhidBridge>(io_, registry_, options_.watch);
        EvdevInputBackend::Options clone;
        clone.directory = options_.evdevDirectory;
        clone.watch = options_.watch;
        clone.readerThread = options_.watch;
        clone.clone = true;
        EvdevIo& evdev = evdev_ ? *evdev_ : EvdevIo::system();
        if (const int uinput = evdev.probeUinput(); uinput < 0)
            Log::error("[HID] /dev/uinput nicht nutzbar (" + std::string(std::strerror(-uinput)) +
                       ") — der Stift des Klons geht ungefiltert und über den ganzen Desktop an die Anwendungen");
        else
            clonePenPlaced = true;
        // A clone only read (not taken and written through the virtual pen) reaches the
        // applications through the kernel: the program then takes its pen in once per refresh
        // of a 60 Hz display while it moves, not once per report.
        if (!clonePenPlaced) clone.intakeInterval = 1.0 / 60.0;
        cloneReader_ = std::make_unique<EvdevInputBackend>(clone, evdev);
        cloneReader_->start(system);
    }
    EvdevInputBackend::Options own;
    own.directory = options_.evdevDirectory;
    own.watch = options_.watch;
    own.readerThread = options_.watch;
    tabletReader_ = std::make_unique<EvdevInputBackend>(own, evdev_ ? *evdev_ : EvdevIo::system());
    scan();
    resumeTabletReader();
}

bool HidrawInputBackend::seizeChanged(HidrawDevice::SeizeChange change) {
    using Change = HidrawDevice::SeizeChange;
    if (change == Change::released) {
        // A seize let go of before it took the node leaves the reader reading: it takes the
        // tablet over again as it would have, unless another interface is seized.
        const bool seized = std::any_of(devices_.begin(), devices_.end(), [](const auto& d) { return d->isSeized(); });
        if (tabletReaderRunning_ && !seized) tabletReader_->setTakeOverHeld(false);
        resumeTabletReader();
        return false;
    }
    if (!tabletReaderRunning_) return false;
    const bool held = tabletReader_->isGrabbed();
    if (change == Change::seizing && !held) {
        // The applications get the pen from the tablet until the seize takes its node (once the
        // pen has left it, perhaps long after): the reader goes on feeding the taps meanwhile, so
        // the guides see the pen as before, and takes nothing over.
        tabletReader_->setTakeOverHeld(true);
        return false;
    }
    // The seize grabs the pen node next (or has just grabbed it, the pen gone): the reader lifts
    // its pen (for the taps too: a stroke under way ends there, and the clone's pen comes in
    // afresh), removes its virtual pen and lets go of the node first.
    tabletReader_->handOver();
    tabletReaderRunning_ = false;
    Log::info("[HID] Stiftknoten des Tablets an die Übernahme der HID-Schnittstelle abgegeben");
    return held;
}

void HidrawInputBackend::resumeTabletReader() {
    if (!tabletReader_ || tabletReaderRunning_ || !system_) return;
    if (std::any_of(devices_.begin(), devices_.end(), [](const auto& d) { return d->isSeized(); })) return;
    tabletReaderRunning_ = true;
    tabletReader_->start(*system_);
}

bool HidrawInputBackend::isFresh(const std::string& path) const {
    const double now = Clock::current().uptime();
    return std::any_of(fresh_.begin(), fresh_.end(),
                       [&](const auto& f) { return f.first == path && now - f.second < kRightsGrace; });
}

void HidrawInputBackend::stop() {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    if (tabletReader_) tabletReader_->stop();
    tabletReader_.reset();
    tabletReaderRunning_ = false;
    system_ = nullptr;
    recheck_.cancel();
    folderNotifier_.reset();
    if (inotify_ >= 0) ::close(inotify_);
    inotify_ = -1;
    if (cloneReader_) cloneReader_->stop();
    cloneReader_.reset();
    clonePenPlaced = false;
    bridge_.reset();
    for (const auto& d : devices_) {
        d->stopReading();
        registry_.detach(d);
    }
    devices_.clear();
}

void HidrawInputBackend::deliver(const Event& event) {
    // At most one of them has a virtual pen: the tablet's reader lets go of it before a seize.
    if (tabletReader_) tabletReader_->deliver(event);
    if (cloneReader_) cloneReader_->deliver(event);
}

void HidrawInputBackend::scan() {
    std::erase_if(devices_, [](const auto& d) { return d->isGone(); });
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(options_.directory, ec))
        if (isHidrawName(entry.path().filename().string())) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    // A refused node that went (its tablet unplugged) is needed no more.
    std::erase_if(refused_, [&](const std::string& path) {
        if (std::binary_search(paths.begin(), paths.end(), path)) return false;
        InputDeviceAccess::noteGranted(path);
        return true;
    });
    bool accessChanged = false;
    for (const auto& path : paths) {
        if (std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) { return d->path() == path; })) continue;
        int error = 0;
        auto device = HidrawDevice::make(path, registry_, error, io_, evdev_);
        if (!device) {
            HidrawDeviceInfo info;
            const bool refused = (error == EACCES || error == EPERM) && io_.describeUnopened(path, info) && isTablet(info);
            if (refused && isFresh(path)) {
                // Look again once udev has had its moment; its change of mode (IN_ATTRIB) brings it sooner.
                recheck_.cancel();
                recheck_ = MainQueue::asyncAfter(kRightsGrace, [this] { scan(); });
                continue;
            }
            if (refused && std::find(refused_.begin(), refused_.end(), path) == refused_.end()) {
                refused_.push_back(path);
                InputDeviceAccess::noteDenied(path, "Tablet " + Log::quoted(info.name), InputDeviceAccess::kHidrawUdevRule);
                accessChanged = true;
            }
            // Any other failure (a node that does not answer, a descriptor that cannot be read)
            // is told once per node; the next change of /dev tries again.
            if (!refused && std::find(unreadable_.begin(), unreadable_.end(), path) == unreadable_.end() &&
                io_.describeUnopened(path, info) && isTablet(info)) {
                unreadable_.push_back(path);
                Log::error("[HID] Tablet " + Log::quoted(info.name) + " (" + path + ") nicht lesbar (" +
                           std::strerror(error) + ") — übergangen, sein Stift bleibt auf dem evdev-Weg");
            }
            continue;
        }
        std::erase(unreadable_, path);
        if (!isTablet(device->info())) continue;  // closed as it goes
        std::erase(refused_, path);
        InputDeviceAccess::noteGranted(path);
        accessChanged = true;
        Log::info("[HID] " + path + " (" + Log::quoted(device->info().name) + ") im HID-Register");
        device->setSeizeObserver([this, alive = std::weak_ptr<bool>(alive_)](HidrawDevice::SeizeChange change) {
            // A release may come from a device on its way out of devices_: it is told later.
            if (change != HidrawDevice::SeizeChange::released && isMainThread()) {
                const auto a = alive.lock();
                return a && *a && seizeChanged(change);
            }
            // Told later: whether the reader held the node is not known here.
            MainQueue::async([this, alive, change] {
                if (const auto a = alive.lock(); a && *a) seizeChanged(change);
            });
            return false;
        });
        registry_.attach(device);
        if (options_.watch) device->startReading();
        devices_.push_back(std::move(device));
    }
    // A tablet refused beside one that is read keeps only its log line: the access counts as
    // missing (and the proxy stays off) only while no tablet can be read at all. Only the hidraw
    // nodes' refusals are settled here: another node's (a pen node a seize may not grab, /dev/uhid)
    // stands until that node opens.
    if (!refused_.empty() && devices_.empty()) {
        HidrawDeviceInfo info;
        const bool noted = std::any_of(refused_.begin(), refused_.end(), &InputDeviceAccess::isDenied);
        if (!noted && io_.describeUnopened(refused_.front(), info))
            InputDeviceAccess::noteDenied(refused_.front(), "Tablet " + Log::quoted(info.name), InputDeviceAccess::kHidrawUdevRule);
    } else if (accessChanged) {
        for (const auto& path : refused_) {
            InputDeviceAccess::noteGranted(path);
            Log::notice("[HID] Tablet " + path + " bleibt ungelesen (keine Berechtigung), gelesen wird " + devices_.front()->path());
        }
    }
}

void HidrawInputBackend::handleDirectoryChanges() {
    if (inotify_ < 0) return;
    alignas(inotify_event) char buf[4096];
    bool changed = false;
    for (ssize_t n; (n = ::read(inotify_, buf, sizeof buf)) > 0;)
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            if (ev->len && isHidrawName(ev->name)) {
                changed = true;
                if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                    const double now = Clock::current().uptime();
                    std::erase_if(fresh_, [&](const auto& f) { return now - f.second >= kRightsGrace; });
                    fresh_.emplace_back((std::filesystem::path(options_.directory) / ev->name).string(), now);
                }
                if (ev->mask & IN_DELETE)
                    for (const auto& d : devices_)
                        if (std::filesystem::path(d->path()).filename() == ev->name) d->markGone();
            }
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    if (changed) scan();
}

}  // namespace nw::platform::hid
