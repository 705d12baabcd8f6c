#pragma once
// The grid settings the Frame and Grid section saves again whenever they change, whoever changed
// them. Snapping is not among them: its button saves by itself.
#include <functional>

#include "panel/sections/SettingsChangeHandlers.h"

namespace nw {

class SettingsStore;

class GridNewPersistHandlers final {
public:
    GridNewPersistHandlers(SettingsStore& settings, std::function<void()> persist);
    void flush() { handlers_.flush(); }

private:
    SettingsChangeHandlers handlers_;
};

}  // namespace nw
