#pragma once
// The main thread's runtime copy of the pen-processing settings and the owner of the one filter
// chain both input models use. It also carries the state of a grid stroke: while the pen is down
// with grid snapping on, each position is moved onto the lattice, one lattice line at a time.
//
// No lock: everything here is read and written on the main thread. The chain takes its own lock
// per call; the grid operations take the proxy gate state's lock for their single flag write.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/GateFlags.h"
#include "engine/GridLattice.h"
#include "engine/SmoothingFilterChain.h"
#include "platform/Geometry.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/PressureMapTransferType.h"
#include "settings/ToolTypes.h"

namespace nw {

class SettingsStore;

class AlgorithmState final {
public:
    AlgorithmState();
    AlgorithmState(const AlgorithmState&) = delete;
    AlgorithmState& operator=(const AlgorithmState&) = delete;

    // Copies the settings and reconfigures the chain: pressure mapping, then the filter stages
    // (only when a slot configuration is stored), then the modulation (none when absent). Each
    // chain call is its own atomic step.
    void syncFromSettings(const SettingsStore& settings);

    // Pen down. Starts a grid stroke when enabled and the lattice can be snapped to; answers the
    // snapped start point, or nothing (the point is then kept as the rail point).
    std::optional<platform::Point> beginGridStroke(bool enabled, const GridLattice& lattice, platform::Point at);
    // A dragged or the pen-up sample: the lattice point to move it to, or nothing when no grid
    // stroke runs.
    std::optional<platform::Point> snapToGrid(platform::Point p);
    // Pen up, after the chain's stroke end.
    void endGridStroke();

    SmoothingFilterChain& filterChain() { return *filterChain_; }
    const SmoothingFilterChain& filterChain() const { return *filterChain_; }

    bool positionPullEnabled = false;
    double positionPullRadius = 0;
    bool positionStringEnabled = false;
    bool positionAverageEnabled = false;
    float positionAverageAlpha = 0.5f;
    bool pressureAverageEnabled = false;
    float pressureAverageAlpha = 0.5f;
    float previousPressure = 0;
    bool pressureBufferEnabled = false;
    std::int64_t pressureBufferSize = 5;
    std::int64_t pressureBufferIndex = 0;
    std::int64_t pressureBufferFill = 0;
    std::vector<float> pressureBufferArray = std::vector<float>(20, 0.0f);
    bool pressureMapEnabled = false;
    PressureMapTransferType pressureMapType = PressureMapTransferType::Linear;
    platform::Point pressureMapMinPoint{0, 0};
    platform::Point pressureMapMaxPoint{1, 1};
    float pressureMapCoefficient = 1.0f;
    BreakpointList pressureLinearPoints;
    BreakpointList pressureBezierPoints;
    HandleList pressureBezierHandles;
    std::vector<double> transferGraphValues;
    bool rotationAverageEnabled = false;
    float rotationAverageAlpha = 0.5f;
    float previousRotation = 0;
    float previousRotationRaw = 0;
    std::int64_t rotationCounterOffset = 0;
    bool tiltAverageEnabled = false;
    float tiltAverageAlpha = 0.5f;
    platform::Point previousTilt{0, 0};
    bool rulersEnabled = false;
    RulersToolType rulersToolType = RulersToolType::Instant;
    bool gridSnapEnabled = false;
    // The gate flags the event tap and the proxy share (the grid stroke among them).
    GateFlags gateFlags;
    GridLattice gridLattice;
    double gridRailPosX = 0;
    double gridRailPosY = 0;
    bool perspectiveEnabled = false;
    PerspectiveToolType perspectiveToolType = PerspectiveToolType::PreciseAngles;

private:
    void setGridStrokeActive(bool active);

    std::unique_ptr<SmoothingFilterChain> filterChain_;
};

}  // namespace nw
