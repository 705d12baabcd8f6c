#pragma once
// The pen other applications see: a uinput device with the tablet's own axes, ranges,
// resolution, keys and properties under the name "Nibwise Virtual Pen", fed with the events
// that leave the event taps. Each event becomes one evdev frame ending in SYN_REPORT: proximity
// events put the pen or eraser tool in or out, pointer events set position, pressure, tilt and
// rotation, and left button down and up set the tip. Side buttons pass through as they came.
// No allocation per event; a frame the device cannot take (its buffer is full) is dropped and
// counted.
#include <array>
#include <cstdint>

#include "platform/input/EvdevAxisMapping.h"
#include "platform/input/EvdevIo.h"

namespace nw::platform {

class Event;

class UinputPenWriter {
public:
    static constexpr const char* kDeviceName = "Nibwise Virtual Pen";
    // The ids our pen carries: the virtual bus, so that the device is never taken for a tablet.
    static constexpr std::uint16_t kBusType = BUS_VIRTUAL;

    UinputPenWriter(EvdevIo& io, const EvdevDeviceInfo& tablet, const EvdevAxisMapping& mapping);
    ~UinputPenWriter();  // destroys the device
    UinputPenWriter(const UinputPenWriter&) = delete;
    UinputPenWriter& operator=(const UinputPenWriter&) = delete;

    // Creates the device; -errno when it cannot be made (no /dev/uinput, no rights).
    int create();
    void destroy();
    bool isCreated() const { return fd_ >= 0; }

    void write(const Event& event);
    void writeButton(std::uint16_t code, std::int32_t value);

    std::uint64_t framesWritten() const { return written_; }
    std::uint64_t framesDropped() const { return dropped_; }
    // The capabilities the device is created with: the tablet's, under our name and ids.
    static EvdevDeviceInfo penInfo(const EvdevDeviceInfo& tablet);

private:
    void add(std::uint16_t type, std::uint16_t code, std::int32_t value);
    void flush();
    void setTool(int tool);

    EvdevIo& io_;
    EvdevDeviceInfo info_;
    EvdevAxisMapping mapping_;
    int fd_ = -1;
    int tool_ = 0;  // BTN_TOOL_PEN, BTN_TOOL_RUBBER or 0 out of proximity
    bool touching_ = false;
    std::array<input_event, 16> frame_{};
    std::size_t count_ = 0;
    std::uint64_t written_ = 0, dropped_ = 0;
};

}  // namespace nw::platform
