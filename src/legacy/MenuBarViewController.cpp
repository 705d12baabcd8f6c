/*
 * Builds the bar's row of buttons, sets it up at each appearance and keeps it in step with the
 * stored settings. loadView makes the buttons and their pictures; setUpMenuBar then finds the
 * overlay, registers the controller and gives the buttons their delegate and types, before the
 * stored preset is applied. Settings travel two ways: what the bar wrote to the defaults reaches
 * the store and the engine through reloadSettingsFromDefaults, while a save in the store arrives
 * at settingsDidChangeInStore, which queues one syncFromStore on the main queue. The delegate, the
 * overlay and the plate may each be absent, so they are tested before use.
 */
#include "legacy/MenuBarViewController.h"

#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "legacy/LegacyArtwork.h"
#include "legacy/MenuContainerView.h"
#include "legacy/PullRadiusMark.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/OpenFailureAlert.h"
#include "platform/Workspace.h"
#include "preferences/LegacyShortcutMigration.h"
#include "preferences/ShortcutsManager.h"
#include "presets/PersistencyManager.h"
#include "presets/Preset.h"

namespace nw {

using platform::Rect;
using platform::Size;
using AS = MenuButton::ActivationState;

namespace {

// Picture sizes in points. The 40 by 40 buttons take the first; the small buttons take the second,
// which is their frame size as well.
constexpr Size kArtwork{36, 36};
constexpr Size kSmallArtwork{22, 20};

}  // namespace

// The cast is not checked at run time, so menuViewController must hold nothing but a
// MenuBarViewController, as setUpMenuBar stores it. The result is borrowed: the delegate keeps the
// ownership.
MenuBarViewController* registeredMenuBar() {
    auto delegate = ApplicationHost::shared();
    if (!delegate || !delegate->menuViewController) return nullptr;
    return static_cast<MenuBarViewController*>(delegate->menuViewController.get());
}

// The host may not exist yet at this point; setUpMenuBar asks for it again if so. defaults_ is
// never null, since a null argument selects the standard defaults, but it is not owned: a passed
// object has to outlive the controller.
MenuBarViewController::MenuBarViewController(platform::UserDefaults* defaults)
    : appDelegate(ApplicationHost::shared()),
      defaults_(defaults ? defaults : &platform::UserDefaults::standard()) {}

MenuBarViewController::~MenuBarViewController() = default;

// ---- the bar row ----------------------------------------------------------------------------------

std::shared_ptr<platform::View> MenuBarViewController::loadView() {
    auto bar = std::make_shared<MenuBarView>(Rect{{0, 0}, kBarSize});
    bar->pullRadiusMark = pullRadiusMark;
    pullRadiusMark->addView(bar);
    // The four handlers hold a bare `this`, so the row must deliver no mouse events once the
    // controller is gone.
    bar->onMouseDown = [this](platform::UIEvent& e) { mouseDown(e); };
    bar->onMouseDragged = [this](platform::UIEvent& e) { mouseDragged(e); };
    bar->onMouseUp = [this](platform::UIEvent& e) { mouseUp(e); };
    bar->onMouseMoved = [this](platform::UIEvent& e) { mouseMoved(e); };

    // Grip, three small buttons and the power switch; the eight stage buttons over the plate's band
    // (x 142...543, 50 points each); the three tool buttons, presets and expand at the right.
    barGripArea = std::make_shared<platform::View>(Rect{2, 5, 24, 40});
    bar->addSubview(barGripArea);
    // Placed in the grip area's coordinates: its 0, 0 is 2, 5 in the row.
    menuBarGrip = std::make_shared<MenuDragButton>(Rect{0, 0, 24, 40});
    menuBarGrip->images = legacyButtonImages("nw.grip", Size{24, 40});
    barGripArea->addSubview(menuBarGrip);

    // The frame is exactly the picture's size. At y 4 and y 26 two buttons of height 20 cover 4 to
    // 24 and 26 to 46, which leaves 2 points between them in the 50-point row; y 15 centres a
    // single one.
    auto small = [&](double x, double y, const char* symbol) {
        auto b = std::make_shared<MenuSmallButton>(Rect{x, y, kSmallArtwork.width, kSmallArtwork.height});
        b->images = legacyButtonImages(symbol, kSmallArtwork);
        bar->addSubview(b);
        return b;
    };
    closeWindowButton = small(30, 4, "xmark");
    infoSheetButton = small(30, 26, "nw.info");
    preferencesButton = small(54, 15, "dial.medium");

    // T is deduced from the outlet, so each button is made in the class its member is declared
    // with, such as MenuRulersToolButton for the rulers. Height 40 at y 5 leaves 5 points on
    // either side in the row.
    auto place = [&]<class T>(std::shared_ptr<T>& outlet, double x, const char* symbol) {
        outlet = std::make_shared<T>(Rect{x, 5, 40, 40});
        outlet->images = legacyButtonImages(symbol, kArtwork);
        bar->addSubview(outlet);
    };
    place(powerToggle, 90, "record.circle");
    const char* stageSymbols[] = {"arrow.down.right.circle", "waveform.path", "arrow.up.and.down",
                                  "waveform", "chart.line.flattrend.xyaxis", "chart.line.uptrend.xyaxis",
                                  "rotate.right", "angle"};
    // Each stage button starts 5 points into its 50-point slot: the first at 142 + 5 = 147, the
    // eighth at 142 + 7 * 50 + 5 = 497. The symbols follow the same order.
    place(positionPull, 147, stageSymbols[0]);
    place(positionString, 197, stageSymbols[1]);
    place(positionGravity, 247, stageSymbols[2]);
    place(positionAverage, 297, stageSymbols[3]);
    place(pressureBuffer, 347, stageSymbols[4]);
    place(pressureAverage, 397, stageSymbols[5]);
    place(rotationSmooth, 447, stageSymbols[6]);
    place(tiltSmooth, 497, stageSymbols[7]);
    // From here on the step is 45 points; the last button ends at 728 + 40 = 768, inside the row's
    // width of 772.
    place(pressureMap, 548, "function");
    place(rulers, 593, "ruler");
    place(perspective, 638, "nw.precise-angles");
    place(presetsButton, 683, "slider.horizontal.2.square");
    place(expandWindowButton, 728, "chevron.down");

    // The button's own array sets the count, so the symbol table needs at least as many entries.
    // The same holds for the two loops below.
    for (std::size_t i = 0; i < rulers->toolImageSets.size(); ++i)
        rulers->toolImageSets[i] = legacyButtonImages(legacy_symbol::rulerTools[i], kArtwork);
    const char* curveSymbols[] = {"function", "point.topleft.down.to.point.bottomright.curvepath", "scribble.variable"};
    for (std::size_t i = 0; i < pressureMap->curveImageSets.size(); ++i)
        pressureMap->curveImageSets[i] = legacyButtonImages(curveSymbols[i], kArtwork);
    for (std::size_t i = 0; i < perspective->toolImageSets.size(); ++i)
        perspective->toolImageSets[i] = legacyButtonImages(legacy_symbol::perspectiveTools[i], kArtwork);
    // The stage and tool buttons are left out: their state comes with the preset that
    // viewWillAppear applies.
    for (auto* b : std::initializer_list<MenuButton*>{menuBarGrip.get(), closeWindowButton.get(), infoSheetButton.get(),
                                                      preferencesButton.get(), powerToggle.get(), presetsButton.get(),
                                                      expandWindowButton.get()})
        b->updateImage();
    return bar;
}

// ---- lifecycle -------------------------------------------------------------------------------------

void MenuBarViewController::viewDidLoad() {
    // A stored true for this key lasts only until the view is next loaded, when it is switched off
    // here.
    ViewController::viewDidLoad();
    // Absent reads as off too: a start writes nothing that is stored already.
    if (defaults().boolForKey("allowSyntheticMouseEvents")) defaults().setBool("allowSyntheticMouseEvents", false);
}

// setUpMenuBar has to come first: it fetches the overlay controller that applying the preset works
// on. When no preset can be made from the stored settings, the controls stay as they are.
void MenuBarViewController::viewWillAppear() {
    ViewController::viewWillAppear();
    setUpMenuBar();
    if (auto preset = PersistencyManager(&defaults()).makePresetFromStoredSettings()) applyPreset(*preset, true);
    updateExpandWindowButton();
}

void MenuBarViewController::viewWillDisappear() {
    ViewController::viewWillDisappear();
    saveBarState();
}

// Runs again at every appearance, so each step must bear repeating. The controller must already be
// owned by a shared_ptr, or shared_from_this throws. The delegate shares that ownership, while the
// coordinator holds only a weak reference.
void MenuBarViewController::setUpMenuBar() {
    view()->setFrameOrigin(kBarOrigin);
    if (!appDelegate) appDelegate = ApplicationHost::shared();
    if (appDelegate) {
        overlayViewController = appDelegate->overlayViewController;
        appDelegate->menuViewController = shared_from_this();
        appDelegate->coordinator.storeFollower = weak_from_this();
    }
    struct Typed {
        MenuButton* button;
        MenufunctionalityType type;
    };
    // Pairs each button with the type it stands for; the pointers are borrowed from the outlets.
    // The grip is not listed, so it gets neither delegate nor type here.
    const Typed typed[] = {{preferencesButton.get(), MenufunctionalityType::Preferences},
                           {infoSheetButton.get(), MenufunctionalityType::InfoSheet},
                           {closeWindowButton.get(), MenufunctionalityType::CloseWindow},
                           {expandWindowButton.get(), MenufunctionalityType::ExpandWindow},
                           {powerToggle.get(), MenufunctionalityType::PowerToggle},
                           {presetsButton.get(), MenufunctionalityType::Presets},
                           {positionPull.get(), MenufunctionalityType::PositionPull},
                           {positionString.get(), MenufunctionalityType::PositionString},
                           {positionGravity.get(), MenufunctionalityType::PositionGravity},
                           {positionAverage.get(), MenufunctionalityType::PositionAverage},
                           {pressureBuffer.get(), MenufunctionalityType::PressureBuffer},
                           {pressureAverage.get(), MenufunctionalityType::PressureAverage},
                           {rotationSmooth.get(), MenufunctionalityType::RotationSmooth},
                           {tiltSmooth.get(), MenufunctionalityType::TiltSmooth},
                           {pressureMap.get(), MenufunctionalityType::PressureMap},
                           {rulers.get(), MenufunctionalityType::Rulers},
                           {perspective.get(), MenufunctionalityType::PerspectivePreciseAngles}};
    for (const auto& t : typed)
        if (t.button) t.button->delegate = this;
    for (const auto& t : typed)
        if (t.button) t.button->type = t.type;
    // The power button is the program's power switch.
    if (appDelegate) {
        // Read from the settings store, not from the preset. Without a delegate the button keeps
        // the state it had.
        powerToggle->activationState = appDelegate->coordinator.settings.powerEnabled() ? AS::Enabled : AS::Disabled;
        powerToggle->updateImage();
    }
    // Migration goes first, so that the registration after it works with the shortcuts already
    // carried over.
    migrateLegacyShortcutsIfNeeded();
    ShortcutsManager::shared().registerAllShortcuts();
}

// The key's spelling is the stored one: changing it here would lose the value users have saved. An
// absent key reads as off and gives Disabled.
void MenuBarViewController::updateExpandWindowButton() {
    expandWindowButton->activationState = defaults().boolForKey("autoColapseMenu") ? AS::Enabled : AS::Disabled;
    expandWindowButton->updateImage();
}

// Asks the controller's view rather than the popover, so any visible window that holds the view
// counts. isAnyToolPopoverShown asks the popovers themselves.
bool MenuBarViewController::isPerspectiveToolPopoverShown() const {
    return controllerOnScreen(perspectiveToolViewController) != nullptr;
}

bool MenuBarViewController::isAnyToolPopoverShown() const {
    // A popover pointer may still be null, hence the test before isShown.
    for (const auto& p : {presetsPopOver, pressureMapPopover, rulersToolPopover, perspectiveToolPopover})
        if (p && p->isShown()) return true;
    return false;
}

// ---- shared helpers -------------------------------------------------------------------------------

OverlayView* MenuBarViewController::overlayView() const {
    // Null until setUpMenuBar has found an overlay controller, so callers test the result, as
    // redrawOverlay does.
    return overlayViewController ? &overlayViewController->overlayView() : nullptr;
}

GuideTools* MenuBarViewController::guideTools() const {
    return overlayViewController ? overlay_bridge::guideTools(*overlayViewController) : nullptr;
}

void MenuBarViewController::redrawOverlay() {
    if (auto* v = overlayView()) v->requestRedraw();
}

// Buttons and sliders are matched by index alone, so this order must stay that of the plate's
// sliders(): 0 is the pull, 7 the tilt. The array starts out all null, so without the plate the
// eight buttons are still listed, with null sliders.
std::vector<MenuBarViewController::Stage> MenuBarViewController::stages() const {
    std::array<MenuSlider*, 8> sliders{};
    if (menuSlidersViewController) sliders = menuSlidersViewController->sliders();
    return {{MenufunctionalityType::PositionPull, positionPull.get(), sliders[0]},
            {MenufunctionalityType::PositionString, positionString.get(), sliders[1]},
            {MenufunctionalityType::PositionGravity, positionGravity.get(), sliders[2]},
            {MenufunctionalityType::PositionAverage, positionAverage.get(), sliders[3]},
            {MenufunctionalityType::PressureBuffer, pressureBuffer.get(), sliders[4]},
            {MenufunctionalityType::PressureAverage, pressureAverage.get(), sliders[5]},
            {MenufunctionalityType::RotationSmooth, rotationSmooth.get(), sliders[6]},
            {MenufunctionalityType::TiltSmooth, tiltSmooth.get(), sliders[7]}};
}

// Null for a type that is no stage, such as Rulers, and for every type while there is no plate.
MenuSlider* MenuBarViewController::sliderFor(MenufunctionalityType type) const {
    for (const auto& s : stages())
        if (s.type == type) return s.slider;
    return nullptr;
}

// Saves that come in quick succession are merged: the first sets syncScheduled_ and queues the
// task, and later ones return until it has run, so three saves in one event cause one refresh. The
// weak reference lets the controller go away while the task waits.
void MenuBarViewController::settingsDidChangeInStore() {
    if (syncScheduled_) return;
    syncScheduled_ = true;
    platform::MainQueue::async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->syncFromStore();
    });
}

void MenuBarViewController::syncFromStore() {
    // Cleared before the early return below; otherwise one sync with the bar off screen would
    // leave the flag set and block all later ones.
    syncScheduled_ = false;
    // Nothing is lost by skipping a hidden bar: viewWillAppear reads the stored settings again.
    if (!isViewLoaded() || !view()->window() || !view()->window()->isVisible() || !appDelegate) return;
    powerToggle->activationState = appDelegate->coordinator.settings.powerEnabled() ? AS::Enabled : AS::Disabled;
    powerToggle->updateImage();
    if (auto preset = PersistencyManager(&defaults()).makePresetFromStoredSettings()) refreshControls(*preset);
    updateExpandWindowButton();
}

void MenuBarViewController::settingsDidChangeInDefaults() { reloadSettingsFromDefaults(appDelegate.get(), defaults()); }

void reloadSettingsFromDefaults(ApplicationHost* delegate, platform::UserDefaults& defaults) {
    if (!delegate) return;
    auto& store = delegate->coordinator.settings;
    // Compares addresses, not contents. A bar made with its own defaults object thus leaves a
    // store that keeps another one untouched.
    if (&store.defaults() != &defaults) return;
    // Loading precedes the sync because the engine's state is taken from the store; the other way
    // round it would get the values from before the write.
    store.loadPersistedSettings();
    delegate->coordinator.algorithmState.syncFromSettings(store);
}

// The action is tested as well as the controller, since it may be unset. Only the workspace route
// is given the failure alert; the overlay's action receives just the address.
void openLegacyLink(OverlayViewController* overlay, const char* url) {
    if (overlay && overlay->systemActions().openURL) overlay->systemActions().openURL(url);
    else platform::Workspace::shared().openURL(url, platform::showOpenFailure);
}

}  // namespace nw
