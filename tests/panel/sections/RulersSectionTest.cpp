// The rulers section as the user meets it: tiles clicked and held, the magnet clicked and
// dragged, the ray count and the Form template chosen; then the store, the saved keys, the
// engine and the overlay's Form ruler.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <cmath>

#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "panel/main/PanelHost.h"
#include "panel/sections/MagnetRow.h"
#include "panel/sections/RulersSectionView.h"
#include "panel/sections/ToolTile.h"
#include "panel/support/SectionFixture.h"

namespace nw {
namespace {

using R = RulersToolType;

class RulersSectionTest : public test::SectionFixture {
protected:
    ~RulersSectionTest() override { PanelHost::shared() = PanelHost{}; }
    RulersSectionView& make(bool expanded = true) {
        return show(new RulersSectionView(expanded, *settings,
                                          {R::Instant, R::OnePoint, R::TwoPoint, R::Bendy, R::Circular, R::Form}));
    }
    RulersSectionView& section() { return static_cast<RulersSectionView&>(*view); }
    void tap(R tool) {
        click(section().tile(tool));
        settle();
    }
    // Holds the tile until its menu opens, answers it with `title`, then releases.
    void hold(R tool, std::optional<std::string> title) {
        answerMenus(std::move(title));
        QWidget* t = section().tile(tool);
        press(t, QPointF(14, 14));
        time.advance(0.45);
        platform::MainQueue::drain();
        release(t, QPointF(14, 14));
        settle();
    }
};

TEST_F(RulersSectionTest, MagnetImagesClicksAndReadOut) {
    struct Case {
        double value;
        std::string image;
        double afterClick;
        std::string text;
    } cases[] = {
        {1.0, "MAGNET_3", 0.0, "100%"}, {0.0, "MAGNET_0", 1.0, "0%"},   {0.5, "MAGNET_2", 1.0, "50%"},
        {0.51, "MAGNET_2", 0.0, "51%"}, {0.25, "MAGNET_1", 1.0, "25%"}, {0.75, "MAGNET_3", 0.0, "75%"},
        {0.333, "MAGNET_1", 1.0, "33%"}, {0.996, "MAGNET_3", 0.0, "100%"},
        // No number (a hand-edited preset): shown and clicked as the fallback, full pull.
        {std::nan(""), "MAGNET_3", 0.0, "100%"}, {INFINITY, "MAGNET_3", 0.0, "100%"},
        {-INFINITY, "MAGNET_3", 0.0, "100%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(magnet::imageName(c.value), c.image) << c.value;
        EXPECT_EQ(magnet::afterClick(c.value), c.afterClick) << c.value;
        EXPECT_EQ(magnet::readOut(c.value).toStdString(), c.text) << c.value;
    }
}

TEST_F(RulersSectionTest, ChoosingARulerSwitchesTheOtherGuidesOffAndSavesEachChange) {
    settings->setPerspectiveEnabled(true);
    settings->setGridSnapEnabled(true);
    make();
    EXPECT_EQ(section().magnetRow(), nullptr);
    EXPECT_EQ(section().tileRow()->layout()->contentsMargins().bottom(), 8);
    tap(R::Circular);
    EXPECT_TRUE(settings->rulersEnabled());
    EXPECT_EQ(settings->rulersToolType(), R::Circular);
    EXPECT_FALSE(settings->perspectiveEnabled());
    EXPECT_FALSE(settings->gridSnapEnabled());
    EXPECT_EQ(saves, 2);  // once per changed ruler property
    EXPECT_TRUE(defaults().boolForKey("rulersToggle"));
    EXPECT_EQ(defaults().integerForKey("rulersToolType"), 4);
    EXPECT_FALSE(defaults().boolForKey("perspectiveToggle"));
    EXPECT_TRUE(engine().rulersEnabled);
    EXPECT_EQ(engine().rulersToolType, R::Circular);
    EXPECT_NE(section().magnetRow(), nullptr);
    EXPECT_TRUE(section().tile(R::Circular)->config().isActive);
    EXPECT_EQ(section().tile(R::OnePoint)->toolTip(), "Vanishing Point");

    tap(R::Circular);  // the active tile: rulers off, the tool kept
    EXPECT_FALSE(settings->rulersEnabled());
    EXPECT_EQ(settings->rulersToolType(), R::Circular);
    EXPECT_EQ(saves, 3);
    hold(R::Instant, std::nullopt);  // no menu: holding and releasing is a click
    EXPECT_TRUE(settings->rulersEnabled());
    EXPECT_EQ(settings->rulersToolType(), R::Instant);
    EXPECT_TRUE(lastMenu.empty());
}

TEST_F(RulersSectionTest, MagnetButtonAndSliderSaveTheStrength) {
    settings->setRulersEnabled(true);
    settings->setRulersMagnetSlider(0.51);
    make();
    QWidget* row = section().magnetRow();
    ASSERT_NE(row, nullptr);
    auto* button = find<QAbstractButton>(row);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Magnet (click to toggle)");
    click(button);
    settle();
    EXPECT_EQ(settings->rulersMagnetSlider(), 0.0);
    EXPECT_EQ(defaults().doubleForKey("rulersMagnetSlider"), 0.0);
    click(find<QAbstractButton>(section().magnetRow()));
    settle();
    EXPECT_EQ(settings->rulersMagnetSlider(), 1.0);
    auto* slider = find<PanelSlider>(section().magnetRow());
    ASSERT_NE(slider, nullptr);
    const int before = saves;
    drag(slider, QPointF(slider->width() - 10.0, 12), QPointF(10 + (slider->width() - 20) / 2.0, 12), 5);
    EXPECT_NEAR(settings->rulersMagnetSlider(), 0.5, 1e-9);
    EXPECT_EQ(saves - before, 5);  // each step; the press wrote the value it had, which is no change
}

TEST_F(RulersSectionTest, RayCountFromTheVanishingPointRulersHold) {
    make();
    hold(R::OnePoint, "92");
    EXPECT_EQ(lastMenu, (std::vector<std::string>{"Rays", "-", "16", "48", "64", "92", "184", "360"}));
    EXPECT_EQ(settings->perspectiveRayAmount(), 92);
    EXPECT_EQ(defaults().integerForKey("perspectiveRayAmount"), 92);
    EXPECT_FALSE(settings->rulersEnabled());  // the hold selected nothing
    const int before = saves;
    answerMenus("92");  // the same count again still saves
    rightClick(section().tile(R::OnePoint));
    EXPECT_EQ(saves, before + 1);
}

TEST_F(RulersSectionTest, FormTemplateResetsTheOverlaysFormRuler) {
    make();
    hold(R::Form, "Burmester 2");  // no overlay yet: nothing happens
    EXPECT_EQ(lastMenu, (std::vector<std::string>{"Burmester Curve", "-", "Burmester 1", "Burmester 2", "Burmester 3"}));
    EXPECT_FALSE(defaults().contains("formRuler.form"));
    OverlayView overlay(platform::Rect{0, 0, 1440, 900});
    overlay.setSettings(settings.get());
    PanelHost::shared().overlayView = [&overlay] { return &overlay; };
    const int before = saves;
    hold(R::Form, "Burmester 3");
    auto* tools = GuideTools::of(overlay);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->formRuler.form, BurmesterForm::three);
    ASSERT_TRUE(tools->formRuler.center);
    EXPECT_EQ(tools->formRuler.center->position, platform::Point(720, 450));
    EXPECT_EQ(defaults().integerForKey("formRuler.form"), 2);
    EXPECT_EQ(overlay.refreshArea, overlay.bounds());
    EXPECT_EQ(saves, before);  // the template is no setting
}

}  // namespace
}  // namespace nw
