// Who has the keyboard: key status follows the window system's activation without asking for it
// again, the program's key window resigns when another application takes the keyboard, a
// non-activating panel takes the keyboard while one of its text fields is edited and gives it back
// after (through the window manager, else as the input focus), and the platform's close command
// closes a closable key window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QVBoxLayout>

#include "platform/KeyCodes.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowActivation.h"

namespace nw::platform {
namespace {

struct KeyLog : WindowDelegate {
  int becameKey = 0;
  int resignedKey = 0;
  int closed = 0;
  void windowDidBecomeKey(Window&) override { ++becameKey; }
  void windowDidResignKey(Window&) override { ++resignedKey; }
  void windowWillClose(Window&) override { ++closed; }
};

void turnEventLoop(int turns = 5) {
  // Bounded: a window system that keeps answering must not hang the test.
  for (int i = 0; i < turns; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void pressKey(QWidget* to, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(to, &release);
}

// What a click gives a control that takes the focus by clicks.
void clickFocus(QWidget* widget) {
  if (widget->focusPolicy() & Qt::ClickFocus) widget->setFocus(Qt::MouseFocusReason);
}

// A view carrying Qt controls, as the panels host their content.
class HostView final : public View {
 public:
  explicit HostView(QWidget* content) : View(Rect{0, 0, 200, 100}) { hostQtWidget(content); }
};

class KeyboardFocusTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeScreens::install(FakeScreens::standardPair()); }
  void TearDown() override {
    turnEventLoop();
    FakeScreens::uninstall();
  }
};

TEST_F(KeyboardFocusTest, ActivationByTheWindowSystemIsFollowedNotAskedForAgain) {
  // Two windows asked for the keyboard in turn: the window system answers both requests, one
  // after the other. Echoing each answer with a new request kept the two windows taking the
  // keyboard from each other for ever, hundreds of times a second.
  KeyLog logA, logB;
  Window a(Rect{0, 0, 100, 100}, WindowStyle::titled);
  Window b(Rect{200, 0, 100, 100}, WindowStyle::titled);
  a.setDelegate(&logA);
  b.setDelegate(&logB);
  a.orderFront();
  b.orderFront();
  a.makeKeyWindow();
  b.makeKeyWindow();
  turnEventLoop(10);
  logA = {};
  logB = {};
  turnEventLoop(40);
  EXPECT_EQ(logA.becameKey + logB.becameKey, 0) << "key status still changes hands at rest";
  ASSERT_NE(Window::keyWindow(), nullptr);
  EXPECT_EQ(QApplication::activeWindow(), Window::keyWindow()->qtWindow());
}

TEST_F(KeyboardFocusTest, TheKeyWindowResignsWhenAnotherApplicationTakesTheKeyboard) {
  KeyLog log;
  Window w(Rect{0, 0, 100, 100}, WindowStyle::titled);
  w.setDelegate(&log);
  w.makeKeyAndOrderFront();
  turnEventLoop();
  ASSERT_TRUE(w.isKeyWindow());
  QApplication::setActiveWindow(nullptr);  // the window system gave the keyboard elsewhere
  EXPECT_FALSE(w.isKeyWindow());
  EXPECT_EQ(log.resignedKey, 1);
}

TEST_F(KeyboardFocusTest, ANonActivatingPanelTakesTheKeyboardOnlyWhileAFieldIsEdited) {
  KeyLog frontLog, panelLog;
  Window front(Rect{0, 0, 100, 100}, WindowStyle::titled);
  front.setDelegate(&frontLog);
  front.makeKeyAndOrderFront();

  Panel panel(Rect{300, 300, 200, 100}, WindowStyle::nonactivatingPanel | WindowStyle::titled);
  panel.setBecomesKeyOnlyIfNeeded(true);
  panel.setDelegate(&panelLog);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  auto* button = new QPushButton("Go");
  auto* readOnly = new QLineEdit("label");
  readOnly->setReadOnly(true);
  auto* field = new QLineEdit;
  layout->addWidget(button);
  layout->addWidget(readOnly);
  layout->addWidget(field);
  panel.setContentView(std::make_shared<HostView>(content));
  panel.orderFront();
  front.makeKeyWindow();  // the offscreen platform activates every window it shows
  turnEventLoop();
  ASSERT_EQ(QApplication::activeWindow(), front.qtWindow());
  frontLog = {};
  panelLog = {};

  // Buttons and read-only text leave the keyboard where it is.
  button->setFocusPolicy(Qt::NoFocus);
  clickFocus(button);
  clickFocus(readOnly);
  turnEventLoop();
  EXPECT_EQ(Window::keyWindow(), &front);
  EXPECT_EQ(QApplication::activeWindow(), front.qtWindow());

  // A click into the field: the panel becomes key and the window system is asked for the keys.
  clickFocus(field);
  turnEventLoop();
  EXPECT_EQ(Window::keyWindow(), &panel);
  EXPECT_EQ(panelLog.becameKey, 1);
  EXPECT_EQ(frontLog.resignedKey, 1);
  EXPECT_EQ(QApplication::activeWindow(), panel.qtWindow());
  for (QChar c : QString("Inks")) pressKey(QApplication::focusWidget(), Qt::Key(c.toUpper().unicode()), c);
  EXPECT_EQ(field->text(), "Inks");
}

// The window system as the keyboard service sees it: who has the keyboard, and what it was asked.
struct FakeDisplay final : WindowActivation::Backend {
  WindowActivation::WindowId active = 0x2a00007, focus = 0x2a00007;
  bool windowManager = true, viewable = true;
  std::vector<WindowActivation::WindowId> activationRequests, focusSet;
  std::optional<WindowActivation::WindowId> lastForeignActiveWindow() override { return active; }
  bool windowManagerActivates() override { return windowManager; }
  bool isViewable(WindowActivation::WindowId) override { return viewable; }
  bool belongsToThisProgram(WindowActivation::WindowId) override { return false; }
  void requestActivation(WindowActivation::WindowId w) override { activationRequests.push_back(w); }
  WindowActivation::WindowId activeWindow() override { return active; }
  WindowActivation::WindowId inputFocus() override { return focus; }
  void setInputFocus(WindowActivation::WindowId w) override { focusSet.push_back(w); }
};

// Another application's window in front, with the keyboard, and a non-activating panel beside it
// holding a button (which has the focus when the panel shows) and a text field.
struct FrontAndPanel {
  Window front{Rect{0, 0, 100, 100}, WindowStyle::titled};
  Panel panel{Rect{300, 300, 200, 100}, WindowStyle::nonactivatingPanel | WindowStyle::titled};
  QPushButton* button = new QPushButton("Go");
  QLineEdit* field = new QLineEdit;

  FrontAndPanel() {
    front.makeKeyAndOrderFront();
    panel.setBecomesKeyOnlyIfNeeded(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(button);
    layout->addWidget(field);
    panel.setContentView(std::make_shared<HostView>(content));
    panel.orderFront();
    front.makeKeyWindow();
    turnEventLoop();
  }
};

TEST_F(KeyboardFocusTest, EditingEndedGivesTheKeyboardBackToTheWindowThatHadIt) {
  struct Case {
    const char* name;
    bool windowManager, viewable;
    std::vector<WindowActivation::WindowId> requested, focused;
  };
  const Case cases[] = {
      {"through the window manager", true, true, {0x2a00007}, {}},
      {"without one, as the input focus", false, true, {}, {0x2a00007}},
      {"not to a window that has gone", true, false, {}, {}},
  };
  for (const Case& c : cases) {
    auto owned = std::make_unique<FakeDisplay>();
    FakeDisplay& display = *owned;
    display.windowManager = c.windowManager;
    display.active = c.windowManager ? 0x2a00007 : 0;  // no manager, no active window: the input focus counts
    display.viewable = c.viewable;
    WindowActivation::shared().setBackend(std::move(owned));

    FrontAndPanel scene;
    ASSERT_EQ(QApplication::activeWindow(), scene.front.qtWindow()) << c.name;

    clickFocus(scene.field);
    turnEventLoop();
    ASSERT_EQ(Window::keyWindow(), &scene.panel) << c.name;
    clickFocus(scene.button);  // editing ends
    turnEventLoop();
    EXPECT_EQ(display.activationRequests, c.requested) << c.name;
    EXPECT_EQ(display.focusSet, c.focused) << c.name;
    WindowActivation::shared().setBackend(nullptr);
  }
}

// The window manager acts on a request when it gets to it: a field edited again right after the
// keyboard was asked back (before the window manager gave it) finds the panel still holding it,
// and once that editing ends, the keyboard goes back to the same window again.
TEST_F(KeyboardFocusTest, AFieldEditedAgainBeforeTheKeyboardWentBackGivesItBackOnceMore) {
  auto owned = std::make_unique<FakeDisplay>();
  FakeDisplay& display = *owned;
  WindowActivation::shared().setBackend(std::move(owned));

  FrontAndPanel scene;
  ASSERT_EQ(QApplication::activeWindow(), scene.front.qtWindow());

  clickFocus(scene.field);
  turnEventLoop();
  ASSERT_EQ(Window::keyWindow(), &scene.panel);
  // The window manager has given the panel the keyboard, and does not act on the return yet.
  display.active = display.focus = WindowActivation::WindowId(scene.panel.qtWindow()->winId());
  clickFocus(scene.button);
  turnEventLoop();
  EXPECT_EQ(display.activationRequests, (std::vector<WindowActivation::WindowId>{0x2a00007}));
  clickFocus(scene.field);
  turnEventLoop();
  clickFocus(scene.button);
  turnEventLoop();
  EXPECT_EQ(display.activationRequests, (std::vector<WindowActivation::WindowId>{0x2a00007, 0x2a00007}))
      << "the second editing kept the keyboard";
  WindowActivation::shared().setBackend(nullptr);
}

// A click on the panel that ends a field's editing (its press takes the focus from the field) keeps
// the keyboard with the panel until the click is over: a field that the click begins to edit (a
// new folder's name) finds it still there, and nothing was asked of the window manager. A click
// that begins no editing gives it back at its release.
TEST_F(KeyboardFocusTest, AClickThatEndsAnEditingGivesTheKeyboardBackOnlyOnceItIsOver) {
  auto owned = std::make_unique<FakeDisplay>();
  FakeDisplay& display = *owned;
  WindowActivation::shared().setBackend(std::move(owned));
  FrontAndPanel scene;
  QWindow* native = scene.panel.qtWindow()->windowHandle();
  ASSERT_NE(native, nullptr);
  const auto leftButton = [&](QEvent::Type type) {
    const QPointF at(5, 5);
    QMouseEvent e(type, at, at, native->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(native, &e);
  };
  const std::vector<WindowActivation::WindowId> givenBack{0x2a00007};

  for (const bool opensAField : {true, false}) {
    SCOPED_TRACE(opensAField ? "the click opens a field" : "the click opens none");
    display.activationRequests.clear();
    clickFocus(scene.field);
    turnEventLoop();
    ASSERT_EQ(Window::keyWindow(), &scene.panel);
    display.active = display.focus = WindowActivation::WindowId(scene.panel.qtWindow()->winId());

    leftButton(QEvent::MouseButtonPress);
    scene.field->clearFocus();  // the press ended the editing
    turnEventLoop();
    EXPECT_TRUE(display.activationRequests.empty()) << "the keyboard went back at the press";
    if (opensAField) scene.field->setFocus(Qt::OtherFocusReason);  // what the release does
    leftButton(QEvent::MouseButtonRelease);
    turnEventLoop();
    if (opensAField) {
      EXPECT_TRUE(display.activationRequests.empty()) << "the keyboard went back between the two editings";
      for (QChar c : QString("Inks")) pressKey(QApplication::focusWidget(), Qt::Key(c.toUpper().unicode()), c);
      EXPECT_EQ(scene.field->text(), "Inks");
      scene.field->clearFocus();  // Return: the name is committed, and no press is under way
      turnEventLoop();
    }
    EXPECT_EQ(display.activationRequests, givenBack);
    display.active = display.focus = 0x2a00007;
    scene.front.makeKeyWindow();
    turnEventLoop();
  }
  WindowActivation::shared().setBackend(nullptr);
}

// Tab from a field of the panel on to another control (a slider reached by Tab): the user walks the
// panel by the keyboard, which stays with the panel; a click on a button afterwards gives it back.
TEST_F(KeyboardFocusTest, TabFromAPanelFieldToAnotherControlKeepsTheKeyboardInThePanel) {
  auto owned = std::make_unique<FakeDisplay>();
  FakeDisplay& display = *owned;
  WindowActivation::shared().setBackend(std::move(owned));
  FrontAndPanel scene;
  auto* stop = new QWidget;  // a control that Tab reaches and a click does not
  stop->setFocusPolicy(Qt::TabFocus);
  scene.field->parentWidget()->layout()->addWidget(stop);
  turnEventLoop();

  clickFocus(scene.field);
  turnEventLoop();
  ASSERT_EQ(Window::keyWindow(), &scene.panel);
  pressKey(scene.field, Qt::Key_Tab, "\t");
  turnEventLoop();
  EXPECT_TRUE(stop->hasFocus()) << "Tab did not go on from the field";
  EXPECT_EQ(Window::keyWindow(), &scene.panel);
  EXPECT_TRUE(display.activationRequests.empty()) << "the keyboard went back at the Tab";

  clickFocus(scene.button);
  turnEventLoop();
  EXPECT_EQ(display.activationRequests, (std::vector<WindowActivation::WindowId>{0x2a00007}));
  WindowActivation::shared().setBackend(nullptr);
}

// Tab and Shift+Tab walk every control of a window, the self-drawn ones among the toolkit's: a
// segmented control, a slider, a colour well and a button, in their order, and round again.
TEST_F(KeyboardFocusTest, TabWalksEveryControlOfAWindowAndBack) {
  Window window(Rect{100, 100, 300, 200}, WindowStyle::titled);
  auto segments = SegmentedControl::make({"A", "B"}, {});
  segments->setFrame({10, 160, 120, 24});
  auto slider = std::make_shared<Slider>(Rect{10, 120, 120, 20});
  auto well = std::make_shared<ColorWell>(Rect{10, 80, 32, 24});
  auto button = Button::make("Go", {}, Rect{10, 40, 80, 24});
  for (const auto& v : std::vector<std::shared_ptr<View>>{segments, slider, well, button})
    window.contentView()->addSubview(v);
  window.makeKeyAndOrderFront();
  QApplication::setActiveWindow(window.qtWindow());
  turnEventLoop();

  const std::vector<View*> order{segments.get(), slider.get(), well.get(), button.get()};
  const auto focused = [&]() -> View* {
    for (View* v : order)
      if (v->widget()->hasFocus() || (v->hostedQtWidget() && v->hostedQtWidget()->hasFocus())) return v;
    return nullptr;
  };
  const auto tab = [&](bool forward) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window.qtWindow();
    pressKey(to, forward ? Qt::Key_Tab : Qt::Key_Backtab, "\t", forward ? Qt::NoModifier : Qt::ShiftModifier);
    turnEventLoop(2);
  };
  for (std::size_t i = 0; i < order.size() + 1; ++i) {
    tab(true);
    EXPECT_EQ(focused(), order[i % order.size()]) << "Tab " << i + 1;
  }
  // Round again from the first one: Shift+Tab goes to the last, then back up the order.
  for (std::size_t i = order.size(); i > 0; --i) {
    tab(false);
    EXPECT_EQ(focused(), order[i - 1]) << "Shift+Tab back to " << i - 1;
  }
  // The control reached by Tab takes the keys.
  tab(true);
  ASSERT_EQ(focused(), slider.get());
  EXPECT_EQ(window.firstResponder(), slider.get());
  pressKey(slider->widget(), Qt::Key_End, "");
  EXPECT_EQ(slider->doubleValue(), 1.0);
}

TEST_F(KeyboardFocusTest, TheCloseCommandClosesAClosableKeyWindowOnly) {
  KeyLog closableLog, plainLog;
  Window closable(Rect{0, 0, 200, 100}, WindowStyle::titled | WindowStyle::closable);
  Window plain(Rect{300, 0, 200, 100}, WindowStyle::titled);
  closable.setDelegate(&closableLog);
  plain.setDelegate(&plainLog);
  auto* field = new QLineEdit;
  closable.setContentView(std::make_shared<HostView>(field));

  // Also while one of its fields has the keyboard.
  closable.makeKeyAndOrderFront();
  turnEventLoop();
  field->setFocus();
  pressKey(field, Qt::Key_W, QString(QChar(0x17)), Qt::ControlModifier);
  EXPECT_FALSE(closable.isVisible());
  EXPECT_EQ(closableLog.closed, 1);

  // A window without a close button stays.
  plain.makeKeyAndOrderFront();
  turnEventLoop();
  pressKey(plain.qtWindow(), Qt::Key_W, QString(QChar(0x17)), Qt::ControlModifier);
  EXPECT_TRUE(plain.isVisible());
  EXPECT_EQ(plainLog.closed, 0);
}

// The control holding the keyboard goes away with its page (a tab switched under it) while Qt's
// focus had gone on to the tab row: Tab and Shift+Tab pressed there walk on from the tab row
// (they reached the content view, which moved nothing).
TEST_F(KeyboardFocusTest, TabWalksOnFromTheFocusedControlAfterTheFirstResponderWentWithItsPage) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
    Window window(Rect{100, 100, 300, 200}, WindowStyle::titled);
    auto tabRow = SegmentedControl::make({"One", "Two"}, {});
    tabRow->setFrame({10, 160, 240, 24});
    auto page = std::make_shared<View>(Rect{0, 0, 300, 150});
    auto onPage = SegmentedControl::make({"A", "B"}, {});
    onPage->setFrame({10, 100, 240, 24});
    page->addSubview(onPage);
    auto below = SegmentedControl::make({"C", "D"}, {});
    below->setFrame({10, 10, 240, 24});
    window.contentView()->addSubview(tabRow);
    window.contentView()->addSubview(page);
    window.contentView()->addSubview(below);
    window.makeKeyAndOrderFront();
    QApplication::setActiveWindow(window.qtWindow());
    onPage->widget()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.firstResponder(), onPage.get());
    tabRow->widget()->setFocus(Qt::OtherFocusReason);
    page->removeFromSuperview();
    ASSERT_TRUE(tabRow->widget()->hasFocus());
    ASSERT_EQ(window.firstResponder(), nullptr);

    pressKey(tabRow->widget(), forward ? Qt::Key_Tab : Qt::Key_Backtab, "\t",
             forward ? Qt::NoModifier : Qt::ShiftModifier);
    EXPECT_FALSE(tabRow->widget()->hasFocus()) << "the keyboard stayed on the tab row";
    EXPECT_TRUE(below->widget()->hasFocus());
  }
}

}  // namespace
}  // namespace nw::platform
