#pragma once
// The program's main interface description: what the application loop builds before launching
// finishes. It makes the application delegate and installs it, then the transparent overlay
// window with its controller, whose view loads at once (the controller registers itself with the
// delegate and the coordinator then).
#include <memory>

namespace nw::platform {
class Window;
}

namespace nw {

class AppDelegate;
class OverlayViewController;

struct MainInterface {
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<platform::Window> overlayWindow;
    std::shared_ptr<OverlayViewController> overlayController;
};

MainInterface loadMainInterface();

}  // namespace nw
