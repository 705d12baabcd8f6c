/*
 * Steers strokes towards one fixed point by rewriting the pen's events as they pass through. A
 * hover creates the anchor and, once that is placed, the cursor; the mouse methods then read the
 * anchor's state to decide whether the pen moves the point or draws. A press that places or picks
 * up the point becomes MouseMoved, while a stroke's drags keep their type and get a new location.
 * The drawing works only from the state the other methods leave in these two points.
 */
#include "overlay/OneLockRuler.h"

#include <cmath>
#include <numbers>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/VanishingPointRules.h"
#include "platform/UserDefaults.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::EventType;
using platform::Point;
using State = RulerPoint::State;

namespace {

constexpr const char* kOneLockStoreKey = "oneLockRulerPoint";
// Length of the fan's rays (points).
constexpr double kRayLength = 10000;

}  // namespace

// Only the live points go: the stored one stays until a save without an anchor removes its key.
void OneLockRuler::clear() {
    anchor = nullptr;
    cursor = nullptr;
}

// The settings receive what is decoded from the store rather than the live anchor, so they match
// the stored data. Without an anchor the key is removed first, the read then finds nothing, and
// the settings get null.
void OneLockRuler::save(OverlayView& view) const {
    auto& settings = view.settings();
    auto& defaults = settings.defaults();
    if (anchor)
        defaults.set(kOneLockStoreKey, archiveSetting(anchor));
    else
        defaults.removeObjectForKey(kOneLockStoreKey);
    const auto data = defaults.dataForKey(kOneLockStoreKey);
    settings.setOneLockRulerPoint(data ? unarchiveRulerPoint(*data) : nullptr);
}

void OneLockRuler::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::OneLockedRulers;
    const Point v = guides::screenToView(view, screenPoint);
    if (!anchor) {
        anchor = guides::makeRulerPoint(v, State::Initialising);
    } else {
        switch (anchor->state) {
        case State::Initialising:
        case State::RepositionHover: anchor->position = v; break;
        case State::Locked:
        case State::Detected:
            // The first hover after the point is placed only creates the cursor; from the second
            // on, the pointer is tested against the fixed point. During a stroke the cursor is in
            // DrawingStart, and a hover leaves both points alone.
            if (!cursor) {
                cursor = guides::makeRulerPoint(v, State::RepositionHover);
            } else if (cursor->state == State::RepositionHover) {
                guides::setState(anchor, guides::grabSquaresOverlap(v, anchor->position) ? State::Detected : State::Locked);
                cursor->position = v;
            }
            break;
        default: break;
        }
    }
    view.requestToolRedraw();
}

// These are the two states in which mouseDown places the point without a hit test, so the two
// conditions have to stay the same.
bool OneLockRuler::awaitsAnyPress() const {
    return guides::hasState(anchor, State::Initialising, State::RepositionHover);
}

void OneLockRuler::mouseDown(OverlayView& view, Event& event) {
    if (anchor) {
        const Point p = guides::viewLocation(view, event);
        if (anchor->state == State::Initialising || anchor->state == State::RepositionHover) {
            // The state is left as it is here; it is the release that locks the point.
            anchor->position = p;
            event.setType(EventType::MouseMoved);
        } else if (guides::inGrabSquare(p, anchor->position)) {
            // Without a cursor, draw shows no line while the point is carried. A hover after the
            // point is locked again makes a new one.
            cursor = nullptr;
            guides::setState(anchor, State::RepositionDrag);
            event.setType(EventType::MouseMoved);
        } else if (anchor->state == State::Locked && cursor) {
            cursor->position = p;
        }
    }
    view.requestToolRedraw();
}

void OneLockRuler::mouseDragged(OverlayView& view, Event& event) {
    if (!anchor) return;
    const Point p = guides::viewLocation(view, event);
    if (anchor->state == State::RepositionHover || anchor->state == State::RepositionDrag) {
        anchor->position = p;
        view.requestToolRedraw();
        return;
    }
    // With no cursor, because no hover has come since the point was put down, the drag passes on
    // unchanged.
    if ((anchor->state != State::Locked && anchor->state != State::Detected) || !cursor) return;
    // The first drag, not the press, fixes the line. With the anchor at (100, 100) and the pen at
    // (100, 40), the difference is (0, 60) and the direction (0, 1). Later drags change neither
    // start nor direction.
    if (cursor->state == State::RepositionHover) {
        cursor->position = p;
        guides::setState(cursor, State::DrawingStart);
        const Point towards = anchor->position - p;
        // A first drag point on the fixed point gives no line: the stroke then stays unsnapped.
        cursor->direction = guides::length(towards) > 0 ? guides::unit(towards) : Point();
        guides::writeLocation(view, event, p);
    } else if (cursor->state == State::DrawingStart) {
        if (const auto q = guides::projectOntoRulerLine(p, *cursor))
            guides::writeLocation(view, event, guides::magnetBlend(*q, p, view.rulerMagnetValue));
    }
}

void OneLockRuler::mouseUp(OverlayView& view, Event& event, std::int64_t clickState) {
    if (anchor) {
        const Point p = guides::viewLocation(view, event);
        const Point loc = event.location();
        switch (anchor->state) {
        case State::Locked:
        case State::Detected:
            if (cursor) {
                if (cursor->state == State::DrawingStart) {
                    // Back to hovering, so that the next stroke's first drag works out a direction
                    // of its own.
                    guides::setState(cursor, State::RepositionHover);
                    cursor->position = p;
                }
                if (const auto q = guides::projectOntoRulerLine(p, *cursor)) {
                    event.setType(EventType::LeftMouseUp);
                    guides::writeLocation(view, event, guides::magnetBlend(*q, p, view.rulerMagnetValue));
                }
            }
            break;
        case State::RepositionDrag:
            if (const auto travel = guides::distanceFromPenDown(view, loc)) {
                // A short travel counts as a tap: the point then follows the pointer until the
                // next press. From kTapDistance on it was a real drag, and the point stays where
                // it was let go.
                guides::setState(anchor, *travel >= guides::kTapDistance ? State::Locked : State::RepositionHover);
                event.setType(EventType::MouseMoved);
                event.setLocation(loc);
                save(view);
            }
            break;
        case State::Initialising:
            guides::setState(anchor, State::Locked);
            event.setType(EventType::MouseMoved);
            break;
        case State::RepositionHover:
            // The second release of a double click leaves the point in the pointer's hold, where
            // the tap before it had put it.
            if (clickState != 2) {
                guides::setState(anchor, State::Locked);
                event.setType(EventType::MouseMoved);
                save(view);
            }
            break;
        default: break;
        }
    }
    view.requestToolRedraw();
}

void OneLockRuler::draw(OverlayView& view) const {
    auto* context = platform::GraphicsContext::current();
    if (!context || !anchor) return;
    view.fillIndicatorCircle(anchor);
    const Point a = anchor->position;
    if (!guides::isFinite(a)) return;
    if (cursor && guides::isFinite(cursor->position)) {
        const Point d = cursor->position - a;
        const double w = guides::activeScreenSize(view).width;
        platform::BezierPath line;
        // The offset is not normalised, so the line grows with the cursor's distance. At a screen
        // width of 1000 and an offset of (3, 4), it reaches 10000 points to each side of the
        // anchor; with the cursor on the anchor it has no length.
        line.moveTo(a - d * (2 * w));
        line.lineTo(a + d * (2 * w));
        // The fill colour is still the one fillIndicatorCircle set, so the line matches the
        // circle.
        context->setStrokeColor(context->fillColor());
        context->setLineWidth(0.5);
        context->strokePath(line);
    }
    if (anchor->state == State::RepositionHover || anchor->state == State::RepositionDrag) {
        const std::int64_t n = vanishing::rayCount(view);
        if (n <= 0) return;
        platform::BezierPath rays;
        for (std::int64_t i = 0; i < n; ++i) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
            rays.moveTo(a);
            // Sine gives x and cosine y, so ray 0 points along +y. Four rays go to (0, 1), (1, 0),
            // (0, -1) and (-1, 0).
            rays.lineTo(a + Point(std::sin(angle), std::cos(angle)) * kRayLength);
        }
        context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.5));
        context->setLineWidth(0.5);
        context->strokePath(rays);
    }
}

}  // namespace nw
