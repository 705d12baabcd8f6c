/*
 * Keeps a list of items and shows the view of the selected one as a subview. Selection changes go
 * through selectItemAtIndex, which asks the delegate, takes out the old page and has showSelected
 * place the new one. Inserting and removing adjust the selected index so that it stays with its
 * item. Painting and clicks both take their tab rects from labelRect, so a click lands on the tab
 * drawn there.
 */
#include "platform/ui/TabView.h"

#include <algorithm>

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace nw::platform {

void TabViewItem::drawLabel(bool shouldTruncate, const Rect& rect) {
  auto* g = GraphicsContext::current();
  if (!g) return;
  bool selected = tabView_ && tabView_->selectedItem() == this;
  if (selected) {
    g->setFillColor(Color::separatorColor());
    g->fillPath(BezierPath::withRoundedRect(rect, 5, 5));
  }
  TextAttributes attributes;
  attributes.font = tabView_ ? tabView_->font() : Font::system(Font::smallSystemFontSize());
  attributes.alignment = TextAlignment::center;
  attributes.overflow = shouldTruncate ? TextOverflow::truncateTail : TextOverflow::clip;
  Size text = measureText(label_, attributes.font);
  Rect line{rect.minX(), rect.midY() - text.height / 2, rect.size.width, text.height};
  g->drawText(label_, line, attributes);
}

// The extra 16 points leave 8 on either side of the centred text. labelRect builds the tab widths
// from this size.
Size TabViewItem::sizeOfLabel(bool /*shouldTruncate*/) const {
  Font f = tabView_ ? tabView_->font() : Font::system(Font::smallSystemFontSize());
  Size s = measureText(label_, f);
  return {s.width + 16, s.height};
}

TabView::TabView(const Rect& frame) : View(frame) {}

void TabView::addItem(std::shared_ptr<TabViewItem> item) { insertItem(std::move(item), numberOfItems()); }

// Out-of-range indexes are clamped, so -3 inserts at the front and 99 at the end.
void TabView::insertItem(std::shared_ptr<TabViewItem> item, int index) {
  if (!item) return;
  index = std::clamp(index, 0, numberOfItems());
  item->tabView_ = this;
  items_.insert(items_.begin() + index, item);
  // With item 1 selected, an insertion at 0 or 1 moves it to index 2. This comes before the
  // automatic selection below, which must not be shifted.
  if (selected_ >= index && selected_ >= 0) ++selected_;
  if (selected_ < 0) selectItemAtIndex(0);
  setNeedsDisplay();
}

void TabView::removeItem(const TabViewItem* item) {
  int index = indexOfItem(item);
  if (index < 0) return;
  // A view that has since been moved to another parent is left there.
  if (auto v = items_[std::size_t(index)]->view(); v && v->superview() == this) v->removeFromSuperview();
  items_[std::size_t(index)]->tabView_ = nullptr;
  items_.erase(items_.begin() + index);
  if (selected_ == index) {
    // Cleared first, because the item that slides into this place has the same index and
    // selectItemAtIndex ignores the current one. Removing the selected 1 of three items selects
    // the new 1; removing the selected 2 selects 1. If the delegate refuses, no item is selected.
    selected_ = -1;
    if (!items_.empty()) selectItemAtIndex(std::min(index, numberOfItems() - 1));
  } else if (selected_ > index) {
    --selected_;
  }
  setNeedsDisplay();
}

int TabView::indexOfItem(const TabViewItem* item) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[std::size_t(i)].get() == item) return i;
  return -1;
}

// The first match wins when identifiers repeat. The -1 for no match is ignored by
// selectItemAtIndex.
int TabView::indexOfItemWithIdentifier(const std::string& identifier) const {
  for (int i = 0; i < numberOfItems(); ++i)
    if (items_[std::size_t(i)]->identifier() == identifier) return i;
  return -1;
}

TabViewItem* TabView::selectedItem() const {
  return selected_ >= 0 && selected_ < numberOfItems() ? items_[std::size_t(selected_)].get() : nullptr;
}

void TabView::selectItemAtIndex(int index) {
  if (index < 0 || index >= numberOfItems() || index == selected_) return;
  TabViewItem& item = *items_[std::size_t(index)];
  if (delegate_ && !delegate_->shouldSelect(*this, item)) return;
  if (delegate_) delegate_->willSelect(*this, item);
  // Must run before selected_ changes, since selectedItem() still has to find the old page.
  if (auto* old = selectedItem(); old && old->view() && old->view()->superview() == this) old->view()->removeFromSuperview();
  selected_ = index;
  showSelected();
  setNeedsDisplay();
  if (delegate_) delegate_->didSelect(*this, item);
}

void TabView::selectItemWithIdentifier(const std::string& identifier) {
  selectItemAtIndex(indexOfItemWithIdentifier(identifier));
}

void TabView::setType(Type t) {
  type_ = t;
  showSelected();
  setNeedsDisplay();
}

// Here y grows upwards, so the tab row is cut from the height and the origin stays at 0: 200
// points high leaves 176 for the page.
Rect TabView::contentRect() const {
  Rect b = bounds();
  if (type_ == Type::noTabs) return b;
  return Rect{0, 0, b.size.width, std::max(0.0, b.size.height - kTabRowHeight)};
}

// Tabs are centred at their natural widths, or shrunk by one common factor when they don't fit.
// Widths of 60, 90 and 50 in 300 points start at x 50, with the second tab at 110; in 100 points
// the factor is 0.5 and the second tab lies at 30, 45 wide.
Rect TabView::labelRect(int index) const {
  if (type_ == Type::noTabs || index < 0 || index >= numberOfItems()) return Rect::zero();
  double total = 0;
  std::vector<double> widths;
  for (const auto& item : items_) {
    widths.push_back(item->sizeOfLabel(false).width);
    total += widths.back();
  }
  double width = bounds().size.width;
  double scale = total > width && total > 0 ? width / total : 1.0;
  double x = (width - total * scale) / 2;
  for (int i = 0; i < index; ++i) x += widths[std::size_t(i)] * scale;
  double top = bounds().size.height;
  return Rect{x, top - kTabRowHeight + 2, widths[std::size_t(index)] * scale, kTabRowHeight - 4};
}

// Can be repeated freely: it sets the frame again and adds the view just when it isn't a child
// yet. Layout, resizing and a change of type rely on that.
void TabView::showSelected() {
  auto* item = selectedItem();
  if (!item || !item->view()) return;
  auto v = item->view();
  v->setFrame(contentRect());
  if (v->superview() != this) addSubview(v);
}

void TabView::layout() { showSelected(); }

void TabView::setFrameSize(Size size) {
  View::setFrameSize(size);
  showSelected();
}

void TabView::draw(const Rect& /*dirty*/) {
  if (type_ == Type::noTabs) return;
  for (int i = 0; i < numberOfItems(); ++i) {
    Rect r = labelRect(i);
    // True when labelRect had to shrink the tabs.
    bool truncate = r.size.width < items_[std::size_t(i)]->sizeOfLabel(false).width;
    items_[std::size_t(i)]->drawLabel(truncate, r);
  }
}

void TabView::mouseDown(UIEvent& event) {
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  for (int i = 0; i < numberOfItems(); ++i) {
    if (labelRect(i).contains(p)) {
      selectItemAtIndex(i);
      return;
    }
  }
  View::mouseDown(event);
}

}  // namespace nw::platform
