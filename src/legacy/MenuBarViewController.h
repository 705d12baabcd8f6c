#pragma once
// The controller of the older menu bar: one row of image buttons in a borderless window, with a
// grip by which the window is dragged and, below the row, the plate of smoothing sliders.
//
// Each time the bar comes on screen it registers itself with the application delegate and the
// coordinator, wires and types its buttons, and applies a legacy preset built from the stored
// settings to the buttons, the sliders, the overlay and the guide tools; each time it leaves the
// screen it writes that state back under the settings' keys. In between every press, slider move
// and popover edit goes to the overlay's stage settings and guide tools at once.
//
// The bar writes the user defaults directly, in the settings' stored forms; after each write it
// has the settings store load them again and refresh the engine, so that the store, the panel
// and the pen follow the bar at once.
//
// Work is split over the source files by topic: MenuBarViewController.cpp (creation and set-up),
// MenuBarPresets.cpp (applying, writing and capturing the bar's state), MenuBarButtons.cpp (press
// handling and functions), MenuBarPopovers.cpp (tool popovers and torn-off windows),
// MenuBarWindow.cpp (dragging, focus, the tap while a bar window is key), MenuBarSetters.cpp
// (sliders, guide-tool and pressure-curve setters). Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "app/SettingsStoreFollower.h"
#include "legacy/MenuButton.h"
#include "legacy/MenuSlider.h"
#include "legacy/MenuToolButtons.h"
#include "legacy/PerspectiveToolViewController.h"
#include "legacy/PopupContainerView.h"
#include "legacy/PresetsViewController.h"
#include "legacy/PullRadiusMark.h"
#include "legacy/PressureMapViewController.h"
#include "legacy/RulersToolViewController.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "settings/ToolTypes.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

// The controller while its view is loaded and shown in a visible window, else none.
template <class Controller>
std::shared_ptr<Controller> controllerOnScreen(const std::weak_ptr<Controller>& weak) {
    auto c = weak.lock();
    if (!c || !c->isViewLoaded() || !c->view()->window() || !c->view()->window()->isVisible()) return nullptr;
    return c;
}

class ApplicationHost;
class GuideTools;
class MenuContainerViewController;
class MenuSlidersViewController;
class OverlayView;
class OverlayViewController;
class Preset;

class MenuBarViewController final : public platform::ViewController,
                                    public platform::PopoverDelegate,
                                    public MenuButtonDelegate,
                                    public platform::WindowDelegate,
                                    public MenuSliderDelegate,
                                    public PressureMapViewControllerDelegate,
                                    public RulersToolViewControllerDelegate,
                                    public PerspectiveToolViewControllerDelegate,
                                    public PresetsViewControllerDelegate,
                                    public SettingsStoreFollower,
                                    public std::enable_shared_from_this<MenuBarViewController> {
public:
    // The bar row's size (points) and where the set-up puts it in its container.
    static constexpr platform::Size kBarSize{772, 50};
    static constexpr platform::Point kBarOrigin{0, 167};
    // Added to the window's origin to get the top of the bar row (points).
    static constexpr double kWindowTopOffset = 217;

    explicit MenuBarViewController(platform::UserDefaults* defaults = nullptr);
    ~MenuBarViewController() override;

    // ---- outlets (made with the view) ----
    std::shared_ptr<MenuDragButton> menuBarGrip;
    std::shared_ptr<MenuSmallButton> preferencesButton, infoSheetButton, closeWindowButton;
    std::shared_ptr<MenuButton> powerToggle;
    std::shared_ptr<MenuPresetsButton> presetsButton;
    std::shared_ptr<MenuButton> positionPull;
    std::shared_ptr<HoverableMenuButton> positionString, positionGravity;
    std::shared_ptr<MenuButton> positionAverage, pressureBuffer, pressureAverage, rotationSmooth, tiltSmooth;
    std::shared_ptr<MenuPressureMapButton> pressureMap;
    std::shared_ptr<MenuButton> expandWindowButton;
    std::shared_ptr<MenuRulersToolButton> rulers;
    std::shared_ptr<MenuPerspectiveToolButton> perspective;
    std::shared_ptr<platform::View> barGripArea;

    // ---- state ----
    std::shared_ptr<ApplicationHost> appDelegate;
    std::shared_ptr<OverlayViewController> overlayViewController;
    std::weak_ptr<PressureMapViewController> pressureMapViewController;
    std::weak_ptr<ToolPopoverController> presetsViewController, perspectiveToolViewController,
        rulersToolViewController;
    std::shared_ptr<platform::Popover> pressureMapPopover, rulersToolPopover, perspectiveToolPopover, presetsPopOver;
    std::shared_ptr<platform::WindowController> preferencesWindowController;
    std::shared_ptr<platform::ViewController> preferencesViewController;
    std::shared_ptr<platform::WindowController> presetsWindowController, pressuremapWindowController,
        rulersToolWindowController, perspectiveToolWindowController;
    MenuContainerViewController* container = nullptr;
    MenuSlidersViewController* menuSlidersViewController = nullptr;
    // The pull circle the held pull knob previews, drawn by the row and the plate over themselves
    // (the overlay, which draws it elsewhere, lies below them).
    std::shared_ptr<PullRadiusMark> pullRadiusMark = std::make_shared<PullRadiusMark>();
    bool isDragging = false;
    std::optional<platform::Point> mouseWindowOffset;
    std::optional<std::vector<MenuButton*>> nonRulerActivePositionModes;

    platform::UserDefaults& defaults() const { return *defaults_; }

    // ---- lifecycle and set-up ----
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void setUpMenuBar();
    void updateExpandWindowButton();
    bool isPerspectiveToolPopoverShown() const;
    bool isAnyToolPopoverShown() const;

    // ---- presets ----
    void applyPreset(const Preset& preset, bool fromStoredSettings);
    static RulersToolType sanitizedRulersToolType(std::int64_t raw);
    void saveBarState();
    // The bar's state as saveBarState() writes it, in writing order: each key with its stored
    // value, none where the key is removed.
    using BarState = std::vector<std::pair<const char*, std::optional<platform::PropertyList>>>;
    BarState barState();
    // An edit of the bar is done: writes only the keys whose value differs from `before` (the
    // state when the edit began), then the store loads them and the engine follows. A key the edit
    // did not change keeps what the panel stored meanwhile, also in the same turn of the loop. A
    // stage button that switched itself before the edit began has its key written in any case.
    void commitBarEdit(const BarState& before, const MenuButton* switchedButton = nullptr);
    // The bar's current state as a legacy preset.
    std::shared_ptr<Preset> capturePreset();
    // Appends the captured state to the legacy preset list under this title.
    // False (the user told why, nothing stored changed) when the list has no room.
    bool createPreset(const std::string& title);
    // The presets popover: applies the row's preset; adds the captured state to the preset list.
    void presetSelected(const Preset& preset) override;
    bool newPresetRequested(const std::string& title) override;

    // ---- dragging the window ----
    void mouseDown(platform::UIEvent& event);
    void mouseDragged(platform::UIEvent& event);
    void mouseUp(platform::UIEvent& event);
    // On a screen narrower than the row, the pointer resting on the screen's edge over the row
    // slides the window so that the row's end beyond that edge comes on the screen: every button
    // can be reached, the grip again at the other edge.
    void mouseMoved(platform::UIEvent& event);
    // From now on, when the screens change (a monitor gone), the bar's row, its torn-off popovers
    // and its preferences, where one lay wholly on the screens before and does not now (the bar
    // also where its grip is on no screen), come back onto a screen whole where they fit, the
    // bar's open plate on the side the screen has room on; its stored place stays (the monitor may
    // come back).
    void observeScreenChanges();
    void keepOnScreen();
    // From now on an open popover of the bar counts as the bar for the pen: while it has the
    // keyboard the pen passes unfiltered, as while the bar has it, and when it gives the keyboard
    // up (closed, or another program clicked) the pen follows the power button again.
    void observePopoverKeys();
    // The plate, open (shown, or as at the start) beside the row, opens again on the side of the
    // row that the active screen has room on.
    void openPlateTowardsTheScreen();

    // ---- buttons ----
    void didPressMenuButton(MenuButton& sender) override;
    void didEnterMenuButton(MenuButton& sender) override;
    void didExitMenuButton(MenuButton& sender) override;
    void markPresetActive(bool active);
    // Presets were added to the stored list from elsewhere: the presets popover or its torn-off
    // window, where it shows, lists them.
    void presetListChanged();
    void runButtonFunction(MenuButton& button);
    void refreshOverlayToolState();
    // What the InfoSheet button opens.
    static constexpr const char* kGuidePageURL = "https://nibwise.app/guide";

    // ---- popovers ----
    void showPresetsPopover(MenuButton& from);
    void showPressureMapPopover(MenuButton& from);
    void showRulersToolPopover(MenuButton& from);
    void showPerspectiveToolPopover(MenuButton& from);
    bool popoverShouldDetach(platform::Popover&) override { return true; }
    void popoverDidClose(platform::Popover& popover) override;
    void popoverDidDetach(platform::Popover& popover) override;
    // The button a popover was opened from lets its highlight go once the popover has closed or
    // been torn off: the pointer's leaving went unseen while the popover was the key window.
    void releaseButtonOf(const platform::Popover& popover);
    // The button shows the pointer as it is now: hovered where it is over the button, else not.
    void showPointerOn(MenuButton& button);
    std::shared_ptr<platform::Window> detachableWindowForPopover(platform::Popover& popover) override;
    std::shared_ptr<platform::WindowController> makeDetachedPresetsWindow();
    std::shared_ptr<platform::WindowController> makeDetachedPressureMapWindow();
    std::shared_ptr<platform::WindowController> makeDetachedRulersToolWindow();
    std::shared_ptr<platform::WindowController> makeDetachedPerspectiveToolWindow();
    void closePopoverUnlessDetached(platform::Popover* popover, MenuButton& button);
    void presetsPopoverMouseExited() override;
    void pressureMapPopoverMouseExited() override;
    void rulersToolPopoverMouseExited() override;
    void perspectiveToolPopoverMouseExited() override;

    // ---- focus and the tap ----
    void windowDidBecomeKey(platform::Window& window) override;
    void windowDidResignKey(platform::Window& window) override;
    void windowWillClose(platform::Window& window) override;
    void returnFocusIfPointerOutside();
    void showPreferencesWindow();

    // ---- sliders and setters ----
    void didChangeMenuSlider(MenuSlider& sender, InteractionState state) override;
    void didMoveMenuSlider(MenuSlider& sender, InteractionState state, double value) override;
    void applySliderValue(MenuSlider& slider, bool isPressed);
    void setOverlayWindowRaised(bool raised);
    void rulersToolSelected(RulersToolType tool, MenuButton::ActivationState state) override;
    void perspectiveToolSelected(PerspectiveToolType tool, MenuButton::ActivationState state) override;
    void rulersMagnetValueChanged(double value) override;
    void perspectiveMagnetValueChanged(double value) override;
    void preciseAnglesChanged(const AngleList& angles) override;
    void preciseAnglesShown(const AngleList& angles) override;
    void setRulersEnabled(bool on);
    void setPerspectiveEnabled(bool on);
    void applyRulersDisplayState();
    void applyPerspectiveDisplayState();
    void onePointVanishingPointMoved(platform::Point to, bool isDragging) override;
    void twoPointVanishingPointMoved(platform::Point to, int index, bool isDragging) override;
    void threePointVanishingPointMoved(platform::Point to, int index, bool isDragging) override;
    void onePointVanishingPointHighlighted(MenuButton::InteractionState interaction,
                                           MenuButton::ActivationState activation) override;
    void twoPointVanishingPointHighlighted(MenuButton::InteractionState interaction, MenuButton::ActivationState activation,
                                           int index) override;
    void threePointVanishingPointHighlighted(MenuButton::InteractionState interaction,
                                             MenuButton::ActivationState activation, int index) override;
    void pressureMapTypeSelected(PressureMapTransferType type, MenuButton::ActivationState state) override;
    void linearMapDidChange(const BreakpointList& points) override;
    void bezierMapDidChange(const BreakpointList& points, const HandleList& handles) override;
    void graphMapDidChange(const std::vector<double>& values) override;
    void restoreRulers(const Preset& preset);
    void restorePerspective(const Preset& preset);
    void restorePressureMap(const Preset& preset);

    // The eight stage buttons and their sliders, in the plate's order.
    struct Stage {
        MenufunctionalityType type;
        MenuButton* button;
        MenuSlider* slider;  // null without the plate
    };
    std::vector<Stage> stages() const;
    MenuSlider* sliderFor(MenufunctionalityType type) const;

    // The settings store loads what the bar wrote and refreshes the engine.
    void settingsDidChangeInDefaults();
    // The settings were saved (by the panel, a shortcut, the bar's own power button): while the bar
    // is on screen its buttons and sliders show the stored settings again, once the current event
    // has been handled. Only the bar's controls follow: the overlay and the guide tools have the
    // saved settings already, and the active preset stays.
    void settingsDidChangeInStore() override;

protected:
    std::shared_ptr<platform::View> loadView() override;

private:
    OverlayView* overlayView() const;
    GuideTools* guideTools() const;
    void redrawOverlay();
    void switchOff(MenuButton& button);
    void sliderFollows(MenuSlider* slider, MenuButton::ActivationState state);
    void switchGuideToolsOff();
    void applyTapState(bool enabled);
    // Switching a guide tool family on parks the position stages and switches the other family off;
    // switching it off restores what was parked.
    void setGuideToolEnabled(bool rulersFamily, bool on);
    void showPullIndicator(MenuSlider& slider);
    void resetSpring();
    platform::ObserverToken screenObserver_;
    platform::ObserverToken popoverKeyObserver_, popoverResignObserver_;
    bool isPopoverWindow(const platform::NotificationObject& window) const;
    std::vector<platform::Rect> screensBefore_;  // the screens' frames at the last change
    // A new popover (stored in `popover`) with the controller made for `identifier` (stored in
    // `content`; none when the identifier has no controller), shown below `from`.
    void openPopover(const char* identifier, MenuButton& from, platform::PopoverBehavior behavior,
                     std::shared_ptr<platform::Popover>& popover, std::shared_ptr<ToolPopoverController>& content);
    std::shared_ptr<platform::WindowController> makeDetachedWindow(const char* identifier, bool presets,
                                                                   std::shared_ptr<ToolPopoverController>& content);

    void syncFromStore();
    // Sets the buttons and sliders from the preset, running none of their functions.
    void refreshControls(const Preset& preset);
    // A stage slider was let go: its value is written and the store loads it.
    void commitSliderValue(MenuSlider& slider);

    platform::UserDefaults* defaults_;
    bool syncScheduled_ = false;
    // The guide tool whose switching on parked the position stages in nonRulerActivePositionModes;
    // they come back once, when that tool goes off. None: nothing to bring back.
    enum class GuideFamily { rulers, perspective };
    std::optional<GuideFamily> parkedBy_;
};

// The bar registered with the application delegate, if any.
MenuBarViewController* registeredMenuBar();

// The older interface wrote settings into `defaults`: the settings store of `delegate` loads them
// again and refreshes the engine (nothing when there is no delegate or its store keeps other
// defaults).
void reloadSettingsFromDefaults(ApplicationHost* delegate, platform::UserDefaults& defaults);
// Opens a web page through the overlay controller's system actions when it has them, else
// through the workspace.
void openLegacyLink(OverlayViewController* overlay, const char* url);

}  // namespace nw
