#pragma once
// The pen other applications see: a uinput device with the tablet's own axes, ranges,
// resolution, keys and properties under the name "Nibwise Virtual Pen", fed with the events
// that leave the event taps. Each event becomes one evdev frame ending in SYN_REPORT: proximity
// events put the pen or eraser tool in or out, pointer events set position, pressure, tilt and
// rotation (pressure as the event carries it, the lift's included), and left button down and
// up set the tip. The pen comes in as the tool the tablet reported (pen, inking pen, airbrush, ...).
// Side buttons, a puck's frames and other raw events pass through as they came. No allocation
// per event; a frame the device cannot take (its buffer is full) is dropped and counted.
#include <array>
#include <cstdint>
#include <span>

#include "platform/input/EvdevAxisMapping.h"
#include "platform/input/EvdevIo.h"

namespace nw::platform {

class Event;

class UinputPenWriter {
public:
    static constexpr const char* kDeviceName = "Nibwise Virtual Pen";
    // The ids our pen carries: the virtual bus, so that the device is never taken for a tablet.
    static constexpr std::uint16_t kBusType = BUS_VIRTUAL;

    // `mapping` spans what the desktop maps the device over (all of the desktop, as X and most
    // compositors do), so that a point is written where it lies on the desktop.
    UinputPenWriter(EvdevIo& io, const EvdevDeviceInfo& tablet, const EvdevAxisMapping& mapping);
    ~UinputPenWriter();  // destroys the device
    UinputPenWriter(const UinputPenWriter&) = delete;
    UinputPenWriter& operator=(const UinputPenWriter&) = delete;

    // Creates the device; -errno when it cannot be made (no /dev/uinput, no rights).
    int create();
    void destroy();
    bool isCreated() const { return fd_ >= 0; }

    // What the desktop now maps the device over (its screens changed).
    void setMapping(const EvdevAxisMapping& mapping) { mapping_ = mapping; }

    void write(const Event& event);
    void writeButton(std::uint16_t code, std::int32_t value);
    // Raw events as the tablet reported them (codes the device lacks are left out): stage()
    // keeps them for the next frame the pen writes (a pen frame's distance or airbrush wheel
    // goes out with it), flushStaged() writes what is still kept as a frame of its own, and
    // writeRaw() does both at once.
    void stage(std::span<const input_event> events);
    void flushStaged();
    void writeRaw(std::span<const input_event> events) {
        stage(events);
        flushStaged();
    }
    // The tool a pen entering proximity comes in as (BTN_TOOL_PEN, BTN_TOOL_PENCIL, ...); the
    // eraser end stays BTN_TOOL_RUBBER. A code the device lacks counts as BTN_TOOL_PEN.
    void setPenTool(int code) { penTool_ = code; }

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
    int tool_ = 0;  // the tool in proximity (BTN_TOOL_*), 0 out of proximity
    int penTool_ = BTN_TOOL_PEN;
    bool touching_ = false;
    std::array<input_event, 40> frame_{};
    std::size_t count_ = 0;
    std::array<input_event, 32> staged_{};
    std::size_t stagedCount_ = 0;
    std::uint64_t written_ = 0, dropped_ = 0;
};

}  // namespace nw::platform
