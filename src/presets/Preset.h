#pragma once
// The older record of a tool setup, kept in keyed archives: the legacy preset list in the user
// defaults, preset documents and the preset browser's export files. Class name and keys stay as
// older versions wrote them so that stored lists and files remain readable.
//
// Reading never fails because of a key: a missing, null or mistyped value falls back (sliders 0,
// toggles 0, curve lists empty, point lists none, perspective magnet 1.0). Archives written before
// the perspective tools were renamed ("gridRulers..." keys, "rulerPoints", circular ruler numbered 3)
// are read by the older-archive rules.
//
// Archives come from other people, so values that nothing can use are refused on reading as if
// they were mistyped: numbers that are not finite, lists longer than maxListCount and ray counts
// outside 0...maxRayAmount.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/Angle.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/RulerPoint.h"

namespace nw {

class Preset {
public:
    static constexpr const char* archiveClassName = "_TtC7Nibwise6Preset";
    // The most elements a point or value list of an archived preset may have.
    static constexpr std::size_t maxListCount = 4096;
    // The most perspective rays a preset may ask for (the largest ray count offered).
    static constexpr std::int64_t maxRayAmount = 360;
    // The keys of the eight sliders and of the toggles up to the pressure map's, in field order: the
    // same in an archived preset and in the user defaults the older bar writes.
    static constexpr std::string_view sliderKeys[] = {
        "positionPullSlider",   "positionStringSlider",  "positionGravitySlider", "positionAverageSlider",
        "pressureBufferSlider", "pressureAverageSlider", "rotationSmoothSlider",  "tiltSmoothSlider"};
    static constexpr std::string_view toggleKeys[] = {
        "positionPullToggle",   "positionStringToggle",  "positionGravityToggle", "positionAverageToggle",
        "pressureBufferToggle", "pressureAverageToggle", "rotationSmoothToggle",  "tiltSmoothToggle",
        "pressureMapToggle"};

    // All 37 values in field order.
    Preset(double positionPullSlider, double positionStringSlider, double positionGravitySlider,
           double positionAverageSlider, double pressureBufferSlider, double pressureAverageSlider,
           double rotationSmoothSlider, double tiltSmoothSlider, std::int64_t positionPullToggle,
           std::int64_t positionStringToggle, std::int64_t positionGravityToggle, std::int64_t positionAverageToggle,
           std::int64_t pressureBufferToggle, std::int64_t pressureAverageToggle, std::int64_t rotationSmoothToggle,
           std::int64_t tiltSmoothToggle, std::int64_t pressureMapToggle, std::int64_t rulersToggle,
           double rulersMagnetSlider, std::int64_t pressureMapType, BreakpointList linearMapBreakPoints,
           BreakpointList bezierMapBreakPoints, HandleList bezierMapHandles, std::vector<double> graphMapValues,
           std::shared_ptr<RulerPoint> oneLockRulerPoint, std::optional<RulerPointList> bendyRulerPoints,
           std::optional<RulerPointList> circularRulerPoints, std::optional<RulerPointList> perspectiveOnePointData,
           std::optional<RulerPointList> perspectiveTwoPointData,
           std::optional<RulerPointList> perspectiveThreePointData, std::int64_t perspectiveRayAmount,
           std::optional<std::int64_t> perspectiveToggle, std::optional<std::int64_t> perspectiveToolType,
           std::optional<double> perspectiveMagnetValue, std::optional<AngleList> perspectivePreciseAnglesData,
           std::optional<RulerPointList> twoLockRulerPoints, std::optional<std::int64_t> rulersToolType);
    Preset(const Preset&) = delete;
    Preset& operator=(const Preset&) = delete;

    // 1-31: fixed once built.
    double positionPullSlider;
    double positionStringSlider;
    double positionGravitySlider;
    double positionAverageSlider;
    double pressureBufferSlider;
    double pressureAverageSlider;
    double rotationSmoothSlider;
    double tiltSmoothSlider;
    std::int64_t positionPullToggle;  // non-zero: on
    std::int64_t positionStringToggle;
    std::int64_t positionGravityToggle;
    std::int64_t positionAverageToggle;
    std::int64_t pressureBufferToggle;
    std::int64_t pressureAverageToggle;
    std::int64_t rotationSmoothToggle;
    std::int64_t tiltSmoothToggle;
    std::int64_t pressureMapToggle;
    std::int64_t rulersToggle;
    double rulersMagnetSlider;
    std::int64_t pressureMapType;  // 0 linear, 1 Bézier, 2 drawn
    BreakpointList linearMapBreakPoints;
    BreakpointList bezierMapBreakPoints;
    HandleList bezierMapHandles;
    std::vector<double> graphMapValues;
    std::shared_ptr<RulerPoint> oneLockRulerPoint;  // null: none
    std::optional<RulerPointList> bendyRulerPoints;
    std::optional<RulerPointList> circularRulerPoints;  // single elements may be null (missing)
    std::optional<RulerPointList> perspectiveOnePointData;
    std::optional<RulerPointList> perspectiveTwoPointData;
    std::optional<RulerPointList> perspectiveThreePointData;
    std::int64_t perspectiveRayAmount;
    // 32-37: filled after construction when reading; the four scalars always hold a value then.
    std::optional<std::int64_t> perspectiveToggle;
    std::optional<std::int64_t> perspectiveToolType;
    std::optional<double> perspectiveMagnetValue;
    std::optional<AngleList> perspectivePreciseAnglesData;
    std::optional<RulerPointList> twoLockRulerPoints;
    std::optional<std::int64_t> rulersToolType;  // 0 Instant ... 5 Form
};

// The classes a preset archive may contain: PresetData, Preset, the point classes and the
// platform's numbers, strings, arrays, UUIDs and nulls. Registers the program classes with the
// archive registry first.
const std::vector<std::string>& presetArchiveAllowedClasses();

}  // namespace nw
