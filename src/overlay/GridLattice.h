#pragma once
// The grid the overlay draws inside the frame's inner rectangle, in global display space (origin
// top-left of the primary display, y down): its major lines and the sub-grid between them. Their
// crossings are the nodes of the snap lattice (engine/GridLattice.h).
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/GridLattice.h"
#include "platform/Geometry.h"

namespace nw {

class OverlayView;
class SettingsStore;

// Positions of the drawn lines, ascending, in the rectangle's space: x of the vertical lines, y of
// the horizontal ones.
struct GridLines {
    std::vector<double> x;
    std::vector<double> y;
};

// Cells of `step` from the minimum corner; an edge gets a line only on a whole number of steps
// (within 0.001). Empty for a step below 1 or a rectangle without area.
GridLines pixelGridLines(const platform::Rect& rect, double step);

// Equal columns and rows, both edges included; counts below 1 count as 1.
struct DivisionGridLines {
    GridLines lines;
    double stepX = 0;
    double stepY = 0;
};
DivisionGridLines divisionGridLines(const platform::Rect& rect, std::int64_t divisionsX, std::int64_t divisionsY);

// The finer lines that split each major step into `subdivisions`, leaving out the candidates within
// 0.01 of a major line or an edge. The sub-step is at least `minimumStep`. Empty for one
// subdivision or a step that is not positive.
GridLines subGridLines(const platform::Rect& rect, double stepX, double stepY, const std::vector<double>& majorX,
                       const std::vector<double>& majorY, std::int64_t subdivisions, double minimumStep = 0);

// The lines the overlay draws for the store's grid inside its frame's inner rectangle (display
// space): the major lines and the sub-grid between them. Their crossings are the lattice's nodes.
// With `visible` (display space), only the lines that cross it: a frame far larger than the screen
// costs no more than one that fits it.
struct GridDrawing {
    GridLines major;
    GridLines sub;
};
GridDrawing gridDrawing(const SettingsStore& settings, const std::optional<platform::Rect>& visible = std::nullopt);

// Draws the major and sub-grid lines inside the frame's inner rectangle, clipped to it, in the grid
// colour (the sub-grid at half its opacity), solid or dotted (1 on, 3 off). Main thread, draw pass.
void drawGridLattice(const OverlayView& view);

}  // namespace nw
