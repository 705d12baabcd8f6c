#include "overlay/OwnWindows.h"

#include "platform/ui/Window.h"

namespace nw {

bool isPointOverOwnWindows(platform::Point screenPoint) {
    for (auto* window : platform::Window::windowList()) {  // asked for every drag: no copy
        if (!window->isVisible() || !dynamic_cast<const OwnWindow*>(window)) continue;
        if (window->frame().contains(screenPoint)) return true;
    }
    return false;
}

platform::Window* firstPanelWindow() {
    for (auto* window : platform::Window::windows()) {
        const auto* own = dynamic_cast<const OwnWindow*>(window);
        if (own && own->ownWindowKind() == OwnWindowKind::panel) return window;
    }
    return nullptr;
}

}  // namespace nw
