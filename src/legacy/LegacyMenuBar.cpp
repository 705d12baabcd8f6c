#include "legacy/LegacyMenuBar.h"

#include "app/OverlayViewController.h"
#include "legacy/LegacyFocus.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::Point;
using platform::Rect;

void LegacyMenuBar::show() {
    if (window) window->makeKeyAndOrderFront();
}

LegacyMenuBar makeLegacyMenuBar(platform::UserDefaults* given) {
    auto& defaults = given ? *given : platform::UserDefaults::standard();
    // From now on the window the user works in is known, for giving the focus back to it.
    LegacyFocus::shared();
    LegacyMenuBar menuBar;
    menuBar.container = std::make_shared<MenuContainerViewController>();
    menuBar.bar = std::make_shared<MenuBarViewController>(&defaults);
    menuBar.plate = std::make_shared<MenuSlidersViewController>();
    auto& container = *menuBar.container;
    container.menuBarViewController = menuBar.bar;
    container.menuSlidersViewController = menuBar.plate;
    menuBar.bar->container = &container;
    menuBar.bar->menuSlidersViewController = menuBar.plate.get();
    menuBar.plate->container = &container;
    std::weak_ptr<MenuBarViewController> weakBar = menuBar.bar;
    menuBar.plate->activeScreenFrame = [weakBar]() -> Rect {
        auto bar = weakBar.lock();
        if (bar && bar->overlayViewController && bar->overlayViewController->activeScreen)
            return bar->overlayViewController->activeScreen->frame();
        auto main = platform::Screen::mainScreen();
        return main ? main->frame() : Rect{};
    };
    // The plate lies under the bar row, 8 points of it inside the row.
    auto& view = container.containerView();
    view.addSubview(menuBar.plate->viewShared());
    view.addSubview(menuBar.bar->viewShared());
    menuBar.bar->view()->setFrameOrigin(MenuBarViewController::kBarOrigin);

    const auto size = MenuContainerViewController::kContainerSize;
    Point origin{0, 0};
    std::optional<Point> stored;
    if (auto data = defaults.dataForKey("windowPosition")) stored = unarchiveSetting<Point>(*data);
    if (stored) {
        origin = Point{stored->x, stored->y - MenuBarViewController::kWindowTopOffset};
    } else if (auto main = platform::Screen::mainScreen()) {
        const Rect visible = main->visibleFrame();
        origin = Point{visible.midX() - size.width / 2, visible.maxY() - size.height};
    }
    menuBar.window = std::make_shared<MenuContainerWindow>(Rect{origin, size}, platform::WindowStyle::borderless);
    menuBar.window->setContentViewController(menuBar.container);
    menuBar.window->setDelegate(menuBar.bar.get());
    return menuBar;
}

}  // namespace nw
