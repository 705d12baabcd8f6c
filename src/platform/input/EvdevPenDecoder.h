#pragma once
// Reads a tablet's evdev stream the way the kernel frames it: events accumulate the node's state
// (axes, tool, tip) until SYN_REPORT closes the frame, and each frame that moved a pen becomes
// one pen sample. After SYN_DROPPED (the kernel's buffer overflowed) everything up to the next
// SYN_REPORT is thrown away and the state must be read back from the device (resync()), as
// the kernel documentation asks.
//
// Every stylus is a pen: the kernel's Wacom driver reports the inking pen, the stroke pen and
// the airbrush as BTN_TOOL_PENCIL, BTN_TOOL_BRUSH and BTN_TOOL_AIRBRUSH, and they are filtered
// as BTN_TOOL_PEN is. A puck (BTN_TOOL_MOUSE, BTN_TOOL_LENS) is not a pen: its frames are
// handed on as they came (`passthrough`). What a pen frame carries besides the sample (side
// buttons, the airbrush wheel, the distance, the pen's serial number) is collected per frame as
// raw events for the backend to pass on unchanged.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "platform/input/EvdevAxisMapping.h"
#include "platform/input/EvdevIo.h"
#include "platform/input/PenSampleSource.h"

namespace nw::platform {

class EvdevPenDecoder {
public:
    enum class Frame { none, sample, rawOnly, resyncNeeded, passthrough };
    struct RawEvent {
        std::uint16_t type = 0;
        std::uint16_t code = 0;
        std::int32_t value = 0;
    };
    static constexpr std::size_t kMaxRawEvents = 32;

    EvdevPenDecoder() = default;
    explicit EvdevPenDecoder(const EvdevAxisMapping& mapping) : mapping_(mapping) {}
    // Places the samples from the next frame on anew (the screens changed); the pen's state stays.
    // True when the pen, where it last was, now lands on another point.
    bool setMapping(const EvdevAxisMapping& mapping);

    // Takes one event. At the end of a frame answers `sample` (the sample is in sample(); raw
    // events may come with it), `rawOnly` (only side buttons or other extras changed),
    // `passthrough` (a puck's frame: hand the raw events on as they are) or `resyncNeeded`
    // (after a drop: call resync() with the device's state); otherwise `none`.
    Frame feed(const input_event& event);
    // The device's state after a drop. Makes the sample and, as raw events, the buttons whose
    // state changed unseen (a release lost in the drop is not lost for good). Answers
    // `passthrough` while a puck is in proximity, `sample` otherwise.
    Frame resync(const EvdevDeviceState& state);

    const PenSample& sample() const { return sample_; }
    // The tool code of the pen in proximity (BTN_TOOL_PEN, ..._PENCIL, ..._RUBBER, ...); 0 when
    // none is.
    int penTool() const;
    bool isPuckInProximity() const { return puck_; }
    // The raw events of the last frame, in order.
    std::size_t rawEventCount() const { return rawCount_; }
    const RawEvent& rawEvent(std::size_t i) const { return raw_[i]; }
    std::uint64_t droppedFrames() const { return drops_; }

    static bool isPenTool(int code);
    static bool isPuckTool(int code);

private:
    void makeSample();
    void keep(const input_event& e, bool extra);

    EvdevAxisMapping mapping_;
    std::int32_t x_ = 0, y_ = 0, pressure_ = 0, tiltX_ = 0, tiltY_ = 0, rotation_ = 0;
    unsigned penTools_ = 0;  // bit per pen tool code in proximity (bit 0: BTN_TOOL_PEN)
    bool puck_ = false, touch_ = false;
    bool puckFrame_ = false;  // a puck was in proximity during the frame
    bool moved_ = false;      // the frame changed the pen
    bool dropping_ = false;   // between SYN_DROPPED and the next SYN_REPORT
    std::bitset<KEY_CNT> keys_;  // buttons down as last seen
    struct Kept {
        RawEvent event;
        bool extra = false;  // not part of the sample: handed on with a pen's frame too
    };
    std::array<RawEvent, kMaxRawEvents> raw_{};
    std::array<Kept, kMaxRawEvents> pending_{};
    std::size_t rawCount_ = 0, pendingCount_ = 0;
    PenSample sample_;
    std::uint64_t drops_ = 0;
};

}  // namespace nw::platform
