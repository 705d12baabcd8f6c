#pragma once
// The Form ruler: a French-curve template laid over the screen whose outline the pen follows. It
// sits in the middle of the view or where it was left; the centre point moves it (a click lets it
// follow the pointer until the next click), a handle beyond the end of its long axis turns and
// scales it, and holding that handle still for 0.45 s mirrors it across the long axis. A stroke
// that begins within 60 pt of the outline is pulled onto it for its whole length. The placement
// is kept under six "formRuler.*" keys.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "overlay/FormTemplates.h"
#include "platform/DispatchQueue.h"
#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/RulerPoint.h"
#include "settings/ToolTypes.h"

namespace nw {

class OverlayView;
namespace guides {
class EventRewrite;
}

class FormRuler final {
public:
    static constexpr double kCaptureDistance = 60;
    static constexpr double kFlipDelay = 0.45;
    static constexpr double kGrabMoveTolerance = 8;
    static constexpr double kHandleOffset = 20;
    static constexpr int kSearchWindow = 24;

    BurmesterForm form = BurmesterForm::one;
    std::shared_ptr<RulerPoint> center;
    double theta = 0;   // radians
    double scale = 1;   // points per template unit
    double sigmaY = 1;  // -1 mirrors across the long axis
    std::shared_ptr<RulerPoint> axisEnd;
    std::shared_ptr<RulerPoint> handle;
    std::vector<platform::Point> outline;
    std::set<std::size_t> contourEnds;
    bool tracking = false;
    double lastVertexFraction = 0;
    bool strokeIsFree = false;
    platform::Point grabPoint;
    double grabHalfWidth = 0;
    bool grabMoved = false;
    platform::DispatchWorkItem flipWorkItem;

    void hover(OverlayView& view, platform::Point screenPoint);
    void mouseDown(OverlayView& view, platform::Event& event, std::int64_t clickState);
    void mouseDragged(OverlayView& view, platform::Event& event, platform::EventFlags flags);
    void mouseUp(OverlayView& view, const guides::EventRewrite& rewrite, platform::Point location);
    void draw(OverlayView& view);
    // Whether the next press is the ruler's wherever it lands: the centre, taken up by a tap,
    // follows the pointer and the press puts it down.
    bool awaitsAnyPress() const;

    // Default placement (middle of the view, unturned, a third of the view wide), saved at once.
    void reset(OverlayView& view);
    void save(const OverlayView& view) const;
    // True when the placement was read from the stored keys.
    bool restore(OverlayView& view);

    platform::Point templateToView(platform::Point p) const;
    // The outline point nearest to p (window-limited while tracking a stroke).
    platform::Point project(platform::Point p);

private:
    void ensurePlaced(OverlayView& view);
    void updateHandles();
    void rebuildOutline();
    void cancelFlip();
    void scheduleFlip(OverlayView& view);
};

}  // namespace nw
