/*
 * Builds a view tree on Qt widgets: a View has its own ViewWidget, which sends input and paint
 * events back to it. Frames live in the superview's coordinates, y up unless that view is flipped,
 * and placeInSuperview() turns them into y-down widget geometry. attach() and
 * removeFromSuperview() keep the subview list, superview, window and widget parent in step and
 * call the move hooks around the change. Redraw requests gather in dirty_ until paint() consumes
 * them. Point conversions between views meet in the window's base coordinates.
 */
#include "platform/ui/View.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/NotificationCenter.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/ViewEffect.h"
#include "platform/ui/ViewWidget.h"
#include "platform/ui/Window.h"

namespace nw::platform {

// ---- ViewWidget ---------------------------------------------------------------------------

namespace detail {

// The widget can outlive its view, since the view's destructor detaches it and leaves the deletion
// to the event loop; hence the test of owner_ here and in event().
void ViewWidget::paintEvent(QPaintEvent* event) {
  if (owner_) owner_->paint(event);
}

void disposeWidgetLater(QWidget* widget) {
  if (!widget) return;
  // The widget (or a hosted control in it) may be in the middle of handling the event that
  // made its view go away: it is deleted on a later turn of the event loop. Until then it is
  // out of sight and its signals reach nobody (handlers of hosted controls point at the view).
  widget->blockSignals(true);
  // findChildren() searches recursively by default, so the inner parts of a hosted control are
  // silenced too.
  for (QObject* child : widget->findChildren<QObject*>()) child->blockSignals(true);
  widget->hide();
  // Without a parent the widget is no longer deleted together with the old parent widget, and
  // deleteLater() decides when it goes.
  widget->setParent(nullptr);
  widget->deleteLater();
}

bool ViewWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // Input the dispatch does not take falls through to QWidget::event(), Qt's default handling.
      if (owner_ && dispatchQtInput(*owner_, event)) {
        event->accept();
        return true;
      }
      break;
    case QEvent::FocusIn: {
      // Reached by Tab: the view takes the keys as first responder, as when clicked.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (owner_ && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
          owner_->acceptsFirstResponder())
        if (Window* w = owner_->window(); w && w->firstResponder() != owner_) w->makeFirstResponder(owner_);
      if (owner_) owner_->setNeedsDisplay();
      break;
    }
    case QEvent::FocusOut:
      if (owner_) owner_->setNeedsDisplay();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace detail

// ---- View -----------------------------------------------------------------------------------

View::View(const Rect& frame) : widget_(new detail::ViewWidget(this)), frame_(frame.standardized()) {
  widget_->resize(int(std::lround(frame_.size.width)), int(std::lround(frame_.size.height)));
}

View::~View() {
  // Subviews may still be held by others. They lose their pointer to this view, and their widgets
  // leave widget_, before it is disposed of; otherwise they would keep a dangling superview and
  // lose their widgets with it. The move hooks are not called on this path.
  for (auto& sub : subviews_) {
    sub->superview_ = nullptr;
    sub->widget_->setParent(nullptr);
    sub->setWindowRecursively(nullptr);
  }
  subviews_.clear();
  if (window_) window_->viewWillGoAway(this);
  widget_->detachOwner();
  detail::disposeWidgetLater(widget_);
}

QWidget* View::widget() const { return widget_; }

void View::hostQtWidget(QWidget* hosted) {
  if (hosted_ == hosted) return;
  detail::disposeWidgetLater(hosted_.data());
  hosted_ = hosted;
  // A hosted control counts towards the rounded clip in updateEffect(), so this runs after hosted_
  // has changed and before the return for null, which may have to drop the effect.
  updateEffect();
  if (!hosted_) return;
  hosted_->setParent(widget_);
  hosted_->setGeometry(0, 0, widget_->width(), widget_->height());
  hosted_->show();
  // Subviews stay in front of the hosted control.
  for (auto& s : subviews_) s->widget_->raise();
}

QWidget* View::hostedQtWidget() const { return hosted_; }

Window* View::window() const { return window_; }

bool View::isDescendantOf(const View* other) const {
  // The walk starts at the view itself, so a view is its own descendant; a null argument gives
  // false.
  for (const View* v = this; v; v = v->superview_)
    if (v == other) return true;
  return false;
}

// ---- Geometry --------------------------------------------------------------------------------

void View::setFrame(const Rect& frame) {
  Rect s = frame.standardized();
  bool moved = s.origin != frame_.origin;
  bool resized = s.size != frame_.size;
  ++frameChangeBatch_;  // one notification for the whole change
  frame_.origin = s.origin;
  if (resized) setFrameSize(s.size);
  else placeInSuperview();
  --frameChangeBatch_;
  if (resized) layoutSubtreeIfNeeded();  // subviews are in place when the frame is
  // Inside the batch setFrameSize() could only leave frameChangedInBatch_ behind. A frame that
  // both moves and resizes is thus reported once, after layout, when observers find the subviews
  // placed.
  if (moved || frameChangedInBatch_) frameDidChange();
}

void View::setFlipped(bool flipped) {
  if (flipped_ == flipped) return;
  flipped_ = flipped;
  // This view's flip decides where its subviews' widgets lie; its own widget depends on the
  // superview's flip and stays put.
  placeSubviews();
  updateEffect();
  setNeedsLayout();
  setNeedsDisplay();
}

void View::setFrameOrigin(Point origin) {
  if (origin == frame_.origin) return;
  frame_.origin = origin;
  placeInSuperview();
  frameDidChange();
}

void View::frameDidChange() {
  if (frameChangeBatch_ > 0) {
    frameChangedInBatch_ = true;
    return;
  }
  frameChangedInBatch_ = false;
  if (postsFrameChanges_) {
    NotificationCenter::shared().post(kViewFrameDidChangeNotification, static_cast<const void*>(this));
  }
}

void View::setFrameSize(Size size) {
  Size next(std::max(0.0, size.width), std::max(0.0, size.height));
  bool changed = next != frame_.size;
  frame_.size = next;
  placeInSuperview();
  if (hosted_) hosted_->setGeometry(0, 0, widget_->width(), widget_->height());
  // In an unflipped view subviews keep their distance from the bottom, so a new height moves their
  // widgets: with y 10 and height 20, growing from 100 to 120 takes the widget's y from 70 to 90.
  placeSubviews();
  if (changed) updateEffect();
  needsLayout_ = true;
  updateTrackingAreas();
  widget_->update();
  if (changed) frameDidChange();
}

void View::placeInSuperview() {
  // The widget rect in the parent's y-down space.
  double x = frame_.origin.x, y = frame_.origin.y;
  if (superview_) {
    Point offset{superview_->contentTransform_.tx, superview_->contentTransform_.ty};
    x += offset.x;
    y += offset.y;
    // Qt wants the top edge measured from the top. In an unflipped superview 200 high, a frame
    // with y 20 and height 50 under a content offset of 10 gives 200 - (30 + 50) = 120; in a
    // flipped one it stays 30.
    if (!superview_->isFlipped()) y = superview_->frame_.size.height - (y + frame_.size.height);
  } else if (window_) {
    y = 0;  // the content view fills its window
    x = 0;
  }
  widget_->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(frame_.size.width)),
                       int(std::lround(frame_.size.height)));
}

void View::placeSubviews() {
  for (auto& sub : subviews_) sub->placeInSuperview();
}

Rect View::backingAlignedRect(const Rect& rect) const {
  double scale = widget_->devicePixelRatioF();
  Rect s = rect.standardized();
  // The edges are rounded, not origin and size, so rects that share an edge still share it
  // afterwards. At scale 2, edges 0.3 and 10.2 become 0.5 and 10.0, a width of 9.5.
  double x0 = std::round(s.minX() * scale) / scale, y0 = std::round(s.minY() * scale) / scale;
  double x1 = std::round(s.maxX() * scale) / scale, y1 = std::round(s.maxY() * scale) / scale;
  return {x0, y0, x1 - x0, y1 - y0};
}

// ---- Hierarchy ---------------------------------------------------------------------------------

void View::addSubview(std::shared_ptr<View> view) { addSubview(std::move(view), Order::above, nullptr); }

void View::addSubview(std::shared_ptr<View> view, Order order, const View* relativeTo) {
  // Adding an ancestor would close a cycle of owning pointers and make the walks up the superviews
  // endless.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  // Removal comes before the index is computed, so a move within the same list counts without the
  // view: in A B C, putting A above B searches B C, finds index 1 and gives B A C. A relativeTo
  // that is not in the list leaves the view at the end, whatever the order.
  view->removeFromSuperview();
  int index = int(subviews_.size());
  if (relativeTo) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == relativeTo; });
    if (it != subviews_.end()) index = int(it - subviews_.begin()) + (order == Order::above ? 1 : 0);
  } else if (order == Order::below) {
    index = 0;
  }
  attach(std::move(view), index);
}

void View::sendWillMoveToWindow(Window* window) {
  // Holds the view while its hooks run, as they may drop the last other reference. Unlike
  // shared_from_this(), the lock gives null instead of throwing when no shared_ptr owns the view.
  auto keep = weak_from_this().lock();
  viewWillMoveToWindow(window);
  const auto below = subviews_;  // a hook may change the list
  for (const auto& s : below) s->sendWillMoveToWindow(window);
}

void View::sendDidMoveToWindow() {
  auto keep = weak_from_this().lock();
  viewDidMoveToWindow();
  const auto below = subviews_;
  for (const auto& s : below) s->sendDidMoveToWindow();
}

void View::attach(std::shared_ptr<View> view, int index) {
  View* raw = view.get();
  // The "will" hooks run while window_ still has its old value and the view is not yet in the
  // list.
  if (raw->window_ != window_) raw->sendWillMoveToWindow(window_);
  subviews_.insert(subviews_.begin() + index, std::move(view));
  raw->superview_ = this;
  raw->widget_->setParent(widget_);
  // Stacking: widgets later in the list are in front.
  for (auto& s : subviews_) s->widget_->raise();
  // QWidget::setParent() hides the widget, so this call is also what shows it again. A hidden view
  // that does not hide its widget is shown as well.
  raw->widget_->setHidden(raw->hidden_ && raw->hidesItsWidget());
  raw->placeInSuperview();
  // Read before setWindowRecursively() overwrites window_. The "did" hooks follow only when list,
  // superview and window agree.
  bool windowChanged = raw->window_ != window_;
  raw->setWindowRecursively(window_);
  raw->viewDidMoveToSuperview();
  if (windowChanged) raw->sendDidMoveToWindow();
  raw->updateTrackingAreas();
  updateEffect();
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // The parent's list may hold the last reference; without this one the erase below would destroy
  // the view in the middle of its own method.
  auto keep = shared_from_this();
  bool hadWindow = window_ != nullptr;
  if (hadWindow) sendWillMoveToWindow(nullptr);
  auto& list = parent->subviews_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& s) { return s.get() == this; }), list.end());
  superview_ = nullptr;
  widget_->setParent(nullptr);
  setWindowRecursively(nullptr);
  viewDidMoveToSuperview();
  if (hadWindow) sendDidMoveToWindow();
  parent->updateEffect();
  parent->setNeedsDisplayInRect(frame_);
}

void View::setWindowRecursively(Window* window) {
  // The old window is told while window_ still points to it, and the recursion repeats this for
  // the subviews. No move hooks are called here; callers that want them send them around this
  // call.
  if (window_ && window_ != window) window_->viewWillGoAway(this);
  window_ = window;
  for (auto& s : subviews_) s->setWindowRecursively(window);
}

// ---- Display --------------------------------------------------------------------------------------

void View::setNeedsDisplay(bool needs) {
  if (needs) setNeedsDisplayInRect(bounds());
  else dirty_ = Rect::null();
}

void View::setNeedsDisplayInRect(const Rect& rect) {
  // Parts outside the bounds are dropped, and a request left empty changes nothing.
  Rect r = rect.standardized().intersection(bounds());
  if (r.isNull() || r.isEmpty()) return;
  dirty_ = dirty_.unionWith(r);
  Rect q = r;
  // Flips to the widget's y-down space: in a view 100 high, y 10 to 30 becomes a rect starting at
  // 70. toAlignedRect() then grows it to whole pixels, so fractional edges are covered.
  if (!isFlipped()) q.origin.y = frame_.size.height - r.maxY();
  const QRect area = qtbridge::toQt(q).toAlignedRect();
  if (window_ && window_->drawsViewsItself(*widget_, area)) return;
  widget_->update(area);
}

void View::displayIfNeeded() {
  if (!needsDisplay() || !widget_->isVisible()) return;
  widget_->repaint();
}

void View::draw(const Rect& /*dirtyRect*/) {}

// Layout runs before dirty_ is read, so areas it marks join this pass. Background and border are
// drawn outside the saved graphics state, untouched by the content offset and the clip, and the
// border comes last, on top of the content.
void View::paint(QPaintEvent* event) {
  if (Window* w = window_) w->layoutIfNeeded();
  // The pass paints the event's region: what this view asked for and what the window system or
  // an ancestor's redraw needs (which the view's own requests do not cover).
  Rect q = qtbridge::fromQt(QRectF(event->rect()));
  if (!isFlipped()) q.origin.y = frame_.size.height - q.maxY();
  Rect dirty = dirty_.isNull() ? q : dirty_.unionWith(q).intersection(bounds());
  // Cleared before draw(), so that a redraw requested from inside draw() is kept for the next
  // pass.
  dirty_ = Rect::null();
  QPainter painter(widget_);
  GraphicsContext ctx(painter, frame_.size.height, isFlipped());
  BezierPath shape = boundsShape();
  if (background_) {
    ctx.setFillColor(*background_);
    ctx.fillPath(shape);
  }
  ctx.saveGraphicsState();
  if (clips_) ctx.clipToPath(shape);
  ctx.translate(contentTransform_.tx, contentTransform_.ty);
  ctx.setFillColor(Color::black());
  ctx.setStrokeColor(Color::black());
  draw(dirty);
  ctx.restoreGraphicsState();
  if (borderColor_ && borderWidth_ > 0) {
    // A stroke is centred on its path, so the path is inset by half the width and its radii shrink
    // alike: width 2 and radius 8 give an inset of 1 and radius 7, and the outer edge meets the
    // bounds at radius 8.
    double h = borderWidth_ / 2;
    auto less = [h](double r) { return std::max(0.0, r - h); };
    CornerRadii inner{less(radii_.topLeft), less(radii_.topRight), less(radii_.bottomLeft), less(radii_.bottomRight)};
    BezierPath border = BezierPath::withRoundedRect(bounds().insetBy(h, h), inner, cornerCurve_, isFlipped());
    border.setLineWidth(borderWidth_);
    ctx.setStrokeColor(*borderColor_);
    ctx.strokePathWithOwnStyle(border);
  }
}

QImage View::grabImage(double scale) {
  layoutSubtreeIfNeeded();
  // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
  QSize px(std::max(1, int(std::lround(frame_.size.width * scale))),
           std::max(1, int(std::lround(frame_.size.height * scale))));
  QImage image(px, QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, the views render in points onto scaled pixels. It returns to 1 at the end,
  // so the caller gets an image whose size is its pixel count.
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  widget_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  image.setDevicePixelRatio(1.0);
  return image;
}

// ---- Layout -------------------------------------------------------------------------------------

void View::setNeedsLayout(bool needs) {
  needsLayout_ = needs;
  // The repaint is what brings the layout about: paint() has the window lay out first.
  if (needs) widget_->update();
}

void View::invalidateFittingSize() {
  // Handlers may change the hierarchy: the path and its handlers are taken first.
  std::vector<std::function<void(View&)>> handlers;
  // Marks the whole path up to the root, since a new fitting size here can affect the layout of
  // any ancestor. Handlers receive the view that started this, not the one they were set on.
  for (View* v = this; v; v = v->superview_) {
    v->setNeedsLayout();
    if (v->fittingHandler_) handlers.push_back(v->fittingHandler_);
  }
  auto keep = weak_from_this().lock();
  for (auto& h : handlers) h(*this);
}

void View::layoutSubtreeIfNeeded() {
  if (needsLayout_) {
    // Cleared first, so a setNeedsLayout() made during layout() survives for a later pass. Parents
    // go before children, because sizing a child marks it for layout in turn; the list is copied
    // as layout may change it.
    needsLayout_ = false;
    layout();
  }
  auto subs = subviews_;
  for (auto& s : subs) s->layoutSubtreeIfNeeded();
}

// ---- Appearance -----------------------------------------------------------------------------------

void View::setAlphaValue(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  updateEffect();
}

void View::setSaturation(double saturation) {
  saturation_ = std::clamp(saturation, 0.0, 1.0);
  updateEffect();
}

void View::updateEffect() {
  // Rounded clipping needs the effect only when there are child widgets, which paint themselves;
  // the view's own drawing is clipped in paint(). Changes to alpha, saturation, radii, clipping,
  // size or subviews therefore have to call this method.
  bool rounded = clips_ && radii_ != CornerRadii{} && (!subviews_.empty() || hosted_);
  bool needed = alpha_ < 1.0 || saturation_ < 1.0 || rounded;
  auto* effect = dynamic_cast<detail::ViewEffect*>(widget_->graphicsEffect());
  if (!needed) {
    // Qt owns an installed effect and deletes it when it is replaced by null.
    if (effect) widget_->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new detail::ViewEffect(widget_);
    widget_->setGraphicsEffect(effect);
  }
  effect->setOpacity(alpha_);
  effect->setSaturation(saturation_);
  // The clip shape in the widget's y-down coordinates.
  effect->setClipShape(rounded ? BezierPath::withRoundedRect(Rect{Point{}, frame_.size}, radii_, cornerCurve_, true)
                                     .toQPainterPath()
                               : QPainterPath());
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  if (hidesItsWidget())
    widget_->setHidden(hidden);
  else
    hiddenStateChanged();
  if (superview_) superview_->subviewDidChangeHidden(*this);
  if (window_) window_->viewVisibilityChanged();
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->hidden_) return true;
  return false;
}

void View::setBackgroundColor(std::optional<Color> color) {
  background_ = std::move(color);
  setNeedsDisplay();
}

void View::setCornerRadius(double radius) { setCornerRadii(CornerRadii::all(std::max(0.0, radius))); }

void View::setCornerRadii(const CornerRadii& radii) {
  radii_ = radii;
  // Keeps the largest corner as the single radius: 4, 8, 0 and 0 give 8.
  cornerRadius_ = std::max({radii.topLeft, radii.topRight, radii.bottomLeft, radii.bottomRight, 0.0});
  updateEffect();
  setNeedsDisplay();
}

void View::setCornerCurve(CornerCurve curve) {
  cornerCurve_ = curve;
  updateEffect();
  setNeedsDisplay();
}

BezierPath View::boundsShape() const {
  if (radii_ == CornerRadii{}) return BezierPath::withRect(bounds());
  return BezierPath::withRoundedRect(bounds(), radii_, cornerCurve_, isFlipped());
}

void View::setClipsToBounds(bool clips) {
  clips_ = clips;
  updateEffect();
  setNeedsDisplay();
}

void View::setBorder(std::optional<Color> color, double width) {
  borderColor_ = std::move(color);
  borderWidth_ = width;
  setNeedsDisplay();
}

void View::setContentTransform(const AffineTransform& t) {
  // Only the translation is kept, which is all that drawing, subview placement and point
  // conversion apply; they have to agree on the offset.
  contentTransform_ = AffineTransform::translation(t.tx, t.ty);
  placeSubviews();
  setNeedsDisplay();
}

void View::setToolTip(const std::string& text) { widget_->setToolTip(plainToolTip(QString::fromStdString(text))); }

// ---- Conversion ---------------------------------------------------------------------------------

Point View::toWidget(Point p) const { return isFlipped() ? p : Point{p.x, frame_.size.height - p.y}; }
// The flip undoes itself: at height 100, y 30 becomes 70 and 70 becomes 30 again.
Point View::fromWidget(Point p) const { return toWidget(p); }

Point View::toSuperviewSpace(Point p) const {
  if (!superview_) return p + frame_.origin;
  Point offset{superview_->contentTransform_.tx, superview_->contentTransform_.ty};
  return p + frame_.origin + offset;
}

Point View::fromSuperviewSpace(Point p) const {
  if (!superview_) return p - frame_.origin;
  Point offset{superview_->contentTransform_.tx, superview_->contentTransform_.ty};
  return p - frame_.origin - offset;
}

// A flipped view's frame still lies in its superview's space, so the flip of each view only
// changes how its own points relate to its frame.
namespace {
// Flips only where the two orientations differ: y 10 in an unflipped view 40 high becomes 30 in a
// flipped superview. A root view is compared with an unflipped space. Being its own inverse, this
// also serves the way down in fromBase() and hitTest().
Point ownToFrameSpace(const View& v, Point p) {
  // Point in own coordinates -> point relative to the frame's origin in the superview's
  // orientation.
  bool superFlipped = v.superview() ? v.superview()->isFlipped() : false;
  bool ownFlipped = v.isFlipped();
  if (ownFlipped == superFlipped) return p;
  return {p.x, v.frame().size.height - p.y};
}
}  // namespace

Point View::toBase(Point p) const {
  const View* v = this;
  while (v) {
    p = v->toSuperviewSpace(ownToFrameSpace(*v, p));
    if (!v->superview_ && v->window_) {
      // The content view: its frame origin is the window's base origin.
      p = p - v->frame_.origin;
    }
    v = v->superview_;
  }
  return p;
}

Point View::fromBase(Point p) const {
  // Undoes toBase() in reverse, so the path is collected first and walked from the root down, each
  // step inverted.
  std::vector<const View*> chain;
  for (const View* v = this; v; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const View* v = *it;
    if (!v->superview_ && v->window_) p = p + v->frame_.origin;
    p = ownToFrameSpace(*v, v->fromSuperviewSpace(p));
  }
  return p;
}

Point View::convertPointToView(Point p, const View* view) const {
  Point base = toBase(p);
  return view ? view->fromBase(base) : base;
}

Point View::convertPointFromView(Point p, const View* view) const {
  Point base = view ? view->toBase(p) : p;
  return fromBase(base);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
  Rect s = r.standardized();
  Point a = convertPointToView({s.minX(), s.minY()}, view);
  Point b = convertPointToView({s.maxX(), s.maxY()}, view);
  // Between views of opposite orientation the corners swap: y 10 and 30 at height 100 become 90
  // and 70, a height of -20, which standardized() turns into y 70 and height 20.
  return Rect{a, Size{b.x - a.x, b.y - a.y}}.standardized();
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
  Rect s = r.standardized();
  Point a = convertPointFromView({s.minX(), s.minY()}, view);
  Point b = convertPointFromView({s.maxX(), s.maxY()}, view);
  return Rect{a, Size{b.x - a.x, b.y - a.y}}.standardized();
}

Point View::convertPointToScreen(Point p) const {
  Point base = toBase(p);
  return window_ ? window_->convertPointToScreen(base) : base;
}

Point View::convertPointFromScreen(Point p) const {
  Point base = window_ ? window_->convertPointFromScreen(p) : p;
  return fromBase(base);
}

Rect View::convertRectToScreen(const Rect& r) const {
  Rect base = convertRectToView(r, nullptr);
  return window_ ? window_->convertRectToScreen(base) : base;
}

// ---- Events ---------------------------------------------------------------------------------------

View* View::hitTest(Point pointInSuperview) {
  if (hidden_) return nullptr;
  Point p = ownToFrameSpace(*this, fromSuperviewSpace(pointInSuperview));
  // A point outside this area never reaches the subviews, even where one extends beyond it.
  if (!isInHitArea(p)) return nullptr;
  // The last subview is in front, so it is asked first.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (View* hit = (*it)->hitTest(p)) return hit;
  }
  return this;
}

bool View::isInHitArea(Point p) const {
  const EdgeInsets& o = hitOutsets_;
  // The lower y side is the top edge in a flipped view. Unflipped with height 20, bottom 5 and top
  // 3, the area runs from y -5 to 23.
  double below = isFlipped() ? o.top : o.bottom, above = isFlipped() ? o.bottom : o.top;
  Rect area{-o.left, -below, frame_.size.width + o.left + o.right, frame_.size.height + below + above};
  return area.contains(p);
}

void View::passToSuperview(void (View::*handler)(UIEvent&), UIEvent& event) {
  if (superview_) {
    (superview_->*handler)(event);
    // The answer travels back down the chain, so a view that passed the event on reports what its
    // superview did with it. At the root nobody is left and it becomes false. Locations are in
    // window coordinates and need no conversion on the way.
    handled_ = superview_->handled_;
  } else {
    handled_ = false;
  }
}

void View::mouseDown(UIEvent& e) { passToSuperview(&View::mouseDown, e); }
void View::mouseDragged(UIEvent& e) { passToSuperview(&View::mouseDragged, e); }
void View::mouseUp(UIEvent& e) { passToSuperview(&View::mouseUp, e); }
void View::mouseMoved(UIEvent& e) { passToSuperview(&View::mouseMoved, e); }
void View::mouseEntered(UIEvent& /*e*/) { handled_ = false; }
void View::mouseExited(UIEvent& /*e*/) { handled_ = false; }
void View::rightMouseDown(UIEvent& e) { passToSuperview(&View::rightMouseDown, e); }
void View::rightMouseUp(UIEvent& e) { passToSuperview(&View::rightMouseUp, e); }
void View::scrollWheel(UIEvent& e) { passToSuperview(&View::scrollWheel, e); }
void View::keyDown(UIEvent& e) { passToSuperview(&View::keyDown, e); }

void View::passKeyboardFocus(bool forward) {
  QWidget* from = widget();
  QWidget* w = from;
  // The focus chain is circular and normally ends at the starting widget; the limit bounds the
  // walk if it does not come back there. With no suitable widget the focus stays where it is.
  for (int i = 0; i < 1000; ++i) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == from) return;
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() &&
        w->window() == from->window()) {
      return Window::focusAsTabWould(*w, forward);
    }
  }
}
void View::keyUp(UIEvent& e) { passToSuperview(&View::keyUp, e); }
void View::flagsChanged(UIEvent& e) { passToSuperview(&View::flagsChanged, e); }

// ---- Tracking areas -----------------------------------------------------------------------------

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
  if (!area) return;
  if (area->options() & TrackingOption::assumeInside) area->setInside(true);
  trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
  // Compares the pointers, so an area added twice is removed twice over, and an unknown one
  // changes nothing.
  trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area), trackingAreas_.end());
}

}  // namespace nw::platform
