/*
 * Keeps two separate records for handing the focus back: the window, asked of WindowActivation,
 * and the application, noted from activation notices. Only the window decides what is activated;
 * the application merely adds a name to the log lines. The first call of shared() starts both, so
 * it belongs before the bar's window is made.
 */
#include "legacy/LegacyFocus.h"

#include <any>
#include <cstdio>
#include <string>

#include "app/ApplicationHost.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/ui/WindowActivation.h"

namespace nw {

using platform::RunningApplication;

LegacyFocus& LegacyFocus::shared() {
    static LegacyFocus* focus = new LegacyFocus();  // never released, like the other shared objects
    return *focus;
}

LegacyFocus::LegacyFocus() {
    // Following the active window from now on, so that the one before the bar's is known.
    platform::WindowActivation::shared().lastForeignActiveWindow();
    auto token = platform::NotificationCenter::shared().addObserver(
        platform::Workspace::kDidActivateApplicationNotification, {}, nullptr, [](const platform::Notification& n) {
            // A notice without the application, or with another type under its key, is ignored:
            // this form of any_cast gives null instead of throwing.
            const auto* object = n.get<platform::UserInfoObject>(platform::Workspace::kApplicationKey);
            if (!object) return;
            if (const auto* app = std::any_cast<RunningApplication>(&object->value)) shared().noteActivation(*app);
        });
    token.detach();
}

void LegacyFocus::noteActivation(const RunningApplication& app) {
    // Returning here keeps the earlier application on record while this program is in front. One
    // without a bundle identifier can't be matched and is recorded.
    if (app.bundleIdentifier && *app.bundleIdentifier == ApplicationHost::kBundleIdentifier) return;
    frontMostConcurrentApplication = app;
}

bool LegacyFocus::automaticFocusSwitching(const platform::UserDefaults& defaults) {
    const auto value = defaults.objectForKey(kAutomaticFocusSwitchingKey);
    if (!value) return false;
    // The kind is checked before reading: a stored real 0.5 counts as on, a stored text "1" as
    // off.
    switch (value->kind()) {
    case platform::PlistKind::Boolean: return value->asBool();
    case platform::PlistKind::Integer: return value->asInt() != 0;
    case platform::PlistKind::Real: return value->asDouble() != 0;
    default: return false;
    }
}

bool LegacyFocus::returnFocus(const platform::UserDefaults& defaults) {
    if (!automaticFocusSwitching(defaults)) return false;
    auto& activation = platform::WindowActivation::shared();
    const auto window = activation.lastForeignActiveWindow();
    const std::string name = frontMostConcurrentApplication ? " (\"" + frontMostConcurrentApplication->localizedName + "\")" : "";
    if (!window) {
        if (frontMostConcurrentApplication)
            platform::Log::info("[Legacy] Fokus nicht zurückgegeben" + name + ": kein Fenster bekannt");
        return false;
    }
    // An unsigned 32-bit number needs at most 11 characters here, as in "0xffffffff" with its end
    // mark.
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", *window);
    const auto result = activation.activate(*window);
    // The result tells that the request was made, not that the focus has already moved.
    if (result != platform::WindowActivation::Result::requested) {
        platform::Log::notice(std::string("[Legacy] Fokus nicht zurückgegeben an Fenster ") + id + name + ": " +
                              platform::WindowActivation::describe(result));
        return false;
    }
    platform::Log::info(std::string("[Legacy] Fokus zurück an Fenster ") + id + name);
    return true;
}

}  // namespace nw
