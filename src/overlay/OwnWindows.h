#pragma once
// The program's own windows under which a pen stroke is left alone: the floating panel, a panel
// section detached into its own window and the preferences window. Those window classes also
// derive from OwnWindow and name their kind.
#include "platform/Geometry.h"

namespace nw::platform {
class Window;
}

namespace nw {

enum class OwnWindowKind { panel, detachedSection, preferences };

class OwnWindow {
public:
    virtual ~OwnWindow() = default;
    virtual OwnWindowKind ownWindowKind() const = 0;
};

// True when a visible own window of the program holds the point (screen coordinates: origin at
// the bottom left of the primary screen, y up); windows are visited in the program's order.
bool isPointOverOwnWindows(platform::Point screenPoint);
// The first window of the program that is the floating panel, visible or not; null without one.
platform::Window* firstPanelWindow();

}  // namespace nw
