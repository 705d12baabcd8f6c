// The rulers popover as the bar opens it: its buttons and magnet slider load from the stored
// settings, a press chooses or switches off a ruler in the overlay, and the magnet reaches the
// overlay's rulers.
#include <gtest/gtest.h>

#include "legacy/RulersToolViewController.h"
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
