#include "engine/GridLattice.h"

#include <algorithm>
#include <cmath>

#include "settings/SettingsStore.h"

namespace nw {

GridLattice makeGridLattice(const platform::Rect& inner, std::int64_t gridSizeMode, double gridSize,
                            std::int64_t divisionsX, std::int64_t divisionsY, std::int64_t subDivisions) {
    const std::int64_t sub = std::max<std::int64_t>(subDivisions, 1);
    const platform::Rect r = inner.standardized();
    GridLattice lattice;
    lattice.originX = r.minX();
    lattice.originY = r.minY();
    if (gridSizeMode == 0) {
        const double step = std::max(gridSize / static_cast<double>(sub), kMinimumCellSubStep);
        lattice.stepX = step;
        lattice.stepY = step;
        lattice.countX = static_cast<std::int64_t>(std::floor((r.width() + 0.001) / step)) + 1;
        lattice.countY = static_cast<std::int64_t>(std::floor((r.height() + 0.001) / step)) + 1;
    } else {
        const std::int64_t nX = std::max<std::int64_t>(divisionsX, 1) * sub;
        const std::int64_t nY = std::max<std::int64_t>(divisionsY, 1) * sub;
        lattice.stepX = r.width() / static_cast<double>(nX);
        lattice.stepY = r.height() / static_cast<double>(nY);
        lattice.countX = nX + 1;
        lattice.countY = nY + 1;
    }
    return lattice;
}

GridLattice makeGridLattice(const SettingsStore& settings) {
    return makeGridLattice(settings.frameInnerRect(), settings.gridSizeMode(), settings.gridSize(),
                           settings.gridDivisionsX(), settings.gridDivisionsY(), settings.subGridDivisions());
}

}  // namespace nw
