#pragma once
// The lattice of grid nodes inside the frame's inner rectangle, in global display space (origin
// top-left of the primary display, y down). Node (i, j) lies at
// (originX + i * stepX, originY + j * stepY) for i < countX and j < countY. The grid snap uses it
// while a grid stroke runs; its nodes are the crossings of all drawn grid lines, sub-grid included.
#include <cstdint>

#include "platform/Geometry.h"

namespace nw {

class SettingsStore;

// Cells of a fixed size are never split finer than this, in points: the snap lattice and the drawn
// sub-grid share the floor, so every node lies on drawn lines.
inline constexpr double kMinimumCellSubStep = 0.5;

struct GridLattice {
    double originX = 0;
    double stepX = 0;
    std::int64_t countX = 0;
    double originY = 0;
    double stepY = 0;
    std::int64_t countY = 0;

    // At least two lines and a positive step on both axes: only then is it snapped to.
    bool isSnappable() const { return countX >= 2 && countY >= 2 && stepX > 0 && stepY > 0; }

    friend bool operator==(const GridLattice&, const GridLattice&) = default;
};

// The lattice of a grid drawn into `inner`: gridSizeMode 0 means square cells of gridSize points,
// any other mode divisionsX by divisionsY equal cells; each cell is split into subDivisions.
GridLattice makeGridLattice(const platform::Rect& inner, std::int64_t gridSizeMode, double gridSize,
                            std::int64_t divisionsX, std::int64_t divisionsY, std::int64_t subDivisions);

// The same from the store's grid settings and its frame's inner rectangle.
GridLattice makeGridLattice(const SettingsStore& settings);

}  // namespace nw
