#include "platform/ui/ClickCounter.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace nw::platform {

ClickCounter::Rule ClickCounter::desktopRule() {
  Rule rule;
  if (const QStyleHints* hints = QGuiApplication::styleHints()) {
    rule.interval = std::uint64_t(std::max(0, hints->mouseDoubleClickInterval()));
    rule.distance = std::max(1, hints->mouseDoubleClickDistance());
  }
  return rule;
}

int ClickCounter::press(int button, Point location, std::uint64_t time, const Rule& rule) {
  // A time before the last press's (another clock, or the server's 32-bit milliseconds wrapped)
  // starts a count afresh.
  const bool again = count_ > 0 && button == lastButton_ && time >= lastTime_ && time - lastTime_ <= rule.interval &&
                     std::abs(location.x - lastLocation_.x) + std::abs(location.y - lastLocation_.y) < rule.distance;
  count_ = again ? count_ + 1 : 1;
  lastTime_ = time;
  lastLocation_ = location;
  lastButton_ = button;
  return count_;
}

}  // namespace nw::platform
