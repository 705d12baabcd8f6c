#include "presets/PresetSnapshot.h"

#include "settings/PointJson.h"

namespace nw {

namespace {

using platform::JsonDecoder;
using platform::JsonValue;

template <class List>
JsonValue objectListToJson(const List& list) {
    JsonValue a = JsonValue::array();
    for (const auto& p : list) a.push_back(p->toJson());
    return a;
}

JsonValue doublesToJson(const std::vector<double>& values) {
    JsonValue a = JsonValue::array();
    for (double v : values) a.push_back(v);
    return a;
}

JsonValue pointsToJson(const std::vector<platform::Point>& points) {
    JsonValue a = JsonValue::array();
    for (const auto& p : points) a.push_back(pointToJson(p));
    return a;
}

JsonValue sizeToJson(platform::Size s) { return JsonValue::array({s.width, s.height}); }

platform::Size sizeFromJson(const JsonDecoder& d) {
    const platform::Point p = pointFromJson(d);
    return {p.x, p.y};
}

template <class T>
void putOptional(JsonValue& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

template <class T, class F>
void putOptional(JsonValue& j, const char* key, const std::optional<T>& value, F&& encode) {
    if (value) j[key] = encode(*value);
}

template <class F>
auto readOptional(const JsonDecoder& d, const char* key, F&& decode)
    -> std::optional<decltype(decode(std::declval<const JsonDecoder&>()))> {
    if (auto member = d.optional(key)) return decode(*member);
    return std::nullopt;
}

RulerPointList rulerPointsFromJson(const JsonDecoder& d) { return d.map(RulerPoint::fromJson); }
AngleList anglesFromJson(const JsonDecoder& d) { return d.map(Angle::fromJson); }
std::vector<platform::Point> pointsFromJson(const JsonDecoder& d) { return d.map(pointFromJson); }
std::vector<double> doublesFromJson(const JsonDecoder& d) {
    return d.map([](const JsonDecoder& e) { return e.asDouble(); });
}
std::int64_t intFromJson(const JsonDecoder& d) { return d.asInt(); }
double doubleFromJson(const JsonDecoder& d) { return d.asDouble(); }
bool boolFromJson(const JsonDecoder& d) { return d.asBool(); }

}  // namespace

JsonValue PresetSnapshot::toJson() const {
    JsonValue j = JsonValue::object();
    j["positionPullSlider"] = positionPullSlider;
    j["positionStringSlider"] = positionStringSlider;
    j["positionGravitySlider"] = positionGravitySlider;
    j["positionAverageSlider"] = positionAverageSlider;
    j["pressureBufferSlider"] = pressureBufferSlider;
    j["pressureAverageSlider"] = pressureAverageSlider;
    j["rotationSmoothSlider"] = rotationSmoothSlider;
    j["tiltSmoothSlider"] = tiltSmoothSlider;
    j["rulersMagnetSlider"] = rulersMagnetSlider;
    j["perspectiveMagnetSlider"] = perspectiveMagnetSlider;

    j["positionPullEnabled"] = positionPullEnabled;
    j["positionStringEnabled"] = positionStringEnabled;
    j["positionGravityEnabled"] = positionGravityEnabled;
    j["positionAverageEnabled"] = positionAverageEnabled;
    j["pressureBufferEnabled"] = pressureBufferEnabled;
    j["pressureAverageEnabled"] = pressureAverageEnabled;
    j["rotationSmoothEnabled"] = rotationSmoothEnabled;
    j["tiltSmoothEnabled"] = tiltSmoothEnabled;
    j["pressureMapEnabled"] = pressureMapEnabled;
    j["rulersEnabled"] = rulersEnabled;
    j["perspectiveEnabled"] = perspectiveEnabled;

    j["pressureMapType"] = integerEnumToJson(pressureMapType);
    j["rulersToolType"] = integerEnumToJson(rulersToolType);
    j["perspectiveToolType"] = integerEnumToJson(perspectiveToolType);
    j["linearMapBreakPoints"] = objectListToJson(linearMapBreakPoints);
    j["bezierMapBreakPoints"] = objectListToJson(bezierMapBreakPoints);
    j["bezierMapHandles"] = objectListToJson(bezierMapHandles);
    j["graphMapValues"] = doublesToJson(graphMapValues);

    if (oneLockRulerPoint) j["oneLockRulerPoint"] = oneLockRulerPoint->toJson();
    putOptional(j, "twoLockRulerPoints", twoLockRulerPoints, objectListToJson<RulerPointList>);
    putOptional(j, "bendyRulerPoints", bendyRulerPoints, objectListToJson<RulerPointList>);
    putOptional(j, "circularRulerPoints", circularRulerPoints, objectListToJson<RulerPointList>);
    putOptional(j, "perspectivePreciseAnglesData", perspectivePreciseAnglesData, objectListToJson<AngleList>);
    putOptional(j, "perspectiveOnePointData", perspectiveOnePointData, objectListToJson<RulerPointList>);
    putOptional(j, "perspectiveTwoPointData", perspectiveTwoPointData, objectListToJson<RulerPointList>);
    putOptional(j, "perspectiveThreePointData", perspectiveThreePointData, objectListToJson<RulerPointList>);

    j["perspectiveRayAmount"] = perspectiveRayAmount;

    putOptional(j, "pressureMapGamma", pressureMapGamma);
    putOptional(j, "pressureMapNoise", pressureMapNoise);
    putOptional(j, "pressureMapGrain", pressureMapGrain);
    putOptional(j, "pressureMapParametricFunction", pressureMapParametricFunction);
    putOptional(j, "bezierRulerPoints", bezierRulerPoints, objectListToJson<RulerPointList>);
    putOptional(j, "bezierRulerHandlebars", bezierRulerHandlebars, pointsToJson);
    putOptional(j, "perspectiveFourPointData", perspectiveFourPointData, objectListToJson<RulerPointList>);
    putOptional(j, "perspectiveFourPointBentRays", perspectiveFourPointBentRays);
    putOptional(j, "frameEnabled", frameEnabled);
    putOptional(j, "frameBoundsOrigin", frameBoundsOrigin, pointToJson);
    putOptional(j, "frameBoundsSize", frameBoundsSize, sizeToJson);
    putOptional(j, "framePaddingMode", framePaddingMode);
    putOptional(j, "framePaddingTop", framePaddingTop);
    putOptional(j, "framePaddingRight", framePaddingRight);
    putOptional(j, "framePaddingBottom", framePaddingBottom);
    putOptional(j, "framePaddingLeft", framePaddingLeft);
    putOptional(j, "frameGuideType", frameGuideType);
    putOptional(j, "frameGuideSubVariant", frameGuideSubVariant);
    putOptional(j, "frameGuideFlipH", frameGuideFlipH);
    putOptional(j, "frameGuideFlipV", frameGuideFlipV);
    putOptional(j, "frameGuideRotation", frameGuideRotation);
    putOptional(j, "frameShowRulers", frameShowRulers);
    putOptional(j, "frameActiveDisplayID", frameActiveDisplayID);
    putOptional(j, "gridEnabled", gridEnabled);
    putOptional(j, "gridSizeMode", gridSizeMode);
    putOptional(j, "gridSize", gridSize);
    putOptional(j, "gridDivisionsX", gridDivisionsX);
    putOptional(j, "gridDivisionsY", gridDivisionsY);
    putOptional(j, "gridOpacity", gridOpacity);
    putOptional(j, "subGridDivisions", subGridDivisions);
    putOptional(j, "gridStyle", gridStyle);
    putOptional(j, "v4SmoothingSlots", v4SmoothingSlots, [](const auto& c) { return c.toJson(); });
    putOptional(j, "v4ModulationConfig", v4ModulationConfig, [](const auto& c) { return c.toJson(); });
    putOptional(j, "snapshotVersion", snapshotVersion);
    return j;
}

PresetSnapshot PresetSnapshot::fromJson(const JsonDecoder& d) {
    d.requireObject();
    PresetSnapshot s;
    s.positionPullSlider = d.requireDouble("positionPullSlider");
    s.positionStringSlider = d.requireDouble("positionStringSlider");
    s.positionGravitySlider = d.requireDouble("positionGravitySlider");
    s.positionAverageSlider = d.requireDouble("positionAverageSlider");
    s.pressureBufferSlider = d.requireDouble("pressureBufferSlider");
    s.pressureAverageSlider = d.requireDouble("pressureAverageSlider");
    s.rotationSmoothSlider = d.requireDouble("rotationSmoothSlider");
    s.tiltSmoothSlider = d.requireDouble("tiltSmoothSlider");
    s.rulersMagnetSlider = d.requireDouble("rulersMagnetSlider");
    s.perspectiveMagnetSlider = d.requireDouble("perspectiveMagnetSlider");

    s.positionPullEnabled = d.requireBool("positionPullEnabled");
    s.positionStringEnabled = d.requireBool("positionStringEnabled");
    s.positionGravityEnabled = d.requireBool("positionGravityEnabled");
    s.positionAverageEnabled = d.requireBool("positionAverageEnabled");
    s.pressureBufferEnabled = d.requireBool("pressureBufferEnabled");
    s.pressureAverageEnabled = d.requireBool("pressureAverageEnabled");
    s.rotationSmoothEnabled = d.requireBool("rotationSmoothEnabled");
    s.tiltSmoothEnabled = d.requireBool("tiltSmoothEnabled");
    s.pressureMapEnabled = d.requireBool("pressureMapEnabled");
    s.rulersEnabled = d.requireBool("rulersEnabled");
    s.perspectiveEnabled = d.requireBool("perspectiveEnabled");

    s.pressureMapType = integerEnumFromJson<PressureMapTransferType>(d.at("pressureMapType"));
    s.rulersToolType = integerEnumFromJson<RulersToolType>(d.at("rulersToolType"));
    s.perspectiveToolType = integerEnumFromJson<PerspectiveToolType>(d.at("perspectiveToolType"));
    s.linearMapBreakPoints = d.at("linearMapBreakPoints").map(Breakpoint::fromJson);
    s.bezierMapBreakPoints = d.at("bezierMapBreakPoints").map(Breakpoint::fromJson);
    s.bezierMapHandles = d.at("bezierMapHandles").map(Handle::fromJson);
    s.graphMapValues = doublesFromJson(d.at("graphMapValues"));

    if (auto p = d.optional("oneLockRulerPoint")) s.oneLockRulerPoint = RulerPoint::fromJson(*p);
    s.twoLockRulerPoints = readOptional(d, "twoLockRulerPoints", rulerPointsFromJson);
    s.bendyRulerPoints = readOptional(d, "bendyRulerPoints", rulerPointsFromJson);
    s.circularRulerPoints = readOptional(d, "circularRulerPoints", rulerPointsFromJson);
    s.perspectivePreciseAnglesData = readOptional(d, "perspectivePreciseAnglesData", anglesFromJson);
    s.perspectiveOnePointData = readOptional(d, "perspectiveOnePointData", rulerPointsFromJson);
    s.perspectiveTwoPointData = readOptional(d, "perspectiveTwoPointData", rulerPointsFromJson);
    s.perspectiveThreePointData = readOptional(d, "perspectiveThreePointData", rulerPointsFromJson);

    s.perspectiveRayAmount = d.requireInt("perspectiveRayAmount");

    s.pressureMapGamma = readOptional(d, "pressureMapGamma", doubleFromJson);
    s.pressureMapNoise = readOptional(d, "pressureMapNoise", doubleFromJson);
    s.pressureMapGrain = readOptional(d, "pressureMapGrain", doubleFromJson);
    s.pressureMapParametricFunction = readOptional(d, "pressureMapParametricFunction", intFromJson);
    s.bezierRulerPoints = readOptional(d, "bezierRulerPoints", rulerPointsFromJson);
    s.bezierRulerHandlebars = readOptional(d, "bezierRulerHandlebars", pointsFromJson);
    s.perspectiveFourPointData = readOptional(d, "perspectiveFourPointData", rulerPointsFromJson);
    s.perspectiveFourPointBentRays = readOptional(d, "perspectiveFourPointBentRays", boolFromJson);
    s.frameEnabled = readOptional(d, "frameEnabled", boolFromJson);
    s.frameBoundsOrigin = readOptional(d, "frameBoundsOrigin", pointFromJson);
    s.frameBoundsSize = readOptional(d, "frameBoundsSize", sizeFromJson);
    s.framePaddingMode = readOptional(d, "framePaddingMode", intFromJson);
    s.framePaddingTop = readOptional(d, "framePaddingTop", doubleFromJson);
    s.framePaddingRight = readOptional(d, "framePaddingRight", doubleFromJson);
    s.framePaddingBottom = readOptional(d, "framePaddingBottom", doubleFromJson);
    s.framePaddingLeft = readOptional(d, "framePaddingLeft", doubleFromJson);
    s.frameGuideType = readOptional(d, "frameGuideType", intFromJson);
    s.frameGuideSubVariant = readOptional(d, "frameGuideSubVariant", intFromJson);
    s.frameGuideFlipH = readOptional(d, "frameGuideFlipH", boolFromJson);
    s.frameGuideFlipV = readOptional(d, "frameGuideFlipV", boolFromJson);
    s.frameGuideRotation = readOptional(d, "frameGuideRotation", intFromJson);
    s.frameShowRulers = readOptional(d, "frameShowRulers", boolFromJson);
    s.frameActiveDisplayID = readOptional(d, "frameActiveDisplayID", [](const JsonDecoder& e) {
        return static_cast<std::uint32_t>(e.asInt(0, 4294967295LL));
    });
    s.gridEnabled = readOptional(d, "gridEnabled", boolFromJson);
    s.gridSizeMode = readOptional(d, "gridSizeMode", intFromJson);
    s.gridSize = readOptional(d, "gridSize", doubleFromJson);
    s.gridDivisionsX = readOptional(d, "gridDivisionsX", intFromJson);
    s.gridDivisionsY = readOptional(d, "gridDivisionsY", intFromJson);
    s.gridOpacity = readOptional(d, "gridOpacity", doubleFromJson);
    s.subGridDivisions = readOptional(d, "subGridDivisions", intFromJson);
    s.gridStyle = readOptional(d, "gridStyle", intFromJson);
    s.v4SmoothingSlots = readOptional(d, "v4SmoothingSlots", SmoothingSlotConfiguration::fromJson);
    s.v4ModulationConfig = readOptional(d, "v4ModulationConfig", ModulationConfiguration::fromJson);
    s.snapshotVersion = readOptional(d, "snapshotVersion", intFromJson);
    return s;
}

std::optional<std::string> PresetSnapshot::canonicalSnapshotData() const {
    return platform::tryEncodeJsonCanonical(toJson());
}

}  // namespace nw
