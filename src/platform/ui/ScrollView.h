#pragma once
// A scroll view: shows a part of a taller document view and reports where it is. The offset is
// measured from the top of the document down (0 = top), whatever the document's flipping; it is
// kept within 0 ... max(0, content height - viewport height). A control of the document that the
// keyboard focus moves to (Tab, Shift-Tab, a shortcut, the program) is scrolled into view; a click
// leaves the offset alone, the control being visible already where it was clicked.

#include <functional>
#include <memory>

#include "platform/NotificationCenter.h"
#include "platform/ui/View.h"

namespace nw::platform {

struct ScrollMetrics {
  double offsetY = 0;
  double contentHeight = 0;
  double viewportHeight = 0;
  friend bool operator==(const ScrollMetrics&, const ScrollMetrics&) = default;
};

class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame = Rect::zero());
  ~ScrollView() override;

  /// The scrolled view (its width follows the scroll view when `documentFollowsWidth`).
  void setDocumentView(std::shared_ptr<View> document);
  View* documentView() const { return document_.get(); }
  bool documentFollowsWidth() const { return followsWidth_; }
  void setDocumentFollowsWidth(bool follows);

  double offsetY() const { return offset_; }
  double contentHeight() const;
  double viewportHeight() const { return bounds().size.height; }
  ScrollMetrics metrics() const { return {offset_, contentHeight(), viewportHeight()}; }
  double maxOffsetY() const;

  /// Scrolls to an offset (clamped); reports a change.
  void scrollToOffsetY(double offset);
  /// Scrolls the least needed so that `rect` (in the document view's coordinates) is visible.
  void scrollRectToVisible(const Rect& rectInDocument);
  /// Called with the metrics whenever the offset, the content height or the viewport changes.
  void setOnScroll(std::function<void(const ScrollMetrics&)> handler) { onScroll_ = std::move(handler); }
  /// Scroll-wheel scrolling (on by default).
  void setScrollsWithWheel(bool on) { wheel_ = on; }
  /// A vertical scroller at the right edge, over the document (which keeps its layout), shown
  /// while the document is taller than the view; a press or drag on it scrolls. Off by default.
  void setHasVerticalScroller(bool has);
  bool hasVerticalScroller() const { return scroller_ != nullptr; }
  /// The scroller's view (none when it has none); hidden while the document fits.
  View* verticalScroller() const { return scroller_.get(); }
  static constexpr double kScrollerWidth = 12;
  /// Re-reads the document's height (the scroll view also notices the document's frame changes).
  void reflectDocumentSize();

  /// The scroll view that encloses `view`, if any.
  static ScrollView* enclosing(const View* view);

  void setFrameSize(Size size) override;
  void scrollWheel(UIEvent& event) override;

 private:
  void place();
  // Scrolls the least needed to show [top, bottom] (points from the document's top).
  void revealSpan(double top, double bottom);
  void revealFocused(QWidget* focused);
  std::shared_ptr<View> clip_;
  std::shared_ptr<View> scroller_;
  void placeScroller();
  QObject* focusFilter_ = nullptr;  // owned
  std::shared_ptr<View> document_;
  ObserverToken frameObserver_;
  std::function<void(const ScrollMetrics&)> onScroll_;
  ScrollMetrics reported_;
  double offset_ = 0;
  bool followsWidth_ = true;
  bool wheel_ = true;
};

}  // namespace nw::platform
