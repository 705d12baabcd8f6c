#pragma once
// The kernel calls of the hidraw and uhid backends, behind one narrow interface so that tests
// put socket pairs where /dev/hidraw* and /dev/uhid would be: opening a hidraw node, reading
// what it is (bus, ids, name, physical path, serial, report descriptor), feature reports, and
// opening /dev/uhid. Input reports travel with read(2) on the hidraw descriptor (one report per
// read), uhid's events with read(2) and write(2) of struct uhid_event.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nw::platform::hid {

struct HidrawDeviceInfo {
    std::uint32_t bustype = 0;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string name;
    std::string phys;  // "usb-0000:00:14.0-2/input0": where the interface sits
    std::string uniq;  // the serial number, where the device has one
    std::vector<std::uint8_t> descriptor;
};

class HidrawIo {
public:
    virtual ~HidrawIo() = default;
    static HidrawIo& system();

    // A descriptor (read and write, non-blocking), or -errno.
    virtual int openNode(const std::string& path) = 0;
    virtual void closeNode(int fd) = 0;
    virtual bool describe(int fd, HidrawDeviceInfo& info) = 0;
    // Bus and ids of a node we may not open (sysfs); false when unknown.
    virtual bool describeUnopened(const std::string& path, HidrawDeviceInfo& info) = 0;
    // `report` starts with the report ID (0 when the device numbers none); answers the length
    // read or written, or -errno.
    virtual int getFeature(int fd, std::uint8_t* report, std::size_t size) = 0;
    virtual int setFeature(int fd, const std::uint8_t* report, std::size_t size) = 0;
    // The evdev nodes the kernel's driver made for the node's HID device.
    virtual std::vector<std::string> evdevNodes(const std::string& path) = 0;

    // /dev/uhid (read and write, non-blocking), or -errno.
    virtual int openUhid() = 0;
    virtual void closeUhid(int fd) = 0;
};

}  // namespace nw::platform::hid
