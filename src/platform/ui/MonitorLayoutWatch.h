#pragma once
// Whether the window system's monitors changed: the look at them after a batch of its
// notifications compared with the last one. Qt misses some changes (on X11 a monitor taken away
// and set again under the same name in one batch of the server's events, with another place, is
// no change to it, and its screen keeps the old geometry); the screens (Screen.cpp) ask the window
// system themselves and tell their observers once for each batch. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace nw::platform {

/// A monitor as the window system reports it.
struct MonitorPlace {
  std::string name;
  Rect pixels;        // in root-window pixels (y down)
  Size millimetres;   // zero: unknown
  bool primary = false;

  bool operator==(const MonitorPlace&) const = default;
};

class MonitorLayoutWatch final {
 public:
  /// The window system told of a change of its monitors (a RandR event, the root window
  /// reconfigured): true for the first since the last look, when one look is to be scheduled on
  /// the main loop for the whole batch.
  bool noteMonitorsNotification();
  /// Qt told of a change of its screens: the same, and the next look reports a change whatever
  /// the monitors say.
  bool noteToolkitChange();
  /// Whether a look is scheduled.
  bool lookDue() const { return due_; }
  /// The look at the monitors as they stand (none: they cannot be read) and the root window's
  /// size in pixels: true when the screens' observers are to hear of a change, i.e. Qt told of
  /// one, or the set of monitors (by name), a place, a size in millimetres, the primary one or
  /// the root window's size (`xrandr --fb`, which moves no monitor) differs from the last look.
  /// The first look that reads them (the first at all, or the first after they could not be
  /// read) only sets what is known. Ends the batch.
  bool settle(std::optional<std::vector<MonitorPlace>> now, Size root = {});
  /// The monitors of the last look, by name; empty when never looked or unreadable.
  const std::vector<MonitorPlace>& monitors() const { return known_; }
  /// The root window's size at the last look.
  Size root() const { return root_; }

 private:
  bool due_ = false;
  bool toolkitChanged_ = false;
  bool looked_ = false;
  std::vector<MonitorPlace> known_;
  Size root_;
};

}  // namespace nw::platform
