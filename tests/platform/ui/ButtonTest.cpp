// Buttons: clicks run the action after a toggle or checkbox changed its state; setting a state
// runs nothing; disabled buttons do nothing; image buttons tint template images.
#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/ui/Button.h"

namespace nw::platform {
namespace {

TEST(ButtonTest, ClicksFlipTogglesBeforeTheActionRuns) {
  struct Case {
    ButtonType type;
    std::vector<ControlState> seen;
  };
  for (const Case& c : {Case{ButtonType::momentaryPushIn, {ControlState::off, ControlState::off}},
                        Case{ButtonType::toggle, {ControlState::on, ControlState::off}},
                        Case{ButtonType::checkbox, {ControlState::on, ControlState::off}}}) {
    Button button(Rect{0, 0, 80, 24}, c.type);
    std::vector<ControlState> seen;
    button.setAction([&](Button& b) { seen.push_back(b.state()); });
    button.performClick();
    auto* qt = qobject_cast<QAbstractButton*>(button.hostedQtWidget());
    ASSERT_NE(qt, nullptr);
    qt->click();  // the user's click on the Qt button
    EXPECT_EQ(seen, c.seen) << int(c.type);
  }
}

TEST(ButtonTest, SettingTheStateOrClickingADisabledButtonRunsNothing) {
  auto button = Button::makeCheckbox("Snap", {});
  int runs = 0;
  button->setAction([&](Button&) { ++runs; });
  button->setState(ControlState::on);
  EXPECT_EQ(button->state(), ControlState::on);
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(button->hostedQtWidget())->isChecked());
  button->setEnabled(false);
  button->performClick();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(button->title(), "Snap");
}

TEST(ButtonTest, ImageButtonsAreBorderlessAndShowTheirImage) {
  auto image = Image::systemSymbol("xmark", 12);
  ASSERT_TRUE(image.has_value());
  int runs = 0;
  auto button = Button::makeImage(*image, [&](Button&) { ++runs; }, Rect{0, 0, 20, 20});
  auto* push = qobject_cast<QPushButton*>(button->hostedQtWidget());
  ASSERT_NE(push, nullptr);
  EXPECT_TRUE(push->isFlat());
  EXPECT_FALSE(push->icon().isNull());
  button->setFocusable(false);
  EXPECT_EQ(push->focusPolicy(), Qt::NoFocus);
  push->click();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace nw::platform
