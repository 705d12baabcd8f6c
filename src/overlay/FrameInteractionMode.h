#pragma once
// The frame's gesture state and hit zones: what lies under the pointer, which handle a resize
// drags, and the gesture in progress. Top and bottom are meant as seen on screen.
#include <array>
#include <cstdint>
#include <optional>

namespace nw {

// What a press or the hovering pointer would grab. The top edge has no zone of its own: its middle
// carries the move tab.
enum class FrameZone { move, cornerTL, cornerTR, cornerBL, cornerBR, edgeLeft, edgeRight, edgeBottom, none };

// The handle a resize drags.
enum class HandlePosition : int {
    topLeft = 0,
    topCenter = 1,
    topRight = 2,
    middleLeft = 3,
    middleRight = 4,
    bottomLeft = 5,
    bottomCenter = 6,
    bottomRight = 7,
};

inline constexpr std::array<HandlePosition, 8> allHandlePositions = {
    HandlePosition::topLeft,     HandlePosition::topCenter,  HandlePosition::topRight,
    HandlePosition::middleLeft,  HandlePosition::middleRight, HandlePosition::bottomLeft,
    HandlePosition::bottomCenter, HandlePosition::bottomRight};

// None for a raw value outside 0 ... 7.
inline std::optional<HandlePosition> handlePosition(std::int64_t raw) {
    if (raw < 0 || raw > 7) return std::nullopt;
    return static_cast<HandlePosition>(raw);
}

// The gesture in progress: none, drawing a new frame (armed or dragging), moving, or resizing by a
// handle. Two modes are equal when their kinds are, and for resizing their handles as well.
class FrameInteractionMode {
public:
    enum class Kind { none, drawing, moving, resizing };

    static const FrameInteractionMode none;
    static const FrameInteractionMode drawing;
    static const FrameInteractionMode moving;
    static constexpr FrameInteractionMode resizing(HandlePosition handle) { return {Kind::resizing, handle}; }

    constexpr Kind kind() const { return kind_; }
    // The dragged handle; meaningful only while resizing.
    constexpr HandlePosition handle() const { return handle_; }

    friend constexpr bool operator==(const FrameInteractionMode& a, const FrameInteractionMode& b) {
        return a.kind_ == b.kind_ && (a.kind_ != Kind::resizing || a.handle_ == b.handle_);
    }

private:
    constexpr FrameInteractionMode(Kind kind, HandlePosition handle = HandlePosition::topLeft)
        : kind_(kind), handle_(handle) {}

    Kind kind_;
    HandlePosition handle_;
};

inline constexpr FrameInteractionMode FrameInteractionMode::none{Kind::none};
inline constexpr FrameInteractionMode FrameInteractionMode::drawing{Kind::drawing};
inline constexpr FrameInteractionMode FrameInteractionMode::moving{Kind::moving};

}  // namespace nw
