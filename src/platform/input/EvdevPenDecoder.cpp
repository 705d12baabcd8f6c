#include "platform/input/EvdevPenDecoder.h"

namespace nw::platform {

EvdevPenDecoder::Frame EvdevPenDecoder::feed(const input_event& e) {
    if (e.type == EV_SYN && e.code == SYN_DROPPED) {
        dropping_ = true;
        moved_ = false;
        pendingButtons_ = 0;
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
    switch (e.type) {
        case EV_ABS:
            switch (e.code) {
                case ABS_X: x_ = e.value; break;
                case ABS_Y: y_ = e.value; break;
                case ABS_PRESSURE: pressure_ = e.value; break;
                case ABS_TILT_X: tiltX_ = e.value; break;
                case ABS_TILT_Y: tiltY_ = e.value; break;
                case ABS_Z: rotation_ = e.value; break;
                default: return Frame::none;
            }
            moved_ = true;
            return Frame::none;
        case EV_KEY:
            switch (e.code) {
                case BTN_TOOL_PEN: pen_ = e.value != 0; break;
                case BTN_TOOL_RUBBER: rubber_ = e.value != 0; break;
                case BTN_TOUCH: touch_ = e.value != 0; break;
                case BTN_STYLUS:
                case BTN_STYLUS2:
                case BTN_STYLUS3:
                    if (e.value != 2 && pendingButtons_ < pending_.size())
                        pending_[pendingButtons_++] = {e.code, e.value};
                    return Frame::none;
                default: return Frame::none;
            }
            moved_ = true;
            return Frame::none;
        case EV_SYN:
            if (e.code != SYN_REPORT) return Frame::none;
            buttons_ = pending_;
            buttonCount_ = pendingButtons_;
            pendingButtons_ = 0;
            if (!moved_) return buttonCount_ ? Frame::buttonsOnly : Frame::none;
            moved_ = false;
            makeSample();
            return Frame::sample;
        default: return Frame::none;
    }
}

void EvdevPenDecoder::resync(const EvdevDeviceState& s) {
    const auto value = [&](int code) { return s.axisValues[static_cast<std::size_t>(code)]; };
    x_ = value(ABS_X);
    y_ = value(ABS_Y);
    pressure_ = value(ABS_PRESSURE);
    tiltX_ = value(ABS_TILT_X);
    tiltY_ = value(ABS_TILT_Y);
    rotation_ = value(ABS_Z);
    pen_ = s.keysDown.test(BTN_TOOL_PEN);
    rubber_ = s.keysDown.test(BTN_TOOL_RUBBER);
    touch_ = s.keysDown.test(BTN_TOUCH);
    buttonCount_ = 0;
    makeSample();
}

void EvdevPenDecoder::makeSample() {
    sample_.location = mapping_.location(x_, y_);
    sample_.inProximity = pen_ || rubber_;
    sample_.eraser = rubber_;
    sample_.touching = touch_ && sample_.inProximity;
    sample_.pressure = sample_.touching ? mapping_.pressure(pressure_) : 0.0;
    sample_.tiltX = mapping_.tilt(ABS_TILT_X, tiltX_);
    sample_.tiltY = mapping_.tilt(ABS_TILT_Y, tiltY_);
    sample_.rotation = mapping_.rotation(rotation_);
    sample_.delayNanos = 0;
}

}  // namespace nw::platform
