/*
 * Maps identifiers to functions that make view controllers. Registration stores a maker in one
 * shared table; instantiation first makes sure the built-in makers are present, then looks up the
 * identifier and runs what it finds. The table lives for the whole program and has no lock of its
 * own.
 */
#include "legacy/LegacyStoryboard.h"

#include <map>

#include "legacy/PerspectiveToolViewController.h"
#include "legacy/PhysicsSettingsViewController.h"
#include "legacy/PreferencesViewController.h"
#include "legacy/PresetsViewController.h"
#include "legacy/PressureMapViewController.h"
#include "legacy/RulersToolViewController.h"

namespace nw {

namespace {

// A static inside the function is built on the first call, so a registration that runs during
// another file's static initialisation still finds a finished table.
std::map<std::string, LegacyStoryboard::Maker>& makers() {
    static std::map<std::string, LegacyStoryboard::Maker> table;
    return table;
}

}  // namespace

// Registering an identifier again replaces the earlier maker.
void LegacyStoryboard::registerController(const std::string& identifier, Maker maker) {
    makers()[identifier] = std::move(maker);
}

// The static's initialiser runs once, so later calls cost nothing and leave the table alone. That
// one run overwrites makers already stored under the same identifiers, so a maker meant to replace
// a built-in one has to be registered after it.
void LegacyStoryboard::registerBuiltInControllers() {
    static const bool once = [] {
        registerController("pressureMapViewController", [] { return std::make_shared<PressureMapViewController>(); });
        registerController("detachedPressureMapViewController",
                           [] { return std::make_shared<DetachedPressureMapViewController>(); });
        registerController("rulersToolViewController", [] { return std::make_shared<RulersToolViewController>(); });
        registerController("detachedRulersToolViewController",
                           [] { return std::make_shared<DetachedRulersToolViewController>(); });
        registerController("gridRulersViewController", [] { return std::make_shared<PerspectiveToolViewController>(); });
        registerController("detachedGridRulersViewController",
                           [] { return std::make_shared<DetachedPerspectiveToolViewController>(); });
        registerController("popoverPresetViewController", [] { return std::make_shared<PresetsViewController>(); });
        registerController("detachedPresetViewController",
                           [] { return std::make_shared<DetachedPresetsViewController>(); });
        registerController("physicsSettingsViewController",
                           [] { return std::make_shared<PhysicsSettingsViewController>(); });
        registerController("preferencesViewController", [] { return std::make_shared<PreferencesViewController>(); });
        return true;
    }();
    (void)once;
}

std::shared_ptr<platform::ViewController> LegacyStoryboard::instantiate(const std::string& identifier) {
    registerBuiltInControllers();
    auto it = makers().find(identifier);
    // The maker runs on every request, so two requests for the same identifier give two separate
    // controllers.
    return it == makers().end() ? nullptr : it->second();
}

}  // namespace nw
