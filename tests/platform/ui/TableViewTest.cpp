// Tables: rows and their views, selection, and row drag and drop through the drag pasteboard,
// driven by synthetic mouse events through a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/ui/DragAndDrop.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

constexpr const char* kRowType = "dragAndDropRowIdentifier";

// A list of titles that reorders itself by dragging, like a preset list.
struct TitleList : TableViewDataSource, TableViewDelegate {
  std::vector<std::string> titles{"A", "B", "C", "D"};
  bool allowDrag = true;
  std::optional<int> retarget;
  std::vector<std::pair<int, TableDropOperation>> validated;
  int selectionChanges = 0;

  int numberOfRows(TableView&) override { return int(titles.size()); }
  std::shared_ptr<View> viewForRow(TableView&, int) override { return std::make_shared<View>(); }
  void selectionDidChange(TableView&) override { ++selectionChanges; }

  bool writeRows(TableView&, const std::vector<int>& rows, Pasteboard& board) override {
    if (!allowDrag) return false;
    board.declareTypes({kRowType}, this);
    return board.setString(std::to_string(rows.front()), kRowType);
  }
  DragOperation validateDrop(TableView& table, const DraggingInfo&, int row, TableDropOperation op) override {
    validated.emplace_back(row, op);
    if (retarget) table.setDropRow(*retarget, TableDropOperation::above);
    return DragOperations::move;
  }
  bool acceptDrop(TableView&, const DraggingInfo& info, int row, TableDropOperation) override {
    auto text = info.pasteboard->stringForType(kRowType);
    if (!text) return false;
    int from = std::stoi(*text);
    std::string moved = titles[std::size_t(from)];
    titles.erase(titles.begin() + from);
    if (row > from) --row;
    titles.insert(titles.begin() + std::clamp<int>(row, 0, int(titles.size())), moved);
    return true;
  }
};

class TableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeScreens::install(FakeScreens::standardPair());
    window = std::make_unique<Window>(Rect{100, 100, 200, 200}, WindowStyle::titled);
    // A 200x200 window filled by a scroll view with the table: row r spans window y 200-24r
    // down to 176-24r.
    scroll = std::make_shared<ScrollView>(Rect{0, 0, 200, 200});
    window->contentView()->addSubview(scroll);
    table = std::make_shared<TableView>(Rect{0, 0, 200, 200});
    table->setDataSource(&list);
    table->setDelegate(&list);
    table->registerForDraggedTypes({kRowType});
    scroll->setDocumentView(table);
    table->reloadData();
    window->orderFront();
  }
  void TearDown() override {
    DraggingSession::cancel();
    window.reset();
    FakeScreens::uninstall();
  }
  // The middle of a row, in window coordinates, shifted by dy points down.
  Point rowPoint(int row, double dy = 0) { return {50, 200 - (24.0 * row + 12) - dy}; }
  void send(UIEventType type, Point p, ModifierFlags flags = 0) {
    window->sendEvent(UIEvent::mouse(type, p, flags));
  }
  void drag(Point from, Point to) {
    send(UIEventType::leftMouseDown, from);
    send(UIEventType::leftMouseDragged, {from.x, from.y - 2});  // under the drag threshold
    send(UIEventType::leftMouseDragged, {from.x, (from.y + to.y) / 2});
    send(UIEventType::leftMouseDragged, to);
    send(UIEventType::leftMouseUp, to);
  }

  TitleList list;
  std::unique_ptr<Window> window;
  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, RowsAreStackedFromTheTopWithTheirViews) {
  EXPECT_EQ(table->numberOfRows(), 4);
  EXPECT_DOUBLE_EQ(table->contentHeight(), 96);
  EXPECT_EQ(table->rectOfRow(2), (Rect{0, 48, 200, 24}));
  EXPECT_EQ(table->rowAtPoint({10, 50}), 2);
  EXPECT_EQ(table->rowAtPoint({10, 96}), -1);
  ASSERT_NE(table->viewAtRow(1, false), nullptr);
  EXPECT_EQ(table->viewAtRow(1, false)->frame(), (Rect{0, 24, 200, 24}));
  list.titles.pop_back();
  table->selectRowIndexes({3});
  table->reloadData();
  EXPECT_EQ(table->numberOfRows(), 3);
  EXPECT_TRUE(table->selectedRowIndexes().empty()) << "a selected row that went away leaves the selection";
}

TEST_F(TableViewTest, ClicksSelectRowsWithTheModifiersOfMultipleSelection) {
  send(UIEventType::leftMouseDown, rowPoint(1));
  send(UIEventType::leftMouseUp, rowPoint(1));
  EXPECT_EQ(table->selectedRow(), 1);
  EXPECT_EQ(table->clickedRow(), 1);
  send(UIEventType::leftMouseDown, rowPoint(3), ModifierFlag::command);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<int>{3})) << "single selection ignores Command";

  table->setAllowsMultipleSelection(true);
  send(UIEventType::leftMouseDown, rowPoint(1), ModifierFlag::command);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<int>{1, 3}));
  send(UIEventType::leftMouseDown, rowPoint(0), ModifierFlag::shift);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<int>{0, 1, 3}));

  send(UIEventType::leftMouseDown, {50, 20});  // below the rows
  EXPECT_TRUE(table->selectedRowIndexes().empty());
  EXPECT_EQ(table->clickedRow(), -1);
  EXPECT_GE(list.selectionChanges, 4);
}

TEST_F(TableViewTest, DraggingARowMovesItThroughTheDragPasteboard) {
  drag(rowPoint(0), rowPoint(2, 8));  // into the lower half of row 2: above row 3
  EXPECT_EQ(list.titles, (std::vector<std::string>{"B", "C", "A", "D"}));
  ASSERT_FALSE(list.validated.empty());
  EXPECT_EQ(list.validated.back(), std::make_pair(3, TableDropOperation::above));
  EXPECT_EQ(Pasteboard::drag().stringForType(kRowType), "0");
  EXPECT_FALSE(DraggingSession::isActive());
  EXPECT_EQ(table->dropRow(), -1) << "the drop indicator goes away with the drag";
}

TEST_F(TableViewTest, ThePictureOfTheDraggedRowFollowsTheMouse) {
  send(UIEventType::leftMouseDown, rowPoint(1));
  send(UIEventType::leftMouseDragged, {80, 120});
  ASSERT_TRUE(DraggingSession::isActive());
  Window* preview = DraggingSession::previewWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->ignoresMouseEvents());
  EXPECT_EQ(preview->frame(), (Rect{180, 220 - 24, 200, 24})) << "top left at the mouse on the screen";
  send(UIEventType::leftMouseDragged, {90, 100});
  EXPECT_EQ(preview->frame().origin, (Point{190, 200 - 24}));
  send(UIEventType::leftMouseUp, {90, 100});
  EXPECT_EQ(DraggingSession::previewWindow(), nullptr);
}

// A drag whose window goes off the screen under it (a popover closed by Escape) ends there without
// a drop: its picture goes, and the next release, a click in the window shown again, drops nothing.
TEST_F(TableViewTest, ADragEndsWithoutADropWhenItsWindowGoesOffTheScreen) {
  send(UIEventType::leftMouseDown, rowPoint(0));
  send(UIEventType::leftMouseDragged, {80, 120});
  ASSERT_TRUE(DraggingSession::isActive());
  window->orderOut();
  EXPECT_FALSE(DraggingSession::isActive());
  EXPECT_EQ(DraggingSession::previewWindow(), nullptr) << "the row's picture stayed on the screen";

  window->orderFront();
  send(UIEventType::leftMouseDown, rowPoint(2));
  send(UIEventType::leftMouseUp, rowPoint(2));
  EXPECT_EQ(list.titles, (std::vector<std::string>{"A", "B", "C", "D"})) << "the click dropped the row";
  EXPECT_EQ(table->selectedRow(), 2);
}

// The place a drag would drop its row shows over the rows' own views (which cover the table), as a
// line on the boundary above the row the drop goes before; clicks go through it, and it goes with
// the drag.
TEST_F(TableViewTest, TheDropLineShowsOverTheRowViewsWhileARowIsDragged) {
  const auto drawnOver = [&](const Rect& line) {
    // The topmost of the table's children covering the line's middle, as the window draws them.
    const Point middle{line.midX(), line.midY()};
    View* top = nullptr;
    for (const auto& v : table->subviews())
      if (!v->isHidden() && v->frame().contains(middle)) top = v.get();
    return top;
  };
  send(UIEventType::leftMouseDown, rowPoint(0));
  send(UIEventType::leftMouseDragged, rowPoint(1));
  send(UIEventType::leftMouseDragged, rowPoint(2, 8));  // the lower half of row 2: above row 3
  ASSERT_TRUE(DraggingSession::isActive());
  const Rect line{0, 72 - 1, 200, 2};
  View* over = drawnOver(line);
  ASSERT_NE(over, nullptr) << "no drop line over the rows";
  EXPECT_NE(over, table->viewAtRow(2, false));
  EXPECT_NE(over, table->viewAtRow(3, false));
  EXPECT_EQ(over->frame(), line);
  EXPECT_EQ(over->hitTest(Point{line.midX(), line.midY()}), nullptr) << "the line takes the mouse";
  send(UIEventType::leftMouseUp, rowPoint(2, 8));
  EXPECT_EQ(drawnOver(line), table->viewAtRow(3, false)) << "the line stayed after the drop";
}

// The row's picture lies above its own window, also one above pop-up menus.
TEST_F(TableViewTest, ThePictureOfTheDraggedRowLiesAboveItsWindow) {
  window->setLevel(WindowLevel::overlay);
  send(UIEventType::leftMouseDown, rowPoint(1));
  send(UIEventType::leftMouseDragged, {80, 120});
  ASSERT_NE(DraggingSession::previewWindow(), nullptr);
  EXPECT_GE(DraggingSession::previewWindow()->level(), WindowLevel::overlay);
  send(UIEventType::leftMouseUp, {80, 120});
}

TEST_F(TableViewTest, TheDataSourceMayRetargetTheDrop) {
  list.retarget = 0;
  drag(rowPoint(3), rowPoint(1));
  EXPECT_EQ(list.titles, (std::vector<std::string>{"D", "A", "B", "C"}));
}

TEST_F(TableViewTest, NoDragStartsWhenTheDataSourceRefusesOrTheMouseBarelyMoves) {
  list.allowDrag = false;
  drag(rowPoint(0), rowPoint(2));
  EXPECT_EQ(list.titles, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_TRUE(list.validated.empty());

  list.allowDrag = true;
  send(UIEventType::leftMouseDown, rowPoint(0));
  send(UIEventType::leftMouseDragged, rowPoint(0, 3));
  EXPECT_FALSE(DraggingSession::isActive());
  send(UIEventType::leftMouseUp, rowPoint(0, 3));
}

TEST_F(TableViewTest, DropsOfOtherTypesAreRefused) {
  int ended = 0;
  DragOperation result = DragOperations::every;
  Pasteboard::drag().clearContents();
  Pasteboard::drag().setString("{}");
  ASSERT_TRUE(DraggingSession::begin(*table, rowPoint(0), DragOperations::every, [&](DragOperation op) {
    ++ended;
    result = op;
  }));
  send(UIEventType::leftMouseDragged, rowPoint(2));
  EXPECT_EQ(DraggingSession::currentTarget(), nullptr) << "plain text is not a row";
  send(UIEventType::leftMouseUp, rowPoint(2));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(result, DragOperations::none);
  EXPECT_TRUE(list.validated.empty());
}

// A declarative list row as drop target for a JSON record under the plain-text type.
TEST_F(TableViewTest, ViewsTakeDropsOfPlainTextAndHearWhenTargeted) {
  auto row = std::make_shared<View>(Rect{0, 0, 200, 90});  // over the lower part of the table
  window->contentView()->addSubview(row);
  std::vector<bool> targeted;
  std::string dropped;
  DropTargetHandlers handlers;
  handlers.targeted = [&](bool on) { targeted.push_back(on); };
  handlers.perform = [&](const DraggingInfo& info) {
    dropped = info.pasteboard->stringForType().value_or("");
    return true;
  };
  DropTargets::registerView(*row, {PasteboardType::string}, handlers);

  nlohmann::json record = {{"id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}, {"title", "Ink"}, {"kind", "preset"}};
  Pasteboard::drag().clearContents();
  Pasteboard::drag().setString(record.dump());
  DragOperation result = DragOperations::none;
  ASSERT_TRUE(DraggingSession::begin(*table, rowPoint(0), DragOperations::every, [&](DragOperation op) { result = op; }));
  send(UIEventType::leftMouseDragged, {50, 40});   // over the row view
  send(UIEventType::leftMouseDragged, rowPoint(0));  // back over the table, which takes no text
  send(UIEventType::leftMouseDragged, {50, 30});
  send(UIEventType::leftMouseUp, {50, 30});
  EXPECT_EQ(targeted, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(nlohmann::json::parse(dropped), record);
  EXPECT_EQ(result, DragOperations::move);

  EXPECT_FALSE(DraggingSession::isActive());
}

TEST_F(TableViewTest, ScrollingARowIntoViewMovesTheEnclosingScrollView) {
  scroll->setFrameSize({200, 50});
  table->scrollRowToVisible(3);
  EXPECT_DOUBLE_EQ(scroll->offsetY(), 96 - 50);
  table->scrollRowToVisible(2);
  EXPECT_DOUBLE_EQ(scroll->offsetY(), 96 - 50) << "a visible row does not scroll";
  table->scrollRowToVisible(0);
  EXPECT_DOUBLE_EQ(scroll->offsetY(), 0);
}

// A long list costs the rows in sight: the table makes a row's view when the row first comes into
// the scroll view, and clicks still find the row under the pointer.
TEST_F(TableViewTest, RowViewsAreMadeAsTheirRowsComeIntoSight) {
  int made = 0;
  struct Counting : TitleList {
    int* made;
    std::shared_ptr<View> viewForRow(TableView& t, int row) override {
      ++*made;
      return TitleList::viewForRow(t, row);
    }
  } counting;
  counting.made = &made;
  counting.titles.assign(1000, "row");
  table->setDataSource(&counting);
  table->setDelegate(&counting);
  table->reloadData();
  auto madeRows = [&] {
    std::vector<int> rows;
    for (int row = 0; row < table->numberOfRows(); ++row)
      if (table->viewAtRow(row, false)) rows.push_back(row);
    return rows;
  };
  // 200 points show rows 0 to 8 (row 8 in part).
  EXPECT_EQ(madeRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(made, 9);
  table->scrollRowToVisible(999);
  EXPECT_EQ(madeRows().size(), 18u) << "the last nine rows came into sight";
  EXPECT_NE(table->viewAtRow(999, false), nullptr);
  EXPECT_EQ(table->viewAtRow(999, false)->frame(), (Rect{0, 999 * 24.0, 200, 24}));
  EXPECT_EQ(table->rowAtPoint({10, 999 * 24.0 + 1}), 999);
  EXPECT_EQ(table->rowAtPoint({10, 1000 * 24.0}), -1);
  EXPECT_EQ(table->rowAtPoint({10, -1}), -1);
  scroll->setFrameSize({200, 400});  // a taller view shows more rows
  EXPECT_NE(table->viewAtRow(999 - 16, false), nullptr);
  // Outside a scroll view every row is in sight.
  TableView bare(Rect{0, 0, 200, 50});
  made = 0;
  bare.setDataSource(&counting);
  bare.setDelegate(&counting);
  bare.reloadData();
  EXPECT_EQ(made, 1000);
  table->setDataSource(&list);
  table->setDelegate(&list);
}

TEST(PasteboardTest, DeclaredTypesLimitWhatMayBeSetAndEveryClearingCounts) {
  Pasteboard board("test");
  int start = board.changeCount();
  board.declareTypes({"custom"}, &board);
  EXPECT_FALSE(board.setString("x")) << "plain text was not declared";
  EXPECT_TRUE(board.setData({1, 2, 3}, "custom"));
  EXPECT_EQ(board.owner(), &board);
  EXPECT_EQ(board.types(), (std::vector<std::string>{"custom"}));
  EXPECT_EQ(board.availableTypeFromArray({PasteboardType::string, "custom"}), "custom");
  board.clearContents();
  EXPECT_FALSE(board.dataForType("custom"));
  EXPECT_TRUE(board.setString("plain"));
  EXPECT_EQ(board.stringForType(), "plain");
  EXPECT_EQ(board.changeCount(), start + 2);
}

}  // namespace
}  // namespace nw::platform
