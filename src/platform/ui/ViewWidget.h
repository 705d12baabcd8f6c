#pragma once
// The QWidget under a View. Internal to the UI layer.

#include <QRegion>
#include <QWidget>
#include <QRect>
#include <QWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {
class View;
class Window;
namespace detail {

/// Turns a Qt input event that reached `view`'s widget into the platform's event and sends it
/// through the view's window (Window.cpp). False when the view has no window.
bool dispatchQtInput(View& view, QEvent* event);

/// Hides the widget, silences its signals and deletes it on a later turn of the event loop
/// (it may be handling the event that made its owner go away).
void disposeWidgetLater(QWidget* widget);

/// Asks the window system to show a top-level widget on every workspace (or only on the current
/// one); false where it has no such thing (offscreen, Wayland without the protocol).
bool showOnAllWorkspaces(QWidget& window, bool all);

/// Lets the platform's close command (Ctrl+W, Ctrl+F4) close the window it is typed in, when
/// that window has a close button. Installed once, with the first window.
void installCloseCommand();

/// The set bits of a mask (QImage::Format_MonoLSB) as rectangles in bands (the runs of set bits
/// of a row, equal neighbouring rows joined): false, with `out` unfinished, when they are more than
/// `limit`.
bool rectanglesOfMask(const QImage& mask, std::vector<QRect>& out, std::size_t limit = SIZE_MAX);

/// The pixels of a window (`scale` pixels a point, rows counted down from its top) under which the
/// pointer stands inside `area` (window points, y up, `height` points high). The pointer over pixel
/// (c, r) stands at (c / scale, height - r / scale): the area's minimum edges are in, its maximum
/// edges out, as for every hit test of the views; an area that reaches the window's top edge takes
/// its top row too (the pointer there stands on that edge). Empty when no pixel is.
QRect pointerPixelsIn(double minX, double minY, double maxX, double maxY, double height, double scale);

/// What putting pixels on a native window keeps from one put to the next: the window it was for,
/// a graphics context of it, its depth and a buffer for the rows.
struct NativePixelsPut {
  std::uint32_t window = 0;
  std::uint32_t gc = 0;
  int depth = 0;
  std::vector<std::uint8_t> rows;
};
/// Puts the pixels of `image` (QImage::Format_ARGB32_Premultiplied, whose top left is the window's
/// device pixel `at`) that lie in `area` (device pixels of the window) on a top-level widget's
/// native window of depth 32, through the X connection's socket, and flushes them. False, with
/// nothing put, where there is no X11, no native window yet or the window is not of depth 32.
bool putNativePixels(QWidget& window, const QImage& image, QPoint at, const QRegion& area, NativePixelsPut& put);
/// Frees what `put` keeps on the X server.
void releaseNativePixelsPut(NativePixelsPut& put);

/// The two shapes of a native window: what it shows (bounding) and where it takes the pointer
/// (input).
enum class NativeShape { bounding, input };
/// Sets a shape of a top-level widget's native window to the set pixels of `mask` (device
/// pixels from the window's top left, QImage::Format_MonoLSB; a null image: no pixel); none gives
/// the window its whole rectangle back. Nothing where there is no X11 or the window has no native
/// window yet.
void setNativeShape(QWidget& window, NativeShape kind, const QImage* mask);

/// Runs `change` with the X server attending to this program alone, so that the window manager
/// meets what it asked (size hints, a configure request) as one change: it reads a property when it
/// handles its notice, and would otherwise act on a value the same change replaces. `change` must not
/// wait for another client. Only runs `change` where there is no X11.
void asOneChangeForWindowManager(const std::function<void()>& change);

/// Gives a native window an empty input shape: the pointer's presses and moves go to whatever
/// lies below it. Nothing where there is no X11 or the window has no native window yet.
void takeNoPointer(QWindow& window);

/// Takes the native window's bounding shape away (it shows nothing). With `repaintDesktopWhole`,
/// the X server repaints what that uncovers of the desktop as one area (the box of it, clipped to
/// what shows the desktop) rather than rectangle by rectangle: worth it when the shape was a cut of
/// many more rectangles than the rest of the screen's windows have.
void dropNativeBoundingShape(QWidget& window, bool repaintDesktopWhole);

/// Takes the native window from the screen (unmapped) or shows it again, behind the toolkit's back:
/// it keeps its place in the stacking order, and the toolkit hears of it as the window system's
/// own unmapping and mapping (it paints the window again once it shows).
void setNativeWindowShown(QWidget& window, bool shown);

/// The native window gets no background: the X server leaves what a change of its shape
/// uncovers to the program, which repaints it, rather than filling it first, clipped against every
/// rectangle of the shape (an overlay's cut of thousands of guide lines).
void clearNativeBackground(QWidget& window);

/// Where nothing blends the windows the X server clips a window's input region by its bounding
/// one: a see-through window cut to what it draws cannot take the pointer beside its pixels. A
/// mouse catcher is an input-only window of the X server's over such a window, taking the pointer
/// in `mask` (device pixels from the window's top left, QImage::Format_MonoLSB) and nowhere else.
/// Makes, moves and reshapes `catcher` (0: none yet) and answers it; a null mask (or no X11)
/// removes it and answers 0.
std::uint32_t setMouseCatcher(QWidget& window, std::uint32_t catcher, const QImage* mask);
/// What the pointer did on a catcher: the press, release or move (with a button held) of a
/// button, or its coming onto or leaving the catcher, at device pixels from the catcher's (its
/// window's) top left, and when.
struct CaughtMouse {
  enum class Kind { press, release, drag, entered, left } kind;
  int button = 1;  // X's numbering: 1 left, 2 middle, 3 right
  QPoint position;
  std::uint32_t time = 0;  // the X server's event time (ms)
  bool shift = false, control = false, alt = false, super = false;
};
/// The handler of every catcher's pointer events (set once); true: taken.
void setMouseCatcherHandler(std::function<bool(std::uint32_t catcher, const CaughtMouse&)> handler);

/// Stacks `overlays` (native windows, top first, each directly above the next) just below the
/// lowest top-level of `raised` (the window manager's frames of the program's windows that stay
/// above them), or over every window when none of those shows; and further down under the
/// top-levels of `unraised` (the program's windows at the normal level, such as those lowered
/// while another program's window must show above them) that lie right under that place, in
/// front of every other program's window. Sends nothing when they lie so already. Nothing where
/// there is no X11.
void stackOverlayWindows(const std::vector<std::uint32_t>& overlays, const std::vector<QWidget*>& raised,
                         const std::vector<QWidget*>& unraised = {});
/// Calls `changed` on the main thread, shortly after the stacking of the screen's top-level
/// windows changed (a window mapped, raised, lowered or reparented by any program); set once.
void watchStacking(std::function<void()> changed);

/// How the window system is told to treat a top-level window, before it is shown. An overlay (a
/// window the pointer passes through, above the others) is a dock to X11 window managers: a
/// window of its own, not a utility window of the program's group, which a manager such as
/// openbox keeps in the order the group's windows were first shown, whatever the program asks.
enum class NativeWindowRole { normal, overlay };
void setNativeWindowRole(QWidget& window, NativeWindowRole role);

/// Tells the window manager whether a top-level widget's native window stays above the others
/// (_NET_WM_STATE_ABOVE): asked of the manager while it is shown, set on the window for the
/// manager to read at its next map while it is hidden. Nothing where there is no X11.
void setNativeKeepAbove(QWidget& window, bool above);

/// Names a top-level widget's native window after the program's window class (the X window
/// role, WM_WINDOW_ROLE), so that window managers' rules and desktop tools can tell the
/// program's windows apart. Nothing where there is no X11.
void nameNativeWindow(QWidget& window, const std::string& className);

/// The decoration the window manager draws around a top-level widget's native window (its
/// _NET_FRAME_EXTENTS: left, right, top, bottom, in device pixels); none before the manager has
/// told it, or without a native window or X11.
std::optional<std::array<std::uint32_t, 4>> windowDecoration(QWidget& window);
/// Where the server has a top-level widget's native window now. A reparenting window manager
/// takes a new window up in steps: it puts it into a frame that waits unshown at a place of its
/// own (openbox: the screen's top-left corner) and places and shows the frame later; meanwhile
/// the window has no place on the screen (`placed` false). `known` is false without a native
/// window or X11. `position` is the window's top left in the root's device pixels.
struct NativePlacement {
  bool known = false;
  bool placed = false;
  QPoint position;
};
NativePlacement nativePlacement(QWidget& window);
/// Calls `handler` with the native window whenever the window manager tells a window of ours its
/// decoration anew (one handler for the program).
void watchWindowDecorations(std::function<void(std::uintptr_t nativeWindow)> handler);

/// Withdraws again a hidden window of the program that another client mapped (a window manager
/// taking over). Nothing where there is no X11.
void keepHiddenWindowsUnmapped();

/// Sends the program's requests to the X server whenever the main loop is about to wait, whatever
/// woke it (once per event dispatcher). Nothing where there is no X11.
void sendRequestsBeforeWaiting();

/// Starts following the workspace's appearance notification (once) and gives the application
/// the palette of the current appearance.
void watchAppearance();
/// The appearance changed: views hear it, controls get the palette, every window redraws.
void appearanceDidChange();

class ViewWidget final : public QWidget {
 public:
  ViewWidget(View* owner) : owner_(owner) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setMouseTracking(true);
  }
  View* owner() const { return owner_; }
  void detachOwner() { owner_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  View* owner_;
};

}  // namespace detail
}  // namespace nw::platform
