// The menu sliders: what the delegate hears for each mouse event, how the cells split the bar,
// the two-dimensional slider's sideways value and the magnet slider's icon and click.
#include <gtest/gtest.h>

#include <vector>

#include "legacy/MagnetiserSliderView.h"
#include "legacy/MenuSlider.h"
#include "support/LegacyFixture.h"

namespace nw {
namespace {

using platform::Point;
using platform::Rect;
using platform::UIEventType;
using test::sendMouse;

struct SliderReport {
    bool moved;  // didMoveMenuSlider (else didChangeMenuSlider)
    InteractionState state;
    double value;  // the slider's value, or the horizontal value of a move
};

struct RecordingSliderDelegate : MenuSliderDelegate {
    std::vector<SliderReport> reports;
    void didChangeMenuSlider(MenuSlider& sender, InteractionState state) override {
        reports.push_back({false, state, sender.doubleValue()});
    }
    void didMoveMenuSlider(MenuSlider&, InteractionState state, double value) override {
        reports.push_back({true, state, value});
    }
};

struct RecordingMagnetDelegate : MagnetiserSliderViewDelegate {
    std::vector<double> values;
    void didChangeMagnetValue(double value) override { values.push_back(value); }
};

class MenuSliderTest : public test::LegacyWidgetFixture {
protected:
    RecordingSliderDelegate recorder;
};

TEST_F(MenuSliderTest, PressAndDragReportPressedTheReleaseReportsNone) {
    auto slider = place<MenuSlider>(Rect{100, 50, 20, 200});
    slider->delegate = &recorder;
    // The slider is flipped: its top (y 0) is the value 1.
    sendMouse(*slider, UIEventType::leftMouseDown, Point{10, 10});
    sendMouse(*slider, UIEventType::leftMouseDragged, Point{10, 100});
    EXPECT_EQ(slider->cell().interactionState, InteractionState::Pressed);
    sendMouse(*slider, UIEventType::leftMouseUp, Point{10, 190});
    ASSERT_EQ(recorder.reports.size(), 3u);
    EXPECT_EQ(recorder.reports[0].state, InteractionState::Pressed);
    EXPECT_EQ(recorder.reports[1].state, InteractionState::Pressed);
    EXPECT_EQ(recorder.reports[2].state, InteractionState::None);
    // The delegate reads the value as it is at each report.
    EXPECT_GT(recorder.reports[0].value, 0.9);
    EXPECT_NEAR(recorder.reports[1].value, 0.5, 0.06);
    EXPECT_LT(recorder.reports[2].value, 0.1);
    EXPECT_EQ(slider->interactionState, InteractionState::None);
    EXPECT_EQ(slider->cell().interactionState, InteractionState::None);
}

TEST_F(MenuSliderTest, TheKeyboardNeverLandsOnAPlateSlider) {
    // The plate sliders report mouse changes only: a knob moved by keys would show a value nothing
    // took, so neither Tab nor a click gives them the keyboard.
    auto before = place<platform::Slider>(Rect{20, 50, 20, 200});
    auto slider = place<MenuSlider>(Rect{100, 50, 20, 200});
    auto after = place<platform::Slider>(Rect{180, 50, 20, 200});
    slider->delegate = &recorder;
    EXPECT_FALSE(window->makeFirstResponder(slider.get()));
    sendMouse(*slider, UIEventType::leftMouseDown, Point{10, 100});
    sendMouse(*slider, UIEventType::leftMouseUp, Point{10, 100});
    EXPECT_NE(window->firstResponder(), slider.get());
    // Tab from the control before it goes on past it.
    ASSERT_TRUE(window->makeFirstResponder(before.get()));
    window->sendEvent(platform::UIEvent::key(UIEventType::keyDown, platform::KeyCode::Tab, "\t", 0));
    EXPECT_FALSE(slider->widget()->hasFocus());
    EXPECT_EQ(window->qtWindow()->focusWidget(), after->widget());
}

TEST_F(MenuSliderTest, CellsSplitTheBarAtTheValue) {
    auto vertical = place<MenuSlider>(Rect{100, 50, 20, 200});
    auto horizontal = place<HorizontalSlider>(Rect{150, 50, 200, 20});
    // A new cell has drawn its knob once (no images): its own bar shows from the first drawing.
    ASSERT_TRUE(vertical->cell().actualKnobRect.has_value());
    vertical->cell().actualKnobRect = Rect{0, 0, 20, 20};
    auto& hcell = static_cast<HorizontalSliderCell&>(horizontal->cell());
    const Rect bar{0, 0, 20, 200};
    const Rect hbar{0, 0, 200, 20};
    struct Case {
        double value;
        double verticalSplit;    // from the top: the long top piece at 0
        double horizontalSplit;  // from the left
    };
    const Case cases[] = {{0.0, 190, 10}, {1.0, 10, 190}, {0.5, 100, 100}};
    for (const auto& c : cases) {
        vertical->setDoubleValue(c.value);
        horizontal->setDoubleValue(c.value);
        EXPECT_DOUBLE_EQ(vertical->cell().barSplit(bar), c.verticalSplit) << c.value;
        EXPECT_DOUBLE_EQ(hcell.barSplit(hbar), c.horizontalSplit) << c.value;
    }
    EXPECT_TRUE(vertical->isVertical());
    EXPECT_FALSE(horizontal->isVertical());
}

TEST_F(MenuSliderTest, KnobImageTravelsOverTheWholeControl) {
    auto slider = place<MenuSlider>(Rect{100, 50, 20, 200});
    slider->setKnobImages(test::markImage(16), test::markImage(16));
    // The platform's knob (20 long) travels 0...180; the 8-point image -1...193 (one point beyond
    // each end of the control).
    struct Case {
        double knobMinY;
        double imageMinY;
    };
    for (const Case c : {Case{0, -1}, Case{180, 193}}) {
        slider->cell().drawKnob(Rect{0, c.knobMinY, 20, 20});
        EXPECT_DOUBLE_EQ(slider->drawnKnobRect.minY(), c.imageMinY);
        EXPECT_DOUBLE_EQ(slider->drawnKnobRect.minX(), 2);  // centred across the bar
        EXPECT_EQ(slider->drawnKnobRect, *slider->cell().actualKnobRect);
    }

    // A square image: on the horizontal cell it travels -1...185 along the 200-point bar and sits
    // at the knob's bottom edge; a control no longer than its knob divides by 1.
    const auto square = platform::Image::drawn(platform::Size{16, 16}, false, [](platform::GraphicsContext& g) {
        g.setFillColor(platform::Color::gray(0.5));
        g.fillRect(Rect{0, 0, 16, 16});
    });
    auto horizontal = place<HorizontalSlider>(Rect{150, 50, 200, 20});
    horizontal->setKnobImages(square, square);
    for (const auto& [knobMinX, imageOrigin] : {std::pair{0.0, Point{-1, 0}}, std::pair{180.0, Point{185, 0}}}) {
        horizontal->cell().drawKnob(Rect{knobMinX, 0, 20, 20});
        EXPECT_NEAR(horizontal->drawnKnobRect.minX(), imageOrigin.x, 1e-9) << knobMinX;
        EXPECT_DOUBLE_EQ(horizontal->drawnKnobRect.minY(), imageOrigin.y) << knobMinX;
    }
    auto stub = place<MenuSlider>(Rect{300, 50, 20, 20});
    stub->setKnobImages(square, square);
    stub->cell().drawKnob(Rect{0, 0.5, 20, 20});
    EXPECT_DOUBLE_EQ(stub->drawnKnobRect.minY(), (20 - 14) / 1.0 * 0.5 - 1);
}

TEST_F(MenuSliderTest, SidewaysDragsReportAHorizontalValueAndKeepTheSliderValue) {
    auto slider = place<MenuSlider2D>(Rect{100, 50, 20, 200});
    slider->delegate = &recorder;
    auto inWindow = [&](Point p) { return slider->convertPointToView(p, nullptr); };
    const Point start = inWindow({10, 100});
    window->sendEvent(platform::UIEvent::mouse(UIEventType::leftMouseDown, start));
    const double value = slider->doubleValue();
    slider->grabImage();  // the cell draws the knob, whose place the sideways value is measured from
    recorder.reports.clear();
    // Two sideways moves: the first is still a plain change, the second reports sideways.
    for (double dx : {10.0, 20.0, 900.0, -1000.0})
        window->sendEvent(platform::UIEvent::mouse(UIEventType::leftMouseDragged, Point{start.x + dx, start.y}));
    EXPECT_EQ(slider->doubleValue(), value);
    ASSERT_EQ(recorder.reports.size(), 4u);
    EXPECT_FALSE(recorder.reports[0].moved);
    EXPECT_TRUE(recorder.reports[1].moved);
    EXPECT_NEAR(recorder.reports[1].value, 0.5 + 20.0 / (4 * 110), 1e-9);  // right of the knob's centre
    EXPECT_DOUBLE_EQ(recorder.reports[2].value, 1.0);  // far right
    EXPECT_DOUBLE_EQ(recorder.reports[3].value, 0.0);  // far left
    // A vertical move starts the count again; the release reports a plain change, unpressed.
    window->sendEvent(platform::UIEvent::mouse(UIEventType::leftMouseDragged, Point{start.x - 1000, start.y + 40}));
    window->sendEvent(platform::UIEvent::mouse(UIEventType::leftMouseDragged, Point{start.x - 990, start.y + 40}));
    EXPECT_FALSE(recorder.reports.back().moved);
    window->sendEvent(platform::UIEvent::mouse(UIEventType::leftMouseUp, Point{start.x - 990, start.y + 40}));
    EXPECT_FALSE(recorder.reports.back().moved);
    EXPECT_EQ(recorder.reports.back().state, InteractionState::None);
    EXPECT_EQ(slider->horizontalMovementDetectionCount, 0);
}

TEST_F(MenuSliderTest, MagnetIconShowsTheQuarterAndAClickSwitchesFullyOffOrOn) {
    auto magnet = place<MagnetiserSliderView>(Rect{20, 20, 200, 20});
    for (int i = 0; i < 4; ++i) magnet->magnetImages[std::size_t(i)] = test::markImage(10 + i);
    RecordingMagnetDelegate told;
    magnet->delegate = &told;
    struct Case {
        double value;
        double iconWidth;
    };
    for (const Case c : {Case{0.1, 10}, Case{0.3, 11}, Case{0.6, 12}, Case{0.75, 13}, Case{1.0, 13}}) {
        magnet->magnetSlider->setDoubleValue(c.value);
        magnet->magnetValueDidChange();
        EXPECT_EQ(magnet->magnetIcon->image->size().width, c.iconWidth) << c.value;
    }
    struct Click {
        double before, after, iconWidth;
    };
    for (const Click c : {Click{0.51, 0.0, 10}, Click{0.5, 1.0, 13}, Click{0.2, 1.0, 13}}) {
        magnet->magnetSlider->setDoubleValue(c.before);
        told.values.clear();
        test::click(*magnet->magnetIcon);
        EXPECT_EQ(magnet->magnetSlider->doubleValue(), c.after) << c.before;
        EXPECT_EQ(told.values, std::vector<double>{c.after}) << c.before;
        EXPECT_EQ(magnet->magnetIcon->image->size().width, c.iconWidth) << c.before;
    }
    // Moving the slider with the mouse tells the delegate at every step.
    told.values.clear();
    test::drag(*magnet->magnetSlider, Point{10, 10}, Point{150, 10}, 3);
    EXPECT_EQ(told.values.size(), 5u);
}

}  // namespace
}  // namespace nw
