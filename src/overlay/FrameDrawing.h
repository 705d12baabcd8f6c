#pragma once
// Drawing the frame into the overlay: its outline, the dashed padding rectangle, the composition
// guide inside the padding, the pixel rulers along the outside of the top and left edges and the
// handles (corner brackets, the highlighted edge and the move tab). Everything is in the frame
// colour, in overlay view space (y up). Nothing here changes a setting. Main thread, draw pass only.
#include <optional>
#include <string>
#include <vector>

#include "overlay/FrameInteractionMode.h"
#include "platform/Geometry.h"

namespace nw {

namespace platform {
class GraphicsContext;
}

class OverlayView;

// Where the frame's parts go on screen (overlay view space).
struct FrameLayout {
    platform::Rect outline;
    // The dashed rectangle: set when some padding is above 0 and the paddings leave an area.
    std::optional<platform::Rect> padded;
    // Where the composition guide goes: the padded rectangle, or the outline without paddings;
    // none when the paddings leave no area.
    std::optional<platform::Rect> guideArea;
};
FrameLayout frameLayout(const OverlayView& view);

// The grip to highlight: the one in use during a gesture, else the hovered one.
FrameZone highlightedFrameZone(FrameInteractionMode mode, FrameZone hover);

// One tick of a pixel ruler, with its label on the major ticks (every 50 pt from the top-left
// corner; the labels carry no unit).
struct RulerTick {
    platform::Point from;
    platform::Point to;
    std::optional<std::string> label;
    platform::Point labelOrigin;
};
// The top ruler's ticks left to right, then the left ruler's top to bottom, every 10 pt. With
// `visible`, only the ticks whose line or label can reach that area (so a frame far larger than the
// screen costs no more than one that fits it).
std::vector<RulerTick> pixelRulerTicks(const platform::Rect& frame,
                                       const std::optional<platform::Rect>& visible = std::nullopt);

void drawFrame(const OverlayView& view);
void drawFrameHandles(const OverlayView& view, const platform::Rect& frame, platform::GraphicsContext& context);
void drawPixelRulers(const OverlayView& view, const platform::Rect& frame, platform::GraphicsContext& context);

}  // namespace nw
