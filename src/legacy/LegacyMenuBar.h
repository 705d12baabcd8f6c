#pragma once
// The older menu bar as the main interface description assembles it: the bar's window with its
// container, the bar row and the sliders plate, their controllers and the references between
// them. Nothing is shown until the caller orders the window front.
#include <memory>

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
};

// The window sits where the bar was last left ("windowPosition": the top left of the bar row),
// or centred near the top of the main screen.
LegacyMenuBar makeLegacyMenuBar(platform::UserDefaults* defaults = nullptr);

}  // namespace nw
