#pragma once
// Views: rectangles in a window that draw themselves and handle events. A QWidget stands
// underneath each view; program code works only in the platform's terms.
//
// Coordinates: a view's frame is in its superview's coordinates, its bounds in its own. A view
// that is not flipped has its origin at the bottom left with y up; a flipped view has it at the
// top left with y down. A window's base coordinates have their origin at the bottom left of its
// content area.
//
// Drawing: setNeedsDisplay / setNeedsDisplayInRect collect a dirty rectangle; the next draw
// pass (one per turn of the event loop, however many requests came) calls draw(dirtyRect) once
// with their union, inside a GraphicsContext in the view's coordinates. Before draw the view
// fills its background colour (rounded by the corner radius).
//
// Layout: a size change marks the view for layout, and setFrame lays the view out at once (so
// its subviews are in place when setFrame returns); otherwise layout runs before drawing.
//
// Fitting size: a view whose wanted size changed calls invalidateFittingSize(); the call marks
// every view up to the top for layout and tells each handler on the way (a window controller
// fitting its window, a panel reporting its ideal height).
//
// Effects: alpha below 1, saturation below 1 and rounded clipping of subviews render the view
// and its subviews into a cached image that is composited with the effect; a change inside
// re-renders only its own region.
//
// Ownership: views are held by shared_ptr; a superview holds its subviews and a window its
// content view. A view going away while one of its events is being dispatched leaves its
// widget to be deleted on a later turn of the event loop.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/UIEvent.h"

class QPaintEvent;

namespace nw::platform {

class Window;
class GraphicsContext;
namespace detail {
class ViewWidget;
}

/// Posted on NotificationCenter::shared() with the view (as `const View*`) as its object after
/// a view's frame changed, when the view posts frame changes.
inline constexpr const char* kViewFrameDidChangeNotification = "NSViewFrameDidChangeNotification";

class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(const Rect& frame = Rect::zero());
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // ---- Geometry -------------------------------------------------------------------------
  Rect frame() const { return frame_; }
  /// Moves and resizes; a size change re-places the subviews of an unflipped view (they keep
  /// their distance from the bottom) and marks the view for layout.
  void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin);
  /// Override to react to size changes; call the base.
  virtual void setFrameSize(Size size);
  /// Origin (0, 0) and the frame's size.
  Rect bounds() const { return Rect{Point{}, frame_.size}; }
  /// Whether y grows downwards from the top left; subclasses may answer themselves, others
  /// take what setFlipped set (false by default).
  virtual bool isFlipped() const { return flipped_; }
  void setFlipped(bool flipped);
  /// The rect aligned to device pixels (edges to the nearest pixel).
  Rect backingAlignedRect(const Rect& rect) const;
  /// Whether frame changes are posted as kViewFrameDidChangeNotification (off by default).
  bool postsFrameChangedNotifications() const { return postsFrameChanges_; }
  void setPostsFrameChangedNotifications(bool posts) { postsFrameChanges_ = posts; }

  // ---- Hierarchy ------------------------------------------------------------------------
  void addSubview(std::shared_ptr<View> view);
  /// Adds above (in front of) or below `relativeTo` (all others when null).
  enum class Order { above, below };
  void addSubview(std::shared_ptr<View> view, Order order, const View* relativeTo);
  void removeFromSuperview();
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  View* superview() const { return superview_; }
  Window* window() const;
  bool isDescendantOf(const View* other) const;

  // ---- Display --------------------------------------------------------------------------
  void setNeedsDisplay(bool needs = true);
  void setNeedsDisplayInRect(const Rect& rect);
  bool needsDisplay() const { return !dirty_.isNull(); }
  /// The dirty rectangle collected since the last draw pass (null when clean).
  Rect dirtyRect() const { return dirty_; }
  /// Draws now when something is dirty (the views of a shown window); otherwise nothing.
  void displayIfNeeded();
  /// Override to draw; the current graphics context is set up in the view's coordinates.
  virtual void draw(const Rect& dirtyRect);

  // ---- Layout ---------------------------------------------------------------------------
  void setNeedsLayout(bool needs = true);
  bool needsLayout() const { return needsLayout_; }
  /// Runs layout() on this view and its subviews that need it, top down.
  void layoutSubtreeIfNeeded();
  /// Override to place subviews; the base does nothing.
  virtual void layout() {}
  /// Tells the view and its superviews, up to the top, that this view's wanted size changed:
  /// each is marked for layout and each fitting-size handler on the way is called (innermost
  /// first) with the view that changed.
  void invalidateFittingSize();
  void setFittingSizeHandler(std::function<void(View& changed)> handler) { fittingHandler_ = std::move(handler); }

  // ---- Appearance -----------------------------------------------------------------------
  /// Every view here draws into its own backing store, so every view is layer-backed: the
  /// layer-like properties below (background, corner radius, clipping, border, content
  /// transform) always work. The flag is kept for code that asks.
  bool wantsLayer() const { return wantsLayer_; }
  void setWantsLayer(bool wants) { wantsLayer_ = wants; }
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;
  std::optional<Color> backgroundColor() const { return background_; }
  void setBackgroundColor(std::optional<Color> color);
  double cornerRadius() const { return cornerRadius_; }
  /// The same radius on every corner.
  void setCornerRadius(double radius);
  CornerRadii cornerRadii() const { return radii_; }
  /// A radius per corner (as seen on screen, whatever the flip).
  void setCornerRadii(const CornerRadii& radii);
  CornerCurve cornerCurve() const { return cornerCurve_; }
  void setCornerCurve(CornerCurve curve);
  /// The (rounded) shape of the bounds that background, border and clipping use.
  BezierPath boundsShape() const;
  /// 1 shows colours as drawn, 0 shows the view and its subviews in greys only.
  double saturation() const { return saturation_; }
  void setSaturation(double saturation);
  /// Clip the view's drawing and its subviews to its (rounded) bounds.
  bool clipsToBounds() const { return clips_; }
  void setClipsToBounds(bool clips);
  void setBorder(std::optional<Color> color, double width);
  /// A translation of the view's content (drawing and subviews), as a layer's sublayer transform.
  AffineTransform contentTransform() const { return contentTransform_; }
  void setContentTransform(const AffineTransform& t);
  void setToolTip(const std::string& text);

  // ---- Conversion -----------------------------------------------------------------------
  /// To or from another view of the same window; a null view means the window's base
  /// coordinates (for a view outside any window: the coordinates of its topmost ancestor's
  /// superview).
  Point convertPointToView(Point p, const View* view) const;
  Point convertPointFromView(Point p, const View* view) const;
  Rect convertRectToView(const Rect& r, const View* view) const;
  Rect convertRectFromView(const Rect& r, const View* view) const;
  /// Through the window to screen coordinates (bottom-left origin); unchanged window-base
  /// coordinates when the view has no window.
  Point convertPointToScreen(Point p) const;
  Point convertPointFromScreen(Point p) const;
  Rect convertRectToScreen(const Rect& r) const;

  // ---- Events ---------------------------------------------------------------------------
  /// The deepest visible view under `point` (in the superview's coordinates), or null.
  virtual View* hitTest(Point pointInSuperview);
  virtual void mouseDown(UIEvent& event);
  virtual void mouseDragged(UIEvent& event);
  virtual void mouseUp(UIEvent& event);
  virtual void mouseMoved(UIEvent& event);
  virtual void mouseEntered(UIEvent& event);
  virtual void mouseExited(UIEvent& event);
  virtual void rightMouseDown(UIEvent& event);
  virtual void rightMouseUp(UIEvent& event);
  virtual void scrollWheel(UIEvent& event);
  virtual void keyDown(UIEvent& event);
  virtual void keyUp(UIEvent& event);
  virtual void flagsChanged(UIEvent& event);
  virtual bool acceptsFirstResponder() const { return false; }
  /// Whether, as its window's first responder, the view takes every key typed before the window's
  /// own commands (Ctrl+W): a shortcut recorder while it records.
  virtual bool takesCommandKeys() const { return false; }
  /// Asked when the view is about to become its window's first responder; false refuses.
  virtual bool becomeFirstResponder() { return true; }
  /// Asked when the view is about to stop being first responder; false keeps it (a field ends
  /// its editing here).
  virtual bool resignFirstResponder() { return true; }
  /// How far the area that takes clicks reaches beyond the bounds (a small glyph with a larger
  /// target). Only points inside the superview's own hit area reach the view.
  EdgeInsets hitAreaOutsets() const { return hitOutsets_; }
  void setHitAreaOutsets(const EdgeInsets& outsets) { hitOutsets_ = outsets; }
  /// Whether `pointInOwnCoordinates` lies in the area that takes clicks.
  bool isInHitArea(Point pointInOwnCoordinates) const;
  /// A click here makes a panel that becomes key only if needed the key window.
  virtual bool needsPanelToBecomeKey() const { return false; }
  /// Whether a press here moves a window that is movable by its background (then the press
  /// still reaches the view, but the drag moves the window). Views that handle drags answer false.
  virtual bool mouseDownCanMoveWindow() const { return true; }

  // ---- Tracking areas -------------------------------------------------------------------
  void addTrackingArea(std::shared_ptr<TrackingArea> area);
  void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
  const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
  /// Called when the view's geometry or window changed; override to rebuild areas.
  virtual void updateTrackingAreas() {}

  // ---- Hooks ----------------------------------------------------------------------------
  /// Every view of a subtree that goes into a window, leaves one or changes windows hears both,
  /// the view on top first, not only the view that was added or removed.
  virtual void viewWillMoveToWindow(Window* /*window*/) {}
  virtual void viewDidMoveToWindow() {}
  /// Tells the view and every view below it (as they are when each hears it).
  void sendWillMoveToWindow(Window* window);
  void sendDidMoveToWindow();
  virtual void viewDidMoveToSuperview() {}
  /// The light or dark appearance changed; every view of every window hears it before the
  /// windows redraw. Views that copied resolved colours into Qt widgets apply them again here.
  virtual void viewDidChangeEffectiveAppearance() {}

  // ---- Qt -------------------------------------------------------------------------------
  /// The widget underneath: controls built on Qt widgets use it as their parent.
  QWidget* widget() const;
  /// Puts a Qt widget (a control) into this view, filling its bounds and following its size. The
  /// view owns it; Qt delivers input to it directly. Null removes (and deletes) the hosted widget.
  void hostQtWidget(QWidget* hosted);
  QWidget* hostedQtWidget() const;
  /// Renders the view and its subviews into an image (scale: device pixels per point).
  QImage grabImage(double scale = 1.0);

  /// Dispatch helpers used by windows: the default handlers pass the event to the superview.
  bool lastEventWasHandled() const { return handled_; }
  void markEventHandled(bool handled) { handled_ = handled; }

 protected:
  /// Moves the keyboard on to the next (or previous) control of the window that Tab reaches: a
  /// control that takes keys itself passes Tab on with it.
  void passKeyboardFocus(bool forward);
  /// A subview was hidden or shown (containers that leave hidden views out re-measure).
  virtual void subviewDidChangeHidden(View& /*subview*/) {}
  /// Whether hiding the view hides its widget, which has the window system repaint all the widget
  /// covered. A view over its whole host that draws a little of it (a shape layer) keeps its widget,
  /// draws nothing while hidden and asks for the repaint of what it showed (hiddenStateChanged).
  virtual bool hidesItsWidget() const { return true; }
  virtual void hiddenStateChanged() {}

 private:
  friend class Window;
  friend class detail::ViewWidget;
  void placeInSuperview();
  void placeSubviews();
  void attach(std::shared_ptr<View> view, int index);
  void setWindowRecursively(Window* window);
  void paint(QPaintEvent* event);
  void updateEffect();
  // Own coordinates <-> y-down widget coordinates.
  Point toWidget(Point p) const;
  Point fromWidget(Point p) const;
  Point toSuperviewSpace(Point p) const;    // own -> superview's own coordinates
  Point fromSuperviewSpace(Point p) const;  // superview's own -> own
  Point toBase(Point p) const;              // own -> window base
  Point fromBase(Point p) const;
  void passToSuperview(void (View::*handler)(UIEvent&), UIEvent& event);

  detail::ViewWidget* widget_;
  QPointer<QWidget> hosted_;
  Rect frame_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
  Rect dirty_ = Rect::null();
  bool needsLayout_ = true;
  double alpha_ = 1.0;
  bool hidden_ = false;
  std::optional<Color> background_;
  double cornerRadius_ = 0;
  CornerRadii radii_;
  CornerCurve cornerCurve_ = CornerCurve::circular;
  double saturation_ = 1.0;
  bool flipped_ = false;
  EdgeInsets hitOutsets_;
  std::function<void(View&)> fittingHandler_;
  bool clips_ = false;
  std::optional<Color> borderColor_;
  double borderWidth_ = 0;
  AffineTransform contentTransform_;
  bool handled_ = true;
  bool postsFrameChanges_ = false;
  bool wantsLayer_ = true;
  int frameChangeBatch_ = 0;
  bool frameChangedInBatch_ = false;
  void frameDidChange();
};

}  // namespace nw::platform
