#pragma once
// An interface that shows the stored settings on its own (the older menu bar) registers with the
// coordinator as a follower, which it tells after every push of the settings to the engine and
// the overlay.
namespace nw {

class SettingsStoreFollower {
public:
    virtual ~SettingsStoreFollower() = default;
    virtual void settingsDidChangeInStore() = 0;
};

}  // namespace nw
