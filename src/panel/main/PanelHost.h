#pragma once
// What the panel asks of the rest of the program, installed by the application core when it
// creates the panel: the overlay's tap switch and its view (replay and stamps), the application
// filter, the preferences window and quitting, and the coordinator's edits of the vanishing
// points. An unset call does nothing (tests set only what they watch).
#include <functional>

#include "platform/Geometry.h"
#include "settings/ToolTypes.h"

namespace nw::platform {
struct Notification;
}

namespace nw {

class OverlayView;

struct PanelHost {
    // Sets the overlay controller's tap flag and the proxy gate's; false when there is no
    // overlay controller (then neither is written).
    std::function<bool(bool enabled)> setEventTapEnabled;
    // The overlay's view while its controller exists.
    std::function<OverlayView*()> overlayView;
    // Another application became frontmost: judge the application filter.
    std::function<void(const platform::Notification&)> applicationDidActivate;
    std::function<void()> showPreferences;
    std::function<void()> terminate;

    // The perspective editors' edits of the overlay's vanishing points, by tool and point index
    // (positions in overlay view coordinates, y up); each does nothing without an overlay.
    // Moves the point (Calculating while `live`, else Locked), re-derives the tool and stores it.
    std::function<void(PerspectiveToolType tool, int index, platform::Point position, bool live)>
        setPerspectivePointPosition;
    // RepositionHover when `released`, else RepositionDrag when `dragging`, else Locked.
    std::function<void(PerspectiveToolType tool, int index, bool dragging, bool released)> setPerspectivePointState;
    // The four-point tool's highlighted axis: `index` while `highlighted`, else none.
    std::function<void(PerspectiveToolType tool, int index, bool highlighted)> setFourPointHighlight;

    static PanelHost& shared();
};

}  // namespace nw
