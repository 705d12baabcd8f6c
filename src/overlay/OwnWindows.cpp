#include "overlay/OwnWindows.h"

#include <utility>
#include <vector>

#include "platform/ui/Window.h"

namespace nw {

namespace {

// Whether a window is one of the program's own, asked for every drag (the cast crosses the
// window's bases, a string compare a level): a window's type never changes and window numbers are
// never given again, so the answer for each window seen is kept (main thread).
bool isOwnWindow(const platform::Window& window) {
    static std::vector<std::pair<int, bool>> known;
    const int number = window.windowNumber();
    for (const auto& [seen, own] : known)
        if (seen == number) return own;
    const bool own = dynamic_cast<const OwnWindow*>(&window) != nullptr;
    known.emplace_back(number, own);
    return own;
}

}  // namespace

bool isPointOverOwnWindows(platform::Point screenPoint) {
    // Asked for every drag: no copy of the list.
    for (auto* window : platform::Window::windowList())
        if (window->isVisible() && window->frame().contains(screenPoint) && isOwnWindow(*window)) return true;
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
