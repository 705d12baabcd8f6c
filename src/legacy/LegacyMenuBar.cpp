#include "legacy/LegacyMenuBar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/OverlayViewController.h"
#include "legacy/LegacyFocus.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "settings/ScreenHelpers.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::Point;
using platform::Rect;

void LegacyMenuBar::show() {
    if (window) window->makeKeyAndOrderFront();
}


namespace {

// What the bar covers, relative to its window's origin: the row of buttons and the plate open
// beside it (its state at the start): below the row where the window's bottom is on the screen,
// above it where the window hangs below the screen's bottom.
constexpr Rect kRowInWindow{0, MenuContainerViewController::kContainerSize.height - MenuBarViewController::kWindowTopOffset,
                            MenuContainerViewController::kContainerSize.width, MenuBarViewController::kBarSize.height};
constexpr Rect kPlateInWindow{MenuSlidersViewController::kPlateX, 0, MenuSlidersViewController::kPlateWidth,
                              MenuSlidersViewController::kPlateHeight};
constexpr Rect kPlateAboveInWindow{MenuSlidersViewController::kPlateX,
                                   MenuContainerViewController::kContainerSize.height - MenuSlidersViewController::kPlateHeight,
                                   MenuSlidersViewController::kPlateWidth, MenuSlidersViewController::kPlateHeight};
constexpr double kClearGap = 8;
// The panel's power switch, at the left end of its header, from the panel's top left corner.
constexpr double kSwitchLeft = 6, kSwitchTop = 8, kSwitchWidth = 46, kSwitchHeight = 28;
// A place over the power switch is taken only where every other place is too.
constexpr double kSwitchCoverCost = 1e12;

double overlapArea(const Rect& a, const Rect& b) {
    const Rect i = a.intersection(b);
    return i.isNull() ? 0 : i.size.width * i.size.height;
}

struct Candidate {
    Point origin;
    bool plateAbove;
};

double coverCost(const Candidate& c, const Rect& avoid, const Rect& powerSwitch) {
    double cost = 0;
    for (const Rect& part : {kRowInWindow, c.plateAbove ? kPlateAboveInWindow : kPlateInWindow}) {
        const Rect placed = part.offsetBy(c.origin.x, c.origin.y);
        cost += overlapArea(placed, avoid);
        if (overlapArea(placed, powerSwitch) > 0) cost += kSwitchCoverCost;
    }
    return cost;
}

Rect paddedAvoid(const Rect& keepClear) { return keepClear.insetBy(-kClearGap, -kClearGap); }
Rect powerSwitchOf(const Rect& keepClear) {
    return Rect{keepClear.minX() + kSwitchLeft, keepClear.maxY() - kSwitchTop - kSwitchHeight, kSwitchWidth, kSwitchHeight};
}

// What the bar at `origin` covers of `keepClear` (its plate open towards the screen).
double cover(Point origin, const Rect& visible, const Rect& keepClear) {
    const bool plateAbove = origin.y + kRowInWindow.minY() < visible.midY();
    return coverCost({origin, plateAbove}, paddedAvoid(keepClear), powerSwitchOf(keepClear));
}

}  // namespace

std::vector<Rect> LegacyMenuBar::coveredParts() const {
    if (!window || !window->isVisible()) return {};
    const Point o = window->frame().origin;
    const bool up = plate && plate->positioningState == MenuSlidersViewController::PositioningState::Upwards;
    return {kRowInWindow.offsetBy(o.x, o.y), (up ? kPlateAboveInWindow : kPlateInWindow).offsetBy(o.x, o.y)};
}

Point legacyMenuBarFirstOrigin(const Rect& visible, std::optional<Rect> keepClear) {
    const double width = MenuContainerViewController::kContainerSize.width;
    // The row 1 point below the top, or 1 point above the bottom (the plate then opens upwards).
    const double top = visible.maxY() - MenuBarViewController::kWindowTopOffset - 1;
    const double bottom = visible.minY() + 1 - kRowInWindow.minY();
    const double centred = visible.midX() - width / 2;
    // Where the row is wider than the screen, its left end with the grip stays on it.
    const double lowest = visible.minX(), highest = std::max(visible.minX(), visible.maxX() - width);
    if (!keepClear || keepClear->isNull()) return {std::clamp(centred, lowest, highest), top};
    const Rect avoid = paddedAvoid(*keepClear);
    const Rect powerSwitch = powerSwitchOf(*keepClear);
    // Centred, or beside the panel by the row's or the plate's edge, or at either end.
    std::vector<double> xs{centred, lowest, highest};
    for (const Rect& part : {kRowInWindow, kPlateInWindow})
        for (double x : {avoid.minX() - part.maxX(), avoid.maxX() - part.minX()}) xs.push_back(x);
    // The top first; the bottom only where it covers less. Among equal places the one nearest the
    // centre.
    std::optional<Candidate> best;
    double bestCost = 0;
    for (const bool atBottom : {false, true}) {
        for (double x : xs) {
            const Candidate c{{std::clamp(x, lowest, highest), atBottom ? bottom : top}, atBottom};
            const double cost = coverCost(c, avoid, powerSwitch);
            if (!best || cost < bestCost ||
                (cost == bestCost && !atBottom && std::abs(c.origin.x - centred) < std::abs(best->origin.x - centred))) {
                best = c;
                bestCost = cost;
            }
        }
    }
    return best->origin;
}

void LegacyMenuBar::placeClearOf(const Rect& keepClear, platform::UserDefaults* given) {
    auto& defaults = given ? *given : platform::UserDefaults::standard();
    if (!window || defaults.contains("windowPosition")) return;
    auto main = platform::Screen::mainScreen();
    if (!main) return;
    const Rect visible = main->visibleFrame();
    const Point here = window->frame().origin;
    const Point origin = legacyMenuBarFirstOrigin(visible, keepClear);
    // The bar stays where it is unless the new place covers less: no jump a moment after the start.
    if (origin == here || cover(here, visible, keepClear) <= cover(origin, visible, keepClear)) return;
    window->setFrameOrigin(origin);
    // The open plate opens again on the side that is on the screen now.
    if (bar) bar->openPlateTowardsTheScreen();
}

namespace {

// The window's origin that puts the row's top left as near to `rowTopLeft` as the row fits on
// `screen` (its grip on it where the screen is narrower than the row).
Point originForRowOn(const platform::Screen& screen, Point rowTopLeft) {
    const Rect visible = screen.visibleFrame();
    const double rowHeight = MenuBarViewController::kBarSize.height;
    const double x = std::clamp(rowTopLeft.x, visible.minX(),
                                std::max(visible.minX(), visible.maxX() - MenuContainerViewController::kContainerSize.width));
    const double top =
        std::clamp(rowTopLeft.y, visible.minY() + rowHeight, std::max(visible.minY() + rowHeight, visible.maxY() - 1));
    return Point{x, top - MenuBarViewController::kWindowTopOffset};
}

}  // namespace

std::optional<Point> legacyMenuBarOriginBackOnScreen(Point rowTopLeft) {
    auto main = platform::Screen::mainScreen();
    if (screenContaining(rowTopLeft) || !main) return std::nullopt;
    return originForRowOn(*main, rowTopLeft);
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
    menuBar.plate->pullRadiusMark = menuBar.bar->pullRadiusMark;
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
        // A place left on a screen that is gone: the row comes back onto the main screen.
        origin = legacyMenuBarOriginBackOnScreen(*stored)
                     .value_or(Point{stored->x, stored->y - MenuBarViewController::kWindowTopOffset});
    } else if (auto main = platform::Screen::mainScreen()) {
        origin = legacyMenuBarFirstOrigin(main->visibleFrame(), keepClear);
    }
    menuBar.window = std::make_shared<MenuContainerWindow>(Rect{origin, size}, platform::WindowStyle::borderless);
    menuBar.window->setContentViewController(menuBar.container);
    menuBar.window->setDelegate(menuBar.bar.get());
    // The plate open at the start lies on the side of the row that is on the screen: below it, or
    // above it where the bar is along the screen's bottom.
    menuBar.bar->openPlateTowardsTheScreen();
    menuBar.bar->observeScreenChanges();
    menuBar.bar->observePopoverKeys();
    return menuBar;
}

}  // namespace nw
