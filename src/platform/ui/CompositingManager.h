#pragma once
// Whether the display composes see-through windows with what lies below them. On X11 that is the
// work of a compositing manager (the owner of the _NET_WM_CM_S<screen> selection, from the moment
// it has redirected the windows to draw them itself), which may come and go while the program
// runs; without one an ARGB window shows black wherever it is transparent, so see-through windows
// are shaped to what they draw (Window). Other platforms (offscreen, Wayland) always compose.
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <cstdint>

namespace nw::platform {

class CompositingManager {
 public:
  /// Posted on the main thread when a compositing manager starts or ends.
  static constexpr const char* kDidChangeNotification = "NWCompositingManagerDidChange";
  /// Posted on the main thread when windows held in the desktop's backdrop went back to the
  /// desktop (a compositing manager took over, or another program's window showed where the
  /// backdrop cannot show other windows), or came back into the backdrop (no other program's
  /// window shows any more): their cuts are made anew for
  /// where they lie now. On the desktop a cut leaves out the program's windows (each change of one
  /// of those would otherwise reclip it too), in the backdrop, below every other window, nothing.
  static constexpr const char* kDidMoveHeldWindowsNotification = "NWCompositingManagerDidMoveHeldWindows";

  /// Whether see-through windows are blended with the windows below them.
  static bool isRunning();

  /// Without a compositing manager: whether the program shows a cut of so many rectangles that
  /// the X server must not clip other windows' repaints to it (their pictures are then kept apart
  /// and copied to the screen, and the desktop's backdrop is laid; see CompositingManager.cpp).
  /// Given up while a manager runs. Set before such a cut is given, cleared once none is shown.
  static void keepWindowPicturesApart(bool wanted);

  /// While pictures are kept apart and no compositing manager has taken over: the program's window
  /// `window` (one that shows such a cut) is held in the desktop's backdrop, its parent then
  /// instead of the desktop, at the same place on the screen. The backdrop lies just above the
  /// topmost window of another program that a window manager keeps (at the bottom when none
  /// shows), and its face shows the windows below it. The window goes back to the desktop, on top
  /// of its windows, once a compositing manager takes over; where the face cannot show other
  /// windows (no DAMAGE, RENDER or 24-bit root) also while another program's window shows, and
  /// into the backdrop again once none shows.
  static void holdInBackdrop(std::uint32_t window);
  /// Whether `window` is held in the backdrop now (its stacking is the backdrop's).
  static bool holdsInBackdrop(std::uint32_t window);

  // A held window's cut still clips the backdrop below it: the backdrop's clip is then the cut's
  // complement, which the X server works out anew whenever a window above it changes (the pen's
  // drawing, some 25 times a second). So the backdrop shows a held window's drawing itself: the
  // window's pixels laid into the desktop's background through its cut (the pixels the X server
  // shows of a see-through window without a compositing manager), from copies the program keeps
  // up to date where it draws. The window itself lies below the backdrop's face then, uncut,
  // where it shows nothing and clips nothing.

  /// Puts pixels of the held window `window` (of `size` device pixels) into the backdrop's copy:
  /// `image` (premultiplied ARGB) has its top left at `at` in the window, `area` names the window
  /// pixels to put. False when the backdrop cannot show the window's drawing (it is not held, or
  /// the X server lacks what it takes): the window keeps its own cut then.
  static bool putHeldPixels(std::uint32_t window, QSize size, const QImage& image, QPoint at, const QRegion& area);
  /// Shows the held window's drawing in the backdrop within `area` (window pixels): its pixels
  /// put so far where `cut` (a mask of the window's size) is set, the desktop's background
  /// elsewhere. The first time the window goes below the backdrop's face, from then on showing
  /// nothing: the program may take its cut away once this answers true.
  static bool showHeldDrawing(std::uint32_t window, const QImage& cut, const QRegion& area);
  /// The backdrop stops showing the window's drawing: the window is hidden, or was given its cut
  /// again (it goes above the backdrop's face, if still held, after the program's requests so far).
  static void forgetHeldDrawing(std::uint32_t window);
  /// Whether the backdrop shows the window's drawing now.
  static bool showsHeldDrawing(std::uint32_t window);
};

}  // namespace nw::platform
