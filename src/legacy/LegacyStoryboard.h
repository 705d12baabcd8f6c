#pragma once
// The older interface's controllers by identifier, as the main interface description names them
// ("pressureMapViewController", "detachedPressureMapViewController", ...). Each controller family
// registers a maker for its identifiers; asking for an identifier nobody registered gives nothing.
//
// ToolPopoverController is what the bar needs of the content of a tool popover (and of its torn-off
// window): the bar as its delegate, reloading its controls from the stored settings, and switching
// its tool buttons on or off.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace nw::platform {
class Popover;
}

namespace nw {

class MenuBarViewController;

class ToolPopoverController : public platform::ViewController {
public:
    // The bar: told of every change and asked to close the popover. Set by the bar when it opens
    // the popover or its torn-off window.
    MenuBarViewController* bar = nullptr;
    virtual void attachBar(MenuBarViewController& menuBar) { bar = &menuBar; }
    // The popover that shows the content, set before it opens; none in a torn-off window. A
    // content that resizes itself goes through it (the popover places its own window).
    platform::Popover* popover = nullptr;
    // Sets every control from the user defaults (the bar applied a preset while it is on screen).
    virtual void loadStateFromDefaults() {}
    // The bar switched the other guide tool on: the tool buttons go off.
    virtual void setToolButtonsEnabled(bool /*enabled*/) {}
    // The active preset changed: a list that shows it reloads.
    virtual void reloadPresetList() {}
    // Presets were added to the stored list from elsewhere (a document opened): a list on screen
    // shows them.
    virtual void presetListChanged() {}
};

class LegacyStoryboard {
public:
    using Maker = std::function<std::shared_ptr<platform::ViewController>()>;
    static void registerController(const std::string& identifier, Maker maker);
    // A new controller for the identifier (none when nothing is registered under it).
    static std::shared_ptr<platform::ViewController> instantiate(const std::string& identifier);
    // The identifiers of this library's own controllers are registered on first use.
    static void registerBuiltInControllers();
};

}  // namespace nw
