#pragma once
// The Two-point ruler: a straight ruler laid across the screen by its two ends. Once both ends
// are placed every stroke is held on the parallel through its own start. Handles 20 pt beside the
// ends move them, the middle third moves the whole ruler, a tap picks ends up, a double click
// while an end is picked up starts a new placement. Stored under "twoLockRulerPoints".
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/RulerPoint.h"

namespace nw {

class OverlayView;
namespace guides {
class EventRewrite;
}

class TwoLockRuler final {
public:
    // Offset of a handle from its end (points).
    static constexpr double kHandleOffset = 20;
    // Spacing and count of the parallels drawn while an end moves.
    static constexpr double kParallelSpacing = 100;
    static constexpr int kParallelsPerSide = 11;

    // Ends: Initialising (follows the pointer), Locked, RepositionDrag (moved by a pressed pen),
    // RepositionHover (picked up by a tap). Only the first end's `direction` is used: the drawing
    // direction of the ruler line.
    std::array<std::shared_ptr<RulerPoint>, 2> ends;
    // Handles: LockedHandler, Detected (pointer over it), Hidden.
    std::array<std::shared_ptr<RulerPoint>, 2> handles;
    // Unit direction from the first to the second end, for strokes and the line test; kept while
    // an end moves, set when the ends are fixed. None when the ends coincide.
    std::optional<platform::Point> direction;

    void hover(OverlayView& view, platform::Point screenPoint);
    void mouseDown(OverlayView& view, platform::Event& event);
    void mouseDragged(OverlayView& view, platform::Event& event);
    void mouseUp(OverlayView& view, std::int64_t clickState, const guides::EventRewrite& rewrite,
                 platform::Point location);
    void draw(OverlayView& view) const;
    // Whether the next press is the ruler's wherever it lands: an end follows the pointer (the
    // second while the ruler is built, or one taken up by a tap on its handle, carried 20 points
    // off the pointer) and the press puts it down.
    bool awaitsAnyPress() const;
    // Where a press on the placed ruler takes it whole, beside its handles: the middle third.
    void appendMiddleArea(const OverlayView& view, std::vector<platform::Rect>& out) const;

    // Takes the first two points as the ends (Locked) and makes the handles.
    void restore(OverlayView& view, const RulerPointList& points);
    // Ends, handles and direction become none.
    void clear();
    void save(OverlayView& view) const;

private:
    void createHandles();
    bool onMiddleThird(platform::Point p) const;
    // The middle third's area, made again only when the ends or the view change (the pointer's
    // hover redraws the ruler at every move).
    struct MiddleArea {
        platform::Point first, second;
        platform::Rect within;
        double scale;
        std::vector<platform::Rect> rects;
    };
    mutable std::optional<MiddleArea> middleArea_;
    void placeHandles();
    void setAllHandles(RulerPoint::State state);
    void localRedraw(OverlayView& view) const;
    bool isOnLine(const OverlayView& view, platform::Point p) const;
    std::optional<platform::Point> footOnLine(const OverlayView& view, platform::Point p) const;
    void stretch(OverlayView& view, bool withinTap, platform::Point p);
    void resetPlacement(platform::Point p);
    // Sets the stored direction from the ends and saves (both ends present).
    void fix(OverlayView& view);
    std::optional<platform::Point> snapped(const OverlayView& view, platform::Point p, double magnet) const;
    // The screen-edge points of the line through `from` towards `to` along the first end's
    // direction, before `from` (start) and beyond it (end).
    std::optional<platform::Point> startEdge(const OverlayView& view, platform::Point from, platform::Point to) const;
    std::optional<platform::Point> endEdge(const OverlayView& view, platform::Point from, platform::Point to) const;
    void drawParallel(OverlayView& view, platform::Point offset, platform::Point first, platform::Point second) const;
};

}  // namespace nw
