// The modulation section as the user meets it: target tiles clicked and held, sources chosen,
// the pressure mode cycled; then the store, the saved keys and the engine.
#include <gtest/gtest.h>

#include "panel/controls/PanelControls.h"
#include "panel/controls/SymbolButton.h"
#include "panel/sections/ModulationSectionView.h"
#include "panel/sections/SectionValueLabel.h"
#include "panel/support/SectionFixture.h"

namespace nw {
namespace {

using T = ModulationTarget;
using Src = ModulationSource;
using Mode = ModulationMode;

class ModulationSectionTest : public test::SectionFixture {
protected:
    ModulationSectionView& make(bool expanded = true) { return show(new ModulationSectionView(expanded, *settings)); }
    ModulationSectionView& section() { return static_cast<ModulationSectionView&>(*view); }
    QWidget* tile(T t) { return section().tile(t); }
    std::optional<ModulationSlot> stored(T t) { return settings->v4ModulationConfig()->slot(t); }
    std::optional<ModulationConfiguration> saved() {
        SettingsStore reloaded(&defaults());
        reloaded.loadPersistedSettings();
        return reloaded.v4ModulationConfig();
    }
};

TEST_F(ModulationSectionTest, TiltClickAddsNoiseAtHalfAmountInScaleMode) {
    make();
    for (auto t : allModulationTargets) EXPECT_EQ(section().tileLabel(t), ModulationSectionView::title(t));
    click(tile(T::tilt));
    settle();
    const ModulationSlot noise{Src::noise, Mode::scale, 0.5, true};
    EXPECT_EQ(stored(T::tilt), noise);
    EXPECT_EQ(saved()->tilt, noise);
    EXPECT_EQ(section().tileLabel(T::tilt), "Noise \u2192 Tilt");
    EXPECT_EQ(section().tile(T::tilt)->toolTip(), "Noise \u2192 Tilt");
    ASSERT_EQ(section().amountRows().size(), 1u);
    EXPECT_EQ(section().amountRows()[0].first, T::tilt);
    EXPECT_EQ(section().modeButton(), nullptr);  // the mode belongs to the pressure row only
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(syncs, 2);
}

TEST_F(ModulationSectionTest, AStoredAmountBeyondItsRangeShowsAndDragsAsTheChainTakesIt) {
    ModulationConfiguration c;
    c.tilt = ModulationSlot{Src::grain, Mode::add, 3.0, true};
    settings->setV4ModulationConfig(c);
    make();
    ASSERT_EQ(section().amountRows().size(), 1u);
    auto* percent = find<SectionValueLabel>(section().amountRows()[0].second);
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->text().toStdString(), "100");
    drag(tile(T::tilt), QPointF(40, 14), QPointF(10, 14), 4);
    EXPECT_NEAR(stored(T::tilt)->amount, 0.7, 1e-9);
}

TEST_F(ModulationSectionTest, SourceChooserKeepsTheSwitchAndEmptySlotClearsIt) {
    ModulationConfiguration c;
    c.pressure = ModulationSlot{Src::noise, Mode::add, 0.3, false};
    settings->setV4ModulationConfig(c);
    make();
    answerMenus("Grain");
    rightClick(tile(T::pressure));
    settle();
    EXPECT_EQ(lastMenu, (std::vector<std::string>{"Pressure", "-", "Noise *", "Grain", "-", "Empty Slot"}));
    EXPECT_EQ(stored(T::pressure), (ModulationSlot{Src::grain, Mode::add, 0.3, false}));
    EXPECT_TRUE(section().amountRows().empty());  // still switched off
    answerMenus("Empty Slot");
    rightClick(tile(T::pressure));
    settle();
    EXPECT_FALSE(stored(T::pressure));
    EXPECT_EQ(section().tileLabel(T::pressure), "Pressure");
    answerMenus(std::nullopt);
    rightClick(tile(T::pressure));
    EXPECT_EQ(lastMenu, (std::vector<std::string>{"Pressure", "-", "Noise", "Grain"}));
    // Switching an empty target off still stores and saves the configuration.
    const int before = saves;
    section().setSlotEnabled(false, T::rotation);
    EXPECT_EQ(saves, before + 1);
    EXPECT_FALSE(stored(T::rotation));
}

TEST_F(ModulationSectionTest, ThreeModeClicksCycleBackToScale) {
    make();
    click(tile(T::pressure));
    settle();
    std::vector<Mode> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(section().modeButton(), nullptr);
        EXPECT_EQ(section().modeButton()->toolTip().toStdString(), ModulationSectionView::kModeHelp);
        click(section().modeButton());
        settle();
        seen.push_back(stored(T::pressure)->mode);
        EXPECT_EQ(saved()->pressure->mode, seen.back());
    }
    EXPECT_EQ(seen, (std::vector<Mode>{Mode::add, Mode::replace, Mode::scale}));
    EXPECT_EQ(section().modeButton()->look().text, "Scale");
    // The amount follows the tile's drag.
    drag(tile(T::pressure), QPointF(20, 14), QPointF(-20, 14), 4);
    EXPECT_NEAR(stored(T::pressure)->amount, 0.1, 1e-9);
    section().setAmount(0.7, T::positionX);  // no slot: nothing written
    EXPECT_FALSE(stored(T::positionX));
}

// The mode button steps on from the mode stored when it is clicked, not from the one its face was
// built with: a quick double click, or a mode set elsewhere before the section has built again.
TEST_F(ModulationSectionTest, ModeClicksStepFromTheStoredMode) {
    make();
    click(tile(T::pressure));
    settle();
    ASSERT_NE(section().modeButton(), nullptr);
    SymbolButton* button = section().modeButton();
    click(button);
    click(button);  // before the next build
    EXPECT_EQ(stored(T::pressure)->mode, Mode::replace);
    settle();
    button = section().modeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->look().text, "Replace");
    auto c = *settings->v4ModulationConfig();
    c.pressure->mode = Mode::add;  // a preset, say
    settings->setV4ModulationConfig(c);
    click(button);
    EXPECT_EQ(stored(T::pressure)->mode, Mode::replace);
    EXPECT_EQ(saved()->pressure->mode, Mode::replace);
}

}  // namespace
}  // namespace nw
