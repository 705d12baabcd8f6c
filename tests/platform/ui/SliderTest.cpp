// Sliders: the knob's travel, clicks on the bar, drags that keep the grip, continuous and
// end-only actions, drawing overridden by a subclass, and the keys that move a slider.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "platform/KeyCodes.h"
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

// What each key gives, on the ranges the program's sliders have: 0 ... 1 with the default steps,
// opacities of 0.1 ... 1 in percents and a delay of 0.2 ... 1.5 s in tenths.
TEST(SliderKeys, EachKeyGivesItsValue) {
  using namespace KeyCode;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double value, min, max;
    std::uint16_t key;
    SliderKeySteps steps;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"Right a hundredth more", 0.5, 0, 1, RightArrow, {}, 0.51},
      {"Up as Right", 0.5, 0, 1, UpArrow, {}, 0.51},
      {"Left a hundredth less", 0.5, 0, 1, LeftArrow, {}, 0.49},
      {"Down as Left", 0.5, 0, 1, DownArrow, {}, 0.49},
      {"Page Up a tenth more", 0.5, 0, 1, PageUp, {}, 0.6},
      {"Page Down a tenth less", 0.5, 0, 1, PageDown, {}, 0.4},
      {"Home to the minimum", 0.5, 0, 1, Home, {}, 0.0},
      {"End to the maximum", 0.5, 0, 1, End, {}, 1.0},
      {"no further than the maximum", 0.995, 0, 1, RightArrow, {}, 1.0},
      {"nor below the minimum", 0.05, 0, 1, PageDown, {}, 0.0},
      {"at the maximum it stays", 1, 0, 1, PageUp, {}, 1.0},
      {"from between two marks up to the next", 0.555, 0, 1, RightArrow, {}, 0.56},
      {"from between two marks down to the next", 0.555, 0, 1, LeftArrow, {}, 0.55},
      {"an opacity on its mark goes one percent up", 0.3, 0.1, 1, RightArrow, {0.01, 0.1}, 0.31},
      {"and one percent down", 0.3, 0.1, 1, LeftArrow, {0.01, 0.1}, 0.29},
      {"a page of an opacity", 0.3, 0.1, 1, PageUp, {0.01, 0.1}, 0.4},
      {"a delay in tenths", 0.6, 0.2, 1.5, RightArrow, {0.1, 0.5}, 0.7},
      {"a delay's page stops at the end", 1.4, 0.2, 1.5, PageUp, {0.1, 0.5}, 1.5},
      {"a delay's page down stops at the start", 0.6, 0.2, 1.5, PageDown, {0.1, 0.5}, 0.2},
      {"a slider without a value starts at the minimum", nan, 0, 1, RightArrow, {}, 0.01},
      {"an empty range stays put", 0.4, 0.4, 0.4, RightArrow, {}, 0.4},
      {"Space is no slider key", 0.5, 0, 1, Space, {}, std::nullopt},
      {"Tab is no slider key", 0.5, 0, 1, Tab, {}, std::nullopt},
      {"no range to move along", 0.5, nan, 1, RightArrow, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = sliderValueForKey(c.value, c.min, c.max, c.key, c.steps);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-12) << c.name;
    }
  }
}

// Keys on a slider that has the keyboard: each move runs the action once, as a drag does (also on
// a slider that acts only at a drag's end); keys that move nothing, keys with Ctrl, and any key
// on a disabled slider run nothing.
TEST_F(SliderTest, KeysMoveTheSliderThatHasTheKeyboardAndRunItsAction) {
  auto horizontal = std::make_shared<Slider>(Rect{10, 150, 120, 20});
  window->contentView()->addSubview(horizontal);
  std::vector<double> moved;
  horizontal->setAction([&](Slider& s) { moved.push_back(s.doubleValue()); });
  horizontal->setContinuous(false);
  horizontal->setDoubleValue(0.5);
  ASSERT_TRUE(window->makeFirstResponder(horizontal.get()));
  const auto press = [&](std::uint16_t key, ModifierFlags flags = 0) {
    window->sendEvent(UIEvent::key(UIEventType::keyDown, key, "", flags));
  };
  press(KeyCode::RightArrow);
  press(KeyCode::PageDown);
  press(KeyCode::Home);
  press(KeyCode::LeftArrow);  // at the minimum already
  press(KeyCode::RightArrow, ModifierFlag::control);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_NEAR(moved[0], 0.51, 1e-12);
  EXPECT_NEAR(moved[1], 0.5, 1e-12);
  EXPECT_EQ(moved[2], 0.0);
  horizontal->setEnabled(false);
  press(KeyCode::End);
  EXPECT_EQ(horizontal->doubleValue(), 0.0) << "a disabled slider ignores the keys";
  EXPECT_EQ(moved.size(), 3u);
}

}  // namespace
}  // namespace nw::platform
