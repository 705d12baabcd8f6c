// Buttons: clicks run the action after a toggle or checkbox changed its state; setting a state
// runs nothing; disabled buttons do nothing; image buttons tint template images; buttons,
// checkboxes and pop-up buttons with the keyboard show a ring.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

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

// A button with the keyboard shows it by a ring in the focus colour, in either appearance,
// borderless or bordered, a checkbox or a pop-up button (where the style's own mark hardly differs
// from the unfocused control in the light appearance); without the keyboard it shows none.
TEST(ButtonTest, AButtonWithTheKeyboardShowsARing) {
  FakeScreens::install(FakeScreens::standardPair());
  Window window(Rect{100, 100, 300, 120}, WindowStyle::titled);
  auto borderless = Button::makeImage(*Image::systemSymbol("plus", 13), {}, Rect{20, 20, 24, 24});
  auto bordered = Button::make("Website", {}, Rect{60, 20, 80, 21});
  auto other = Button::make("Other", {}, Rect{150, 20, 40, 24});
  auto checkbox = Button::makeCheckbox("Launch on Startup", {}, Rect{20, 60, 150, 18});
  auto popUp = std::make_shared<PopUpButton>(Rect{180, 60, 100, 25});
  popUp->addItems({"System", "Light", "Dark"});
  for (const auto& b : {borderless, bordered, other, checkbox}) window.contentView()->addSubview(b);
  window.contentView()->addSubview(popUp);
  window.makeKeyAndOrderFront();
  QApplication::setActiveWindow(window.qtWindow());
  const struct {
    const char* name;
    QWidget* qt;
    int ringPixels;  // most of the edge, two points wide
  } cases[] = {{"borderless", borderless->hostedQtWidget(), 40},
               {"bordered", bordered->hostedQtWidget(), 200},
               {"checkbox", checkbox->hostedQtWidget(), 300},
               {"pop-up button", popUp->hostedQtWidget(), 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pixels of the button's edge (two points wide) in the ring's colour.
    const auto ringPixels = [&] {
      const QImage image = c.qt->grab().toImage();
      const QColor ring = Color::keyboardFocusIndicatorColor().toQColor();
      int count = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const bool edge = x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
          const QColor p = image.pixelColor(x, y);
          if (edge && std::abs(p.red() - ring.red()) + std::abs(p.green() - ring.green()) + std::abs(p.blue() - ring.blue()) < 30)
            ++count;
        }
      return count;
    };
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(dark ? "dark" : "light");
      Color::setDarkAppearance(dark);
      other->hostedQtWidget()->setFocus(Qt::TabFocusReason);
      ASSERT_FALSE(c.qt->hasFocus());
      EXPECT_EQ(ringPixels(), 0);
      c.qt->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(c.qt->hasFocus());
      EXPECT_GT(ringPixels(), c.ringPixels);
    }
  }
  Color::setDarkAppearance(std::nullopt);
  FakeScreens::uninstall();
}

}  // namespace
}  // namespace nw::platform
