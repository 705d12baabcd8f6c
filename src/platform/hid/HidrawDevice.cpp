#include "platform/hid/HidrawDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/input/EvdevIo.h"
#include "platform/input/InputDeviceAccess.h"

namespace nw::platform::hid {
namespace {

// A tool (pen, eraser, puck) near the node's tablet, or its tip down, as the kernel holds it.
bool toolNear(EvdevIo& evdev, int fd) {
    EvdevDeviceState state;
    if (!evdev.readState(fd, state)) return false;
    for (int code = BTN_TOOL_PEN; code <= BTN_TOOL_LENS; ++code)
        if (state.keysDown.test(static_cast<std::size_t>(code))) return true;
    return state.keysDown.test(BTN_TOUCH);
}

constexpr std::size_t kMaxReport = 4096;

// The bus as the HID layer names it (the kernel's BUS_* numbers).
std::string transportName(std::uint32_t bus) {
    switch (bus) {
        case 0x03: return "USB";
        case 0x05: return "Bluetooth";
        case 0x18: return "I2C";
        case 0x1C: return "SPI";
        case 0x06: return "Virtual";
        default: return "Bus " + std::to_string(bus);
    }
}

}  // namespace

std::vector<std::pair<std::int64_t, std::int64_t>> HidrawDevice::applicationCollections(
    const std::vector<std::uint8_t>& d) {
    std::vector<std::pair<std::int64_t, std::int64_t>> found;
    std::int64_t page = 0;
    // The pages that Push kept; deeper than any real device nests (a hostile descriptor's Push
    // beyond it is ignored, as is a Pop of nothing).
    constexpr std::size_t kMaxPushDepth = 32;
    std::vector<std::int64_t> pushed;
    std::vector<std::uint32_t> usages;
    int depth = 0;
    for (std::size_t i = 0; i < d.size();) {
        const std::uint8_t prefix = d[i];
        if (prefix == 0xFE) {  // long item: size, tag, data
            if (i + 1 >= d.size()) break;
            i += 3 + d[i + 1];
            continue;
        }
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > d.size()) break;
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < size; ++b) value |= static_cast<std::uint32_t>(d[i + 1 + b]) << (8 * b);
        switch (prefix & 0xFC) {
            case 0x04: page = value; break;                          // Usage Page (global)
            case 0xA4:                                               // Push (the globals)
                if (pushed.size() < kMaxPushDepth) pushed.push_back(page);
                break;
            case 0xB4:                                               // Pop
                if (!pushed.empty()) {
                    page = pushed.back();
                    pushed.pop_back();
                }
                break;
            case 0x08:  // Usage (local); a four-byte usage carries its own page in the upper half
                usages.push_back(size == 4 ? value : (static_cast<std::uint32_t>(page) << 16 | value));
                break;
            case 0xA0:  // Collection
                if (depth == 0 && value == 0x01 && !usages.empty())
                    found.emplace_back(usages.front() >> 16, usages.front() & 0xFFFF);
                ++depth;
                usages.clear();
                break;
            case 0xC0: depth = depth > 0 ? depth - 1 : 0; break;     // End Collection
            case 0x80: case 0x90: case 0xB0: usages.clear(); break;  // main items end the locals
            default: break;
        }
        i += 1 + size;
    }
    return found;
}

bool HidrawDevice::numbersReports(const std::vector<std::uint8_t>& d) {
    for (std::size_t i = 0; i < d.size();) {
        const std::uint8_t prefix = d[i];
        if (prefix == 0xFE) {
            if (i + 1 >= d.size()) break;
            i += 3 + d[i + 1];
            continue;
        }
        if ((prefix & 0xFC) == 0x84) return true;  // Report ID
        i += 1 + ((prefix & 3) == 3 ? 4 : (prefix & 3));
    }
    return false;
}

std::int64_t HidrawDevice::locationIDForPhysicalPath(const std::string& phys) {
    // FNV-1a over the path up to the interface ("usb-0000:00:14.0-2"), so the interfaces of one
    // tablet share a location, as they do on the platform's USB bus.
    const std::string port = phys.substr(0, phys.find('/'));
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : port) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<std::int64_t>(h);
}

std::shared_ptr<HidrawDevice> HidrawDevice::make(const std::string& path, HIDRegistry& registry, int& error,
                                                 HidrawIo& io, EvdevIo* evdev) {
    error = 0;
    const int fd = io.openNode(path);
    if (fd < 0) {
        error = -fd;
        return nullptr;
    }
    HidrawDeviceInfo info;
    if (!io.describe(fd, info)) {
        io.closeNode(fd);
        error = EIO;
        return nullptr;
    }
    const auto usages = applicationCollections(info.descriptor);
    Properties p{{"VendorID", std::int64_t{info.vendor}},
                 {"ProductID", std::int64_t{info.product}},
                 {"LocationID", locationIDForPhysicalPath(info.phys)},
                 {"Product", info.name},
                 {"Transport", transportName(info.bustype)},
                 {"ReportDescriptor", info.descriptor}};
    if (!info.uniq.empty()) p["SerialNumber"] = info.uniq;
    if (!usages.empty()) {
        p["PrimaryUsagePage"] = usages.front().first;
        p["PrimaryUsage"] = usages.front().second;
    }
    return std::shared_ptr<HidrawDevice>(
        new HidrawDevice(std::move(p), path, std::move(info), fd, registry, io, evdev ? *evdev : EvdevIo::system()));
}

HidrawDevice::HidrawDevice(Properties properties, std::string path, HidrawDeviceInfo info, int fd,
                           HIDRegistry& registry, HidrawIo& io, EvdevIo& evdev)
    : HIDDevice(std::move(properties)),
      path_(std::move(path)),
      info_(std::move(info)),
      fd_(fd),
      registry_(registry),
      io_(io),
      numbered_(numbersReports(info_.descriptor)),
      usages_(applicationCollections(info_.descriptor)),
      buffer_(kMaxReport),
      evdev_(evdev) {}

HidrawDevice::~HidrawDevice() {
    stopReading();
    seizeChanged(false);
    io_.closeNode(fd_);
}

bool HidrawDevice::readAvailable() {
    for (int turn = 0; !gone_; ++turn) {
        // The rest waits for the next turn; the reading thread looks for a stop in between.
        if (turn == kReportsPerTurn) return true;
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) {  // ENODEV: unplugged
            markGone();
            return false;
        }
        const std::span<const std::uint8_t> report(buffer_.data(), static_cast<std::size_t>(n));
        deliverInputReport(report, numbered_ ? report[0] : 0, absoluteClockTicksNow());
    }
    return false;
}

void HidrawDevice::markGone() {
    if (gone_.exchange(true)) return;
    Log::info("[HID] " + path_ + " entfernt");
    // Its pen nodes went with it: nothing is left to grab or to wait for, whoever seized it, and
    // no rights to them are needed any more.
    seizeChanged(false);
    std::vector<std::string> denied;
    {
        std::lock_guard guard(grabLock_);
        denied = std::exchange(denied_, {});
    }
    for (const auto& node : denied) InputDeviceAccess::noteGranted(node);
    registry_.detach(std::static_pointer_cast<HIDDevice>(shared_from_this()));
}

void HidrawDevice::startReading() {
    if (reader_.joinable() || pipe2(wake_, O_CLOEXEC) != 0) return;
    // The thread holds the device only weakly: dropping the last owner stops it.
    reader_ = std::thread([this] {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!gone_) {
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents) break;
            if (fds[0].revents && !readAvailable()) break;
        }
    });
}

void HidrawDevice::stopReading() {
    if (!reader_.joinable()) return;
    const char stop = 1;
    (void)::write(wake_[1], &stop, 1);
    if (reader_.get_id() == std::this_thread::get_id())
        reader_.detach();
    else
        reader_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    wake_[0] = wake_[1] = -1;
}

IOReturn HidrawDevice::handleSetReport(ReportType type, std::uint8_t reportID, std::span<const std::uint8_t> data) {
    // hidraw wants the report number first, 0 for a device that numbers none.
    std::uint8_t report[kMaxReport];
    std::size_t n = 0;
    if (data.empty() || data[0] != reportID || reportID == 0) report[n++] = reportID;
    if (data.size() + n > sizeof report) return kIOReturnBadArgument;
    std::memcpy(report + n, data.data(), data.size());
    n += data.size();
    if (type == ReportType::feature) return io_.setFeature(fd_, report, n) < 0 ? kIOReturnError : kIOReturnSuccess;
    if (type == ReportType::output)
        return ::write(fd_, report, n) == static_cast<ssize_t>(n) ? kIOReturnSuccess : kIOReturnError;
    return kIOReturnUnsupported;
}

IOReturn HidrawDevice::handleGetReport(ReportType type, std::uint8_t reportID, std::uint8_t* buffer,
                                       std::int64_t& length) {
    if (type != ReportType::feature) return kIOReturnUnsupported;
    if (length < 1) return kIOReturnBadArgument;
    buffer[0] = reportID;
    const int n = io_.getFeature(fd_, buffer, static_cast<std::size_t>(length));
    if (n < 0) return kIOReturnError;
    length = n;
    return kIOReturnSuccess;
}

bool HidrawDevice::isSeized() {
    std::lock_guard guard(grabLock_);
    return seized_;
}

bool HidrawDevice::isSeizePending() {
    std::lock_guard guard(grabLock_);
    return !awaitingGrab_.empty();
}

IOReturn HidrawDevice::seizeChanged(bool seized) {
    if (!seized) {
        bool released = false;
        {
            std::lock_guard guard(grabLock_);
            letGoOfPenNodes();
            awaitedHeldElsewhere_ = false;
            released = std::exchange(seized_, false);
        }
        if (released && seizeObserver_) seizeObserver_(SeizeChange::released);
        return kIOReturnSuccess;
    }
    const bool heldByUs = seizeObserver_ && seizeObserver_(SeizeChange::seizing);
    std::vector<std::string> granted;
    const PenNodes nodes = grabPenNodes(heldByUs, granted);
    for (const auto& node : granted) InputDeviceAccess::noteGranted(node);
    switch (nodes) {
        case PenNodes::taken:
            if (seizeObserver_) seizeObserver_(SeizeChange::penNodesTaken);
            break;
        case PenNodes::waiting: break;
        case PenNodes::denied: {
            // The user is shown the rule that gives each node, as for any node refused (again when
            // its refusal was settled meanwhile: the rights came and went).
            std::vector<std::string> denied;
            bool toTell = false;
            {
                std::lock_guard guard(grabLock_);
                denied = denied_;
                toTell = std::exchange(rightsToTell_, false);
            }
            for (const auto& node : denied)
                if (toTell || !InputDeviceAccess::isDenied(node))
                    InputDeviceAccess::noteDenied(node, "Stift des Tablets " + Log::quoted(info_.name), InputDeviceAccess::kUdevRule);
            [[fallthrough]];
        }
        case PenNodes::heldElsewhere:
            // The tablet's reader of the program takes the tablet back as after any release.
            if (seizeObserver_) seizeObserver_(SeizeChange::released);
            return kIOReturnExclusiveAccess;
    }
    return kIOReturnSuccess;
}

void HidrawDevice::letGoOfPenNodes() {
    for (const int fd : grabbed_) {
        evdev_.grab(fd, false);
        evdev_.closeNode(fd);
    }
    grabbed_.clear();
    for (const int fd : awaitingGrab_) evdev_.closeNode(fd);
    awaitingGrab_.clear();
}

HidrawDevice::PenNodes HidrawDevice::grabPenNodes(bool heldByUs, std::vector<std::string>& granted) {
    std::lock_guard guard(grabLock_);
    seized_ = true;
    if (!grabbed_.empty() || !awaitingGrab_.empty()) return PenNodes::waiting;
    std::vector<std::string> heldElsewhere;
    std::vector<std::pair<std::string, int>> denied;  // node, errno
    // The pen's nodes only: the express keys (the pad, often on the same interface) and touch
    // stay with the applications.
    for (const auto& node : io_.evdevNodes(path_)) {
        const int fd = evdev_.openNode(node);
        if (fd < 0) {
            // A node we may not open (its rights come from another udev rule than the hidraw
            // node's) cannot be grabbed: if it is the pen's, the applications would get the pen
            // from it and again from the clone. One that sysfs names as no pen (the pad, touch)
            // stays with the applications as it would anyway.
            EvdevDeviceInfo unopened;
            if (evdev_.describeUnopened(node, unopened) && !unopened.isPen()) continue;
            if (std::find(denied_.begin(), denied_.end(), node) == denied_.end())
                Log::error("[HID] " + node + " (zu " + path_ + ") nicht greifbar (" + std::strerror(-fd) +
                           ") — Tablet nicht übernommen, damit der Stift nicht doppelt ankommt");
            denied.emplace_back(node, -fd);
            continue;
        }
        EvdevDeviceInfo what;
        if (!evdev_.describe(fd, what) || !what.isPen()) {
            evdev_.closeNode(fd);
            continue;
        }
        if (!heldByUs && toolNear(evdev_, fd)) {
            Log::info("[HID] " + node + " (zu " + path_ +
                      ") wird gegriffen, sobald der Stift das Tablet verlassen hat — bis dahin bekommen die "
                      "Anwendungen ihn vom Tablet");
            awaitingGrab_.push_back(fd);
        } else if (evdev_.grab(fd, true)) {
            grabbed_.push_back(fd);
        } else {
            // Whoever holds the grab gets the pen from the tablet: a clone would give it twice.
            const int why = errno;
            evdev_.closeNode(fd);
            if (std::find(heldElsewhere_.begin(), heldElsewhere_.end(), node) == heldElsewhere_.end())
                Log::error("[HID] " + node + " (" + Log::quoted(what.name) + ", zu " + path_ + ") hält ein anderes Programm (" +
                           std::strerror(why) + ") — Tablet nicht übernommen, damit der Stift nicht doppelt ankommt; "
                           "übernommen, sobald es ihn loslässt");
            heldElsewhere.push_back(node);
        }
    }
    if (!heldElsewhere.empty() || !denied.empty()) {
        letGoOfPenNodes();
        seized_ = false;
        // Watched until they are free: a node held elsewhere until its program lets go, one we
        // may not open until the rights to it are there.
        const bool watching = !heldElsewhere_.empty();
        heldElsewhere_ = std::move(heldElsewhere);
        for (const auto& [node, error] : denied) heldElsewhere_.push_back(node);
        if (!watching) watchHeldNodes();
        std::vector<std::string> deniedNodes;
        for (const auto& [node, error] : denied) {
            if (error != EACCES && error != EPERM) continue;
            if (std::find(denied_.begin(), denied_.end(), node) == denied_.end()) rightsToTell_ = true;
            deniedNodes.push_back(node);
        }
        for (const auto& node : denied_)
            if (std::find(deniedNodes.begin(), deniedNodes.end(), node) == deniedNodes.end()) granted.push_back(node);
        denied_ = std::move(deniedNodes);
        return denied.empty() ? PenNodes::heldElsewhere : PenNodes::denied;
    }
    heldElsewhere_.clear();
    granted = std::exchange(denied_, {});
    if (!awaitingGrab_.empty()) {
        grabOnceAway();
        return PenNodes::waiting;
    }
    return PenNodes::taken;
}

void HidrawDevice::grabOnceAway() {
    MainQueue::asyncAfter(0.1, [weak = weak_from_this()] {
        const auto self = std::static_pointer_cast<HidrawDevice>(weak.lock());
        if (!self) return;
        if (self->grabAwaitedNodes() && self->seizeObserver_) self->seizeObserver_(SeizeChange::penNodesTaken);
    });
}

bool HidrawDevice::grabAwaitedNodes() {
    std::lock_guard guard(grabLock_);
    if (awaitingGrab_.empty()) return false;  // let go of before the pen left
    std::erase_if(awaitingGrab_, [&](int fd) {
        if (toolNear(evdev_, fd)) return false;
        if (!evdev_.grab(fd, true)) {
            // Another program took the node meanwhile: it gets the pen, so the seize stays
            // pending (the clone silent) until it lets go.
            if (!std::exchange(awaitedHeldElsewhere_, true))
                Log::error("[HID] Stiftknoten von " + path_ + " hält ein anderes Programm (" + std::strerror(errno) +
                           ") — gegriffen, sobald es ihn loslässt; bis dahin bleibt der Klon stumm");
            return false;
        }
        grabbed_.push_back(fd);
        Log::info("[HID] Stift hat das Tablet verlassen — Stiftknoten von " + path_ + " gegriffen");
        return true;
    });
    if (!awaitingGrab_.empty()) {
        grabOnceAway();
        return false;
    }
    awaitedHeldElsewhere_ = false;
    return true;
}

void HidrawDevice::watchHeldNodes() {
    MainQueue::asyncAfter(EvdevIo::kHeldElsewhereRetry, [weak = weak_from_this()] {
        const auto self = std::static_pointer_cast<HidrawDevice>(weak.lock());
        if (!self) return;
        std::vector<std::string> granted;
        const bool freed = self->heldNodesFreed(granted);
        for (const auto& node : granted) InputDeviceAccess::noteGranted(node);
        if (!freed) return;
        Log::info("[HID] Stiftknoten von " + self->path_ + " wieder frei — das Tablet kann übernommen werden");
        self->registry_.noteSeizableAgain(self);
    });
}

bool HidrawDevice::heldNodesFreed(std::vector<std::string>& granted) {
    std::lock_guard guard(grabLock_);
    // Seized meanwhile, or unplugged: nothing left to watch.
    if (heldElsewhere_.empty() || seized_ || gone_) {
        heldElsewhere_.clear();
        return false;
    }
    // A grab is the one question the kernel answers about it; let go of at once.
    std::erase_if(heldElsewhere_, [&](const std::string& node) {
        const int fd = evdev_.openNode(node);
        if (fd == -EACCES || fd == -EPERM) return false;  // free once the rights to it are there
        // Opened, or gone with its tablet: a refusal of its rights is settled either way.
        if (const auto d = std::find(denied_.begin(), denied_.end(), node); d != denied_.end()) {
            granted.push_back(node);
            denied_.erase(d);
        }
        if (fd < 0) return true;
        const bool free = evdev_.isFree(fd);
        evdev_.closeNode(fd);
        return free;
    });
    if (heldElsewhere_.empty()) return true;
    watchHeldNodes();
    return false;
}

}  // namespace nw::platform::hid
