/*
 * Mirrors the registry's virtual HID devices into the kernel. Registry notices drive publish and
 * retire, which create and destroy a uhid device and its Clone. Input reports travel from the
 * device's sink to the descriptor on whichever thread dispatches them. Kernel events arrive in
 * answer, which notes driver and reader states at once and queues report requests for fulfil,
 * where the device is asked and the reply written. The list of clones is guarded by lock_; closing
 * a descriptor, and writing reports and replies to it, by that clone's writeLock.
 */
#include "platform/hid/UhidBridge.h"

#include <linux/input.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Log.h"
#include "platform/input/InputDeviceAccess.h"

namespace nw::platform::hid {
namespace {

// uhid takes one event per write, so the whole structure goes out in a single call and a short
// count is a failure just as -1 is.
bool send(int fd, const uhid_event& e) { return ::write(fd, &e, sizeof e) == static_cast<ssize_t>(sizeof e); }

ReportType reportType(std::uint8_t rtype) {
    switch (rtype) {
        case UHID_FEATURE_REPORT: return ReportType::feature;
        case UHID_OUTPUT_REPORT: return ReportType::output;
        default: return ReportType::input;
    }
}

// The reply's error field holds a positive errno, with 0 left for success.
std::uint16_t errnoFor(HIDDeviceError error) {
    switch (error) {
        case HIDDeviceError::unsupported: return EOPNOTSUPP;
        case HIDDeviceError::timeout: return ETIMEDOUT;
        case HIDDeviceError::notPermitted: return EPERM;
        case HIDDeviceError::badArgument: return EINVAL;
        case HIDDeviceError::notReady:
        case HIDDeviceError::exclusiveAccess: return EBUSY;
        case HIDDeviceError::ioError: return EIO;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compiler
    // warnings can point out an enumerator added later.
    return EIO;
}

// Copies at most room - 1 bytes and writes no terminator when the text is longer: the caller must
// hand over a zeroed field, whose last byte then ends the string. A 128-byte field keeps 127
// characters. Absent text leaves the field empty.
void copyText(std::uint8_t* to, std::size_t room, const std::optional<std::string>& text) {
    if (text) std::strncpy(reinterpret_cast<char*>(to), text->c_str(), room - 1);
}

}  // namespace

// Held by the bridge's list and by each queued request; the report sink and the notifier's handler
// have only weak references. The device is weak too, so a clone never keeps a cancelled device
// alive.
struct UhidBridge::Clone {
    std::weak_ptr<HIDVirtualDevice> device;
    // Becomes -1 under writeLock at retirement, which is how late reports and replies learn that
    // the descriptor is gone.
    int fd = -1;
    std::mutex writeLock;  // reports come from any thread; retiring closes the descriptor
    std::unique_ptr<QSocketNotifier> notifier;
    std::string name;  // as the log names the device
    std::atomic<bool> oversizeReported{false};
};

UhidBridge::UhidBridge(HidrawIo& io, HIDRegistry& registry, bool watch) : io_(io), registry_(registry), watch_(watch) {
    observer_ = registry_.addVirtualDeviceObserver([this](const std::shared_ptr<HIDVirtualDevice>& device, bool active) {
        if (active)
            publish(device);
        else
            retire(device);
    });
    // Devices already in the registry are published here, without waiting for a notice from the
    // observer.
    for (const auto& device : registry_.virtualDevices()) publish(device);
}

UhidBridge::~UhidBridge() {
    // The observer goes first, so that no notice adds a clone after the list has been emptied.
    registry_.removeVirtualDeviceObserver(observer_);
    std::vector<std::shared_ptr<Clone>> clones;
    {
        std::lock_guard guard(lock_);
        clones.swap(clones_);
    }
    for (const auto& c : clones) {
        // A report already inside the sink may still be running. It either finishes its write
        // before the lock below is taken or finds the descriptor at -1 afterwards.
        if (auto d = c->device.lock()) d->setReportSink(nullptr);
        std::lock_guard guard(c->writeLock);
        // The notifier must go before the descriptor closes, or it would watch a number the system
        // may give to another file.
        c->notifier.reset();
        uhid_event e{};
        e.type = UHID_DESTROY;
        send(c->fd, e);
        io_.closeUhid(c->fd);
        c->fd = -1;
    }
}

void UhidBridge::publish(const std::shared_ptr<HIDVirtualDevice>& device) {
    const auto& p = device->properties();
    const int fd = io_.openUhid();
    if (fd < 0) {
        // openUhid returns a negative errno. Only a refusal of rights is noted with the udev rule,
        // since the rule cannot help when the node is absent.
        if (-fd == EACCES || -fd == EPERM)
            InputDeviceAccess::noteDenied("/dev/uhid", "virtuelles HID-Gerät", InputDeviceAccess::kUhidUdevRule);
        Log::error("[HID] /dev/uhid nicht verfügbar (" + std::string(std::strerror(-fd)) + ") — kein virtuelles Gerät");
        return;
    }
    InputDeviceAccess::noteGranted("/dev/uhid");
    // On the heap because the event has room for a whole report descriptor, over 4 KB.
    auto create = std::make_unique<uhid_event>();
    *create = uhid_event{};
    create->type = UHID_CREATE2;
    auto& req = create->u.create2;
    copyText(req.name, sizeof req.name, p.product ? p.product : std::optional<std::string>("Nibwise Virtual Pen"));
    // Used up even if creation fails below, so a later clone does not repeat the path. The prefix
    // is what EvdevInputBackend::isClone looks for.
    const int number = serial_++;
    copyText(req.phys, sizeof req.phys, std::string(kPhysicalPathPrefix) + "/" + std::to_string(number));
    copyText(req.uniq, sizeof req.uniq, p.serialNumber);
    // Bounded before the copy, as rd_data has a fixed size: of a 5000-byte descriptor the first
    // 4096 bytes are handed over.
    const std::size_t size = std::min<std::size_t>(p.descriptor.size(), sizeof req.rd_data);
    if (size < p.descriptor.size())
        Log::error("[HID] Report-Deskriptor von " + std::to_string(p.descriptor.size()) + " Bytes auf " +
                   std::to_string(size) + " Bytes gekürzt: uhid nimmt keinen längeren");
    std::memcpy(req.rd_data, p.descriptor.data(), size);
    req.rd_size = static_cast<std::uint16_t>(size);
    // The tablet's bus, so that the kernel's driver for its ids binds to the clone.
    req.bus = p.transport == "USB" ? BUS_USB : BUS_VIRTUAL;
    req.vendor = p.vendorID;
    req.product = p.productID;
    req.version = static_cast<std::uint32_t>(p.versionNumber.value_or(0));
    req.country = static_cast<std::uint32_t>(p.localizationCode.value_or(0));
    // No sink, notifier or list entry exists yet, so on failure the descriptor is all there is to
    // give back.
    if (!send(fd, *create)) {
        Log::error("[HID] uhid-Gerät nicht anlegbar (" + std::string(std::strerror(errno)) + ")");
        io_.closeUhid(fd);
        return;
    }
    auto clone = std::make_shared<Clone>();
    clone->device = device;
    clone->fd = fd;
    // Taken from the request rather than the properties, so the log shows the name the kernel got,
    // shortened or defaulted.
    clone->name = Log::quoted(reinterpret_cast<const char*>(req.name));
    // The sink belongs to the device and retire leaves it in place. Holding the clone weakly lets
    // it end there: later reports find nothing and return.
    device->setReportSink([weak = std::weak_ptr<Clone>(clone)](std::span<const std::uint8_t> report, std::uint64_t) {
        const auto c = weak.lock();
        if (!c) return;
        if (report.size() > UHID_DATA_MAX) {
            // The kernel takes no longer input report: said once per device, not at every report.
            if (!c->oversizeReported.exchange(true))
                Log::error("[HID] Eingabe-Report von " + std::to_string(report.size()) + " Bytes für " + c->name +
                           " verworfen: uhid nimmt höchstens " + std::to_string(UHID_DATA_MAX) +
                           " Bytes; weitere zu lange Reports werden still verworfen");
            return;
        }
        // Cleared whole: the kernel reads only the stated size, but it is handed every byte.
        uhid_event e{};
        e.type = UHID_INPUT2;
        e.u.input2.size = static_cast<std::uint16_t>(report.size());
        std::memcpy(e.u.input2.data, report.data(), report.size());
        // The event is filled before the lock is taken. The check and the write stay under it
        // together, so the descriptor cannot be closed, and its number reused, between them.
        std::lock_guard guard(c->writeLock);
        if (c->fd >= 0) send(c->fd, e);
    });
    // A socket notifier needs Qt's event loop. Without one, requests wait until processRequests is
    // called.
    if (watch_ && QCoreApplication::instance()) {
        clone->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // The clone owns the notifier and so this handler; a strong reference here would be a
        // cycle that keeps both alive.
        QObject::connect(clone->notifier.get(), &QSocketNotifier::activated,
                         [this, weak = std::weak_ptr<Clone>(clone)] {
                             if (const auto c = weak.lock()) answer(c);
                         });
    }
    Log::info("[HID] Virtuelles Gerät " + clone->name + " über uhid angelegt");
    std::lock_guard guard(lock_);
    clones_.push_back(std::move(clone));
}

void UhidBridge::retire(const std::shared_ptr<HIDVirtualDevice>& device) {
    std::shared_ptr<Clone> clone;
    {
        std::lock_guard guard(lock_);
        const auto it = std::find_if(clones_.begin(), clones_.end(), [&](const auto& c) {
            const auto d = c->device.lock();
            return !d || d == device;
        });
        // Nothing to undo, as for a device whose publishing failed.
        if (it == clones_.end()) return;
        clone = *it;
        clones_.erase(it);
    }
    // Waits for a report being written. A request still in the queue keeps the clone alive but
    // finds the descriptor at -1 and sends nothing.
    std::lock_guard guard(clone->writeLock);
    clone->notifier.reset();
    uhid_event e{};
    e.type = UHID_DESTROY;
    send(clone->fd, e);
    io_.closeUhid(clone->fd);
    clone->fd = -1;
    Log::info("[HID] Virtuelles Gerät über uhid entfernt");
}

std::size_t UhidBridge::publishedCount() const {
    std::lock_guard guard(lock_);
    return clones_.size();
}

void UhidBridge::processRequests() {
    std::vector<std::shared_ptr<Clone>> clones;
    {
        std::lock_guard guard(lock_);
        // Copied so that lock_ is not held while answer calls into the devices; the shared
        // pointers keep the clones alive meanwhile.
        clones = clones_;
    }
    for (const auto& c : clones) answer(c);
}

void UhidBridge::answer(const std::shared_ptr<Clone>& clone) {
    const auto device = clone->device.lock();
    if (!device) return;
    auto in = std::make_unique<uhid_event>();
    // Several events may wait behind one wake-up, so reading goes on until a read brings no whole
    // event.
    while (::read(clone->fd, in.get(), sizeof *in) == static_cast<ssize_t>(sizeof *in)) {
        switch (in->type) {
            case UHID_GET_REPORT:
            case UHID_SET_REPORT:
            case UHID_OUTPUT:
                // Asking the tablet may take as long as the tablet lets it (a USB control request
                // the kernel gives up on after seconds): the answer is made on the requests' own
                // queue, never on the main loop, and the kernel matches it by its id.
                requests_.async([clone, request = std::shared_ptr<uhid_event>(std::move(in))] {
                    // The closure owns the clone and the request, so both outlast retire and the
                    // next read. It does not capture the bridge, which is why fulfil is static.
                    fulfil(*clone, *request);
                });
                in = std::make_unique<uhid_event>();
                break;
            case UHID_START:
                // State notices are handled right here, so they may overtake a report request that
                // was read earlier and is still queued.
                device->noteHostStarted(true);
                Log::info("[HID] Kernel-Treiber hat das virtuelle Gerät übernommen");
                break;
            case UHID_STOP:
                device->noteHostStarted(false);
                Log::info("[HID] Kernel-Treiber hat das virtuelle Gerät freigegeben");
                break;
            case UHID_OPEN: device->noteHostOpen(true); break;    // someone reads the device
            case UHID_CLOSE: device->noteHostOpen(false); break;  // and stopped reading it
            default: break;
        }
    }
}

void UhidBridge::fulfil(Clone& clone, const uhid_event& in) {
    {
        // Held only for this look: keeping it while the device is asked would hold up every input
        // report. The descriptor is therefore checked again before the reply.
        std::lock_guard guard(clone.writeLock);
        if (clone.fd < 0) return;  // retired while the request waited: nobody to answer
    }
    const auto device = clone.device.lock();
    if (!device) return;
    auto out = std::make_unique<uhid_event>();
    *out = uhid_event{};
    switch (in.type) {
        case UHID_GET_REPORT: {
            const auto& r = in.u.get_report;
            const auto result = device->sendGetReportRequest(
                reportType(r.rtype), r.rnum ? std::optional<std::uint8_t>(r.rnum) : std::nullopt, UHID_DATA_MAX);
            out->type = UHID_GET_REPORT_REPLY;
            // The kernel accepts a reply only for the request it is waiting on, so the id must go
            // back unchanged.
            out->u.get_report_reply.id = r.id;
            if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&result)) {
                // An answer longer than the reply's data field is cut to it. On success the error
                // stays 0 from the clearing above.
                const std::size_t n = std::min<std::size_t>(bytes->size(), UHID_DATA_MAX);
                std::memcpy(out->u.get_report_reply.data, bytes->data(), n);
                out->u.get_report_reply.size = static_cast<std::uint16_t>(n);
            } else {
                // The size stays 0, so a failure carries no data.
                out->u.get_report_reply.err = errnoFor(std::get<HIDDeviceError>(result));
            }
            break;
        }
        case UHID_SET_REPORT: {
            const auto& r = in.u.set_report;
            // The stated size is bounded by the array before a span is laid over it.
            const std::size_t n = std::min<std::size_t>(r.size, UHID_DATA_MAX);
            const auto error =
                device->sendSetReportRequest(reportType(r.rtype), r.rnum ? std::optional<std::uint8_t>(r.rnum) : std::nullopt,
                                             std::span<const std::uint8_t>(r.data, n));
            out->type = UHID_SET_REPORT_REPLY;
            out->u.set_report_reply.id = r.id;
            out->u.set_report_reply.err = error ? errnoFor(*error) : 0;
            break;
        }
        case UHID_OUTPUT: {
            const auto& r = in.u.output;
            const std::size_t n = std::min<std::size_t>(r.size, UHID_DATA_MAX);
            // This event has no field for the report number, so the first data byte serves as the
            // id and also stays in the data: bytes 02 01 give id 2 and both bytes. An empty report
            // has no id.
            const std::optional<std::uint8_t> id = n ? std::optional<std::uint8_t>(r.data[0]) : std::nullopt;
            (void)device->sendSetReportRequest(reportType(r.rtype), id, std::span<const std::uint8_t>(r.data, n));
            return;  // the kernel waits for no answer
        }
        default: return;
    }
    // The device may have been retired while it was being asked; the reply is then dropped.
    std::lock_guard guard(clone.writeLock);
    if (clone.fd >= 0) send(clone.fd, *out);
}

}  // namespace nw::platform::hid
