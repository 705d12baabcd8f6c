/*
 * Builds a usable preset from one that may hold missing or out-of-range fields. Each doubtful
 * field is copied into a local, tested, and swapped for a default with a log line if it fails; the
 * remaining fields pass straight through. The new preset is put together in one constructor call
 * at the end, and the preset passed in is left unaltered.
 */
#include "legacy/LegacyPresetCheck.h"

#include <string>

#include "legacy/PressureMapView.h"
#include "platform/Log.h"
#include "presets/Preset.h"

namespace nw {

using platform::Point;

namespace {

constexpr std::size_t kMaxPreciseAngles = 6;

void replaced(const char* field, const std::string& why) {
    platform::Log::error(std::string("[Legacy] Preset: \"") + field + "\" " + why + ", Standardwert wird benutzt");
}

// The size is tested first, so the two index accesses stay in range. A null pointer in either of
// the first two places counts as a missing point.
template <class List>
bool hasTwo(const List& list) {
    return list.size() >= 2 && list[0] && list[1];
}

}  // namespace

std::shared_ptr<Preset> checkedLegacyPreset(const Preset& p) {
    std::int64_t mapType = p.pressureMapType;
    if (mapType < 0 || mapType > 2) {
        replaced("pressureMapType", std::to_string(mapType) + " ist keine Kurvenart");
        mapType = 0;
    }
    BreakpointList linear = p.linearMapBreakPoints;
    if (!hasTwo(linear)) {
        replaced("linearMapBreakPoints", "hat weniger als zwei Punkte");
        // The default curve is the straight diagonal from (0, 0) to (1, 1). Its points are made
        // anew on each call, so two repaired presets do not share them.
        linear = {std::make_shared<Breakpoint>(Point{0, 0}), std::make_shared<Breakpoint>(Point{1, 1})};
    }
    BreakpointList bezier = p.bezierMapBreakPoints;
    if (!hasTwo(bezier)) {
        replaced("bezierMapBreakPoints", "hat weniger als zwei Punkte");
        bezier = {std::make_shared<Breakpoint>(Point{0, 0}), std::make_shared<Breakpoint>(Point{1, 1})};
    }
    HandleList handles = p.bezierMapHandles;
    if (!hasTwo(handles)) {
        replaced("bezierMapHandles", "hat weniger als zwei Anfasser");
        // Both default handles lie on the same diagonal as the default end points, either side of
        // its middle.
        handles = {std::make_shared<Handle>(Point{0.45, 0.45}), std::make_shared<Handle>(Point{0.55, 0.55})};
    }
    std::vector<double> graph = p.graphMapValues;
    if (graph.empty()) {
        replaced("graphMapValues", "ist leer");
        graph = GraphMapView::defaultGraphMapValues();
    }
    std::optional<AngleList> angles = p.perspectivePreciseAnglesData;
    // Seven angles are dropped as a whole, not cut down to six. A preset without angles is valid
    // and passes without a log line.
    if (angles && angles->size() > kMaxPreciseAngles) {
        replaced("perspectivePreciseAnglesData", "hat " + std::to_string(angles->size()) + " Winkel");
        angles.reset();
    }
    // The -1 sends a missing tool into the same branch as an invalid one. The log still tells them
    // apart by looking at the optional itself: 7 is reported as no tool, an empty field as
    // missing, and both end up as 0.
    std::int64_t perspectiveTool = p.perspectiveToolType.value_or(-1);
    if (perspectiveTool < 0 || perspectiveTool > 4) {
        replaced("perspectiveToolType", p.perspectiveToolType ? std::to_string(perspectiveTool) + " ist kein Werkzeug"
                                                              : "fehlt");
        perspectiveTool = 0;
    }
    // These three are just logged here; their defaults (0, 0 and 1.0) are filled in by value_or in
    // the constructor call below.
    if (!p.rulersToolType) replaced("rulersToolType", "fehlt");
    if (!p.perspectiveToggle) replaced("perspectiveToggle", "fehlt");
    if (!p.perspectiveMagnetValue) replaced("perspectiveMagnetValue", "fehlt");

    // The arguments go by position, and a swap of neighbours with compatible types would still
    // compile, so keep this order in step with the constructor of Preset. The checked locals are
    // moved in and must not be read afterwards.
    return std::make_shared<Preset>(
        p.positionPullSlider, p.positionStringSlider, p.positionGravitySlider, p.positionAverageSlider,
        p.pressureBufferSlider, p.pressureAverageSlider, p.rotationSmoothSlider, p.tiltSmoothSlider,
        p.positionPullToggle, p.positionStringToggle, p.positionGravityToggle, p.positionAverageToggle,
        p.pressureBufferToggle, p.pressureAverageToggle, p.rotationSmoothToggle, p.tiltSmoothToggle,
        p.pressureMapToggle, p.rulersToggle, p.rulersMagnetSlider, mapType, std::move(linear), std::move(bezier),
        std::move(handles), std::move(graph), p.oneLockRulerPoint, p.bendyRulerPoints, p.circularRulerPoints,
        p.perspectiveOnePointData, p.perspectiveTwoPointData, p.perspectiveThreePointData, p.perspectiveRayAmount,
        p.perspectiveToggle.value_or(0), perspectiveTool, p.perspectiveMagnetValue.value_or(1.0), std::move(angles),
        p.twoLockRulerPoints, p.rulersToolType.value_or(0));
}

}  // namespace nw
