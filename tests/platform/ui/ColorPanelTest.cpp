// The shared colour panel and colour wells: the active well takes the colours picked in the
// panel; one well is active at a time.
#include <gtest/gtest.h>

#include "platform/ui/ColorPanel.h"

namespace nw::platform {
namespace {

TEST(ColorPanelTest, TheActiveWellTakesPickedColoursAndRunsItsAction) {
  ColorPanel& panel = ColorPanel::shared();
  ColorWell indicator(Rect{0, 0, 44, 24}), other(Rect{0, 0, 44, 24});
  std::vector<Color> changes;
  indicator.setAction([&](ColorWell& w) { changes.push_back(w.color()); });
  indicator.setColor(Color::calibratedRGB(65 / 255.0, 165 / 255.0, 250 / 255.0));
  EXPECT_TRUE(changes.empty());

  UIEvent click = UIEvent::mouse(UIEventType::leftMouseDown, {5, 5});
  indicator.mouseDown(click);
  EXPECT_TRUE(indicator.isActive());
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.color(), indicator.color()) << "the panel shows the well's colour";

  Color picked = Color::sRGB(1, 0, 0, 0.5);
  panel.pickColor(picked);
  EXPECT_EQ(indicator.color(), picked);
  EXPECT_EQ(changes, (std::vector<Color>{picked}));

  other.activate();
  EXPECT_FALSE(indicator.isActive()) << "one active well at a time";
  panel.pickColor(Color::white());
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(other.color(), Color::white());

  other.mouseDown(click);  // a click on the active well deactivates it
  EXPECT_FALSE(other.isActive());
  panel.pickColor(Color::black());
  EXPECT_EQ(other.color(), Color::white());
  panel.orderOut();
  EXPECT_FALSE(panel.isVisible());
}

TEST(ColorPanelTest, AWellThatGoesAwayLetsGoOfThePanel) {
  {
    ColorWell well(Rect{0, 0, 44, 24});
    well.activate();
    EXPECT_EQ(ColorPanel::shared().target(), &well);
  }
  EXPECT_EQ(ColorPanel::shared().target(), nullptr);
  ColorPanel::shared().pickColor(Color::red());  // reaches nobody
  ColorPanel::shared().orderOut();
}

}  // namespace
}  // namespace nw::platform
