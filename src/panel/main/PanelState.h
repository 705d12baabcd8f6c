#pragma once
// The floating panel's five states and the place of the notch handle on the docked edge, with the
// rules that follow from them alone: which states are docked, the stored value of a state, the
// side a collapsed panel returns to and the hide toggle of the header and the shortcut.
#include <cstdint>
#include <optional>

namespace nw {

enum class PanelState : int {
    floating = 0,
    dockedLeft = 1,
    dockedRight = 2,
    collapsed = 3,
    minimized = 4,
};

enum class DockAlignment : int { top = 0, center = 1, bottom = 2 };

// 0 ... 4; any other stored integer gives none and each reader picks its own fallback.
std::optional<PanelState> panelStateFromRaw(std::int64_t raw);
inline int rawValue(PanelState s) { return static_cast<int>(s); }
inline int rawValue(DockAlignment a) { return static_cast<int>(a); }

inline bool isDocked(PanelState s) { return s == PanelState::dockedLeft || s == PanelState::dockedRight; }

// The side of `lastDockSide`, which a restored value may leave at any state: dockedRight unless
// it is a docked state.
inline PanelState dockSideOrRight(PanelState lastDockSide) {
    return isDocked(lastDockSide) ? lastDockSide : PanelState::dockedRight;
}

// What the main panel reads as `v4DockedSideRaw`: 1 docked or collapsed on the left, 2 on the
// right, 0 otherwise.
std::int64_t dockedSideRaw(PanelState state, PanelState lastDockSide);

// The state the hide toggle moves to: floating <-> minimized, docked -> collapsed, collapsed ->
// the last dock side.
PanelState hideToggleTarget(PanelState current, PanelState lastDockSide);

// The integer written under "v4PanelState": a minimized panel is stored floating and a collapsed
// one as its dock side, so that the program never starts collapsed or minimized.
int storedPanelStateValue(PanelState state, PanelState lastDockSide);

}  // namespace nw
