/*
 * Connects a root view's mouse callbacks to a small drag state: the press records where in the
 * window the pointer is, each drag moves the window so that this place stays under the pointer,
 * and the release ends it. install() creates the close button and sets callbacks that capture this
 * object and the root, so both must outlive their use.
 */
#include "legacy/DetachedWindowDragging.h"

#include "legacy/LegacyArtwork.h"
#include "legacy/PopupContainerView.h"
#include "platform/ui/Screen.h"
#include "settings/ScreenHelpers.h"

namespace nw {

using platform::Point;
using platform::Rect;
using platform::Size;

double mainScreenMenuBarLimit() {
    auto screen = platform::Screen::mainScreen();
    if (!screen) return 0;
    // The menu bar is what the visible frame leaves out at the top.
    return screen->visibleFrame().maxY();
}

void DetachedWindowDragging::install(PopupContainerViewDetached& root,
                                     std::function<std::vector<const platform::View*>()> toolButtons) {
    const double top = root.bounds().size.height;
    // The y axis points up: in a root 300 high the button starts at 300 - 20 - 2 = 278, which
    // leaves 2 points above it.
    closeButton = std::make_shared<MenuSmallButton>(
        Rect{4, top - kCloseButtonSize.height - 2, kCloseButtonSize.width, kCloseButtonSize.height});
    closeButton->images = legacyButtonImages("xmark", kCloseButtonSize);
    closeButton->updateImage();
    root.addSubview(closeButton);
    root.onMouseDown = [this, toolButtons = std::move(toolButtons)](platform::UIEvent& event) {
        mouseDown(event, toolButtons());
    };
    platform::View* rootView = &root;
    root.onMouseDragged = [this, rootView](platform::UIEvent&) {
        if (auto* w = rootView->window()) mouseDragged(*w);
    };
    root.onMouseUp = [this](platform::UIEvent&) { mouseUp(); };
}

void DetachedWindowDragging::mouseDown(const platform::UIEvent& event, const std::vector<const platform::View*>& toolButtons) {
    const Point location = event.locationInWindow;
    // The buttons' bounds are converted to window coordinates to match the event's location. A
    // press on one returns before any drag state is set.
    for (const auto* button : toolButtons)
        if (button && button->convertRectToView(button->bounds(), nullptr).contains(location)) return;
    mouseWindowOffset = location;
    isDraggingWindow = true;
}

std::optional<Point> DetachedWindowDragging::constrainedOrigin(Point mouse, Point offset, Size size) {
    auto main = platform::Screen::mainScreen();
    if (!main) return std::nullopt;
    Point origin{mouse.x - offset.x, mouse.y - offset.y};
    const double limit = mainScreenMenuBarLimit();
    const double top = origin.y + size.height;
    const double mainTop = main->frame().maxY();
    // Say the main screen's top is 1080, the limit 1055 and the window 300 high. A top at 1070
    // lies in the menu bar, so the origin becomes 1055 - 301 = 754. A top at 1100 is past the main
    // screen and stays if a screen lies above; without one it is brought down to 754 too.
    if (hasScreenAboveMainScreen()) {
        if (top > limit && top < mainTop) origin.y = limit - (size.height + 1);
    } else if (top > limit) {
        origin.y = limit - (size.height + 1);
    }
    return origin;
}

void DetachedWindowDragging::mouseDragged(platform::Window& window) {
    if (!isDraggingWindow || !mouseWindowOffset) return;
    // A move alone: the window keeps the size it has (a torn-off list made higher than its rows
    // stays so until the hand resizes it).
    if (const auto origin = constrainedOrigin(platform::UIEvent::mouseLocation(), *mouseWindowOffset, window.frame().size))
        window.setFrameOrigin(*origin);
}

}  // namespace nw
