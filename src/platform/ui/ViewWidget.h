#pragma once
// The QWidget under a View. Internal to the UI layer.

#include <QWidget>

namespace nw::platform {
class View;
class Window;
namespace detail {

/// Turns a Qt input event that reached `view`'s widget into the platform's event and sends it
/// through the view's window (Window.cpp). False when the view has no window.
bool dispatchQtInput(View& view, QEvent* event);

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
