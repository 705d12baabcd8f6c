// The shared colour panel and colour wells: the active well takes the colours picked in the
// panel; one well is active at a time; a closed panel leaves no well active; a well with the
// keyboard shows a focus ring of its own, apart from the active well's ring.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QKeyEvent>
#include <functional>

#include "platform/KeyCodes.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "support/ContrastCheck.h"
#include "support/UIActions.h"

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

QColorDialog* shownChooser() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QColorDialog*>(w); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

// However the chooser closes, the well it was open for is no longer active: one click (or Space)
// opens the chooser again, and the colour picked before it closed stays the well's (each pick
// went to the well as it was made; closing takes none back).
TEST(ColorPanelTest, AClosedChooserLeavesNoWellActiveAndKeepsThePickedColour) {
  ColorPanel& panel = ColorPanel::shared();
  struct Way {
    const char* name;
    std::uint16_t opener;  // 0: a click
    std::function<void(QColorDialog&)> close;
  };
  const Way ways[] = {
      {"opened by a click, closed by Escape", 0,
       [](QColorDialog& d) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &escape);
       }},
      {"opened by Space, closed by the window's close button", KeyCode::Space,
       [](QColorDialog& d) {
         QCloseEvent close;  // what the window manager's button sends
         QApplication::sendEvent(&d, &close);
       }},
      {"opened by Return, closed with the preferences", KeyCode::Return, [](QColorDialog&) { ColorPanel::shared().orderOut(); }},
  };
  for (const Way& way : ways) {
    ColorWell well(Rect{0, 0, 32, 24});
    well.setColor(Color::sRGB(0.25, 0.6, 0.98));
    std::vector<Color> changes;
    well.setAction([&](ColorWell& w) { changes.push_back(w.color()); });
    const auto press = [&] {
      if (way.opener == 0) {
        UIEvent click = UIEvent::mouse(UIEventType::leftMouseDown, {5, 5});
        well.mouseDown(click);
      } else {
        UIEvent key = UIEvent::key(UIEventType::keyDown, way.opener, "", 0);
        well.keyDown(key);
      }
    };
    press();
    ASSERT_TRUE(well.isActive()) << way.name;
    QColorDialog* chooser = shownChooser();
    ASSERT_NE(chooser, nullptr) << way.name;
    chooser->setCurrentColor(QColor(255, 0, 0));  // the user's pick
    const Color picked = Color::sRGB(1, 0, 0, 1);
    ASSERT_EQ(well.color(), picked) << way.name;

    way.close(*chooser);
    EXPECT_FALSE(chooser->isVisible()) << way.name;
    EXPECT_FALSE(panel.isVisible()) << way.name;
    EXPECT_FALSE(well.isActive()) << way.name;
    EXPECT_EQ(panel.target(), nullptr) << way.name;
    EXPECT_EQ(well.color(), picked) << way.name;
    EXPECT_EQ(changes, (std::vector<Color>{picked})) << way.name;

    press();
    EXPECT_TRUE(well.isActive()) << way.name << ": reopened";
    EXPECT_TRUE(panel.isVisible()) << way.name << ": reopened";
    EXPECT_EQ(shownChooser(), chooser) << way.name << ": reopened";
    EXPECT_EQ(panel.target(), &well) << way.name << ": reopened";
    EXPECT_EQ(panel.color(), picked) << way.name << ": reopened";
    panel.orderOut();
    EXPECT_FALSE(well.isActive()) << way.name;
  }
}

// Wells of two windows: the panel moves to the window of the well activated last (shown again
// there) and that well stays its target.
TEST(ColorPanelTest, AWellOfAnotherWindowTakesThePanelOver) {
  ColorPanel& panel = ColorPanel::shared();
  ColorWell first(Rect{0, 0, 32, 24}), second(Rect{0, 0, 32, 24});
  first.widget()->show();
  second.widget()->show();
  first.activate();
  ASSERT_TRUE(panel.isVisible());
  second.activate();
  EXPECT_FALSE(first.isActive());
  EXPECT_TRUE(second.isActive());
  EXPECT_EQ(panel.target(), &second);
  EXPECT_TRUE(panel.isVisible());
  ASSERT_NE(shownChooser(), nullptr);
  shownChooser()->setCurrentColor(QColor(0, 0, 255));
  EXPECT_EQ(second.color(), Color::sRGB(0, 0, 1, 1));
  panel.orderOut();
}

// A well whose opacity is set elsewhere has the panel without its opacity control; the next
// well that has one gets it back.
TEST(ColorPanelTest, ThePanelOffersOpacityOnlyForAWellThatSupportsIt) {
  ColorPanel& panel = ColorPanel::shared();
  ColorWell opaque(Rect{0, 0, 32, 24}), translucent(Rect{0, 0, 32, 24});
  opaque.setSupportsAlpha(false);
  const auto offersOpacity = [] { return shownChooser() && shownChooser()->testOption(QColorDialog::ShowAlphaChannel); };
  opaque.activate();
  EXPECT_FALSE(panel.showsAlpha());
  EXPECT_FALSE(offersOpacity());
  translucent.activate();
  EXPECT_TRUE(panel.showsAlpha());
  EXPECT_TRUE(offersOpacity());
  opaque.activate();
  EXPECT_FALSE(offersOpacity());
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

// Where the panel opens: beside its window where there is room for it, on the side with more
// room; on a screen too small for that, clear of the well and its companions and, where there is
// room, of the program's floating panels; never off the work area; a panel larger than the work
// area shows its title bar.
TEST(ColorPanelTest, ThePanelOpensBesideItsWindowClearOfTheWell) {
  const QRect wide(0, 0, 1920, 1050), laptop(0, 24, 1280, 776);
  struct Case {
    const char* name;
    QRect window, keepClear, visible;
    QPoint expected;  // (-1, -1): any place that keeps the rules
    std::vector<QRect> floating = {};
    QSize size = QSize(520, 430);
    bool roomClearOfFloating = true;
  };
  // The program's floating panel at the left of a laptop's screen, the window centred.
  const QRect screen(0, 0, 1280, 800), centred(320, 0, 640, 800), left(20, 148, 240, 352);
  const QSize measured(531, 396);
  const Case cases[] = {
      {"room on the right", QRect(200, 100, 640, 700), QRect(300, 400, 260, 60), wide, QPoint(848, 100)},
      {"room only on the left", QRect(1200, 100, 640, 700), QRect(1300, 400, 260, 60), wide, QPoint(672, 100)},
      {"more room on the left", QRect(700, 100, 640, 600), QRect(800, 400, 260, 60), QRect(0, 0, 1600, 900),
       QPoint(172, 100)},
      {"low window: the panel stays on the screen", QRect(200, 700, 640, 300), QRect(300, 800, 260, 60), wide,
       QPoint(848, 1050 - 430)},
      {"no room beside: the wells' column stays in sight", QRect(320, 40, 640, 740), QRect(340, 300, 260, 200),
       laptop, QPoint(-1, -1)},
      {"no room beside, wells at the right", QRect(320, 40, 640, 740), QRect(700, 300, 260, 200), laptop,
       QPoint(-1, -1)},
      {"a work area smaller than the panel", QRect(0, 24, 300, 200), QRect(10, 40, 40, 24), QRect(0, 24, 400, 300),
       QPoint(0, 24)},
      {"the top well: below it, clear of the floating panel", centred, QRect(660, 329, 265, 58), screen,
       QPoint(749, 395), {left}, measured},
      {"a lower well: beside the window at its top", centred, QRect(660, 455, 265, 58), screen, QPoint(749, 0),
       {left}, measured},
      {"floating panels on both sides: below the window", centred, QRect(660, 329, 265, 58), screen, QPoint(320, 404),
       {left, QRect(1000, 500, 240, 300)}, measured},
      {"no room clear of the floating panel: the well still shows", QRect(320, 40, 640, 740),
       QRect(340, 300, 260, 200), laptop, QPoint(-1, -1), {QRect(0, 24, 1280, 776)}, QSize(520, 430), false},
      {"a pixel short below the top well: over the floating panel's foot", centred, QRect(661, 352, 280, 53), screen,
       QPoint(0, 404), {left}, measured, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect place = ColorPanel::placeBeside(c.size, c.window, c.keepClear, c.visible, c.floating);
    EXPECT_EQ(place.size(), c.size);
    if (c.expected != QPoint(-1, -1)) {
      EXPECT_EQ(place.topLeft(), c.expected);
    }
    if (c.size.width() <= c.visible.width() && c.size.height() <= c.visible.height()) {
      EXPECT_TRUE(c.visible.contains(place)) << "off the work area";
      EXPECT_FALSE(place.intersects(c.keepClear)) << "over the well";
    }
    if (!c.roomClearOfFloating) continue;
    for (const QRect& f : c.floating) EXPECT_FALSE(place.intersects(f)) << "over a floating panel";
  }
}

// A well with the keyboard, active or not, in either appearance: the focus ring runs along its
// outer edge and stands out 3:1 from the window, the window's own colour shows between the ring
// and the well (the active well's ring is the same blue: drawn over it, the focus ring vanished),
// and the well's own edge or ring follows inside. Without the keyboard the well fills its frame.
TEST(ColorPanelTest, AWellWithTheKeyboardShowsItsFocusRingApartFromItsActiveRing) {
  FakeScreens::install(FakeScreens::standardPair());
  Window window(Rect{100, 100, 120, 60}, WindowStyle::titled);
  auto well = std::make_shared<ColorWell>(Rect{20, 18, 32, 24});
  auto other = std::make_shared<ColorWell>(Rect{70, 18, 32, 24});
  well->setColor(Color::sRGB(0.95, 0.95, 0.95));  // close to the light window: only the rings tell
  window.contentView()->addSubview(well);
  window.contentView()->addSubview(other);
  window.makeKeyAndOrderFront();
  QApplication::setActiveWindow(window.qtWindow());

  // Along the middle row of the well, from its left edge (pixels, one per point).
  const auto row = [&] {
    const QImage image = window.grabImage();
    const int y = int(image.height() - 18 - 12);  // the well's middle (the window's y runs up)
    std::vector<QColor> pixels;
    for (int x = 20; x < 20 + 10; ++x) pixels.push_back(image.pixelColor(x, y));
    return std::make_pair(image, pixels);
  };
  for (const bool dark : {false, true}) {
    for (const bool active : {true, false}) {
      SCOPED_TRACE(std::string(dark ? "dark" : "light") + (active ? ", active" : ", inactive"));
      test::ScopedAppearance appearance(dark);
      if (active) well->activate();
      else well->deactivate();
      well->widget()->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(well->widget()->hasFocus());
      const auto [image, pixels] = row();
      test::writeScreenshot(window.grabImage(4), std::string("colour-well-focused-") + (dark ? "dark" : "light") +
                                                     (active ? "-active" : "-inactive"));
      const QColor window = image.pixelColor(10, image.height() - 30);
      const QColor ring = Color::keyboardFocusIndicatorColor().toQColor();
      for (int x : {0, 1}) {
        EXPECT_GE(test::contrastRatio(pixels[x], window), 3.0) << "the focus ring at " << x;
        EXPECT_LT(test::contrastRatio(pixels[x], ring), 1.2) << "the focus ring at " << x;
      }
      for (int x : {2, 3}) EXPECT_LT(test::contrastRatio(pixels[x], window), 1.1) << "no gap at " << x;
      // The well itself: the active ring's blue, or its edge.
      EXPECT_GE(test::contrastRatio(pixels[4], window), active ? 3.0 : 1.5) << "the well inside the ring";

      other->widget()->setFocus(Qt::TabFocusReason);
      if (!active) continue;
      const auto unfocused = row().second;
      for (int x : {0, 1, 2})
        EXPECT_GE(test::contrastRatio(unfocused[x], window), 3.0) << "the unfocused well's ring at " << x;
    }
  }
  well->deactivate();
  ColorPanel::shared().orderOut();
  FakeScreens::uninstall();
}

}  // namespace
}  // namespace nw::platform
