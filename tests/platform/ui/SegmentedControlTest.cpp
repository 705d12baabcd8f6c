// Segmented pickers: clicks choose a segment and run the action once, setting runs nothing,
// arrows move the selection, a drag off the pressed segment chooses nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "support/UIActions.h"

namespace nw::platform {
namespace {

TEST(SegmentedControlTest, ClicksAndKeysChooseASegment) {
  FakeScreens::install(FakeScreens::standardPair());
  Window window(Rect{100, 100, 300, 60}, WindowStyle::titled);
  std::vector<int> chosen;
  auto picker = SegmentedControl::make({"Light", "Dark", "System"},
                                       [&](SegmentedControl& c) { chosen.push_back(c.selectedSegment()); });
  picker->setFrame({10, 20, 240, 24});
  window.contentView()->addSubview(picker);
  window.makeKeyAndOrderFront();
  EXPECT_EQ(picker->selectedSegment(), 0);

  test::click(*picker, {200, 12});  // the third of three 78.7 pt segments
  test::click(*picker, {200, 12});  // already chosen: nothing runs
  picker->setSelectedSegment(1);    // the program's choice runs nothing
  test::drag(*picker, {20, 12}, {120, 12});  // released on another segment: nothing chosen
  EXPECT_EQ(chosen, (std::vector<int>{2}));
  EXPECT_EQ(picker->selectedSegment(), 1);

  ASSERT_TRUE(window.makeFirstResponder(picker.get()));
  window.sendEvent(UIEvent::key(UIEventType::keyDown, KeyCode::LeftArrow, ""));
  window.sendEvent(UIEvent::key(UIEventType::keyDown, KeyCode::LeftArrow, ""));  // stays at the first
  EXPECT_EQ(chosen, (std::vector<int>{2, 0}));

  picker->setEnabled(false);
  test::click(*picker, {120, 12});
  EXPECT_EQ(picker->selectedSegment(), 0);
  EXPECT_EQ(picker->segmentAt({-1, 12}), -1);
  EXPECT_GE(picker->intrinsicSize().width, 3 * measureText("System", Font::system(11)).width);
  FakeScreens::uninstall();
}

// Tab reaches a picker as it reaches the window's buttons (a click does not take the keyboard),
// the arrows then choose, and Tab goes on to the next control.
TEST(SegmentedControlTest, TabReachesAPickerWhoseArrowsChooseAndTabGoesOn) {
  FakeScreens::install(FakeScreens::standardPair());
  Window window(Rect{100, 100, 300, 100}, WindowStyle::titled);
  std::vector<int> chosen;
  auto picker = SegmentedControl::make({"Exclude", "Include"}, [&](SegmentedControl& c) { chosen.push_back(c.selectedSegment()); });
  picker->setFrame({10, 60, 240, 24});
  auto next = SegmentedControl::make({"Left", "Right"}, {});
  next->setFrame({10, 20, 240, 24});
  window.contentView()->addSubview(picker);
  window.contentView()->addSubview(next);
  window.makeKeyAndOrderFront();
  QApplication::setActiveWindow(window.qtWindow());
  EXPECT_TRUE(picker->widget()->focusPolicy() & Qt::TabFocus);
  EXPECT_FALSE(picker->widget()->focusPolicy() & Qt::ClickFocus);

  picker->widget()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(picker->widget()->hasFocus());
  auto press = [](QWidget* to, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &up);
  };
  press(picker->widget(), Qt::Key_Right);
  EXPECT_EQ(chosen, std::vector<int>{1});
  press(picker->widget(), Qt::Key_Tab);
  EXPECT_FALSE(picker->widget()->hasFocus()) << "Tab stayed on the picker";
  FakeScreens::uninstall();
}

}  // namespace
}  // namespace nw::platform
