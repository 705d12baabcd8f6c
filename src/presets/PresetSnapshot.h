#pragma once
// The value a preset holds: every tool setting that applying the preset restores. One field per
// setting, named after the SettingsStore property it mirrors; that name is also its JSON key.
//
// Required fields always hold a value and are always written. Optional fields (std::optional, or a
// null pointer for the one-lock ruler point) are written only when they hold a value; when read, an
// absent key and a null both give no value. Unknown keys are ignored; the first bad field, in field
// order, fails the whole record. Nothing is filled in, clamped or checked beyond the types.
//
// The record has no equality: two snapshots hold the same setup exactly when their canonical JSON
// (canonicalSnapshotData) is the same byte for byte.
//
// The point objects in the lists are shared by reference with whoever built the snapshot (the
// capture takes the very objects the settings store holds).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ModulationConfiguration.h"
#include "engine/SmoothingSlotConfiguration.h"
#include "platform/Geometry.h"
#include "platform/Json.h"
#include "settings/Angle.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/PressureMapTransferType.h"
#include "settings/RulerPoint.h"
#include "settings/ToolTypes.h"

namespace nw {

class Preset;
class SettingsStore;

struct PresetSnapshot {
    // 1-10
    double positionPullSlider = 0;
    double positionStringSlider = 0;
    double positionGravitySlider = 0;
    double positionAverageSlider = 0;
    double pressureBufferSlider = 0;
    double pressureAverageSlider = 0;
    double rotationSmoothSlider = 0;
    double tiltSmoothSlider = 0;
    double rulersMagnetSlider = 0;
    double perspectiveMagnetSlider = 0;
    // 11-21
    bool positionPullEnabled = false;
    bool positionStringEnabled = false;
    bool positionGravityEnabled = false;
    bool positionAverageEnabled = false;
    bool pressureBufferEnabled = false;
    bool pressureAverageEnabled = false;
    bool rotationSmoothEnabled = false;
    bool tiltSmoothEnabled = false;
    bool pressureMapEnabled = false;
    bool rulersEnabled = false;
    bool perspectiveEnabled = false;
    // 22-28
    PressureMapTransferType pressureMapType = PressureMapTransferType::Linear;
    RulersToolType rulersToolType = RulersToolType::Instant;
    PerspectiveToolType perspectiveToolType = PerspectiveToolType::PreciseAngles;
    BreakpointList linearMapBreakPoints;
    BreakpointList bezierMapBreakPoints;
    HandleList bezierMapHandles;
    std::vector<double> graphMapValues;
    // 29-36 (optional)
    std::shared_ptr<RulerPoint> oneLockRulerPoint;  // null: no value
    std::optional<RulerPointList> twoLockRulerPoints;
    std::optional<RulerPointList> bendyRulerPoints;
    std::optional<RulerPointList> circularRulerPoints;
    std::optional<AngleList> perspectivePreciseAnglesData;
    std::optional<RulerPointList> perspectiveOnePointData;
    std::optional<RulerPointList> perspectiveTwoPointData;
    std::optional<RulerPointList> perspectiveThreePointData;
    // 37
    std::int64_t perspectiveRayAmount = 0;
    // 38-71 (optional)
    std::optional<double> pressureMapGamma;
    std::optional<double> pressureMapNoise;
    std::optional<double> pressureMapGrain;
    std::optional<std::int64_t> pressureMapParametricFunction;
    std::optional<RulerPointList> bezierRulerPoints;
    std::optional<std::vector<platform::Point>> bezierRulerHandlebars;
    std::optional<RulerPointList> perspectiveFourPointData;
    std::optional<bool> perspectiveFourPointBentRays;
    std::optional<bool> frameEnabled;
    std::optional<platform::Point> frameBoundsOrigin;
    std::optional<platform::Size> frameBoundsSize;
    std::optional<std::int64_t> framePaddingMode;
    std::optional<double> framePaddingTop;
    std::optional<double> framePaddingRight;
    std::optional<double> framePaddingBottom;
    std::optional<double> framePaddingLeft;
    std::optional<std::int64_t> frameGuideType;
    std::optional<std::int64_t> frameGuideSubVariant;
    std::optional<bool> frameGuideFlipH;
    std::optional<bool> frameGuideFlipV;
    std::optional<std::int64_t> frameGuideRotation;
    std::optional<bool> frameShowRulers;
    std::optional<std::uint32_t> frameActiveDisplayID;
    std::optional<bool> gridEnabled;
    std::optional<std::int64_t> gridSizeMode;
    std::optional<double> gridSize;
    std::optional<std::int64_t> gridDivisionsX;
    std::optional<std::int64_t> gridDivisionsY;
    std::optional<double> gridOpacity;
    std::optional<std::int64_t> subGridDivisions;
    std::optional<std::int64_t> gridStyle;
    std::optional<SmoothingSlotConfiguration> v4SmoothingSlots;
    std::optional<ModulationConfiguration> v4ModulationConfig;
    std::optional<std::int64_t> snapshotVersion;

    // The version every capture writes.
    static constexpr std::int64_t currentSnapshotVersion = 1;

    // JSON object by the rules above. Never throws; a non-finite float only makes the later byte
    // encoding fail.
    platform::JsonValue toJson() const;
    // Throws platform::JsonError naming the key path of the first bad field.
    static PresetSnapshot fromJson(const platform::JsonDecoder& d);

    // Sorted keys at every level, no whitespace; equal values give equal bytes. No value when the
    // snapshot cannot be encoded (a float that is not finite). Never logs.
    std::optional<std::string> canonicalSnapshotData() const;

    // Every field from the store property of the same name; snapshotVersion 1.
    static PresetSnapshot capturePresetSnapshot(const SettingsStore& settings);

    // Conversions to and from the older archived record.
    static PresetSnapshot fromLegacyPreset(const Preset& legacy);
    std::shared_ptr<Preset> makeLegacyPreset() const;
};

}  // namespace nw
