#pragma once
// Screen look-ups shared by the overlay, the panel and the older popover interface.
//
// Inline on purpose: the settings library itself does not link the window-system layer; the
// callers (overlay, panel, legacy interface) do.
#include <memory>
#include <optional>

#include "platform/Geometry.h"
#include "platform/ui/Screen.h"

namespace nw {

using ScreenRef = std::shared_ptr<platform::Screen>;

// The first screen of the list; without a list the main screen. Null only when the system
// reports no screen at all.
inline ScreenRef primaryScreen() {
    const auto screens = platform::Screen::screens();
    return screens.empty() ? platform::Screen::mainScreen() : screens.front();
}

// The first screen of the list; without a list primaryScreen().
inline ScreenRef firstScreen() {
    const auto screens = platform::Screen::screens();
    return screens.empty() ? primaryScreen() : screens.front();
}

// True when some screen reaches higher than the top of the main screen.
inline bool hasScreenAboveMainScreen() {
    ScreenRef main = platform::Screen::mainScreen();
    if (!main) main = primaryScreen();
    if (!main) return false;
    const double top = main->frame().maxY();
    for (const auto& screen : platform::Screen::screens())
        if (screen->frame().maxY() > top) return true;
    return false;
}

// The window system's mouse-in-rectangle test for an unflipped rectangle (y up): the left and
// top edges are inside (a pointer on a screen's top row is on it), the right and bottom edges
// are not.
inline bool mouseInRect(platform::Point p, const platform::Rect& r) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}

// The first screen whose frame holds the point (screen coordinates, y up); the right and top
// edges belong to no screen. Null when none does.
inline ScreenRef screenContaining(platform::Point p) {
    for (const auto& screen : platform::Screen::screens())
        if (screen->frame().contains(p)) return screen;
    return nullptr;
}

}  // namespace nw
