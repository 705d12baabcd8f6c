// The shared colour panel and colour wells: the active well takes the colours picked in the
// panel; one well is active at a time.
#include <gtest/gtest.h>

#include "platform/KeyCodes.h"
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

// Space, Return and the keypad's Enter do what a click does: open the chooser for the well, or
// close it again; other keys, the keys with Ctrl and any key on a disabled well do nothing.
TEST(ColorPanelTest, SpaceOrReturnOnAWellDoesWhatAClickDoes) {
  ColorPanel& panel = ColorPanel::shared();
  ColorWell well(Rect{0, 0, 32, 24});
  const auto press = [&](std::uint16_t key, ModifierFlags flags = 0) {
    UIEvent e = UIEvent::key(UIEventType::keyDown, key, "", flags);
    well.keyDown(e);
    return well.isActive();
  };
  struct Step {
    const char* name;
    std::uint16_t key;
    ModifierFlags flags;
    bool activeAfter;
  };
  const Step steps[] = {
      {"Space opens the chooser", KeyCode::Space, 0, true},
      {"Space again closes it", KeyCode::Space, 0, false},
      {"Return opens it", KeyCode::Return, 0, true},
      {"an arrow does nothing", KeyCode::DownArrow, 0, true},
      {"the keypad's Enter closes it", 76, 0, false},
      {"Ctrl+Return is no click", KeyCode::Return, ModifierFlag::control, false},
      {"a letter does nothing", KeyCode::A, 0, false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(press(s.key, s.flags), s.activeAfter) << s.name;
    if (s.activeAfter) {
      EXPECT_EQ(panel.target(), &well) << s.name;
    }
  }
  well.setEnabled(false);
  EXPECT_FALSE(press(KeyCode::Space)) << "a disabled well stays closed";
  panel.orderOut();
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
