#pragma once
// What the panel keeps in the user defaults across launches: its state, dock side, notch
// alignment, floating position and preferred screen. Restoring maps every stored value to a
// usable one (the panel never starts collapsed or minimized); saving writes one transition.
#include <cstdint>
#include <optional>
#include <string_view>

#include "panel/main/PanelState.h"
#include "platform/Geometry.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw::panel_defaults {

inline constexpr const char* kPanelState = "v4PanelState";
inline constexpr const char* kPositionX = "v4PanelPositionX";
inline constexpr const char* kPositionY = "v4PanelPositionY";
inline constexpr const char* kDockAlignment = "v4DockAlignment";
inline constexpr const char* kLastDockSide = "v4LastDockSide";
inline constexpr const char* kScreenID = "v4PanelScreenID";
inline constexpr const char* kAutoCollapse = "v4AutoCollapse";

struct RestoredPanelState {
    PanelState state = PanelState::floating;
    PanelState lastDockSide = PanelState::floating;
    DockAlignment alignment = DockAlignment::center;
    std::optional<std::uint32_t> preferredDisplayID;
};
RestoredPanelState restore(const platform::UserDefaults& defaults);

// A stored screen number: decimal digits with an optional "+"; empty, 0, negative or anything
// else gives none.
std::optional<std::uint32_t> parseDisplayID(std::string_view text);

// Writes the state, the position (given only while floating), the alignment and the dock side.
void save(platform::UserDefaults& defaults, PanelState state, PanelState lastDockSide, DockAlignment alignment,
          std::optional<platform::Point> floatingOrigin);

// The stored floating origin; none when both are absent or 0.
std::optional<platform::Point> storedPosition(const platform::UserDefaults& defaults);

// Auto-collapse counts as on while its key is absent.
bool isAutoCollapseEnabled(const platform::UserDefaults& defaults);

}  // namespace nw::panel_defaults
