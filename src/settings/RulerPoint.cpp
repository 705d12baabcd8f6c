/*
 * Derives a ruler point's look from its state, copies points and codes them as JSON. Position,
 * direction and state are the coded fields, so updateAppearance() has to run on a decoded point
 * before its radius and alpha mean anything. Both the JSON and the archive decoder pass the state
 * through storedState().
 */
#include "settings/RulerPoint.h"

#include "settings/PointJson.h"

namespace nw {

RulerPoint::State RulerPoint::storedState(std::int64_t raw) {
    // Testing before the cast keeps the result a usable case: 2 gives Locked, while 6 and 14 give
    // Hidden.
    if (raw < 0 || raw > 13 || (raw >= 4 && raw <= 8)) return State::Hidden;
    return static_cast<State>(raw);
}

void RulerPoint::updateAppearance() {
    switch (state) {
    case State::RepositionHover:
    case State::RepositionDrag: radius = 2.5, alpha = 0.8; break;
    case State::Locked: radius = 2.5, alpha = 1.0; break;
    case State::DrawingStart: radius = 2.5, alpha = 0.2; break;
    // The radius stays as the former state left it, since nothing shows at opacity 0.
    case State::Hidden: alpha = 0; break;
    case State::Initialising: radius = 4.0, alpha = 0.5; break;
    case State::Detected: radius = 4.0, alpha = 1.0; break;
    case State::LockedHandler: radius = 4.0, alpha = 0.8; break;
    case State::Calculating: radius = 1.5, alpha = 1.0; break;
    case State::LEGACY_Spline:
    case State::LEGACY_LockedDown:
    case State::LEGACY_HoverDown:
    case State::LEGACY_Elipse:
    // The legacy states leave radius and alpha untouched; storedState() never returns one of them.
    case State::LEGACY_ElipseLocked: break;
    }
}

std::shared_ptr<RulerPoint> RulerPoint::copy() const {
    // The copy constructor is deleted, so the fields are carried over one by one, and a new field
    // has to be added here too.
    auto p = std::make_shared<RulerPoint>();
    p->state = state;
    p->radius = radius;
    p->alpha = alpha;
    p->position = position;
    p->mouseOffset = mouseOffset;
    p->prevPosition = prevPosition;
    p->direction = direction;
    p->isColliding = isColliding;
    return p;
}

RulerPointList copiedPoints(const RulerPointList& points) {
    RulerPointList copies;
    copies.reserve(points.size());
    // Keeping the null entries keeps each copy at the index of its source.
    for (const auto& p : points) copies.push_back(p ? p->copy() : nullptr);
    return copies;
}

platform::JsonValue RulerPoint::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    j["coordinate"] = pointToJson(position);
    j["direction"] = pointToJson(direction);
    j["state"] = static_cast<int>(state);
    return j;
}

std::shared_ptr<RulerPoint> RulerPoint::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    auto p = std::make_shared<RulerPoint>();
    p->position = pointFromJson(d.at("coordinate"));
    p->direction = pointFromJson(d.at("direction"));
    // The legacy values 4...8 pass this range and become Hidden, but 14 fails the decoding, unlike
    // in the archive decoder, which turns it into Hidden.
    p->state = storedState(d.requireInt("state", 0, 13));
    return p;
}

}  // namespace nw
