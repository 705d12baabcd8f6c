/*
 * Checks Event as a plain value: numeric fields that can be written and read as an integer or as a
 * double, copying and comparison, the creation of mouse and key events, and type masks. A table
 * writes one view of a field and reads both back, which pins scaling, rounding, clamping and NaN
 * handling together. The tests after it cover what one small write cannot show: exact large
 * integers, unknown fields and overwriting. The tests share no events, so they can run in any
 * order.
 */
#include "platform/input/Event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace nw::platform;

namespace {

struct FieldCase {
    const char* what;
    EventField field;
    // Chooses the setter, and with it which of the two views has to be derived.
    bool writeDouble;
    double written;  // used as an integer when writeDouble is false
    std::int64_t expectInt;
    double expectDouble;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(EventFieldViews, EachFieldReadsConsistentlyAsIntegerAndDouble) {
    // Pressure maps 0.0..1.0 to 0..65535, tilt maps -1.0..1.0 to -32767..32767, and rotation has
    // 64 steps to a degree; the other fields here read as the same number in both views. A double
    // is rounded to the nearest step: 0.5 * 65535 = 32767.5 gives 32768. The double view keeps the
    // value written and is not rebuilt from the integer: 359.9 * 64 = 23033.6 gives 23034, which
    // would read back as 359.90625, but 359.9 is expected.
    const FieldCase cases[] = {
        {"tablet pressure half", EventField::TabletPressure, true, 0.5, 32768, 0.5},
        {"tablet pressure full from integer", EventField::TabletPressure, false, 65535, 65535, 1.0},
        {"tablet pressure floor of a filtered pen", EventField::TabletPressure, false, 327, 327, 327.0 / 65535.0},
        {"mouse pressure half", EventField::MousePressure, true, 0.5, 32768, 0.5},
        {"mouse pressure above one clamps", EventField::MousePressure, true, 1.7, 65535, 1.0},
        {"mouse pressure below zero clamps", EventField::MousePressure, true, -0.2, 0, 0.0},
        {"tablet pressure integer above range clamps", EventField::TabletPressure, false, 70000, 65535, 1.0},
        {"tilt x full left", EventField::TabletTiltX, true, -1.0, -32767, -1.0},
        {"tilt x half", EventField::TabletTiltX, true, 0.5, 16384, 0.5},
        {"tilt y from integer", EventField::TabletTiltY, false, -32767, -32767, -1.0},
        {"tilt y beyond range clamps", EventField::TabletTiltY, true, -3.0, -32767, -1.0},
        {"rotation one degree from integer", EventField::TabletRotation, false, 64, 64, 1.0},
        {"rotation in degrees", EventField::TabletRotation, true, 359.9, 23034, 359.9},
        {"rotation integer keeps sixty-fourths", EventField::TabletRotation, false, 23033, 23033, 359.890625},
        {"rotation NaN reads as zero", EventField::TabletRotation, true, kNaN, 0, 0.0},
        {"pressure NaN reads as zero", EventField::TabletPressure, true, kNaN, 0, 0.0},
        {"proximity pointer type eraser", EventField::ProximityPointerType, false, 3, 3, 3.0},
        {"entering proximity as double", EventField::ProximityEnterProximity, true, 1.0, 1, 1.0},
        {"proximity vendor id", EventField::ProximityVendorID, false, 0x4E57, 0x4E57, 0x4E57},
        {"proximity tablet id", EventField::ProximityTabletID, false, 0x0101, 0x0101, 0x0101},
        {"proximity device id", EventField::ProximityDeviceID, false, 42, 42, 42.0},
        {"subtype tablet point", EventField::MouseSubtype, false, 1, 1, 1.0},
        {"negative delta", EventField::MouseDeltaX, false, -5, -5, -5.0},
        {"click state from double", EventField::MouseClickState, true, 2.0, 2, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new event for each row, so no earlier write can satisfy a check. The type stays a
        // mouse drag even for proximity fields: field access must not depend on it.
        Event e(EventType::LeftMouseDragged);
        if (c.writeDouble) e.setDoubleValue(c.field, c.written);
        else e.setIntegerValue(c.field, static_cast<std::int64_t>(c.written));
        EXPECT_EQ(e.integerValue(c.field), c.expectInt);
        EXPECT_DOUBLE_EQ(e.doubleValue(c.field), c.expectDouble);
    }
}

TEST(EventFieldViews, LargeIdsStayExactAndUnknownFieldsAreIgnored) {
    Event e(EventType::TabletProximity);
    // Doubles this large are 1024 apart, so a value passed through the double view would come back
    // as 2^62 without the 7.
    const std::int64_t big = (std::int64_t{1} << 62) + 7;  // not representable as a double
    e.setIntegerValue(EventField::TabletDeviceID, big);
    EXPECT_EQ(e.integerValue(EventField::TabletDeviceID), big);

    const auto outside = static_cast<EventField>(200);
    e.setIntegerValue(outside, 5);
    e.setDoubleValue(outside, 5.0);
    EXPECT_EQ(e.integerValue(outside), 0);
    EXPECT_EQ(e.doubleValue(outside), 0.0);
}

TEST(EventFieldViews, AWriteReplacesBothViews) {
    Event e(EventType::LeftMouseDragged);
    e.setDoubleValue(EventField::TabletPressure, 0.25);
    e.setIntegerValue(EventField::TabletPressure, 65535);
    // 65535 is full pressure; a leftover 0.25 would mean that only the integer view was replaced.
    EXPECT_EQ(e.doubleValue(EventField::TabletPressure), 1.0);
    e.setDoubleValue(EventField::TabletPressure, 0.0);
    EXPECT_EQ(e.integerValue(EventField::TabletPressure), 0);
}

TEST(EventValues, CopiesAreIndependentAndCompareByContent) {
    auto original = Event::mouseEvent(EventType::LeftMouseDragged, {10, 20}, MouseButton::Left);
    ASSERT_TRUE(original);
    original->setTimestamp(123);
    original->setDoubleValue(EventField::TabletPressure, 0.4);
    Event kept = *original;
    EXPECT_EQ(kept, *original);
    original->setLocation({11, 20});
    original->setDoubleValue(EventField::TabletPressure, 0.5);
    EXPECT_NE(kept, *original);
    EXPECT_EQ(kept.location(), Point(10, 20));
    EXPECT_DOUBLE_EQ(kept.doubleValue(EventField::TabletPressure), 0.4);
}

TEST(EventCreation, MouseEventsFailForWrongTypesButtonsAndLocations) {
    // mouseEvent gives an empty optional unless the type is a mouse type, the button matches it
    // and both coordinates are finite. MouseMoved is accepted with Left although nothing is
    // pressed.
    struct Case {
        EventType type;
        Point at;
        MouseButton button;
        bool ok;
    } cases[] = {
        {EventType::LeftMouseDown, {1, 2}, MouseButton::Left, true},
        {EventType::LeftMouseUp, {1, 2}, MouseButton::Left, true},
        {EventType::MouseMoved, {1, 2}, MouseButton::Left, true},
        {EventType::RightMouseDown, {1, 2}, MouseButton::Right, true},
        {EventType::LeftMouseDragged, {1, 2}, MouseButton::Right, false},
        {EventType::RightMouseUp, {1, 2}, MouseButton::Left, false},
        {EventType::KeyDown, {1, 2}, MouseButton::Left, false},
        {EventType::TabletPointer, {1, 2}, MouseButton::Left, false},
        {EventType::LeftMouseDown, {std::numeric_limits<double>::infinity(), 2}, MouseButton::Left, false},
        {EventType::LeftMouseDown, {1, kNaN}, MouseButton::Left, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto e = Event::mouseEvent(c.type, c.at, c.button);
        EXPECT_EQ(e.has_value(), c.ok);
        if (e) {
            EXPECT_EQ(e->type(), c.type);
            EXPECT_EQ(e->location(), c.at);
            // A new press or release counts as one click, a move as none.
            EXPECT_EQ(e->integerValue(EventField::MouseClickState), c.type == EventType::MouseMoved ? 0 : 1);
        }
    }
}

TEST(EventValues, KeyEventsCarryCodeFlagsAndText) {
    Event e = Event::keyEvent(49, true, EventFlag::Shift);
    e.setCharacters(" ");
    EXPECT_EQ(e.type(), EventType::KeyDown);
    EXPECT_EQ(e.keyCode(), 49);
    EXPECT_EQ(e.flags(), EventFlag::Shift);
    EXPECT_EQ(e.characters(), " ");
    EXPECT_FALSE(e.isAutorepeat());

    // Text longer than the room is cut at a character boundary, never inside one.
    e.setCharacters("abcdefghijklm\xC3\xA9z");  // 13 ASCII bytes, then a two-byte character
    // 13 + 2 = 15 bytes fill the room; the z would be the sixteenth and is dropped.
    EXPECT_EQ(e.characters(), "abcdefghijklm\xC3\xA9");
    e.setCharacters("abcdefghijklmn\xC3\xA9");  // the character would straddle the end
    // 14 + 2 = 16 bytes would be one too many, so both bytes of the character go, which keeps the
    // text valid UTF-8.
    EXPECT_EQ(e.characters(), "abcdefghijklmn");
}

TEST(EventMasks, TheTapsMaskHoldsItsSixTypes) {
    const EventMask mask = eventMaskBit(EventType::LeftMouseDown) | eventMaskBit(EventType::LeftMouseUp) |
                           eventMaskBit(EventType::MouseMoved) | eventMaskBit(EventType::LeftMouseDragged) |
                           eventMaskBit(EventType::TabletPointer) | eventMaskBit(EventType::TabletProximity);
    // Bits 1, 2, 5, 6, 23 and 24, one for each type above: renumbering one of those types breaks
    // this value.
    EXPECT_EQ(mask, 0x1800066u);
    EXPECT_FALSE(maskContains(mask, EventType::KeyDown));
    EXPECT_FALSE(maskContains(kAllEventsMask, EventType::TapDisabledByTimeout));
}

}  // namespace
