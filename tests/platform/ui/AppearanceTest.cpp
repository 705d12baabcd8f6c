// Light and dark appearance: hosted Qt controls follow it, every window redraws when it changes,
// and colours written dark-first resolve as written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>

#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/support/DrawingView.h"
#include "support/UIActions.h"

namespace nw::platform {
namespace {

using testing::DrawingView;

// Checks that a change of appearance reaches controls already on screen, and that a two-sided
// colour picks its side by the appearance in force. The first test shows a window, switches the
// appearance in two ways and reads the palettes and the redraw count after each step; the second
// reads one colour under both appearances. A scoped appearance holds until its block ends. This
// helper counts a colour as light above 180 on QColor's lightness scale of 0 to 255, so a middle
// grey is not light.
bool isLight(const QColor& c) { return c.lightness() > 180; }

TEST(AppearanceTest, ControlsAndWindowsFollowTheAppearanceWhenItChanges) {
  FakeScreens::install(FakeScreens::standardPair());
  Window window(Rect{100, 100, 300, 120}, WindowStyle::titled);
  auto label = TextField::makeLabel("Strength", Rect{10, 80, 120, 20});
  auto button = Button::make("Apply", {}, Rect{10, 40, 100, 24});
  auto canvas = std::make_shared<DrawingView>(Rect{150, 10, 100, 100}, false);
  for (auto view : std::initializer_list<std::shared_ptr<View>>{label, button, canvas}) window.contentView()->addSubview(view);
  window.orderFront();
  // Lets the first paint happen now, so that the redraw seen below comes from the change of
  // appearance.
  QCoreApplication::processEvents();
  // Kept across the changes, so the later checks read the same live widget.
  QWidget* labelEdit = label->hostedQtWidget();
  {
    test::ScopedAppearance dark(true);
    // Text of hosted controls is light on dark: no black labels.
    EXPECT_TRUE(isLight(labelEdit->palette().color(QPalette::Text)));
    EXPECT_TRUE(isLight(button->hostedQtWidget()->palette().color(QPalette::ButtonText)));
    EXPECT_FALSE(isLight(QApplication::palette().color(QPalette::Window)));
    EXPECT_TRUE(canvas->needsDisplay());
    // Taken before events are processed: the change only marks the view, and the drawing follows
    // in the event loop.
    int before = canvas->draws;
    QCoreApplication::processEvents();
    EXPECT_GT(canvas->draws, before);
  }
  EXPECT_FALSE(isLight(labelEdit->palette().color(QPalette::Text)));

  // The workspace's own appearance change does the same.
  Workspace::shared().setAppearanceOverride(Appearance::Dark);
  // No events are processed in between, so the palette has to be up to date when the call returns.
  EXPECT_TRUE(isLight(labelEdit->palette().color(QPalette::Text)));
  Workspace::shared().setAppearanceOverride(std::nullopt);
  EXPECT_FALSE(isLight(labelEdit->palette().color(QPalette::Text)));
  FakeScreens::uninstall();
}

TEST(AppearanceTest, DarkFirstColoursResolveAsWritten) {
  // The dark side comes first, each as white and then alpha. The colour is made outside both
  // blocks, so it must resolve when its components are read.
  Color stroke = Color::darkLight(Color::gray(1, 0.18), Color::gray(0, 0.08));
  {
    test::ScopedAppearance dark(true);
    EXPECT_DOUBLE_EQ(stroke.whiteComponent(), 1.0);
    EXPECT_DOUBLE_EQ(stroke.alphaComponent(), 0.18);
  }
  {
    test::ScopedAppearance light(false);
    EXPECT_DOUBLE_EQ(stroke.whiteComponent(), 0.0);
    EXPECT_DOUBLE_EQ(stroke.alphaComponent(), 0.08);
  }
}

}  // namespace
}  // namespace nw::platform
