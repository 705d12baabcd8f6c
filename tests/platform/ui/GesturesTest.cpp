// Gestures: drag minimum distance, translation and modifier flags, taps that give way to drags,
// hover through the window's tracking, and a context menu on a right-click.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ManualClock.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

// Feeds made-up presses, drags and releases to the gesture classes and checks what their callbacks
// report. A DragGesture is first driven by itself, then gesture events go straight to a
// GestureView, and the tests with a window send UIEvents that the view turns into gestures in its
// own coordinates. The helper here makes one gesture event, by default a single click without
// modifiers. Fake screens, the clock and the menu responder are set for one test and undone within
// it.
GestureEvent ev(GestureEvent::Kind kind, Point p, ModifierFlags flags = 0, int clicks = 1) {
  GestureEvent e;
  e.kind = kind;
  e.location = p;
  e.modifierFlags = flags;
  e.clickCount = clicks;
  return e;
}
using K = GestureEvent::Kind;

TEST(GesturesTest, ADragStartsAtItsMinimumDistanceAndReportsFromThePress) {
  struct Case {
    double minimum;
    std::vector<Point> moves;
    int changes;
    int ends;
  };
  // The distance is inclusive: in the second row 12 is 2 pt away and starts nothing, 13 is exactly
  // 3 and gives the first change, 20 the second. In the last row the move is 6 across and 8 up:
  // sqrt(36 + 64) = 10.
  for (const Case& c : {Case{3, {{11, 10}, {12, 10}}, 0, 0},   // never 3 pt away: no drag at all
                        Case{3, {{12, 10}, {13, 10}, {20, 10}}, 2, 1},
                        Case{0, {}, 1, 1},                    // distance 0 starts on the press
                        Case{10, {{16, 18}}, 1, 1}}) {        // 10 pt along the diagonal
    DragGesture drag(c.minimum);
    std::vector<DragValue> changed, ended;
    drag.onChanged([&](const DragValue& v) { changed.push_back(v); }).onEnded([&](const DragValue& v) { ended.push_back(v); });
    drag.handle(ev(K::down, {10, 10}));
    for (Point p : c.moves) drag.handle(ev(K::dragged, p));
    // Shift is down at the release only, so the check on the end value shows that it takes its
    // flags from there. Without moves the release is at the press.
    drag.handle(ev(K::up, c.moves.empty() ? Point{10, 10} : c.moves.back(), ModifierFlag::shift));
    EXPECT_EQ(int(changed.size()), c.changes) << c.minimum;
    EXPECT_EQ(int(ended.size()), c.ends) << c.minimum;
    if (!changed.empty()) {
      EXPECT_EQ(changed.front().startLocation, (Point{10, 10}));
      // Measured from the press, not from where the drag started: at x 20 the width is 10, not 7.
      EXPECT_DOUBLE_EQ(changed.back().translation.width, changed.back().location.x - 10);
    }
    if (!ended.empty()) {
      EXPECT_EQ(ended.front().modifierFlags, ModifierFlag::shift);
    }
  }
}

TEST(GesturesTest, TapsNeedTheirClicksAndGiveWayToAStartedDrag) {
  GestureView view(Rect{0, 0, 100, 100});
  int taps = 0, doubles = 0;
  // base is the value at the end of the last drag. Each change starts from it because the
  // translation is the total since the press; adding to strength would count earlier moves again.
  double strength = 0.5, base = 0.5;
  view.addTap(1, [&](const GestureEvent&) { ++taps; });
  view.addTap(2, [&](const GestureEvent&) { ++doubles; });
  view.addDrag(3)
      .onChanged([&](const DragValue& v) { strength = std::clamp(base + v.translation.width / 100, 0.0, 1.0); })
      .onEnded([&](const DragValue&) { base = strength; });

  view.feed(ev(K::down, {50, 50}));
  view.feed(ev(K::dragged, {52, 50}));  // under the drag's distance: still a tap
  view.feed(ev(K::up, {52, 50}));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(doubles, 0);
  view.feed(ev(K::down, {50, 50}, 0, 2));
  view.feed(ev(K::up, {50, 50}, 0, 2));
  // A release with click count 2 fires the single tap's callback as well as the double tap's.
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(doubles, 1);

  view.feed(ev(K::down, {50, 50}));
  view.feed(ev(K::dragged, {54, 50}));  // the drag starts: no tap on release
  view.feed(ev(K::dragged, {80, 50}));
  view.feed(ev(K::dragged, {53, 50}));  // back within the tap's slop: still a drag
  view.feed(ev(K::up, {53, 50}));
  EXPECT_EQ(taps, 2);
  // 0.5 + 3 / 100: the 0.8 reached at x 80 leaves nothing behind.
  EXPECT_DOUBLE_EQ(strength, 0.53);
  EXPECT_DOUBLE_EQ(base, 0.53);
  EXPECT_FALSE(view.mouseDownCanMoveWindow()) << "a view with a drag keeps the window still";
}

TEST(GesturesTest, ALongPressFiresOnTheClockAndTakesThePressFromTheTap) {
  ManualClock clock;
  ScopedClockOverride use(clock);
  GestureView view(Rect{0, 0, 100, 100});
  int taps = 0, longPresses = 0;
  view.addTap(1, [&](const GestureEvent&) { ++taps; });
  view.addLongPress(0.45, 8, [&] { ++longPresses; });

  struct Case {
    Point moveTo;
    double held;
    int taps, longPresses;
  };
  // The long press needs 0.45 s within 8 pt. Moving by (5, 5) is about 7.07 pt, still within it,
  // and 0.45 s is just long enough. Moving 10 pt rules out the tap as well.
  for (const Case& c : {Case{{52, 50}, 0.44, 1, 0},    // released early: a tap
                        Case{{55, 55}, 0.45, 0, 1},    // held: a long press, no tap
                        Case{{60, 50}, 0.5, 0, 0}}) {  // moved 10 pt: neither
    taps = longPresses = 0;
    view.feed(ev(K::down, {50, 50}));
    view.feed(ev(K::dragged, c.moveTo));
    clock.advance(c.held);
    view.feed(ev(K::up, c.moveTo));
    // Time after the release: 0.44 + 1 is past 0.45, so a long press still pending would fire here
    // and be counted.
    clock.advance(1);
    EXPECT_EQ(taps, c.taps) << c.held;
    EXPECT_EQ(longPresses, c.longPresses) << c.held;
  }
}

TEST(GesturesTest, HoverFollowsTheWindowsTrackingAndEventsArriveFlipped) {
  FakeScreens::install(FakeScreens::standardPair());
  {
    // The inner block ends the window's life before the fake screens are uninstalled.
    Window window(Rect{100, 100, 200, 200}, WindowStyle::titled);
    auto tile = std::make_shared<GestureView>(Rect{50, 50, 28, 28});
    window.contentView()->addSubview(tile);
    std::vector<bool> hovers;
    std::vector<Point> presses;
    tile->addHover([&](bool on) { hovers.push_back(on); });
    tile->addDrag(0).onChanged([&](const DragValue& v) { presses.push_back(v.location); });
    window.orderFront();
    auto send = [&](UIEventType t, Point p) { window.sendEvent(UIEvent::mouse(t, p)); };
    send(UIEventType::mouseMoved, {10, 10});
    send(UIEventType::mouseMoved, {60, 60});
    send(UIEventType::mouseMoved, {70, 70});
    send(UIEventType::leftMouseDown, {60, 75});  // 3 pt below the tile's top, 10 from its left
    send(UIEventType::leftMouseUp, {60, 75});
    send(UIEventType::mouseMoved, {150, 150});
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    ASSERT_EQ(presses.size(), 1u);
    // y counts down from the tile's top at 50 + 28 = 78: 78 - 75 = 3.
    EXPECT_EQ(presses.front(), (Point{10, 3}));
  }
  FakeScreens::uninstall();
}

TEST(GesturesTest, AWindowDragMovesTheWindowByTheScreenDistance) {
  FakeScreens::install(FakeScreens::standardPair());
  {
    Window window(Rect{100, 100, 200, 200}, WindowStyle::borderless);
    auto content = std::make_shared<GestureView>(Rect{0, 0, 200, 200});
    window.setContentView(content);
    content->setDragsWindow(true);
    auto label = std::make_shared<View>(Rect{10, 10, 50, 20});  // passes presses to the content
    content->addSubview(label);
    int taps = 0;
    content->addTap(1, [&](const GestureEvent&) { ++taps; });
    window.orderFront();
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {20, 180}));
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, {50, 170}));  // +30, -10 on the screen
    // The window is now at (130, 90): this is screen (160, 270), another 10 to the right.
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, {30, 180}));
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, {30, 180}));
    // On the screen the pointer goes from (120, 280) to (160, 270), so the window moves by (40,
    // -10). Window points alone would mislead, as they shift with the window.
    EXPECT_EQ(window.frame().origin, (Point{140, 90}));
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(content->mouseDownCanMoveWindow());
  }
  FakeScreens::uninstall();
}

TEST(GesturesTest, ARightClickOpensTheContextMenu) {
  GestureView view(Rect{0, 0, 50, 50});
  auto menu = std::make_shared<Menu>();
  int chosen = 0;
  menu->addItem("Remove", [&](MenuItem&) { ++chosen; });
  view.setContextMenu(menu);
  // Answers for the user with index 0, the first item. The responder is static, so it is cleared
  // before the check.
  Menu::setTestResponder([](const Menu&) { return 0; });
  UIEvent right = UIEvent::mouse(UIEventType::rightMouseDown, {10, 10});
  view.rightMouseDown(right);
  Menu::setTestResponder({});
  EXPECT_EQ(chosen, 1);
}

}  // namespace
}  // namespace nw::platform
