/*
 * Runs a small state machine over pen samples: proximity, tip and eraser state from the sample
 * before decide which events the next one makes. synthesize() closes the old state first, then
 * opens the new one, then adds the pointer event, building each through proximityEvent() or
 * pointerEvent(). Those two only read the state, so the order in which synthesize() updates it
 * around the calls decides what the events say.
 */
#include "platform/input/TabletEventSynthesizer.h"

#include <cmath>

namespace nw::platform {

namespace {
constexpr std::uint64_t kDoubleClickNanos = 400'000'000;
constexpr double kDoubleClickDistance = 5;
}  // namespace

void TabletEventSynthesizer::countClick(Point location, std::uint64_t timestamp) {
    // The order test comes before the subtraction because the times are unsigned: an earlier
    // timestamp would wrap to a huge gap. Exactly 400 ms still counts; a distance of 3 + 1 = 4
    // points does, 3 + 2 = 5 does not.
    const bool again = hasPressed_ && timestamp >= lastPressTime_ && timestamp - lastPressTime_ <= kDoubleClickNanos &&
                       std::abs(location.x - lastPressLocation_.x) + std::abs(location.y - lastPressLocation_.y) <
                           kDoubleClickDistance;
    // Compared with the latest press, not the first of the series, so a series may last longer
    // than 400 ms in all.
    clickState_ = again ? clickState_ + 1 : 1;
    hasPressed_ = true;
    lastPressTime_ = timestamp;
    lastPressLocation_ = location;
}

Event TabletEventSynthesizer::proximityEvent(Point location, bool entering, bool eraser,
                                             std::uint64_t timestamp) const {
    Event e(EventType::TabletProximity);
    e.setLocation(location);
    e.setTimestamp(timestamp);
    e.setIntegerValue(EventField::MouseSubtype, static_cast<std::int64_t>(MouseSubtype::TabletProximity));
    e.setIntegerValue(EventField::ProximityVendorID, identity_.vendorId);
    e.setIntegerValue(EventField::ProximityTabletID, identity_.tabletId);
    e.setIntegerValue(EventField::ProximityPointerID, identity_.pointerId);
    e.setIntegerValue(EventField::ProximityDeviceID, identity_.deviceId);
    e.setIntegerValue(EventField::ProximitySystemTabletID, identity_.systemTabletId);
    e.setIntegerValue(EventField::ProximityVendorPointerSerial, identity_.pointerSerial);
    e.setIntegerValue(EventField::ProximityCapabilityMask, identity_.capabilityMask);
    e.setIntegerValue(EventField::ProximityPointerType,
                      static_cast<std::int64_t>(eraser ? PointerType::Eraser : PointerType::Pen));
    e.setIntegerValue(EventField::ProximityEnterProximity, entering ? 1 : 0);
    return e;
}

Event TabletEventSynthesizer::pointerEvent(EventType type, const PenSample& s, std::uint64_t timestamp) const {
    Event e(type);
    e.setLocation(s.location);
    e.setTimestamp(timestamp);
    e.setIntegerValue(EventField::MouseButtonNumber, 0);
    if (type != EventType::MouseMoved) e.setIntegerValue(EventField::MouseClickState, clickState_);
    e.setIntegerValue(EventField::MouseSubtype, static_cast<std::int64_t>(MouseSubtype::TabletPoint));
    // The movement since the previous report to the fraction (its integer view rounds): a pen
    // reporting fast moves less than a point at a time.
    e.setDoubleValue(EventField::MouseDeltaX, s.location.x - last_.x);
    e.setDoubleValue(EventField::MouseDeltaY, s.location.y - last_.y);
    // A release keeps the pressure its sample reports although the tip is no longer touching; a
    // hovering pen reports 0 whatever the sample says.
    const double pressure = s.touching || type == EventType::LeftMouseUp ? s.pressure : 0.0;
    e.setDoubleValue(EventField::MousePressure, type == EventType::MouseMoved ? 0.0 : pressure);
    e.setDoubleValue(EventField::TabletPressure, pressure);
    e.setDoubleValue(EventField::TabletTiltX, s.tiltX);
    e.setDoubleValue(EventField::TabletTiltY, s.tiltY);
    e.setDoubleValue(EventField::TabletRotation, s.rotation);
    e.setIntegerValue(EventField::TabletPointButtons, s.touching ? 1 : 0);
    e.setIntegerValue(EventField::TabletDeviceID, identity_.deviceId);
    return e;
}

std::size_t TabletEventSynthesizer::synthesize(const PenSample& s, std::uint64_t timestamp, Events& out) {
    // Returns before any state changes, so a bad sample in mid-stroke leaves the tip down and the
    // next good one goes on dragging.
    if (!std::isfinite(s.location.x) || !std::isfinite(s.location.y)) return 0;
    std::size_t n = 0;
    // Turning the pen over counts as leaving. With the tip down before and after, one sample gives
    // up, leave, enter and down: 4 events, exactly what Events holds.
    const bool leaving = inProximity_ && (!s.inProximity || s.eraser != eraser_);
    if (leaving) {
        if (tipDown_) {
            PenSample lift = s;
            // Released where the pen was last seen, so the movement is 0 and the stroke gets no
            // extra stretch to the new sample's location.
            lift.location = last_;
            lift.pressure = 0;
            lift.touching = false;
            out[n++] = pointerEvent(EventType::LeftMouseUp, lift, timestamp);
            tipDown_ = false;
        }
        // Still the old eraser_ value, so the leave event names the same pointer type as the enter
        // event it closes.
        out[n++] = proximityEvent(last_, false, eraser_, timestamp);
        inProximity_ = false;
    }
    if (!s.inProximity) return n;
    if (!inProximity_) {
        eraser_ = s.eraser;
        out[n++] = proximityEvent(s.location, true, eraser_, timestamp);
        inProximity_ = true;
        // Makes the first pointer event after entering report no movement, instead of a jump from
        // where the pen left.
        last_ = s.location;
    }
    EventType type;
    if (s.touching) type = tipDown_ ? EventType::LeftMouseDragged : EventType::LeftMouseDown;
    else type = tipDown_ ? EventType::LeftMouseUp : EventType::MouseMoved;
    // Before pointerEvent(), which copies clickState_ into the event; the release later carries
    // the same number, as only a press changes it.
    if (type == EventType::LeftMouseDown) countClick(s.location, timestamp);
    out[n++] = pointerEvent(type, s, timestamp);
    tipDown_ = s.touching;
    // Only now, since pointerEvent() takes the movement from the old last_.
    last_ = s.location;
    return n;
}

// The click series is kept, so a press soon after a reset can still continue it.
void TabletEventSynthesizer::reset() {
    inProximity_ = false;
    tipDown_ = false;
    eraser_ = false;
    last_ = {};
}

}  // namespace nw::platform
