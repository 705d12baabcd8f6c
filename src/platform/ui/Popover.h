#pragma once
// Popovers: a small window of content shown next to a rectangle of a view, closed by the
// program or, depending on the behaviour, by the user's clicks elsewhere, and torn off into a
// window of its own when the user drags it away and its delegate allows that.
//
// Behaviours: applicationDefined closes only when the program says; transient also closes on a
// click outside the popover, on Escape and when the application deactivates; semitransient
// also closes on a click in the window of the view it was shown from and on Escape.
//
// Detaching: dragging the popover by its background, or detach(), asks the delegate
// (popoverShouldDetach). A window from detachableWindowForPopover takes the popover's place
// (placed at the popover's top left and ordered front) and the popover goes away; without one
// the popover's own window stays as the detached window and no longer closes by itself. Torn off
// by a drag, the delegate's window follows the rest of the drag and the popover goes at the
// release (it holds the window system's grab of the pointer until then).

#include <functional>
#include <memory>

#include "platform/Geometry.h"

namespace nw::platform {

class View;
class Window;
class ViewController;
class Popover;

enum class PopoverBehavior { applicationDefined = 0, transient = 1, semitransient = 2 };
/// Rectangle edges in the platform's numbering, in the positioning view's coordinates.
/// A transient popover becomes the key window when shown, so that Escape reaches it.
enum class RectEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };

class PopoverDelegate {
 public:
  virtual ~PopoverDelegate() = default;
  virtual void popoverWillShow(Popover&) {}
  virtual void popoverDidShow(Popover&) {}
  /// Asked before a close the popover decides on (behaviour, performClose); false keeps it open.
  virtual bool popoverShouldClose(Popover&) { return true; }
  virtual void popoverWillClose(Popover&) {}
  virtual void popoverDidClose(Popover&) {}
  virtual bool popoverShouldDetach(Popover&) { return false; }
  virtual void popoverDidDetach(Popover&) {}
  virtual std::shared_ptr<Window> detachableWindowForPopover(Popover&) { return nullptr; }
};

class Popover {
 public:
  Popover();
  ~Popover();
  Popover(const Popover&) = delete;
  Popover& operator=(const Popover&) = delete;

  void setContentViewController(std::shared_ptr<ViewController> controller);
  ViewController* contentViewController() const { return controller_.get(); }
  /// The content's size; zero takes the content view's own size when shown.
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  PopoverBehavior behavior() const { return behavior_; }
  void setBehavior(PopoverBehavior b) { behavior_ = b; }
  /// Kept for callers; popovers here appear and disappear at once.
  bool animates() const { return animates_; }
  void setAnimates(bool a) { animates_ = a; }
  void setDelegate(PopoverDelegate* d) { delegate_ = d; }
  PopoverDelegate* delegate() const { return delegate_; }

  /// Shows the popover at `edge` of `rect` (in `view`'s coordinates); on the opposite edge when
  /// it does not fit on the screen there. Showing again moves a shown popover.
  void show(const Rect& rect, const View& view, RectEdge edge);
  /// Closes at once (the delegate hears will/did close, it is not asked).
  void close();
  /// Closes when the delegate agrees.
  void performClose();
  bool isShown() const { return shown_; }
  bool isDetached() const { return detached_; }
  /// Tears the popover off as a drag away from its place would; false when it was not shown
  /// or the delegate refused.
  bool detach();

  /// The popover's own window (null before the first show).
  Window* window() const;
  /// The window the popover was torn off into (the delegate's or its own), while detached.
  std::shared_ptr<Window> detachedWindow() const { return detachedWindow_; }
  /// The screen rect the popover was placed against, and the edge it used.
  Rect positioningRectOnScreen() const { return anchor_; }
  RectEdge shownEdge() const { return shownEdge_; }

  struct Impl;

 private:
  void closeBecause(bool ask);
  void installWatchers();
  void removeWatchers();
  void userMoved();

  std::shared_ptr<ViewController> controller_;
  Size contentSize_;
  PopoverBehavior behavior_ = PopoverBehavior::applicationDefined;
  bool animates_ = true;
  PopoverDelegate* delegate_ = nullptr;
  bool shown_ = false;
  bool detached_ = false;
  Rect anchor_;
  RectEdge shownEdge_ = RectEdge::minY;
  Rect placedFrame_;  // where show() put the window (on screen), for snapping back
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<Window> detachedWindow_;
};

}  // namespace nw::platform
