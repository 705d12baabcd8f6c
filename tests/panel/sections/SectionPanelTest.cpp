// The editing sections inside the real panel: each one expanded on its own and photographed into
// the build folder, and a drag in a section that survives the panel's own rebuilds.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <algorithm>

#include "panel/controls/FeatureSection.h"
#include "panel/controls/PanelControls.h"
#include "panel/main/PanelSectionViews.h"
#include "panel/sections/PreciseAngleRules.h"
#include "panel/sections/SectionRegistration.h"
#include "panel/support/PanelClicks.h"
#include "panel/support/PanelFixture.h"
#include "platform/ui/Window.h"
#include "presets/PresetSnapshot.h"
#include "support/ContrastCheck.h"
#include "support/UIActions.h"

namespace nw {
namespace {

using S = FeatureSection;

// Tests fill the settings first and call make() afterwards, so the panel's first build already
// sees active sections. Later changes to the settings reach the same panel through settle() or
// rebuildNow().
class SectionPanelTest : public test::PanelFixture {
protected:
    SectionPanelTest() {
        registerEditingSections();
        settings->setPowerEnabled(true);
    }
    // Builders are registered through a static call and would outlive this fixture, so each one is
    // replaced by an empty builder here. Presets, recording playback and grids are skipped and
    // keep whatever builder they have.
    ~SectionPanelTest() override {
        for (auto s : allFeatureSections)
            if (s != S::presets && s != S::recordingPlayback && s != S::grids) PanelSectionViews::setBuilder(s, {});
    }
    template <class W>
    static W* find(QWidget* root) {
        // Goes through all descendants, not just direct children, and tests each with
        // dynamic_cast, so W needs no Qt meta-object of its own. The first match in child order
        // wins; without one the result is null.
        for (auto* w : root->findChildren<QWidget*>())
            if (auto* hit = dynamic_cast<W*>(w)) return hit;
        return nullptr;
    }
    static void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // A move names no button as its cause, only the ones held in `buttons`. A release is the
        // reverse: it names the left button, and the caller passes NoButton because nothing is
        // held any more.
        QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

// A set-up that fills every section: two smoothing slots, the Bézier curve, pressure noise, the
// circular ruler, precise angles.
void fill(SettingsStore& s) {
    SmoothingSlotConfiguration slots;
    // Together with the pressure slot this makes three enabled slots, which the tests below count
    // as three strength sliders. The drag test writes to the first one, starting from 0.4.
    slots.positionSlots = {{FilterAlgorithmID::pull, 0.4, true}, {FilterAlgorithmID::kalman, 0.7, true}};
    slots.pressureSlot = SlotAssignment{FilterAlgorithmID::pressureBuffer, 0.5, true};
    s.setV4SmoothingSlots(slots);
    s.setPressureMapEnabled(true);
    s.setPressureMapType(PressureMapTransferType::Bezier);
    ModulationConfiguration modulation;
    modulation.pressure = ModulationSlot{ModulationSource::grain, ModulationMode::add, 0.35, true};
    modulation.tilt = ModulationSlot{ModulationSource::noise, ModulationMode::scale, 0.6, true};
    s.setV4ModulationConfig(modulation);
    s.setRulersEnabled(true);
    s.setRulersToolType(RulersToolType::Circular);
    s.setRulersMagnetSlider(0.6);
    s.setPerspectiveEnabled(true);
    s.setPerspectiveToolType(PerspectiveToolType::PreciseAngles);
    s.setPerspectivePreciseAnglesData(precise_angles::presetAngles(2));
    s.setFrameEnabled(true);
    s.setGridEnabled(true);
}

TEST_F(SectionPanelTest, EachSectionExpandedOnItsOwn) {
    fill(*settings);
    for (auto section : {S::smoothing, S::pressureMapping, S::modulation, S::rulers, S::perspective, S::grids}) {
        settings->setV4ExpandedSectionsRaw({std::string(rawValue(section))});
        // Only the first pass builds the panel; the other five reuse it, so each section also has
        // to appear after another one was expanded.
        if (!controller) make();
        settle();
        panel().rebuildNow();
        settle();
        ASSERT_NE(panel().sectionContentWidget(section), nullptr) << rawValue(section);
        for (auto dark : {false, true}) {
            test::ScopedAppearance appearance(dark);
            const auto picture = test::readWindow(window());
            const std::string name = "section-" + std::string(rawValue(section)) + (dark ? "-dark" : "");
            // Written before the check, so a picture that fails is still there to look at.
            test::writeScreenshot(picture.image, name);
            EXPECT_TRUE(test::isReadable(picture)) << name;
        }
    }
}

// The six slot tiles of smoothing and modulation fit their card side by side and sit in its
// middle, expanded or not.
TEST_F(SectionPanelTest, SlotTileRowsSitInTheMiddleOfTheirCards) {
    fill(*settings);
    for (auto section : {S::smoothing, S::modulation})
        for (bool expanded : {false, true}) {
            // The collapsed case has tiles to measure too, because fill() leaves slots switched on
            // in both sections.
            settings->setV4ExpandedSectionsRaw(expanded ? std::vector<std::string>{std::string(rawValue(section))}
                                                        : std::vector<std::string>{});
            if (!controller) make();
            settle();
            panel().rebuildNow();
            settle();
            // findChildren would also return replaced widgets still waiting for deletion, and the
            // count of six would be off.
            test::deleteDisposedWidgets();
            QWidget* content = panel().sectionContentWidget(section);
            ASSERT_NE(content, nullptr) << rawValue(section);
            std::vector<QRect> tiles;
            // isVisibleTo asks about visibility within the content only. Positions are mapped to
            // the content because a tile's own coordinates are relative to its direct parent.
            for (auto* w : content->findChildren<QWidget*>())
                if (dynamic_cast<AlgorithmToggleButton*>(w) && w->isVisibleTo(content))
                    tiles.push_back(QRect(w->mapTo(content, QPoint(0, 0)), w->size()));
            ASSERT_EQ(tiles.size(), 6u) << rawValue(section);
            // Child order need not be left-to-right order, and the checks below compare
            // neighbours.
            std::sort(tiles.begin(), tiles.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
            // QRect::right() is left + width - 1, so tiles that merely touch pass: one at 0 with
            // width 40 ends at 39, and the next may start at 40.
            for (std::size_t i = 1; i < tiles.size(); ++i)
                EXPECT_GT(tiles[i].left(), tiles[i - 1].right()) << rawValue(section) << ": tiles overlap";
            const int left = tiles.front().left();
            // The same convention explains the -1: in a content 300 wide, a last tile ending at
            // 291 leaves 8. The tolerance of 1 below allows for an odd remainder, such as 17 split
            // into 8 and 9.
            const int right = content->width() - 1 - tiles.back().right();
            EXPECT_GE(left, 8) << rawValue(section);
            EXPECT_NEAR(left, right, 1) << rawValue(section) << (expanded ? " expanded" : " collapsed");
        }
}

// Applying a preset collapses the editing sections: an active one stays a card of tiles, its
// row marked collapsed and its strength rows gone, all three in agreement; a tap opens it again
// with the row under the chosen tile.
TEST_F(SectionPanelTest, APresetCollapsesTheSmoothingCardConsistently) {
    fill(*settings);
    settings->setV4ExpandedSectionsRaw({"presets", "smoothing"});
    make();
    settle();
    // Looks the content up on each call, since a rebuild may replace it. Missing content also
    // counts as 0, so the test asserts that the content exists before it expects no sliders.
    auto sliders = [&] {
        int n = 0;
        if (QWidget* content = panel().sectionContentWidget(S::smoothing))
            for (auto* w : content->findChildren<QWidget*>())
                if (dynamic_cast<PanelSlider*>(w) && w->isVisibleTo(content)) ++n;
        return n;
    };
    ASSERT_EQ(sliders(), 3);
    // The snapshot comes from these same settings, so the slots stay as they are and the collapse
    // is what changes.
    applySnapshot(*settings, PresetSnapshot::capturePresetSnapshot(*settings));
    settle();
    test::deleteDisposedWidgets();
    EXPECT_EQ(settings->v4ExpandedSectionsRaw(), std::vector<std::string>{"presets"});
    ASSERT_NE(panel().row(S::smoothing), nullptr);
    EXPECT_FALSE(panel().row(S::smoothing)->config().isExpanded);
    ASSERT_NE(panel().sectionContentWidget(S::smoothing), nullptr) << "an active section keeps its tiles";
    EXPECT_EQ(sliders(), 0);
    test::click(panel().row(S::smoothing), QPointF(60, 16));
    settle();
    test::deleteDisposedWidgets();
    EXPECT_TRUE(panel().row(S::smoothing)->config().isExpanded);
    EXPECT_EQ(sliders(), 3);
}

TEST_F(SectionPanelTest, StrengthDragGoesOnThroughThePanelsRebuilds) {
    fill(*settings);
    settings->setV4ExpandedSectionsRaw({"smoothing"});
    make();
    QWidget* content = panel().sectionContentWidget(S::smoothing);
    ASSERT_NE(content, nullptr);
    auto* slider = find<PanelSlider>(content);
    ASSERT_NE(slider, nullptr);
    // The track is inset by 10 at both ends, so this press is at strength 0 and the move to width
    // - 10 is at exactly 1.
    mouse(slider, QEvent::MouseButtonPress, QPointF(10, 12), Qt::LeftButton);
    settle();
    mouse(slider, QEvent::MouseMove, QPointF(slider->width() - 10.0, 12), Qt::LeftButton);
    settle();
    // The same pointer means the content was kept while the button was down; in a rebuilt one,
    // `slider` would no longer be the widget on show.
    EXPECT_EQ(panel().sectionContentWidget(S::smoothing), content);
    EXPECT_EQ(settings->v4SmoothingSlots()->positionSlots[0].sliderValue, 1.0);
    mouse(slider, QEvent::MouseButtonRelease, QPointF(slider->width() - 10.0, 12), Qt::NoButton);
    settle();
    // Switching the last slot off changes the panel's list: the section is built anew.
    SmoothingSlotConfiguration none;
    settings->setV4SmoothingSlots(none);
    // Both changes are needed: a section with active slots keeps its tiles even when collapsed.
    settings->setV4ExpandedSectionsRaw({});
    settle();
    EXPECT_EQ(panel().sectionContentWidget(S::smoothing), nullptr);
}

}  // namespace
}  // namespace nw
