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

  /// Without a compositing manager: whether the program shows a cut of so many rectangles that
  /// the X server must not clip other windows' repaints to it (their pictures are then kept apart
  /// and copied to the screen; see CompositingManager.cpp). Given up while a manager runs. Set
  /// before such a cut is given, cleared once none is shown. `backdropAtOnce`: the desktop's
  /// backdrop is laid now, before any other program's window shows (kept while such cuts show).
  static void keepWindowPicturesApart(bool wanted, bool backdropAtOnce = false);

  /// Without a compositing manager, while none of the program's large cuts shows (one dropped
  /// before a larger one is given): the backdrop laid at once goes, unless another program's
  /// window shows, once the server has handled the program's requests so far (the desktop it
  /// uncovers is then repainted against nothing of the cut). It is laid again at the next
  /// keepWindowPicturesApart that asks for it at once.
  static void endBackdropLaidAtOnce();
};

}  // namespace nw::platform
