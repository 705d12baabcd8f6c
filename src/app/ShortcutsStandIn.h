#pragma once
// The shortcut services the start-up calls, until the preferences and shortcuts land: the
// migration of older shortcut records and the registration of every global shortcut's handler.
namespace nw::standin {

// Nothing to migrate yet; logs that the migration has not run.
void migrateLegacyShortcutsIfNeeded();

class ShortcutsManager final {
public:
    static ShortcutsManager& shared();
    void registerAllShortcuts();
    int registrations() const { return registrations_; }

private:
    int registrations_ = 0;
};

}  // namespace nw::standin
