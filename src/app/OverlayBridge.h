#pragma once
// The application core's few reads and writes of the overlay controller and its view, in one
// place: the tap and gate flags, the application filter's flag, the pointer position, the
// settings pushed into the overlay, redraws and the screens it sits on.
#include <memory>

#include "overlay/OverlayView.h"
#include "platform/Geometry.h"
#include "settings/ToolTypes.h"

namespace nw::platform {
class Screen;
}

namespace nw {

class GuideTools;
class OverlayView;
class OverlayViewController;
class SettingsStore;

namespace overlay_bridge {

bool eventTapEnabled(OverlayViewController& controller);
OverlayView& overlayView(OverlayViewController& controller);
// The overlay's guide tools (null when a test installed others).
GuideTools* guideTools(OverlayViewController& controller);
// Sets the controller's tap flag and mirrors it into the proxy gate (under its lock).
void setEventTapEnabled(OverlayViewController& controller, bool enabled);
void setPreviousLocation(OverlayViewController& controller, platform::Point location);
// The ruler and perspective tools the settings choose, to the overlay's tools.
void pushGuideToolChoice(GuideTools& tools, const SettingsStore& settings);
// Pull amount, pressure curve, magnets and display state from the settings.
void pushSettings(OverlayViewController& controller, const SettingsStore& settings);
// What the overlay shows for a perspective tool that is on (the precise angles draw no vanishing
// rays). Every road that switches a perspective on shows it through this one table.
OverlayViewDisplayState perspectiveDisplayState(PerspectiveToolType type);
// What the overlay shows for the settings (the perspective wins over the rulers; nothing with the
// power off).
OverlayViewDisplayState displayStateFor(const SettingsStore& settings);
// refreshArea = bounds, bounds need display.
void redraw(OverlayViewController& controller);
// The active screen's rectangle in the overlay view's coordinates (origin at its bottom left).
platform::Rect activeScreenRectInView(OverlayViewController& controller);
// A point of the overlay view in screen coordinates (origin bottom-left of the primary screen).
platform::Point viewToScreen(OverlayViewController& controller, platform::Point point);
void setPrimaryScreen(OverlayViewController& controller, std::shared_ptr<platform::Screen> screen);
void setActiveScreen(OverlayViewController& controller, std::shared_ptr<platform::Screen> screen);

}  // namespace overlay_bridge
}  // namespace nw
