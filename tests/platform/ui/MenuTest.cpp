// Menus: items, headers, separators and checks; choosing through the test responder; a real
// menu opened and closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "platform/ui/Color.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/NamesSetApart.h"

namespace nw::platform {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A chooser as the panel builds it: a header, a separator, items with one checked.
    menu.setAutoenablesItems(false);
    menu.addHeader("Slot 1");
    menu.addSeparator();
    for (const char* name : {"Pull", "Sketcher", "Adapter"}) {
      auto item = menu.addItem(name, [this, name](MenuItem&) { chosen.push_back(name); });
      if (std::string(name) == "Sketcher") item->setState(ControlState::on);
    }
  }
  void TearDown() override { Menu::setTestResponder({}); }
  Menu menu;
  std::vector<std::string> chosen;
};

TEST_F(MenuTest, HeadersAndSeparatorsCannotBeChosen) {
  ASSERT_EQ(menu.numberOfItems(), 5);
  EXPECT_FALSE(menu.isItemEnabled(*menu.itemAt(0)));
  EXPECT_FALSE(menu.isItemEnabled(*menu.itemAt(1)));
  EXPECT_TRUE(menu.itemAt(1)->isSeparator());
  EXPECT_EQ(menu.itemAt(3)->state(), ControlState::on);

  struct Case {
    std::optional<int> answer;
    bool result;
    std::vector<std::string> chosen;
  };
  for (const Case& c : {Case{std::nullopt, false, {}}, Case{0, false, {}}, Case{1, false, {}}, Case{4, true, {"Adapter"}},
                        Case{9, false, {}}}) {
    chosen.clear();
    Menu::setTestResponder([&](const Menu&) { return c.answer; });
    EXPECT_EQ(menu.popUpAtMouse(), c.result) << (c.answer ? *c.answer : -1);
    EXPECT_EQ(chosen, c.chosen);
  }
}

TEST_F(MenuTest, AutomaticEnablingDisablesItemsWithoutAction) {
  Menu plain;
  auto idle = plain.addItem("Idle", {});
  auto busy = plain.addItem("Busy", [](MenuItem&) {});
  EXPECT_FALSE(plain.isItemEnabled(*idle));
  EXPECT_TRUE(plain.isItemEnabled(*busy));
  plain.setAutoenablesItems(false);
  EXPECT_TRUE(plain.isItemEnabled(*idle));
}

TEST_F(MenuTest, OpenAndCloseCallbacksFrameAChoice) {
  std::vector<std::string> log;
  menu.setOnOpen([&](Menu&) { log.push_back("open"); });
  menu.setOnClose([&](Menu&) { log.push_back("close"); });
  menu.itemAt(2)->setAction([&](MenuItem& item) { log.push_back(item.title()); });
  Menu::setTestResponder([](const Menu&) { return 2; });
  EXPECT_TRUE(menu.popUpAtMouse());
  EXPECT_EQ(log, (std::vector<std::string>{"open", "close", "Pull"})) << "the action runs after the menu closed";
}

TEST_F(MenuTest, ARealMenuOpensAtTheViewAndClosesWithoutAChoice) {
  FakeScreens::install(FakeScreens::standardPair());
  Window window(Rect{100, 100, 200, 100}, WindowStyle::titled);
  auto view = std::make_shared<View>(Rect{0, 0, 200, 100});
  window.contentView()->addSubview(view);
  window.orderFront();
  bool sawOpen = false;
  QTimer::singleShot(0, [&] {
    sawOpen = Menu::openMenu() == &menu && menu.isOpen();
    menu.cancelTracking();
  });
  UIEvent right = UIEvent::mouse(UIEventType::rightMouseDown, {20, 30});
  EXPECT_FALSE(Menu::popUpContextMenu(menu, right, *view));
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(menu.isOpen());
  EXPECT_EQ(Menu::openMenu(), nullptr);
  EXPECT_TRUE(chosen.empty());
  FakeScreens::uninstall();
}

TEST_F(MenuTest, ARealMenuRunsTheItemTheUserTriggers) {
  QTimer::singleShot(0, [&] {
    auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(qmenu, nullptr);
    auto actions = qmenu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[3]->isChecked());
    actions[3]->trigger();
    qmenu->close();
  });
  EXPECT_TRUE(menu.popUp(nullptr, {300, 300}, nullptr));
  EXPECT_EQ(chosen, (std::vector<std::string>{"Sketcher"}));
}

// A pop-up button's menu opens with its chosen item over the button, at least as wide as the
// button; with no item chosen, below the button. Never at the pointer, wherever it rests.
TEST_F(MenuTest, APopUpButtonsMenuOpensWithItsChosenItemOverTheButton) {
  QWidget window;
  window.setGeometry(200, 200, 400, 300);
  QWidget button(&window);
  button.setGeometry(60, 140, 220, 20);
  window.show();
  QCursor::setPos(590, 590);
  const QRect onScreen(button.mapToGlobal(QPoint(0, 0)), button.size());
  for (const bool withChoice : {true, false}) {
    menu.itemAt(3)->setState(withChoice ? ControlState::on : ControlState::off);
    QRect shown, item;
    QTimer::singleShot(0, [&] {
      auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(qmenu, nullptr);
      shown = qmenu->geometry();
      item = qmenu->actionGeometry(qmenu->actions()[3]).translated(shown.topLeft());
      qmenu->close();
    });
    menu.popUpOver(button);
    SCOPED_TRACE(withChoice ? "chosen item" : "none chosen");
    EXPECT_NEAR(shown.left(), onScreen.left(), 4);
    EXPECT_GE(shown.width(), onScreen.width());
    if (withChoice) EXPECT_NEAR(item.top(), onScreen.top(), 6);
    else EXPECT_NEAR(shown.top(), onScreen.bottom() + 1, 4);
  }
}

// A pop-up button's menu stays on the screen: one that does not fit below its button near the
// screen's bottom opens higher, one whose chosen item would put it above the screen's top opens
// lower, and one taller than the screen shows what fits and scrolls to the rest.
TEST_F(MenuTest, APopUpButtonsMenuStaysOnTheScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect available = screen->availableGeometry();
  const int rowHeight = [] {
    Menu one;
    one.addItem("Item", [](MenuItem&) {});
    return one.renderImage(1).height();
  }();
  ASSERT_GT(rowHeight, 0);
  struct Case {
    const char* name;
    int items;
    int chosen;       // -1: none
    int buttonFromTop;  // the button's top, down from the screen's available top
  };
  const int fitting = available.height() * 2 / 3 / rowHeight;
  const Case cases[] = {
      {"below the button, near the bottom", fitting, -1, available.height() - 40},
      {"chosen item over the button, near the bottom", fitting, 0, available.height() - 40},
      {"chosen last item over a button near the top", fitting, fitting - 1, 20},
      {"taller than the screen", available.height() * 2 / rowHeight, 3, available.height() / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu tall;
    for (int i = 0; i < c.items; ++i) {
      auto item = tall.addItem("Guide " + std::to_string(i), [](MenuItem&) {});
      if (i == c.chosen) item->setState(ControlState::on);
    }
    QWidget window;
    window.setGeometry(available.left() + 100, available.top() + c.buttonFromTop - 10, 300, 40);
    QWidget button(&window);
    button.setGeometry(20, 10, 200, 20);
    window.show();
    QRect shown;
    int chosenTop = 0;
    bool lastReachable = false;
    QTimer::singleShot(0, [&] {
      auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(qmenu, nullptr);
      shown = qmenu->geometry();
      if (c.chosen >= 0) chosenTop = shown.top() + qmenu->actionGeometry(qmenu->actions()[c.chosen]).top();
      // The last item is shown, or the menu scrolls to it (as the keyboard's End brings it).
      QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
      QApplication::sendEvent(qmenu, &end);
      const QRect last = qmenu->actionGeometry(qmenu->actions().back());
      lastReachable = qmenu->rect().contains(last);
      qmenu->close();
    });
    tall.popUpOver(button);
    EXPECT_TRUE(available.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                           << shown.height() << " on " << available.height();
    EXPECT_TRUE(lastReachable) << "the menu's last items cannot be reached";
    // The chosen item as near its button as the screen lets it: over it, or the menu moved only
    // until it fits.
    if (c.chosen >= 0) {
      const int buttonTop = window.geometry().top() + 10;
      EXPECT_TRUE(std::abs(chosenTop - buttonTop) <= 6 || shown.bottom() >= available.bottom() - 4 ||
                  shown.top() <= available.top() + 4)
          << "chosen item at " << chosenTop << ", its button at " << buttonTop;
    }
  }
}

// Titles are shown as written: an "&" in a title is a character, not the mark of a keyboard
// mnemonic that Qt would underline the next letter for (and take Alt+letter).
TEST_F(MenuTest, AnAmpersandInATitleIsShownAndMakesNoMnemonic) {
  Menu guides;
  guides.addHeader("Diagonals & Armatures");
  guides.addItem("Spirals & Circles", [](MenuItem&) {});
  auto sub = std::make_shared<Menu>();
  sub->addItem("Thirds & Fifths", [](MenuItem&) {});
  guides.addItem("More & More", nullptr)->setSubmenu(sub);
  std::vector<QString> titles;
  QTimer::singleShot(0, [&] {
    auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(qmenu, nullptr);
    for (QAction* a : qmenu->actions()) {
      EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty()) << a->text().toStdString();
      titles.push_back(a->text().replace(QLatin1String("&&"), QLatin1String("&")));
    }
    if (auto* child = qmenu->actions().back()->menu()) {
      for (QAction* a : child->actions()) {
        EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty()) << a->text().toStdString();
      }
    }
    qmenu->close();
  });
  guides.popUp(nullptr, {300, 300}, nullptr);
  EXPECT_EQ(titles, (std::vector<QString>{"Diagonals & Armatures", "Spirals & Circles", "More & More"}));
}

// A title with a tab or a line feed (an application's name from its desktop entry) stays one
// row of one column: a tab would open Qt's shortcut column, a line feed a second line.
TEST_F(MenuTest, ATitleWithATabOrALineFeedStaysOneRow) {
  Menu menu;
  menu.addItem("Krita\tCtrl+Q", [](MenuItem&) {});
  menu.addItem("Sketch\nDelete all", [](MenuItem&) {});
  std::vector<QString> titles;
  QTimer::singleShot(0, [&] {
    auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(qmenu, nullptr);
    for (QAction* a : qmenu->actions()) titles.push_back(a->text());
    qmenu->close();
  });
  menu.popUp(nullptr, {300, 300}, nullptr);
  EXPECT_EQ(titles, (std::vector<QString>{"Krita Ctrl+Q", "Sketch Delete all"}));
}

// An item whose title is a name (an application's) shows it set apart: an override in the name
// turns its own letters only. Commands show as they are, and every title stays as given.
TEST_F(MenuTest, ANameAmongTheItemsIsSetApartAndItsTitleStaysAsGiven) {
  Menu apps;
  apps.addItem("Choose from Applications folder...", [](MenuItem&) {});
  const std::string name = "Paint \u202Eabc & co";
  auto named = apps.addItem(name, [](MenuItem&) {});
  named->setTitleIsName(true);
  apps.addItem("Sketch", [](MenuItem&) {})->setTitleIsName(true);
  std::vector<QString> shown;
  QTimer::singleShot(0, [&] {
    auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(qmenu, nullptr);
    for (QAction* a : qmenu->actions()) shown.push_back(a->text().replace(QLatin1String("&&"), QLatin1String("&")));
    qmenu->close();
  });
  apps.popUp(nullptr, {300, 300}, nullptr);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Choose from Applications folder...");
  EXPECT_TRUE(test::nameSetApart(shown[1], QString::fromStdString(name)));
  EXPECT_TRUE(test::nameSetApart(shown[2], QStringLiteral("Sketch")));
  EXPECT_EQ(named->title(), name);
  EXPECT_TRUE(QKeySequence::mnemonic(named->shownTitle()).isEmpty());
}

// A destructive item ("Delete") is drawn in red in either appearance; the other items are not.
TEST_F(MenuTest, ADestructiveItemIsDrawnInRed) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Color::setDarkAppearance(dark);
    Menu menu;
    menu.addItem("Rename", [](MenuItem&) {});
    menu.addItem("Delete", [](MenuItem&) {})->setDestructive(true);
    const QImage image = menu.renderImage().convertToFormat(QImage::Format_ARGB32);
    const auto reds = [&](int top, int bottom) {
      int n = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          n += c.red() > 150 && c.red() > c.green() + 80 && c.red() > c.blue() + 80;
        }
      return n;
    };
    const int half = image.height() / 2;
    EXPECT_EQ(reds(0, half), 0) << "the ordinary item is red";
    EXPECT_GT(reds(half, image.height()), 10) << "the destructive item is not red";
  }
  Color::setDarkAppearance(std::nullopt);
}

// A header is drawn once, in its dimmed colour: no lighter copy of it a pixel lower and to the
// right (an etched look that in the dark appearance doubled every letter). Its letters take the
// same room as those of an item with the same title.
TEST_F(MenuTest, AHeaderIsDrawnOnceInEitherAppearance) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Color::setDarkAppearance(dark);
    Menu menu;
    menu.setAutoenablesItems(false);
    menu.addHeader("Divisions");
    menu.addItem("Divisions", [](MenuItem&) {});
    const QImage image = menu.renderImage().convertToFormat(QImage::Format_ARGB32);
    // The box around what differs from the menu's background in a half of the menu, the frame's
    // edge left out.
    const QRgb background = image.pixel(image.width() / 2, image.height() / 2);
    const auto inkBox = [&](int top, int bottom) {
      QRect box;
      for (int y = top + 2; y < bottom - 2; ++y)
        for (int x = 3; x < image.width() - 3; ++x) {
          const QRgb c = image.pixel(x, y);
          const int d = std::max({std::abs(qRed(c) - qRed(background)), std::abs(qGreen(c) - qGreen(background)),
                                  std::abs(qBlue(c) - qBlue(background))});
          if (d > 24) box |= QRect(x, y, 1, 1);
        }
      return box;
    };
    const int half = image.height() / 2;
    const QRect header = inkBox(0, half), item = inkBox(half, image.height());
    ASSERT_FALSE(header.isEmpty());
    ASSERT_FALSE(item.isEmpty());
    EXPECT_EQ(header.size(), item.size()) << "header " << header.width() << "x" << header.height() << ", item "
                                          << item.width() << "x" << item.height();
  }
  Color::setDarkAppearance(std::nullopt);
}

}  // namespace
}  // namespace nw::platform
