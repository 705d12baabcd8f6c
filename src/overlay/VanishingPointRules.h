#pragma once
// What the vanishing-point tools (one to four vanishing points) share: the direction of a vector,
// hit tests, moving a point with the modifier keys, the stroke of a tool in stroke mode (held at
// its start until the pen has left 12 pt around it, then locked onto the nearest direction of the
// tool's list), releasing a point at pen-up, the end of a stroke, and the drawing of rays, of the
// line through two points and of an edge handle.
//
// Geometry is in overlay view coordinates; angles are degrees from +y towards +x (PreciseAngles).
// Main thread only.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/Angle.h"
#include "settings/RulerPoint.h"
#include "settings/ToolTypes.h"

namespace nw::platform {
class EventSystem;
}

namespace nw {

class OverlayView;
class VanishingPointState;

namespace vanishing {

using platform::Point;

// Travel from the stroke start (points) beyond which a stroke's direction is fixed.
inline constexpr double kHoldRadius = 12;

// The direction of v, taken on the normalised vector in single precision, in (0, 360].
double directionOf(Point v);
// The angle becomes the direction of d, enabled; unused when d has no length.
void setDirection(Angle& angle, Point d);
// The stroke direction of θ: (sin θ, cos θ), normalised.
Point lockDirection(double theta);

bool isSettled(const std::shared_ptr<RulerPoint>& point);
// RepositionHover or RepositionDrag: the point is carried or dragged.
bool isMoving(const std::shared_ptr<RulerPoint>& point);
// The point exists and its 16 x 16 square holds p.
bool hits(Point p, const std::shared_ptr<RulerPoint>& point);
// The walk of a tool with several points: the first point (in placement order) that is missing
// or not settled is the one a handler acts on; none in stroke mode, all points settled.
template <std::size_t N>
std::optional<std::size_t> activeSlot(const std::array<std::shared_ptr<RulerPoint>, N>& points) {
    for (std::size_t i = 0; i < N; ++i)
        if (!isSettled(points[i])) return i;
    return std::nullopt;
}
// The live point that (tool, index) names in the panel's editors and the coordinator's edits: the
// one point; left (0) or right (any other index); left (0), centre (1) or right (other); centre
// (0), first (1) or second (other) axis point; none for precise angles or a point not placed.
std::shared_ptr<RulerPoint> addressedPoint(const VanishingPointState& state, PerspectiveToolType tool, int index);

// Either Shift key is down in the key state of the input system.
bool shiftKeyDown(const platform::EventSystem& keys);

// A point being dragged goes to position + 2 delta with Shift, + 4 delta with Command (Shift
// wins), else to the pen.
Point movedPosition(Point position, Point pen, platform::EventFlags flags, Point delta);
// Moves `point` to the candidate unless the candidate's square meets `other`'s: then the point
// stops for one event and afterwards sits at the candidate where the collision began.
void collisionStep(RulerPoint& point, Point candidate, const RulerPoint& other);

// The application sees the cursor move but no button.
void turnIntoMouseMoved(platform::Event& event);
// Posts a synthetic press at the view point (GuideRules).
void postPress(const OverlayView& view, Point viewPoint);

// A pen down that starts a stroke: mouse-moved with synthetic presses allowed, else a press
// without pressure.
void strokeStart(const OverlayView& view, platform::Event& event);
// A drag before the stroke's direction is fixed: mouse-moved with synthetic presses allowed,
// else a drag held at the start without pressure.
void holdStroke(const OverlayView& view, platform::Event& event, Point start);
// Fixes the stroke's direction θ; with synthetic presses allowed the press is posted at the
// start. The event stands at the start.
void fixStroke(OverlayView& view, platform::Event& event, Point start, double theta);
// A drag in stroke mode with the tool's tracker and direction list.
void strokeDrag(OverlayView& view, platform::Event& event, RulerPoint* tracker, const AngleList& directions, Point p);

// Releases a point dragged since the pen went down: put down (Locked, the release becomes
// mouse-moved) after 6 pt or more, picked up (RepositionHover, a left-mouse-up) after less. The
// caller saves.
void endPointDrag(const OverlayView& view, platform::Event& event, RulerPoint& point);
// The end of a stroke at pen-up: answers whether the tool's finish runs and as a click (the pen
// came up within 6 pt of its press); none when nothing is to be done.
std::optional<bool> strokeEnd(const OverlayView& view, const platform::Event& event, RulerPoint* tracker, Point p);
// The finish of the one-, two- and three-point tools: a click lands at the pen (after a
// synthetic press when allowed); a stroke ends on its locked line and drops the lock.
void finishStroke(OverlayView& view, platform::Event& event, Point p, bool asClick);

// ---- drawing (into the current draw pass) ----

// True while the point is placed or moved: Initialising, RepositionHover, RepositionDrag,
// Calculating.
bool showsRays(const std::shared_ptr<RulerPoint>& point);
// The number of rays: "perspectiveRayAmount", or the settings' count (the one the ray pickers
// show) while no count of at least one is stored.
std::int64_t rayCount(const OverlayView& view);
// "showHelperLines".
bool showsHelperLines(const OverlayView& view);
// n rays from the point, four screen widths long, ray 0 along `firstRayAngle` (radians from
// +y towards +x).
void drawRays(OverlayView& view, const RulerPoint& point, double alpha, double firstRayAngle = 0);
// The line through two points, far beyond the screen on both sides.
void drawLineThrough(OverlayView& view, const std::shared_ptr<RulerPoint>& a, const std::shared_ptr<RulerPoint>& b);
// A rounded triangle at the handle pointing along its direction.
void drawEdgeHandle(OverlayView& view, const std::shared_ptr<RulerPoint>& handle);

}  // namespace vanishing
}  // namespace nw
