#include "settings/Angle.h"

namespace nw {

platform::JsonValue Angle::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    j["state"] = integerEnumToJson(state);
    if (theta) j["theta"] = *theta;
    return j;
}

std::shared_ptr<Angle> Angle::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    auto a = std::make_shared<Angle>();
    a->state = integerEnumFromJson<GridRulersAngleState>(d.at("state"));
    a->theta = d.optionalDouble("theta");
    return a;
}

}  // namespace nw
