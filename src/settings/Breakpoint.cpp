#include "settings/Breakpoint.h"

#include "settings/PointJson.h"

namespace nw {

platform::Point Breakpoint::viewPoint() {
    const platform::Size scale = mapScale.value_or(platform::Size(1, 1));
    const double size = sizeScale.value_or(0);
    scaledPoint_ = {coordinate.x * scale.width, coordinate.y * scale.height};
    return {coordinate.x * scale.width + size / 2 + 1.5, coordinate.y * scale.height + size / 2 + 1.5};
}

platform::JsonValue Breakpoint::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    j["coordinate"] = pointToJson(coordinate);
    return j;
}

void Breakpoint::readJson(const platform::JsonDecoder& d) {
    d.requireObject();
    coordinate = pointFromJson(d.at("coordinate"));
    sizeScale = defaultSizeScale;
    mapScale.reset();
}

std::shared_ptr<Breakpoint> Breakpoint::fromJson(const platform::JsonDecoder& d) {
    auto p = std::make_shared<Breakpoint>();
    p->readJson(d);
    return p;
}

BreakpointList unitDiagonal() {
    return {std::make_shared<Breakpoint>(platform::Point{0, 0}), std::make_shared<Breakpoint>(platform::Point{1, 1})};
}

}  // namespace nw
