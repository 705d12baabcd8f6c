// Windows and panels: levels, click-through, key and main rules, ordering, the delegate,
// frame animation on the manual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPalette>
#include <QWidget>
#include <QWindow>
#include <cstring>

#include "platform/ManualClock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewWidget.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

struct WindowTestDelegate : WindowDelegate {
  std::vector<std::string> log;
  bool allowClose = true;
  void windowDidBecomeKey(Window&) override { log.push_back("becameKey"); }
  void windowDidResignKey(Window&) override { log.push_back("resignedKey"); }
  bool windowShouldClose(Window&) override { return allowClose; }
  void windowWillClose(Window&) override { log.push_back("willClose"); }
  void windowDidMove(Window&) override { log.push_back("moved"); }
  void windowDidResize(Window&) override { log.push_back("resized"); }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeScreens::install(FakeScreens::standardPair()); }
  void TearDown() override { FakeScreens::uninstall(); }
};

TEST_F(WindowTest, LevelTableAndQtFlagsOfAClickThroughOverlay) {
  EXPECT_EQ(windowLevelForKey(15), WindowLevel::overlay);
  EXPECT_EQ(windowLevelForKey(WindowLevelKey::floating), 3);
  EXPECT_EQ(windowLevelForKey(WindowLevelKey::modalPanel), 8);
  EXPECT_GT(WindowLevel::overlay, WindowLevel::popUpMenu);
  EXPECT_GT(WindowLevel::maximum, WindowLevel::screenSaver);

  Window overlay(Rect{0, 0, 1440, 900}, WindowStyle::titled);
  overlay.setLevel(windowLevelForKey(15) - 2);
  overlay.setBackgroundColor(Color::clear());
  overlay.setIgnoresMouseEvents(true);
  overlay.setOpaque(false);
  overlay.setStyleMask(WindowStyle::borderless);
  overlay.setHasShadow(false);
  overlay.setCollectionBehavior(CollectionBehavior::canJoinAllSpaces);
  overlay.orderFront();
  Qt::WindowFlags f = overlay.qtWindow()->windowFlags();
  EXPECT_TRUE(f & Qt::WindowTransparentForInput);
  EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f & Qt::FramelessWindowHint);
  EXPECT_TRUE(f & Qt::NoDropShadowWindowHint);
  EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);  // kept out of the task bar
  EXPECT_TRUE(overlay.qtWindow()->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(overlay.qtWindow()->isVisible());  // flag changes keep a shown window shown
  EXPECT_EQ(overlay.level(), 100);
  EXPECT_EQ(overlay.collectionBehavior(), CollectionBehavior::canJoinAllSpaces);
  EXPECT_FALSE(overlay.canBecomeKeyWindow());  // borderless

  // Click-through: the window's views never see the mouse.
  struct Catch : View {
    using View::View;
    int downs = 0;
    void mouseDown(UIEvent&) override { ++downs; }
  };
  auto c = std::make_shared<Catch>(Rect{0, 0, 1440, 900});
  overlay.setContentView(c);
  overlay.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {10, 10}));
  EXPECT_EQ(c->downs, 0);
  overlay.setIgnoresMouseEvents(false);
  EXPECT_FALSE(overlay.qtWindow()->windowFlags() & Qt::WindowTransparentForInput);
  overlay.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {10, 10}));
  EXPECT_EQ(c->downs, 1);

  // A normal window has no stay-on-top hint.
  Window plain(Rect{0, 0, 100, 100}, WindowStyle::titled | WindowStyle::closable);
  EXPECT_FALSE(plain.qtWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
}

// A see-through window shows (and on X11 takes the pointer) only where it draws; its native
// window survives level and flag changes, so the window system keeps its place, focus and shapes.
TEST_F(WindowTest, SeeThroughWindowDrawsOnlyItsPlateAndKeepsItsNativeWindowAcrossLevels) {
  struct Plate : View {
    using View::View;
    void draw(const Rect&) override {
      GraphicsContext& ctx = *GraphicsContext::current();
      ctx.setFillColor(Color::white());
      ctx.fillRect({20, 10, 100, 30});  // from the bottom left, y up
    }
  };
  Window bar(Rect{0, 0, 200, 120}, WindowStyle::borderless);
  bar.setOpaque(false);
  bar.setBackgroundColor(Color::clear());
  bar.setContentView(std::make_shared<Plate>(Rect{0, 0, 200, 120}));
  bar.orderFront();
  EXPECT_EQ(bar.drawnRegion(), QRegion(20, 120 - 40, 100, 30));

  const WId native = bar.qtWindow()->winId();
  for (int level : {WindowLevel::normal, windowLevelForKey(WindowLevelKey::overlay), WindowLevel::floating}) {
    bar.setLevel(level);
    bar.setIgnoresMouseEvents(level == WindowLevel::normal);
    EXPECT_EQ(bar.qtWindow()->winId(), native) << "level " << level;
    EXPECT_TRUE(bar.qtWindow()->isVisible());
    EXPECT_EQ(bool(bar.qtWindow()->windowHandle()->flags() & Qt::WindowStaysOnTopHint), level > WindowLevel::normal);
  }

  // An opaque window shows all of itself.
  Window plain(Rect{0, 0, 50, 40}, WindowStyle::titled);
  plain.orderFront();
  EXPECT_EQ(plain.drawnRegion(), QRegion(0, 0, 50, 40));
}

// What a see-through window shows follows what it paints: a plate moved and repainted leaves
// its old place and shows at the new one, and the part not painted again is kept as it was.
TEST_F(WindowTest, TheDrawnRegionFollowsWhatThePaintsChange) {
  struct Plates : View {
    using View::View;
    Rect moving{20, 10, 40, 20};
    void draw(const Rect&) override {
      GraphicsContext& ctx = *GraphicsContext::current();
      ctx.setFillColor(Color::white());
      ctx.fillRect({150, 80, 30, 30});  // never moves
      ctx.fillRect(moving);
    }
  };
  Window window(Rect{0, 0, 200, 120}, WindowStyle::borderless);
  window.setOpaque(false);
  window.setBackgroundColor(Color::clear());
  auto plates = std::make_shared<Plates>(Rect{0, 0, 200, 120});
  window.setContentView(plates);
  window.orderFront();
  QCoreApplication::processEvents();  // shown and exposed
  const QRegion still(150, 120 - 110, 30, 30);
  EXPECT_EQ(window.drawnRegion(), QRegion(20, 120 - 30, 40, 20) + still);

  for (const Rect to : {Rect{90, 50, 40, 20}, Rect{0, 0, 10, 10}}) {
    const Rect from = plates->moving;
    plates->moving = to;
    // The window system repaints the two places (top left, y down), nothing else.
    const auto place = [](const Rect& r) { return QRect(int(r.minX()), 120 - int(r.maxY()), int(r.width()), int(r.height())); };
    window.qtWindow()->repaint(QRegion(place(from)) + place(to));
    EXPECT_EQ(window.drawnRegion(), QRegion(int(to.minX()), 120 - int(to.maxY()), int(to.width()), int(to.height())) + still)
        << to.minX() << "," << to.minY();
  }
}

// Qt paints a child widget with a filled background on its own, without the window's paint, and
// may move one by copying its pixels. Slid into a see-through window (as a docked panel's content
// after it was hovered open from its notch), such a child still shows wherever it is, after the
// window was hidden and shown again too; otherwise the shape is left with strips of holes where
// the clicks fall through.
TEST_F(WindowTest, AFilledChildSlidInShowsWhereverItIsAfterTheWindowHidAndShowedAgain) {
  Window window(Rect{0, 0, 200, 120}, WindowStyle::borderless);
  window.setOpaque(false);
  window.setBackgroundColor(Color::clear());
  window.setContentView(std::make_shared<View>(Rect{0, 0, 200, 120}));
  auto* filled = new QWidget(window.qtWindow());
  filled->setAutoFillBackground(true);
  QPalette palette = filled->palette();
  palette.setColor(QPalette::Window, Qt::white);
  filled->setPalette(palette);
  const QRect whole(0, 0, 200, 120);
  for (const char* round : {"first shown", "shown again"}) {
    filled->setGeometry(200, 20, 120, 60);  // out of sight, beyond the right edge
    window.orderFront();
    filled->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.drawnRegion(), QRegion()) << round;
    for (int x = 170; x >= 20; x -= 30) {
      filled->move(x, 20);
      QCoreApplication::processEvents();  // painted as the window system asks
      EXPECT_EQ(window.drawnRegion(), QRegion(QRect(x, 20, 120, 60) & whole)) << round << ", at x " << x;
    }
    window.orderOut();
  }
}

TEST_F(WindowTest, OrderedWindowsFollowLevelsThenRecency) {
  Window a(Rect{0, 0, 100, 100}, WindowStyle::titled);
  Window b(Rect{0, 0, 100, 100}, WindowStyle::titled);
  Panel floating(Rect{0, 0, 100, 100}, WindowStyle::utilityWindow | WindowStyle::titled);
  floating.setFloatingPanel(true);
  EXPECT_EQ(floating.level(), WindowLevel::floating);
  floating.orderFront();
  a.orderFront();
  b.orderFront();
  EXPECT_EQ(Window::orderedWindows(), (std::vector<Window*>{&floating, &b, &a}));
  a.orderFront();
  EXPECT_EQ(Window::orderedWindows(), (std::vector<Window*>{&floating, &a, &b}));
  b.orderOut();
  EXPECT_EQ(Window::orderedWindows(), (std::vector<Window*>{&floating, &a}));
  // The program's windows, in creation order, found by class.
  auto all = Window::windows();
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](Window* w) { return dynamic_cast<Panel*>(w) != nullptr; }), 1);
}

TEST_F(WindowTest, KeyAndMainRulesWithTheDelegate) {
  WindowTestDelegate da, db;
  Window a(Rect{0, 0, 100, 100}, WindowStyle::titled);
  Window b(Rect{0, 0, 100, 100}, WindowStyle::titled);
  a.setDelegate(&da);
  b.setDelegate(&db);
  a.makeKeyAndOrderFront();
  EXPECT_TRUE(a.isKeyWindow());
  EXPECT_TRUE(a.isMainWindow());
  b.makeKeyAndOrderFront();
  EXPECT_EQ(da.log, (std::vector<std::string>{"becameKey", "resignedKey"}));
  EXPECT_EQ(db.log, (std::vector<std::string>{"becameKey"}));
  EXPECT_EQ(Window::keyWindow(), &b);

  // Overridden rules: a borderless panel that can become key but never main.
  struct KeyPanel : Panel {
    using Panel::Panel;
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
  };
  KeyPanel panel(Rect{0, 0, 100, 100}, WindowStyle::nonactivatingPanel);
  panel.setBecomesKeyOnlyIfNeeded(true);
  panel.orderFront();
  // A click on a view that does not need the panel to be key leaves the key window alone.
  panel.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {10, 10}));
  EXPECT_EQ(Window::keyWindow(), &b);
  struct Field : View {
    using View::View;
    bool needsPanelToBecomeKey() const override { return true; }
  };
  panel.contentView()->addSubview(std::make_shared<Field>(Rect{0, 0, 50, 50}));
  panel.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {10, 10}));
  EXPECT_EQ(Window::keyWindow(), &panel);
  EXPECT_EQ(Window::mainWindow(), &b);
  panel.orderOut();
  EXPECT_EQ(Window::keyWindow(), nullptr);
}

// Warnings of the toolkit, collected while alive.
class ToolkitWarnings {
 public:
  ToolkitWarnings() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      lines().push_back(text.toStdString());
    });
  }
  ~ToolkitWarnings() { qInstallMessageHandler(previous_); }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> all;
    return all;
  }

 private:
  QtMessageHandler previous_;
};

// A non-activating panel made key without a field being edited keeps declining the keyboard: the
// window system is not asked to activate it (the toolkit would refuse, with a warning in the log).
TEST_F(WindowTest, ANonActivatingPanelMadeKeyIsNotActivated) {
  struct KeyPanel : Panel {
    using Panel::Panel;
    bool canBecomeKeyWindow() const override { return true; }
  };
  KeyPanel panel(Rect{0, 0, 100, 100}, WindowStyle::nonactivatingPanel);
  panel.orderFront();
  ToolkitWarnings warnings;
  panel.makeKeyWindow();
  EXPECT_TRUE(panel.isKeyWindow());
  EXPECT_TRUE(panel.qtWindow()->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
  panel.orderOut();
}

TEST_F(WindowTest, CloseHidesAfterAskingTheDelegate) {
  WindowTestDelegate d;
  Window w(Rect{0, 0, 100, 100}, WindowStyle::titled | WindowStyle::closable);
  w.setDelegate(&d);
  w.orderFront();
  d.allowClose = false;
  w.performClose();
  EXPECT_TRUE(w.isVisible());
  d.allowClose = true;
  w.performClose();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(d.log.back(), "willClose");
  w.orderFront();  // still usable
  EXPECT_TRUE(w.isVisible());
}

TEST_F(WindowTest, FrameSizeLimitsAndMovableBackground) {
  WindowTestDelegate d;
  Window w(Rect{100, 100, 200, 200}, WindowStyle::titled | WindowStyle::resizable);
  w.setDelegate(&d);
  w.setMinSize({150, 150});
  w.setMaxSize({400, 300});
  w.setFrame({100, 100, 100, 500});
  EXPECT_EQ(w.frame(), Rect(100, 100, 150, 300));
  EXPECT_EQ(w.contentView()->frame(), Rect(0, 0, 150, 300));
  EXPECT_EQ(d.log, (std::vector<std::string>{"resized"}));
  // Qt's geometry is the frame in Qt's coordinates (the primary is 900 high).
  EXPECT_EQ(w.qtWindow()->geometry(), QRect(100, 900 - 400, 150, 300));

  w.setMovableByWindowBackground(true);
  w.orderFront();
  w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {10, 10}));
  w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, {30, 5}));
  w.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, {30, 5}));
  EXPECT_EQ(w.frame().origin, Point(120, 95));
  EXPECT_EQ(d.log.back(), "moved");

  // A view that keeps the mouse gets the drag, and the window stays.
  struct Editor : View {
    using View::View;
    int drags = 0;
    bool mouseDownCanMoveWindow() const override { return false; }
    void mouseDown(UIEvent&) override {}
    void mouseDragged(UIEvent&) override { ++drags; }
  };
  auto editor = std::make_shared<Editor>(Rect{0, 0, 50, 50});
  w.contentView()->addSubview(editor);
  w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {10, 10}));
  w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, {30, 5}));
  w.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, {30, 5}));
  EXPECT_EQ(editor->drags, 1);
  EXPECT_EQ(w.frame().origin, Point(120, 95));
}

// A resizable window without a title bar has no border of the window manager's: the hand resizes
// it by its own edges and corners, within its least and greatest size, and its views never hear of
// those presses; inside, a press still moves it by its background, and a window with a title bar
// leaves its edges to the window manager.
TEST_F(WindowTest, AResizableWindowWithoutATitleBarIsResizedByItsEdgesWithinItsLimits) {
  Window w(Rect{100, 100, 170, 200}, WindowStyle::resizable);
  w.setMinSize({100, 146});
  w.setMaxSize({1000, 340});
  w.setMovableByWindowBackground(true);
  struct Background : View {
    using View::View;
    int presses = 0;
    void mouseDown(UIEvent&) override { ++presses; }
  };
  auto background = std::make_shared<Background>(Rect{0, 0, 170, 200});
  w.setContentView(background);
  w.orderFront();
  // Press, drag and release at points of the window as it is at each step (y rises upwards).
  auto pull = [&](Point from, Point by) {
    const Point screenFrom = w.convertPointToScreen(from);
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, from));
    EXPECT_TRUE(w.isResizingWindow() || w.resizeEdgesAt(from) == 0);
    for (int step = 1; step <= 4; ++step)
      w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, w.convertPointFromScreen(screenFrom + by * (step / 4.0))));
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, w.convertPointFromScreen(screenFrom + by)));
    EXPECT_FALSE(w.isResizingWindow());
  };
  const struct {
    const char* edge;
    Point at;  // in the window, whose frame is then the start's
    Point by;
    Rect expected;
  } cases[] = {
      // The bottom edge down by 80: the top stays, 280 high.
      {"bottom", {85, 1}, {0, -80}, {100, 20, 170, 280}},
      // On past the greatest height: 340, the top still where it was.
      {"bottom beyond the limit", {85, 1}, {0, -500}, {100, -40, 170, 340}},
      // The top edge down to below the least height: 146, the bottom stays.
      {"top below the least", {85, 339}, {0, -400}, {100, -40, 170, 146}},
      // The right edge out by 30.
      {"right", {169, 70}, {30, 0}, {100, -40, 200, 146}},
      // The bottom-left corner: both edges.
      {"bottom-left corner", {2, 5}, {-20, -24}, {80, -64, 220, 170}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edge);
    EXPECT_NE(w.resizeEdgesAt(c.at), 0u);
    pull(c.at, c.by);
    EXPECT_EQ(w.frame(), c.expected);
    EXPECT_EQ(w.contentView()->frame().size, c.expected.size);
  }
  EXPECT_EQ(background->presses, 0) << "a press on an edge reached the window's view";

  // Inside: the view hears the press and the window moves by its background, keeping its size.
  const Rect before = w.frame();
  pull({110, 85}, {15, 10});
  EXPECT_EQ(background->presses, 1);
  EXPECT_EQ(w.frame(), Rect(before.origin.x + 15, before.origin.y + 10, before.width(), before.height()));

  Window titled(Rect{100, 100, 170, 200}, WindowStyle::titled | WindowStyle::resizable);
  EXPECT_EQ(titled.resizeEdgesAt({1, 1}), 0u);
  Window borderless(Rect{100, 100, 170, 200}, WindowStyle::borderless);
  EXPECT_EQ(borderless.resizeEdgesAt({1, 1}), 0u);
}

// A drag by the background keeps a window's title bar where the hand can take it again, as the
// window manager keeps one dragged by itself: its top edge at or below the top of the visible
// frame, a grip of it on a screen; past the other edges the window may go. Points y up; the
// window manager's frame 22 high with 1 pt borders; windows 640 x 458.
TEST(TitleBarReach, TheBarKeepsItsTopOnTheScreenAndAGripOfItOnOne) {
  const EdgeInsets frameOfWm{22, 1, 1, 1};
  // One screen, a panel at its bottom: visible from y 28 to 768.
  const std::vector<Rect> single{{0, 28, 1366, 740}};
  // A narrower monitor on top of a wider one.
  const std::vector<Rect> stacked{{0, 0, 1366, 800}, {0, 800, 1280, 768}};
  const struct {
    const char* name;
    const std::vector<Rect>* screens;
    Rect proposed;
    Point expected;
  } cases[] = {
      {"within the screen", &single, {300, 200, 640, 458}, {300, 200}},
      {"the bar's top on the work area's top", &single, {300, 288, 640, 458}, {300, 288}},
      {"dragged above the top: down to it", &single, {300, 400, 640, 458}, {300, 288}},
      {"far above and past the left edge: both", &single, {-900, 5000, 640, 458}, {48 - 641, 288}},
      {"past the left edge with a grip on the screen", &single, {-500, 100, 640, 458}, {-500, 100}},
      {"past the right edge with too little left", &single, {1340, 100, 640, 458}, {1319, 100}},
      {"the bar below the work area's bottom", &single, {300, -438, 640, 458}, {300, -430}},
      {"across the seam of the monitors", &stacked, {100, 330, 640, 458}, {100, 330}},
      {"above the upper monitor: down to its top", &stacked, {100, 1200, 640, 458}, {100, 1088}},
      {"above the lower one beside the narrower upper one", &stacked, {1300, 350, 640, 458}, {1300, 320}},
      {"far above there: onto the upper one", &stacked, {1300, 700, 640, 458}, {1280 - 48 + 1, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect kept = Window::keepingTitleBarReachable(c.proposed, frameOfWm, *c.screens);
    EXPECT_EQ(kept.origin, c.expected);
    EXPECT_EQ(kept.size, c.proposed.size);
    EXPECT_EQ(Window::keepingTitleBarReachable(kept, frameOfWm, *c.screens), kept) << "kept twice moved it";
  }
  // Without screens there is nothing to keep to; without the window manager's frame the window's
  // own top edge is kept.
  EXPECT_EQ(Window::keepingTitleBarReachable({0, 5000, 640, 458}, frameOfWm, {}), Rect(0, 5000, 640, 458));
  EXPECT_EQ(Window::keepingTitleBarReachable({0, 5000, 640, 458}, {}, single).origin, Point(0, 768 - 458));
}

// Only a window with a title bar is held so; one without keeps to its own placing code. The drag
// still follows the hand from the press: back down, the window is under the pointer again.
TEST_F(WindowTest, ADragByTheBackgroundKeepsATitledWindowsTopOnTheScreen) {
  // The primary screen's visible frame ends at y 875.
  const struct {
    const char* name;
    std::uint64_t style;
    double topAfterUp;
  } cases[] = {{"titled", WindowStyle::titled | WindowStyle::closable, 875}, {"borderless", WindowStyle::borderless, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(Rect{100, 600, 200, 200}, c.style);
    w.setMovableByWindowBackground(true);
    w.orderFront();
    const Point from = w.convertPointToScreen({50, 50});
    auto dragTo = [&](Point by) {
      w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, w.convertPointFromScreen(from + by)));
    };
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, {50, 50}));
    dragTo({0, 100});
    dragTo({30, 200});
    EXPECT_EQ(w.frame().maxY(), c.topAfterUp);
    EXPECT_EQ(w.frame().minX(), 130);
    dragTo({40, -50});
    EXPECT_EQ(w.frame().origin, Point(140, 550));
    w.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, w.convertPointFromScreen(from + Point{40, -50})));
    EXPECT_EQ(w.frame().origin, Point(140, 550));
  }
}

// The window system reports each place the program asked for some time later, and slower while
// the window manager is busy: a report of an older request leaves the window where the newest
// one put it (and asks for that once more); a place of the window system's own is taken.
TEST_F(WindowTest, AReportOfAnOlderRequestDoesNotUndoANewerOne) {
  WindowTestDelegate d;
  Window w(Rect{100, 100, 200, 200}, WindowStyle::borderless);
  w.setDelegate(&d);
  w.orderFront();
  for (double x : {150.0, 200.0, 250.0}) w.setFrameOrigin({x, 100});
  d.log.clear();
  // Qt's y is from the top of the 900 high primary: the frame's bottom at 100 is 600.
  auto report = [&](int x, int y) { w.qtWindow()->move(x, y); };

  report(150, 600);
  EXPECT_EQ(w.frame().origin, Point(250, 100));
  EXPECT_EQ(w.qtWindow()->pos(), QPoint(250, 600)) << "the newest place is not asked again";
  report(200, 600);
  EXPECT_EQ(w.frame().origin, Point(250, 100));
  report(250, 600);
  EXPECT_EQ(w.frame().origin, Point(250, 100));
  EXPECT_TRUE(d.log.empty());

  // Everything asked is answered: the window manager's own place (one the program asked long ago
  // among them) is where the window is.
  report(150, 600);
  EXPECT_EQ(w.frame().origin, Point(150, 100));
  report(400, 300);
  EXPECT_EQ(w.frame().origin, Point(400, 400));
  EXPECT_EQ(d.log, (std::vector<std::string>{"moved", "moved"}));
}

// A window manager that takes up a newly shown window confirms the place it found the window at
// (the program's request already reported back) once more, after the program asked for a newer
// one: a panel fitted to its content in the meantime keeps the fitted frame, however slow the
// manager is.
TEST_F(WindowTest, TheWindowManagersConfirmationOfAnAnsweredRequestDoesNotUndoANewerOne) {
  WindowTestDelegate d;
  Window w(Rect{100, 100, 200, 200}, WindowStyle::borderless);
  w.setDelegate(&d);
  w.orderFront();
  // Qt's y is from the top of the 900 high primary.
  auto report = [&](const QRect& r) { w.qtWindow()->setGeometry(r); };
  report(QRect(100, 600, 200, 200));  // the place asked for, answered
  w.setFrame(Rect{100, 100, 200, 300});
  d.log.clear();

  report(QRect(100, 600, 200, 200));
  EXPECT_EQ(w.frame(), (Rect{100, 100, 200, 300}));
  EXPECT_EQ(w.qtWindow()->geometry(), QRect(100, 500, 200, 300)) << "the newest request is asked again";
  report(QRect(100, 500, 200, 300));
  EXPECT_EQ(w.frame(), (Rect{100, 100, 200, 300}));
  EXPECT_TRUE(d.log.empty());

  // A place the program never asked for is the window manager's (or the user's) own.
  report(QRect(0, 0, 200, 300));
  EXPECT_EQ(w.frame(), (Rect{0, 600, 200, 300}));
  EXPECT_EQ(d.log, (std::vector<std::string>{"moved"}));
}

TEST_F(WindowTest, FrameAnimationFollowsTheTimingCurveOnTheManualClock) {
  ManualClock clock;
  ScopedClockOverride use(clock);
  Window w(Rect{0, 0, 100, 100}, WindowStyle::titled);
  bool done = false;
  TimingFunction curve = TimingFunction::cubic(0.25, 0.46, 0.45, 0.94);
  w.animateFrame({200, 0, 100, 100}, 0.22, curve, [&] { done = true; });
  EXPECT_TRUE(w.isAnimatingFrame());
  clock.advance(0.11);
  double expected = 200 * curve.valueAt(0.5);
  EXPECT_NEAR(w.frame().origin.x, expected, 200 * (curve.valueAt(0.5 + 1 / 13.2) - curve.valueAt(0.5)) + 1e-9);
  EXPECT_GT(w.frame().origin.x, 100);  // eases out: past half-way at half time
  EXPECT_FALSE(done);
  clock.advance(0.2);
  EXPECT_TRUE(done);
  EXPECT_EQ(w.frame().origin.x, 200);
  EXPECT_FALSE(w.isAnimatingFrame());

  // Stopping keeps the frame where it is and skips the completion.
  bool second = false;
  w.animateFrame({0, 0, 100, 100}, 0.22, curve, [&] { second = true; });
  clock.advance(0.05);
  double where = w.frame().origin.x;
  w.stopFrameAnimation();
  clock.advance(1);
  EXPECT_FALSE(second);
  EXPECT_EQ(w.frame().origin.x, where);

  // setFrame with animation takes the window's resize time.
  w.setFrame({50, 50, 100, 100}, true, true);
  clock.advance(w.animationResizeTime({}) + 0.02);
  EXPECT_EQ(w.frame(), Rect(50, 50, 100, 100));
}

TEST(Timing, CubicCurveEndsAndShape) {
  TimingFunction linear = TimingFunction::linear();
  EXPECT_NEAR(linear.valueAt(0.3), 0.3, 1e-9);
  TimingFunction ease = TimingFunction::cubic(0.25, 0.46, 0.45, 0.94);
  EXPECT_EQ(ease.valueAt(0), 0);
  EXPECT_EQ(ease.valueAt(1), 1);
  EXPECT_EQ(ease.valueAt(2), 1);
  double prev = 0;
  for (int i = 1; i <= 20; ++i) {
    double v = ease.valueAt(i / 20.0);
    EXPECT_GE(v, prev);
    prev = v;
  }
  EXPECT_GT(ease.valueAt(0.5), 0.7);
}

TEST(WindowControllers, OwnTheWindowAndItsContent) {
  auto window = std::make_shared<Window>(Rect{0, 0, 100, 100}, WindowStyle::titled);
  std::weak_ptr<View> content = window->contentViewShared();
  {
    WindowController controller(window);
    EXPECT_EQ(window->windowController(), &controller);
    window.reset();
    controller.showWindow();
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(controller.window()->isKeyWindow());
    controller.close();
    EXPECT_FALSE(controller.window()->isVisible());
  }
  EXPECT_TRUE(content.expired());
}

}  // namespace
}  // namespace nw::platform

namespace nw::platform {
namespace {

TEST(ViewControllers, LoadOnceAndFollowTheWindow) {
  struct Controller : ViewController {
    std::vector<std::string> log;
    void viewDidLoad() override { log.push_back("load"); }
    void viewWillAppear() override { log.push_back("willAppear"); }
    void viewDidAppear() override { log.push_back("didAppear"); }
    void viewDidDisappear() override { log.push_back("didDisappear"); }
  };
  auto controller = std::make_shared<Controller>();
  Window w(Rect{0, 0, 300, 200}, WindowStyle::borderless);
  w.setContentViewController(controller);
  EXPECT_EQ(w.contentView(), controller->view());
  EXPECT_EQ(w.contentView()->frame(), Rect(0, 0, 300, 200));  // the view fills the window
  w.orderFront();
  w.orderFront();  // already visible: no second appearance
  w.orderOut();
  EXPECT_EQ(controller->log, (std::vector<std::string>{"load", "willAppear", "didAppear", "didDisappear"}));
}

TEST(ContentSlide, ATransformAnimationMovesTheContentAndClipsIt) {
  ManualClock clock;
  ScopedClockOverride use(clock);
  auto container = std::make_shared<View>(Rect{0, 0, 100, 50});
  container->setClipsToBounds(true);
  auto card = std::make_shared<View>(Rect{0, 0, 100, 50});
  card->setBackgroundColor(Color::sRGB(1, 0, 0));
  container->addSubview(card);
  // Slide out to the right over 0.22 s.
  bool done = false;
  auto slide = Animation::start(
      0.22, TimingFunction::cubic(0.25, 0.46, 0.45, 0.94),
      [&](double t) { container->setContentTransform(AffineTransform::translation(100 * t, 0)); }, [&] { done = true; });
  clock.advance(0.11);
  double tx = container->contentTransform().tx;
  EXPECT_GT(tx, 50);
  EXPECT_LT(tx, 100);
  QImage mid = container->grabImage();
  EXPECT_LT(mid.pixelColor(int(tx) - 5, 25).alpha(), 10);  // uncovered on the left
  EXPECT_GT(mid.pixelColor(int(tx) + 5, 25).red(), 200);
  EXPECT_EQ(card->frame().origin, Point(0, 0));  // the subview's frame is untouched
  clock.advance(0.2);
  EXPECT_TRUE(done);
  EXPECT_FALSE(slide->isRunning());
  EXPECT_LT(container->grabImage().pixelColor(95, 25).alpha(), 10);  // slid out completely
  container->setContentTransform(AffineTransform::identity());
  EXPECT_GT(container->grabImage().pixelColor(5, 25).red(), 200);
}

TEST(ShapeLayers, DrawTheirPathOverTheHostAndIgnoreTheMouse) {
  auto host = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto layer = std::make_shared<ShapeLayer>(host->bounds());
  host->addSubview(layer);
  BezierPath line;
  line.moveTo({0, 10});
  line.lineTo({100, 10});
  layer->setPath(line);
  layer->setStrokeColor(Color::sRGB(0, 0, 1, 0.8));
  layer->setLineWidth(2);
  QImage img = host->grabImage();
  EXPECT_GT(img.pixelColor(50, 90).blue(), 150);  // y 10 from the bottom
  EXPECT_LT(img.pixelColor(50, 50).alpha(), 10);
  EXPECT_EQ(host->hitTest({50, 10}), host.get());
  layer->setHidden(true);
  EXPECT_LT(host->grabImage().pixelColor(50, 90).alpha(), 10);
  layer->setHidden(false);
  EXPECT_GT(host->grabImage().pixelColor(50, 90).blue(), 150);
  // Hidden before it is added, and shown once it is there.
  auto later = std::make_shared<ShapeLayer>(host->bounds());
  later->setPath(line);
  later->setStrokeColor(Color::sRGB(1, 0, 0, 1));
  later->setLineWidth(2);
  later->setHidden(true);
  host->addSubview(later);
  EXPECT_LT(host->grabImage().pixelColor(50, 90).red(), 100);
  later->setHidden(false);
  EXPECT_GT(host->grabImage().pixelColor(50, 90).red(), 150);
}


// A window's cut goes to the X server as rectangles in bands (runs of a row, equal rows joined)
// while they are few: the list must cover exactly the set pixels, and say when it is too long.
// A see-through window takes the pointer on the pixels where the point it reports lies in one of
// its mouse areas: over pixel (c, r) of a window h points high that is (c / scale, h - r / scale).
TEST(MouseAreas, TakeThePointerWhereItsPointLiesInTheArea) {
  struct Case {
    const char* name;
    double minX, minY, maxX, maxY, scale;
    QRect pixels;
  };
  // A window 100 points high.
  const Case cases[] = {
      // Points 10 ... 29 across, 40 ... 59 up: rows 100 - 59 = 41 ... 100 - 40 = 60.
      {"whole points", 10, 40, 30, 60, 1, QRect(QPoint(10, 41), QPoint(29, 60))},
      {"a fraction past the far edges takes its whole point", 10, 40, 30.5, 60.5, 1, QRect(QPoint(10, 40), QPoint(30, 60))},
      {"a fraction past the near edges leaves its whole point", 10.5, 40.5, 30, 60, 1, QRect(QPoint(11, 41), QPoint(29, 59))},
      {"two pixels a point", 10, 40, 30, 60, 2, QRect(QPoint(20, 81), QPoint(59, 120))},
      {"a point of a pixel", 10, 40, 11, 41, 1, QRect(QPoint(10, 60), QPoint(10, 60))},
      {"no whole point inside", 10.2, 40.2, 10.8, 40.8, 1, QRect()},
  };
  // The whole window takes every pixel: the top row's point, on the window's top edge, as well.
  EXPECT_EQ(detail::pointerPixelsIn(0, 0, 200, 100, 100, 1) & QRect(0, 0, 200, 100), QRect(0, 0, 200, 100));
  EXPECT_EQ(detail::pointerPixelsIn(0, 0, 200, 100, 100, 2) & QRect(0, 0, 400, 200), QRect(0, 0, 400, 200));
  for (const Case& c : cases) {
    EXPECT_EQ(detail::pointerPixelsIn(c.minX, c.minY, c.maxX, c.maxY, 100, c.scale), c.pixels) << c.name;
    // Every pixel given holds its point in the area, and its neighbours outside do not.
    const QRect px = c.pixels;
    if (px.isEmpty()) continue;
    const auto inArea = [&](int col, int row) {
      const double x = col / c.scale, y = 100 - row / c.scale;
      return x >= c.minX && x < c.maxX && y >= c.minY && y < c.maxY;
    };
    EXPECT_TRUE(inArea(px.left(), px.top()) && inArea(px.right(), px.bottom())) << c.name;
    EXPECT_FALSE(inArea(px.left() - 1, px.top()) || inArea(px.right() + 1, px.top())) << c.name;
    EXPECT_FALSE(inArea(px.left(), px.top() - 1) || inArea(px.left(), px.bottom() + 1)) << c.name;
  }
  // A frame far off the window is kept to what the pixel numbers hold.
  EXPECT_TRUE((detail::pointerPixelsIn(-1e300, -1e300, -1e299, -1e299, 100, 1) & QRect(0, 0, 100, 100)).isEmpty());
}

TEST(MaskRectangles, CoverTheSetPixelsInBandsAndRefuseMoreThanTheLimit) {
  auto maskOf = [](std::initializer_list<const char*> rows) {
    const int w = int(std::strlen(*rows.begin()));
    QImage mask(w, int(rows.size()), QImage::Format_MonoLSB);
    mask.fill(0);
    int y = 0;
    for (const char* row : rows) {
      for (int x = 0; x < w; ++x)
        if (row[x] == '#') mask.scanLine(y)[x >> 3] |= uchar(1u << (x & 7));
      ++y;
    }
    return mask;
  };
  struct Case {
    const char* name;
    QImage mask;
    std::vector<QRect> rects;
  };
  const Case cases[] = {
      {"empty", maskOf({"..........", ".........."}), {}},
      {"a bar over three rows is one rectangle", maskOf({"..##......", "..##......", "..##......"}), {QRect(2, 0, 2, 3)}},
      {"two runs of a row", maskOf({"#.......##"}), {QRect(0, 0, 1, 1), QRect(8, 0, 2, 1)}},
      {"a run past a byte's edge", maskOf({"......######...."}), {QRect(6, 0, 6, 1)}},
      {"an L is two bands", maskOf({"#.........", "#.........", "#####....."}),
       {QRect(0, 0, 1, 2), QRect(0, 2, 5, 1)}},
      {"empty rows end a band", maskOf({".##.......", "..........", "..........", ".##.......", ".........."}),
       {QRect(1, 0, 2, 1), QRect(1, 3, 2, 1)}},
      {"the last pixel of a row that ends inside a byte", maskOf({"..........", ".........#", ".........#"}),
       {QRect(9, 1, 1, 2)}},
  };
  for (const Case& c : cases) {
    std::vector<QRect> rects;
    EXPECT_TRUE(detail::rectanglesOfMask(c.mask, rects)) << c.name;
    EXPECT_EQ(rects, c.rects) << c.name;
  }
  {
    // A wide row, empty for long stretches (skipped sixty-four pixels at a time).
    QImage wide(200, 2, QImage::Format_MonoLSB);
    wide.fill(0);
    for (int x : {3, 130, 131, 132, 199}) wide.scanLine(1)[x >> 3] |= uchar(1u << (x & 7));
    std::vector<QRect> rects;
    EXPECT_TRUE(detail::rectanglesOfMask(wide, rects));
    EXPECT_EQ(rects, (std::vector<QRect>{QRect(3, 1, 1, 1), QRect(130, 1, 3, 1), QRect(199, 1, 1, 1)}));
  }
  {
    // Bits set in a row's padding, past its last pixel, are no pixels (the rows in between are
    // wider than a word, the last one is not).
    QImage padded(70, 3, QImage::Format_MonoLSB);
    padded.fill(0);
    padded.scanLine(0)[8] = 0xc0;  // pixels 70 and 71: padding
    padded.scanLine(1)[8] = 0x20;  // pixel 69
    std::vector<QRect> rects;
    EXPECT_TRUE(detail::rectanglesOfMask(padded, rects));
    EXPECT_EQ(rects, (std::vector<QRect>{QRect(69, 1, 1, 1)}));
  }
  // Ten separate runs: refused at a limit of nine, given at ten.
  const QImage dots = maskOf({"#.#.#.#.#.#.#.#.#.#."});
  std::vector<QRect> rects;
  EXPECT_FALSE(detail::rectanglesOfMask(dots, rects, 9));
  EXPECT_TRUE(detail::rectanglesOfMask(dots, rects, 10));
  EXPECT_EQ(rects.size(), 10u);
}

}  // namespace
}  // namespace nw::platform
