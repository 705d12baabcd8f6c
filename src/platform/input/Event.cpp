#include "platform/input/Event.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace nw::platform {
namespace {

struct FieldScale {
    double scale = 1;
    std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t max = std::numeric_limits<std::int64_t>::max();
    bool ranged = false;
};

constexpr FieldScale kPlain{};
constexpr FieldScale kPressure{65535.0, 0, 65535, true};
constexpr FieldScale kSigned{32767.0, -32767, 32767, true};
constexpr FieldScale kRotation{64.0, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                               true};

const FieldScale& scaleOf(EventField f) {
    switch (f) {
        case EventField::MousePressure:
        case EventField::TabletPressure: return kPressure;
        case EventField::TabletTiltX:
        case EventField::TabletTiltY:
        case EventField::TabletTangentialPressure: return kSigned;
        case EventField::TabletRotation: return kRotation;
        default: return kPlain;
    }
}

bool kept(EventField f) { return static_cast<std::uint32_t>(f) < kEventFieldCount; }

// Nearest integer, halves away from zero, saturated to the int64 range.
std::int64_t roundSaturated(double v) {
    if (std::isnan(v)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (v >= limit) return std::numeric_limits<std::int64_t>::max();
    if (v <= -limit) return std::numeric_limits<std::int64_t>::min();
    return std::llround(v);
}

}  // namespace

bool isMouseEventType(EventType t) {
    switch (t) {
        case EventType::LeftMouseDown:
        case EventType::LeftMouseUp:
        case EventType::RightMouseDown:
        case EventType::RightMouseUp:
        case EventType::MouseMoved:
        case EventType::LeftMouseDragged:
        case EventType::RightMouseDragged:
        case EventType::OtherMouseDown:
        case EventType::OtherMouseUp:
        case EventType::OtherMouseDragged: return true;
        default: return false;
    }
}

bool isKeyEventType(EventType t) {
    return t == EventType::KeyDown || t == EventType::KeyUp || t == EventType::FlagsChanged;
}

bool isTapDisabledNotice(EventType t) {
    return t == EventType::TapDisabledByTimeout || t == EventType::TapDisabledByUserInput;
}

std::optional<Event> Event::mouseEvent(EventType type, Point location, MouseButton button) {
    if (!isMouseEventType(type) || !std::isfinite(location.x) || !std::isfinite(location.y)) return std::nullopt;
    switch (type) {
        case EventType::LeftMouseDown:
        case EventType::LeftMouseUp:
        case EventType::LeftMouseDragged:
            if (button != MouseButton::Left) return std::nullopt;
            break;
        case EventType::RightMouseDown:
        case EventType::RightMouseUp:
        case EventType::RightMouseDragged:
            if (button != MouseButton::Right) return std::nullopt;
            break;
        case EventType::OtherMouseDown:
        case EventType::OtherMouseUp:
        case EventType::OtherMouseDragged:
            if (button == MouseButton::Left || button == MouseButton::Right) return std::nullopt;
            break;
        default: break;  // moved: any button
    }
    Event e(type);
    e.location_ = location;
    e.setIntegerValue(EventField::MouseButtonNumber, static_cast<std::int64_t>(button));
    if (type != EventType::MouseMoved) e.setIntegerValue(EventField::MouseClickState, 1);
    return e;
}

Event Event::keyEvent(std::uint16_t keyCode, bool keyDown, EventFlags flags) {
    Event e(keyDown ? EventType::KeyDown : EventType::KeyUp);
    e.flags_ = flags;
    e.setIntegerValue(EventField::KeyboardKeycode, keyCode);
    return e;
}

std::int64_t Event::integerValue(EventField f) const {
    return kept(f) ? fields_[static_cast<std::uint32_t>(f)].i : 0;
}

double Event::doubleValue(EventField f) const {
    return kept(f) ? fields_[static_cast<std::uint32_t>(f)].d : 0.0;
}

void Event::setIntegerValue(EventField f, std::int64_t v) {
    if (!kept(f)) return;
    const FieldScale& s = scaleOf(f);
    if (s.ranged) v = v < s.min ? s.min : (v > s.max ? s.max : v);
    Slot& slot = fields_[static_cast<std::uint32_t>(f)];
    slot.i = v;
    slot.d = static_cast<double>(v) / s.scale;
}

void Event::setDoubleValue(EventField f, double v) {
    if (!kept(f)) return;
    const FieldScale& s = scaleOf(f);
    if (std::isnan(v)) v = 0;
    if (s.ranged) {
        const double lo = static_cast<double>(s.min) / s.scale;
        const double hi = static_cast<double>(s.max) / s.scale;
        v = v < lo ? lo : (v > hi ? hi : v);
    }
    Slot& slot = fields_[static_cast<std::uint32_t>(f)];
    slot.d = v;
    std::int64_t i = roundSaturated(v * s.scale);
    if (s.ranged) i = i < s.min ? s.min : (i > s.max ? s.max : i);
    slot.i = i;
}

void Event::setCharacters(std::string_view text) {
    std::size_t n = text.size() < characters_.size() ? text.size() : characters_.size();
    // Never cut a UTF-8 sequence: back up over continuation bytes of a cut character.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    characters_.fill(0);
    std::memcpy(characters_.data(), text.data(), n);
    charactersLength_ = static_cast<std::uint8_t>(n);
}

bool operator==(const Event& a, const Event& b) {
    if (a.type_ != b.type_ || a.location_ != b.location_ || a.flags_ != b.flags_ || a.timestamp_ != b.timestamp_ ||
        a.characters() != b.characters())
        return false;
    for (std::uint32_t k = 0; k < kEventFieldCount; ++k) {
        if (a.fields_[k].i != b.fields_[k].i) return false;
        // Doubles compare by value; NaN never gets stored.
        if (a.fields_[k].d != b.fields_[k].d) return false;
    }
    return true;
}

}  // namespace nw::platform
