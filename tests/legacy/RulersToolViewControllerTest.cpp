// The rulers popover as the bar opens it: its buttons and magnet slider load from the stored
// settings, a press chooses or switches off a ruler in the overlay, and the magnet reaches the
// overlay's rulers.
#include <gtest/gtest.h>

#include <algorithm>

#include "legacy/GuideToolPopover.h"
#include "legacy/RulersToolViewController.h"
#include "platform/PropertyList.h"
#include "presets/PersistencyManager.h"
#include "support/MenuBarFixture.h"

namespace nw {
namespace {

using AS = MenuButton::ActivationState;
using IS = MenuButton::InteractionState;

class RulersToolViewControllerTest : public test::MenuBarFixture {
public:
    std::shared_ptr<RulersToolViewController> open() {
        auto& b = show();
        test::click(*b.rulers);
        auto controller = std::dynamic_pointer_cast<RulersToolViewController>(b.rulersToolViewController.lock());
        EXPECT_TRUE(controller && b.rulersToolPopover && b.rulersToolPopover->isShown());
        return controller;
    }
    static std::vector<AS> states(const RulersToolViewController& c) {
        std::vector<AS> out;
        for (auto* b : c.toolButtons()) out.push_back(b->activationState);
        return out;
    }
    static constexpr AS on = AS::Enabled, off = AS::Disabled;
};

TEST_F(RulersToolViewControllerTest, FirstLoadShowsEveryRulerOffAndStoresTheFullMagnet) {
    auto c = open();
    ASSERT_TRUE(c);
    EXPECT_EQ(states(*c), (std::vector<AS>{off, off, off, off, off}));
    for (auto* b : c->toolButtons()) EXPECT_EQ(b->interactionState, IS::None);
    EXPECT_EQ(c->magnetSliderView->magnetSlider->activationState, ActivationState::Disabled);
    EXPECT_DOUBLE_EQ(c->magnetSliderView->magnetSlider->doubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("rulersMagnetSlider"), 1.0);
    EXPECT_DOUBLE_EQ(overlayView().rulerMagnetValue, 1.0);
    EXPECT_TRUE(test::saveScreenshot(*bar().rulersToolPopover->window(), "legacy-rulers-popover"));
}

TEST_F(RulersToolViewControllerTest, PressesChooseAndSwitchOffTheOverlaysRuler) {
    settings().setPowerEnabled(true);  // the guide tools follow their switches only with the power on
    settings().savePersistedSettings();
    defaults().setInteger("rulersToggle", 1);
    defaults().setInteger("rulersToolType", 3);
    settings().loadPersistedSettings();
    auto c = open();
    ASSERT_TRUE(c);
    EXPECT_EQ(states(*c), (std::vector<AS>{off, off, off, on, off})) << "only the Bendy ruler is on";
    EXPECT_EQ(c->magnetSliderView->magnetSlider->activationState, ActivationState::Enabled);

    test::click(*c->circularRulerButton);
    EXPECT_EQ(defaults().integerForKey("rulersToolType"), 4);
    EXPECT_EQ(states(*c), (std::vector<AS>{off, off, off, off, on}));
    EXPECT_EQ(tools().currentRulersToolType, RulersToolType::Circular);
    EXPECT_TRUE(tools().currentRulersEnabled);
    EXPECT_TRUE(bar().rulers->isOn());
    EXPECT_EQ(c->magnetSliderView->magnetSlider->activationState, ActivationState::Enabled);
    EXPECT_TRUE(test::saveScreenshot(*bar().rulersToolPopover->window(), "legacy-rulers-popover-circular"));

    // The ruler that is on: a press switches the rulers off.
    test::click(*c->circularRulerButton);
    EXPECT_EQ(defaults().integerForKey("rulersToolType"), 4);
    EXPECT_EQ(states(*c), (std::vector<AS>{off, off, off, off, off}));
    EXPECT_FALSE(tools().currentRulersEnabled);
    EXPECT_FALSE(bar().rulers->isOn());
    EXPECT_EQ(defaults().integerForKey("rulersToggle"), 0);
    EXPECT_EQ(c->magnetSliderView->magnetSlider->activationState, ActivationState::Disabled);

    c->setToolButtonsEnabled(true);
    EXPECT_EQ(states(*c), (std::vector<AS>{on, on, on, on, on}));
    EXPECT_EQ(c->magnetSliderView->magnetSlider->activationState, ActivationState::Disabled) << "the slider stays";
}

// The stored switch counts as on only as the number 1 (the store's true reads as 1); another
// number, a text or nothing is off. The stored ruler picks the button that shows it, the Instant
// one for anything the popover has no button for.
TEST_F(RulersToolViewControllerTest, TheStoredSwitchIsOnOnlyAsTheNumberOne) {
    auto c = open();
    ASSERT_TRUE(c);
    struct Case {
        const char* what;
        std::optional<platform::PropertyList> toggle;
        std::optional<std::int64_t> tool;
        std::vector<AS> buttons;
    };
    using PL = platform::PropertyList;
    const Case cases[] = {
        {"integer 1", PL(std::int64_t{1}), 3, {off, off, off, on, off}},
        {"real 1.0", PL(1.0), 1, {off, on, off, off, off}},
        {"true", PL(true), 4, {off, off, off, off, on}},
        {"integer 2", PL(std::int64_t{2}), 3, {off, off, off, off, off}},
        {"real 1.5", PL(1.5), 3, {off, off, off, off, off}},
        {"the text 1", PL(std::string("1")), 3, {off, off, off, off, off}},
        {"absent", std::nullopt, 3, {off, off, off, off, off}},
        {"the form ruler", PL(std::int64_t{1}), 5, {on, off, off, off, off}},
        {"no ruler stored", PL(std::int64_t{1}), std::nullopt, {on, off, off, off, off}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.toggle) defaults().set("rulersToggle", *k.toggle);
        else defaults().removeObjectForKey("rulersToggle");
        if (k.tool) defaults().setInteger("rulersToolType", *k.tool);
        else defaults().removeObjectForKey("rulersToolType");
        c->loadStateFromDefaults();
        EXPECT_EQ(states(*c), k.buttons);
        const bool on = std::find(k.buttons.begin(), k.buttons.end(), AS::Enabled) != k.buttons.end();
        EXPECT_EQ(c->magnetSliderView->magnetSlider->activationState,
                  on ? ActivationState::Enabled : ActivationState::Disabled);
        // The bar shows the same switch from the preset it builds of the stored settings.
        const auto preset = PersistencyManager(&defaults()).makePresetFromStoredSettings();
        EXPECT_EQ(preset->rulersToggle == 1, on);
        if (k.toggle) defaults().set("perspectiveToggle", *k.toggle);
        else defaults().removeObjectForKey("perspectiveToggle");
        EXPECT_EQ(PersistencyManager(&defaults()).makePresetFromStoredSettings()->perspectiveToggle == 1,
                  guide_popover::storedToggleIsOn(defaults(), "perspectiveToggle"));
    }
}

// The perspective switched on while a ruler is on takes the rulers off: their button, their
// stored switch, the overlay's rulers and the open rulers popover's buttons.
TEST_F(RulersToolViewControllerTest, ThePerspectiveTakingOverSwitchesTheOpenPopoversRulersOff) {
    settings().setPowerEnabled(true);
    settings().savePersistedSettings();
    auto c = open();
    ASSERT_TRUE(c);
    test::click(*c->bendyRulerButton);
    ASSERT_TRUE(bar().rulers->isOn());
    ASSERT_EQ(defaults().integerForKey("rulersToggle"), 1);
    bar().perspectiveToolSelected(PerspectiveToolType::OnePoint, AS::Enabled);
    EXPECT_FALSE(bar().rulers->isOn());
    EXPECT_EQ(defaults().integerForKey("rulersToggle"), 0);
    EXPECT_FALSE(tools().currentRulersEnabled);
    EXPECT_TRUE(tools().currentPerspectiveEnabled);
    EXPECT_EQ(overlayView().displayState, OverlayViewDisplayState::OneLockedPerspective);
    EXPECT_EQ(states(*c), (std::vector<AS>{off, off, off, off, off}));
}

TEST_F(RulersToolViewControllerTest, TheMagnetIsStoredAndReachesTheOverlay) {
    auto c = open();
    ASSERT_TRUE(c);
    c->magnetSliderView->magnetSlider->setDoubleValue(0.25);
    c->magnetSliderView->magnetValueDidChange();
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("rulersMagnetSlider"), 0.25);
    EXPECT_DOUBLE_EQ(overlayView().rulerMagnetValue, 0.25);
    EXPECT_DOUBLE_EQ(settings().rulersMagnetSlider(), 0.25) << "the store follows the bar";
}

}  // namespace
}  // namespace nw
