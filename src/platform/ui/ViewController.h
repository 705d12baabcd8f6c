#pragma once
// View controllers: own a view made on first use and hear when it loads, appears and
// disappears (a window's content view controller appears when the window is ordered front).

#include <memory>

#include "platform/ui/View.h"

namespace nw::platform {

class ViewController {
 public:
  ViewController() = default;
  virtual ~ViewController() = default;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  /// The view, made by loadView() and followed by viewDidLoad() on first access.
  View* view();
  std::shared_ptr<View> viewShared();
  bool isViewLoaded() const { return view_ != nullptr; }
  /// Replaces the view (viewDidLoad is not run for a view set this way).
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

  virtual void viewDidLoad() {}
  virtual void viewWillAppear() {}
  virtual void viewDidAppear() {}
  virtual void viewWillDisappear() {}
  virtual void viewDidDisappear() {}

 protected:
  /// Makes the view; the base makes an empty one.
  virtual std::shared_ptr<View> loadView();

 private:
  std::shared_ptr<View> view_;
};

}  // namespace nw::platform
