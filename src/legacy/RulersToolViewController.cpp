/*
 * Builds a popover with five ruler buttons and a magnet slider, and moves their state between the
 * controls, the user defaults and the delegate. Loading the view creates the controls; viewDidLoad
 * then gives the buttons their types and delegates and fills everything from the defaults. A press
 * or a slider move is stored before the delegate hears of it. One index order links the tool
 * types, the button array and the stored number, so a reorder has to be made in all of them.
 */
#include "legacy/RulersToolViewController.h"

#include "legacy/GuideToolPopover.h"
#include "legacy/LegacyArtwork.h"
#include "legacy/MenuBarViewController.h"
#include "platform/UserDefaults.h"

namespace nw {

using platform::Rect;
using AS = MenuButton::ActivationState;
using T = MenufunctionalityType;

namespace {

constexpr double kRulersToolViewControllerMargin = 10;  // points
// The position in this list is cast to RulersToolType in rulerOf and pairs with toolButtons() in
// setUpControls, so the order has to match both: the entry at index 2 yields the tool whose value
// is 2.
constexpr T kRulersToolViewControllerToolTypes[] = {T::RulersInstant, T::RulersOnePoint, T::RulersTwoPoint, T::RulersBendy, T::RulersCircular};

// The ruler a button type stands for (none for other types).
std::optional<RulersToolType> rulerOf(std::optional<T> type) {
    for (std::size_t i = 0; i < std::size(kRulersToolViewControllerToolTypes); ++i)
        if (type == kRulersToolViewControllerToolTypes[i]) return static_cast<RulersToolType>(i);
    return std::nullopt;
}

}  // namespace

RulersToolViewController::RulersToolViewController(platform::UserDefaults* defaults)
    : defaults_(defaults ? defaults : &platform::UserDefaults::standard()) {}

void RulersToolViewController::attachBar(MenuBarViewController& menuBar) {
    ToolPopoverController::attachBar(menuBar);
    delegate = &menuBar;
}

std::array<PopOverButton*, 5> RulersToolViewController::toolButtons() const {
    return {instantRulerButton.get(), onePointRulerButton.get(), twoPointRulerButton.get(), bendyRulerButton.get(),
            circularRulerButton.get()};
}

std::shared_ptr<platform::View> RulersToolViewController::loadView() {
    auto root = std::make_shared<MenuPopupContainerView>(Rect{{0, 0}, kContentSize});
    buildContent(*root);
    return root;
}

void RulersToolViewController::buildContent(platform::View& root) {
    const double side = guide_popover::kToolButtonSide;
    const double top = kContentSize.height - side - kRulersToolViewControllerMargin;
    // Five buttons leave six equal gaps, counting both edges: with a side of 40, for instance, the
    // gap is (260 - 200) / 6 = 10 and the buttons start at x = 10, 60, 110, 160 and 210.
    const double gap = (kContentSize.width - 5 * side) / 6;
    std::shared_ptr<PopOverButton>* outlets[] = {&instantRulerButton, &onePointRulerButton, &twoPointRulerButton,
                                                 &bendyRulerButton, &circularRulerButton};
    for (std::size_t i = 0; i < std::size(outlets); ++i) {
        *outlets[i] = guide_popover::makeToolButton({gap + double(i) * (side + gap), top}, legacy_symbol::rulerTools[i]);
        root.addSubview(*outlets[i]);
    }
    magnetSliderView = guide_popover::makeMagnetSliderView(Rect{kRulersToolViewControllerMargin, kRulersToolViewControllerMargin, kContentSize.width - 2 * kRulersToolViewControllerMargin, 24});
    root.addSubview(magnetSliderView);
}

void RulersToolViewController::viewDidLoad() {
    ToolPopoverController::viewDidLoad();
    setUpControls();
}

void RulersToolViewController::setUpControls() {
    if (auto* container = dynamic_cast<MenuPopupContainerView*>(view())) container->delegate = this;
    const auto buttons = toolButtons();
    // didPressMenuButton finds the tool through this type; a button without a ruler type would
    // move the slider but choose no tool.
    for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->type = kRulersToolViewControllerToolTypes[i];
    for (auto* b : buttons) b->delegate = this;
    magnetSliderView->delegate = this;
    loadStateFromDefaults();
}

void RulersToolViewController::loadStateFromDefaults() {
    // All five go off first, because only the stored tool's button is set below and a reload may
    // find another one still lit.
    for (auto* b : toolButtons()) guide_popover::switchOff(*b);
    guide_popover::loadMagnet(*magnetSliderView, defaults(), kToggleKey, kMagnetKey);
    const auto raw = defaults().contains(kToolTypeKey) ? defaults().integerForKey(kToolTypeKey) : 0;
    // A missing key reads as 0; 0 and numbers outside 1 to 4, such as 7, select the instant ruler,
    // so a stored number cannot index past the array.
    PopOverButton* current = raw >= 1 && raw <= 4 ? toolButtons()[static_cast<std::size_t>(raw)] : instantRulerButton.get();
    current->activationState = guide_popover::storedToggleIsOn(defaults(), kToggleKey) ? AS::Enabled : AS::Disabled;
    current->updateImage();
}

void RulersToolViewController::setToolButtonsEnabled(bool enabled) {
    for (auto* b : toolButtons()) {
        b->activationState = enabled ? AS::Enabled : AS::Disabled;
        b->updateImage();
    }
}

void RulersToolViewController::didPressMenuButton(MenuButton& sender) {
    // The sender already carries its state after the press. The slider follows that state even
    // when the type stands for no ruler.
    guide_popover::magnetSliderFollows(*magnetSliderView, sender.activationState);
    const auto tool = rulerOf(sender.type);
    if (!tool) return;
    defaults().setInteger(kToolTypeKey, static_cast<std::int64_t>(*tool));
    if (delegate) delegate->rulersToolSelected(*tool, sender.activationState);
    for (auto* b : toolButtons())
        if (b != &sender) guide_popover::switchOff(*b);
}

void RulersToolViewController::popupContainerViewMouseExited() {
    if (delegate) delegate->rulersToolPopoverMouseExited();
}

void RulersToolViewController::didChangeMagnetValue(double value) {
    defaults().setDouble(kMagnetKey, value);
    if (delegate) delegate->rulersMagnetValueChanged(value);
}

}  // namespace nw
