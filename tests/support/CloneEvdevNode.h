#pragma once
// The evdev node the kernel makes of the program's HID clone (its physical path
// "nibwise-uhid/0" marks it) on a fake kernel, and the program's reader of it started on an event
// system as the hidraw road starts it: taken like a tablet, its pen posted to the taps.
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/input/EvdevInputBackend.h"
#include "support/DescribedTablets.h"
#include "support/FakeEvdevIo.h"

namespace nw::test {

class CloneEvdevNode {
public:
    // `desktop`: what the desktop maps the clone's pen over.
    CloneEvdevNode(platform::EventSystem& events, platform::Rect desktop);
    ~CloneEvdevNode();
    CloneEvdevNode(const CloneEvdevNode&) = delete;
    CloneEvdevNode& operator=(const CloneEvdevNode&) = delete;

    // The kernel writes these events to the node; the program reads them.
    void send(const std::vector<input_event>& events);
    platform::EvdevInputBackend& reader() { return *reader_; }
    int grabCount() const { return node_->grabCount; }
    // The clone is a clone of this tablet: its pen, ids and axes.
    const platform::EvdevDeviceInfo& pen() const { return tablet_.pen; }
    // The raw value of an axis of the pen at a fraction of its range.
    std::int32_t axisAt(int code, double fraction) const { return test::axisAt(tablet_.pen, code, fraction); }

private:
    const DescribedTablet tablet_ = tabletsWith(0).front();
    platform::testing::FakeEvdevIo kernel_;
    platform::testing::FakeEvdevIo::Node* node_ = nullptr;
    std::string dir_, path_;
    std::unique_ptr<platform::EvdevInputBackend> reader_;
};

}  // namespace nw::test
