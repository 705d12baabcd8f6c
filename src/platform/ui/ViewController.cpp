#include "platform/ui/ViewController.h"

namespace nw::platform {

std::shared_ptr<View> ViewController::loadView() { return std::make_shared<View>(Rect{0, 0, 100, 100}); }

View* ViewController::view() {
  // Asked many times for each pen sample: no copy of the shared pointer.
  if (!view_) viewShared();
  return view_.get();
}

std::shared_ptr<View> ViewController::viewShared() {
  if (!view_) {
    view_ = loadView();
    viewDidLoad();
  }
  return view_;
}

}  // namespace nw::platform
