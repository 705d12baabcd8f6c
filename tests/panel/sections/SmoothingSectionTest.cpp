// The smoothing section as the user meets it: tiles clicked, held and dragged, the chooser's
// entries picked, strength rows dragged; then the store, the saved keys and the engine's chain.
#include <gtest/gtest.h>

#include "engine/SmoothingFilterChain.h"
#include "panel/controls/PanelControls.h"
#include "panel/sections/SectionValueLabel.h"
#include "panel/sections/SlotSectionParts.h"
#include "panel/sections/SmoothingSectionView.h"
#include "panel/support/SectionFixture.h"

namespace nw {
namespace {

using A = FilterAlgorithmID;
using Slot = SmoothingSectionView::Slot;

class SmoothingSectionTest : public test::SectionFixture {
protected:
    SmoothingSectionView& make(bool expanded = true) { return show(new SmoothingSectionView(expanded, *settings)); }
    SmoothingSectionView& section() { return static_cast<SmoothingSectionView&>(*view); }
    QWidget* tile(std::size_t i) { return section().tile(i); }
    // Holds the tile until its chooser opens, answers it with `title`, then releases.
    void hold(std::size_t i, const std::string& title) {
        answerMenus(title);
        press(tile(i), QPointF(20, 14));
        time.advance(0.45);
        platform::MainQueue::drain();
        release(tile(i), QPointF(20, 14));
        settle();
    }
    void configure(std::vector<SlotAssignment> position, std::optional<SlotAssignment> pressure = std::nullopt) {
        SmoothingSlotConfiguration c;
        c.positionSlots = std::move(position);
        c.pressureSlot = pressure;
        settings->setV4SmoothingSlots(c);
        settle();
    }
    // What a fresh load of the saved keys gives.
    std::optional<SmoothingSlotConfiguration> saved() {
        SettingsStore reloaded(&defaults());
        reloaded.loadPersistedSettings();
        return reloaded.v4SmoothingSlots();
    }
};

TEST_F(SmoothingSectionTest, SlotTextsAndImages) {
    struct Case {
        Slot slot;
        std::string title, caption;
        std::optional<A> algorithm;
        std::optional<std::string> asset;
    } cases[] = {
        {Slot::position(0), "Position 1", "1", A::oneEuro, "NWV4_SmoothAdapter"},
        {Slot::position(2), "Position 3", "3", A::runningAverage, "NWV4_SmoothBlender"},
        {Slot::position(1), "Position 2", "2", A::shoelaceA, std::nullopt},  // outside the table: its symbol
        {Slot::pressure(), "Pressure", "P", A::emaHolt, "NWV4_SmoothPressure"},
        {Slot::rotation(), "Rotation", "R", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmoothingSectionView::title(c.slot), c.title);
        EXPECT_EQ(SmoothingSectionView::caption(c.slot), c.caption);
        EXPECT_EQ(SmoothingSectionView::assetName(c.slot, c.algorithm), c.asset) << c.title;
    }
    EXPECT_EQ(SmoothingSectionView::algorithms(Slot::rotation()),
              (std::vector<A>{A::rotationAverage, A::emaHolt, A::savitzkyGolay}));
    for (auto [strength, text] : {std::pair{0.999, "99"}, {1.0, "100"}, {0.0, "0"}, {0.25, "25"},
                                  {1e300, "9000000000000000000"}, {-1e300, "-9000000000000000000"}})
        EXPECT_EQ(slot_section::percentText(strength), text);
}

TEST_F(SmoothingSectionTest, ClicksOnEmptyTilesFillOnlyTheSlotsWithADefault) {
    make();
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FALSE(section().assignment(SmoothingSectionView::kSlots[i]));
    EXPECT_TRUE(section().strengthRows().empty());
    click(tile(0));  // an empty position tile: nothing to switch on
    settle();
    EXPECT_FALSE(settings->v4SmoothingSlots());
    click(tile(3));
    settle();
    const SlotAssignment buffer{A::pressureBuffer, 0.5, true};
    EXPECT_EQ(settings->v4SmoothingSlots()->pressureSlot, buffer);
    EXPECT_EQ(saved()->pressureSlot, buffer);
    EXPECT_TRUE(engine().filterChain().hasPressureFilter());
    ASSERT_EQ(section().strengthRows().size(), 1u);
    click(tile(3));  // off again, the assignment kept
    settle();
    EXPECT_EQ(settings->v4SmoothingSlots()->pressureSlot, (SlotAssignment{A::pressureBuffer, 0.5, false}));
    EXPECT_FALSE(engine().filterChain().hasPressureFilter());
    EXPECT_TRUE(section().strengthRows().empty());
    answerMenus(std::nullopt);
    section().showAlgorithmMenu(Slot::pressure());
    EXPECT_EQ(std::count(lastMenu.begin(), lastMenu.end(), "Empty Slot"), 0);
}

TEST_F(SmoothingSectionTest, ChooserFillsTheNextPositionSlotAndEmptySlotShiftsTheRest) {
    configure({{A::pull, 0.3, true}});
    settings->setGridSnapEnabled(true);
    make();
    hold(2, "Sketcher");  // the third tile, while only the first slot is in use
    const std::vector<SlotAssignment> two{{A::pull, 0.3, true}, {A::kalman, 0.5, true}};
    EXPECT_EQ(lastMenu, (std::vector<std::string>{"Position 3", "-", "Adapter", "Sketcher", "Coaster", "Tracer",
                                                  "Damper", "Tracker", "Blender"}));
    EXPECT_EQ(settings->v4SmoothingSlots()->positionSlots, two);
    EXPECT_FALSE(settings->gridSnapEnabled());
    EXPECT_EQ(saved()->positionSlots, two);
    EXPECT_EQ(engine().filterChain().positionStageNames().size(), 2u);
    EXPECT_EQ(section().tile(1)->toolTip(), "Sketcher");  // shown in the second tile

    hold(0, "Empty Slot");
    EXPECT_EQ(lastMenu.front(), "Position 1");
    EXPECT_EQ(lastMenu[2], "Adapter");
    EXPECT_EQ(lastMenu[7], "Tracker *");
    EXPECT_EQ(lastMenu.back(), "Empty Slot");
    EXPECT_EQ(settings->v4SmoothingSlots()->positionSlots, (std::vector<SlotAssignment>{{A::kalman, 0.5, true}}));
    EXPECT_EQ(engine().filterChain().positionStageNames().size(), 1u);
    EXPECT_EQ(section().tile(0)->toolTip(), "Sketcher");
}

TEST_F(SmoothingSectionTest, SwitchedOffSlotKeepsItsStateThroughTheChooserAndItsCheckMark) {
    configure({{A::pull, 0.3, false}});
    settings->setGridSnapEnabled(true);
    make();
    answerMenus("Coaster");
    rightClick(tile(0));
    settle();
    EXPECT_EQ(settings->v4SmoothingSlots()->positionSlots[0], (SlotAssignment{A::emaHolt, 0.3, false}));
    EXPECT_TRUE(settings->gridSnapEnabled());  // a switched-off slot leaves the grid alone
    answerMenus(std::nullopt);
    rightClick(tile(0));
    EXPECT_EQ(lastMenu[4], "Coaster *");
}

TEST_F(SmoothingSectionTest, AStoredStrengthBeyondItsRangeShowsAndDragsAsTheFiltersTakeIt) {
    // A hand-edited settings file or an older preset: the filters take the nearest end.
    configure({{A::oneEuro, 1.5, true}, {A::pull, 0.4, true}}, SlotAssignment{A::pressureBuffer, -0.25, true});
    make();
    ASSERT_EQ(section().strengthRows().size(), 3u);
    const char* shown[] = {"100", "40", "0"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* percent = find<SectionValueLabel>(section().strengthRows()[i].second);
        ASSERT_NE(percent, nullptr);
        EXPECT_EQ(percent->text().toStdString(), shown[i]) << "row " << i;
    }
    EXPECT_EQ(settings->v4SmoothingSlots()->positionSlots[0].sliderValue, 1.5) << "showing it stores nothing";
    // A drag starts from the strength shown: 20 pt to the left is 0.8, not the stored 1.5 less 0.2
    // (which the filters would still take as 1).
    drag(tile(0), QPointF(40, 14), QPointF(20, 14), 4);
    EXPECT_NEAR(settings->v4SmoothingSlots()->positionSlots[0].sliderValue, 0.8, 1e-9);
    drag(tile(3), QPointF(20, 14), QPointF(30, 14), 4);
    EXPECT_NEAR(settings->v4SmoothingSlots()->pressureSlot->sliderValue, 0.1, 1e-9);
}

TEST_F(SmoothingSectionTest, StrengthDragsWriteEveryStepButTheDefaultsFileOncePerTurn) {
    int scheduledSaves = 0;
    std::vector<std::function<void()>> pendingSaves;
    platform::UserDefaults::setFlushScheduler([&](double, std::function<void()> work) {
        ++scheduledSaves;
        pendingSaves.push_back(std::move(work));
    });
    configure({{A::oneEuro, 0.2, true}});
    settings->setGridSnapEnabled(true);
    make();
    // The tile: 40 pt to the right is +0.4, from the value the drag started at.
    int written = 0;
    auto token = settings->v4SmoothingSlotsProperty().observe([&](const auto&, const auto&) { ++written; });
    drag(tile(0), QPointF(20, 14), QPointF(60, 14), 8);
    EXPECT_NEAR(settings->v4SmoothingSlots()->positionSlots[0].sliderValue, 0.6, 1e-9);
    EXPECT_FALSE(settings->gridSnapEnabled());
    EXPECT_TRUE(settings->v4SmoothingSlots()->positionSlots[0].enabled);  // a drag does not toggle
    settle();
    // The row's slider: each step a write, a save and an engine refresh.
    ASSERT_EQ(section().strengthRows().size(), 1u);
    auto* slider = find<PanelSlider>(section().strengthRows()[0].second);
    ASSERT_NE(slider, nullptr);
    const int savesBefore = saves;
    const auto curveBuilds = engine().filterChain().curveTableBuilds();
    written = 0;
    drag(slider, QPointF(10, 12), QPointF(slider->width() - 10.0, 12), 20);
    EXPECT_EQ(written, 21);
    EXPECT_EQ(saves - savesBefore, 21);
    EXPECT_EQ(engine().filterChain().curveTableBuilds(), curveBuilds) << "the pressure curve did not change";
    EXPECT_NEAR(settings->v4SmoothingSlots()->positionSlots[0].sliderValue, 1.0, 1e-9);
    EXPECT_EQ(scheduledSaves, 1);  // all of it in one turn of the main loop: one file write
    for (auto& save : pendingSaves) save();
    EXPECT_EQ(saved()->positionSlots[0].sliderValue, 1.0);
    // Turns of the main loop during a drag keep the slider (and its drag) in place.
    press(slider, QPointF(slider->width() - 10.0, 12));
    settle();
    move(slider, QPointF(10, 12));
    EXPECT_EQ(find<PanelSlider>(section().strengthRows()[0].second), slider);
    EXPECT_NEAR(settings->v4SmoothingSlots()->positionSlots[0].sliderValue, 0.0, 1e-9);
    release(slider, QPointF(10, 12));
    settings->v4SmoothingSlotsProperty().removeObserver(token);
    platform::UserDefaults::setFlushScheduler({});
}

}  // namespace
}  // namespace nw
