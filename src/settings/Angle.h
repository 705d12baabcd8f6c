#pragma once
// One ray of the precise-angles tool.
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Json.h"
#include "settings/ToolTypes.h"

namespace nw {

class Angle {
public:
    static constexpr const char* archiveClassName = "Angle";

    Angle() = default;
    Angle(GridRulersAngleState state, std::optional<double> theta) : state(state), theta(theta) {}
    Angle(const Angle&) = delete;
    Angle& operator=(const Angle&) = delete;

    GridRulersAngleState state = GridRulersAngleState::None;
    std::optional<double> theta;  // direction in degrees

    // A new ray with the same state and direction.
    std::shared_ptr<Angle> copy() const { return std::make_shared<Angle>(state, theta); }

    // Whether a direction, when there is one, is a finite number (a stored value may not be).
    bool isFinite() const { return !theta || std::isfinite(*theta); }

    // {"state": raw, "theta": degrees}; "theta" is left out when absent.
    platform::JsonValue toJson() const;
    // "state" is required and must be 0...3; "theta" may be missing or null.
    static std::shared_ptr<Angle> fromJson(const platform::JsonDecoder& d);
};

using AngleList = std::vector<std::shared_ptr<Angle>>;

}  // namespace nw
