#include "panel/main/PanelPersistence.h"

#include <string>

#include "platform/UserDefaults.h"

namespace nw::panel_defaults {

RestoredPanelState restore(const platform::UserDefaults& d) {
    RestoredPanelState r;
    if (d.contains(kDockAlignment)) {
        const auto a = d.integerForKey(kDockAlignment);
        r.alignment = a == 0 ? DockAlignment::top : a == 2 ? DockAlignment::bottom : DockAlignment::center;
    }
    r.lastDockSide = panelStateFromRaw(d.integerForKey(kLastDockSide)).value_or(PanelState::dockedRight);
    const auto stored = panelStateFromRaw(d.integerForKey(kPanelState)).value_or(PanelState::floating);
    switch (stored) {
    case PanelState::minimized: r.state = PanelState::floating; break;
    case PanelState::collapsed: r.state = dockSideOrRight(r.lastDockSide); break;
    default: r.state = stored; break;
    }
    if (const auto text = d.stringForKey(kScreenID)) r.preferredDisplayID = parseDisplayID(*text);
    return r;
}

std::optional<std::uint32_t> parseDisplayID(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + std::uint64_t(c - '0');
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    if (v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

void save(platform::UserDefaults& d, PanelState state, PanelState lastDockSide, DockAlignment alignment,
          std::optional<platform::Point> floatingOrigin) {
    d.setInteger(kPanelState, storedPanelStateValue(state, lastDockSide));
    if (floatingOrigin) {
        d.setDouble(kPositionX, floatingOrigin->x);
        d.setDouble(kPositionY, floatingOrigin->y);
    }
    d.setInteger(kDockAlignment, rawValue(alignment));
    d.setInteger(kLastDockSide, rawValue(lastDockSide));
}

std::optional<platform::Point> storedPosition(const platform::UserDefaults& d) {
    const platform::Point p{d.doubleForKey(kPositionX), d.doubleForKey(kPositionY)};
    if (p.x == 0 && p.y == 0) return std::nullopt;
    return p;
}

bool isAutoCollapseEnabled(const platform::UserDefaults& d) {
    return d.contains(kAutoCollapse) ? d.boolForKey(kAutoCollapse) : true;
}

}  // namespace nw::panel_defaults
