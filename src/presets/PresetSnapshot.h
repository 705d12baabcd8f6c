#pragma once
// The value a preset holds: every tool setting that applying the preset restores. One field per
// setting, named after the SettingsStore property it mirrors; that name is also its JSON key
// (NW_PRESET_SNAPSHOT_FIELDS below lists them).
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

#include "platform/Geometry.h"
#include "platform/Json.h"
#include "settings/Angle.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/ModulationConfiguration.h"
#include "settings/PressureMapTransferType.h"
#include "settings/RulerPoint.h"
#include "settings/SmoothingSlotConfiguration.h"
#include "settings/ToolTypes.h"

namespace nw {

class Preset;
class SettingsStore;

// How applying a preset restores a field's store property.
enum class PresetFieldRestore {
    always,                // assigned as the snapshot holds it, none included
    noneWhenEmpty,         // an empty list assigns none (the built-in curve)
    resampledUnlessEmpty,  // as noneWhenEmpty; a drawn curve is resampled to the store's point count
    whenPresent,           // assigned only when the snapshot holds a value
    byVersion,             // as `always` in a versioned snapshot, as `whenPresent` in an older one
    rayCount,              // fitted to the counts offered: below one the initial 16, at most the largest
};

// The settings a preset carries, in field order: X(type in the snapshot, name, restore rule).
// The name is both the SettingsStore property the field mirrors and its JSON key. The field
// order is the order of decoding (the first bad field is the one reported) and of applying.
// A std::optional or shared_ptr type makes the field optional; every other field is required.
// The record's declaration, its JSON coding, the capture and applySnapshot all
// read this table, so a new setting is added here and nowhere else.
#define NW_PRESET_SNAPSHOT_FIELDS(X) \
    X(double,                                      positionPullSlider,            always)               \
    X(double,                                      positionStringSlider,          always)               \
    X(double,                                      positionGravitySlider,         always)               \
    X(double,                                      positionAverageSlider,         always)               \
    X(double,                                      pressureBufferSlider,          always)               \
    X(double,                                      pressureAverageSlider,         always)               \
    X(double,                                      rotationSmoothSlider,          always)               \
    X(double,                                      tiltSmoothSlider,              always)               \
    X(double,                                      rulersMagnetSlider,            always)               \
    X(double,                                      perspectiveMagnetSlider,       always)               \
    X(bool,                                        positionPullEnabled,           always)               \
    X(bool,                                        positionStringEnabled,         always)               \
    X(bool,                                        positionGravityEnabled,        always)               \
    X(bool,                                        positionAverageEnabled,        always)               \
    X(bool,                                        pressureBufferEnabled,         always)               \
    X(bool,                                        pressureAverageEnabled,        always)               \
    X(bool,                                        rotationSmoothEnabled,         always)               \
    X(bool,                                        tiltSmoothEnabled,             always)               \
    X(bool,                                        pressureMapEnabled,            always)               \
    X(bool,                                        rulersEnabled,                 always)               \
    X(bool,                                        perspectiveEnabled,            always)               \
    X(PressureMapTransferType,                     pressureMapType,               always)               \
    X(RulersToolType,                              rulersToolType,                always)               \
    X(PerspectiveToolType,                         perspectiveToolType,           always)               \
    X(BreakpointList,                              linearMapBreakPoints,          noneWhenEmpty)        \
    X(BreakpointList,                              bezierMapBreakPoints,          noneWhenEmpty)        \
    X(HandleList,                                  bezierMapHandles,              noneWhenEmpty)        \
    X(std::vector<double>,                         graphMapValues,                resampledUnlessEmpty) \
    X(std::shared_ptr<RulerPoint>,                 oneLockRulerPoint,             always)               \
    X(std::optional<RulerPointList>,               twoLockRulerPoints,            always)               \
    X(std::optional<RulerPointList>,               bendyRulerPoints,              always)               \
    X(std::optional<RulerPointList>,               circularRulerPoints,           always)               \
    X(std::optional<AngleList>,                    perspectivePreciseAnglesData,  always)               \
    X(std::optional<RulerPointList>,               perspectiveOnePointData,       always)               \
    X(std::optional<RulerPointList>,               perspectiveTwoPointData,       always)               \
    X(std::optional<RulerPointList>,               perspectiveThreePointData,     always)               \
    X(std::int64_t,                                perspectiveRayAmount,          rayCount)             \
    X(std::optional<double>,                       pressureMapGamma,              whenPresent)          \
    X(std::optional<double>,                       pressureMapNoise,              whenPresent)          \
    X(std::optional<double>,                       pressureMapGrain,              whenPresent)          \
    X(std::optional<std::int64_t>,                 pressureMapParametricFunction, whenPresent)          \
    X(std::optional<RulerPointList>,               bezierRulerPoints,             byVersion)            \
    X(std::optional<std::vector<platform::Point>>, bezierRulerHandlebars,         byVersion)            \
    X(std::optional<RulerPointList>,               perspectiveFourPointData,      byVersion)            \
    X(std::optional<bool>,                         perspectiveFourPointBentRays,  whenPresent)          \
    X(std::optional<bool>,                         frameEnabled,                  whenPresent)          \
    X(std::optional<platform::Point>,              frameBoundsOrigin,             whenPresent)          \
    X(std::optional<platform::Size>,               frameBoundsSize,               whenPresent)          \
    X(std::optional<std::int64_t>,                 framePaddingMode,              whenPresent)          \
    X(std::optional<double>,                       framePaddingTop,               whenPresent)          \
    X(std::optional<double>,                       framePaddingRight,             whenPresent)          \
    X(std::optional<double>,                       framePaddingBottom,            whenPresent)          \
    X(std::optional<double>,                       framePaddingLeft,              whenPresent)          \
    X(std::optional<std::int64_t>,                 frameGuideType,                whenPresent)          \
    X(std::optional<std::int64_t>,                 frameGuideSubVariant,          whenPresent)          \
    X(std::optional<bool>,                         frameGuideFlipH,               whenPresent)          \
    X(std::optional<bool>,                         frameGuideFlipV,               whenPresent)          \
    X(std::optional<std::int64_t>,                 frameGuideRotation,            whenPresent)          \
    X(std::optional<bool>,                         frameShowRulers,               whenPresent)          \
    X(std::optional<std::uint32_t>,                frameActiveDisplayID,          whenPresent)          \
    X(std::optional<bool>,                         gridEnabled,                   whenPresent)          \
    X(std::optional<std::int64_t>,                 gridSizeMode,                  whenPresent)          \
    X(std::optional<double>,                       gridSize,                      whenPresent)          \
    X(std::optional<std::int64_t>,                 gridDivisionsX,                whenPresent)          \
    X(std::optional<std::int64_t>,                 gridDivisionsY,                whenPresent)          \
    X(std::optional<double>,                       gridOpacity,                   whenPresent)          \
    X(std::optional<std::int64_t>,                 subGridDivisions,              whenPresent)          \
    X(std::optional<std::int64_t>,                 gridStyle,                     whenPresent)          \
    X(std::optional<SmoothingSlotConfiguration>,   v4SmoothingSlots,              whenPresent)          \
    X(std::optional<ModulationConfiguration>,      v4ModulationConfig,            whenPresent)

struct PresetSnapshot {
#define NW_PRESET_SNAPSHOT_MEMBER(type, name, restore) type name{};
    NW_PRESET_SNAPSHOT_FIELDS(NW_PRESET_SNAPSHOT_MEMBER)
#undef NW_PRESET_SNAPSHOT_MEMBER
    // The version of the content, not a setting: written last and read by applySnapshot only.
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
    // What the older record cannot hold: the JSON object (canonical text) of the fields whose
    // value a trip through makeLegacyPreset and fromLegacyPreset changes (null where the trip
    // adds a field this snapshot lacks); empty when the record holds everything.
    std::string fieldsBeyondLegacy() const;
    // The snapshot of the record with those fields put back. A field that does not read (a
    // damaged file) stays the record's, logged by name; the others are put back all the same.
    static PresetSnapshot fromLegacyPreset(const Preset& legacy, std::string_view fieldsBeyondLegacy);
};

// Turns a preset back into the current settings and saves: every field through its store
// property (so its clamps and change handlers run as for an edit), the paddings fitted together,
// every expanded section but the presets collapsed.
void applySnapshot(SettingsStore& store, const PresetSnapshot& snapshot);

}  // namespace nw
