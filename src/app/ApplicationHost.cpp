#include "app/ApplicationHost.h"

#include "platform/Workspace.h"

namespace nw {

namespace {
std::shared_ptr<ApplicationHost>& hostSlot() {
    static std::shared_ptr<ApplicationHost> slot;
    return slot;
}
}  // namespace

std::shared_ptr<ApplicationHost> ApplicationHost::shared() { return hostSlot(); }

void ApplicationHost::setShared(std::shared_ptr<ApplicationHost> host) { hostSlot() = std::move(host); }

void ApplicationHost::applyAppearance(std::int64_t skinMode) {
    auto& workspace = platform::Workspace::shared();
    if (skinMode == 2)
        workspace.setAppearanceOverride(platform::Appearance::Light);
    else if (skinMode == 1)
        workspace.setAppearanceOverride(platform::Appearance::Dark);
    else
        workspace.setAppearanceOverride(std::nullopt);
}

}  // namespace nw
