#include "presets/PresetSnapshot.h"

#include "presets/Preset.h"
#include "settings/PointJson.h"
#include "settings/SettingsStore.h"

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

// ---- capture ----------------------------------------------------------------------------------------

PresetSnapshot PresetSnapshot::capturePresetSnapshot(const SettingsStore& st) {
    // Every value through the store's getter, in field order, so that a caller tracking reads
    // depends on exactly these properties.
    PresetSnapshot s;
    s.positionPullSlider = st.positionPullSlider();
    s.positionStringSlider = st.positionStringSlider();
    s.positionGravitySlider = st.positionGravitySlider();
    s.positionAverageSlider = st.positionAverageSlider();
    s.pressureBufferSlider = st.pressureBufferSlider();
    s.pressureAverageSlider = st.pressureAverageSlider();
    s.rotationSmoothSlider = st.rotationSmoothSlider();
    s.tiltSmoothSlider = st.tiltSmoothSlider();
    s.rulersMagnetSlider = st.rulersMagnetSlider();
    s.perspectiveMagnetSlider = st.perspectiveMagnetSlider();
    s.positionPullEnabled = st.positionPullEnabled();
    s.positionStringEnabled = st.positionStringEnabled();
    s.positionGravityEnabled = st.positionGravityEnabled();
    s.positionAverageEnabled = st.positionAverageEnabled();
    s.pressureBufferEnabled = st.pressureBufferEnabled();
    s.pressureAverageEnabled = st.pressureAverageEnabled();
    s.rotationSmoothEnabled = st.rotationSmoothEnabled();
    s.tiltSmoothEnabled = st.tiltSmoothEnabled();
    s.pressureMapEnabled = st.pressureMapEnabled();
    s.rulersEnabled = st.rulersEnabled();
    s.perspectiveEnabled = st.perspectiveEnabled();
    s.pressureMapType = st.pressureMapType();
    s.rulersToolType = st.rulersToolType();
    s.perspectiveToolType = st.perspectiveToolType();
    s.linearMapBreakPoints = st.linearMapBreakPoints().value_or(BreakpointList{});
    s.bezierMapBreakPoints = st.bezierMapBreakPoints().value_or(BreakpointList{});
    s.bezierMapHandles = st.bezierMapHandles().value_or(HandleList{});
    s.graphMapValues = st.graphMapValues().value_or(std::vector<double>{});
    s.oneLockRulerPoint = st.oneLockRulerPoint();
    s.twoLockRulerPoints = st.twoLockRulerPoints();
    s.bendyRulerPoints = st.bendyRulerPoints();
    s.circularRulerPoints = st.circularRulerPoints();
    s.perspectivePreciseAnglesData = st.perspectivePreciseAnglesData();
    s.perspectiveOnePointData = st.perspectiveOnePointData();
    s.perspectiveTwoPointData = st.perspectiveTwoPointData();
    s.perspectiveThreePointData = st.perspectiveThreePointData();
    s.perspectiveRayAmount = st.perspectiveRayAmount();
    s.pressureMapGamma = st.pressureMapGamma();
    s.pressureMapNoise = st.pressureMapNoise();
    s.pressureMapGrain = st.pressureMapGrain();
    s.pressureMapParametricFunction = st.pressureMapParametricFunction();
    s.bezierRulerPoints = st.bezierRulerPoints();
    s.bezierRulerHandlebars = st.bezierRulerHandlebars();
    s.perspectiveFourPointData = st.perspectiveFourPointData();
    s.perspectiveFourPointBentRays = st.perspectiveFourPointBentRays();
    s.frameEnabled = st.frameEnabled();
    s.frameBoundsOrigin = st.frameBoundsOrigin();
    s.frameBoundsSize = st.frameBoundsSize();
    s.framePaddingMode = st.framePaddingMode();
    s.framePaddingTop = st.framePaddingTop();
    s.framePaddingRight = st.framePaddingRight();
    s.framePaddingBottom = st.framePaddingBottom();
    s.framePaddingLeft = st.framePaddingLeft();
    s.frameGuideType = st.frameGuideType();
    s.frameGuideSubVariant = st.frameGuideSubVariant();
    s.frameGuideFlipH = st.frameGuideFlipH();
    s.frameGuideFlipV = st.frameGuideFlipV();
    s.frameGuideRotation = st.frameGuideRotation();
    s.frameShowRulers = st.frameShowRulers();
    s.frameActiveDisplayID = st.frameActiveDisplayID();
    s.gridEnabled = st.gridEnabled();
    s.gridSizeMode = st.gridSizeMode();
    s.gridSize = st.gridSize();
    s.gridDivisionsX = st.gridDivisionsX();
    s.gridDivisionsY = st.gridDivisionsY();
    s.gridOpacity = st.gridOpacity();
    s.subGridDivisions = st.subGridDivisions();
    s.gridStyle = st.gridStyle();
    s.v4SmoothingSlots = st.v4SmoothingSlots();
    s.v4ModulationConfig = st.v4ModulationConfig();
    s.snapshotVersion = currentSnapshotVersion;
    return s;
}

// ---- the archived record ----------------------------------------------------------------------------

PresetSnapshot PresetSnapshot::fromLegacyPreset(const Preset& p) {
    PresetSnapshot s;
    s.positionPullSlider = p.positionPullSlider;
    s.positionStringSlider = p.positionStringSlider;
    s.positionGravitySlider = p.positionGravitySlider;
    s.positionAverageSlider = p.positionAverageSlider;
    s.pressureBufferSlider = p.pressureBufferSlider;
    s.pressureAverageSlider = p.pressureAverageSlider;
    s.rotationSmoothSlider = p.rotationSmoothSlider;
    s.tiltSmoothSlider = p.tiltSmoothSlider;
    s.rulersMagnetSlider = p.rulersMagnetSlider;
    s.perspectiveMagnetSlider = p.perspectiveMagnetValue.value_or(1.0);
    s.positionPullEnabled = p.positionPullToggle != 0;
    s.positionStringEnabled = p.positionStringToggle != 0;
    s.positionGravityEnabled = p.positionGravityToggle != 0;
    s.positionAverageEnabled = p.positionAverageToggle != 0;
    s.pressureBufferEnabled = p.pressureBufferToggle != 0;
    s.pressureAverageEnabled = p.pressureAverageToggle != 0;
    s.rotationSmoothEnabled = p.rotationSmoothToggle != 0;
    s.tiltSmoothEnabled = p.tiltSmoothToggle != 0;
    s.pressureMapEnabled = p.pressureMapToggle != 0;
    s.rulersEnabled = p.rulersToggle != 0;
    s.perspectiveEnabled = p.perspectiveToggle.value_or(0) != 0;
    s.pressureMapType = p.pressureMapType == 1   ? PressureMapTransferType::Bezier
                        : p.pressureMapType == 2 ? PressureMapTransferType::Graph
                                                 : PressureMapTransferType::Linear;
    s.rulersToolType = enumFromRawValue<RulersToolType>(p.rulersToolType.value_or(0)).value_or(RulersToolType::Instant);
    s.perspectiveToolType = enumFromRawValue<PerspectiveToolType>(p.perspectiveToolType.value_or(0))
                                .value_or(PerspectiveToolType::PreciseAngles);
    s.linearMapBreakPoints = p.linearMapBreakPoints;
    s.bezierMapBreakPoints = p.bezierMapBreakPoints;
    s.bezierMapHandles = p.bezierMapHandles;
    s.graphMapValues = p.graphMapValues;
    s.oneLockRulerPoint = p.oneLockRulerPoint;
    s.twoLockRulerPoints = p.twoLockRulerPoints;
    s.bendyRulerPoints = p.bendyRulerPoints;
    if (p.circularRulerPoints) {
        RulerPointList present;
        for (const auto& point : *p.circularRulerPoints)
            if (point) present.push_back(point);
        s.circularRulerPoints = std::move(present);
    }
    s.perspectivePreciseAnglesData = p.perspectivePreciseAnglesData;
    s.perspectiveOnePointData = p.perspectiveOnePointData;
    s.perspectiveTwoPointData = p.perspectiveTwoPointData;
    s.perspectiveThreePointData = p.perspectiveThreePointData;
    s.perspectiveRayAmount = p.perspectiveRayAmount;

    // The older switches become slots: string and gravity share the spring-damper slot (string
    // wins), the pressure buffer wins over pressure averaging.
    SmoothingSlotConfiguration slots;
    const auto slot = [](FilterAlgorithmID id, double value) { return SlotAssignment{id, value, true}; };
    if (p.positionPullToggle) slots.positionSlots.push_back(slot(FilterAlgorithmID::pull, p.positionPullSlider));
    if (p.positionStringToggle)
        slots.positionSlots.push_back(slot(FilterAlgorithmID::springDamper, p.positionStringSlider));
    else if (p.positionGravityToggle)
        slots.positionSlots.push_back(slot(FilterAlgorithmID::springDamper, p.positionGravitySlider));
    if (p.positionAverageToggle)
        slots.positionSlots.push_back(slot(FilterAlgorithmID::runningAverage, p.positionAverageSlider));
    if (p.pressureBufferToggle)
        slots.pressureSlot = slot(FilterAlgorithmID::pressureBuffer, p.pressureBufferSlider);
    else if (p.pressureAverageToggle)
        slots.pressureSlot = slot(FilterAlgorithmID::runningAverage, p.pressureAverageSlider);
    if (p.tiltSmoothToggle) slots.tiltSlot = slot(FilterAlgorithmID::tiltAverage, p.tiltSmoothSlider);
    if (p.rotationSmoothToggle) slots.rotationSlot = slot(FilterAlgorithmID::rotationAverage, p.rotationSmoothSlider);
    s.v4SmoothingSlots = std::move(slots);
    return s;
}

std::shared_ptr<Preset> PresetSnapshot::makeLegacyPreset() const {
    const auto toggle = [](bool on) -> std::int64_t { return on ? 1 : 0; };
    return std::make_shared<Preset>(
        positionPullSlider, positionStringSlider, positionGravitySlider, positionAverageSlider, pressureBufferSlider,
        pressureAverageSlider, rotationSmoothSlider, tiltSmoothSlider, toggle(positionPullEnabled),
        toggle(positionStringEnabled), toggle(positionGravityEnabled), toggle(positionAverageEnabled),
        toggle(pressureBufferEnabled), toggle(pressureAverageEnabled), toggle(rotationSmoothEnabled),
        toggle(tiltSmoothEnabled), toggle(pressureMapEnabled), toggle(rulersEnabled), rulersMagnetSlider,
        rawValue(pressureMapType), linearMapBreakPoints, bezierMapBreakPoints, bezierMapHandles, graphMapValues,
        oneLockRulerPoint, bendyRulerPoints, circularRulerPoints, perspectiveOnePointData, perspectiveTwoPointData,
        perspectiveThreePointData, perspectiveRayAmount, toggle(perspectiveEnabled), rawValue(perspectiveToolType),
        perspectiveMagnetSlider, perspectivePreciseAnglesData, twoLockRulerPoints, rawValue(rulersToolType));
}

}  // namespace nw
