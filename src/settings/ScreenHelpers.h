#pragma once
// Screen look-ups shared by the overlay, the panel, the preferences and the older popover interface.
//
// Inline on purpose: the settings library itself does not link the window-system layer; the
// callers (overlay, panel, legacy interface) do.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/ColorPanel.h"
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

// The frames of the screens there are now.
inline std::vector<platform::Rect> screenFrames() {
    std::vector<platform::Rect> frames;
    for (const auto& screen : platform::Screen::screens())
        if (screen) frames.push_back(screen->frame());
    return frames;
}

// Whether every part of `part` (screen coordinates) lies on one of `screens` (their frames).
inline bool partOnScreens(const platform::Rect& part, const std::vector<platform::Rect>& screens) {
    // Its top and bottom edges, a point every 50 points along them (no monitor is narrower).
    for (int i = 0; i <= static_cast<int>(std::ceil(part.size.width / 50)); ++i) {
        const double x = part.minX() + std::min(i * 50.0, std::max(part.size.width - 1, 0.0));
        for (const double y : {part.maxY() - 1, part.minY() + 1})
            if (std::none_of(screens.begin(), screens.end(),
                             [&](const platform::Rect& s) { return s.contains(platform::Point{x, y}); }))
                return false;
    }
    return true;
}

// Where a window, or a part of one (`part`, screen coordinates: the older bar's row, a torn-off
// popover, the preferences with their title bar), goes once the screens changed (a monitor gone,
// a resolution changed) when it lay wholly on the screens before (`before`: their frames then)
// and does not now: onto the screen that holds its top left corner (the main screen where none
// does), as near to its place as it fits there (its top left on it where it is larger). The
// part's new origin; none where it stays (a part the user left partly off the screens stays so).
inline std::optional<platform::Point> partOriginOnScreens(const platform::Rect& part,
                                                          const std::vector<platform::Rect>& before) {
    if (!partOnScreens(part, before) || partOnScreens(part, screenFrames())) return std::nullopt;
    const platform::Point topLeft{part.minX(), part.maxY()};
    auto screen = screenContaining(topLeft);
    if (!screen) screen = platform::Screen::mainScreen();
    if (!screen) return std::nullopt;
    const platform::Rect visible = screen->visibleFrame();
    const double x = std::clamp(part.minX(), visible.minX(), std::max(visible.minX(), visible.maxX() - part.size.width));
    const double top =
        std::clamp(part.maxY(), std::min(visible.maxY(), visible.minY() + part.size.height), visible.maxY());
    const platform::Point origin{x, top - part.size.height};
    if (origin == part.origin) return std::nullopt;
    return origin;
}

// The shared colour panel, shown or closed, once the screens changed: by the rule above, with
// its title bar. Every interface that opens it calls this from its own screen follower; the
// first call moves it, the others find it on the screens.
inline void colorPanelOntoScreens(const std::vector<platform::Rect>& before) {
    auto& panel = platform::ColorPanel::shared();
    if (const auto frame = panel.frame())
        if (const auto origin = partOriginOnScreens(*frame, before)) panel.setFrameOrigin(*origin);
}

}  // namespace nw
