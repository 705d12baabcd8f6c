// Turning a preset snapshot back into the current settings.
#include <algorithm>

#include "engine/PressureMappingKernel.h"
#include "presets/PresetSnapshot.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace {

// Calls the setter when there is a value; otherwise the current setting stays as it is. The setter
// is a lambda at each call because a member function cannot be passed without its object.
template <class T, class Setter>
void assignWhenPresent(const std::optional<T>& value, Setter&& set) {
    if (value) set(*value);
}

// An empty list stands for "no value" in a snapshot.
template <class T>
std::optional<T> noneWhenEmpty(const T& list) {
    // The setters then receive nullopt, not an optional that holds an empty list.
    if (list.empty()) return std::nullopt;
    return list;
}

}  // namespace

// Hands the snapshot's fields to the store's setters in two ways. A field passed directly replaces
// the current setting whatever it holds; one passed through assignWhenPresent() leaves the current
// setting alone when the snapshot lacks it. Moving a field from one way to the other therefore
// changes what older presets do to the user's settings.
void SettingsStore::applySnapshot(const PresetSnapshot& p) {
    setPositionPullSlider(p.positionPullSlider);
    setPositionPullEnabled(p.positionPullEnabled);
    setPositionStringSlider(p.positionStringSlider);
    setPositionGravitySlider(p.positionGravitySlider);
    setPositionAverageSlider(p.positionAverageSlider);
    setPressureBufferSlider(p.pressureBufferSlider);
    setPressureAverageSlider(p.pressureAverageSlider);
    setRotationSmoothSlider(p.rotationSmoothSlider);
    setTiltSmoothSlider(p.tiltSmoothSlider);
    setPositionStringEnabled(p.positionStringEnabled);
    setPositionGravityEnabled(p.positionGravityEnabled);
    setPositionAverageEnabled(p.positionAverageEnabled);
    setPressureBufferEnabled(p.pressureBufferEnabled);
    setPressureAverageEnabled(p.pressureAverageEnabled);
    setRotationSmoothEnabled(p.rotationSmoothEnabled);
    setTiltSmoothEnabled(p.tiltSmoothEnabled);
    setPressureMapEnabled(p.pressureMapEnabled);
    setPressureMapType(p.pressureMapType);

    // The setters are called even for an empty list: skipping the call would leave the curve of
    // the former settings in place under the new map type.
    setLinearMapBreakPoints(noneWhenEmpty(p.linearMapBreakPoints));
    setBezierMapBreakPoints(noneWhenEmpty(p.bezierMapBreakPoints));
    setBezierMapHandles(noneWhenEmpty(p.bezierMapHandles));
    // Graph values are resampled with 40 and not taken as stored. An empty list goes past the
    // resampler as nullopt, so the resampler gets at least one value.
    if (p.graphMapValues.empty())
        setGraphMapValues(std::nullopt);
    else
        setGraphMapValues(PressureMappingKernel::resampledDrawValues(p.graphMapValues, 40));

    setRulersEnabled(p.rulersEnabled);
    setRulersToolType(p.rulersToolType);
    setRulersMagnetSlider(p.rulersMagnetSlider);
    // Ruler points, and the perspective data below, are passed on without a presence test, so a
    // snapshot that has none does not leave the former ones standing.
    setOneLockRulerPoint(p.oneLockRulerPoint);
    setTwoLockRulerPoints(p.twoLockRulerPoints);
    setBendyRulerPoints(p.bendyRulerPoints);
    setCircularRulerPoints(p.circularRulerPoints);

    setPerspectiveEnabled(p.perspectiveEnabled);
    setPerspectiveToolType(p.perspectiveToolType);
    setPerspectiveMagnetSlider(p.perspectiveMagnetSlider);
    setPerspectivePreciseAnglesData(p.perspectivePreciseAnglesData);
    setPerspectiveOnePointData(p.perspectiveOnePointData);
    setPerspectiveTwoPointData(p.perspectiveTwoPointData);
    setPerspectiveThreePointData(p.perspectiveThreePointData);
    setPerspectiveRayAmount(p.perspectiveRayAmount);

    // A snapshot that holds a gamma of 1.8 sets 1.8; one without a gamma keeps whatever the store
    // has now. The same goes for the other values set through assignWhenPresent().
    assignWhenPresent(p.pressureMapGamma, [this](double v) { setPressureMapGamma(v); });
    assignWhenPresent(p.pressureMapNoise, [this](double v) { setPressureMapNoise(v); });
    assignWhenPresent(p.pressureMapGrain, [this](double v) { setPressureMapGrain(v); });
    assignWhenPresent(p.pressureMapParametricFunction, [this](std::int64_t v) { setPressureMapParametricFunction(v); });

    // Snapshots written before versioning left these three out rather than clearing them.
    if (p.snapshotVersion) {
        // With a version, a missing value means "none", so it is passed on and clears the setting.
        setPerspectiveFourPointData(p.perspectiveFourPointData);
        setBezierRulerPoints(p.bezierRulerPoints);
        setBezierRulerHandlebars(p.bezierRulerHandlebars);
    } else {
        // Without a version, a missing value may just not have been recorded, so the current one
        // stays.
        if (p.perspectiveFourPointData) setPerspectiveFourPointData(p.perspectiveFourPointData);
        if (p.bezierRulerPoints) setBezierRulerPoints(p.bezierRulerPoints);
        if (p.bezierRulerHandlebars) setBezierRulerHandlebars(p.bezierRulerHandlebars);
    }

    assignWhenPresent(p.perspectiveFourPointBentRays, [this](bool v) { setPerspectiveFourPointBentRays(v); });
    assignWhenPresent(p.frameEnabled, [this](bool v) { setFrameEnabled(v); });
    assignWhenPresent(p.frameBoundsOrigin, [this](platform::Point v) { setFrameBoundsOrigin(v); });
    assignWhenPresent(p.frameBoundsSize, [this](platform::Size v) { setFrameBoundsSize(v); });
    assignWhenPresent(p.framePaddingMode, [this](std::int64_t v) { setFramePaddingMode(v); });
    assignWhenPresent(p.framePaddingTop, [this](double v) { setFramePaddingTop(v); });
    assignWhenPresent(p.framePaddingRight, [this](double v) { setFramePaddingRight(v); });
    assignWhenPresent(p.framePaddingBottom, [this](double v) { setFramePaddingBottom(v); });
    assignWhenPresent(p.framePaddingLeft, [this](double v) { setFramePaddingLeft(v); });
    // Has to follow the frame size and all four paddings, so that it sees their final values and
    // not a half-applied mix. The snapshot may hold just some of them, in which case new values
    // meet kept ones here for the first time.
    clampPadding();

    assignWhenPresent(p.frameGuideType, [this](std::int64_t v) { setFrameGuideType(v); });
    assignWhenPresent(p.frameGuideSubVariant, [this](std::int64_t v) { setFrameGuideSubVariant(v); });
    assignWhenPresent(p.frameGuideFlipH, [this](bool v) { setFrameGuideFlipH(v); });
    assignWhenPresent(p.frameGuideFlipV, [this](bool v) { setFrameGuideFlipV(v); });
    assignWhenPresent(p.frameGuideRotation, [this](std::int64_t v) { setFrameGuideRotation(v); });
    assignWhenPresent(p.frameShowRulers, [this](bool v) { setFrameShowRulers(v); });
    assignWhenPresent(p.frameActiveDisplayID, [this](std::uint32_t v) { setFrameActiveDisplayID(v); });
    assignWhenPresent(p.gridEnabled, [this](bool v) { setGridEnabled(v); });
    assignWhenPresent(p.gridSizeMode, [this](std::int64_t v) { setGridSizeMode(v); });
    assignWhenPresent(p.gridSize, [this](double v) { setGridSize(v); });
    assignWhenPresent(p.gridDivisionsX, [this](std::int64_t v) { setGridDivisionsX(v); });
    assignWhenPresent(p.gridDivisionsY, [this](std::int64_t v) { setGridDivisionsY(v); });
    assignWhenPresent(p.gridOpacity, [this](double v) { setGridOpacity(v); });
    assignWhenPresent(p.subGridDivisions, [this](std::int64_t v) { setSubGridDivisions(v); });
    assignWhenPresent(p.gridStyle, [this](std::int64_t v) { setGridStyle(v); });

    // Each configuration is handed over whole and not merged: a modulation target without a slot
    // in the snapshot is passed on without one, even if the store has a slot for it now.
    assignWhenPresent(p.v4SmoothingSlots, [this](const SmoothingSlotConfiguration& v) { setV4SmoothingSlots(v); });
    assignWhenPresent(p.v4ModulationConfig, [this](const ModulationConfiguration& v) { setV4ModulationConfig(v); });

    // Every expanded section but the presets collapses.
    std::vector<std::string> expanded;
    // Filtering the current list, instead of setting a fixed one, keeps a closed presets section
    // closed: {"tilt", "presets"} becomes {"presets"}, but {"tilt"} becomes an empty list.
    for (const auto& raw : v4ExpandedSectionsRaw_.peek())
        if (raw == "presets") expanded.push_back(raw);
    setV4ExpandedSectionsRaw(std::move(expanded));

    // Comes last so that the saved state includes the clamped paddings and the collapsed sections.
    savePersistedSettings();
}

}  // namespace nw
