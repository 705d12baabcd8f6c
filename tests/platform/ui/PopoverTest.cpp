// Popovers: placement at a rect's edge on fake screens, the closing behaviours (a press on the
// control a popover came from closes it and goes no further), Escape, and tearing off into a
// window by the user's drag only.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/DispatchQueue.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/UIActions.h"

namespace nw::platform {
namespace {

struct Flipped : View {
  using View::View;
  bool isFlipped() const override { return true; }
};

struct Delegate : PopoverDelegate {
  std::vector<std::string> log;
  bool mayClose = true;
  bool mayDetach = false;
  std::shared_ptr<Window> detachWindow;
  void popoverWillShow(Popover&) override { log.push_back("willShow"); }
  void popoverDidShow(Popover&) override { log.push_back("didShow"); }
  bool popoverShouldClose(Popover&) override {
    log.push_back("shouldClose");
    return mayClose;
  }
  void popoverWillClose(Popover&) override { log.push_back("willClose"); }
  void popoverDidClose(Popover&) override { log.push_back("didClose"); }
  bool popoverShouldDetach(Popover&) override { return mayDetach; }
  void popoverDidDetach(Popover&) override { log.push_back("didDetach"); }
  std::shared_ptr<Window> detachableWindowForPopover(Popover&) override { return detachWindow; }
};

class PopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeScreens::install(FakeScreens::standardPair());
    host = std::make_unique<Window>(Rect{100, 500, 400, 200}, WindowStyle::titled);
    button = std::make_shared<View>(Rect{50, 150, 40, 30});  // on screen: (150, 650, 40, 30)
    host->contentView()->addSubview(button);
    host->orderFront();
    other = std::make_unique<Window>(Rect{800, 300, 200, 200}, WindowStyle::titled);
    other->orderFront();
    auto controller = std::make_shared<ViewController>();
    controller->setView(std::make_shared<View>(Rect{0, 0, 200, 100}));
    popover.setContentViewController(controller);
    popover.setDelegate(&delegate);
  }
  void TearDown() override {
    popover.close();
    host.reset();
    other.reset();
    FakeScreens::uninstall();
  }
  // A click as the window's dispatch sees it.
  static void click(Window& w, Point p) {
    UIEvent e = UIEvent::mouse(UIEventType::leftMouseDown, p);
    e.window = &w;
    w.sendEvent(e);
    UIEvent up = UIEvent::mouse(UIEventType::leftMouseUp, p);
    up.window = &w;
    w.sendEvent(up);
  }

  std::unique_ptr<Window> host, other;
  std::shared_ptr<View> button;
  Popover popover;
  Delegate delegate;
};

TEST_F(PopoverTest, ShowsAtTheEdgeOfTheRectInTheViewsCoordinates) {
  struct Case {
    RectEdge edge;
    bool flipped;
    Rect frame;
  };
  for (const Case& c : {Case{RectEdge::minY, false, {70, 548, 200, 100}},  // below
                        Case{RectEdge::maxY, false, {70, 682, 200, 100}},  // above
                        Case{RectEdge::minY, true, {70, 682, 200, 100}},   // a flipped view's minY is its top
                        Case{RectEdge::maxX, false, {192, 615, 200, 100}},
                        Case{RectEdge::minX, false, {192, 615, 200, 100}}}) {  // no room on the left
    std::shared_ptr<View> anchor = button;
    if (c.flipped) {
      anchor = std::make_shared<Flipped>(button->frame());
      host->contentView()->addSubview(anchor);
    }
    popover.show(anchor->bounds(), *anchor, c.edge);
    ASSERT_TRUE(popover.isShown());
    EXPECT_EQ(popover.window()->frame(), c.frame) << int(c.edge) << " flipped " << c.flipped;
    EXPECT_TRUE(popover.window()->isVisible());
    popover.close();
    EXPECT_FALSE(popover.window()->isVisible());
  }
  EXPECT_EQ(delegate.log.front(), "willShow");
}

TEST_F(PopoverTest, TurnsToTheOtherEdgeWhenItDoesNotFit) {
  host->setFrameOrigin({100, 20});  // the button sits 100 pt above the dock: below it does not fit
  popover.show(button->bounds(), *button, RectEdge::minY);
  EXPECT_EQ(popover.shownEdge(), RectEdge::maxY);
  EXPECT_DOUBLE_EQ(popover.window()->frame().minY(), 20 + 150 + 30 + 2);
  popover.close();

  // In the screen's corner: wider than the room right of the button and without room below it,
  // it opens above the button, slid left into the screen, and never over the button.
  host->setFrameOrigin({1300, 0});  // the button at (1350, 150, 40, 30); the screen ends at x 1440
  popover.show(button->bounds(), *button, RectEdge::minY);
  EXPECT_EQ(popover.shownEdge(), RectEdge::maxY);
  EXPECT_EQ(popover.window()->frame(), Rect(1440 - 200, 150 + 30 + 2, 200, 100));
}

// A content size beyond what its window may take (the window's greatest size lowered as rows went):
// the popover is placed by the size the window takes, its top edge at the button, not by the size
// asked for, which left it hanging below the button by the difference.
TEST_F(PopoverTest, AContentSizeBeyondTheWindowsBoundsStillPlacesItAtTheButton) {
  popover.show(button->bounds(), *button, RectEdge::minY);  // below the button: its top at 650 - 2
  const double top = 650 - 2;
  ASSERT_DOUBLE_EQ(popover.window()->frame().maxY(), top);
  popover.window()->setMaxSize(Size{1000, 76});
  for (const Size asked : {Size{200, 100}, Size{180, 124}}) {
    popover.setContentSize(asked);
    EXPECT_DOUBLE_EQ(popover.window()->frame().maxY(), top) << asked.height;
    popover.show(button->bounds(), *button, RectEdge::minY);
    EXPECT_EQ(popover.window()->frame(), Rect(170 - asked.width / 2, top - 76, asked.width, 76)) << asked.height;
  }
}

// A content controller that notes when its view appears and disappears.
struct Watching : ViewController {
  std::vector<std::string> log;
  void viewWillAppear() override { log.push_back("willAppear"); }
  void viewDidAppear() override { log.push_back("didAppear"); }
  void viewWillDisappear() override { log.push_back("willDisappear"); }
  void viewDidDisappear() override { log.push_back("didDisappear"); }
};

TEST_F(PopoverTest, TheContentControllerHearsItsViewAppearAndDisappear) {
  auto watching = std::make_shared<Watching>();
  watching->setView(std::make_shared<View>(Rect{0, 0, 200, 100}));
  popover.setContentViewController(watching);
  popover.show(button->bounds(), *button, RectEdge::minY);
  EXPECT_EQ(watching->log, (std::vector<std::string>{"willAppear", "didAppear"}));
  popover.show(button->bounds(), *button, RectEdge::minY);
  EXPECT_EQ(watching->log.size(), 2u) << "placing it again is no new appearance";
  popover.close();
  EXPECT_EQ(watching->log, (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
}

TEST_F(PopoverTest, ClosingFollowsTheBehaviour) {
  struct Case {
    PopoverBehavior behavior;
    bool closedByOtherWindow;
    bool closedByHost;
  };
  for (const Case& c : {Case{PopoverBehavior::applicationDefined, false, false},
                        Case{PopoverBehavior::transient, true, true},
                        Case{PopoverBehavior::semitransient, false, true}}) {
    popover.setBehavior(c.behavior);
    popover.show(button->bounds(), *button, RectEdge::minY);
    click(*popover.window(), {10, 10});
    EXPECT_TRUE(popover.isShown()) << "a click inside never closes";
    click(*other, {10, 10});
    EXPECT_EQ(!popover.isShown(), c.closedByOtherWindow) << int(c.behavior);
    popover.show(button->bounds(), *button, RectEdge::minY);
    click(*host, {10, 10});
    EXPECT_EQ(!popover.isShown(), c.closedByHost) << int(c.behavior);
    popover.close();
  }
}

TEST_F(PopoverTest, EscapeAndPerformCloseAskTheDelegate) {
  popover.setBehavior(PopoverBehavior::transient);
  popover.show(button->bounds(), *button, RectEdge::minY);
  delegate.mayClose = false;
  popover.performClose();
  EXPECT_TRUE(popover.isShown());
  delegate.mayClose = true;
  UIEvent esc = UIEvent::key(UIEventType::keyDown, 53, "\x1b");
  esc.window = popover.window();
  popover.window()->sendEvent(esc);
  EXPECT_FALSE(popover.isShown());
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"willShow", "didShow", "shouldClose", "shouldClose", "willClose",
                                                    "didClose"}));
}

TEST_F(PopoverTest, DetachingHandsOverToTheDelegatesWindowAtTheSameTopLeft) {
  popover.setBehavior(PopoverBehavior::transient);
  popover.show(button->bounds(), *button, RectEdge::minY);  // (70, 548, 200, 100)
  EXPECT_FALSE(popover.detach()) << "the delegate says no";
  EXPECT_TRUE(popover.isShown());

  delegate.mayDetach = true;
  delegate.detachWindow = std::make_shared<Window>(Rect{0, 0, 250, 120}, WindowStyle::titled);
  ASSERT_TRUE(popover.detach());
  EXPECT_TRUE(popover.isDetached());
  EXPECT_FALSE(popover.isShown());
  EXPECT_FALSE(popover.window()->isVisible());
  EXPECT_EQ(popover.detachedWindow(), delegate.detachWindow);
  EXPECT_EQ(delegate.detachWindow->frame(), (Rect{70, 528, 250, 120}));
  EXPECT_TRUE(delegate.detachWindow->isVisible());
  click(*host, {10, 10});
  EXPECT_TRUE(delegate.detachWindow->isVisible()) << "a torn-off window stays";
  EXPECT_EQ(delegate.log.back(), "didDetach");
}

TEST_F(PopoverTest, DraggingThePopoverAwayTearsItOffIntoItsOwnWindow) {
  popover.show(button->bounds(), *button, RectEdge::minY);
  Window& w = *popover.window();
  auto drag = [&](Point from, Point to) {
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, from));
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, to));
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, to));
  };
  drag({20, 20}, {60, 0});
  EXPECT_FALSE(popover.isDetached());
  EXPECT_EQ(w.frame().origin, (Point{70, 548})) << "a popover that may not detach goes back";

  delegate.mayDetach = true;
  drag({20, 20}, {60, 0});
  EXPECT_TRUE(popover.isDetached());
  EXPECT_TRUE(popover.isShown()) << "without a window of the delegate the popover's own window stays";
  EXPECT_EQ(popover.detachedWindow().get(), &w);
  EXPECT_EQ(w.frame().origin, (Point{110, 528}));
  popover.show(button->bounds(), *button, RectEdge::minY);
  EXPECT_EQ(w.frame().origin, (Point{110, 528})) << "showing again leaves a torn-off popover where it is";
  popover.close();
  EXPECT_FALSE(popover.isDetached());
}

// The window manager settles a window it just mapped by moves of its own: no drag of the user, so
// a detachable popover stays a popover (torn off, it went away as soon as it opened).
TEST_F(PopoverTest, TheWindowSystemMovingItIsNoTearOff) {
  delegate.mayDetach = true;
  delegate.detachWindow = std::make_shared<Window>(Rect{0, 0, 200, 140}, WindowStyle::borderless);
  popover.setBehavior(PopoverBehavior::transient);
  popover.show(button->bounds(), *button, RectEdge::minY);
  popover.window()->qtWindow()->move(popover.window()->qtWindow()->pos() + QPoint(4, 3));
  QApplication::processEvents();
  EXPECT_FALSE(popover.isDetached());
  EXPECT_TRUE(popover.isShown());
  EXPECT_FALSE(delegate.detachWindow->isVisible());
}

// A press on the control the popover was shown from closes it and reaches the control no more:
// the control would open it again at once. A press elsewhere in that window still arrives.
TEST_F(PopoverTest, APressOnTheControlItWasShownFromClosesItAndGoesNoFurther) {
  struct Pressed : View {
    using View::View;
    int presses = 0;
    void mouseDown(UIEvent&) override { ++presses; }
  };
  auto control = std::make_shared<Pressed>(Rect{50, 150, 40, 30});  // over the anchor: (150, 650) on screen
  auto elsewhere = std::make_shared<Pressed>(Rect{250, 20, 40, 30});
  host->contentView()->addSubview(control);
  host->contentView()->addSubview(elsewhere);
  struct Case {
    PopoverBehavior behavior;
    std::shared_ptr<Pressed> target;
    bool reaches;
  };
  for (const Case& c : {Case{PopoverBehavior::transient, control, false}, Case{PopoverBehavior::semitransient, control, false},
                        Case{PopoverBehavior::transient, elsewhere, true}}) {
    popover.setBehavior(c.behavior);
    popover.show(button->bounds(), *button, RectEdge::minY);
    const int before = c.target->presses;
    const Point inside{c.target->frame().midX(), c.target->frame().midY()};
    UIEvent::simulateMouseLocation(host->contentView()->convertPointToScreen(inside));
    click(*host, inside);
    UIEvent::simulateMouseLocation(std::nullopt);
    EXPECT_FALSE(popover.isShown()) << int(c.behavior);
    EXPECT_EQ(c.target->presses - before, c.reaches ? 1 : 0) << int(c.behavior);
  }
}

TEST_F(PopoverTest, ATornOffWindowFollowsTheDragFromTheMomentItComesLoose) {
  delegate.mayDetach = true;
  delegate.detachWindow = std::make_shared<Window>(Rect{0, 0, 200, 140}, WindowStyle::borderless);
  popover.show(button->bounds(), *button, RectEdge::minY);  // (70, 548, 200, 100)
  Window& w = *popover.window();
  // The window system reports the hand's screen points; the popover's window keeps its grab.
  auto at = [&](UIEventType type, Point onScreen) {
    UIEvent e = UIEvent::mouse(type, onScreen - w.frame().origin);
    e.locationOnScreen = onScreen;
    w.sendEvent(e);
  };
  at(UIEventType::leftMouseDown, {90, 628});  // 20 pt in, 20 pt below the top
  at(UIEventType::leftMouseDragged, {130, 618});
  ASSERT_TRUE(popover.isDetached());
  Window& torn = *delegate.detachWindow;
  EXPECT_EQ(torn.frame(), (Rect{110, 498, 200, 140})) << "it takes the popover's top left";
  for (Point p : {Point{300, 500}, Point{600, 420}}) {
    at(UIEventType::leftMouseDragged, p);
    EXPECT_EQ(torn.frame().origin, (Point{p.x - 20, p.y + 20 - 140})) << "it follows the hand";
    EXPECT_TRUE(w.isVisible()) << "the popover's window keeps the drag until the release";
  }
  at(UIEventType::leftMouseUp, {600, 420});
  MainQueue::drain();
  EXPECT_FALSE(w.isVisible()) << "the popover's window goes at the release";
  EXPECT_TRUE(torn.isVisible());
  EXPECT_EQ(torn.frame().origin, (Point{580, 300})) << "the hand's point of the popover stays under it";
  EXPECT_TRUE(torn.frame().contains(Point{600, 420}));
}

TEST_F(PopoverTest, SnapsBackToWhereItWasShownOnTheScreenSideAndWithinTheScreen) {
  // A flipped view at the right edge of the screen: maxY is its bottom, and the popover, 200 pt
  // wide around a rect at x 1400...1440, is pushed back onto the screen.
  auto edgeWindow = std::make_unique<Window>(Rect{1100, 400, 340, 200}, WindowStyle::titled);
  auto flipped = std::make_shared<Flipped>(Rect{0, 0, 340, 200});
  edgeWindow->contentView()->addSubview(flipped);
  edgeWindow->orderFront();
  popover.show(Rect{300, 50, 40, 30}, *flipped, RectEdge::maxY);
  Rect placed = popover.window()->frame();
  EXPECT_EQ(placed, (Rect{1240, 418, 200, 100}));
  EXPECT_EQ(popover.shownEdge(), RectEdge::maxY);
  test::drag(*popover.window()->contentView(), {20, 20}, {80, 60});
  EXPECT_FALSE(popover.isDetached());
  EXPECT_EQ(popover.window()->frame(), placed);
  popover.close();
}

TEST_F(PopoverTest, ATransientPopoverBecomesKeySoThatEscapeReachesIt) {
  host->makeKeyWindow();
  popover.setBehavior(PopoverBehavior::transient);
  popover.show(button->bounds(), *button, RectEdge::minY);
  EXPECT_EQ(Window::keyWindow(), popover.window());
  // Escape as Qt delivers it: to the key window.
  popover.window()->sendEvent(UIEvent::key(UIEventType::keyDown, 53, "\x1b"));
  EXPECT_FALSE(popover.isShown());

  popover.setBehavior(PopoverBehavior::applicationDefined);
  host->makeKeyWindow();
  popover.show(button->bounds(), *button, RectEdge::minY);
  EXPECT_EQ(Window::keyWindow(), host.get());
}

}  // namespace
}  // namespace nw::platform
