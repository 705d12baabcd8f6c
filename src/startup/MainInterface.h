#pragma once
// The program's main interface description: what the application loop builds before launching
// finishes. It makes the application delegate and installs it, has it load the stored settings,
// then makes the transparent overlay window with its controller, whose view loads at once (the
// controller registers itself with the delegate and the coordinator, restores the guide tools and
// checks the frame's display then, all against the stored settings). For the developer's seize
// test it makes the delegate only.
#include <memory>

namespace nw::platform {
class Window;
}

namespace nw {

class AppDelegate;
class OverlayViewController;

struct MainInterface {
    std::shared_ptr<AppDelegate> delegate;
    // Both none for the seize test.
    std::shared_ptr<platform::Window> overlayWindow;
    std::shared_ptr<OverlayViewController> overlayController;
};

MainInterface loadMainInterface();

}  // namespace nw
