#pragma once
// The desktop's double-click rule, one for every road a mouse press takes into the program (a
// window Qt handles, a mouse catcher's press read from the X server): a press of the same button
// within the double-click interval of the previous press and within the double-click distance of
// where it was continues that press's count (2: a double click); any other press counts 1.
// Presses are timed by the window system's event times (milliseconds, the X server's clock),
// never by when the program gets to them: a busy program must not turn a double click into two
// single ones.
#include <cstdint>

#include "platform/Geometry.h"

namespace nw::platform {

class ClickCounter {
 public:
  struct Rule {
    std::uint64_t interval = 400;  // ms from the previous press, inclusive
    double distance = 5;           // Manhattan distance from the previous press, exclusive (logical pixels)
  };
  /// The desktop's rule now: its double-click interval and distance as the toolkit reads them
  /// from the desktop's settings.
  static Rule desktopRule();

  /// A press of `button` (the event's buttonNumber) at `location` (on the screen) at `time` (ms,
  /// the window system's event time): its click count, which the release keeps.
  int press(int button, Point location, std::uint64_t time, const Rule& rule);
  int press(int button, Point location, std::uint64_t time) { return press(button, location, time, desktopRule()); }
  /// The count of the last press (0 before any).
  int count() const { return count_; }

 private:
  std::uint64_t lastTime_ = 0;
  Point lastLocation_;
  int lastButton_ = -1;
  int count_ = 0;
};

}  // namespace nw::platform
