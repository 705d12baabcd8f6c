#pragma once
// A point of the ruler and perspective tools: ends, anchors, vanishing points, edge and curve
// handles. Shared by reference and edited in place on the main thread; equal only to itself.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Json.h"

namespace nw {

class RulerPoint {
public:
    static constexpr const char* archiveClassName = "RulerPoint";

    enum class State : int {
        RepositionHover = 0,
        RepositionDrag = 1,
        Locked = 2,
        DrawingStart = 3,
        LEGACY_Spline = 4,
        LEGACY_LockedDown = 5,
        LEGACY_HoverDown = 6,
        LEGACY_Elipse = 7,
        LEGACY_ElipseLocked = 8,
        Hidden = 9,
        Initialising = 10,
        Detected = 11,
        LockedHandler = 12,
        Calculating = 13,
    };

    // The state a stored raw value stands for: the legacy states 4...8 and anything outside
    // 0...13 become Hidden.
    static State storedState(std::int64_t raw);

    RulerPoint() = default;
    RulerPoint(const RulerPoint&) = delete;
    RulerPoint& operator=(const RulerPoint&) = delete;

    State state = State::Hidden;
    double radius = 0;  // dot radius, set by updateAppearance()
    double alpha = 0;   // dot opacity, set by updateAppearance()
    platform::Point position;  // overlay view coordinates
    platform::Point mouseOffset;
    platform::Point prevPosition;  // where a refused move puts the point back
    platform::Point direction;     // a direction the owning tool attaches to the point
    bool isColliding = false;

    // Radius and opacity from the state; call after changing the state.
    void updateAppearance();

    // A new point with the same fields: a tool that takes points kept elsewhere (a preset) takes
    // copies, so that moving its points leaves the kept ones as they are.
    std::shared_ptr<RulerPoint> copy() const;

    // Whether the coded fields hold finite numbers (a stored value may not).
    bool isFinite() const {
        return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(direction.x) &&
               std::isfinite(direction.y);
    }

    // {"coordinate": position, "direction": direction, "state": raw}.
    platform::JsonValue toJson() const;
    // All three keys required; "state" must be 0...13.
    static std::shared_ptr<RulerPoint> fromJson(const platform::JsonDecoder& d);
};

using RulerPointList = std::vector<std::shared_ptr<RulerPoint>>;

// A copy of every point of the list (an absent point stays absent).
RulerPointList copiedPoints(const RulerPointList& points);

}  // namespace nw
