#include "app/V4UpdateWindowArbiter.h"

#include "platform/ui/Window.h"

#include <typeinfo>

namespace nw {

using platform::Window;

std::vector<std::shared_ptr<Window>> V4UpdateWindowArbiter::ownApplicationWindows() {
    std::vector<std::shared_ptr<Window>> own;
    for (Window* window : Window::windows()) {
        // The platform's own window classes are its plain windows and panels; every class the
        // program derives from them is the program's.
        if (!window || typeid(*window) == typeid(Window) || typeid(*window) == typeid(platform::Panel)) continue;
        if (auto held = window->weak_from_this().lock()) own.push_back(std::move(held));
    }
    return own;
}

void V4UpdateWindowArbiter::lowerWindowLevels(const std::vector<std::shared_ptr<Window>>& windows) {
    if (!abgesenkt.empty()) return;
    for (const auto& window : windows) {
        if (!window || window->level() <= platform::WindowLevel::normal) continue;
        abgesenkt.push_back({window, window->level()});
        window->setLevel(platform::WindowLevel::normal);
    }
}

void V4UpdateWindowArbiter::restoreWindowLevels() {
    for (const auto& lowered : abgesenkt) lowered.fenster->setLevel(lowered.level);
    abgesenkt.clear();
}

}  // namespace nw
