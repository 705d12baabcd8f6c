#include "engine/AlgorithmState.h"

#include <cmath>

#include "settings/SettingsStore.h"

namespace nw {

namespace {

// Index of the lattice line nearest to v (halves away from zero), kept within the lattice.
double snapCoordinate(double v, double origin, double step, std::int64_t count) {
    double index = std::round((v - origin) / step);
    if (!(index >= 0)) index = 0;  // NaN too
    const double last = static_cast<double>(count - 1);
    if (index > last) index = last;
    return origin + index * step;
}

platform::Point snapPoint(platform::Point p, const GridLattice& l) {
    return {snapCoordinate(p.x, l.originX, l.stepX, l.countX), snapCoordinate(p.y, l.originY, l.stepY, l.countY)};
}

// Slider 0...1 to a buffer length: trunc(slider * 20) when at least 2, else 1.
std::int64_t bufferSize(double slider) {
    const double n = std::trunc(slider * 20);
    return n >= 2 ? (n < 1e9 ? static_cast<std::int64_t>(n) : 1000000000) : 1;
}

}  // namespace

AlgorithmState::AlgorithmState() : filterChain_(std::make_unique<SmoothingFilterChain>(FilterTiming::Mode::real)) {}

void AlgorithmState::syncFromSettings(const SettingsStore& s) {
    positionPullEnabled = s.positionPullEnabled();
    positionPullRadius = s.positionPullSlider();
    positionStringEnabled = s.positionStringEnabled();
    positionAverageEnabled = s.positionAverageEnabled();
    positionAverageAlpha = static_cast<float>(s.positionAverageSlider());
    pressureAverageEnabled = s.pressureAverageEnabled();
    pressureAverageAlpha = static_cast<float>(s.pressureAverageSlider());
    pressureBufferEnabled = s.pressureBufferEnabled();
    pressureBufferSize = bufferSize(s.pressureBufferSlider());
    pressureMapEnabled = s.pressureMapEnabled();
    pressureMapType = s.pressureMapType();
    if (const auto& points = s.linearMapBreakPoints()) pressureLinearPoints = *points;
    if (const auto& points = s.bezierMapBreakPoints()) pressureBezierPoints = *points;
    if (const auto& handles = s.bezierMapHandles()) pressureBezierHandles = *handles;
    if (const auto& values = s.graphMapValues()) transferGraphValues = *values;

    filterChain_->configurePressureMapping(s.pressureMapEnabled(), s.pressureMapType(), s.linearMapBreakPoints(),
                                           s.bezierMapBreakPoints(), s.bezierMapHandles(), s.graphMapValues());

    rotationAverageEnabled = s.rotationSmoothEnabled();
    rotationAverageAlpha = static_cast<float>(s.rotationSmoothSlider());
    tiltAverageEnabled = s.tiltSmoothEnabled();
    tiltAverageAlpha = static_cast<float>(s.tiltSmoothSlider());
    rulersEnabled = s.rulersEnabled();
    rulersToolType = s.rulersToolType();
    gridSnapEnabled = s.gridSnapEnabled();
    perspectiveEnabled = s.perspectiveEnabled();
    perspectiveToolType = s.perspectiveToolType();

    if (const auto& slots = s.v4SmoothingSlots()) filterChain_->apply(*slots);
    filterChain_->setModulation(s.v4ModulationConfig().value_or(ModulationConfiguration{}));
}

void AlgorithmState::setGridStrokeActive(bool active) { gateFlags.setGridStrokeActive(active); }

std::optional<platform::Point> AlgorithmState::beginGridStroke(bool enabled, const GridLattice& lattice,
                                                               platform::Point at) {
    const bool active = enabled && lattice.isSnappable();
    setGridStrokeActive(active);
    gridLattice = lattice;
    const platform::Point start = active ? snapPoint(at, lattice) : at;
    gridRailPosX = start.x;
    gridRailPosY = start.y;
    if (!active) return std::nullopt;
    return start;
}

std::optional<platform::Point> AlgorithmState::snapToGrid(platform::Point p) {
    if (!gateFlags.gridStrokeActive() || !gridLattice.isSnappable()) return std::nullopt;
    const platform::Point node = snapPoint(p, gridLattice);
    const platform::Point rail(gridRailPosX, gridRailPosY);
    constexpr double epsilon = 0.000001;
    const double dx = std::fabs(node.x - rail.x);
    const double dy = std::fabs(node.y - rail.y);
    platform::Point result;
    if (dx < epsilon && dy < epsilon) {
        result = rail;
    } else if (dx < epsilon || dy < epsilon) {
        result = node;
    } else if (std::fabs(p.y - rail.y) <= std::fabs(p.x - rail.x)) {
        result = {node.x, rail.y};  // along the horizontal line through the rail point
    } else {
        result = {rail.x, node.y};  // along the vertical line
    }
    gridRailPosX = result.x;
    gridRailPosY = result.y;
    return result;
}

void AlgorithmState::endGridStroke() { setGridStrokeActive(false); }

}  // namespace nw
