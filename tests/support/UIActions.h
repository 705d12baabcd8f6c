#pragma once
// A user's actions on the UI layer's windows, for tests that read as what a user does:
//
//     nw::test::click(*row, {10, 16});                 // press and release on a view
//     nw::test::drag(*slider, {10, 12}, {110, 12});    // press, moves, release
//     nw::test::performClick(*closeButton);            // a real click on a hosted Qt control
//     nw::test::ScopedAppearance dark(true);           // draw in the dark appearance
//     nw::test::writeScreenshot(window->grabImage(), "panel-dark");
//
// Points are in the view's own coordinates. Mouse events go through the view's window
// (Window::sendEvent), so monitors, tracking areas and window drags see them as they would see
// the user's. Header-only: tests that use it link the UI layer themselves.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace nw::test {

using platform::ModifierFlags;
using platform::Point;
using platform::UIEvent;
using platform::UIEventType;
using platform::View;

/// The centre of a view's bounds.
inline Point centerOf(const View& view) { return {view.bounds().midX(), view.bounds().midY()}; }

/// Sends one mouse event at a point of `view` through its window; false when it has none.
inline bool sendMouse(View& view, UIEventType type, Point at, ModifierFlags flags = 0, int clickCount = 1) {
  platform::Window* window = view.window();
  if (!window) return false;
  window->sendEvent(UIEvent::mouse(type, view.convertPointToView(at, nullptr), flags, clickCount));
  return true;
}

inline void moveMouse(View& view, Point at) { sendMouse(view, UIEventType::mouseMoved, at, 0, 0); }

/// A press and release at the same point (a control-click with ModifierFlag::control).
inline void click(View& view, Point at, ModifierFlags flags = 0, int clickCount = 1) {
  // The view may go away in its own handler: the window is taken first.
  std::shared_ptr<platform::Window> keep = view.window() ? view.window()->weak_from_this().lock() : nullptr;
  platform::Window* window = view.window();
  if (!window) return;
  Point inWindow = view.convertPointToView(at, nullptr);
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, inWindow, flags, clickCount));
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, inWindow, flags, clickCount));
}
inline void click(View& view) { click(view, centerOf(view)); }

inline void rightClick(View& view, Point at) {
  platform::Window* window = view.window();
  if (!window) return;
  Point inWindow = view.convertPointToView(at, nullptr);
  window->sendEvent(UIEvent::mouse(UIEventType::rightMouseDown, inWindow));
  window->sendEvent(UIEvent::mouse(UIEventType::rightMouseUp, inWindow));
}

/// Press at `from`, `steps` drags along the line to `to`, release at `to`. The points are
/// converted once, at the press: a window that moves under the drag keeps the screen path.
inline void drag(View& view, Point from, Point to, int steps = 4, ModifierFlags flags = 0) {
  platform::Window* window = view.window();
  if (!window) return;
  Point a = view.convertPointToScreen(from), b = view.convertPointToScreen(to);
  auto at = [&](double t) {
    Point screen{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    return window->convertPointFromScreen(screen);
  };
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, at(0), flags));
  for (int i = 1; i <= steps; ++i) window->sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, at(double(i) / steps), flags));
  window->sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, at(1), flags));
}

/// A left press and release that Qt delivers to a widget (at its centre unless given), as the
/// user's click on a hosted control would arrive.
inline void performClick(QWidget& widget, std::optional<QPoint> at = std::nullopt) {
  QPointF local = at ? QPointF(*at) : QPointF(widget.rect().center());
  QPointF global = widget.mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}
/// Clicks the Qt control a view hosts; false when it hosts none.
inline bool performClick(View& view) {
  QWidget* hosted = view.hostedQtWidget();
  if (!hosted) return false;
  performClick(*hosted);
  return true;
}

/// Widgets of views that went away are deleted on a later turn of the event loop; tests that
/// count widgets or objects let that turn happen here.
inline void deleteDisposedWidgets() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

/// The height a wrapped label's text takes at the label's width, its margins included: what it
/// needs to show whole, with no blank line.
inline int wrappedTextHeight(const QLabel& label) {
  const QMargins m = label.contentsMargins();
  const QRect text = label.fontMetrics().boundingRect(QRect(0, 0, label.width() - m.left() - m.right(), QWIDGETSIZE_MAX),
                                                      Qt::TextWordWrap | int(label.alignment()), label.text());
  return text.height() + m.top() + m.bottom();
}

/// Fixes the light or dark appearance for a scope (every window restyles and redraws).
class ScopedAppearance {
 public:
  explicit ScopedAppearance(bool dark) { platform::Color::setDarkAppearance(dark); }
  ~ScopedAppearance() { platform::Color::setDarkAppearance(std::nullopt); }
  ScopedAppearance(const ScopedAppearance&) = delete;
  ScopedAppearance& operator=(const ScopedAppearance&) = delete;
};

#ifdef NW_BINARY_DIR
/// Writes a screenshot as <build folder>/<name>.png and returns its path.
inline std::string writeScreenshot(const QImage& image, const std::string& name) {
  std::string path = NW_BINARY_DIR;
  path.append("/").append(name).append(".png");
  image.save(QString::fromStdString(path));
  return path;
}
#endif

}  // namespace nw::test
