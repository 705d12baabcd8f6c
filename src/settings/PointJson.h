#pragma once
// JSON form of a point inside the archived point records: a two-element array [x, y].
#include "platform/Geometry.h"
#include "platform/Json.h"

namespace nw {

inline platform::JsonValue pointToJson(platform::Point p) { return platform::JsonValue::array({p.x, p.y}); }

inline platform::Point pointFromJson(const platform::JsonDecoder& d) {
    d.requireArray();
    if (d.size() != 2) d.fail("expected an array of two numbers");
    return {d.element(0).asDouble(), d.element(1).asDouble()};
}

}  // namespace nw
