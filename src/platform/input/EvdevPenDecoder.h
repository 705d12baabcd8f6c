#pragma once
// Reads a tablet's evdev stream the way the kernel frames it: events accumulate the pen's state
// (axes, tool, tip) until SYN_REPORT closes the frame, and each frame that moved the pen becomes
// one pen sample. After SYN_DROPPED (the kernel's buffer overflowed) everything up to the next
// SYN_REPORT is thrown away and the state must be read back from the device (resync()), as
// the kernel documentation asks. The pen's side buttons are not part of the sample: they are
// collected per frame for the backend to pass on as they came.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/input/EvdevAxisMapping.h"
#include "platform/input/EvdevIo.h"
#include "platform/input/PenSampleSource.h"

namespace nw::platform {

class EvdevPenDecoder {
public:
    enum class Frame { none, sample, buttonsOnly, resyncNeeded };
    struct ButtonChange {
        std::uint16_t code = 0;
        std::int32_t value = 0;
    };
    static constexpr std::size_t kMaxButtonChanges = 8;

    EvdevPenDecoder() = default;
    explicit EvdevPenDecoder(const EvdevAxisMapping& mapping) : mapping_(mapping) {}

    // Takes one event. At the end of a frame answers `sample` (the sample is in sample(); side
    // buttons may have changed too), `buttonsOnly` (only side buttons changed) or `resyncNeeded`
    // (after a drop: call resync() with the device's state, which makes the sample); otherwise
    // `none`.
    Frame feed(const input_event& event);
    // The device's state after a drop; fills sample().
    void resync(const EvdevDeviceState& state);

    const PenSample& sample() const { return sample_; }
    // Side-button changes of the last frame, in order.
    std::size_t buttonChangeCount() const { return buttonCount_; }
    const ButtonChange& buttonChange(std::size_t i) const { return buttons_[i]; }
    std::uint64_t droppedFrames() const { return drops_; }

private:
    void makeSample();

    EvdevAxisMapping mapping_;
    std::int32_t x_ = 0, y_ = 0, pressure_ = 0, tiltX_ = 0, tiltY_ = 0, rotation_ = 0;
    bool pen_ = false, rubber_ = false, touch_ = false;
    bool moved_ = false;     // the frame changed the pen
    bool dropping_ = false;  // between SYN_DROPPED and the next SYN_REPORT
    std::array<ButtonChange, kMaxButtonChanges> buttons_{};
    std::size_t buttonCount_ = 0, pendingButtons_ = 0;
    std::array<ButtonChange, kMaxButtonChanges> pending_{};
    PenSample sample_;
    std::uint64_t drops_ = 0;
};

}  // namespace nw::platform
