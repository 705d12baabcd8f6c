// Views in windows: redraw coalescing, hierarchy, conversions and hit testing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/ui/Declarative.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/support/DrawingView.h"

namespace nw::platform {
namespace {

using testing::DrawingView;

// Gives each test the same pair of fake screens. Windows are locals of the test bodies, so they
// are destroyed before TearDown takes the screens away.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeScreens::install(FakeScreens::standardPair()); }
  void TearDown() override { FakeScreens::uninstall(); }
};

TEST_F(ViewTest, RedrawRequestsAreCoalescedIntoOneDrawWithTheirUnion) {
  Window window(Rect{100, 100, 200, 200}, WindowStyle::titled);
  auto view = std::make_shared<DrawingView>(Rect{0, 0, 200, 200}, false);
  window.setContentView(view);
  window.orderFront();
  // Lets the first drawing of the shown window happen now, so that the counter reset below starts
  // from a view with nothing pending.
  QCoreApplication::processEvents();
  view->draws = 0;

  view->setNeedsDisplayInRect({10, 10, 20, 20});
  view->setNeedsDisplayInRect({50, 60, 10, 10});
  view->setNeedsDisplayInRect({15, 15, 5, 5});
  EXPECT_TRUE(view->needsDisplay());
  EXPECT_EQ(view->draws, 0);  // nothing is drawn until the loop turns
  QCoreApplication::processEvents();
  EXPECT_EQ(view->draws, 1);
  // The first two rectangles reach from (10, 10) to (60, 70), which is a size of 50 by 60. The
  // third lies within the first and adds nothing.
  EXPECT_EQ(view->lastDirty, Rect(10, 10, 50, 60));
  EXPECT_FALSE(view->needsDisplay());

  // A request outside the bounds is dropped; a later one draws again.
  view->setNeedsDisplayInRect({500, 500, 10, 10});
  EXPECT_FALSE(view->needsDisplay());
  view->setNeedsDisplay();
  // Draws at once, without waiting for the event loop.
  view->displayIfNeeded();
  EXPECT_EQ(view->draws, 2);
  EXPECT_EQ(view->lastDirty, view->bounds());
}

TEST_F(ViewTest, ConversionsBetweenViewsWindowAndScreen) {
  // A window on the second screen; an unflipped content view with a flipped child.
  Window window(Rect{2000, 100, 300, 200}, WindowStyle::borderless);
  auto content = window.contentViewShared();
  auto flipped = std::make_shared<DrawingView>(Rect{50, 20, 100, 80}, true);
  auto inner = std::make_shared<DrawingView>(Rect{10, 10, 30, 30}, false);
  content->addSubview(flipped);
  flipped->addSubview(inner);

  // Top-left of the flipped view's bounds is its frame's top-left: (50, 100) in the window.
  EXPECT_EQ(flipped->convertPointToView({0, 0}, nullptr), Point(50, 100));
  EXPECT_EQ(flipped->convertPointFromView({50, 100}, nullptr), Point(0, 0));
  // inner sits 10 below the flipped view's top: its frame spans y 10..40 from the top.
  EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), Point(60, 60));
  // The origin of inner is its bottom left, since it is not flipped. In the flipped parent, where
  // y runs down, that corner is at 10 + 30 = 40; in the window it is at 100 - 40 = 60.
  EXPECT_EQ(inner->convertPointToView({0, 0}, flipped.get()), Point(10, 40));
  EXPECT_EQ(inner->convertRectToView({0, 0, 30, 30}, nullptr), Rect(60, 60, 30, 30));

  Point onScreen = inner->convertPointToScreen({5, 5});
  // (5, 5) in inner is (65, 65) in the window, and the window's origin (2000, 100) is added to
  // that.
  EXPECT_EQ(onScreen, Point(2065, 165));
  EXPECT_EQ(inner->convertPointFromScreen(onScreen), Point(5, 5));
  EXPECT_EQ(window.screen()->displayNumber(), 2u);
  // Into global display coordinates and back.
  Point display = Screen::displayPointFromScreen(onScreen);
  // Display coordinates run down from the top of a screen 900 high, so y becomes 735 while x stays
  // the same.
  EXPECT_EQ(display, Point(2065, 900 - 165));
  EXPECT_EQ(inner->convertPointFromScreen(Screen::screenPointFromDisplay(display)), Point(5, 5));
}

TEST_F(ViewTest, UnflippedSubviewsKeepTheirDistanceFromTheBottom) {
  auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto child = std::make_shared<View>(Rect{10, 10, 20, 20});
  parent->addSubview(child);
  // Qt measures from the top, so y is 100 - (10 + 20) = 70. When the parent grows to 200 the
  // widget moves to 170, though the child's own frame does not change.
  EXPECT_EQ(child->widget()->geometry(), QRect(10, 70, 20, 20));
  parent->setFrameSize({100, 200});
  EXPECT_EQ(child->widget()->geometry(), QRect(10, 170, 20, 20));
  EXPECT_EQ(child->frame(), Rect(10, 10, 20, 20));
}

TEST_F(ViewTest, FrameChangesArePostedOncePerChangeWhenAsked) {
  auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
  int posts = 0;
  auto token = NotificationCenter::shared().addObserver(kViewFrameDidChangeNotification,
                                                        static_cast<const void*>(view.get()), nullptr,
                                                        [&](const Notification&) { ++posts; });
  view->setFrame({5, 5, 20, 20});
  EXPECT_EQ(posts, 0);  // off by default
  view->setPostsFrameChangedNotifications(true);
  view->setFrame({6, 6, 30, 30});  // moved and resized: one post
  EXPECT_EQ(posts, 1);
  view->setFrame({6, 6, 30, 30});  // no change
  EXPECT_EQ(posts, 1);
  view->setFrameSize({40, 40});
  view->setFrameOrigin({0, 0});
  // The size and the origin are set by separate calls, and each one posts: 1 + 2 = 3.
  EXPECT_EQ(posts, 3);
}

TEST_F(ViewTest, HierarchyHitTestingAndHiddenViews) {
  Window window(Rect{0, 0, 200, 200}, WindowStyle::titled);
  auto content = window.contentViewShared();
  auto a = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto b = std::make_shared<View>(Rect{50, 50, 100, 100});
  content->addSubview(a);
  content->addSubview(b);
  EXPECT_EQ(a->window(), &window);
  // The point lies in both views, as a spans 0 to 100 and b spans 50 to 150 on each axis.
  EXPECT_EQ(content->hitTest({75, 75}), b.get());  // later subviews are in front
  EXPECT_EQ(content->hitTest({25, 25}), a.get());
  b->setHidden(true);
  EXPECT_EQ(content->hitTest({75, 75}), a.get());
  EXPECT_EQ(content->hitTest({175, 175}), content.get());
  // b is already a subview here, so this moves it behind a and does not add it a second time. The
  // count of 1 after its removal confirms that.
  content->addSubview(b, View::Order::below, a.get());
  EXPECT_EQ(content->subviews().front(), b);
  b->removeFromSuperview();
  EXPECT_EQ(b->superview(), nullptr);
  EXPECT_EQ(b->window(), nullptr);
  EXPECT_EQ(content->subviews().size(), 1u);
}

// A subtree that goes into a window or leaves it: each of its views hears that it will move and
// that it moved, top first, with the window it goes to.
TEST_F(ViewTest, EveryViewOfAMovedSubtreeHearsItMoveToOrFromAWindow) {
  // Writes down both callbacks. The first is told the window to come, or null when leaving, while
  // the second asks window() and so shows that the view's window has already been updated.
  struct Listening : View {
    Listening(std::string name, std::vector<std::string>& log) : View(Rect{0, 0, 10, 10}), name_(std::move(name)), log_(log) {}
    void viewWillMoveToWindow(Window* w) override { log_.push_back(name_ + (w ? " will go in" : " will leave")); }
    void viewDidMoveToWindow() override { log_.push_back(name_ + (window() ? " in" : " out")); }
    std::string name_;
    std::vector<std::string>& log_;
  };
  // Declared before the views and the window, so it is destroyed after them and their references
  // to it stay valid.
  std::vector<std::string> log;
  auto card = std::make_shared<Listening>("card", log);
  auto row = std::make_shared<Listening>("row", log);
  auto control = std::make_shared<Listening>("control", log);
  row->addSubview(control);
  card->addSubview(row);
  EXPECT_TRUE(log.empty()) << "no window yet";

  Window window(Rect{0, 0, 200, 200}, WindowStyle::titled);
  window.contentView()->addSubview(card);
  // The whole subtree hears "will" before any view hears "did", so during the first round no view
  // has been told yet that it has moved.
  EXPECT_EQ(log, (std::vector<std::string>{"card will go in", "row will go in", "control will go in", "card in", "row in",
                                           "control in"}));
  log.clear();
  card->removeFromSuperview();
  EXPECT_EQ(log, (std::vector<std::string>{"card will leave", "row will leave", "control will leave", "card out", "row out",
                                           "control out"}));
  log.clear();
  // A content view enters the window with its subtree too, so the deepest view hears it last here
  // as well.
  window.setContentView(card);
  EXPECT_EQ(log.back(), "control in");
  EXPECT_EQ(control->window(), &window);
}

TEST_F(ViewTest, HostedQtWidgetFillsTheViewAndFollowsItsSize) {
  auto view = std::make_shared<View>(Rect{0, 0, 80, 30});
  auto* control = new QWidget;
  view->hostQtWidget(control);
  EXPECT_EQ(control->parentWidget(), view->widget());
  EXPECT_EQ(control->geometry(), QRect(0, 0, 80, 30));
  view->setFrameSize({120, 40});
  EXPECT_EQ(control->geometry(), QRect(0, 0, 120, 40));
  // Turns null by itself when the widget is destroyed, so it can still be asked after the
  // deletion, when the plain pointer would dangle.
  QPointer<QWidget> watch(control);
  view->hostQtWidget(nullptr);
  EXPECT_FALSE(watch->isVisible());
  // Delivers the pending deletion directly, so the test does not depend on when an event loop
  // would get to it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // deleted on the next turn
  EXPECT_TRUE(watch.isNull());
}

TEST_F(ViewTest, LayoutRunsBeforeDrawingAndBackingAlignment) {
  struct Laid : View {
    using View::View;
    int layouts = 0;
    void layout() override { ++layouts; }
  };
  auto v = std::make_shared<Laid>(Rect{0, 0, 50, 50});
  v->grabImage();
  // A new view still needs layout, so the first grab runs it. The second grab finds nothing
  // changed and runs none.
  EXPECT_EQ(v->layouts, 1);
  v->grabImage();
  EXPECT_EQ(v->layouts, 1);
  v->setFrameSize({60, 60});
  v->layoutSubtreeIfNeeded();
  EXPECT_EQ(v->layouts, 2);
  // The edges are rounded, not the size: 0.3 to 10.7 becomes 0 to 11, and 0.6 to 10.8 becomes 1 to
  // 11. Rounding the width of 10.4 alone would give 10.
  EXPECT_EQ(v->backingAlignedRect({0.3, 0.6, 10.4, 10.2}), Rect(0, 1, 11, 10));
}

}  // namespace
}  // namespace nw::platform

namespace nw::platform {
namespace {

TEST_F(ViewTest, FittingSizeChangesBubbleThroughStacksAndScrollViewsToTheHandlers) {
  auto root = std::make_shared<View>(Rect{0, 0, 240, 400});
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 240, 300});
  auto stack = std::make_shared<StackView>(StackView::Axis::vertical, 0);
  auto row = std::make_shared<View>(Rect{0, 0, 240, 32});
  stack->addArrangedSubview(row);
  scroll->setDocumentView(stack);
  root->addSubview(scroll);
  std::vector<std::string> heard;
  // The handler is given the view where the change began, not the one it is set on, so root can
  // tell a change of the row from one of another view.
  root->setFittingSizeHandler([&](View& changed) { heard.push_back(&changed == row.get() ? "root:row" : "root:other"); });
  stack->setFittingSizeHandler([&](View&) { heard.push_back("stack"); });
  // Clears the layout marks left by building the tree, so those checked below come from the
  // invalidation alone.
  root->layoutSubtreeIfNeeded();
  EXPECT_FALSE(scroll->needsLayout());

  row->invalidateFittingSize();
  EXPECT_EQ(heard, (std::vector<std::string>{"stack", "root:row"}));  // innermost first
  EXPECT_TRUE(stack->needsLayout());
  EXPECT_TRUE(scroll->needsLayout());
  EXPECT_TRUE(root->needsLayout());

  // A stack's own changes are changes of its fitting size.
  heard.clear();
  row->setHidden(true);
  stack->addArrangedSubview(std::make_shared<View>(Rect{0, 0, 240, 32}));
  // Hiding the row and adding a view each send one round through stack and root. Even for the
  // hidden row, the view that root hears of is not the row.
  EXPECT_EQ(heard, (std::vector<std::string>{"stack", "root:other", "stack", "root:other"}));
}

TEST_F(ViewTest, SetFrameLaysOutAtOnceAndSetFlippedTurnsTheSubviews) {
  struct Column : View {
    using View::View;
    int layouts = 0;
    std::shared_ptr<View> top = std::make_shared<View>(Rect{0, 0, 10, 20});
    // Keeps a strip of height 20 along the visible top edge. That is y = height - 20 when y runs
    // up, so 180 at a height of 200, and y = 0 when flipped.
    void layout() override {
      ++layouts;
      top->setFrame({0, isFlipped() ? 0 : bounds().height() - 20, bounds().width(), 20});
    }
  };
  auto column = std::make_shared<Column>(Rect{0, 0, 100, 100});
  column->addSubview(column->top);
  column->setFrame({0, 0, 120, 200});
  EXPECT_EQ(column->layouts, 1);
  EXPECT_EQ(column->top->frame(), Rect(0, 180, 120, 20));
  column->setFrame({5, 5, 120, 200});  // a move alone needs no layout
  EXPECT_EQ(column->layouts, 1);

  // Turning the axis makes a new layout necessary even though the size is the same, because the
  // strip's y depends on the direction.
  column->setFlipped(true);
  EXPECT_TRUE(column->isFlipped());
  column->layoutSubtreeIfNeeded();
  EXPECT_EQ(column->top->frame(), Rect(0, 0, 120, 20));
  // Flipped: the subview at y 0 is at the top; its own top left is the column's origin.
  EXPECT_EQ(column->top->convertPointToView({0, 20}, column.get()), Point(0, 0));
  // In a flipped view y runs down as it does in Qt, so the frame and the widget's geometry agree
  // without conversion.
  EXPECT_EQ(column->top->widget()->geometry(), QRect(0, 0, 120, 20));
}

TEST_F(ViewTest, HitAreasReachBeyondTheBoundsWithinTheSuperview) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto glyph = std::make_shared<View>(Rect{40, 40, 10, 10});
  root->addSubview(glyph);
  EXPECT_EQ(root->hitTest({38, 45}), root.get());
  // The area grows from 40..50 on both axes to x 36..54 and y 38..52.
  glyph->setHitAreaOutsets({2, 4, 2, 4});  // top, left, bottom, right
  struct Case {
    Point p;
    bool hits;
  };
  // The lower edges belong to the area and the upper one tried does not: x 36 and y 38 hit, y 52
  // misses. Points just inside or outside pin down each side.
  for (const Case& c : {Case{{38, 45}, true}, Case{{36, 45}, true}, Case{{35.9, 45}, false}, Case{{53.9, 45}, true},
                        Case{{45, 38}, true}, Case{{45, 37.9}, false}, Case{{45, 51.9}, true}, Case{{45, 52}, false}}) {
    // Comparing two bools checks the misses as well as the hits, and the message names the point
    // that failed.
    EXPECT_EQ(root->hitTest(c.p) == glyph.get(), c.hits) << c.p.x << "," << c.p.y;
  }
}

}  // namespace
}  // namespace nw::platform
