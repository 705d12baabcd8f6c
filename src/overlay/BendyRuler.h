#pragma once
// The Bendy ruler: a cubic Bézier guide built like a vector pen tool builds a segment (press to
// place an end, drag out its handlebar), continued beyond both ends by straight tangent
// extensions. A stroke that begins within 12 pt of the guide (after the magnet blend) follows it
// for its whole length; one that begins 12 ... 60 pt away is held back until the pen comes within
// 12 pt; one farther away is left alone. Grips 20 pt above the ends move them, knobs at the
// control points reshape the curve, the middle third moves the whole ruler, a double click on or
// near it removes it. Stored under "bezierRulerPoints" and "bezierRulerHandlebars".
//
// Also keeps the older three-point curve ruler that only the older popover interface restores and
// reads back.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CubicBezier.h"
#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/RulerPoint.h"

namespace nw {

class OverlayView;

class BendyRuler final {
public:
    static constexpr int kSampleSegments = 256;
    static constexpr int kSearchWindow = 24;
    static constexpr double kAttachDistance = 12;
    static constexpr double kHoldDistance = 60;

    enum class EditMode { none, firstHandlebar, secondHandlebar };

    struct Projection {
        platform::Point point;
        double t;
    };

    std::array<std::shared_ptr<RulerPoint>, 2> ends;
    // Each control point's offset from its end.
    std::array<platform::Point, 2> handlebars{};
    std::array<std::shared_ptr<RulerPoint>, 2> endGrips;
    std::array<std::shared_ptr<RulerPoint>, 2> controlPoints;
    std::vector<platform::Point> samples;
    std::optional<platform::CubicBezier> curveCopy;
    std::array<std::optional<std::array<platform::Point, 2>>, 2> tangentExtensions;
    std::optional<double> lastT;

    EditMode editMode = EditMode::none;
    bool placing = false;
    bool moving = false;
    std::optional<platform::Point> moveOffset;
    bool strokeFree = false;
    bool strokeAttached = false;

    // The older three-point curve ruler.
    std::array<std::shared_ptr<RulerPoint>, 3> legacyAnchors;
    std::array<std::shared_ptr<RulerPoint>, 3> legacyHandles;
    std::array<std::optional<platform::Point>, 3> legacyRememberedOffsets;

    void hover(OverlayView& view, platform::Point screenPoint);
    // `strokeHeld` is set when the press is held back while the pen approaches the guide.
    void mouseDown(OverlayView& view, platform::Event& event, std::int64_t clickState, bool& strokeHeld);
    void mouseDragged(OverlayView& view, platform::Event& event, platform::EventFlags flags);
    void mouseUp(OverlayView& view, platform::Event& event);
    void draw(OverlayView& view) const;
    // A double click at `p` (view coordinates) that another program took: the complete ruler near
    // it goes, as at the pen's double click; true when it went. No redraw.
    bool removeByDoubleClickAt(OverlayView& view, platform::Point p);
    // Whether the next press is the ruler's wherever it lands: an end waits to be placed.
    bool awaitsAnyPress() const;
    // Where a press on the complete ruler at rest takes it whole, beside its grips and knobs: near
    // the middle third of the curve.
    void appendMiddleArea(const OverlayView& view, std::vector<platform::Rect>& out) const;

    void restore(OverlayView& view, const RulerPointList& points,
                 const std::optional<std::vector<platform::Point>>& handlebarList);
    // Clears all state of the ruler; no redraw.
    void reset();
    void save(OverlayView& view);

    // The control polygon, or none while an end is missing.
    std::optional<platform::CubicBezier> controlPolygon() const;
    std::optional<Projection> project(platform::Point p, double lastT, bool fullSearch) const;
    std::optional<platform::Point> snap(OverlayView& view, platform::Point p, double lastT, bool fullSearch,
                                        bool rememberT);
    void rebuildSamples();
    void updateTangents(const OverlayView& view);

    // The older ruler: needs at least three points (a shorter list leaves it empty).
    void restoreLegacyCurveRuler(OverlayView& view, const RulerPointList& points);
    std::optional<RulerPointList> legacyCurveRulerPoints() const;

private:
    // The middle's area, made again only when the curve or the view changes.
    struct MiddleArea {
        platform::CubicBezier curve;
        platform::Rect within;
        double scale;
        std::vector<platform::Rect> rects;
    };
    mutable std::optional<MiddleArea> middleArea_;

    static std::optional<Projection> projectOnto(const platform::CubicBezier& curve,
                                                 const std::vector<platform::Point>& samples, platform::Point p,
                                                 double lastT, bool fullSearch);
    // The press's refinement of the parameter around the nearest of `last` + 1 samples, `k`.
    static Projection refineAround(const platform::CubicBezier& curve, int last, int k, platform::Point p);
    static bool grabsMiddle(const platform::CubicBezier& curve, const std::vector<platform::Point>& samples,
                            platform::Point p);
    void updateHandles();
    bool isNear(platform::Point p) const;
    // The ruler and its stored keys go (the double click's removal).
    void remove(OverlayView& view);
    bool pressStartsStroke(platform::Point p);
    void placeSecondEnd(OverlayView& view, platform::Point p);
    void applyHandlebarRule(OverlayView& view, int end, platform::Point p, platform::EventFlags flags, bool deadZone);
    void placeLegacyHandles();
};

}  // namespace nw
