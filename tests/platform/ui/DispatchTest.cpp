// Event dispatch as a user meets it: clicks in windows that move by their background, views
// and windows that go away in their own handlers, tracking events through monitors, control-
// clicks, the first responder giving up, and panels that take no focus until a field needs it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QWindow>
#include <functional>
#include <utility>

#include "platform/ManualClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/UIActions.h"

namespace nw::platform {
namespace {

struct Recorder : View {
  using View::View;
  std::vector<std::string> log;
  void mouseDown(UIEvent&) override { log.push_back("down"); }
  void mouseDragged(UIEvent&) override { log.push_back("dragged"); }
  void mouseUp(UIEvent&) override { log.push_back("up"); }
  void rightMouseDown(UIEvent&) override { log.push_back("rightDown"); }
  void rightMouseUp(UIEvent&) override { log.push_back("rightUp"); }
  void mouseEntered(UIEvent&) override { log.push_back("entered"); }
  void mouseExited(UIEvent&) override { log.push_back("exited"); }
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeScreens::install(FakeScreens::standardPair()); }
  void TearDown() override {
    test::deleteDisposedWidgets();
    FakeScreens::uninstall();
  }
};

TEST_F(DispatchTest, ATapInAWindowMovableByItsBackgroundReachesTheView) {
  struct Case {
    Point releaseAt;  // in window coordinates; the press is at (50, 50)
    bool tap;
  };
  for (const Case& c : {Case{{50, 50}, true}, Case{{52, 51}, true}, Case{{54, 50}, false}, Case{{80, 20}, false}}) {
    Window w(Rect{200, 200, 200, 200}, WindowStyle::borderless);
    w.setMovableByWindowBackground(true);
    auto view = std::make_shared<Recorder>(Rect{0, 0, 200, 200});
    w.contentView()->addSubview(view);
    w.orderFront();
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {50, 50}));
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, c.releaseAt));
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, c.releaseAt));
    Point moved = w.frame().origin - Point{200, 200};
    if (c.tap) {
      EXPECT_EQ(view->log.back(), "up") << c.releaseAt.x;
      EXPECT_EQ(moved, Point(0, 0));
    } else {
      EXPECT_NE(view->log.back(), "up") << c.releaseAt.x;
      // The window follows the whole way from the press, the first 3 pt included.
      EXPECT_EQ(moved, (c.releaseAt - Point{50, 50}));
    }
  }
}

// A press and drags as the window system reports them: each event carries the screen point, and
// a window location relative to where the window is by the program's account.
UIEvent mouseAt(UIEventType type, const Window& w, Point onScreen) {
  UIEvent e = UIEvent::mouse(type, onScreen - w.frame().origin);
  e.locationOnScreen = onScreen;
  return e;
}

TEST_F(DispatchTest, AWindowTheProgramReshapesDuringADragIsWhereTheRestOfTheDragStarts) {
  // A docked panel coming loose: 240 x 800 at the left edge, pulled 50 pt, it becomes a 352 pt
  // high panel centred on the pointer, which then holds it for the remaining 550 pt. Snapped back
  // to its edge while the pull is short, it is still measured from the press.
  struct Program : WindowDelegate {
    std::function<void(Window&)> onMove;
    void windowDidMove(Window& w) override {
      if (auto f = std::exchange(onMove, nullptr)) f(w);
    }
  };
  const Rect edge{0, 0, 240, 800}, loose{50, 224, 240, 352};
  struct Case {
    const char* name;
    Rect set;
    bool inTheMove;  // set while the drag's move is being reported, else between two drag events
    Rect expected;   // after the hand went on to (720, 400)
  } cases[] = {
      {"resized while the drag moves it", loose, true, {600, 224, 240, 352}},
      {"resized between two drag events", loose, false, {600, 224, 240, 352}},
      {"moved back while the drag moves it", edge, true, {600, 0, 240, 800}},
      {"moved back between two drag events", edge, false, {600, 0, 240, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(edge, WindowStyle::borderless);
    w.setMovableByWindowBackground(true);
    Program program;
    w.setDelegate(&program);
    w.orderFront();
    w.sendEvent(mouseAt(UIEventType::leftMouseDown, w, {120, 400}));
    if (c.inTheMove) program.onMove = [&](Window& moved) { moved.setFrame(c.set); };
    w.sendEvent(mouseAt(UIEventType::leftMouseDragged, w, {170, 400}));
    if (!c.inTheMove) w.setFrame(c.set);
    EXPECT_EQ(w.frame(), c.set);
    w.sendEvent(mouseAt(UIEventType::leftMouseDragged, w, {420, 430}));
    w.sendEvent(mouseAt(UIEventType::leftMouseDragged, w, {720, 400}));
    w.sendEvent(mouseAt(UIEventType::leftMouseUp, w, {720, 400}));
    EXPECT_EQ(w.frame(), c.expected) << "the pointer keeps its place in the window";
    w.setDelegate(nullptr);
  }
}

TEST_F(DispatchTest, AWindowDraggedFasterThanTheWindowSystemMovesItFollowsTheScreenPoint) {
  // The window system has not moved the window yet when the next events come: their window
  // locations are all relative to where it was at the press.
  Window w(Rect{100, 100, 200, 200}, WindowStyle::borderless);
  w.setMovableByWindowBackground(true);
  w.orderFront();
  auto stale = [](UIEventType type, Point onScreen) {
    UIEvent e = UIEvent::mouse(type, onScreen - Point{100, 100});
    e.locationOnScreen = onScreen;
    return e;
  };
  w.sendEvent(stale(UIEventType::leftMouseDown, {110, 110}));
  for (double x : {130.0, 150.0, 170.0, 190.0}) w.sendEvent(stale(UIEventType::leftMouseDragged, {x, 110}));
  w.sendEvent(stale(UIEventType::leftMouseUp, {190, 110}));
  EXPECT_EQ(w.frame().origin, (Point{180, 100}));
}

TEST_F(DispatchTest, AViewThatRemovesItselfInItsMouseDownLivesUntilTheDispatchEnds) {
  struct SelfRemoving : View {
    using View::View;
    bool* diedInDispatch = nullptr;
    Window* window_ = nullptr;
    void mouseDown(UIEvent&) override { removeFromSuperview(); }
    ~SelfRemoving() override { *diedInDispatch = window_->currentEvent() != nullptr; }
  };
  Window w(Rect{100, 100, 200, 200}, WindowStyle::titled);
  w.setMovableByWindowBackground(true);  // the window asks the view about dragging after the press
  bool diedInDispatch = true;
  {
    auto view = std::make_shared<SelfRemoving>(Rect{10, 10, 50, 50});
    view->diedInDispatch = &diedInDispatch;
    view->window_ = &w;
    w.contentView()->addSubview(view);
  }
  w.orderFront();
  w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {20, 20}));
  w.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, {20, 20}));
  EXPECT_FALSE(diedInDispatch);
  EXPECT_TRUE(w.contentView()->subviews().empty());
}

TEST_F(DispatchTest, AWindowReleasedByItsOwnClickHandlerLivesUntilTheDispatchEnds) {
  // A detached section re-docked from its close button: the handler drops the only reference.
  struct Probe : Window {
    using Window::Window;
    bool* diedInDispatch = nullptr;
    ~Probe() override { *diedInDispatch = currentEvent() != nullptr; }
  };
  struct Closer : View {
    using View::View;
    std::function<void()> onDown;
    void mouseDown(UIEvent&) override { onDown(); }
  };
  bool diedInDispatch = true;
  auto window = std::make_shared<Probe>(Rect{100, 100, 200, 100}, WindowStyle::borderless);
  window->diedInDispatch = &diedInDispatch;
  auto closer = std::make_shared<Closer>(Rect{0, 0, 20, 20});
  closer->onDown = [&] { window.reset(); };
  window->contentView()->addSubview(closer);
  window->orderFront();
  Window* raw = window.get();
  raw->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {5, 5}));
  EXPECT_EQ(window, nullptr);
  EXPECT_FALSE(diedInDispatch);

  // The same through a hosted Qt button that Qt delivers the click to directly.
  auto second = std::make_shared<Window>(Rect{100, 100, 200, 100}, WindowStyle::borderless);
  auto button = Button::make("Return", {});
  button->setFrame({10, 10, 80, 24});
  second->contentView()->addSubview(button);
  second->orderFront();
  QWidget* qtButton = button->hostedQtWidget();
  button->setAction([&](Button&) { second.reset(); });
  button.reset();
  test::performClick(*qtButton);
  EXPECT_EQ(second, nullptr);
  test::deleteDisposedWidgets();  // the widgets go now, after the click has been handled
}

TEST_F(DispatchTest, TrackingEventsPassTheLocalMonitorsAndFollowTheWindowSystem) {
  Window w(Rect{100, 100, 300, 200}, WindowStyle::titled);
  auto view = std::make_shared<Recorder>(Rect{0, 0, 300, 200});
  view->addTrackingArea(std::make_shared<TrackingArea>(
      Rect{}, TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways | TrackingOption::inVisibleRect,
      view.get()));
  w.contentView()->addSubview(view);
  w.orderFront();
  std::vector<std::string> seen;
  int token = LocalEventMonitor::add(
      eventMaskFor(UIEventType::mouseEntered) | eventMaskFor(UIEventType::mouseExited), [&](UIEvent& e) {
        seen.push_back(e.type == UIEventType::mouseEntered ? "entered" : "exited");
        EXPECT_EQ(e.window, &w);
        return std::optional<UIEvent>(e);
      });
  // The window system's enter and leave, as Qt reports them on the window.
  QEnterEvent enter(QPointF(30, 30), QPointF(130, 130), QPointF(130, 130));
  QApplication::sendEvent(w.qtWindow(), &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w.qtWindow(), &leave);
  EXPECT_EQ(seen, (std::vector<std::string>{"entered", "exited"}));
  EXPECT_EQ(view->log, (std::vector<std::string>{"entered", "exited"}));

  // A monitor may drop them.
  LocalEventMonitor::remove(token);
  token = LocalEventMonitor::add(eventMaskFor(UIEventType::mouseEntered), [](UIEvent&) { return std::nullopt; });
  test::moveMouse(*view, {10, 10});
  EXPECT_EQ(view->log.size(), 2u);
  LocalEventMonitor::remove(token);
}

TEST_F(DispatchTest, AreasThatSitOutADragHearOfItAtTheRelease) {
  Window w(Rect{100, 100, 300, 200}, WindowStyle::titled);
  auto view = std::make_shared<Recorder>(Rect{0, 0, 100, 100});
  view->addTrackingArea(std::make_shared<TrackingArea>(
      Rect{}, TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways | TrackingOption::inVisibleRect,
      view.get()));
  w.contentView()->addSubview(view);
  w.orderFront();
  test::moveMouse(*view, {50, 50});
  test::drag(*view, {50, 50}, {250, 50});
  EXPECT_EQ(view->log, (std::vector<std::string>{"entered", "down", "dragged", "dragged", "dragged", "dragged", "up",
                                                 "exited"}));
}

// An area that reaches beyond its window (a popover's, 100 points around it) keeps the pointer
// after the window system says it left the window, until it leaves the area too; an area inside
// the window exits at once. The pointer coming back, or the window going, ends the watch.
TEST_F(DispatchTest, AnAreaReachingBeyondItsWindowKeepsThePointerUntilItLeavesTheArea) {
  ManualClock clock;
  ScopedClockOverride use(clock);
  struct Step {
    Point pointer;  // on the screen; the window covers 100..400 x 100..300
    bool around;    // the area around the window still holds it
  };
  Window w(Rect{100, 100, 300, 200}, WindowStyle::borderless);
  auto view = std::make_shared<Recorder>(Rect{0, 0, 300, 200});
  auto around = std::make_shared<TrackingArea>(Rect{-100, -100, 500, 400},
                                               TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways,
                                               view.get());
  auto within = std::make_shared<Recorder>(Rect{10, 10, 50, 50});
  within->addTrackingArea(std::make_shared<TrackingArea>(
      Rect{}, TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways | TrackingOption::inVisibleRect,
      within.get()));
  view->addTrackingArea(around);
  w.contentView()->addSubview(view);
  w.contentView()->addSubview(within);
  w.orderFront();
  const auto enterAt = [&](Point inWindow) {
    const QPointF qt(inWindow.x, 200 - inWindow.y);
    QEnterEvent enter(qt, qt, qt);
    QApplication::sendEvent(w.qtWindow(), &enter);
  };
  const auto leaveTo = [&](Point onScreen) {
    UIEvent::simulateMouseLocation(onScreen);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.qtWindow(), &leave);
  };
  enterAt({20, 20});
  ASSERT_EQ(view->log, (std::vector<std::string>{"entered"}));
  ASSERT_EQ(within->log, (std::vector<std::string>{"entered"}));

  leaveTo({403, 200});  // 3 points to the right of the window
  EXPECT_EQ(within->log.back(), "exited");
  for (const Step& s : {Step{{450, 200}, true}, Step{{499, 320}, true}, Step{{501, 200}, false}, Step{{450, 200}, false}}) {
    UIEvent::simulateMouseLocation(s.pointer);
    clock.advance(0.05);
    EXPECT_EQ(around->isInside(), s.around) << s.pointer.x << "," << s.pointer.y;
  }
  EXPECT_EQ(view->log, (std::vector<std::string>{"entered", "exited"}));  // once, and nothing after

  // Back on the window and off it again: the window going ends the watch without a word.
  enterAt({150, 100});
  leaveTo({250, 40});
  EXPECT_TRUE(around->isInside());
  w.orderOut();
  UIEvent::simulateMouseLocation(Point{900, 900});
  clock.advance(0.2);
  EXPECT_EQ(view->log, (std::vector<std::string>{"entered", "exited", "entered"}));
  UIEvent::simulateMouseLocation(std::nullopt);
}

TEST_F(DispatchTest, AControlClickIsASecondaryClick) {
  Window w(Rect{100, 100, 200, 200}, WindowStyle::titled);
  auto view = std::make_shared<Recorder>(Rect{0, 0, 200, 200});
  w.contentView()->addSubview(view);
  w.orderFront();
  std::vector<int> buttons;
  int token = LocalEventMonitor::add(eventMaskFor(UIEventType::rightMouseDown), [&](UIEvent& e) {
    buttons.push_back(e.buttonNumber);
    return std::optional<UIEvent>(e);
  });
  test::click(*view, {20, 20}, ModifierFlag::control);
  test::click(*view, {20, 20});
  LocalEventMonitor::remove(token);
  EXPECT_EQ(view->log, (std::vector<std::string>{"rightDown", "rightUp", "down", "up"}));
  EXPECT_EQ(buttons, (std::vector<int>{1}));
}

TEST_F(DispatchTest, ClearingTheFirstResponderEndsEditingAndTheFocus) {
  Window w(Rect{100, 100, 300, 100}, WindowStyle::titled);
  auto field = std::make_shared<TextField>(Rect{10, 10, 200, 24});
  std::vector<std::string> commits;
  field->setOnCommit([&](TextField& f, TextField::EndReason) { commits.push_back(f.stringValue()); });
  w.contentView()->addSubview(field);
  w.makeKeyAndOrderFront();
  test::click(*field, {20, 12});
  ASSERT_TRUE(field->isEditing());
  field->setStringValue("12.5");
  EXPECT_TRUE(w.makeFirstResponder(nullptr));
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(w.firstResponder(), nullptr);
  EXPECT_EQ(commits, (std::vector<std::string>{"12.5"}));
  EXPECT_FALSE(field->hostedQtWidget()->hasFocus());

  // A responder may refuse to give up.
  struct Stubborn : View {
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    bool resignFirstResponder() override { return false; }
  };
  auto stubborn = std::make_shared<Stubborn>(Rect{0, 0, 10, 10});
  w.contentView()->addSubview(stubborn);
  ASSERT_TRUE(w.makeFirstResponder(stubborn.get()));
  EXPECT_FALSE(w.makeFirstResponder(nullptr));
  EXPECT_EQ(w.firstResponder(), stubborn.get());
}

// An untitled non-activating panel takes the keyboard only while a field is edited; a titled one
// (preferences) takes it whenever it is clicked, key or not (after another program had the
// keyboard it is not key, and a window that declines the focus is never given it again).
TEST_F(DispatchTest, ANonActivatingPanelTakesTheFocusOnlyForAFieldUnlessItIsTitled) {
  for (const bool titled : {false, true}) {
    SCOPED_TRACE(titled ? "titled" : "untitled");
    // Untitled, it may become key as a resizable panel (the program's panel answers so itself).
    Panel panel(Rect{100, 100, 240, 200},
                WindowStyle::nonactivatingPanel | (titled ? WindowStyle::titled : WindowStyle::resizable));
    panel.setBecomesKeyOnlyIfNeeded(true);
    auto plain = std::make_shared<Recorder>(Rect{0, 100, 240, 100});
    auto field = std::make_shared<TextField>(Rect{10, 10, 100, 24});
    panel.contentView()->addSubview(plain);
    panel.contentView()->addSubview(field);
    panel.orderFront();
    auto acceptsFocus = [&] { return !(panel.qtWindow()->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus); };
    EXPECT_EQ(acceptsFocus(), titled);
    test::click(*plain, {20, 20});
    EXPECT_FALSE(panel.isKeyWindow());
    EXPECT_EQ(acceptsFocus(), titled);
    test::click(*field, {20, 12});
    EXPECT_TRUE(panel.isKeyWindow());
    EXPECT_TRUE(acceptsFocus());
    panel.orderOut();
    EXPECT_EQ(acceptsFocus(), titled);
  }
}

TEST_F(DispatchTest, CanJoinAllSpacesAsksTheWindowSystemWhereThereIsOne) {
  Window w(Rect{100, 100, 100, 100}, WindowStyle::borderless);
  w.setCollectionBehavior(CollectionBehavior::canJoinAllSpaces | CollectionBehavior::stationary);
  w.orderFront();
  bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  EXPECT_EQ(w.isOnAllWorkspaces(), x11);
  EXPECT_EQ(w.collectionBehavior(), CollectionBehavior::canJoinAllSpaces | CollectionBehavior::stationary);
  w.setCollectionBehavior(CollectionBehavior::defaultBehavior);
  EXPECT_FALSE(w.isOnAllWorkspaces());
}

}  // namespace
}  // namespace nw::platform
