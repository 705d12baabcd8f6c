#include "legacy/LegacyMenuBar.h"

#include <algorithm>
#include <cmath>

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

namespace {

// What the bar covers, relative to its window's origin: the row of buttons and the plate open
// below it (its state at the start).
constexpr Rect kRowInWindow{0, MenuContainerViewController::kContainerSize.height - MenuBarViewController::kWindowTopOffset,
                            MenuContainerViewController::kContainerSize.width, MenuBarViewController::kBarSize.height};
constexpr Rect kPlateInWindow{MenuSlidersViewController::kPlateX, 0, MenuSlidersViewController::kPlateWidth,
                              MenuSlidersViewController::kPlateHeight};
constexpr double kClearGap = 8;

double coveredArea(Point origin, const Rect& keepClear) {
    double area = 0;
    for (const Rect& part : {kRowInWindow, kPlateInWindow}) {
        const Rect overlap = part.offsetBy(origin.x, origin.y).intersection(keepClear);
        if (!overlap.isNull()) area += overlap.size.width * overlap.size.height;
    }
    return area;
}

}  // namespace

Point legacyMenuBarFirstOrigin(const Rect& visible, std::optional<Rect> keepClear) {
    const double width = MenuContainerViewController::kContainerSize.width;
    const double y = visible.maxY() - MenuBarViewController::kWindowTopOffset - 1;
    const double centred = visible.midX() - width / 2;
    if (!keepClear || keepClear->isNull()) return {centred, y};
    const Rect avoid = keepClear->insetBy(-kClearGap, -kClearGap);
    // Beside it on the left or on the right: the whole row where the row meets it, else the plate.
    const bool rowMeets = kRowInWindow.offsetBy(0, y).minY() < avoid.maxY() &&
                          avoid.minY() < kRowInWindow.offsetBy(0, y).maxY();
    const Rect part = rowMeets ? kRowInWindow : kPlateInWindow;
    const double lowest = visible.minX(), highest = std::max(visible.minX(), visible.maxX() - width);
    double best = centred, bestArea = coveredArea({centred, y}, avoid);
    for (double x : {avoid.minX() - part.maxX(), avoid.maxX() - part.minX()}) {
        x = std::clamp(x, lowest, highest);
        const double area = coveredArea({x, y}, avoid);
        if (area < bestArea || (area == bestArea && std::abs(x - centred) < std::abs(best - centred))) {
            best = x;
            bestArea = area;
        }
    }
    return {best, y};
}

LegacyMenuBar makeLegacyMenuBar(platform::UserDefaults* given, std::optional<Rect> keepClear) {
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
        origin = legacyMenuBarFirstOrigin(main->visibleFrame(), keepClear);
    }
    menuBar.window = std::make_shared<MenuContainerWindow>(Rect{origin, size}, platform::WindowStyle::borderless);
    menuBar.window->setContentViewController(menuBar.container);
    menuBar.window->setDelegate(menuBar.bar.get());
    return menuBar;
}

}  // namespace nw
