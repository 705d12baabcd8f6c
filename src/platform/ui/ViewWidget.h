#pragma once
// The QWidget under a View. Internal to the UI layer.

#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <string>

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

/// The two shapes of a native window: what it shows (bounding) and where it takes the pointer
/// (input).
enum class NativeShape { bounding, input };
/// Sets a shape of a top-level widget's native window to the set pixels of `mask` (device
/// pixels from the window's top left, QImage::Format_MonoLSB; a null image: no pixel); none gives
/// the window its whole rectangle back. Nothing where there is no X11 or the window has no native
/// window yet.
void setNativeShape(QWidget& window, NativeShape kind, const QImage* mask);

/// How the window system is told to treat a top-level window, before it is shown. An overlay (a
/// window the pointer passes through, above the others) is a dock to X11 window managers: a
/// window of its own, not a utility window of the program's group, which a manager such as
/// openbox keeps in the order the group's windows were first shown, whatever the program asks.
enum class NativeWindowRole { normal, overlay };
void setNativeWindowRole(QWidget& window, NativeWindowRole role);

/// Names a top-level widget's native window after the program's window class (the X window
/// role, WM_WINDOW_ROLE), so that window managers' rules and desktop tools can tell the
/// program's windows apart. Nothing where there is no X11.
void nameNativeWindow(QWidget& window, const std::string& className);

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
