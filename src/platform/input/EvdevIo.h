#pragma once
// The few kernel calls the evdev backend makes on device nodes, behind one narrow interface, so
// that tests put pipes and socket pairs where the nodes would be: opening a node, reading what
// it is (name, ids, axes with their ranges, keys, properties) and its current state, grabbing
// it, and creating and destroying a uinput device. Events themselves travel with plain read(2)
// and write(2) on the descriptors, so a pipe carries them as a node would.
#include <linux/input.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace nw::platform {

// What an input device node is.
struct EvdevDeviceInfo {
    std::string name;
    std::string phys;  // where the device sits ("usb-0000:00:14.0-2/input0")
    std::uint16_t bustype = 0;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint16_t version = 0;
    std::bitset<KEY_CNT> keys;
    std::bitset<ABS_CNT> axes;
    std::bitset<REL_CNT> relativeAxes;  // a puck's wheel
    std::bitset<MSC_CNT> misc;  // MSC_SERIAL: which of the user's pens (its serial number)
    std::bitset<INPUT_PROP_CNT> properties;
    std::array<input_absinfo, ABS_CNT> axisInfo{};  // ranges and resolution of the axes present

    bool hasKey(int code) const { return code >= 0 && code < KEY_CNT && keys.test(static_cast<std::size_t>(code)); }
    bool hasAxis(int code) const { return code >= 0 && code < ABS_CNT && axes.test(static_cast<std::size_t>(code)); }
    // A pen: absolute x and y with a stylus tool (the pen, or the inking pen, stroke pen or
    // airbrush the kernel's Wacom driver names apart). A pad has neither tool.
    bool isPen() const {
        return hasAxis(ABS_X) && hasAxis(ABS_Y) &&
               (hasKey(BTN_TOOL_PEN) || hasKey(BTN_TOOL_PENCIL) || hasKey(BTN_TOOL_BRUSH) || hasKey(BTN_TOOL_AIRBRUSH));
    }
};

// The state of a node right now (after the kernel dropped events): keys down and axis values.
struct EvdevDeviceState {
    std::bitset<KEY_CNT> keysDown;
    std::array<std::int32_t, ABS_CNT> axisValues{};
};

class EvdevIo {
public:
    virtual ~EvdevIo() = default;
    // The process's kernel.
    static EvdevIo& system();

    // A descriptor, or -errno (-EACCES without the rights to the node).
    virtual int openNode(const std::string& path) = 0;
    virtual void closeNode(int fd) = 0;
    virtual bool describe(int fd, EvdevDeviceInfo& info) = 0;
    // What a node is without opening it (from sysfs), for a node we may not open; false when
    // unknown.
    virtual bool describeUnopened(const std::string& path, EvdevDeviceInfo& info) = 0;
    virtual bool readState(int fd, EvdevDeviceState& state) = 0;
    // Exclusive use: no other reader gets the node's events while grabbed.
    virtual bool grab(int fd, bool grabbed) = 0;
    // Whether no other descriptor holds the node grabbed (another tablet driver, a remote
    // desktop): a grab is the one question the kernel answers about it, let go of at once.
    bool isFree(int fd) {
        if (!grab(fd, true)) return false;
        grab(fd, false);
        return true;
    }
    // How often a node another program holds grabbed is looked at again (seconds).
    static constexpr double kHeldElsewhereRetry = 1.0;

    // A uinput device with the name, ids, keys, axes (ranges, resolution) and properties of
    // `like`; answers its descriptor (events are written to it) or -errno.
    virtual int createUinputDevice(const EvdevDeviceInfo& like) = 0;
    // Removes the device and closes its descriptor.
    virtual void destroyUinputDevice(int fd) = 0;
    // Whether a uinput device could be made now (/dev/uinput there and writable): 0, or -errno.
    virtual int probeUinput() = 0;
};

}  // namespace nw::platform
