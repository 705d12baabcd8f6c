#include "startup/MainInterface.h"

#include "app/OverlayViewController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "startup/AppDelegate.h"

namespace nw {

MainInterface loadMainInterface() {
    MainInterface ui;
    ui.delegate = std::make_shared<AppDelegate>();
    AppDelegate::setApplicationDelegate(ui.delegate);
    // The seize test replaces the whole start and loads no settings: without them the overlay
    // would restore the guide tools against built-in values and save those over the stored ones.
    if (AppDelegate::seizeTestRequested()) return ui;
    ui.delegate->loadStoredSettings();

    const auto screen = platform::Screen::mainScreen();
    const platform::Rect frame = screen ? screen->frame() : platform::Rect(0, 0, 1440, 900);
    ui.overlayWindow = std::make_shared<platform::Window>(frame, platform::WindowStyle::borderless);
    ui.overlayWindow->setDelegate(ui.delegate.get());
    OverlayViewController::prepareOverlayWindow(*ui.overlayWindow);
    ui.overlayController = std::make_shared<OverlayViewController>();
    // Loads the view (the controller registers itself) and shows the window.
    ui.overlayWindow->setContentViewController(ui.overlayController);
    ui.overlayWindow->orderFront();
    return ui;
}

}  // namespace nw
