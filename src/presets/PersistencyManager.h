#pragma once
// Works directly on the stored tool settings in the user defaults, below SettingsStore: the reset
// behind "Reset Tools to Defaults", and an archived Preset built from the stored keys for the older
// popover interface. Main thread only.
#include <functional>
#include <memory>

#include "presets/Preset.h"

namespace nw {

namespace platform {
class UserDefaults;
}

class PersistencyManager final {
public:
    // What the reset asks of the overlay, installed by the application core: clear the two-point
    // ruler's stroke direction and the perspective stroke lock, reset the bendy ruler and redraw
    // the whole overlay.
    struct Hooks {
        std::function<void()> resetOverlayGuides;
    };

    static PersistencyManager& shared();
    // Over the given defaults (the standard ones when null). Tests make their own.
    explicit PersistencyManager(platform::UserDefaults* defaults = nullptr);
    PersistencyManager(const PersistencyManager&) = delete;
    PersistencyManager& operator=(const PersistencyManager&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Removes or zeroes the stored smoothing, curve, ruler and perspective keys, resets the
    // application filter (mode 0, only Finder), then clears the overlay's guide state. Frame, grid,
    // four-point perspective, slot and modulation keys, presets and shortcuts stay. The caller
    // reloads and saves SettingsStore afterwards.
    void resetToolSettings();

    // A Preset from the stored keys, each with its own fallback when missing or unreadable.
    std::shared_ptr<Preset> makePresetFromStoredSettings() const;

private:
    platform::UserDefaults* defaults_;
    Hooks hooks_;
};

}  // namespace nw
