// The mouse catchers' events held back behind Qt's: a catcher's press read together with an earlier
// press on a Qt window goes on after it, one made before a Qt window's event goes on before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/CaughtMouseQueue.h"

namespace nw::platform::detail {
namespace {

CaughtMouse pressAt(std::uint32_t time, int x) {
  CaughtMouse m{};
  m.kind = CaughtMouse::Kind::press;
  m.position = QPoint(x, 0);
  m.time = time;
  return m;
}

// The program's handling as the windows see it: "c<x>" a catcher's event, "q<x>" a Qt window's.
struct Handled {
  std::vector<std::string> order;
  CaughtMouseQueue::Deliver catcher() {
    return [this](const CaughtMouseQueue::Held& held) { order.push_back("c" + std::to_string(held.mouse.position.x())); };
  }
  void qtEvent(CaughtMouseQueue& queue, std::uint32_t time, int x) {
    queue.deliverBefore(time, catcher());
    order.push_back("q" + std::to_string(x));
  }
};

// Two quick clicks a busy program reads in one go: the first on a Qt window (its dot under a pointer
// at rest), the second on the catcher. Qt hands on the first only after the catcher's press was
// read: the press and release of the second click wait for it and for its release.
TEST(CaughtMouseQueue, ACatchersClickWaitsForAnEarlierClickOnAQtWindowReadWithIt) {
  CaughtMouseQueue queue;
  Handled handled;
  CaughtMouse up = pressAt(1210, 550);
  up.kind = CaughtMouse::Kind::release;
  EXPECT_TRUE(queue.hold(7, pressAt(1200, 550)));  // the first held asks for a turn of the loop
  EXPECT_FALSE(queue.hold(7, up));
  handled.qtEvent(queue, 1100, 400);  // press
  handled.qtEvent(queue, 1105, 400);  // release
  queue.deliverAll(handled.catcher());  // the loop's next turn
  EXPECT_EQ(handled.order, (std::vector<std::string>{"q400", "q400", "c550", "c550"}));
  EXPECT_TRUE(queue.empty());
}

// A catcher's events made before a Qt window's event go on before it, in their order; those made
// at or after it wait for the loop's turn.
TEST(CaughtMouseQueue, EventsMadeBeforeAQtWindowsEventGoOnBeforeIt) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> caught;  // times of the catcher's events (x: their index)
    std::uint32_t qt;                   // time of the Qt window's event
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {"all before", {100, 101}, 200, {"c0", "c1", "q9", "c:"}},
      {"some before", {100, 300}, 200, {"c0", "q9", "c1"}},
      {"at the same time: after", {200}, 200, {"q9", "c0"}},
      {"the clock wrapped between", {0xFFFFFFF0u}, 0x10, {"c0", "q9", "c:"}},
      {"made after the wrap", {0x10}, 0xFFFFFFF0u, {"q9", "c0"}},
  };
  for (const Case& c : cases) {
    CaughtMouseQueue queue;
    Handled handled;
    for (std::size_t i = 0; i < c.caught.size(); ++i) queue.hold(3, pressAt(c.caught[i], int(i)));
    handled.qtEvent(queue, c.qt, 9);
    if (queue.empty()) handled.order.push_back("c:");  // nothing left for the loop's turn
    queue.deliverAll(handled.catcher());
    EXPECT_EQ(handled.order, c.order) << c.name;
  }
}

// An event handed on that runs an event loop of its own (a menu opened by a press) hands on the
// rest from there: each goes on once, in order, those read meanwhile after them.
TEST(CaughtMouseQueue, AnEventLoopRunByAHandedOnEventKeepsTheOrder) {
  CaughtMouseQueue queue;
  std::vector<int> order;
  for (int x : {1, 2, 3}) queue.hold(5, pressAt(std::uint32_t(x), x));
  std::function<void(const CaughtMouseQueue::Held&)> deliver = [&](const CaughtMouseQueue::Held& held) {
    order.push_back(held.mouse.position.x());
    if (held.mouse.position.x() == 1) {
      queue.hold(5, pressAt(4, 4));
      queue.deliverAll(deliver);  // the nested loop's turn
    }
  };
  queue.deliverAll(deliver);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace nw::platform::detail
