/*
 * Performs the hidraw and uhid calls with real system calls, holding no state of its own: a node
 * opened by openNode yields the descriptor that describe and the feature calls then take, and the
 * caller hands it back to closeNode. Calls that go by path instead read sysfs, where the node's
 * file name (hidraw3, say) leads to its HID device, so they work without the right to open the
 * node.
 */
#include "platform/hid/HidrawIo.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace nw::platform::hid {
namespace {

class SystemHidrawIo final : public HidrawIo {
public:
    int openNode(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // errno is read before any other call can overwrite it; callers tell failure by the sign,
        // so -EACCES stays distinct from a missing node's -ENOENT.
        return fd < 0 ? -errno : fd;
    }
    void closeNode(int fd) override {
        if (fd >= 0) ::close(fd);
    }
    // Ids and report descriptor are required, while a name, physical path or serial that cannot be
    // read just leaves its field as it was. On false, info may already be partly filled.
    bool describe(int fd, HidrawDeviceInfo& info) override {
        hidraw_devinfo raw{};
        if (ioctl(fd, HIDIOCGRAWINFO, &raw) < 0) return false;
        info.bustype = raw.bustype;
        info.vendor = static_cast<std::uint16_t>(raw.vendor);
        info.product = static_cast<std::uint16_t>(raw.product);
        char text[256] = {};
        // One byte less than the buffer is offered, so the zeroed last byte still ends the string
        // when the kernel cuts a long name.
        if (ioctl(fd, HIDIOCGRAWNAME(sizeof text - 1), text) >= 0) info.name = text;
        std::fill(std::begin(text), std::end(text), 0);
        if (ioctl(fd, HIDIOCGRAWPHYS(sizeof text - 1), text) >= 0) info.phys = text;
        std::fill(std::begin(text), std::end(text), 0);
        if (ioctl(fd, HIDIOCGRAWUNIQ(sizeof text - 1), text) >= 0) info.uniq = text;
        int size = 0;
        if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0) return false;
        hidraw_report_descriptor descriptor{};
        // The kernel copies as many bytes as this field asks for, so it must be set before
        // HIDIOCGRDESC.
        descriptor.size = static_cast<std::uint32_t>(size);
        if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return false;
        info.descriptor.assign(descriptor.value, descriptor.value + descriptor.size);
        return true;
    }
    bool describeUnopened(const std::string& path, HidrawDeviceInfo& info) override {
        // The HID device's uevent: HID_ID=0003:0000056A:00000357 and HID_NAME=...
        const auto uevent = std::filesystem::path("/sys/class/hidraw") / std::filesystem::path(path).filename() / "device" / "uevent";
        std::ifstream in(uevent);
        std::string line;
        bool found = false;
        while (std::getline(in, line)) {
            if (line.rfind("HID_ID=", 0) == 0) {
                unsigned bus = 0, vendor = 0, product = 0;
                // The 7 skips "HID_ID="; the example line above yields bus 3, vendor 0x056A and
                // product 0x0357. Only a line with all three numbers makes the answer true.
                if (std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3) {
                    info.bustype = bus;
                    info.vendor = static_cast<std::uint16_t>(vendor);
                    info.product = static_cast<std::uint16_t>(product);
                    found = true;
                }
            } else if (line.rfind("HID_NAME=", 0) == 0) {
                info.name = line.substr(9);
            } else if (line.rfind("HID_PHYS=", 0) == 0) {
                info.phys = line.substr(9);
            }
        }
        return found;
    }
    int getFeature(int fd, std::uint8_t* report, std::size_t size) override {
        // The request number itself encodes the buffer size, and success returns the byte count,
        // not zero.
        const int n = ioctl(fd, HIDIOCGFEATURE(size), report);
        return n < 0 ? -errno : n;
    }
    int setFeature(int fd, const std::uint8_t* report, std::size_t size) override {
        const int n = ioctl(fd, HIDIOCSFEATURE(size), report);
        return n < 0 ? -errno : n;
    }
    std::vector<std::string> evdevNodes(const std::string& path) override {
        namespace fs = std::filesystem;
        std::vector<std::string> nodes;
        std::error_code ec;
        const fs::path inputs = fs::path("/sys/class/hidraw") / fs::path(path).filename() / "device" / "input";
        // With the error code passed in, a missing input directory gives an empty loop instead of
        // an exception. Names such as mouse0 are passed over, event7 becomes /dev/input/event7.
        for (const auto& input : fs::directory_iterator(inputs, ec))
            for (const auto& child : fs::directory_iterator(input.path(), ec))
                if (const std::string name = child.path().filename().string(); name.rfind("event", 0) == 0)
                    nodes.push_back("/dev/input/" + name);
        // Directory order is unspecified; sorting makes the result repeatable, though as text, so
        // event10 comes before event9.
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    }
    int openUhid() override {
        const int fd = ::open("/dev/uhid", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? -errno : fd;
    }
    void closeUhid(int fd) override {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

HidrawIo& HidrawIo::system() {
    // Never deleted, so references to it stay valid even while other static objects are being
    // destroyed.
    static SystemHidrawIo* instance = new SystemHidrawIo();
    return *instance;
}

}  // namespace nw::platform::hid
