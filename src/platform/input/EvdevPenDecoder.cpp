#include "platform/input/EvdevPenDecoder.h"

namespace nw::platform {
namespace {

constexpr unsigned toolBit(int code) { return 1u << (code - BTN_TOOL_PEN); }
constexpr unsigned kRubberBit = toolBit(BTN_TOOL_RUBBER);

bool isSampleAxis(int code) {
    return code == ABS_X || code == ABS_Y || code == ABS_PRESSURE || code == ABS_TILT_X || code == ABS_TILT_Y ||
           code == ABS_Z;
}

// Keys that follow the hand, not the tool: side buttons of a pen, buttons of a puck.
bool isButton(int code) {
    return (code >= BTN_MOUSE && code <= BTN_TASK) || code == BTN_STYLUS || code == BTN_STYLUS2 ||
           code == BTN_STYLUS3;
}

}  // namespace

bool EvdevPenDecoder::isPenTool(int code) {
    return code == BTN_TOOL_PEN || code == BTN_TOOL_PENCIL || code == BTN_TOOL_BRUSH || code == BTN_TOOL_AIRBRUSH;
}

bool EvdevPenDecoder::isPuckTool(int code) { return code == BTN_TOOL_MOUSE || code == BTN_TOOL_LENS; }

int EvdevPenDecoder::penTool() const {
    if (penTools_ & kRubberBit) return BTN_TOOL_RUBBER;
    for (const int code : {BTN_TOOL_PEN, BTN_TOOL_PENCIL, BTN_TOOL_BRUSH, BTN_TOOL_AIRBRUSH})
        if (penTools_ & toolBit(code)) return code;
    return 0;
}

void EvdevPenDecoder::keep(const input_event& e, bool extra) {
    if (pendingCount_ < pending_.size()) pending_[pendingCount_++] = {{e.type, e.code, e.value}, extra};
}

bool EvdevPenDecoder::setMapping(const EvdevAxisMapping& mapping) {
    const Point before = mapping_.location(x_, y_);
    mapping_ = mapping;
    return mapping_.location(x_, y_) != before;
}

EvdevPenDecoder::Frame EvdevPenDecoder::feed(const input_event& e) {
    if (e.type == EV_SYN && e.code == SYN_DROPPED) {
        dropping_ = true;
        moved_ = false;
        pendingCount_ = 0;
        ++drops_;
        return Frame::none;
    }
    if (dropping_) {
        if (e.type == EV_SYN && e.code == SYN_REPORT) {
            dropping_ = false;
            return Frame::resyncNeeded;
        }
        return Frame::none;
    }
    if (e.type == EV_SYN) {
        if (e.code != SYN_REPORT) return Frame::none;
        // A puck's frame goes on whole, whichever order its tool key came in; a pen's keeps
        // only what the sample does not carry.
        const bool puckFrame = (puckFrame_ || puck_) && !penTools_;
        puckFrame_ = puck_;
        rawCount_ = 0;
        for (std::size_t i = 0; i < pendingCount_; ++i)
            if (puckFrame || pending_[i].extra) raw_[rawCount_++] = pending_[i].event;
        pendingCount_ = 0;
        if (puckFrame) {
            moved_ = false;
            return rawCount_ ? Frame::passthrough : Frame::none;
        }
        if (!moved_) return rawCount_ ? Frame::rawOnly : Frame::none;
        moved_ = false;
        makeSample();
        return Frame::sample;
    }
    // The node's state moves whichever tool is in proximity: the kernel sends only changes, so a
    // pen coming in where the puck left carries no new x.
    switch (e.type) {
        case EV_ABS:
            switch (e.code) {
                case ABS_X: x_ = e.value; break;
                case ABS_Y: y_ = e.value; break;
                case ABS_PRESSURE: pressure_ = e.value; break;
                case ABS_TILT_X: tiltX_ = e.value; break;
                case ABS_TILT_Y: tiltY_ = e.value; break;
                case ABS_Z: rotation_ = e.value; break;
                default: break;
            }
            keep(e, !isSampleAxis(e.code));
            if (isSampleAxis(e.code)) moved_ = true;
            return Frame::none;
        case EV_KEY: {
            const int code = e.code;
            if (e.value == 2) return Frame::none;  // autorepeat
            if (code >= 0 && code < KEY_CNT) keys_.set(static_cast<std::size_t>(code), e.value != 0);
            if (isPuckTool(code)) {
                puck_ = e.value != 0;
                puckFrame_ = true;
                keep(e, false);
            } else if (isPenTool(code) || code == BTN_TOOL_RUBBER) {
                penTools_ = e.value ? penTools_ | toolBit(code) : penTools_ & ~toolBit(code);
                moved_ = true;
            } else if (code == BTN_TOUCH) {
                touch_ = e.value != 0;
                keep(e, false);
                moved_ = true;
            } else if (isButton(code)) {
                keep(e, true);
            }
            return Frame::none;
        }
        case EV_REL: keep(e, false); return Frame::none;
        // Which of the user's pens it is (MSC_SERIAL): handed on with the frame, so that each
        // pen stays itself to the applications.
        case EV_MSC: keep(e, true); return Frame::none;
        default: return Frame::none;
    }
}

EvdevPenDecoder::Frame EvdevPenDecoder::resync(const EvdevDeviceState& s) {
    const auto value = [&](int code) { return s.axisValues[static_cast<std::size_t>(code)]; };
    x_ = value(ABS_X);
    y_ = value(ABS_Y);
    pressure_ = value(ABS_PRESSURE);
    tiltX_ = value(ABS_TILT_X);
    tiltY_ = value(ABS_TILT_Y);
    rotation_ = value(ABS_Z);
    penTools_ = 0;
    for (int code = BTN_TOOL_PEN; code <= BTN_TOOL_AIRBRUSH; ++code)
        if (s.keysDown.test(static_cast<std::size_t>(code))) penTools_ |= toolBit(code);
    const bool puck = s.keysDown.test(BTN_TOOL_MOUSE) || s.keysDown.test(BTN_TOOL_LENS);
    touch_ = s.keysDown.test(BTN_TOUCH);
    // What changed unseen is handed on as raw events: a button released during the drop is
    // released downstream too.
    rawCount_ = 0;
    const auto add = [&](std::uint16_t type, std::uint16_t code, std::int32_t v) {
        if (rawCount_ < raw_.size()) raw_[rawCount_++] = {type, code, v};
    };
    for (int code = 0; code < KEY_CNT; ++code) {
        const auto bit = static_cast<std::size_t>(code);
        if (s.keysDown.test(bit) == keys_.test(bit)) continue;
        if (isButton(code) || isPuckTool(code)) add(EV_KEY, static_cast<std::uint16_t>(code), s.keysDown.test(bit) ? 1 : 0);
    }
    keys_ = s.keysDown;
    if (puck) {
        add(EV_ABS, ABS_X, x_);
        add(EV_ABS, ABS_Y, y_);
    }
    puck_ = puck;
    puckFrame_ = puck;
    pendingCount_ = 0;
    moved_ = false;
    makeSample();
    return puck && !penTools_ ? Frame::passthrough : Frame::sample;
}

void EvdevPenDecoder::makeSample() {
    sample_.location = mapping_.location(x_, y_);
    sample_.inProximity = penTools_ != 0;
    sample_.eraser = (penTools_ & kRubberBit) != 0;
    sample_.touching = touch_ && sample_.inProximity;
    // In proximity the pressure is the tablet's own, on the lift too (a tablet that lifts above
    // its threshold says so); hover events carry none whatever it is.
    sample_.pressure = sample_.inProximity ? mapping_.pressure(pressure_) : 0.0;
    const auto [tiltX, tiltY] = mapping_.screenTilt(tiltX_, tiltY_);
    sample_.tiltX = tiltX;
    sample_.tiltY = tiltY;
    sample_.rotation = mapping_.rotation(rotation_);
    sample_.delayNanos = 0;
}

}  // namespace nw::platform
