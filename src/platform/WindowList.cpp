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
WindowList::AvailabilityCheck& availability() {
    static WindowList::AvailabilityCheck check;
    return check;
}
// Why the installed provider cannot tell now; empty when it can (or says nothing).
std::string reasonNow() { return provider() && availability() ? availability()() : std::string(); }
}  // namespace

std::vector<WindowInfo> WindowList::onScreenWindows() { return provider() ? provider()() : std::vector<WindowInfo>{}; }

void WindowList::setProvider(Provider p) { provider() = std::move(p); }

bool WindowList::isAvailable() { return static_cast<bool>(provider()) && reasonNow().empty(); }

void WindowList::setAvailabilityCheck(AvailabilityCheck check) { availability() = std::move(check); }

std::string WindowList::unavailableReason() {
    if (std::string now = reasonNow(); !now.empty()) return now;
    return reason().empty() ? std::string("This desktop does not list the windows of other programs.") : reason();
}

void WindowList::setUnavailableReason(std::string r) { reason() = std::move(r); }

}  // namespace nw::platform
