#include "panel/main/PanelState.h"

namespace nw {

std::optional<PanelState> panelStateFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<PanelState>(raw);
}

std::int64_t dockedSideRaw(PanelState state, PanelState lastDockSide) {
    std::optional<PanelState> side;
    if (isDocked(state)) side = state;
    else if (state == PanelState::collapsed) side = lastDockSide;
    if (side == PanelState::dockedLeft) return 1;
    if (side == PanelState::dockedRight) return 2;
    return 0;
}

PanelState hideToggleTarget(PanelState current, PanelState lastDockSide) {
    switch (current) {
    case PanelState::floating: return PanelState::minimized;
    case PanelState::dockedLeft:
    case PanelState::dockedRight: return PanelState::collapsed;
    case PanelState::collapsed: return dockSideOrRight(lastDockSide);
    case PanelState::minimized: return PanelState::floating;
    }
    return PanelState::floating;
}

int storedPanelStateValue(PanelState state, PanelState lastDockSide) {
    switch (state) {
    case PanelState::minimized: return rawValue(PanelState::floating);
    case PanelState::collapsed: return rawValue(dockSideOrRight(lastDockSide));
    default: return rawValue(state);
    }
}

}  // namespace nw
