#pragma once
// The frame's pen and mouse handling: which part of the frame lies under the pointer, a press on a
// handle turned into a move or a resize, an armed press into a freshly drawn frame, the drag that
// follows, and fitting the frame to the frontmost application's window.
//
// The frame is the store's frameBoundsOrigin (its top-left corner) and frameBoundsSize, in global
// display space (origin top-left of the primary display, y down); the hit test works in overlay
// view space (origin bottom-left of the active screen, y up). The events the frame takes (press,
// drags and release of its gesture) become pointer moves, so the application below never sees a
// press of them. Every drag step is worked out from the press position and the frame at the press.
//
// Main thread only.
#include <optional>
#include <vector>

#include "overlay/FrameInteractionMode.h"
#include "platform/Geometry.h"
#include "platform/ui/Cursor.h"

namespace nw {

namespace platform {
class Event;
class EventSystem;
}  // namespace platform

class OverlayView;

// The smallest width and height of a frame, in points.
inline constexpr double kMinimumFrameSide = 50;

// ---- pure geometry ----

// The part of `frame` (overlay view space) at `p`.
FrameZone frameZone(const platform::Rect& frame, platform::Point p);

// The frame spanned by the press and the pointer while a new frame is drawn, each side at least the
// minimum (so it may reach beyond the press point).
platform::Rect drawnFrame(platform::Point press, platform::Point pointer);

// The frame after dragging `handle` by `delta` from the frame `start` (display space). `lockedRatio`
// is the width-to-height ratio to keep while Shift is down; none without Shift. The opposite edge or
// corner stays; a middle handle keeps the centre of its axis.
platform::Rect resizedFrame(const platform::Rect& start, platform::Point delta, HandlePosition handle,
                            std::optional<double> lockedRatio);

// The largest size of the locked ratio (or its reciprocal, when the pointer asks for the other
// orientation) inside the pointer's size `wanted`, for a frame of `start` size at the press.
platform::Size aspectLockedSize(platform::Size wanted, platform::Size start, double ratio);

// The origin that keeps a frame of `size` on `displays` (a union of display bounds), axis by axis,
// where it fits; unchanged when `displays` has no area.
platform::Point clampFrameOrigin(platform::Point origin, platform::Size size, const platform::Rect& displays);

// The union of the bounds of all active displays (display space); the main display's bounds when
// none is listed.
platform::Rect activeDisplaysUnion();
platform::Point clampFrameToDisplays(platform::Point origin, platform::Size size);

// The cursor shown while a gesture from a zone runs: the closed hand for `move`, a resize cursor
// for a corner or an edge; none for `none`.
std::optional<platform::Cursor> cursorFor(FrameZone zone);

// ---- the view's gesture ----

// The rectangle between two display-space corners as seen on screen, in overlay view space; a side
// that is not a number counts as 0.
platform::Rect rectInView(const OverlayView& view, platform::Point corner, platform::Point opposite);
// The stored frame as seen on screen, in overlay view space.
platform::Rect frameRectInView(const OverlayView& view);
FrameZone frameZone(const OverlayView& view, platform::Point viewPoint);

// The areas of the handles (corners, edges, the move tab) of `frame` (overlay view space), appended
// to `out`: where frameZone finds one.
void frameHandleAreas(const platform::Rect& frame, std::vector<platform::Rect>& out);
void frameHandleAreas(const OverlayView& view, std::vector<platform::Rect>& out);

// Hover from the global mouse location (screen space, y up).
void updateFrameHover(OverlayView& view, platform::Point screenPoint);

// Each returns true when the frame takes the event, which then has become a pointer move.
bool frameMouseDown(OverlayView& view, platform::Event& event);
// Shift is read live from the keyboard state of `keys`.
bool frameMouseDragged(OverlayView& view, platform::Event& event, const platform::EventSystem& keys);
bool frameMouseDragged(OverlayView& view, platform::Event& event);
// Ends the gesture: mode none, arrow cursor, settings saved, overlay redrawn. A press the frame did
// not take (an armed draw with the frame switched off) leaves the release, and the armed draw, alone.
bool frameMouseUp(OverlayView& view, platform::Event& event);

// The "Draw" action: the next press starts a new frame; frame and lattice hide until then.
void armFrameDrawing(OverlayView& view);
// Disarms a pending "Draw" (and redraws the overlay); nothing when none is armed.
void cancelFrameDrawing(OverlayView& view);
// Lays the frame over the frontmost application's front window (never one of this program's own).
// Cancels an armed draw.
void fitFrameToFrontWindow(OverlayView& view);

}  // namespace nw
