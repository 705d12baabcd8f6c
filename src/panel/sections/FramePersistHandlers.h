#pragma once
// The frame settings the Frame and Grid section saves again whenever they change, whoever changed
// them (the panel's fields, the overlay's handles, a shortcut, a preset, the store's own clamps):
// position and size, the paddings and their mode, the composition guide and the pixel rulers.
// A new guide kind also sets the guide's variant back to the first one.
#include <functional>

#include "panel/sections/SettingsChangeHandlers.h"

namespace nw {

class SettingsStore;

class FramePersistHandlers final {
public:
    FramePersistHandlers(SettingsStore& settings, std::function<void()> persist, std::function<void()> syncPaddingMode);
    void flush() { handlers_.flush(); }

private:
    SettingsChangeHandlers handlers_;
};

}  // namespace nw
