#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "platform/NotificationCenter.h"
#include "platform/ui/QtBridge.h"

namespace nw::platform {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeScreens::install(FakeScreens::standardPair()); }
  void TearDown() override { FakeScreens::uninstall(); }
};

TEST_F(ScreenTest, FakePairHasFramesVisibleFramesNumbersAndNames) {
  auto list = Screen::screens();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->frame(), Rect(0, 0, 1440, 900));
  // 25 pt menu bar on top, 70 pt dock at the bottom.
  EXPECT_EQ(list[0]->visibleFrame(), Rect(0, 70, 1440, 805));
  EXPECT_EQ(list[1]->frame(), Rect(1440, 0, 1920, 1080));
  EXPECT_EQ(list[0]->displayNumber(), 1u);
  EXPECT_EQ(list[1]->displayNumber(), 2u);
  EXPECT_EQ(std::get<std::int64_t>(list[1]->deviceDescription().at("NSScreenNumber")), 2);
  EXPECT_EQ(list[1]->localizedName(), "External Display");
  EXPECT_EQ(Screen::mainScreen(), list[0]);
  EXPECT_EQ(Screen::mainDisplayNumber(), 1u);
}

// The desktop a tablet is placed on knows how each picture is turned, and a turn alone (upside
// down: the same frame) makes another desktop.
TEST_F(ScreenTest, TheDesktopLayoutCarriesEachScreensTurn) {
  const DesktopLayout upright = Screen::desktopLayout();
  auto screens = FakeScreens::standardPair();
  screens[1].rotation = 180;
  FakeScreens::install(screens);
  const DesktopLayout turned = Screen::desktopLayout();
  ASSERT_EQ(turned.screens().size(), 2u);
  EXPECT_EQ(turned.screens()[0].rotation, 0);
  EXPECT_EQ(turned.screens()[1].rotation, 180);
  EXPECT_FALSE(turned == upright);
}

TEST_F(ScreenTest, DisplayBoundsAreInGlobalDisplayCoordinates) {
  // The primary is 900 high: the second screen (y 0..1080 going up) starts 180 above its top.
  EXPECT_EQ(Screen::displayBounds(1), Rect(0, 0, 1440, 900));
  EXPECT_EQ(Screen::displayBounds(2), Rect(1440, -180, 1920, 1080));
  EXPECT_EQ(Screen::displayBounds(99), Rect::zero());
}

TEST_F(ScreenTest, APointOnTheSecondScreenConvertsBothWays) {
  Point onSecond{2000, 100};  // screen coordinates, y up
  Point display = Screen::displayPointFromScreen(onSecond);
  EXPECT_EQ(display, Point(2000, 800));
  EXPECT_EQ(Screen::screenPointFromDisplay(display), onSecond);
  // Qt's global coordinates coincide with display coordinates for fake screens.
  QPointF qt = qtbridge::qtGlobalFromScreen(onSecond);
  EXPECT_EQ(qt, QPointF(2000, 800));
  EXPECT_EQ(qtbridge::screenFromQtGlobal(qt), onSecond);
  Rect r{1500, 1000, 100, 50};
  EXPECT_EQ(Screen::displayRectFromScreen(r), Rect(1500, -150, 100, 50));
  EXPECT_EQ(Screen::screenRectFromDisplay(Screen::displayRectFromScreen(r)), r);
  EXPECT_EQ(qtbridge::screenFromQtGlobal(qtbridge::qtGlobalFromScreen(r)), r);
}

TEST_F(ScreenTest, ChangesNotifyObserversAndKeepScreenObjects) {
  auto second = Screen::screens()[1];
  int calls = 0, posted = 0;
  int token = Screen::addParametersObserver([&] { ++calls; });
  auto observer = NotificationCenter::shared().addObserver(kScreenParametersDidChangeNotification, {}, nullptr,
                                                           [&](const Notification&) { ++posted; });
  auto moved = FakeScreens::standardPair();
  moved[1].frame = Rect(-1920, 0, 1920, 1080);
  FakeScreens::install(moved);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(posted, 1);
  // A holder of the screen sees its new frame.
  EXPECT_EQ(second->frame(), Rect(-1920, 0, 1920, 1080));
  Screen::removeParametersObserver(token);
  FakeScreens::install(FakeScreens::standardPair());
  EXPECT_EQ(calls, 1);
}

// Frames are kept between changes (the pen's road asks for them many times a sample): a screen
// that stays through a change is moved, resized or taken off the desktop in place, and every
// question after the change gets its new frame, the first and the later ones alike.
TEST_F(ScreenTest, AScreenKeptThroughChangesNeverAnswersAFrameFromBeforeOne) {
  auto second = Screen::screens()[1];
  ASSERT_EQ(second->frame(), Rect(1440, 0, 1920, 1080));
  const Rect frames[] = {Rect(-1920, 0, 1920, 1080), Rect(1440, 0, 2560, 1440), Rect(0, 900, 1440, 900),
                         Rect(1440, 0, 1920, 1080)};
  for (const Rect& frame : frames) {
    SCOPED_TRACE(testing::Message() << "frame " << frame.minX() << "," << frame.minY() << " " << frame.width() << "x"
                                    << frame.height());
    auto screens = FakeScreens::standardPair();
    screens[1].frame = frame;
    FakeScreens::install(screens);
    ASSERT_EQ(Screen::screens()[1], second) << "the screen object did not stay";
    for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(second->frame(), frame);
    EXPECT_EQ(Screen::screenWithMostOf(frame), second);
    EXPECT_EQ(Screen::displayBounds(2), Screen::displayRectFromScreen(frame));
  }
}

TEST_F(ScreenTest, ScreenWithoutNumberHasNoDisplayNumber) {
  auto screens = FakeScreens::standardPair();
  screens[1].displayNumber.reset();
  FakeScreens::install(screens);
  EXPECT_FALSE(Screen::screens()[1]->displayNumber().has_value());
  EXPECT_EQ(Screen::screens()[1]->deviceDescription().count("NSScreenNumber"), 0u);
}

TEST(RealScreens, OffscreenPlatformGivesAPrimaryScreenWithANumber) {
  auto list = Screen::screens();
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(list[0]->displayNumber().has_value());
  EXPECT_EQ(list[0]->frame().origin, Point(0, 0));
  EXPECT_GT(Screen::primaryHeight(), 0);
}

// Qt tells of one change of the screens in several signals (a monitor added comes as a screen
// added, the old one removed, the primary changed, geometries and work areas): the observers hear
// of it once, for the screens as they stand on a later turn of the main loop.
TEST(RealScreens, ABurstOfQtsScreenSignalsReachesEachObserverOnceOnALaterTurn) {
  ASSERT_FALSE(Screen::screens().empty());
  int calls = 0, posted = 0;
  const int token = Screen::addParametersObserver([&] { ++calls; });
  auto observer = NotificationCenter::shared().addObserver(kScreenParametersDidChangeNotification, {}, nullptr,
                                                           [&](const Notification&) { ++posted; });
  QScreen* primary = QGuiApplication::primaryScreen();
  ASSERT_NE(primary, nullptr);
  Q_EMIT qGuiApp->primaryScreenChanged(primary);
  Q_EMIT primary->geometryChanged(primary->geometry());
  Q_EMIT primary->availableGeometryChanged(primary->availableGeometry());
  Q_EMIT primary->orientationChanged(primary->orientation());
  EXPECT_EQ(calls, 0) << "an observer heard of a signal at once";
  EXPECT_EQ(posted, 0);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(posted, 1);
  // The list read then is Qt's.
  EXPECT_EQ(Screen::screenList().front()->qtScreen(), primary);
  // A later signal is a change of its own.
  Q_EMIT primary->geometryChanged(primary->geometry());
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 2);
  Screen::removeParametersObserver(token);
}

}  // namespace
}  // namespace nw::platform
