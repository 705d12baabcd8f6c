#include "platform/ui/CaughtMouseQueue.h"

namespace nw::platform::detail {

bool CaughtMouseQueue::hold(std::uint32_t catcher, const CaughtMouse& mouse) {
  const bool first = held_.empty();
  held_.push_back({catcher, mouse});
  return first;
}

void CaughtMouseQueue::deliverBefore(std::uint32_t time, const Deliver& deliver) {
  // The server's 32-bit milliseconds wrap after 49 days: the difference tells which came first.
  while (!held_.empty() && static_cast<std::int32_t>(held_.front().mouse.time - time) < 0) deliverFront(deliver);
}

void CaughtMouseQueue::deliverAll(const Deliver& deliver) {
  while (!held_.empty()) deliverFront(deliver);
}

void CaughtMouseQueue::deliverFront(const Deliver& deliver) {
  const Held next = held_.front();
  held_.pop_front();
  deliver(next);
}

}  // namespace nw::platform::detail
