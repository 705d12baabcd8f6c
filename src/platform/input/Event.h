#pragma once
// Input events as the program sees them: a type in the platform's numbering, a location in
// global display coordinates (origin at the top left of the primary screen, y down), modifier
// flags, a time stamp in nanoseconds of the platform clock, and the numbered integer and
// double fields.
//
// Every field has one scaled view. A field is kept both as an integer and as a double; writing
// either view sets the other through the field's scale (double = integer / scale), so both
// reads always agree:
//   mouse pressure (2), tablet pressure (19)  integer 0 ... 65535      double 0 ... 1
//   tangential pressure (23), tilt x/y (20, 21) integer -32767 ... 32767 double -1 ... 1
//   rotation (22)                             integer in 1/64 degree     double in degrees
//   every other field                         scale 1
// A double written to a scaled field is clamped into the field's range (NaN counts as 0) and the
// integer view is the product rounded to the nearest integer, halves away from zero: pressure
// 0.5 reads as 32768. An integer written to a ranged field is clamped into its range.
//
// Events are plain values (no heap storage): copy them, keep them, compare them.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Geometry.h"
#include "platform/KeyCodes.h"

namespace nw::platform {

enum class EventType : std::uint32_t {
    Null = 0,
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    TabletPointer = 23,
    TabletProximity = 24,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
    // Notices sent to a tap's callback; they never reach applications.
    TapDisabledByTimeout = 0xFFFFFFFEu,
    TapDisabledByUserInput = 0xFFFFFFFFu,
};

// Field numbers of the platform's event services.
enum class EventField : std::uint32_t {
    MouseEventNumber = 0,
    MouseClickState = 1,
    MousePressure = 2,
    MouseButtonNumber = 3,
    MouseDeltaX = 4,
    MouseDeltaY = 5,
    MouseSubtype = 7,
    KeyboardAutorepeat = 8,
    KeyboardKeycode = 9,
    KeyboardType = 10,
    TabletPointX = 15,
    TabletPointY = 16,
    TabletPointZ = 17,
    TabletPointButtons = 18,
    TabletPressure = 19,
    TabletTiltX = 20,
    TabletTiltY = 21,
    TabletRotation = 22,
    TabletTangentialPressure = 23,
    TabletDeviceID = 24,
    TabletVendor1 = 25,
    TabletVendor2 = 26,
    TabletVendor3 = 27,
    ProximityVendorID = 28,
    ProximityTabletID = 29,
    ProximityPointerID = 30,
    ProximityDeviceID = 31,
    ProximitySystemTabletID = 32,
    ProximityVendorPointerType = 33,
    ProximityVendorPointerSerial = 34,
    ProximityVendorUniqueID = 35,
    ProximityCapabilityMask = 36,
    ProximityPointerType = 37,
    ProximityEnterProximity = 38,
    SourceUserData = 42,
};
inline constexpr std::uint32_t kEventFieldCount = 48;  // field numbers 0 ... 47 are kept

// Values of MouseSubtype.
enum class MouseSubtype : std::int64_t { Default = 0, TabletPoint = 1, TabletProximity = 2 };
// Values of ProximityPointerType.
enum class PointerType : std::int64_t { Unknown = 0, Pen = 1, Cursor = 2, Eraser = 3 };

enum class MouseButton : std::uint32_t { Left = 0, Right = 1, Center = 2 };

// Bit set of event types (bit n = type n); notices are not maskable.
using EventMask = std::uint64_t;
constexpr EventMask eventMaskBit(EventType t) {
    return static_cast<std::uint32_t>(t) < 64 ? (EventMask{1} << static_cast<std::uint32_t>(t)) : 0;
}
inline constexpr EventMask kAllEventsMask = ~EventMask{0};
constexpr bool maskContains(EventMask mask, EventType t) { return (mask & eventMaskBit(t)) != 0; }

bool isMouseEventType(EventType t);
bool isKeyEventType(EventType t);
bool isTapDisabledNotice(EventType t);

class Event {
public:
    Event() = default;
    explicit Event(EventType type) : type_(type) {}

    // A mouse event of a mouse type, with click state 1 for button events. Fails for a type
    // that is not a mouse event, a location that is not finite, or a button that does not fit
    // the type (left types need the left button, right types the right one). The time stamp is
    // left at 0; the event system stamps unstamped events when they are posted.
    static std::optional<Event> mouseEvent(EventType type, Point location, MouseButton button);
    // A key-down or key-up event for a virtual key code.
    static Event keyEvent(std::uint16_t keyCode, bool keyDown, EventFlags flags = 0);

    EventType type() const { return type_; }
    void setType(EventType t) { type_ = t; }
    Point location() const { return location_; }
    void setLocation(Point p) { location_ = p; }
    EventFlags flags() const { return flags_; }
    void setFlags(EventFlags f) { flags_ = f; }
    std::uint64_t timestamp() const { return timestamp_; }  // nanoseconds
    void setTimestamp(std::uint64_t ns) { timestamp_ = ns; }
    double timestampSeconds() const { return static_cast<double>(timestamp_) / 1e9; }

    std::int64_t integerValue(EventField f) const;
    double doubleValue(EventField f) const;
    // Writes to field numbers outside the kept range are ignored; reads of them give 0.
    void setIntegerValue(EventField f, std::int64_t v);
    void setDoubleValue(EventField f, double v);

    // Key events: the virtual key code (field 9), the typed text (up to 15 bytes, cut at a
    // character boundary) and whether the event is an auto-repeat (field 8).
    std::uint16_t keyCode() const { return static_cast<std::uint16_t>(integerValue(EventField::KeyboardKeycode)); }
    bool isAutorepeat() const { return integerValue(EventField::KeyboardAutorepeat) != 0; }
    std::string_view characters() const { return {characters_.data(), charactersLength_}; }
    void setCharacters(std::string_view text);

    friend bool operator==(const Event& a, const Event& b);

private:
    friend class EventSystem;

    struct Slot {
        std::int64_t i = 0;
        double d = 0;
    };
    EventType type_ = EventType::Null;
    Point location_;
    EventFlags flags_ = 0;
    std::uint64_t timestamp_ = 0;
    std::array<Slot, kEventFieldCount> fields_{};
    std::array<char, 15> characters_{};
    std::uint8_t charactersLength_ = 0;
    // Routing only (not compared): the tap whose proxy posted the event, 0 when none.
    std::uint32_t postedByTap_ = 0;
};

}  // namespace nw::platform
