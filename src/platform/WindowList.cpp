#include "platform/WindowList.h"

namespace nw::platform {

namespace {
WindowList::Provider& provider() {
    static WindowList::Provider p;
    return p;
}
std::string& reason() {
    static std::string r;
    return r;
}
}  // namespace

std::vector<WindowInfo> WindowList::onScreenWindows() { return provider() ? provider()() : std::vector<WindowInfo>{}; }

void WindowList::setProvider(Provider p) { provider() = std::move(p); }

bool WindowList::isAvailable() { return static_cast<bool>(provider()); }

std::string WindowList::unavailableReason() {
    return reason().empty() ? std::string("This desktop does not list the windows of other programs.") : reason();
}

void WindowList::setUnavailableReason(std::string r) { reason() = std::move(r); }

}  // namespace nw::platform
