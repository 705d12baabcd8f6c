#include "platform/ui/ScrollView.h"

#include <algorithm>

#include "platform/ui/TableView.h"

namespace nw::platform {
namespace {
// The clip area: flipped so that the document hangs from its top edge.
class ClipView final : public View {
 public:
  using View::View;
  bool isFlipped() const override { return true; }
};
}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  clip_ = std::make_shared<ClipView>(bounds());
  clip_->setClipsToBounds(true);
  addSubview(clip_);
}

ScrollView::~ScrollView() = default;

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
  double bottom = top + r.size.height;
  if (top < offset_) scrollToOffsetY(top);
  else if (bottom > offset_ + viewportHeight()) scrollToOffsetY(bottom - viewportHeight());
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

void ScrollView::setFrameSize(Size size) {
  View::setFrameSize(size);
  if (clip_) {
    clip_->setFrame(bounds());
    reflectDocumentSize();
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
    if (onScroll_) onScroll_(now);
  }
}

}  // namespace nw::platform
