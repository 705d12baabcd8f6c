// Sliders: the knob's travel, clicks on the bar, drags that keep the grip, continuous and
// end-only actions, and drawing overridden by a subclass.
#include <gtest/gtest.h>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

struct RedKnob : Slider {
  using Slider::Slider;
  std::vector<bool> tracking;
  void drawBar(const Rect&, bool) override {}
  void drawKnob(const Rect& knob) override {
    GraphicsContext::current()->setFillColor(Color::red());
    GraphicsContext::current()->fillRect(knob);
  }
  void trackingChanged(bool on) override { tracking.push_back(on); }
};

class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeScreens::install(FakeScreens::standardPair());
    window = std::make_unique<Window>(Rect{100, 100, 200, 200}, WindowStyle::titled);
    vertical = std::make_shared<RedKnob>(Rect{10, 10, 20, 120});  // knob travels 0 ... 100 from the top
    window->contentView()->addSubview(vertical);
    vertical->setAction([this](Slider& s) { values.push_back(s.doubleValue()); });
    window->orderFront();
  }
  void TearDown() override {
    window.reset();
    FakeScreens::uninstall();
  }
  void send(UIEventType t, double windowY) { window->sendEvent(UIEvent::mouse(t, {20, windowY})); }
  std::unique_ptr<Window> window;
  std::shared_ptr<RedKnob> vertical;
  std::vector<double> values;
};

TEST_F(SliderTest, AVerticalKnobRunsFromTheBottomToTheTop) {
  EXPECT_TRUE(vertical->isVertical());
  vertical->setDoubleValue(0);
  EXPECT_EQ(vertical->knobRect(), (Rect{0, 100, 20, 20}));
  vertical->setDoubleValue(0.75);
  EXPECT_EQ(vertical->knobRect(), (Rect{0, 25, 20, 20}));
  vertical->setDoubleValue(7);
  EXPECT_DOUBLE_EQ(vertical->doubleValue(), 1) << "clamped";
  EXPECT_TRUE(values.empty()) << "setting the value runs no action";

  QImage image = vertical->grabImage();
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red)) << "the subclass draws the knob at the top";
  EXPECT_NE(image.pixelColor(10, 110), QColor(Qt::red));
}

TEST_F(SliderTest, AClickOnTheBarJumpsAndADragKeepsTheGrip) {
  vertical->setDoubleValue(0);
  // Window y 70 is slider y 130 - 70 = 60 from the top: the knob centres there (top 50): value 0.5.
  send(UIEventType::leftMouseDown, 70);
  EXPECT_DOUBLE_EQ(vertical->doubleValue(), 0.5);
  send(UIEventType::leftMouseDragged, 80);  // 10 pt up
  EXPECT_DOUBLE_EQ(vertical->doubleValue(), 0.6);
  send(UIEventType::leftMouseDragged, 300);  // far above
  send(UIEventType::leftMouseUp, 300);
  EXPECT_EQ(values, (std::vector<double>{0.5, 0.6, 1.0}));
  EXPECT_EQ(vertical->tracking, (std::vector<bool>{true, false}));

  values.clear();
  send(UIEventType::leftMouseDown, 125);  // on the knob (top 0), 5 pt into it
  send(UIEventType::leftMouseDragged, 75);  // 50 pt down: knob top 50
  EXPECT_DOUBLE_EQ(vertical->doubleValue(), 0.5) << "the knob keeps where it was gripped";
  send(UIEventType::leftMouseUp, 75);
}

TEST_F(SliderTest, ANonContinuousSliderActsOnceAtTheEnd) {
  vertical->setContinuous(false);
  send(UIEventType::leftMouseDown, 70);
  send(UIEventType::leftMouseDragged, 80);
  EXPECT_TRUE(values.empty());
  send(UIEventType::leftMouseUp, 80);
  EXPECT_EQ(values, (std::vector<double>{0.6}));
  vertical->setEnabled(false);
  send(UIEventType::leftMouseDown, 20);
  EXPECT_DOUBLE_EQ(vertical->doubleValue(), 0.6) << "a disabled slider ignores the mouse";
}

TEST(SliderRange, HorizontalSlidersMapTheirRange) {
  Slider slider(Rect{0, 0, 220, 20});
  slider.setMinValue(-1);
  slider.setMaxValue(3);
  slider.setDoubleValue(2);
  EXPECT_FALSE(slider.isVertical());
  EXPECT_DOUBLE_EQ(slider.fraction(), 0.75);
  EXPECT_EQ(slider.knobRect(), (Rect{150, 0, 20, 20}));
}

}  // namespace
}  // namespace nw::platform
