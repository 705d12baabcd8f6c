/*
 * Does no shortcut work: the migration is empty, and registering only counts the call and writes a
 * log line.
 */
#include "app/ShortcutsStandIn.h"

#include "app/AppDelegate.h"

namespace nw::standin {

void migrateLegacyShortcutsIfNeeded() {}

ShortcutsManager& ShortcutsManager::shared() {
    static ShortcutsManager* manager = new ShortcutsManager();
    return *manager;
}

void ShortcutsManager::registerAllShortcuts() {
    ++registrations_;
    appLog("[Shortcuts] Globale Kurzbefehle sind in diesem Stand noch ohne Aktionen");
}

}  // namespace nw::standin
