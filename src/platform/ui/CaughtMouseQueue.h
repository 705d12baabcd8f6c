#pragma once
// The mouse catchers' events, held back behind the events Qt read with them. The program's windows
// take the mouse by two roads: its Qt windows, whose events Qt hands on only once it has read all
// that the X server sent with them, and its mouse catchers, whose events are read as Qt reads them.
// Handed on at once, a press on a catcher would overtake an earlier press on a Qt window read in
// the same go: a busy program given two quick clicks would handle the second first (a ruler's
// centre put down where its radius point was clicked, the radius point where the centre was). A
// catcher's event therefore waits: it goes on before the first Qt mouse event made after it, or at
// the next turn of the event loop (which comes after Qt has handed on what it read), whichever
// comes first. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/ui/ViewWidget.h"

namespace nw::platform::detail {

class CaughtMouseQueue {
 public:
  struct Held {
    std::uint32_t catcher = 0;
    CaughtMouse mouse;
  };
  using Deliver = std::function<void(const Held&)>;

  /// Holds a catcher's event behind those held before it; true when none was held (the caller
  /// asks for a turn of the event loop to hand it on).
  bool hold(std::uint32_t catcher, const CaughtMouse& mouse);
  /// Hands on, oldest first, the held events made before `time` (the X server's clock in ms,
  /// which wraps), up to the first one that was not.
  void deliverBefore(std::uint32_t time, const Deliver& deliver);
  /// Hands on every held event, oldest first, those held meanwhile too.
  void deliverAll(const Deliver& deliver);
  bool empty() const { return held_.empty(); }

 private:
  // Each event leaves the queue before it is handed on: one handed on that runs an event loop
  // of its own (a menu) finds the rest still in order, and none is handed on twice.
  void deliverFront(const Deliver& deliver);
  std::deque<Held> held_;
};

}  // namespace nw::platform::detail
