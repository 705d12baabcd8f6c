// The bar's window: dragging it by its grip, what happens to the pen while one of its windows is
// key, giving the focus back, and opening the older preferences window.
#include <utility>

#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "legacy/DetachedWindowDragging.h"
#include "legacy/LegacyFocus.h"
#include "legacy/LegacyMenuBar.h"
#include "legacy/LegacyStoryboard.h"
#include "legacy/MenuBarViewController.h"
#include "legacy/MenuContainerView.h"
#include "legacy/MenuContainerWindow.h"
#include "legacy/PreferencesViewController.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Screen.h"
#include "settings/ScreenHelpers.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::Point;
using platform::Rect;
using platform::UIEvent;

// ---- dragging ------------------------------------------------------------------------------------

void MenuBarViewController::mouseDown(UIEvent& event) {
    // The grip's frame is in the view's coordinates, so the press is converted from the window's
    // before the test.
    const Point inView = view()->convertPointFromView(event.locationInWindow, nullptr);
    if (barGripArea && barGripArea->frame().contains(inView)) {
        // Kept in window coordinates: it is the distance from the window's origin to the pointer,
        // which mouseDragged() subtracts to find the new origin. A press at (30, 400) with the
        // pointer later at (530, 900) on the screen puts the origin at (500, 500).
        mouseWindowOffset = event.locationInWindow;
        isDragging = true;
    }
}

void MenuBarViewController::mouseDragged(UIEvent&) {
    auto* window = view()->window();
    if (!isDragging || !mouseWindowOffset || !window) return;
    const Point mouse = UIEvent::mouseLocation();
    Point origin{mouse.x - mouseWindowOffset->x, mouse.y - mouseWindowOffset->y};
    const double top = origin.y + kWindowTopOffset;
    const double limit = mainScreenMenuBarLimit();
    auto main = platform::Screen::mainScreen();
    // Without a main screen mainTop equals limit, so a top past the limit is held back only when
    // no screen lies above.
    const double mainTop = main ? main->frame().maxY() : limit;
    // y grows upwards. A top past the limit is put one point under it, unless a screen lies above
    // and the top has already reached the main screen's upper edge. With limit 1055 and mainTop
    // 1080, a top of 1060 becomes 1054, while 1080 stays if there is a screen above, so the bar
    // can be carried onto it.
    if (top > limit && (!hasScreenAboveMainScreen() || top < mainTop)) origin.y = limit - kWindowTopOffset - 1;
    window->setFrame(Rect{origin, window->frame().size}, true);
}

void MenuBarViewController::mouseUp(UIEvent&) {
    // Cleared before the early return, so a release without a window still ends the drag.
    const bool dragged = std::exchange(isDragging, false);
    const Point mouse = UIEvent::mouseLocation();
    if (overlayViewController) overlayViewController->trackActiveScreen(mouse);
    auto* window = view()->window();
    if (!window) return;
    // The plate open beside the row opens again on the side the screen has room on now (the
    // screen just taken as the active one).
    if (dragged) openPlateTowardsTheScreen();
    // The saved point is the row's top left corner, not the window's origin, and it is written on
    // a plain click as well as after a drag.
    const Point p{window->frame().minX(), window->frame().minY() + kWindowTopOffset};
    defaults().set("windowPosition", archiveSetting(p));
    // The same point as a fraction of its screen's full frame: x 2400 on a screen that starts at
    // 1920 and is 1920 wide gives 0.25. When no screen contains the point, the fraction stored
    // earlier stays.
    if (auto screen = screenContaining(p)) {
        const Rect f = screen->frame();
        defaults().set("windowPositionRelative",
                       archiveSetting(Point{(p.x - f.minX()) / f.size.width, (p.y - f.minY()) / f.size.height}));
    }
}

// Makes both ends of a row reachable when it is wider than the screen under the pointer: resting
// at an edge slides the hidden end into view. With a visible frame from 0 to 1000 and a row of
// 1200, the pointer at 999 moves the window to x -200, and at 1 back to 0. A row that fits is left
// where it is.
void MenuBarViewController::mouseMoved(UIEvent&) {
    auto* window = view()->window();
    if (isDragging || !window) return;
    const Point mouse = UIEvent::mouseLocation();
    auto screen = screenContaining(mouse);
    if (!screen) return;
    const Rect visible = screen->visibleFrame();
    const Rect frame = window->frame();
    const double rowLeft = frame.minX(), rowRight = frame.minX() + kBarSize.width;
    if (kBarSize.width <= visible.size.width) return;
    // Within this many points of the edge the pointer counts as resting on it.
    constexpr double kEdge = 2;
    double x = rowLeft;
    if (mouse.x >= visible.maxX() - kEdge && rowRight > visible.maxX()) x = visible.maxX() - kBarSize.width;
    else if (mouse.x <= visible.minX() + kEdge && rowLeft < visible.minX()) x = visible.minX();
    if (x != rowLeft) window->setFrameOrigin(Point{x, frame.minY()});
}

void MenuBarViewController::observeScreenChanges() {
    // Taken before the observer is added, so the first change already has an earlier layout to be
    // compared with.
    screensBefore_ = screenFrames();
    screenObserver_ = platform::NotificationCenter::shared().addObserver<MenuBarViewController>(
        weak_from_this(), platform::kScreenParametersDidChangeNotification, {}, &platform::DispatchQueue::main(),
        [](MenuBarViewController& bar, const platform::Notification&) { bar.keepOnScreen(); });
}

void MenuBarViewController::keepOnScreen() {
    // Stores the new layout and keeps the old one for the comparisons below. This comes before the
    // early returns, so a change that arrives while the bar is hidden still updates the layout.
    const auto before = std::exchange(screensBefore_, screenFrames());
    colorPanelOntoScreens(before);
    // The torn-off popovers (the bar's button opens nothing while one is shown) and the older
    // preferences (their button opens nothing while they are).
    for (const auto& controller : {pressuremapWindowController, rulersToolWindowController, perspectiveToolWindowController,
                                   presetsWindowController, preferencesWindowController}) {
        auto* shown = controller ? controller->window() : nullptr;
        if (!shown || !shown->isVisible()) continue;
        if (const auto origin = partOriginOnScreens(shown->frame(), before)) shown->setFrameOrigin(*origin);
    }
    auto* window = view()->window();
    if (!window || !window->isVisible()) return;
    const Rect frame = window->frame();
    // The row's upper edge lies kWindowTopOffset above the window's origin. With an offset of 300
    // and a row height of 40, a window at y 500 has its row from 760 to 800.
    const Rect row{frame.minX(), frame.minY() + kWindowTopOffset - kBarSize.height, kBarSize.width, kBarSize.height};
    // The row whole on the screens before, or its grip on none now (as a start puts it back).
    std::optional<Point> origin = legacyMenuBarOriginBackOnScreen(Point{row.minX(), row.maxY()});
    // This result replaces the one above when both exist. It is the row's origin, so y is turned
    // back into the window's: in the same example a row put at 700 gives 700 + 40 - 300 = 440.
    if (const auto rowOrigin = partOriginOnScreens(row, before))
        origin = Point{rowOrigin->x, rowOrigin->y + kBarSize.height - kWindowTopOffset};
    if (!origin) return;
    window->setFrameOrigin(*origin);
    openPlateTowardsTheScreen();
}

void MenuBarViewController::openPlateTowardsTheScreen() {
    if (container && container->containerView().slidersViewShown) container->showSlidersView();
    else if (menuSlidersViewController) menuSlidersViewController->openTowardsTheScreen();
}

// ---- focus and the tap ---------------------------------------------------------------------------

void MenuBarViewController::applyTapState(bool enabled) {
    if (overlayViewController) overlay_bridge::setEventTapEnabled(*overlayViewController, enabled);
}

void MenuBarViewController::windowDidBecomeKey(platform::Window&) { applyTapState(false); }

// Goes back to the power toggle's state instead of simply on, so a pen that was switched off stays
// off when the window loses the keyboard.
void MenuBarViewController::windowDidResignKey(platform::Window&) { applyTapState(powerToggle->isOn()); }

void MenuBarViewController::observePopoverKeys() {
    auto& center = platform::NotificationCenter::shared();
    popoverKeyObserver_ = center.addObserver<MenuBarViewController>(
        weak_from_this(), platform::Window::kDidBecomeKeyNotification, {}, &platform::DispatchQueue::main(),
        [](MenuBarViewController& bar, const platform::Notification& n) {
            // The popovers are looked up when the notification arrives, so one created after this
            // registration is recognised too.
            if (bar.isPopoverWindow(n.object)) bar.applyTapState(false);
        });
    popoverResignObserver_ = center.addObserver<MenuBarViewController>(
        weak_from_this(), platform::Window::kDidResignKeyNotification, {}, &platform::DispatchQueue::main(),
        [](MenuBarViewController& bar, const platform::Notification& n) {
            if (bar.isPopoverWindow(n.object)) bar.applyTapState(bar.powerToggle->isOn());
        });
}

bool MenuBarViewController::isPopoverWindow(const platform::NotificationObject& object) const {
    const auto* window = std::get_if<const void*>(&object);
    // A null address has to be refused here: it would equal the window() of a popover that has
    // none.
    if (!window || !*window) return false;
    for (const auto* popover : {presetsPopOver.get(), pressureMapPopover.get(), rulersToolPopover.get(),
                                perspectiveToolPopover.get()})
        if (popover && popover->window() == *window) return true;
    return false;
}

// Serves both the bar's window and the preferences window, whose delegate is this controller as
// well; the comparison with view()->window() tells them apart.
void MenuBarViewController::windowWillClose(platform::Window& window) {
    if (platform::ColorPanel::shared().isVisible()) platform::ColorPanel::shared().orderOut();
    applyTapState(powerToggle->isOn());
    // The preferences closing: their dial lets its highlight go where the pointer left it unseen
    // while they had the keyboard.
    if (preferencesButton && &window != view()->window()) showPointerOn(*preferencesButton);
}

void MenuBarViewController::returnFocusIfPointerOutside() {
    if (!container || !container->view()->window()) return;
    // Takes 165 points off the top and the bottom, so only the middle of the window counts as
    // inside: a frame from y 100 to 500 leaves 265 to 335.
    const Rect band = container->view()->window()->frame().insetBy(0, 165);
    if (band.contains(UIEvent::mouseLocation())) return;
    LegacyFocus::shared().returnFocus(defaults());
}

void MenuBarViewController::showPreferencesWindow() {
    if (preferencesViewController && preferencesViewController->isViewLoaded() &&
        preferencesViewController->view()->window() && preferencesViewController->view()->window()->isVisible())
        return;
    // Reached when nothing is visible, so preferences that were closed are built anew instead of
    // being shown again.
    preferencesViewController = LegacyStoryboard::instantiate("preferencesViewController");
    if (!preferencesViewController) return;
    if (auto* preferences = dynamic_cast<PreferencesViewController*>(preferencesViewController.get()))
        preferences->delegate =
            overlayViewController ? std::make_shared<OverlayPreferencesDelegate>(overlayViewController) : nullptr;
    auto window = std::make_shared<MenuPreferencesWindow>(preferencesViewController->view()->frame(),
                                                          platform::WindowStyle::miniaturizable);
    if (auto screen = platform::Screen::mainScreen()) {
        const Rect s = screen->visibleFrame();
        const Rect f = window->frame();
        window->setFrameOrigin(Point{s.midX() - f.size.width / 2, s.midY() - f.size.height / 2});
    }
    // Holds the window after this function returns, and is also where keepOnScreen() finds it.
    preferencesWindowController = std::make_shared<platform::WindowController>(window);
    window->setContentViewController(preferencesViewController);
    // Routes the window's key changes and its closing to the handlers above, so the pen is off
    // while the preferences have the keyboard.
    window->setDelegate(this);
    preferencesWindowController->showWindow();
}

}  // namespace nw
