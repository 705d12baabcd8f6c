#pragma once
// Whether the display composes see-through windows with what lies below them. On X11 that is the
// work of a compositing manager (the owner of the _NET_WM_CM_S<screen> selection, from the moment
// it has redirected the windows to draw them itself), which may come and go while the program
// runs; without one an ARGB window shows black wherever it is transparent, so see-through windows
// are shaped to what they draw (Window). Other platforms (offscreen, Wayland) always compose.
namespace nw::platform {

class CompositingManager {
 public:
  /// Posted on the main thread when a compositing manager starts or ends.
  static constexpr const char* kDidChangeNotification = "NWCompositingManagerDidChange";

  /// Whether see-through windows are blended with the windows below them.
  static bool isRunning();
};

}  // namespace nw::platform
