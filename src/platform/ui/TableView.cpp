/*
 * Lays out a column of rows from the data source's count and the delegate's heights, and makes
 * their views when needed. reloadData rebuilds three parallel arrays, tops, heights and views, and
 * the geometry, hit testing and drop placement read them. Selection changes by mouse or program
 * meet in changeSelection, which tells the delegate. A press is remembered so that later mouse
 * moves can turn it into a drag. For drops, validate proposes a place, the indicator shows it, and
 * the perform handler uses it.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"

namespace nw::platform {
namespace {
// Measured in a straight line: 3 points across and 3 down make about 4.2 and start a drag.
constexpr double kDragThreshold = 4.0;

// Where a drop would go, drawn over the rows (their views cover the table's own drawing); the
// mouse goes through it.
class DropIndicator final : public View {
 public:
  using View::View;
  View* hitTest(Point) override { return nullptr; }
};
}  // namespace

double TableViewDelegate::heightOfRow(TableView& table, int /*row*/) { return table.rowHeight(); }

TableView::TableView(const Rect& frame) : View(frame) {}

// The registered drop handlers capture this table's raw pointer, so they must not outlive it.
TableView::~TableView() { DropTargets::unregisterView(*this); }

// The row tops are sums of the heights, so a new height needs a full reload.
void TableView::setRowHeight(double h) {
  rowHeight_ = std::max(1.0, h);
  reloadData();
}

void TableView::setRowSpacing(double s) {
  spacing_ = std::max(0.0, s);
  reloadData();
}

void TableView::setHighlightsSelection(bool v) {
  highlights_ = v;
  setNeedsDisplay();
}

double TableView::heightOf(int row) { return delegate_ ? delegate_->heightOfRow(*this, row) : rowHeight_; }

void TableView::reloadData() {
  for (auto& v : rowViews_)
    if (v) v->removeFromSuperview();
  rowViews_.clear();
  rowTops_.clear();
  rowHeights_.clear();
  // A missing data source or a negative count gives an empty table.
  int n = dataSource_ ? std::max(0, dataSource_->numberOfRows(*this)) : 0;
  double y = 0;
  for (int row = 0; row < n; ++row) {
    double h = std::max(0.0, heightOf(row));
    // Heights of 24 with a spacing of 2 give tops 0, 26 and 52. Heights and spacing are not
    // negative, so the tops stay in ascending order, which the binary searches elsewhere need.
    rowTops_.push_back(y);
    rowHeights_.push_back(h);
    y += h + spacing_;
  }
  // One empty slot per row has to exist before setFrameSize below, which goes through the slots to
  // lay out and make views.
  rowViews_.assign(std::size_t(n), nullptr);
  // The selection keeps the rows that still exist.
  std::set<int> kept;
  for (int r : selection_)
    if (r < n) kept.insert(r);
  if (kept != selection_) {
    selection_ = kept;
    if (!selection_.count(lastSelected_)) lastSelected_ = selection_.empty() ? -1 : *selection_.rbegin();
    // The delegate hears of this just when selected rows have vanished. The row arrays already
    // describe the new rows at this point, but the frame still has its old size.
    if (delegate_) delegate_->selectionDidChange(*this);
  }
  Size size = frame().size;
  size.height = contentHeight();
  // In a scroll view the table fills at least the visible height, so clicks below the rows reach it.
  if (auto* scroll = ScrollView::enclosing(this); scroll && scroll->documentView() == this)
    size.height = std::max(size.height, scroll->viewportHeight());
  setFrameSize(size);  // lays the rows out and makes those in sight
  makeRowsInSight();
  setNeedsDisplay();
}

// Heights are not asked for again, so a row whose height changes needs reloadData. Indexes outside
// the table are skipped, and a listed row gets its view even when it is out of sight.
void TableView::reloadRows(const std::set<int>& rows) {
  for (int row : rows) {
    if (row < 0 || row >= numberOfRows()) continue;
    if (rowViews_[std::size_t(row)]) rowViews_[std::size_t(row)]->removeFromSuperview();
    rowViews_[std::size_t(row)] = nullptr;
    viewAtRow(row, true);
  }
}

void TableView::makeRowsInSight() {
  // A table that is not its scroll view's document keeps this full range.
  int first = 0, last = numberOfRows() - 1;
  if (auto* scroll = ScrollView::enclosing(this); scroll && scroll->documentView() == this) {
    // The rows between the scroll view's top and bottom edges, in the table's flipped coordinates.
    const double top = scroll->offsetY(), bottom = top + scroll->viewportHeight();
    // The last row whose top is at or above the visible top. With rows of 24 and an offset of 30
    // that is row 1, which is partly cut off; a negative offset would give -1, hence the clamp
    // below.
    first = int(std::upper_bound(rowTops_.begin(), rowTops_.end(), top) - rowTops_.begin()) - 1;
    first = std::max(0, first);
    // The last row that starts above the bottom edge: with 40 points visible the edge is at 70, so
    // row 2, starting at 48, is the last and row 3 at 72 is left out.
    last = int(std::lower_bound(rowTops_.begin(), rowTops_.end(), bottom) - rowTops_.begin()) - 1;
  }
  for (int row = first; row <= last; ++row) viewAtRow(row, true);
}

// The spacing after the last row is not counted: three rows of 24 with a spacing of 2 make 76.
double TableView::contentHeight() const {
  if (rowTops_.empty()) return 0;
  return rowTops_.back() + rowHeights_.back();
}

// A view is kept in its slot once made, so repeated calls don't ask the delegate again. If the
// delegate returns null the slot stays empty and the next call that may make a view asks once
// more.
View* TableView::viewAtRow(int row, bool makeIfNecessary) {
  if (row < 0 || row >= numberOfRows()) return nullptr;
  auto& slot = rowViews_[std::size_t(row)];
  if (!slot && makeIfNecessary && delegate_) {
    slot = delegate_->viewForRow(*this, row);
    if (slot) {
      slot->setFrame(rectOfRow(row));
      // Rows made while scrolling during a drag must not cover the drop indicator.
      if (dropIndicator_) addSubview(slot, Order::below, dropIndicator_.get());
      else addSubview(slot);
    }
  }
  return slot.get();
}

Rect TableView::rectOfRow(int row) const {
  if (row < 0 || row >= numberOfRows()) return Rect::zero();
  return Rect{0, rowTops_[std::size_t(row)], bounds().size.width, rowHeights_[std::size_t(row)]};
}

int TableView::rowAtPoint(Point p) const {
  if (p.x < 0 || p.x >= bounds().size.width) return -1;
  // The last row starting at or above the point (rows are stacked from the top).
  const int row = int(std::upper_bound(rowTops_.begin(), rowTops_.end(), p.y) - rowTops_.begin()) - 1;
  // The spacing between rows belongs to no row: with heights of 24 and a spacing of 2, y 25 finds
  // row 0 but lies past its end and gives -1.
  if (row < 0 || p.y >= rowTops_[std::size_t(row)] + rowHeights_[std::size_t(row)]) return -1;
  return row;
}

void TableView::scrollRowToVisible(int row) {
  if (auto* scroll = ScrollView::enclosing(this); scroll && row >= 0 && row < numberOfRows()) {
    if (scroll->documentView() == this) scroll->scrollRectToVisible(rectOfRow(row));
    else scroll->scrollRectToVisible(convertRectToView(rectOfRow(row), scroll->documentView()));
  }
}

void TableView::setFrameSize(Size size) {
  View::setFrameSize(size);
  layoutRows();
}

// Row frames take their width from the table's bounds, so a resize sets them again. A new size may
// also bring further rows into sight.
void TableView::layoutRows() {
  for (int row = 0; row < int(rowViews_.size()); ++row)
    if (auto& v = rowViews_[std::size_t(row)]) v->setFrame(rectOfRow(row));
  makeRowsInSight();
}

// ---- Selection ----------------------------------------------------------------------------------

int TableView::selectedRow() const {
  if (selection_.empty()) return -1;
  // The last clicked row may have been toggled off: command-clicking 2 out of 2 and 5 leaves 5 as
  // the answer.
  return selection_.count(lastSelected_) ? lastSelected_ : *selection_.rbegin();
}

// The delegate's shouldSelectRow is not asked here; it applies to clicks. Rows outside the table
// are dropped.
void TableView::selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection) {
  std::set<int> next = byExtendingSelection ? selection_ : std::set<int>{};
  for (int r : rows)
    if (r >= 0 && r < numberOfRows()) next.insert(r);
  // A single-selection table keeps the highest row: asked for 2, 5 and 7, it selects 7.
  if (!multiple_ && next.size() > 1) next = {*std::prev(next.end())};
  if (!rows.empty()) lastSelected_ = *rows.rbegin();
  changeSelection(std::move(next));
}

void TableView::deselectAll() { changeSelection({}); }

// An equal set returns early, so the delegate is told of real changes alone. The new set is stored
// before the call, so the delegate reads the current selection.
void TableView::changeSelection(std::set<int> next) {
  if (next == selection_) return;
  selection_ = std::move(next);
  setNeedsDisplay();
  if (delegate_) delegate_->selectionDidChange(*this);
}

// ---- Mouse ----------------------------------------------------------------------------------------

void TableView::mouseDown(UIEvent& event) {
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  int row = rowAtPoint(p);
  clickedRow_ = row;
  // The press is recorded before the delegate is asked, so a row that refuses selection can still
  // be dragged.
  pressPoint_ = p;
  pressRow_ = row;
  dragging_ = false;
  if (row >= 0) {
    if (!delegate_ || delegate_->shouldSelectRow(*this, row)) {
      bool command = event.modifierFlags & ModifierFlag::command;
      bool shift = event.modifierFlags & ModifierFlag::shift;
      if (multiple_ && command) {
        std::set<int> next = selection_;
        // When an empty selection is not allowed, the last selected row can't be toggled off; the
        // insert then changes nothing.
        if (next.count(row) && (allowsEmpty_ || next.size() > 1)) next.erase(row);
        else next.insert(row);
        lastSelected_ = row;
        changeSelection(std::move(next));
      } else if (multiple_ && shift && lastSelected_ >= 0) {
        std::set<int> next = selection_;
        // The anchor lastSelected_ stays put and the range is added to the selection: from 3, a
        // shift-click on 6 selects 3 to 6, and one on 1 then extends it to 1 to 6.
        for (int r = std::min(row, lastSelected_); r <= std::max(row, lastSelected_); ++r) next.insert(r);
        changeSelection(std::move(next));
      } else if (!selection_.count(row) || selection_.size() > 1) {
        lastSelected_ = row;
        changeSelection({row});
      }
    }
  } else if (allowsEmpty_) {
    deselectAll();
  }
  // The double action runs on the second press, ahead of the plain action that its release
  // triggers.
  if (event.clickCount == 2 && doubleAction_) doubleAction_(*this);
}

void TableView::mouseDragged(UIEvent& event) {
  if (dragging_ || !pressPoint_ || pressRow_ < 0 || !dataSource_) return;
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  if (std::hypot(p.x - pressPoint_->x, p.y - pressPoint_->y) < kDragThreshold) return;
  std::vector<int> rows;
  // Pressing a selected row drags the whole selection in ascending order; a row outside it goes
  // alone.
  if (selection_.count(pressRow_)) rows.assign(selection_.begin(), selection_.end());
  else rows.push_back(pressRow_);
  Pasteboard& board = Pasteboard::drag();
  board.clearContents();
  pressPoint_.reset();  // one question per press
  if (!dataSource_->writeRows(*this, rows, board)) return;
  dragging_ = DraggingSession::begin(*this, event.locationInWindow, DragOperations::every,
                                     [weak = weak_from_this()](DragOperation) {
                                       if (auto self = std::static_pointer_cast<TableView>(weak.lock()))
                                         self->dragging_ = false;
                                     });
  // The dragged row's picture follows the mouse.
  if (View* row = dragging_ ? viewAtRow(pressRow_, false) : nullptr) DraggingSession::setPreview(Image(row->grabImage()));
}

void TableView::mouseUp(UIEvent& event) {
  (void)event;
  // A press that became a drag does not count as a click. If the session did not start, dragging_
  // is still false and the action runs.
  bool wasDrag = dragging_;
  pressPoint_.reset();
  pressRow_ = -1;
  if (!wasDrag && action_) action_(*this);
}

// ---- Drop target ------------------------------------------------------------------------------------

void TableView::registerForDraggedTypes(std::vector<std::string> types) {
  DropTargetHandlers handlers;
  handlers.updated = [this](const DraggingInfo& info) { return validate(info); };
  handlers.targeted = [this](bool on) {
    showDrop_ = on;
    // Once the drag is no longer over the table its place is forgotten, which also hides the
    // indicator.
    if (!on) dropRow_ = -1;
    placeDropIndicator();
  };
  handlers.perform = [this](const DraggingInfo& info) {
    // Drops at the place left by the last validation, including a change made through setDropRow.
    if (!dataSource_ || dropRow_ < 0) return false;
    return dataSource_->acceptDrop(*this, info, dropRow_, dropOp_);
  };
  DropTargets::registerView(*this, std::move(types), std::move(handlers));
}

void TableView::setDropRow(int row, TableDropOperation op) {
  dropRow_ = row;
  dropOp_ = op;
  placeDropIndicator();
}

void TableView::placeDropIndicator() {
  if (!showDrop_ || dropRow_ < 0) {
    if (dropIndicator_) dropIndicator_->setHidden(true);
    return;
  }
  if (!dropIndicator_) {
    // Made on first use and then kept hidden between drags. It is added after the existing row
    // views so that it lies above them.
    dropIndicator_ = std::make_shared<DropIndicator>(Rect{});
    addSubview(dropIndicator_);
  }
  // "On" needs an existing row; the place after the last row is shown as a line even for that
  // operation.
  if (dropOp_ == TableDropOperation::on && dropRow_ < numberOfRows()) {
    dropIndicator_->setFrame(rectOfRow(dropRow_));
    dropIndicator_->setBackgroundColor(std::nullopt);
    dropIndicator_->setBorder(Color::controlAccentColor(), 2);
  } else {
    // A line 2 points high on the boundary above the row (below the last row for the end).
    double y = dropRow_ < numberOfRows() ? rowTops_[std::size_t(dropRow_)] : contentHeight();
    // Keeps both points of the line inside the table: the boundary at 0 moves to 1, so the line
    // covers 0 to 2.
    y = std::clamp(y, 1.0, std::max(1.0, bounds().size.height - 1));
    dropIndicator_->setFrame(Rect{0, y - 1, bounds().size.width, 2});
    dropIndicator_->setBorder(std::nullopt, 0);
    dropIndicator_->setBackgroundColor(Color::controlAccentColor());
  }
  dropIndicator_->setHidden(false);
}

DragOperation TableView::validate(const DraggingInfo& info) {
  if (!dataSource_) return DragOperations::none;
  // Above the row boundary nearest to the mouse.
  int proposed = numberOfRows();
  for (int row = 0; row < numberOfRows(); ++row) {
    // Compares with the middle of the row: with rows of 24, y 10 proposes row 0 and y 13 row 1.
    // Below the last middle the proposal stays at the row count, which means the end.
    if (info.location.y < rowTops_[std::size_t(row)] + rowHeights_[std::size_t(row)] / 2) {
      proposed = row;
      break;
    }
  }
  // Stored before the data source is asked, because validateDrop may call setDropRow to replace
  // it; storing it afterwards would undo that.
  dropRow_ = proposed;
  dropOp_ = TableDropOperation::above;
  DragOperation op = dataSource_->validateDrop(*this, info, proposed, TableDropOperation::above);
  placeDropIndicator();
  return op;
}

void TableView::draw(const Rect& /*dirty*/) {
  auto* g = GraphicsContext::current();
  if (!g) return;
  if (highlights_) {
    g->setFillColor(Color::controlAccentColor().withAlphaComponent(0.35));
    // Painted by the table itself, so it shows where the row views above it leave their background
    // clear.
    for (int row : selection_) g->fillRect(rectOfRow(row));
  }
}

}  // namespace nw::platform
