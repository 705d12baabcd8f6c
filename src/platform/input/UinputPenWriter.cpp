/*
 * Turns the program's pointer and proximity events into evdev events for a uinput device. add()
 * gathers a frame in a fixed buffer, and flush() appends the staged raw events, hands the whole
 * frame to the kernel in one write and counts it as written or dropped. tool_ and touching_
 * remember the tool and tip state last put in a frame, so repeated events do not resend those
 * keys. Until create() succeeds, and again after destroy(), events given to the writer are
 * ignored.
 */
#include "platform/input/UinputPenWriter.h"

#include <unistd.h>

#include <cerrno>

#include "platform/input/Event.h"

namespace nw::platform {

EvdevDeviceInfo UinputPenWriter::penInfo(const EvdevDeviceInfo& tablet) {
    EvdevDeviceInfo pen = tablet;
    pen.name = kDeviceName;
    pen.bustype = kBusType;
    return pen;
}

UinputPenWriter::UinputPenWriter(EvdevIo& io, const EvdevDeviceInfo& tablet, const EvdevAxisMapping& mapping)
    : io_(io), info_(penInfo(tablet)), mapping_(mapping) {}

UinputPenWriter::~UinputPenWriter() { destroy(); }

// Calling this again while the device exists returns the same descriptor. A failure leaves fd_
// negative, so a later call tries afresh.
int UinputPenWriter::create() {
    if (fd_ >= 0) return fd_;
    const int fd = io_.createUinputDevice(info_);
    if (fd < 0) return fd;
    fd_ = fd;
    // A new device has no key down. A tool_ left from an earlier device would make setTool() see
    // no change and never announce the pen.
    tool_ = 0;
    touching_ = false;
    return fd_;
}

void UinputPenWriter::destroy() {
    if (fd_ < 0) return;
    // Lift the pen and take it out of proximity first, so nothing downstream keeps a pen down.
    if (touching_ || tool_) {
        if (touching_) add(EV_KEY, BTN_TOUCH, 0);
        if (info_.hasAxis(ABS_PRESSURE)) add(EV_ABS, ABS_PRESSURE, mapping_.axisPressure(0.0));
        setTool(0);
        flush();
    }
    io_.destroyUinputDevice(fd_);
    fd_ = -1;
}

void UinputPenWriter::add(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    if (count_ + 1 >= frame_.size()) return;  // room is kept for the SYN_REPORT
    input_event& e = frame_[count_++];
    // The slot still holds an event of an earlier frame, so it is cleared before the fields are
    // set.
    e = input_event{};
    e.type = type;
    e.code = code;
    e.value = value;
}

void UinputPenWriter::flush() {
    // Staged events follow the pen's own, so for a code present in both, the staged value is the
    // one that stands.
    for (std::size_t i = 0; i < stagedCount_; ++i) add(staged_[i].type, staged_[i].code, staged_[i].value);
    stagedCount_ = 0;
    add(EV_SYN, SYN_REPORT, 0);
    const auto bytes = static_cast<ssize_t>(count_ * sizeof(input_event));
    const ssize_t n = fd_ >= 0 ? ::write(fd_, frame_.data(), static_cast<std::size_t>(bytes)) : -1;
    count_ = 0;
    // A failed or short write counts as dropped. The buffers are already emptied by then, so
    // nothing is retried.
    if (n == bytes)
        ++written_;
    else
        ++dropped_;
}

// The old tool goes out before the new one comes in: from eraser to pen, the frame gets
// BTN_TOOL_RUBBER 0, then BTN_TOOL_PEN 1.
void UinputPenWriter::setTool(int tool) {
    if (tool == tool_) return;
    if (tool_) add(EV_KEY, static_cast<std::uint16_t>(tool_), 0);
    if (tool) add(EV_KEY, static_cast<std::uint16_t>(tool), 1);
    tool_ = tool;
}

void UinputPenWriter::writeButton(std::uint16_t code, std::int32_t value) {
    input_event e{};
    e.type = EV_KEY;
    e.code = code;
    e.value = value;
    writeRaw(std::span<const input_event>(&e, 1));
}

void UinputPenWriter::stage(std::span<const input_event> events) {
    if (fd_ < 0) return;
    for (const auto& e : events) {
        // EV_SYN matches none of these cases, so a SYN_REPORT among the raw events cannot split
        // the frame that flush() closes itself. The REL and MSC bounds are checked before the
        // lookup.
        const bool known = (e.type == EV_KEY && info_.hasKey(e.code)) || (e.type == EV_ABS && info_.hasAxis(e.code)) ||
                           (e.type == EV_REL && e.code < REL_CNT && info_.relativeAxes.test(e.code)) ||
                           (e.type == EV_MSC && e.code < MSC_CNT && info_.misc.test(e.code));
        if (known && stagedCount_ < staged_.size()) staged_[stagedCount_++] = e;
    }
}

void UinputPenWriter::flushStaged() {
    // With nothing staged, no empty frame is written and neither counter moves.
    if (fd_ < 0 || !stagedCount_) return;
    flush();
}

void UinputPenWriter::write(const Event& event) {
    if (fd_ < 0) return;
    const EventType type = event.type();
    const bool pointer = type == EventType::MouseMoved || type == EventType::LeftMouseDown ||
                         type == EventType::LeftMouseDragged || type == EventType::LeftMouseUp;
    if (type != EventType::TabletProximity && !pointer) return;

    const Point at = event.location();
    if (type == EventType::TabletProximity) {
        const bool entering = event.integerValue(EventField::ProximityEnterProximity) != 0;
        const bool eraser = event.integerValue(EventField::ProximityPointerType) == static_cast<std::int64_t>(PointerType::Eraser);
        if (entering) {
            const auto [ax, ay] = mapping_.axisLocation(at);
            add(EV_ABS, ABS_X, ax);
            add(EV_ABS, ABS_Y, ay);
            // An eraser on a device without BTN_TOOL_RUBBER comes in as penTool_ if the device has
            // that key, else as BTN_TOOL_PEN.
            setTool(eraser && info_.hasKey(BTN_TOOL_RUBBER) ? BTN_TOOL_RUBBER
                    : info_.hasKey(penTool_)                     ? penTool_
                                                                 : BTN_TOOL_PEN);
        } else {
            if (touching_) add(EV_KEY, BTN_TOUCH, 0);
            touching_ = false;
            // No pressure is the range's minimum, which is not always 0.
            if (info_.hasAxis(ABS_PRESSURE)) add(EV_ABS, ABS_PRESSURE, mapping_.axisPressure(0.0));
            setTool(0);
        }
        flush();
        return;
    }

    // Pointer events without a proximity before them (posted by the program itself) bring the
    // pen in.
    if (!tool_) setTool(BTN_TOOL_PEN);
    const bool tablet = event.integerValue(EventField::MouseSubtype) == static_cast<std::int64_t>(MouseSubtype::TabletPoint);
    // The lift carries the tablet's own last pressure: a tablet that lifts above its threshold
    // says so, and the applications' own thresholds see what it said.
    const double pressure = type == EventType::MouseMoved ? 0.0
                            : tablet ? event.doubleValue(EventField::TabletPressure)
                                     : event.doubleValue(EventField::MousePressure);
    const auto [ax, ay] = mapping_.axisLocation(at);
    add(EV_ABS, ABS_X, ax);
    add(EV_ABS, ABS_Y, ay);
    if (info_.hasAxis(ABS_PRESSURE)) add(EV_ABS, ABS_PRESSURE, mapping_.axisPressure(pressure));
    // Without tablet data the tilt and rotation axes are not sent, and evdev keeps their last
    // values.
    if (tablet) {
        const auto [tiltX, tiltY] =
            mapping_.axisTilts(event.doubleValue(EventField::TabletTiltX), event.doubleValue(EventField::TabletTiltY));
        if (info_.hasAxis(ABS_TILT_X)) add(EV_ABS, ABS_TILT_X, tiltX);
        if (info_.hasAxis(ABS_TILT_Y)) add(EV_ABS, ABS_TILT_Y, tiltY);
        if (info_.hasAxis(ABS_Z)) add(EV_ABS, ABS_Z, mapping_.axisRotation(event.doubleValue(EventField::TabletRotation)));
    }
    // Moves and lifts both mean tip up. Down, dragged, up sends BTN_TOUCH 1, nothing, then 0; a
    // drag with no down before it still presses the tip.
    const bool touching = type == EventType::LeftMouseDown || type == EventType::LeftMouseDragged;
    if (touching != touching_) add(EV_KEY, BTN_TOUCH, touching ? 1 : 0);
    touching_ = touching;
    flush();
}

}  // namespace nw::platform
