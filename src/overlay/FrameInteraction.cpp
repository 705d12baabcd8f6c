/*
 * Turns presses, drags and releases into changes of the frame kept in the settings store, and
 * finds the handle under the pointer. A press fixes the mode and keeps the press point, the frame
 * and the display area in the view; each drag step works out the frame anew from these, and the
 * release clears the mode and saves. Arming a draw sets the mode before the press, with a pending
 * flag that the press clears. The geometry functions take plain values; the functions given the
 * view read and write the shared gesture state. Hit tests work with y up and resizes with y down,
 * so "top" is the maximum y in the first and the minimum y in the second.
 */
#include "overlay/FrameInteraction.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "overlay/CompositionGuide.h"
#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "platform/Bundle.h"
#include "platform/KeyCodes.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/input/Event.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Reach of the grips, in points: a corner takes a press within 10 pt on both axes, an edge within
// 6 pt of it; the move tab takes a press 4 pt beyond its drawn 30 x 5 pt.
constexpr double kCornerReach = 10;
constexpr double kEdgeReach = 6;

// Pairs a hit zone with the gesture that a press there starts.
struct Grip {
    FrameZone zone;
    FrameInteractionMode mode;
};

// FrameZone::none has no entry, so a press outside the handles finds no grip and is not taken. A
// zone added to frameZone needs a row here before it can be dragged.
constexpr Grip kGrips[] = {
    {FrameZone::move, FrameInteractionMode::moving},
    {FrameZone::cornerTL, FrameInteractionMode::resizing(HandlePosition::topLeft)},
    {FrameZone::cornerTR, FrameInteractionMode::resizing(HandlePosition::topRight)},
    {FrameZone::cornerBL, FrameInteractionMode::resizing(HandlePosition::bottomLeft)},
    {FrameZone::cornerBR, FrameInteractionMode::resizing(HandlePosition::bottomRight)},
    {FrameZone::edgeLeft, FrameInteractionMode::resizing(HandlePosition::middleLeft)},
    {FrameZone::edgeRight, FrameInteractionMode::resizing(HandlePosition::middleRight)},
    {FrameZone::edgeBottom, FrameInteractionMode::resizing(HandlePosition::bottomCenter)},
};

Rect storedFrame(const SettingsStore& store) { return {store.frameBoundsOrigin(), store.frameBoundsSize()}; }

// Origin and size go to the store in two separate calls, origin first.
void setStoredFrame(SettingsStore& store, const Rect& frame) {
    store.setFrameBoundsOrigin(frame.origin);
    store.setFrameBoundsSize(frame.size);
}

// A press the frame did not take leaves an armed draw armed: there is no gesture to follow.
bool gestureInProgress(const OverlayView& view) {
    // Drawing counts as a gesture only once frameMouseDown has cleared the pending flag; until
    // then drags and releases are left to others.
    return view.frameInteractionMode != FrameInteractionMode::none &&
           !(view.frameInteractionMode == FrameInteractionMode::drawing && view.frameDrawPending);
}

}  // namespace

// ---- pure geometry ----------------------------------------------------------------------------

FrameZone frameZone(const Rect& r, Point p) {
    // Written as a negated "greater than" so that a side that is not a number is turned away along
    // with zero and negative ones.
    if (!(r.size.width > 0) || !(r.size.height > 0)) return FrameZone::none;
    const double minX = r.origin.x, minY = r.origin.y;
    const double maxX = minX + r.size.width, maxY = minY + r.size.height, midX = minX + r.size.width / 2;

    // The drawn tab (midX - 15, maxY + 2, 30 x 5) grown by 4 on every side; maximum edges exclusive.
    const double tabX = midX - 19, tabY = maxY - 2;
    // The tab is tested first because it overlaps the top corners of a narrow frame. At width 50
    // with minX 0 it spans x 6 to 44, while the top left corner reaches x 10; a point at x 8 on
    // the top edge gives the move zone.
    if (p.x >= tabX && p.x < tabX + 38 && p.y >= tabY && p.y < tabY + 13) return FrameZone::move;

    const auto near = [](double a, double b, double reach) { return std::abs(a - b) <= reach; };
    // With y up, the top of the frame is maxY. Corners come before edges, and where the squares of
    // a small frame overlap, the first match in this order wins.
    if (near(p.x, minX, kCornerReach) && near(p.y, maxY, kCornerReach)) return FrameZone::cornerTL;
    if (near(p.x, maxX, kCornerReach) && near(p.y, maxY, kCornerReach)) return FrameZone::cornerTR;
    if (near(p.x, minX, kCornerReach) && near(p.y, minY, kCornerReach)) return FrameZone::cornerBL;
    if (near(p.x, maxX, kCornerReach) && near(p.y, minY, kCornerReach)) return FrameZone::cornerBR;

    // The side edges cover only the stretch strictly between the corner squares, so a frame 20 pt
    // high or less has none.
    if (p.y > minY + kCornerReach && p.y < maxY - kCornerReach) {
        if (near(p.x, minX, kEdgeReach)) return FrameZone::edgeLeft;
        if (near(p.x, maxX, kEdgeReach)) return FrameZone::edgeRight;
    }
    if (near(p.y, minY, kEdgeReach) && p.x > minX + kCornerReach && p.x < maxX - kCornerReach)
        return FrameZone::edgeBottom;
    return FrameZone::none;
}

// Works for a drag in any direction, as the origin is the smaller coordinate on each axis. A press
// at (100, 100) with the pointer at (90, 120) gives the origin (90, 100) and a size raised from 10
// x 20 to 50 x 50, which extends right and down.
Rect drawnFrame(Point press, Point pointer) {
    const Point origin{std::min(press.x, pointer.x), std::min(press.y, pointer.y)};
    const Point far{std::max(press.x, pointer.x), std::max(press.y, pointer.y)};
    return {origin, Size{std::max(far.x - origin.x, kMinimumFrameSide), std::max(far.y - origin.y, kMinimumFrameSide)}};
}

// Fits the locked shape into the wanted box. With ratio 1.5 and a landscape start, wanted 300 x
// 100 gives 150 x 100; wanted 100 x 300 turns upright and gives 100 x 150.
Size aspectLockedSize(Size wanted, Size start, double ratio) {
    const double a = std::abs(ratio);
    // The ratio is reduced to long side over short side, at least 1, so 1.5 and its reciprocal
    // lock to the same pair of shapes. The lower bound keeps a ratio near zero out of the
    // division.
    const double longToShort = a >= 0.0001 ? std::max(a, 1 / a) : 10000;
    const double w1 = std::max(wanted.width, kMinimumFrameSide), h1 = std::max(wanted.height, kMinimumFrameSide);
    const double shape = w1 / h1;
    // A dead band around square keeps the frame from flipping orientation on a jittery pen.
    const bool upright = start.width >= start.height ? shape < 0.92 : shape <= 1.08;
    const double target = upright ? 1 / longToShort : longToShort;
    // When the box is taller than the shape needs, the width decides, otherwise the height, so
    // neither side exceeds the box. The derived side can fall below the minimum: 50 x 50 at ratio
    // 1.5 gives a height of about 33, which resizedFrame raises again.
    if (h1 > w1 / target) return {w1, w1 / target};
    return {target * h1, h1};
}

// Works in display space, where a top handle moves the minimum y. Dragging topLeft by (180, 0) on
// a 200 x 100 frame at (100, 100) asks for width 20, gets 50, and puts x at 250, so the right edge
// stays at 300.
Rect resizedFrame(const Rect& start, Point delta, HandlePosition handle, std::optional<double> lockedRatio) {
    const double x0 = start.origin.x, y0 = start.origin.y, w0 = start.size.width, h0 = start.size.height;
    const double dx = delta.x, dy = delta.y;
    // -1: the handle sits on the minimum side of the axis, +1 on the maximum side, 0 in its middle.
    int sx = 0, sy = 0;
    switch (handle) {
    case HandlePosition::topLeft: sx = -1, sy = -1; break;
    case HandlePosition::topCenter: sx = 0, sy = -1; break;
    case HandlePosition::topRight: sx = 1, sy = -1; break;
    case HandlePosition::middleLeft: sx = -1, sy = 0; break;
    case HandlePosition::middleRight: sx = 1, sy = 0; break;
    case HandlePosition::bottomLeft: sx = -1, sy = 1; break;
    case HandlePosition::bottomCenter: sx = 0, sy = 1; break;
    case HandlePosition::bottomRight: sx = 1, sy = 1; break;
    }
    // The sign turns a pull away from the frame into growth on either side; a sign of 0 leaves
    // that axis at its start size.
    const Size raw{w0 + sx * dx, h0 + sy * dy};
    const Size size = lockedRatio ? aspectLockedSize(raw, start.size, *lockedRatio)
                                  : Size{std::max(raw.width, kMinimumFrameSide), std::max(raw.height, kMinimumFrameSide)};
    // The store raises a side below the minimum when the frame is set; raising it here instead
    // keeps the opposite side where it was (an aspect fit can come out below the minimum).
    const double w = std::max(size.width, kMinimumFrameSide), h = std::max(size.height, kMinimumFrameSide);
    // The opposite side stays; a middle handle keeps its axis centred (y grows downward).
    const double x = sx < 0 ? x0 + w0 - w : sx > 0 ? x0 : x0 + w0 / 2 - w / 2;
    // Under a locked ratio a side handle changes the height too: going from 100 to 50 moves y down
    // by 25, which keeps the centre in place.
    const double y = sy < 0 ? y0 + h0 - h : sy > 0 ? y0 : y0 + h0 / 2 - h / 2;
    return {x, y, w, h};
}

// On a display area from x 0 to 1920, a frame 400 wide asked to start at 1700 is put at 1520.
// Since an axis is clamped only where the frame fits, the upper limit is never below the lower
// one.
Point clampFrameOrigin(Point origin, Size size, const Rect& u) {
    if (!(u.size.width > 0) || !(u.size.height > 0)) return origin;
    const double minX = u.origin.x, minY = u.origin.y;
    const double maxX = minX + u.size.width, maxY = minY + u.size.height;
    // An axis on which the frame is larger than the displays is left alone.
    if (size.width <= u.size.width) origin.x = std::min(std::max(origin.x, minX), maxX - size.width);
    if (size.height <= u.size.height) origin.y = std::min(std::max(origin.y, minY), maxY - size.height);
    return origin;
}

// The result is one bounding rectangle, so with displays of different sizes or offsets it can
// include places that no display covers. Screen frames are converted to display space before they
// are joined.
Rect activeDisplaysUnion() {
    std::optional<Rect> u;
    for (const auto& screen : platform::Screen::screens()) {
        const Rect r = platform::Screen::displayRectFromScreen(screen->frame());
        u = u ? u->unionWith(r) : r;
    }
    return u ? *u : platform::Screen::displayBounds(platform::Screen::mainDisplayNumber());
}

Point clampFrameToDisplays(Point origin, Size size) { return clampFrameOrigin(origin, size, activeDisplaysUnion()); }

std::optional<platform::Cursor> cursorFor(FrameZone zone) {
    using platform::Cursor;
    // A name that yields no cursor falls back to the crosshair, so the corners still get one.
    const auto named = [](const char* name) { return Cursor::named(name).value_or(Cursor::crosshair()); };
    switch (zone) {
    case FrameZone::move: return Cursor::closedHand();
    case FrameZone::cornerTL:
    case FrameZone::cornerBR: return named("_windowResizeNorthWestSouthEastCursor");
    case FrameZone::cornerTR:
    case FrameZone::cornerBL: return named("_windowResizeNorthEastSouthWestCursor");
    case FrameZone::edgeLeft:
    case FrameZone::edgeRight: return Cursor::resizeLeftRight();
    case FrameZone::edgeBottom: return Cursor::resizeUpDown();
    case FrameZone::none: break;
    }
    return std::nullopt;
}

// ---- the view's gesture -----------------------------------------------------------------------

Rect rectInView(const OverlayView& view, Point corner, Point opposite) {
    // The change to view space flips the y axis, so the corner that was the minimum may become the
    // maximum; hence both points are converted first and then sorted.
    const Point a = view.globalToView(corner);
    const Point b = view.globalToView(opposite);
    const auto extent = [](double from, double to) {
        const double d = std::abs(to - from);
        // A zero side makes frameZone and frameHandleAreas treat the frame as having no handles.
        return std::isnan(d) ? 0.0 : d;
    };
    return {std::min(a.x, b.x), std::min(a.y, b.y), extent(a.x, b.x), extent(a.y, b.y)};
}

Rect frameRectInView(const OverlayView& view) {
    const auto& store = view.settings();
    const Point origin = store.frameBoundsOrigin();
    const Size size = store.frameBoundsSize();
    return rectInView(view, origin, {origin.x + size.width, origin.y + size.height});
}

FrameZone frameZone(const OverlayView& view, Point viewPoint) { return frameZone(frameRectInView(view), viewPoint); }

void frameHandleAreas(const OverlayView& view, std::vector<Rect>& out) { frameHandleAreas(frameRectInView(view), out); }

void frameHandleAreas(const Rect& r, std::vector<Rect>& out) {
    // The same test as in frameZone, so a frame without an area has neither hits nor handle areas.
    if (!(r.size.width > 0) || !(r.size.height > 0)) return;
    const double minX = r.minX(), minY = r.minY(), maxX = r.maxX(), maxY = r.maxY();
    // Areas hold their minimum edges and not their maximum ones; a grip's reach holds both its
    // ends, and the side and bottom edges hold neither end of their span between the corners. So
    // a closed end becomes the first number past it, and an open start the first one past it.
    const auto past = [](double v) { return std::nextafter(v, INFINITY); };
    const auto area = [&out](double x0, double x1, double y0, double y1) {
        if (const auto a = guides::areaBetween(x0, x1, y0, y1)) out.push_back(*a);
    };
    // As frameZone reads them: the tab, the corners' squares, the left, right and bottom edges.
    out.push_back({r.midX() - 19, maxY - 2, 38, 13});
    // The areas may overlap, and their order does not carry the precedence that frameZone applies.
    for (const double x : {minX, maxX})
        for (const double y : {minY, maxY})
            area(x - kCornerReach, past(x + kCornerReach), y - kCornerReach, past(y + kCornerReach));
    for (const double x : {minX, maxX})
        area(x - kEdgeReach, past(x + kEdgeReach), past(minY + kCornerReach), maxY - kCornerReach);
    area(past(minX + kCornerReach), maxX - kCornerReach, minY - kEdgeReach, past(minY + kEdgeReach));
}

// During a gesture or an armed draw the zone stays none, which also clears an earlier highlight.
void updateFrameHover(OverlayView& view, Point screenPoint) {
    const auto& store = view.settings();
    FrameZone zone = FrameZone::none;
    if (store.frameEnabled() && store.powerEnabled() && view.frameInteractionMode == FrameInteractionMode::none) {
        const Rect screen = view.activeScreen() ? view.activeScreen()->frame() : Rect::zero();
        // Screen space and view space both have y up, so subtracting the origin of the active
        // screen is enough.
        zone = frameZone(view, {screenPoint.x - screen.origin.x, screenPoint.y - screen.origin.y});
    }
    // Redraws only when the zone changes, not on every pointer move.
    if (zone == view.frameHoverZone) return;
    view.frameHoverZone = zone;
    view.requestRedraw();
}

// A return of false leaves the event and the gesture state as they were.
bool frameMouseDown(OverlayView& view, Event& event) {
    auto& store = view.settings();
    if (!store.frameEnabled()) return false;
    const Point location = event.location();
    if (view.frameInteractionMode == FrameInteractionMode::drawing) {
        // An armed press starts a frame anywhere, without a hit test. Clearing the flag is what
        // makes gestureInProgress accept the drags that follow.
        view.frameDrawPending = false;
    } else {
        const FrameZone zone = frameZone(view, view.globalToView(location));
        const auto grip = std::find_if(std::begin(kGrips), std::end(kGrips), [zone](const Grip& g) { return g.zone == zone; });
        if (grip == std::end(kGrips)) return false;
        view.frameInteractionMode = grip->mode;
        if (const auto cursor = cursorFor(zone)) cursor->set();
    }
    // The fixed starting point for all drag steps, along with the frame and the display area read
    // once here.
    view.frameDragStartPoint = location;
    view.frameDragStartBounds = storedFrame(store);
    view.frameDragDisplays = activeDisplaysUnion();
    event.setType(platform::EventType::MouseMoved);
    return true;
}

bool frameMouseDragged(OverlayView& view, Event& event) {
    return frameMouseDragged(view, event, platform::EventSystem::shared());
}

bool frameMouseDragged(OverlayView& view, Event& event, const platform::EventSystem& keys) {
    if (!gestureInProgress(view)) return false;
    auto& store = view.settings();
    const Point location = event.location();
    const Point start = view.frameDragStartPoint;
    const Rect bounds = view.frameDragStartBounds;
    const Point delta{location.x - start.x, location.y - start.y};
    // The offset counts from the press, not from the last step: a frame stopped at a display edge
    // lines up with the pointer again once that comes back.
    const auto move = [&] {
        store.setFrameBoundsOrigin(
            clampFrameOrigin({bounds.origin.x + delta.x, bounds.origin.y + delta.y}, bounds.size, view.frameDragDisplays));
    };

    const FrameInteractionMode mode = view.frameInteractionMode;
    if (mode == FrameInteractionMode::drawing) {
        setStoredFrame(store, drawnFrame(start, location));
    } else if (mode == FrameInteractionMode::moving) {
        move();
    } else {
        // Shift is read on every step, so pressing or releasing it in the middle of a drag takes
        // effect with the next one.
        const bool shift = keys.isKeyDown(platform::KeyCode::Shift) || keys.isKeyDown(platform::KeyCode::RightShift);
        // The guide's own ratio comes first, then the shape of the frame at the press; the height
        // is taken as at least 1 to avoid a division by zero.
        const double ratio = compositionGuideAspectRatio(store.frameGuideType(), store.frameGuideSubVariant())
                                 .value_or(bounds.size.width / std::max(bounds.size.height, 1.0));
        if (view.isHoldingDownSpaceBar) {
            move();  // the space bar turns any grip into a move
        } else {
            setStoredFrame(store, resizedFrame(bounds, delta, mode.handle(), shift ? std::optional(ratio) : std::nullopt));
        }
    }
    event.setType(platform::EventType::MouseMoved);
    view.requestRedraw();
    return true;
}

bool frameMouseUp(OverlayView& view, Event& event) {
    if (!gestureInProgress(view)) return false;
    view.frameInteractionMode = FrameInteractionMode::none;
    platform::Cursor::arrow().set();
    // Drag steps only set the values in the store; saving waits for the release.
    view.settings().savePersistedSettings();
    view.requestRedraw();
    event.setType(platform::EventType::MouseMoved);
    return true;
}

// Mode and flag together mean "armed". The hover highlight is not looked up in this state, and the
// next press clears only the flag.
void armFrameDrawing(OverlayView& view) {
    view.frameInteractionMode = FrameInteractionMode::drawing;
    view.frameDrawPending = true;
    view.requestRedraw();
}

void cancelFrameDrawing(OverlayView& view) {
    // Once the press has been taken the flag is down, so a draw already being dragged is not
    // cancelled here.
    if (!view.frameDrawPending) return;
    view.frameDrawPending = false;
    if (view.frameInteractionMode == FrameInteractionMode::drawing) view.frameInteractionMode = FrameInteractionMode::none;
    view.requestRedraw();
}

void fitFrameToFrontWindow(OverlayView& view) {
    // Done before the search, so the armed draw is gone even when no window is found and the frame
    // stays as it is.
    cancelFrameDrawing(view);
    const auto windows = platform::WindowList::onScreenWindows();
    // The window the window system made the user's, whatever process it names (many X programs
    // name none); else the front window of the frontmost application. Never one of our own.
    const pid_t self = ::getpid();
    auto window = std::find_if(windows.begin(), windows.end(), [&](const platform::WindowInfo& w) {
        // A window that names no process also passes, because an empty optional differs from any
        // process number.
        return w.isActive && w.ownerProcessIdentifier != self;
    });
    if (window == windows.end()) {
        const auto app = platform::Workspace::shared().frontmostApplication();
        if (!app) return;
        const std::string own = platform::Bundle::main().identifier;
        const std::optional<std::string> ownIdentifier = own.empty() ? std::nullopt : std::optional(own);
        if (app->bundleIdentifier == ownIdentifier || app->processIdentifier == self) return;
        window = std::find_if(windows.begin(), windows.end(), [&](const platform::WindowInfo& w) {
            return w.ownerProcessIdentifier && *w.ownerProcessIdentifier == app->processIdentifier;
        });
    }
    // Without a window or its bounds the stored frame is left untouched.
    if (window == windows.end() || !window->bounds) return;
    const auto& b = *window->bounds;
    // Reads one entry of the bounds; a missing one takes the fallback, so empty bounds give a 400
    // x 300 frame at (0, 0).
    const auto value = [&b](const char* key, double fallback) {
        const auto it = b.find(key);
        return it == b.end() ? fallback : it->second;
    };
    auto& store = view.settings();
    store.setFrameBoundsOrigin({value("X", 0), value("Y", 0)});
    // A window smaller than the minimum gets a frame that extends past its right or bottom edge,
    // since the origin stays at its top left corner.
    store.setFrameBoundsSize({std::max(value("Width", 400), kMinimumFrameSide), std::max(value("Height", 300), kMinimumFrameSide)});
    // Saved at once, as no release follows that would do it.
    store.savePersistedSettings();
    view.requestRedraw();
}

}  // namespace nw
