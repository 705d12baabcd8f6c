/*
 * Fills a tile's angle slots from a fixed table by preset number and draws them with the base
 * class's parts. The press is swallowed and the release passes the tile to the delegate, which can
 * read its preset number or angles.
 */
#include "legacy/GridRulersViewDefault.h"

namespace nw {

using platform::Rect;

namespace {
constexpr double kCornerRadius = 2.5;  // points
constexpr std::size_t kAngleCount = 6;
}  // namespace

std::vector<double> GridRulersViewDefault::presetDirections(int preset) {
    switch (preset) {
    case 1: return {0, 90};
    case 2: return {45, -45};
    case 3: return {0, 90, 45, -45};
    case 4: return {0, 90, 30, -30};
    case 5: return {0, 90, 60, -60};
    case 6: return {0, 90, 15, -15};
    case 7: return {0, 90, 75, -75};
    default: return {};
    }
}

GridRulersViewDefault::GridRulersViewDefault(const Rect& frame, int preset)
    : PreciseAnglesDisplayView(frame), preset_(preset) {
    lineWidth = kDefaultLineWidth;
    setWantsLayer(true);
    setClipsToBounds(true);
    setCornerRadius(kCornerRadius);
    // Drops whatever the base class set up, so the slots hold this preset alone.
    angles.clear();
    // The table's order becomes the slot order. Preset 1 fills two slots and the next loop adds
    // four empty ones; an unknown number leaves all six empty.
    for (double theta : presetDirections(preset)) angles.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, theta));
    while (angles.size() < kAngleCount) angles.push_back(std::make_shared<Angle>());
}

void GridRulersViewDefault::draw(const Rect& /*dirtyRect*/) {
    drawBackground();
    drawAngles(angleCentre(), angleRect());
}

// The press is the tile's own (it is no handle to drag the window by).
void GridRulersViewDefault::mouseDown(platform::UIEvent& /*event*/) {}

void GridRulersViewDefault::mouseUp(platform::UIEvent& /*event*/) {
    if (delegate) delegate->didSelectDefault(*this);
}

}  // namespace nw
