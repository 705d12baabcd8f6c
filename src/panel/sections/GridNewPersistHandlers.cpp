/*
 * Attaches the one save callback to the grid's switch, size mode, cell size, divisions, sub-grid
 * and line style, with a copy of it in each watch.
 */
#include "panel/sections/GridNewPersistHandlers.h"

#include "settings/SettingsStore.h"

namespace nw {

GridNewPersistHandlers::GridNewPersistHandlers(SettingsStore& s, std::function<void()> persist) {
    auto& h = handlers_;
    h.watch(s.gridEnabledProperty(), persist);
    h.watch(s.gridSizeModeProperty(), persist);
    h.watch(s.gridSizeProperty(), persist);
    h.watch(s.gridDivisionsXProperty(), persist);
    h.watch(s.gridDivisionsYProperty(), persist);
    h.watch(s.subGridDivisionsProperty(), persist);
    h.watch(s.gridStyleProperty(), persist);
}

}  // namespace nw
