#pragma once
// The older menu bar as the main interface description assembles it: the bar's window with its
// container, the bar row and the sliders plate, their controllers and the references between
// them. Nothing is shown until the caller orders the window front.
#include <memory>
#include <optional>
#include <vector>

#include "legacy/MenuBarViewController.h"
#include "legacy/MenuContainerView.h"
#include "legacy/MenuContainerWindow.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

struct LegacyMenuBar {
    std::shared_ptr<MenuContainerWindow> window;
    std::shared_ptr<MenuContainerViewController> container;
    std::shared_ptr<MenuBarViewController> bar;
    std::shared_ptr<MenuSlidersViewController> plate;

    // Orders the window front and makes it key (the bar applies the stored settings as it appears).
    void show();
    // Where the bar is still at its first place (it has no stored place: the user has not moved
    // it), places it anew off `keepClear` (the panel, once it has taken its final height).
    void placeClearOf(const platform::Rect& keepClear, platform::UserDefaults* defaults = nullptr);
    // What the bar takes of the screen: its row and its plate, open on the side it opens to (it
    // opens under the pointer); nothing while the window is hidden.
    std::vector<platform::Rect> coveredParts() const;
};

// Where the bar's window goes when the top left of its row (`rowTopLeft`, screen coordinates) lies
// on no screen now: onto the main screen, as near to that place as the row fits there. None while
// that place is on a screen.
std::optional<platform::Point> legacyMenuBarOriginBackOnScreen(platform::Point rowTopLeft);
// The window sits where the bar was last left ("windowPosition": the top left of the bar row), or
// on the main screen where that place lies on no screen now. The first time, its row lies along the top of the main screen (the window's upper part, room
// for the plate to open upwards, above it), and neither the row nor the open plate covers
// `keepClear` (the panel) where the screen leaves room for that.
LegacyMenuBar makeLegacyMenuBar(platform::UserDefaults* defaults = nullptr,
                                std::optional<platform::Rect> keepClear = std::nullopt);

// The window's first origin on a screen with the visible frame `visible`: the row 1 point below the
// top (where a drag holds it), centred (its left end on the screen where it is wider than that), or moved sideways as little as it takes to keep the row and
// the open plate off `keepClear` (with a gap of 8 points); where no place along the top does, the
// row 1 point above the bottom with the plate open upwards; where no place keeps them off, the one
// that covers least of it, never over the panel's power switch where another place is not.
platform::Point legacyMenuBarFirstOrigin(const platform::Rect& visible, std::optional<platform::Rect> keepClear);

}  // namespace nw
