/*
 * Turns a view's mouse events into drags, taps, long presses and hovers. The mouse handlers
 * convert each event to the view's coordinates and pass it through feed() to the attached
 * gestures, which run their callbacks from there; the long press fires from a timer instead.
 * Press-based gestures note the press point on down, and without one a later move or release does
 * nothing. The gestures do not know of each other: feed() settles conflicts by failing the taps
 * once a long press or a drag has taken the press.
 */
#include "platform/ui/Gestures.h"

#include <cmath>

#include "platform/Timer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

// ---- DragGesture ---------------------------------------------------------------------------------

DragValue DragGesture::valueAt(const GestureEvent& e) const {
  DragValue v;
  v.startLocation = start_.value_or(e.location);
  v.location = e.location;
  v.translation = Size{e.location.x - v.startLocation.x, e.location.y - v.startLocation.y};
  v.modifierFlags = e.modifierFlags;
  v.timestamp = e.timestamp;
  return v;
}

void DragGesture::handle(const GestureEvent& e) {
  if (!isEnabled()) return;
  switch (e.kind) {
    case GestureEvent::Kind::down:
      start_ = e.location;
      active_ = false;
      if (minimumDistance_ <= 0) {
        active_ = true;
        if (changed_) changed_(valueAt(e));
      }
      break;
    case GestureEvent::Kind::dragged:
      if (!start_) break;
      // Once active, the drag stays so even if the pointer comes back near the press. The
      // translation counts from the press, not from where the threshold was crossed: with a
      // minimum of 10, a press at (0, 0) moved to (6, 8) covers exactly 10, starts the drag and
      // reports (6, 8).
      if (!active_ && distance(e.location, *start_) >= minimumDistance_) active_ = true;
      if (active_ && changed_) changed_(valueAt(e));
      break;
    case GestureEvent::Kind::up:
      // ended_ must run before start_ is cleared, since valueAt() measures from it. A press that
      // never became a drag ends silently, and so does a cancelled one, even when changes were
      // already reported.
      if (start_ && active_ && ended_) ended_(valueAt(e));
      start_.reset();
      active_ = false;
      break;
    case GestureEvent::Kind::cancelled:
      start_.reset();
      active_ = false;
      break;
    default:
      break;
  }
}

// ---- TapGesture ----------------------------------------------------------------------------------

void TapGesture::handle(const GestureEvent& e) {
  if (!isEnabled()) return;
  switch (e.kind) {
    case GestureEvent::Kind::down:
      start_ = e.location;
      failed_ = false;
      break;
    case GestureEvent::Kind::dragged:
      // Failure sticks until the next press: leaving the slop and coming back does not make a tap
      // again.
      if (start_ && distance(e.location, *start_) > kTapSlop) failed_ = true;
      break;
    case GestureEvent::Kind::up:
      // A double tap (count 2) fires on clicks 2 and 4 but not on 3, while a single tap fires on
      // each click. A view with both therefore runs the single action on the first click and both
      // actions on the second.
      if (start_ && !failed_ && distance(e.location, *start_) <= kTapSlop && e.clickCount >= count_ &&
          (count_ <= 1 || e.clickCount % count_ == 0) && action_)
        action_(e);
      start_.reset();
      break;
    case GestureEvent::Kind::cancelled:
      start_.reset();
      break;
    default:
      break;
  }
}

// ---- LongPressGesture ------------------------------------------------------------------------------

LongPressGesture::~LongPressGesture() { stop(); }

// Called on a new press, on release, on too much movement and from the destructor. The timer's
// closure holds a bare this, so the timer must not fire after the gesture is gone.
void LongPressGesture::stop() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void LongPressGesture::handle(const GestureEvent& e) {
  if (!isEnabled()) return;
  switch (e.kind) {
    case GestureEvent::Kind::down:
      stop();
      // Cleared on the next press rather than on release, because GestureView::feed() reads
      // hasFired() at the up event to fail the taps.
      fired_ = false;
      start_ = e.location;
      timer_ = Timer::scheduled(duration_, false, [this](Timer&) {
        timer_.reset();
        if (!start_) return;
        fired_ = true;
        if (action_) action_();
      });
      break;
    case GestureEvent::Kind::dragged:
      if (start_ && !fired_ && distance(e.location, *start_) > distance_) {
        start_.reset();
        stop();
      }
      break;
    case GestureEvent::Kind::up:
    case GestureEvent::Kind::cancelled:
      start_.reset();
      stop();
      break;
    default:
      break;
  }
}

// ---- HoverGesture --------------------------------------------------------------------------------

void HoverGesture::handle(const GestureEvent& e) {
  if (!isEnabled()) return;
  bool next = hovering_;
  if (e.kind == GestureEvent::Kind::entered) next = true;
  if (e.kind == GestureEvent::Kind::exited) next = false;
  if (next == hovering_) return;
  hovering_ = next;
  if (onHover_) onHover_(next);
}

// ---- GestureView -----------------------------------------------------------------------------------

GestureView::GestureView(const Rect& frame, bool flipped) : View(frame), flipped_(flipped) {}

DragGesture& GestureView::addDrag(double minimumDistance) {
  auto g = std::make_shared<DragGesture>(minimumDistance);
  gestures_.push_back(g);
  return *g;
}

TapGesture& GestureView::addTap(int count, std::function<void(const GestureEvent&)> action) {
  auto g = std::make_shared<TapGesture>(count, std::move(action));
  gestures_.push_back(g);
  return *g;
}

LongPressGesture& GestureView::addLongPress(double minimumDuration, double maximumDistance,
                                            std::function<void()> action) {
  auto g = std::make_shared<LongPressGesture>(minimumDuration, maximumDistance, std::move(action));
  gestures_.push_back(g);
  return *g;
}

HoverGesture& GestureView::addHover(std::function<void(bool)> onHover) {
  auto g = std::make_shared<HoverGesture>(std::move(onHover));
  gestures_.push_back(g);
  updateTrackingAreas();
  return *g;
}

void GestureView::addGesture(std::shared_ptr<Gesture> gesture) {
  if (gesture) gestures_.push_back(std::move(gesture));
  updateTrackingAreas();
}

void GestureView::removeAllGestures() { gestures_.clear(); }

bool GestureView::mouseDownCanMoveWindow() const {
  if (dragsWindow_) return false;  // the view moves the window itself
  if (movesWindow_) return *movesWindow_;
  for (const auto& g : gestures_)
    if (dynamic_cast<const DragGesture*>(g.get())) return false;
  return true;
}

GestureEvent GestureView::toGesture(GestureEvent::Kind kind, const UIEvent& event) const {
  GestureEvent g;
  g.kind = kind;
  g.location = convertPointFromView(event.locationInWindow, nullptr);
  g.modifierFlags = event.modifierFlags;
  g.clickCount = event.clickCount;
  g.timestamp = event.timestamp;
  return g;
}

// Taps decide on the up event, so a fired long press must fail them before the up is handed out.
// Drags are asked after handle(), since the event itself may start one; by the end of the up event
// they are inactive again, which is why they fail the taps while still dragging.
void GestureView::feed(const GestureEvent& event) {
  auto gestures = gestures_;  // handlers may change the gestures
  auto failTaps = [&] {
    for (auto& g : gestures)
      if (auto* tap = dynamic_cast<TapGesture*>(g.get())) tap->fail();
  };
  // A long press that fired takes the press from the taps.
  if (event.kind == GestureEvent::Kind::up)
    for (auto& g : gestures)
      if (auto* press = dynamic_cast<LongPressGesture*>(g.get()); press && press->hasFired()) failTaps();
  bool dragActive = false;
  for (auto& g : gestures) {
    g->handle(event);
    if (auto* drag = dynamic_cast<DragGesture*>(g.get()); drag && drag->isActive() && drag->minimumDistance() > 0)
      dragActive = true;
  }
  // So does a drag that has started (a drag from distance 0 does not: it is active from the
  // press on, and a release in place is still a tap).
  if (dragActive && event.kind == GestureEvent::Kind::dragged) failTaps();
}

void GestureView::mouseDown(UIEvent& event) {
  windowDragStart_.reset();
  if (dragsWindow_ && window()) {
    windowDragStart_ = window()->convertPointToScreen(event.locationInWindow);
    windowOriginStart_ = window()->frame().origin;
  }
  feed(toGesture(GestureEvent::Kind::down, event));
}

void GestureView::mouseDragged(UIEvent& event) {
  feed(toGesture(GestureEvent::Kind::dragged, event));
  // Tested after feed(), because a gesture's handler may have taken the view out of its window.
  if (windowDragStart_ && window()) {
    // The event's window location moves with the window; its screen point does not.
    Point now = window()->convertPointToScreen(event.locationInWindow);
    // Worked out from the press each time, so no error builds up between events: pressed at screen
    // (500, 300) with the window at (100, 200), a pointer now at (520, 290) puts the window at
    // (120, 190).
    window()->setFrameOrigin(windowOriginStart_ + (now - *windowDragStart_));
  }
}

void GestureView::mouseUp(UIEvent& event) {
  windowDragStart_.reset();
  feed(toGesture(GestureEvent::Kind::up, event));
}
void GestureView::mouseEntered(UIEvent& event) { feed(toGesture(GestureEvent::Kind::entered, event)); }
void GestureView::mouseExited(UIEvent& event) { feed(toGesture(GestureEvent::Kind::exited, event)); }

void GestureView::rightMouseDown(UIEvent& event) {
  if (contextMenu_) {
    Menu::popUpContextMenu(*contextMenu_, event, *this);
    return;
  }
  View::rightMouseDown(event);
}

// An existing area is kept while hover is still wanted, so calling this again, as each added hover
// or change of window does, adds no second one.
void GestureView::updateTrackingAreas() {
  bool hovers = false;
  for (const auto& g : gestures_)
    if (dynamic_cast<const HoverGesture*>(g.get())) hovers = true;
  if (area_ && !hovers) {
    removeTrackingArea(area_);
    area_.reset();
  }
  if (hovers && !area_) {
    area_ = std::make_shared<TrackingArea>(bounds(),
                                           TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways |
                                               TrackingOption::inVisibleRect,
                                           this);
    addTrackingArea(area_);
  }
}

}  // namespace nw::platform
