#pragma once
// Whether the display composes see-through windows with what lies below them. On X11 that is the
// work of a compositing manager (the owner of the _NET_WM_CM_S<screen> selection), which may come
// and go while the program runs; without one an ARGB window shows black wherever it is
// transparent, so see-through windows are shaped to what they draw (Window). Other platforms
// (offscreen, Wayland) always compose.
#include <optional>

namespace nw::platform {

class CompositingManager {
 public:
  /// Posted on the main thread when a compositing manager starts or ends.
  static constexpr const char* kDidChangeNotification = "NWCompositingManagerDidChange";

  /// Whether see-through windows are blended with the windows below them.
  static bool isRunning();
  /// Tests stand in for the display: a value fixes the answer (and posts the change), none
  /// returns to the display's.
  static void overrideForTesting(std::optional<bool> running);
};

}  // namespace nw::platform
