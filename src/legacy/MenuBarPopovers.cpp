// The bar's tool popovers (presets, pressure curve, rulers, perspective), tearing them off into
// windows of their own, and closing them when the pointer leaves.
#include "app/ApplicationHost.h"
#include "legacy/LegacyStoryboard.h"
#include "legacy/MenuBarViewController.h"
#include "legacy/MenuContainerWindow.h"
#include "platform/UserDefaults.h"
#include "platform/ui/UIEvent.h"

namespace nw {

using platform::Popover;
using platform::PopoverBehavior;
using platform::Rect;
using platform::Size;

namespace {

// The cast gives null when the storyboard object is of another class than Controller, so callers
// test the result before using it.
template <class Controller>
std::shared_ptr<Controller> make(const char* identifier) {
    return std::dynamic_pointer_cast<Controller>(LegacyStoryboard::instantiate(identifier));
}

}  // namespace

// Fills two references: popover is one of the bar's own fields, content a local of the caller that
// then goes into a controller field. When the controller cannot be loaded, popover still holds a
// new object that was not shown, and content is null.
void MenuBarViewController::openPopover(const char* identifier, MenuButton& from, PopoverBehavior behavior,
                                       std::shared_ptr<Popover>& popover,
                                       std::shared_ptr<ToolPopoverController>& content) {
    content = make<ToolPopoverController>(identifier);
    // Held before it shows: a transient one takes the keyboard as it opens, and the bar knows it
    // for its own then.
    popover = std::make_shared<Popover>();
    // Set before show(), so the bar is already the delegate when popoverDidClose or
    // popoverDidDetach is due.
    popover->setDelegate(this);
    popover->setAnimates(false);
    if (!content) return;
    content->attachBar(*this);
    // A plain pointer: ownership stays with the shared pointer in the bar's field, which the next
    // opening replaces.
    content->popover = popover.get();
    // The view's frame as loaded decides the size. For the presets popover,
    // detachableWindowForPopover later reads the content size back to size the window.
    popover->setContentSize(content->view()->frame().size);
    popover->setContentViewController(content);
    popover->setBehavior(behavior);
    popover->show(from.bounds(), from, platform::RectEdge::minY);
}

// (The platform has one appearance for the whole program: the presets popover cannot follow
// "skinMode" on its own and shows the program's appearance.)
void MenuBarViewController::showPresetsPopover(MenuButton& from) {
    // makeDetachedPresetsWindow sets this same field, so the test looks at the torn-off controller
    // once there is one, and not only at the popover's.
    if (controllerOnScreen(presetsViewController)) return;
    std::shared_ptr<ToolPopoverController> content;
    openPopover("popoverPresetViewController", from, PopoverBehavior::semitransient, presetsPopOver, content);
    presetsViewController = content;
}

void MenuBarViewController::showPressureMapPopover(MenuButton& from) {
    if (controllerOnScreen(pressureMapViewController)) return;
    std::shared_ptr<ToolPopoverController> content;
    openPopover("pressureMapViewController", from, PopoverBehavior::transient, pressureMapPopover, content);
    // The field is weak and typed: it does not keep the controller alive, and stays empty if the
    // storyboard gives another class.
    pressureMapViewController = std::dynamic_pointer_cast<PressureMapViewController>(content);
}

void MenuBarViewController::showRulersToolPopover(MenuButton& from) {
    if (controllerOnScreen(rulersToolViewController)) return;
    std::shared_ptr<ToolPopoverController> content;
    openPopover("rulersToolViewController", from, PopoverBehavior::transient, rulersToolPopover, content);
    rulersToolViewController = content;
}

void MenuBarViewController::showPerspectiveToolPopover(MenuButton& from) {
    if (controllerOnScreen(perspectiveToolViewController)) return;
    std::shared_ptr<ToolPopoverController> content;
    openPopover("gridRulersViewController", from, PopoverBehavior::transient, perspectiveToolPopover, content);
    perspectiveToolViewController = content;
}

// Tells the popovers apart by address. Whatever is not the presets, pressure map or rulers popover
// is taken for the perspective one, so a fifth popover would need its own branch. A null result
// means that no window could be made.
std::shared_ptr<platform::Window> MenuBarViewController::detachableWindowForPopover(Popover& popover) {
    if (&popover == presetsPopOver.get()) {
        auto controller = makeDetachedPresetsWindow();
        if (!controller) return nullptr;
        auto w = controller->windowShared();
        const Size content = presetsPopOver->contentSize();
        const Rect f = w->frame();
        // The window keeps its origin but takes the popover's current size in place of its own
        // view's: content of 300 by 400 gives a frame of 300 by 440.
        w->setFrame(Rect{f.origin, Size{content.width, content.height + 20 + 20}}, true, false);
        return w;
    }
    std::shared_ptr<platform::WindowController> controller;
    if (&popover == pressureMapPopover.get()) controller = makeDetachedPressureMapWindow();
    else if (&popover == rulersToolPopover.get()) controller = makeDetachedRulersToolWindow();
    else controller = makeDetachedPerspectiveToolWindow();
    return controller ? controller->windowShared() : nullptr;
}

// Builds the window around a second controller, loaded under an identifier of its own; the
// popover's controller is not moved over. If loading fails, both the result and content are null,
// and the callers store those nulls in their fields.
std::shared_ptr<platform::WindowController> MenuBarViewController::makeDetachedWindow(
    const char* identifier, bool presets, std::shared_ptr<ToolPopoverController>& content) {
    content = make<ToolPopoverController>(identifier);
    if (!content) return nullptr;
    content->attachBar(*this);
    auto window = std::make_shared<MenuDetachableWindow>(
        content->view()->bounds(), presets ? platform::WindowStyle::resizable : platform::WindowStyle::borderless);
    // Only the presets window is resizable, so only it gets limits.
    if (presets) {
        window->setMinSize(Size{100, 146});
        window->setMaxSize(Size{1000, 1000});
    }
    // The callers keep this controller in a field of the bar, where the next tear-off of the same
    // tool replaces it.
    auto windowController = std::make_shared<platform::WindowController>(window);
    window->setContentViewController(content);
    if (appDelegate) window->setDelegate(appDelegate.get());
    window->makeKeyWindow();
    return windowController;
}

std::shared_ptr<platform::WindowController> MenuBarViewController::makeDetachedPresetsWindow() {
    std::shared_ptr<ToolPopoverController> content;
    presetsWindowController = makeDetachedWindow("detachedPresetViewController", true, content);
    presetsViewController = content;
    return presetsWindowController;
}

std::shared_ptr<platform::WindowController> MenuBarViewController::makeDetachedPressureMapWindow() {
    std::shared_ptr<ToolPopoverController> content;
    pressuremapWindowController = makeDetachedWindow("detachedPressureMapViewController", false, content);
    // applyPreset reloads the controller this field holds, so after a tear-off a chosen preset
    // shows its curve in the window.
    pressureMapViewController = std::dynamic_pointer_cast<PressureMapViewController>(content);
    return pressuremapWindowController;
}

std::shared_ptr<platform::WindowController> MenuBarViewController::makeDetachedRulersToolWindow() {
    std::shared_ptr<ToolPopoverController> content;
    rulersToolWindowController = makeDetachedWindow("detachedRulersToolViewController", false, content);
    rulersToolViewController = content;
    return rulersToolWindowController;
}

std::shared_ptr<platform::WindowController> MenuBarViewController::makeDetachedPerspectiveToolWindow() {
    std::shared_ptr<ToolPopoverController> content;
    perspectiveToolWindowController = makeDetachedWindow("detachedGridRulersViewController", false, content);
    perspectiveToolViewController = content;
    return perspectiveToolWindowController;
}

// Finds the button by comparing addresses. A popover that was not opened yet is null in the table
// and cannot equal the address of a real one. A new popover needs a row here, or its button keeps
// its old look after closing.
void MenuBarViewController::releaseButtonOf(const Popover& popover) {
    const std::pair<const Popover*, MenuButton*> owners[] = {{presetsPopOver.get(), presetsButton.get()},
                                                              {pressureMapPopover.get(), pressureMap.get()},
                                                              {rulersToolPopover.get(), rulers.get()},
                                                              {perspectiveToolPopover.get(), perspective.get()}};
    for (const auto& [p, b] : owners)
        if (p == &popover && b) showPointerOn(*b);
}

// Works the state out from where the pointer is now, as it may have moved while the popover was
// open. A button without a window has no place on screen to compare with, so it is left alone.
void MenuBarViewController::showPointerOn(MenuButton& button) {
    if (!button.window()) return;
    const bool pointerOver = button.convertRectToScreen(button.bounds()).contains(platform::UIEvent::mouseLocation());
    button.interactionState = pointerOver ? MenuButton::InteractionState::Hover : MenuButton::InteractionState::None;
    button.updateImage();
}

void MenuBarViewController::popoverDidClose(Popover& popover) { releaseButtonOf(popover); }

void MenuBarViewController::popoverDidDetach(Popover& popover) { releaseButtonOf(popover); }

void MenuBarViewController::closePopoverUnlessDetached(Popover* popover, MenuButton& button) {
    if (!popover || popover->isDetached()) return;
    popover->close();
    // Set after close(), so None also replaces a Hover that popoverDidClose may have set during
    // that call.
    button.interactionState = MenuButton::InteractionState::None;
    button.updateImage();
    returnFocusIfPointerOutside();
}

void MenuBarViewController::presetsPopoverMouseExited() { closePopoverUnlessDetached(presetsPopOver.get(), *presetsButton); }

// The same steps as closePopoverUnlessDetached, with the curves saved before the focus goes back.
void MenuBarViewController::pressureMapPopoverMouseExited() {
    if (!pressureMapPopover || pressureMapPopover->isDetached()) return;
    pressureMapPopover->close();
    pressureMap->interactionState = MenuButton::InteractionState::None;
    pressureMap->updateImage();
    // The field is weak: if the controller is gone by now, nothing is saved here.
    if (auto controller = pressureMapViewController.lock()) controller->saveAllMaps();
    returnFocusIfPointerOutside();
}

void MenuBarViewController::rulersToolPopoverMouseExited() {
    closePopoverUnlessDetached(rulersToolPopover.get(), *rulers);
}

void MenuBarViewController::perspectiveToolPopoverMouseExited() {
    closePopoverUnlessDetached(perspectiveToolPopover.get(), *perspective);
}

}  // namespace nw
