#pragma once
// Publishes the program's virtual HID devices to the kernel through /dev/uhid: a device that is
// activated becomes a uhid device with its report descriptor, ids, name and serial (so that the
// kernel's driver for those ids adopts it, as it would the tablet), its dispatched input
// reports become the device's input reports, and the kernel's get and set report requests are
// answered by the device's delegate, one after another on a thread of the bridge's own (the
// delegate asks the tablet, which may keep it waiting until the kernel gives up). A cancelled
// device - and every device when the bridge goes - is destroyed.
//
// Clones carry the physical path "nibwise-uhid/<n>", by which the hidraw and evdev backends know
// them and never take one for a tablet.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/DispatchQueue.h"
#include "platform/hid/HIDVirtualDevice.h"
#include "platform/hid/HidrawIo.h"
#include "platform/input/EvdevInputBackend.h"

class QSocketNotifier;
struct uhid_event;

namespace nw::platform::hid {

class UhidBridge {
public:
    static constexpr const char* kPhysicalPathPrefix = EvdevInputBackend::kClonePhysicalPathPrefix;

    // `watch`: answer the kernel's requests on the main loop (tests call processRequests()).
    explicit UhidBridge(HidrawIo& io = HidrawIo::system(), HIDRegistry& registry = HIDRegistry::shared(),
                        bool watch = true);
    ~UhidBridge();
    UhidBridge(const UhidBridge&) = delete;
    UhidBridge& operator=(const UhidBridge&) = delete;

    // Takes every request the kernel has sent for the published devices; the answers follow
    // from the requests' thread.
    void processRequests();
    std::size_t publishedCount() const;

    struct Clone;

private:
    void publish(const std::shared_ptr<HIDVirtualDevice>& device);
    void retire(const std::shared_ptr<HIDVirtualDevice>& device);
    void answer(const std::shared_ptr<Clone>& clone);
    static void fulfil(Clone& clone, const uhid_event& request);

    HidrawIo& io_;
    HIDRegistry& registry_;
    bool watch_;
    int observer_ = 0;
    int serial_ = 0;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Clone>> clones_;
    DispatchQueue requests_{"nw.uhid.requests"};  // last: goes first, after the clones are retired
};

}  // namespace nw::platform::hid
