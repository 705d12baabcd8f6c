// Tab views: selection by click and by the program, the delegate's say, pages shown in the
// content area, and items that draw their own tab labels.
#include <gtest/gtest.h>

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabView.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

// Draws its label as a solid red pill and reports a fixed size, so the tests can work out tab
// positions and pixels without measuring text. Three labels of 60 make 180, which centred in a
// width of 240 start at x 30, 90 and 150.
struct PillItem : TabViewItem {
  using TabViewItem::TabViewItem;
  void drawLabel(bool, const Rect& rect) override {
    GraphicsContext::current()->setFillColor(Color::red());
    GraphicsContext::current()->fillPath(BezierPath::withRoundedRect(rect, 2, 2));
  }
  Size sizeOfLabel(bool) const override { return {60, 16}; }
};

struct TabViewTestDelegate : TabViewDelegate {
  std::vector<std::string> log;
  bool refuse = false;
  bool shouldSelect(TabView&, TabViewItem& item) override {
    log.push_back("should " + item.identifier());
    return !refuse;
  }
  void didSelect(TabView& tabs, TabViewItem& item) override {
    // The index is read inside the callback, so the log also shows that the selection has already
    // changed by the time didSelect runs.
    log.push_back("did " + item.identifier() + " " + std::to_string(tabs.indexOfSelectedItem()));
  }
};

class TabViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeScreens::install(FakeScreens::standardPair());
    window = std::make_unique<Window>(Rect{100, 100, 240, 124}, WindowStyle::titled);
    tabs = std::make_shared<TabView>(Rect{0, 0, 240, 124});
    window->contentView()->addSubview(tabs);
    for (const char* id : {"general", "guides", "shortcuts"}) {
      auto item = std::make_shared<PillItem>(id);
      item->setView(std::make_shared<View>());
      tabs->addItem(item);
    }
    // The delegate goes on after the items are added, so nothing from adding them reaches the log.
    tabs->setDelegate(&delegate);
    window->orderFront();
  }
  void TearDown() override {
    window.reset();
    FakeScreens::uninstall();
  }
  std::unique_ptr<Window> window;
  std::shared_ptr<TabView> tabs;
  TabViewTestDelegate delegate;
};

TEST_F(TabViewTest, TheFirstPageShowsInTheContentArea) {
  EXPECT_EQ(tabs->indexOfSelectedItem(), 0);
  auto page = tabs->items()[0]->view();
  EXPECT_EQ(page->superview(), tabs.get());
  EXPECT_EQ(page->frame(), (Rect{0, 0, 240, 100}));
  // The strip takes the top 24 of the 124 points, which leaves 100 for the page. Label 1 starts at
  // 30 + 60 = 90.
  EXPECT_EQ(tabs->labelRect(1), (Rect{90, 102, 60, 20}));
}

TEST_F(TabViewTest, ClicksOnTabsSelectWhenTheDelegateAgrees) {
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {200, 110}));  // the third tab
  EXPECT_EQ(tabs->indexOfSelectedItem(), 2);
  EXPECT_EQ(tabs->items()[0]->view()->superview(), nullptr) << "the old page leaves";
  // A refused selection logs its "should" but no "did", and the index stays at 2. Selecting from
  // the program asks the delegate just as a click does.
  delegate.refuse = true;
  tabs->selectItemWithIdentifier("guides");
  EXPECT_EQ(tabs->indexOfSelectedItem(), 2);
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"should shortcuts", "did shortcuts 2", "should guides"}));
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {120, 50}));  // the page, not a tab
  EXPECT_EQ(delegate.log.size(), 3u);
}

TEST_F(TabViewTest, ItemsDrawTheirOwnLabels) {
  QImage image = tabs->grabImage();
  Rect pill = tabs->labelRect(0);  // y up; the image is y down
  // Label 0 is {30, 102, 60, 20}, so its middle (60, 112) becomes pixel (60, 12). The second
  // probe, x 5, lies left of the first label.
  int x = int(pill.midX()), y = int(124 - pill.midY());
  EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::red));
  EXPECT_NE(image.pixelColor(5, y), QColor(Qt::red));
}

TEST_F(TabViewTest, RemovingTheSelectedPageSelectsItsNeighbour) {
  tabs->selectItemAtIndex(1);
  // Once "guides" is gone, "shortcuts" moves down into index 1 and becomes the selected item.
  tabs->removeItem(tabs->items()[1].get());
  EXPECT_EQ(tabs->numberOfItems(), 2);
  EXPECT_EQ(tabs->selectedItem()->identifier(), "shortcuts");
  tabs->setType(TabView::Type::noTabs);
  EXPECT_EQ(tabs->selectedItem()->view()->frame(), (Rect{0, 0, 240, 124}));
}

}  // namespace
}  // namespace nw::platform
