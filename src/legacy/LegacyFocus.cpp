#include "legacy/LegacyFocus.h"

#include <any>

#include "app/AppDelegate.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace nw {

using platform::RunningApplication;

LegacyFocus& LegacyFocus::shared() {
    static LegacyFocus* focus = new LegacyFocus();  // never released, like the other shared objects
    return *focus;
}

LegacyFocus::LegacyFocus() {
    activate = [](const RunningApplication& app) {
        platform::Log::info("[Legacy] Fokus zurück an \"" + app.localizedName +
                            "\": das Fenstersystem aktiviert fremde Programme hier nicht");
    };
    auto token = platform::NotificationCenter::shared().addObserver(
        platform::Workspace::kDidActivateApplicationNotification, {}, nullptr, [](const platform::Notification& n) {
            const auto* object = n.get<platform::UserInfoObject>(platform::Workspace::kApplicationKey);
            if (!object) return;
            if (const auto* app = std::any_cast<RunningApplication>(&object->value)) shared().noteActivation(*app);
        });
    token.detach();
}

void LegacyFocus::noteActivation(const RunningApplication& app) {
    if (app.bundleIdentifier && *app.bundleIdentifier == AppDelegate::kBundleIdentifier) return;
    frontMostConcurrentApplication = app;
}

bool LegacyFocus::automaticFocusSwitching(const platform::UserDefaults& defaults) {
    const auto value = defaults.objectForKey(kAutomaticFocusSwitchingKey);
    if (!value) return false;
    switch (value->kind()) {
    case platform::PlistKind::Boolean: return value->asBool();
    case platform::PlistKind::Integer: return value->asInt() != 0;
    case platform::PlistKind::Real: return value->asDouble() != 0;
    default: return false;
    }
}

bool LegacyFocus::returnFocus(const platform::UserDefaults& defaults) {
    if (!automaticFocusSwitching(defaults) || !frontMostConcurrentApplication) return false;
    if (activate) activate(*frontMostConcurrentApplication);
    return true;
}

}  // namespace nw
