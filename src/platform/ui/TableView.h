#pragma once
// Tables and lists: a column of rows, each shown by a view that the delegate makes, with a
// selection, clicks and double-clicks, and row drag and drop through the drag pasteboard.
//
// The table is flipped (row 0 at the top) and as tall as its rows (at least as tall as the
// enclosing ScrollView shows); put it into a ScrollView to scroll it. reloadData() asks the data
// source and the delegate again and remakes the row views. Row views are made as they come into
// sight: a table that is its scroll view's document has views for the rows shown so far (a long
// list costs its visible rows, not all of them); any other table has a view for every row.
//
// Dragging: a drag of at least 4 pt from a pressed row asks the data source to write the dragged
// rows to the pasteboard; when it answers yes a drag session starts. A table registered for
// dragged types is a drop target: the proposed drop lies above the row boundary nearest to the
// mouse, the data source may retarget it (setDropRow) in validateDrop and performs it in
// acceptDrop.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/DragAndDrop.h"
#include "platform/ui/View.h"

namespace nw::platform {

class TableView;
class Pasteboard;

enum class TableDropOperation { on = 0, above = 1 };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfRows(TableView& table) = 0;
  /// A drag of `rows` is starting: write them to the pasteboard and answer whether the drag may start.
  virtual bool writeRows(TableView&, const std::vector<int>& /*rows*/, Pasteboard&) { return false; }
  /// The operation a drop at the proposed place would perform (none refuses it).
  virtual DragOperation validateDrop(TableView&, const DraggingInfo&, int /*proposedRow*/, TableDropOperation) {
    return DragOperations::none;
  }
  /// Performs the drop; true when it was taken.
  virtual bool acceptDrop(TableView&, const DraggingInfo&, int /*row*/, TableDropOperation) { return false; }
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  /// The view that shows `row` (sized to the row by the table).
  virtual std::shared_ptr<View> viewForRow(TableView& table, int row) = 0;
  /// Row height; the table's rowHeight() when not overridden.
  virtual double heightOfRow(TableView& table, int row);
  virtual bool shouldSelectRow(TableView&, int /*row*/) { return true; }
  virtual void selectionDidChange(TableView&) {}
};

class TableView : public View {
 public:
  explicit TableView(const Rect& frame = Rect::zero());
  ~TableView() override;
  bool isFlipped() const override { return true; }

  void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
  void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
  TableViewDataSource* dataSource() const { return dataSource_; }
  TableViewDelegate* delegate() const { return delegate_; }

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);
  /// Extra space below every row.
  double rowSpacing() const { return spacing_; }
  void setRowSpacing(double s);

  /// Asks for the rows again, remakes the row views and keeps the valid part of the selection.
  void reloadData();
  /// Remakes the views of the given rows only.
  void reloadRows(const std::set<int>& rows);
  int numberOfRows() const { return int(rowTops_.size()); }
  /// The view of a row; with `makeIfNecessary` false only an existing one.
  View* viewAtRow(int row, bool makeIfNecessary = true);
  Rect rectOfRow(int row) const;
  /// The row at a point in the table's coordinates, or -1.
  int rowAtPoint(Point p) const;
  void scrollRowToVisible(int row);
  /// Height of all rows (the table's own height after reloadData()).
  double contentHeight() const;
  /// Makes the views of the rows in sight that have none (the enclosing scroll view calls it as
  /// it scrolls or resizes).
  void makeRowsInSight();

  // ---- Selection ----------------------------------------------------------------------------
  const std::set<int>& selectedRowIndexes() const { return selection_; }
  /// The last selected row, or -1.
  int selectedRow() const;
  void selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection = false);
  void deselectAll();
  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool v) { multiple_ = v; }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool v) { allowsEmpty_ = v; }
  /// Whether the selected rows get a highlight behind their views (on by default).
  void setHighlightsSelection(bool v);
  /// The row of the last click (-1 outside the rows).
  int clickedRow() const { return clickedRow_; }
  void setAction(std::function<void(TableView&)> action) { action_ = std::move(action); }
  void setDoubleAction(std::function<void(TableView&)> action) { doubleAction_ = std::move(action); }

  // ---- Drag and drop --------------------------------------------------------------------------
  void registerForDraggedTypes(std::vector<std::string> types);
  /// Called from validateDrop to move the drop somewhere else.
  void setDropRow(int row, TableDropOperation op);
  /// The place of the drop being validated or shown (row -1 when none).
  int dropRow() const { return dropRow_; }
  TableDropOperation dropOperation() const { return dropOp_; }

  void draw(const Rect& dirty) override;
  void mouseDown(UIEvent& event) override;
  void mouseDragged(UIEvent& event) override;
  void mouseUp(UIEvent& event) override;
  bool mouseDownCanMoveWindow() const override { return false; }
  void setFrameSize(Size size) override;

 private:
  void layoutRows();
  double heightOf(int row);
  void changeSelection(std::set<int> next);
  DragOperation validate(const DraggingInfo& info);
  void placeDropIndicator();

  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  double rowHeight_ = 24;
  double spacing_ = 0;
  std::vector<double> rowTops_;
  std::vector<double> rowHeights_;
  std::vector<std::shared_ptr<View>> rowViews_;
  std::set<int> selection_;
  int lastSelected_ = -1;
  bool multiple_ = false;
  bool allowsEmpty_ = true;
  bool highlights_ = true;
  int clickedRow_ = -1;
  std::function<void(TableView&)> action_;
  std::function<void(TableView&)> doubleAction_;
  std::optional<Point> pressPoint_;
  int pressRow_ = -1;
  bool dragging_ = false;
  int dropRow_ = -1;
  TableDropOperation dropOp_ = TableDropOperation::above;
  bool showDrop_ = false;
  std::shared_ptr<View> dropIndicator_;  // over the rows while a drag is over the table
};

}  // namespace nw::platform
