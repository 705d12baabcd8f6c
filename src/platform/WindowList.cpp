#include "platform/WindowList.h"

namespace nw::platform {

namespace {
WindowList::Provider& provider() {
    static WindowList::Provider p;
    return p;
}
}  // namespace

std::vector<WindowInfo> WindowList::onScreenWindows() { return provider() ? provider()() : std::vector<WindowInfo>{}; }

void WindowList::setProvider(Provider p) { provider() = std::move(p); }

}  // namespace nw::platform
