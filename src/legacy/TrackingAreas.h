#pragma once
// The tracking areas of the older interface's views: each view keeps one area per purpose and
// replaces it whenever its geometry changes.
#include <cstdint>
#include <memory>

#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"

namespace nw::legacy_tracking {

// Entered and exited, only while the window is key.
inline constexpr std::uint32_t kEnteredExitedInKey =
    platform::TrackingOption::mouseEnteredAndExited | platform::TrackingOption::activeInKeyWindow;
// The same, and mouse-moved events.
inline constexpr std::uint32_t kEnteredExitedMovedInKey = kEnteredExitedInKey | platform::TrackingOption::mouseMoved;

// Removes `area` from `view` (when there is one) and installs a new one on `rect`.
inline void replace(platform::View& view, std::shared_ptr<platform::TrackingArea>& area, const platform::Rect& rect,
                    std::uint32_t options) {
    if (area) view.removeTrackingArea(area);
    area = std::make_shared<platform::TrackingArea>(rect, options, &view);
    view.addTrackingArea(area);
}

}  // namespace nw::legacy_tracking
