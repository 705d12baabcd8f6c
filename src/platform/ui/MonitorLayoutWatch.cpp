#include "platform/ui/MonitorLayoutWatch.h"

#include <algorithm>
#include <utility>

namespace nw::platform {

bool MonitorLayoutWatch::noteMonitorsNotification() { return !std::exchange(due_, true); }

bool MonitorLayoutWatch::noteToolkitChange() {
  toolkitChanged_ = true;
  return !std::exchange(due_, true);
}

bool MonitorLayoutWatch::settle(std::optional<std::vector<MonitorPlace>> now, Size root) {
  due_ = false;
  const bool toolkitChanged = std::exchange(toolkitChanged_, false);
  if (!now) {
    // Nothing to compare with: Qt's word alone counts, and the next look that reads them only sets
    // what is known.
    known_.clear();
    looked_ = false;
    return toolkitChanged;
  }
  std::vector<MonitorPlace> next = std::move(*now);
  // The window system's order of its monitors is no change of theirs: the primary one is marked.
  std::sort(next.begin(), next.end(), [](const MonitorPlace& a, const MonitorPlace& b) { return a.name < b.name; });
  const bool firstLook = !std::exchange(looked_, true);
  const bool moved = !firstLook && (next != known_ || root != root_);
  known_ = std::move(next);
  root_ = root;
  return toolkitChanged || moved;
}

}  // namespace nw::platform
