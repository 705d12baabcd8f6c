// Event dispatch through windows: tracking areas, targets, monitors, Qt input, cursors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/ui/Cursor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

// Sends mouse and key events into a window laid out on fake screens and checks which view gets
// them and what they carry. The fixture puts one recording view in the content view; a test sends
// UIEvents through the window, or Qt events to the view's widget, then reads the recorded names
// and event copies. Monitors, simulated mouse state and the current cursor are reached through
// static calls, so the tests that set them undo it. Window points count up from the bottom left,
// Qt points down from the top left.
struct EventRecorder : View {
  using View::View;
  std::vector<std::string> log;
  std::vector<UIEvent> events;
  bool handle = true;
  // Both lists grow together, so events[i] is the event behind log[i]. The copy lets the tests
  // read the event after its dispatch is over.
  void note(const char* what, UIEvent& e) {
    log.push_back(what);
    events.push_back(e);
    markEventHandled(handle);
  }
  // With handle false a press goes to the base class and is not recorded; the other handlers
  // record either way.
  void mouseDown(UIEvent& e) override { handle ? note("down", e) : View::mouseDown(e); }
  void mouseDragged(UIEvent& e) override { note("dragged", e); }
  void mouseUp(UIEvent& e) override { note("up", e); }
  void mouseMoved(UIEvent& e) override { note("moved", e); }
  void mouseEntered(UIEvent& e) override { note("entered", e); }
  void mouseExited(UIEvent& e) override { note("exited", e); }
  void keyDown(UIEvent& e) override { note("keyDown", e); }
  void flagsChanged(UIEvent& e) override { note("flagsChanged", e); }
  bool acceptsFirstResponder() const override { return true; }
};

class EventTest : public ::testing::Test {
 protected:
  // The screens come first here and go last in TearDown, so the window lives wholly within the
  // fake layout. It is ordered front but not made key, which the test of tracking options relies
  // on.
  void SetUp() override {
    FakeScreens::install(FakeScreens::standardPair());
    window = std::make_unique<Window>(Rect{100, 100, 300, 200}, WindowStyle::titled);
    // Covers 50 to 150 on both axes of the window, so a view point is the window point minus 50.
    view = std::make_shared<EventRecorder>(Rect{50, 50, 100, 100});
    window->contentView()->addSubview(view);
    window->orderFront();
  }
  void TearDown() override {
    window.reset();
    FakeScreens::uninstall();
  }
  void move(Point p) { window->sendEvent(UIEvent::mouse(UIEventType::mouseMoved, p)); }
  std::unique_ptr<Window> window;
  std::shared_ptr<EventRecorder> view;
};

TEST_F(EventTest, TrackingAreaReportsEnterAndExitOnce) {
  // The rectangle is in view coordinates: window points 50 to 100 on each axis. activeAlways is
  // needed since the window is not key here.
  auto area = std::make_shared<TrackingArea>(Rect{0, 0, 50, 50},
                                             TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways,
                                             view.get());
  view->addTrackingArea(area);
  move({10, 10});    // outside the view
  move({60, 60});    // inside the area (view point 10, 10)
  move({70, 70});    // still inside: nothing new
  move({120, 120});  // inside the view, outside the area
  // Comparing the whole log also proves that the moves are not reported as "moved": this area asks
  // for entering and leaving only.
  ASSERT_EQ(view->log, (std::vector<std::string>{"entered", "exited"}));
  EXPECT_EQ(view->events[0].trackingArea, area.get());
  EXPECT_EQ(view->events[0].locationInWindow, Point(60, 60));
  EXPECT_FALSE(area->isInside());
}

TEST_F(EventTest, TrackingAreaOptionsDecideWhenItIsActive) {
  // The empty rectangle does not matter with inVisibleRect: the area follows the view's visible
  // part, so (61, 61), view point (11, 11), counts as inside.
  auto inKey = std::make_shared<TrackingArea>(
      Rect{}, TrackingOption::mouseEnteredAndExited | TrackingOption::activeInKeyWindow | TrackingOption::inVisibleRect,
      view.get());
  view->addTrackingArea(inKey);
  move({60, 60});
  EXPECT_TRUE(view->log.empty());  // the window is not key
  window->makeKeyWindow();
  move({61, 61});
  EXPECT_EQ(view->log, (std::vector<std::string>{"entered"}));  // the visible rect: the whole view
  // Leaving the window exits every area.
  window->sendEvent(UIEvent::mouse(UIEventType::mouseExited, {-5, -5}));
  EXPECT_EQ(view->log.back(), "exited");
  // Drags do not update areas unless they ask for it.
  view->log.clear();
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, {60, 60}));
  EXPECT_EQ(std::count(view->log.begin(), view->log.end(), "entered"), 0);
}

TEST_F(EventTest, MouseSequenceGoesToTheViewOfTheMouseDown) {
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {60, 60}, ModifierFlag::shift, 2));
  // x 250 is past the view's right edge at 150, yet the press has already fixed the receiver until
  // the release.
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, {250, 10}));  // outside the view
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, {250, 10}));
  ASSERT_EQ(view->log, (std::vector<std::string>{"down", "dragged", "up"}));
  EXPECT_EQ(view->events[0].clickCount, 2);
  EXPECT_EQ(view->events[0].modifierFlags & ModifierFlag::shift, ModifierFlag::shift);
  EXPECT_EQ(view->convertPointFromView(view->events[0].locationInWindow, nullptr), Point(10, 10));
  EXPECT_TRUE(window->isKeyWindow());  // a titled window becomes key on a click
  EXPECT_EQ(window->currentEvent(), nullptr);
}

TEST_F(EventTest, CurrentEventIsTheOneBeingHandled) {
  struct Peek : View {
    using View::View;
    // Stays empty if the handler never runs, so a press that misses the view fails the comparison.
    std::optional<UIEventType> seen;
    void mouseDown(UIEvent&) override { seen = View::window()->currentEvent()->type; }
  };
  auto peek = std::make_shared<Peek>(Rect{200, 0, 50, 50});
  window->contentView()->addSubview(peek);
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {210, 10}));
  EXPECT_EQ(peek->seen, UIEventType::leftMouseDown);
}

TEST_F(EventTest, KeysGoToTheFirstResponder) {
  EXPECT_TRUE(window->makeFirstResponder(view.get()));
  window->sendEvent(UIEvent::key(UIEventType::keyDown, 53, "\x1b"));
  ASSERT_EQ(view->log, (std::vector<std::string>{"keyDown"}));
  EXPECT_EQ(view->events[0].keyCode, 53);
}

TEST_F(EventTest, LocalMonitorsCanChangeOrDropEvents) {
  // The mask limits the monitor to left presses. An empty result stops the event before a view
  // gets it; a returned one takes its place.
  int token = LocalEventMonitor::add(eventMaskFor(UIEventType::leftMouseDown), [](UIEvent& e) -> std::optional<UIEvent> {
    if (e.locationInWindow.x > 100) return std::nullopt;
    e.clickCount = 7;
    return e;
  });
  // (120, 60) is inside the view, at (70, 10), so the monitor alone keeps it out of the log.
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {120, 60}));  // dropped
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {60, 60}));
  // Removed before the ASSERT, which would end the test early and leave the monitor on for later
  // ones.
  LocalEventMonitor::remove(token);
  ASSERT_EQ(view->log.size(), 1u);
  EXPECT_EQ(view->events[0].clickCount, 7);
}

TEST_F(EventTest, QtInputBecomesPlatformEventsWithFlagsAndKeyCodes) {
  // A Qt press at widget (10, 10) of the view: 10 below the view's top, which is at y 150.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
  QApplication::sendEvent(view->widget(), &press);
  ASSERT_EQ(view->log, (std::vector<std::string>{"down"}));
  // Qt's y runs down and the window's up: x = 50 + 10, y = 150 - 10.
  EXPECT_EQ(view->events[0].locationInWindow, Point(60, 140));
  EXPECT_EQ(view->events[0].modifierFlags, ModifierFlag::shift | ModifierFlag::option);
  EXPECT_EQ(view->events[0].clickCount, 1);

  window->makeFirstResponder(view.get());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(view->widget(), &key);
  EXPECT_EQ(view->events.back().type, UIEventType::keyDown);
  EXPECT_EQ(view->events.back().keyCode, 49);
  EXPECT_EQ(view->events.back().characters, " ");
  // Qt gives Ctrl+A the text U+0001, so the plain letter has to come from the key and not from the
  // text.
  QKeyEvent controlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
  QApplication::sendEvent(view->widget(), &controlA);
  EXPECT_EQ(view->events.back().charactersIgnoringModifiers, "a");
  EXPECT_EQ(view->events.back().modifierFlags, ModifierFlag::control);
  // 0 is a real code, that of A; a key without one gives kNoVirtualKeyCode instead.
  EXPECT_EQ(view->events.back().keyCode, 0);
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QApplication::sendEvent(view->widget(), &shift);
  EXPECT_EQ(view->events.back().type, UIEventType::flagsChanged);  // modifier keys change flags
  EXPECT_EQ(view->events.back().keyCode, 56);
  EXPECT_EQ(virtualKeyCodeForQtKey(Qt::Key_A), 0);
  EXPECT_EQ(virtualKeyCodeForQtKey(Qt::Key_Escape), 53);
  EXPECT_EQ(virtualKeyCodeForQtKey(Qt::Key_Left), 123);
  // Every key of a PC keyboard that can carry a shortcut has a code: a shifted symbol is its
  // key's, the keypad's keys are the keypad's with Num Lock on or off.
  const struct {
    int key;
    // Part of the lookup: Key_Home is 89 with KeypadModifier and 115 without. Keypad 5 arrives as
    // Key_5 or Key_Clear depending on Num Lock, and both give 87.
    Qt::KeyboardModifiers modifiers;
    std::uint16_t code;
  } pc[] = {
      {Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier, 18},
      {Qt::Key_Insert, Qt::ControlModifier | Qt::AltModifier, 114},
      {Qt::Key_5, Qt::KeypadModifier | Qt::ControlModifier, 87},
      {Qt::Key_Clear, Qt::KeypadModifier, 87},
      {Qt::Key_Home, Qt::KeypadModifier, 89},
      {Qt::Key_Home, Qt::NoModifier, 115},
      {Qt::Key_Enter, Qt::KeypadModifier, 76},
      {Qt::Key_Question, Qt::ShiftModifier, 44},
  };
  for (const auto& k : pc) EXPECT_EQ(virtualKeyCodeForQtKey(k.key, k.modifiers.toInt()), k.code) << k.key;
  EXPECT_EQ(virtualKeyCodeForQtKey(Qt::Key_Print), kNoVirtualKeyCode);
}

TEST_F(EventTest, GlobalMouseStateCanBeSimulated) {
  UIEvent::simulateMouseLocation(Point{150, 160});
  UIEvent::simulatePressedMouseButtons(MouseButtonMask::left);
  EXPECT_EQ(UIEvent::mouseLocation(), Point(150, 160));
  EXPECT_EQ(UIEvent::pressedMouseButtons(), 1u);
  // Screen (150, 160) minus the window's origin (100, 100); no event has to be sent for it.
  EXPECT_EQ(window->mouseLocationOutsideOfEventStream(), Point(50, 60));
  // The simulated values are static and would reach into later tests; nullopt lifts them.
  UIEvent::simulateMouseLocation(std::nullopt);
  UIEvent::simulatePressedMouseButtons(std::nullopt);
}

TEST(Cursors, StandardNamedAndImageCursors) {
  Cursor::crosshair().set();
  EXPECT_EQ(Cursor::current().kind(), Cursor::Kind::crosshair);
  EXPECT_EQ(Cursor::current().toQCursor().shape(), Qt::CrossCursor);
  auto nwse = Cursor::named("_windowResizeNorthWestSouthEastCursor");
  ASSERT_TRUE(nwse.has_value());
  EXPECT_EQ(nwse->toQCursor().shape(), Qt::SizeFDiagCursor);
  EXPECT_EQ(Cursor::named("_windowResizeNorthEastSouthWestCursor")->toQCursor().shape(), Qt::SizeBDiagCursor);
  EXPECT_FALSE(Cursor::named("_noSuchCursor").has_value());
  EXPECT_EQ(Cursor::resizeLeftRight().toQCursor().shape(), Qt::SizeHorCursor);
  EXPECT_EQ(Cursor::resizeUpDown().toQCursor().shape(), Qt::SizeVerCursor);
  EXPECT_EQ(Cursor::closedHand().toQCursor().shape(), Qt::ClosedHandCursor);
  // Draws nothing: the test needs only an image with a size, whose middle (8, 8) becomes the hot
  // spot.
  Image dot = Image::drawn({16, 16}, false, [](GraphicsContext&) {});
  Cursor custom(dot, {8, 8});
  custom.set();
  EXPECT_EQ(Cursor::current().kind(), Cursor::Kind::image);
  EXPECT_EQ(custom.toQCursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(custom.toQCursor().hotSpot(), QPoint(8, 8));
  // Puts the arrow back as the current cursor; the next call takes the top entry off Qt's override
  // stack and does nothing when the stack is empty.
  Cursor::arrow().set();
  QApplication::restoreOverrideCursor();
}

}  // namespace
}  // namespace nw::platform
