#pragma once
// Gestures for declarative views: hover, tap and drag recognisers fed with pointer events in a
// view's own coordinates, and GestureView, a view that feeds the gestures attached to it.
//
// The recognisers are plain objects: a test (or a view model's test) drives them with
// GestureEvents, no window needed. GestureView is flipped by default (origin top left, y down),
// the coordinates declarative layouts use.
//
// A drag starts once the pointer has moved minimumDistance from the press (0: on the press
// itself); its value carries the start, the current location, the translation and the modifier
// flags. A tap is a release within kTapSlop of the press with enough clicks, and not after a
// drag (with a minimum distance) or a long press of the same view started.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/View.h"

namespace nw::platform {

class Menu;
class Timer;

struct GestureEvent {
  enum class Kind { down, dragged, up, entered, exited, cancelled };
  Kind kind = Kind::down;
  Point location;  // in the view's coordinates
  ModifierFlags modifierFlags = 0;
  int clickCount = 1;
  double timestamp = 0;
};

struct DragValue {
  Point startLocation;
  Point location;
  Size translation;
  ModifierFlags modifierFlags = 0;
  double timestamp = 0;
};

class Gesture {
 public:
  virtual ~Gesture() = default;
  /// Feeds an event; true when the gesture is active (a drag under way).
  virtual void handle(const GestureEvent& event) = 0;
  virtual bool isActive() const { return false; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }

 private:
  bool enabled_ = true;
};

class DragGesture final : public Gesture {
 public:
  explicit DragGesture(double minimumDistance = 10) : minimumDistance_(minimumDistance) {}
  DragGesture& onChanged(std::function<void(const DragValue&)> h) {
    changed_ = std::move(h);
    return *this;
  }
  DragGesture& onEnded(std::function<void(const DragValue&)> h) {
    ended_ = std::move(h);
    return *this;
  }
  double minimumDistance() const { return minimumDistance_; }
  void handle(const GestureEvent& event) override;
  bool isActive() const override { return active_; }

 private:
  DragValue valueAt(const GestureEvent& e) const;
  double minimumDistance_;
  std::function<void(const DragValue&)> changed_;
  std::function<void(const DragValue&)> ended_;
  std::optional<Point> start_;
  bool active_ = false;
};

class TapGesture final : public Gesture {
 public:
  static constexpr double kTapSlop = 8.0;
  explicit TapGesture(int count = 1, std::function<void(const GestureEvent&)> action = {})
      : count_(count), action_(std::move(action)) {}
  void handle(const GestureEvent& event) override;
  /// Set by the owner when another gesture (a drag) took the press.
  void fail() { failed_ = true; }

 private:
  int count_;
  std::function<void(const GestureEvent&)> action_;
  std::optional<Point> start_;
  bool failed_ = false;
};

/// A press held for minimumDuration (on the platform clock) without moving more than
/// maximumDistance; fires once, while the press still lasts. In a GestureView a fired long press
/// takes the press from the taps.
class LongPressGesture final : public Gesture {
 public:
  LongPressGesture(double minimumDuration, double maximumDistance, std::function<void()> action)
      : duration_(minimumDuration), distance_(maximumDistance), action_(std::move(action)) {}
  ~LongPressGesture() override;
  void handle(const GestureEvent& event) override;
  bool hasFired() const { return fired_; }

 private:
  void stop();
  double duration_;
  double distance_;
  std::function<void()> action_;
  std::optional<Point> start_;
  std::shared_ptr<Timer> timer_;
  bool fired_ = false;
};

class HoverGesture final : public Gesture {
 public:
  explicit HoverGesture(std::function<void(bool)> onHover) : onHover_(std::move(onHover)) {}
  void handle(const GestureEvent& event) override;
  bool isHovering() const { return hovering_; }

 private:
  std::function<void(bool)> onHover_;
  bool hovering_ = false;
};

/// A view that feeds its gestures from its mouse events; hover comes from a tracking area over
/// its bounds. A press on it never moves a window movable by its background when it has a drag.
class GestureView : public View {
 public:
  explicit GestureView(const Rect& frame = Rect::zero(), bool flipped = true);

  DragGesture& addDrag(double minimumDistance = 10);
  TapGesture& addTap(int count, std::function<void(const GestureEvent&)> action);
  LongPressGesture& addLongPress(double minimumDuration, double maximumDistance, std::function<void()> action);
  HoverGesture& addHover(std::function<void(bool)> onHover);
  void addGesture(std::shared_ptr<Gesture> gesture);
  void removeAllGestures();
  /// A menu shown on a right-click (none: the click goes on to the superview).
  void setContextMenu(std::shared_ptr<Menu> menu) { contextMenu_ = std::move(menu); }
  /// Whether a press here may move the window (default: only when the view has no drag).
  void setMovesWindow(std::optional<bool> v) { movesWindow_ = v; }
  /// A window-drag gesture: a drag that starts here (or in a subview that leaves the press to
  /// its superview) moves the window, along with the view's own gestures.
  void setDragsWindow(bool drags) { dragsWindow_ = drags; }
  bool dragsWindow() const { return dragsWindow_; }

  bool isFlipped() const override { return flipped_; }
  bool mouseDownCanMoveWindow() const override;
  void mouseDown(UIEvent& event) override;
  void mouseDragged(UIEvent& event) override;
  void mouseUp(UIEvent& event) override;
  void mouseEntered(UIEvent& event) override;
  void mouseExited(UIEvent& event) override;
  void rightMouseDown(UIEvent& event) override;
  void updateTrackingAreas() override;
  void viewDidMoveToWindow() override { updateTrackingAreas(); }

  /// Feeds every gesture (what the mouse handlers do); for tests without a window.
  void feed(const GestureEvent& event);

 private:
  GestureEvent toGesture(GestureEvent::Kind kind, const UIEvent& event) const;
  std::vector<std::shared_ptr<Gesture>> gestures_;
  std::shared_ptr<TrackingArea> area_;
  std::shared_ptr<Menu> contextMenu_;
  std::optional<bool> movesWindow_;
  bool dragsWindow_ = false;
  std::optional<Point> windowDragStart_;  // screen point of the press
  Point windowOriginStart_;
  bool flipped_;
};

}  // namespace nw::platform
