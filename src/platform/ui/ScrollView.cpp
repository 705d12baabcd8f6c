#include "platform/ui/ScrollView.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TableView.h"

namespace nw::platform {
namespace {

// Points kept visible beyond a control the focus moved to, so that its focus ring and a bit of
// what surrounds it show too.
constexpr double kFocusMargin = 8.0;

// Hears where the keyboard focus goes; the focus event is sent to the widget itself, so only an
// application-wide filter sees it for every control of the document, also those added later.
class FocusFilter final : public QObject {
 public:
  explicit FocusFilter(std::function<void(QWidget*)> onFocus) : onFocus_(std::move(onFocus)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusIn) return false;
    switch (static_cast<QFocusEvent*>(event)->reason()) {
      case Qt::TabFocusReason:
      case Qt::BacktabFocusReason:
      case Qt::ShortcutFocusReason:
      case Qt::OtherFocusReason:
        if (auto* w = qobject_cast<QWidget*>(watched)) onFocus_(w);
        break;
      default:  // a click, a window activated again, a popup closed: the control is where it was
        break;
    }
    return false;
  }

 private:
  std::function<void(QWidget*)> onFocus_;
};

// The clip area: flipped so that the document hangs from its top edge.
class ClipView final : public View {
 public:
  using View::View;
  bool isFlipped() const override { return true; }
};
// The scroller's thumb: its least height, its width and its distance from the right edge.
constexpr double kMinimumThumb = 28;
constexpr double kThumbWidth = 6;
constexpr double kTrailingInset = 3;

// The vertical scroller: a capsule thumb on a faint track at the right edge, over the document
// (the document's layout stays as it is), shown only while the document is taller than the view.
// A press on the thumb drags it; a press elsewhere on the track brings the thumb's middle there.
class Scroller final : public View {
 public:
  explicit Scroller(ScrollView& owner) : View(Rect{0, 0, ScrollView::kScrollerWidth, 0}), owner_(owner) {}
  bool isFlipped() const override { return true; }
  bool mouseDownCanMoveWindow() const override { return false; }

  // The thumb's top and height, in points from the top of the track.
  std::pair<double, double> thumb() const {
    const double track = bounds().size.height;
    const double content = owner_.contentHeight();
    if (content <= 0 || track <= 0) return {0, track};
    const double height = std::min(track, std::max(kMinimumThumb, track * track / content));
    const double range = owner_.maxOffsetY();
    const double top = range > 0 ? (track - height) * owner_.offsetY() / range : 0;
    return {top, height};
  }

  void draw(const Rect&) override {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    const double x = b.size.width - kTrailingInset - kThumbWidth;
    ctx->setFillColor(Color::labelColor().withDynamicAlpha(0.06));
    ctx->fillPath(BezierPath::withRoundedRect(Rect{x, 2, kThumbWidth, b.size.height - 4}, kThumbWidth / 2, kThumbWidth / 2));
    const auto [top, height] = thumb();
    ctx->setFillColor(Color::labelColor().withDynamicAlpha(0.4));
    ctx->fillPath(BezierPath::withRoundedRect(Rect{x, top + 2, kThumbWidth, std::max(0.0, height - 4)}, kThumbWidth / 2,
                                              kThumbWidth / 2));
  }

  void mouseDown(UIEvent& event) override {
    const double y = convertPointFromView(event.locationInWindow, nullptr).y;
    const auto [top, height] = thumb();
    // Held where it was taken; taken elsewhere, by its middle.
    grip_ = y >= top && y <= top + height ? y - top : height / 2;
    follow(y);
  }
  void mouseDragged(UIEvent& event) override { follow(convertPointFromView(event.locationInWindow, nullptr).y); }

 private:
  void follow(double y) {
    const auto [top, height] = thumb();
    (void)top;
    const double free = bounds().size.height - height;
    if (free <= 0) return;
    owner_.scrollToOffsetY((y - grip_) / free * owner_.maxOffsetY());
  }
  ScrollView& owner_;
  double grip_ = 0;
};
}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  clip_ = std::make_shared<ClipView>(bounds());
  clip_->setClipsToBounds(true);
  addSubview(clip_);
  if (qApp) {
    focusFilter_ = new FocusFilter([this](QWidget* w) { revealFocused(w); });
    qApp->installEventFilter(focusFilter_);
  }
}

// The widgets may outlive the scroll view by a turn of the event loop: the filter goes now.
ScrollView::~ScrollView() { delete focusFilter_; }

void ScrollView::setDocumentView(std::shared_ptr<View> document) {
  if (document_) document_->removeFromSuperview();
  frameObserver_.reset();
  document_ = std::move(document);
  if (document_) {
    clip_->addSubview(document_);
    document_->setPostsFrameChangedNotifications(true);
    const View* key = document_.get();
    frameObserver_ = NotificationCenter::shared().addObserver(
        kViewFrameDidChangeNotification, static_cast<const void*>(key), nullptr,
        [this](const Notification&) { reflectDocumentSize(); });
  }
  offset_ = 0;
  place();
}

void ScrollView::setDocumentFollowsWidth(bool follows) {
  followsWidth_ = follows;
  place();
}

double ScrollView::contentHeight() const { return document_ ? document_->frame().size.height : 0; }

double ScrollView::maxOffsetY() const { return std::max(0.0, contentHeight() - viewportHeight()); }

void ScrollView::scrollToOffsetY(double offset) {
  offset_ = std::clamp(offset, 0.0, maxOffsetY());
  place();
}

void ScrollView::scrollRectToVisible(const Rect& rectInDocument) {
  if (!document_) return;
  // The rect's top and bottom measured from the document's top.
  Rect r = rectInDocument.standardized();
  double h = contentHeight();
  double top = document_->isFlipped() ? r.minY() : h - r.maxY();
  revealSpan(top, top + r.size.height);
}

void ScrollView::revealSpan(double top, double bottom) {
  if (top < offset_) scrollToOffsetY(top);
  else if (bottom > offset_ + viewportHeight()) scrollToOffsetY(bottom - viewportHeight());
}

void ScrollView::revealFocused(QWidget* focused) {
  if (!document_ || maxOffsetY() <= 0) return;
  QWidget* page = document_->widget();
  if (!page || !page->isAncestorOf(focused)) return;
  // Widget coordinates run down from the document's top, as the offset does.
  const double top = focused->mapTo(page, QPoint(0, 0)).y();
  const double height = focused->height();
  // The margin only where the control leaves room for it in the viewport.
  const double margin = std::clamp((viewportHeight() - height) / 2, 0.0, kFocusMargin);
  revealSpan(std::max(0.0, top - margin), std::min(contentHeight(), top + height + margin));
}

void ScrollView::reflectDocumentSize() {
  offset_ = std::clamp(offset_, 0.0, maxOffsetY());
  place();
}

ScrollView* ScrollView::enclosing(const View* view) {
  for (View* v = view ? view->superview() : nullptr; v; v = v->superview())
    if (auto* s = dynamic_cast<ScrollView*>(v)) return s;
  return nullptr;
}

void ScrollView::setHasVerticalScroller(bool has) {
  if (has == hasVerticalScroller()) return;
  if (scroller_) scroller_->removeFromSuperview();
  scroller_.reset();
  if (has) {
    scroller_ = std::make_shared<Scroller>(*this);
    addSubview(scroller_);
  }
  placeScroller();
}

void ScrollView::placeScroller() {
  if (!scroller_) return;
  const Rect b = bounds();
  scroller_->setFrame(Rect{b.maxX() - kScrollerWidth, b.minY(), kScrollerWidth, b.size.height});
  scroller_->setHidden(maxOffsetY() <= 0);
  scroller_->setNeedsDisplay();
}

void ScrollView::setFrameSize(Size size) {
  View::setFrameSize(size);
  if (clip_) {
    clip_->setFrame(bounds());
    reflectDocumentSize();
    placeScroller();
  }
}

void ScrollView::scrollWheel(UIEvent& event) {
  if (!wheel_ || maxOffsetY() <= 0) {
    View::scrollWheel(event);
    return;
  }
  // A positive delta scrolls towards the top of the document.
  scrollToOffsetY(offset_ - event.scrollingDeltaY);
}

void ScrollView::place() {
  if (document_) {
    Size s = document_->frame().size;
    if (followsWidth_ && s.width != bounds().size.width) {
      s.width = bounds().size.width;
      document_->setFrameSize(s);  // reenters through the frame notification; harmless
    }
    document_->setFrameOrigin(Point{0, -offset_});
    // A table makes the views of its rows as they come into sight.
    if (auto* table = dynamic_cast<TableView*>(document_.get())) table->makeRowsInSight();
  }
  ScrollMetrics now = metrics();
  if (now != reported_) {
    reported_ = now;
    placeScroller();
    if (onScroll_) onScroll_(now);
  }
}

}  // namespace nw::platform
