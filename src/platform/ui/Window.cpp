#include "platform/ui/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QLabel>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/input/KeyCodes.h"
#include "platform/ui/CaughtMouseQueue.h"
#include "platform/ui/ClickCounter.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/ComposedKeyOrder.h"
#include "platform/ui/CompositingManager.h"
#include "platform/ui/HoverUnderPointer.h"
#include "platform/ui/InkMarks.h"
#include "platform/ui/KeyFloodGuard.h"
#include "platform/ui/LatinCommandKeys.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewWidget.h"
#include "platform/ui/WindowActivation.h"

namespace nw::platform {

namespace {
struct Registry {
  std::vector<Window*> all;
  Window* key = nullptr;
  Window* main = nullptr;
  std::uint64_t orderCounter = 0;
  int nextNumber = 1;
  int largeCutsAway = 0;  // depth of the layouts with the overlays of large cuts off the screen
};
Registry& registry() {
  static Registry r;
  return r;
}

QRect qtRectFor(const Rect& frame) {
  QRectF q = qtbridge::qtGlobalFromScreen(frame);
  return QRect(int(std::lround(q.x())), int(std::lround(q.y())), int(std::lround(q.width())),
               int(std::lround(q.height())));
}

// The most derived class of a window, without its namespaces ("V4PanelWindow").
std::string classNameOf(const Window& w) {
  const char* mangled = typeid(w).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  const auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void collectAreas(View* v, std::vector<std::pair<View*, std::shared_ptr<TrackingArea>>>& out) {
  for (auto& a : v->trackingAreas()) out.emplace_back(v, a);
  for (auto& s : v->subviews()) collectAreas(s.get(), out);
}
}  // namespace

namespace detail {
namespace {
// Windows with the left button down on them: while none has, moves (many) need no look.
int gPressesUnderWay = 0;

// Qt paints a child widget with an opaque fill on its own, without the window widget's paint
// (whose region leaves such children out), and moves one by copying its pixels on the backing
// store: both change what the window shows, so its shapes hear them as paints too.
class ChildWidgetWatcher final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override;
};

void watchChildWidgets() {
  // One filter for the application's widgets, made again should a new application replace it.
  static QPointer<ChildWidgetWatcher> watcher;
  if (watcher || !qApp) return;
  watcher = new ChildWidgetWatcher(qApp);
  qApp->installEventFilter(watcher);
}

// The region of an exposure (window points), which Qt keeps for its own widgets' windows.
struct ExposeRegion : QExposeEvent {
  static const QRegion& of(const QExposeEvent& event) { return event.*(&ExposeRegion::m_region); }
};
const QRegion& exposedRegion(const QExposeEvent& event) { return ExposeRegion::of(event); }
}  // namespace

std::optional<Rect> keyWindowFrame() {
  if (Window* k = registry().key) return k->frame();
  return std::nullopt;
}

// Without a compositing manager the X server shows a see-through window's pixels as they are: the
// partly covered ones along its rounded corners and edges, premultiplied, as dark as they are faint.
// This child, above the window's others and so painted after them, gives each such pixel the look of
// the most covered one of its colour beside it, in what Qt puts on the screen; the window's cut
// leaves out those less than half as covered (EdgeFinish::drop). The edge reads as the window's
// own colour over any desktop, drawn without smoothing. Renders elsewhere (the cut's look, a grab)
// keep the views' own pixels.
class EdgeFinisher final : public QWidget {
 public:
  explicit EdgeFinisher(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    show();
  }
  bool finishing = true;
  // Whether the window paints for the screen now (not rendered for its cut, a grab or a put).
  std::function<bool()> paintsForScreen;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!finishing || !paintsForScreen || !paintsForScreen()) return;
    QPainter p(this);
    QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return;
    const QTransform toPixels = p.deviceTransform();
    p.end();
    auto* image = static_cast<QImage*>(device);
    // Qt's backing store: the whole window's pixels.
    const double scale = window()->devicePixelRatioF();
    if (image->format() != QImage::Format_ARGB32_Premultiplied ||
        image->size() != QSize(int(std::lround(window()->width() * scale)), int(std::lround(window()->height() * scale))))
      return;
    for (const QRect& r : event->region()) {
      const QRect area = toPixels.mapRect(QRectF(r)).toAlignedRect() & image->rect();
      if (area.isEmpty()) continue;
      const QRect around = area.adjusted(-kEdgeReach, -kEdgeReach, kEdgeReach, kEdgeReach) & image->rect();
      const QImage before = image->copy(around);
      QImage after = before;
      finishEdgePixels(before, after, area.translated(-around.topLeft()), EdgeFinish::fill);
      if (after.constBits() == before.constBits()) continue;  // nothing changed
      // In place: a detach would leave Qt's backing store with a copy the screen never sees.
      auto* bits = const_cast<uchar*>(image->constBits());
      for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(bits + y * image->bytesPerLine() + area.left() * 4,
                    after.constScanLine(y - around.top()) + (area.left() - around.left()) * 4, std::size_t(area.width()) * 4);
    }
  }
};

class WindowWidget final : public QWidget {
 public:
  explicit WindowWidget(Window* owner) : owner_(owner) {
    setAttribute(Qt::WA_QuitOnClose, false);
    watchChildWidgets();
    followPointerOverMovingWidgets();
  }
  void detach() { owner_ = nullptr; }
  // Every Tab of the window's controls ends here (each widget asks its parent) unless a control
  // takes Tab itself. So does Qt's move of the focus away from a control being hidden, which is
  // no walk of the user's: a field that goes away gives the keyboard back as before.
  bool focusNextPrevChild(bool next) override {
    const QWidget* focused = QApplication::focusWidget();
    if (!owner_ || (focused && !focused->isVisible())) return QWidget::focusNextPrevChild(next);
    const bool walking = std::exchange(owner_->walkingFocus_, true);
    const bool moved = QWidget::focusNextPrevChild(next);
    if (owner_) owner_->walkingFocus_ = walking;
    return moved;
  }
  void exposed() {
    if (owner_) owner_->exposedByWindowSystem();
  }
  // True: the window put the exposed pixels itself, Qt has nothing to put.
  bool viewsExposed(const QRegion& region) { return owner_ && owner_->viewsExposed(region); }
  // Whether the window's smoothed edges are shown whole (see EdgeFinisher).
  void finishEdges(bool finish) {
    if (!finish && !edgeFinisher_) return;
    bool changed = false;
    if (!edgeFinisher_) {
      edgeFinisher_ = new EdgeFinisher(this);
      edgeFinisher_->paintsForScreen = [this] {
        return owner_ && !owner_->renderingForShape_ && !owner_->renderingNewest_ && !owner_->exportingInk_ &&
               !owner_->renderingOnCleared_;
      };
      edgeFinisher_->raise();
      changed = true;
    }
    changed |= std::exchange(edgeFinisher_->finishing, finish) != finish;
    if (changed) update();  // painted again, finished or as the views draw it
  }

  // A child widget painted or moved: the part of this window it changed.
  void childChanged(QWidget& child, QEvent& event) {
    if (!owner_ || !child.isVisible()) return;
    if (event.type() == QEvent::Paint) {
      owner_->windowDidPaint(static_cast<QPaintEvent&>(event).region().translated(child.mapTo(this, QPoint())));
    } else if (auto* parent = child.parentWidget()) {
      const auto& move = static_cast<QMoveEvent&>(event);
      const QPoint offset = parent->mapTo(this, QPoint());
      owner_->windowDidPaint((QRegion(QRect(move.oldPos(), child.size())) + QRect(move.pos(), child.size()))
                                 .translated(offset) &
                             rect());
    }
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!owner_) return;
    QColor bg = owner_->backgroundColor().toQColor();
    if (owner_->isOpaque()) bg.setAlpha(255);
    // Rendered for a redraw the window puts itself, the pixels are cleared already.
    if (!(owner_->renderingOnCleared_ && bg.alpha() == 0)) {
      QPainter p(this);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(rect(), bg);
      // Painting for the screen, the painter draws into the pixels Qt keeps of the window.
      if (updating_ && !owner_->shownPixels_ && !owner_->renderingForShape_ && !owner_->renderingNewest_ &&
          !owner_->exportingInk_ && p.paintEngine())
        owner_->shownPixels_ = dynamic_cast<const QImage*>(p.paintEngine()->paintDevice());
    }
    // This window is painted first, over all that its views paint now; Qt puts the drawing on the
    // screen once they are done.
    owner_->windowWillShowDrawing(event->region());
  }
  void moveEvent(QMoveEvent*) override {
    if (!owner_) return;
    owner_->geometryChangedByWindowSystem();
    owner_->moveMouseCatcherWithWindow();
  }
  void resizeEvent(QResizeEvent*) override {
    if (edgeFinisher_) edgeFinisher_->setGeometry(rect());
    if (owner_) {
      owner_->geometryChangedByWindowSystem();
      owner_->scheduleShapeUpdate();
    }
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();  // closing hides; the window stays usable
    if (owner_) owner_->performClose();
  }
  bool event(QEvent* e) override {
    // The edges' finisher stays above every other child.
    if (e->type() == QEvent::ChildAdded && edgeFinisher_ && static_cast<QChildEvent*>(e)->child() != edgeFinisher_)
      edgeFinisher_->raise();
    if (owner_) {
      if (e->type() == QEvent::Leave) owner_->mouseLeftWindow();
      if (e->type() == QEvent::Enter) {
        QPointF p = static_cast<QEnterEvent*>(e)->position();
        owner_->mouseEnteredWindow(Point(p.x(), owner_->frame().height() - p.y()));
      }
      if (e->type() == QEvent::WindowActivate) owner_->activatedByWindowSystem();
      if (e->type() == QEvent::WindowDeactivate) owner_->deactivatedByWindowSystem();
      // The window keeps the keyboard itself until Tab chooses a control (see
      // activatedByWindowSystem): Tab and Shift+Tab go on to the first or the last one.
      if (e->type() == QEvent::KeyPress && focusWidget() == this) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
          focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
          e->accept();
          return true;
        }
      }
      // Keys without a focused view reach the window itself.
      if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && owner_->contentView() &&
          dispatchQtInput(*owner_->contentView(), e)) {
        e->accept();
        return true;
      }
      if (e->type() == QEvent::UpdateRequest) {
        // Qt paints and puts the new drawing on the screen in this event.
        const bool updating = std::exchange(updating_, true);
        const bool handled = QWidget::event(e);
        updating_ = updating;
        if (owner_) owner_->windowDidShowDrawing();
        if (owner_) owner_->shownPixels_ = nullptr;
        return handled;
      }
    }
    return QWidget::event(e);
  }

 private:
  Window* owner_;
  EdgeFinisher* edgeFinisher_ = nullptr;
  bool updating_ = false;  // within Qt's paint for the screen (an update request)
};

namespace {
bool ChildWidgetWatcher::eventFilter(QObject* object, QEvent* event) {
  const QEvent::Type type = event->type();
  // A tool-tip shows for a moment after the pointer left its widget, often over the control the
  // pointer went to: it never takes the click meant for that control. Qt makes its X window anew
  // as it shows it (without telling of a new surface): the window shown is the one made so.
  if (type == QEvent::Expose && object->isWindowType() && static_cast<QWindow*>(object)->type() == Qt::ToolTip)
    takeNoPointer(*static_cast<QWindow*>(object));
  // A top-level window of the program (a platform window, a menu, a tooltip) showed, went, moved
  // or changed its size: the overlays below it cut themselves around it again.
  if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize) &&
      object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
    Window::programWindowChanged(static_cast<QWidget*>(object));
  // A modal window came (an alert): the press under way on one of the program's windows ends
  // there, its release goes to the modal window's session.
  if (type == QEvent::WindowBlocked && object->isWindowType()) {
    for (Window* w : Window::windows())
      if (w->qtWindow() && w->qtWindow()->windowHandle() == object) {
        w->pressBrokenOff();
        break;
      }
  }
  // A native window hears of a press before the widget under the pointer does.
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease ||
       type == QEvent::MouseMove) &&
      object->isWindowType())
    Window::followLeftButton(object, static_cast<QMouseEvent*>(event)->buttons().testFlag(Qt::LeftButton));
  if (type == QEvent::Expose && object->isWindowType() && static_cast<QWindow*>(object)->isExposed()) {
    for (Window* w : Window::windows())
      if (w->qtWindow() && w->qtWindow()->windowHandle() == object) {
        if (auto* widget = dynamic_cast<WindowWidget*>(w->qtWindow())) {
          widget->exposed();
          if (widget->viewsExposed(exposedRegion(static_cast<QExposeEvent&>(*event)))) return true;
        }
        break;
      }
  }
  if ((type == QEvent::Paint || type == QEvent::Move) && object->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow())
      if (auto* window = dynamic_cast<WindowWidget*>(widget->window())) window->childChanged(*widget, *event);
  }
  return false;
}
}  // namespace

// ---- The close command ----------------------------------------------------------------------------

namespace {
class CloseCommandFilter final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Close))
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    for (Window* window : Window::windows()) {
      if (window->qtWindow() != widget->window()) continue;
      // Like its close button: windows without one stay.
      if (!(window->styleMask() & WindowStyle::closable)) return false;
      if (const View* responder = window->firstResponder(); responder && responder->takesCommandKeys()) return false;
      window->performClose();
      return true;
    }
    return false;
  }
};
}  // namespace

void installCloseCommand() {
  static QPointer<CloseCommandFilter> filter;
  if (filter || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  filter = new CloseCommandFilter;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

// ---- Qt input -> platform events ----------------------------------------------------------------

namespace {
ModifierFlags flagsFromQt(Qt::KeyboardModifiers m) { return modifierFlagsForQtModifiers(m.toInt()); }

// One count for every press the program gets, Qt's and the mouse catchers' (both timed by the X
// server's clock).
ClickCounter gClicks;

// The catchers' events, each handed on after the Qt events read with it.
detail::CaughtMouseQueue& heldCatcherEvents() {
  static detail::CaughtMouseQueue queue;
  return queue;
}
}  // namespace

bool dispatchQtInput(View& view, QEvent* event) {
  Window* window = view.window();
  if (!window) return false;
  auto keepView = view.weak_from_this().lock();
  auto* viewWidget = view.widget();
  UIEvent e;
  e.timestamp = Clock::current().uptime();
  if (auto* me = dynamic_cast<QMouseEvent*>(event)) {
    // What the catchers took before this event goes on first (the event may close the window).
    if (me->timestamp() != 0 && !heldCatcherEvents().empty()) {
      heldCatcherEvents().deliverBefore(std::uint32_t(me->timestamp()), [](const detail::CaughtMouseQueue::Held& held) {
        Window::handOnCaught(held.catcher, held.mouse);
      });
      if (view.window() != window) return false;
    }
    QPointF inWindow = viewWidget->mapTo(window->qtWindow(), me->position().toPoint()) +
                       (me->position() - me->position().toPoint());
    e.locationInWindow = Point(inWindow.x(), window->frame().height() - inWindow.y());
    e.locationOnScreen = qtbridge::screenFromQtGlobal(me->globalPosition());
    e.modifierFlags = flagsFromQt(me->modifiers());
    Qt::MouseButton b = me->button();
    e.buttonNumber = b == Qt::LeftButton ? 0 : (b == Qt::RightButton ? 1 : 2);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        e.clickCount = gClicks.press(e.buttonNumber, e.locationOnScreen.value_or(Point()), me->timestamp());
        e.type = b == Qt::LeftButton ? UIEventType::leftMouseDown
                 : b == Qt::RightButton ? UIEventType::rightMouseDown
                                        : UIEventType::otherMouseDown;
        break;
      }
      case QEvent::MouseButtonRelease:
        e.clickCount = gClicks.count();
        e.type = b == Qt::LeftButton ? UIEventType::leftMouseUp
                 : b == Qt::RightButton ? UIEventType::rightMouseUp
                                        : UIEventType::otherMouseUp;
        break;
      default:
        if (me->buttons() & Qt::LeftButton) e.type = UIEventType::leftMouseDragged;
        else if (me->buttons() & Qt::RightButton) e.type = UIEventType::rightMouseDragged;
        else if (me->buttons() != Qt::NoButton) e.type = UIEventType::otherMouseDragged;
        else e.type = UIEventType::mouseMoved;
        break;
    }
  } else if (auto* we = dynamic_cast<QWheelEvent*>(event)) {
    QPointF inWindow = viewWidget->mapTo(window->qtWindow(), we->position().toPoint());
    e.type = UIEventType::scrollWheel;
    e.locationInWindow = Point(inWindow.x(), window->frame().height() - inWindow.y());
    e.modifierFlags = flagsFromQt(we->modifiers());
    QPointF d = we->pixelDelta().isNull() ? QPointF(we->angleDelta()) / 8.0 * (10.0 / 15.0) : QPointF(we->pixelDelta());
    e.scrollingDeltaX = d.x();
    e.scrollingDeltaY = d.y();
  } else if (auto* ke = dynamic_cast<QKeyEvent*>(event)) {
    e.type = event->type() == QEvent::KeyPress ? UIEventType::keyDown : UIEventType::keyUp;
    switch (ke->key()) {
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Alt:
      case Qt::Key_Meta:
      case Qt::Key_CapsLock:
      case Qt::Key_AltGr:  // wherever the layout puts it (the right Alt, Caps Lock, Menu)
        e.type = UIEventType::flagsChanged;  // modifier keys only change the flags
        break;
      default:
        break;
    }
    // The key's place where the X server tells it (the platform's key codes are places, and the
    // layout may put any symbol there: "+" and "#" on a German keyboard); else from Qt's key.
    // A key of no place here is the key Qt names, or a key of its own (the ABNT2 keypad's second
    // point, a multimedia key) where the layout gives that name's place its own symbols.
    const bool onX11 = ke->nativeScanCode() != 0 && QGuiApplication::platformName() == QLatin1String("xcb");
    std::uint16_t placed = 0;
    if (onX11 && keyCodeForX11Keycode(ke->nativeScanCode(), placed)) {
      e.keyCode = placed;
    } else {
      e.keyCode = virtualKeyCodeForQtKey(ke->key(), ke->modifiers().toInt());
      if (onX11 && keyCodeForUnplacedX11Keycode(ke->nativeScanCode(), e.keyCode, placed)) e.keyCode = placed;
    }
    e.characters = ke->text().toStdString();
    // Without Control or Command the characters are the typed ones (Shift included); with them
    // Qt gives control characters, so the key's own letter or digit stands in.
    QString plain = ke->text();
    if ((ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && ke->key() >= 0x20 && ke->key() < 0x7f) {
      plain = QString(QChar(ke->key()));
      if (!(ke->modifiers() & Qt::ShiftModifier)) plain = plain.toLower();
    }
    e.charactersIgnoringModifiers = plain.toStdString();
    e.isARepeat = ke->isAutoRepeat();
    e.modifierFlags = flagsFromQt(ke->modifiers());
    e.withAltGr = (ke->modifiers() & Qt::GroupSwitchModifier) != 0;
    e.locationInWindow = window->mouseLocationOutsideOfEventStream();
  } else {
    return false;
  }
  window->sendEvent(e);
  return true;
}
}  // namespace detail

// ---- Levels ---------------------------------------------------------------------------------------

int windowLevelForKey(WindowLevelKey key) {
  switch (key) {
    case WindowLevelKey::normal: return WindowLevel::normal;
    case WindowLevelKey::floating: return WindowLevel::floating;
    case WindowLevelKey::tornOffMenu: return WindowLevel::tornOffMenu;
    case WindowLevelKey::mainMenu: return WindowLevel::mainMenu;
    case WindowLevelKey::status: return WindowLevel::status;
    case WindowLevelKey::modalPanel: return WindowLevel::modalPanel;
    case WindowLevelKey::popUpMenu: return WindowLevel::popUpMenu;
    case WindowLevelKey::screenSaver: return WindowLevel::screenSaver;
    case WindowLevelKey::maximum: return WindowLevel::maximum;
    case WindowLevelKey::overlay: return WindowLevel::overlay;
  }
  return WindowLevel::normal;
}

// ---- Window ------------------------------------------------------------------------------------------

Window::Window(const Rect& contentRect, std::uint64_t styleMask)
    : qt_(std::make_unique<detail::WindowWidget>(this)),
      frame_(contentRect.standardized()),
      styleMask_(styleMask),
      number_(registry().nextNumber++) {
  registry().all.push_back(this);
  static const bool watchingDecorations = [] {
    detail::watchWindowDecorations([](std::uintptr_t native) {
      const auto all = registry().all;  // a delegate may open or close windows
      for (Window* w : all) {
        const auto& reg = registry().all;
        if (std::find(reg.begin(), reg.end(), w) == reg.end()) continue;
        if (w->qt_->internalWinId() == native && w->delegate_) w->delegate_->windowDidChangeDecoration(*w);
      }
    });
    return true;
  }();
  (void)watchingDecorations;
  detail::sendRequestsBeforeWaiting();
  detail::keepHiddenWindowsUnmapped();
  detail::watchAppearance();
  detail::installCloseCommand();
  LatinCommandKeys::install();  // after the close command: Qt asks the filter installed last first
  ComposedKeyOrder::install();  // before the flood guard: Qt asks the filter installed last first
  KeyFloodGuard::install();
  applyQtFlags();
  applyGeometry();
  setContentView(std::make_shared<View>(Rect{Point{}, frame_.size}));
}

Window::~Window() {
  auto& reg = registry();
  if (frameAnimation_) frameAnimation_->cancel();
  stopFollowingPointerOutside();
  reg.all.erase(std::remove(reg.all.begin(), reg.all.end(), this), reg.all.end());
  if (reg.key == this) reg.key = nullptr;
  if (reg.main == this) reg.main = nullptr;
  static_cast<detail::WindowWidget*>(qt_.get())->detach();
  if (pressUnderWay_) --detail::gPressesUnderWay;
  if (nativePut_) detail::releaseNativePixelsPut(*nativePut_);
  // The widget outlives the window a moment: a put it still has to run would find no window.
  if (viewsPutDue_) QCoreApplication::removePostedEvents(qt_.get(), QEvent::MetaCall);
  if (mouseCatcher_) detail::setMouseCatcher(*qt_, mouseCatcher_, nullptr);
  if (content_) {
    content_->widget_->setParent(nullptr);
    content_->setWindowRecursively(nullptr);
  }
  // A click handler of this window may be releasing it.
  detail::disposeWidgetLater(qt_.release());
}

// ---- Frame ----------------------------------------------------------------------------------------------

void Window::applyGeometry() {
  applyingGeometry_ = true;
  // Qt turns a scaled window's geometry into pixels through the screen it holds the window on:
  // the frame's own screen first, or a window moved to another screen lands scaled from the old
  // one's origin.
  if (const auto target = Screen::screenWithMostOf(frame_))
    if (QScreen* screen = target->qtScreen(); screen && qt_->screen() != screen) qt_->setScreen(screen);
  const QRect asked = qtRectFor(frame_);
  if (asked != (askedGeometries_.empty() ? qt_->geometry() : askedGeometries_.back())) {
    // A bound on the requests kept: a window system that reports none of them back (an unmapped
    // window, say) leaves no more than these.
    constexpr std::size_t kAskedKept = 64;
    if (askedGeometries_.size() == kAskedKept) askedGeometries_.pop_front();
    askedGeometries_.push_back(asked);
  }
  // A titled window without the resizable style keeps the size the program gives it: the window
  // manager hears that its least and greatest sizes are that size, so it neither maximises it (a
  // double click on the title bar) nor lets a hand drag its border. The bounds are loosened
  // first, for the widget keeps a size asked of it within them; the window manager meets the
  // loosened bounds, the new size and the new bounds as one change, or it would see a window it
  // may resize for a moment, decorate it so (a grip along its bottom) and take the grip away again,
  // each time with a new frame for the program to fit.
  const bool sizeFixed = (styleMask_ & WindowStyle::titled) && !(styleMask_ & WindowStyle::resizable);
  if (sizeFixed && (qt_->minimumSize() != asked.size() || qt_->maximumSize() != asked.size())) {
    detail::asOneChangeForWindowManager([&] {
      qt_->setMinimumSize(0, 0);
      qt_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      qt_->setGeometry(asked);
      qt_->setMinimumSize(asked.size());
      qt_->setMaximumSize(asked.size());
    });
  } else {
    qt_->setGeometry(asked);
  }
  // The widget asks the window system only where its own geometry differs, and that can be where
  // the window is asked to be while the system last reported another place.
  QWindow* handle = qt_->windowHandle();
  if (handle && handle->handle() && qt_->isVisible() && reportedGeometry() != asked) handle->setGeometry(asked);
  applyingGeometry_ = false;
}

namespace {
// The window system rounds a scaled window's geometry to its pixels.
bool sameGeometry(const QRect& a, const QRect& b) {
  return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1 && std::abs(a.width() - b.width()) <= 1 &&
         std::abs(a.height() - b.height()) <= 1;
}
}  // namespace

bool Window::isEchoOfOlderRequest(const QRect& reported) {
  // Newest first: the window system reports requests in the order they were made.
  for (auto it = askedGeometries_.rbegin(); it != askedGeometries_.rend(); ++it) {
    if (!sameGeometry(*it, reported)) continue;
    const bool older = it != askedGeometries_.rbegin();
    // Every one before this one is answered; this one stays, for the window manager may report
    // it once more.
    askedGeometries_.erase(askedGeometries_.begin(), std::prev(it.base()));
    return older;
  }
  // A place of the window system's own (the window manager's, the user's on its frame): the
  // requests still on their way arrive after it and are reported as they land.
  askedGeometries_.clear();
  return false;
}

QRect Window::reportedGeometry() const {
  // On X11 Qt gives the widget a reported size before the position that goes with it (and no
  // position where the window's last report had the same), keeping its own newer position
  // meanwhile: the window's handle holds the report whole.
  static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  const QWindow* handle = qt_->windowHandle();
  return x11 && handle && handle->handle() ? handle->geometry() : qt_->geometry();
}

EdgeInsets Window::decorationInsets() const {
  const auto d = detail::windowDecoration(*qt_);
  if (!d) return {};
  const double scale = qt_->devicePixelRatioF() > 0 ? qt_->devicePixelRatioF() : 1.0;
  return EdgeInsets{(*d)[2] / scale, (*d)[0] / scale, (*d)[3] / scale, (*d)[1] / scale};
}

void Window::setFrame(const Rect& frame, bool /*display*/, bool animate) { placeFrame(frame, animate, true); }

// A move alone keeps the window's size: the minimum and maximum sizes bound what the window is
// given, not where it goes (a torn-off list limited to its rows after it was made higher).
void Window::setFrameOrigin(Point origin) { placeFrame(Rect{origin, frame_.size}, false, false); }

void Window::placeFrame(const Rect& frame, bool animate, bool boundSize) {
  // A window the program reshapes during a drag (nested in the drag's own move or not) is where
  // the rest of the drag starts from. One it only moves is still measured from the press, as the
  // window system's drag would: the next move of the hand puts it back under the pointer.
  const bool byDrag = placingByDrag_;
  placingByDrag_ = false;
  Rect r = frame.standardized();
  if (boundSize) {
    r.size.width = std::clamp(r.size.width, minSize_.width, std::max(minSize_.width, maxSize_.width));
    r.size.height = std::clamp(r.size.height, minSize_.height, std::max(minSize_.height, maxSize_.height));
  }
  auto target = Screen::screenWithMostOf(r);
  r = constrainFrameRect(r, target.get());
  if (animate) {
    animateFrame(r, animationResizeTime(r), TimingFunction::easeInEaseOut());
    return;
  }
  bool moved = r.origin != frame_.origin;
  bool resized = r.size != frame_.size;
  frame_ = r;
  if (dragStartInScreen_ && !byDrag && resized) {
    dragStartInScreen_ = lastDragPoint_;
    dragStartFrame_ = frame_;
  }
  applyGeometry();
  if (resized && content_) {
    content_->setFrameSize(r.size);
    content_->layoutSubtreeIfNeeded();
  }
  if (moved && delegate_) delegate_->windowDidMove(*this);
  if (resized && delegate_) delegate_->windowDidResize(*this);
}

void Window::setContentSize(Size size) { setFrame(Rect{frame_.origin, size}); }

void Window::animateFrame(const Rect& target, double duration, TimingFunction timing, std::function<void()> completion) {
  stopFrameAnimation();
  Rect from = frame_;
  Rect to = target.standardized();
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  frameAnimation_ = Animation::start(
      duration, timing,
      [this, from, to, lerp](double t) {
        if (t >= 1.0) return setFrame(to);
        setFrame(Rect{lerp(from.minX(), to.minX(), t), lerp(from.minY(), to.minY(), t),
                      lerp(from.width(), to.width(), t), lerp(from.height(), to.height(), t)});
      },
      std::move(completion));
}

void Window::stopFrameAnimation() {
  if (frameAnimation_) frameAnimation_->cancel();
  frameAnimation_.reset();
}

bool Window::isAnimatingFrame() const { return frameAnimation_ && frameAnimation_->isRunning(); }

double Window::animationResizeTime(const Rect&) const { return 0.2; }

Rect Window::constrainFrameRect(const Rect& proposed, const Screen*) const { return proposed; }

void Window::setMinSize(Size s) { minSize_ = s; }
void Window::setMaxSize(Size s) { maxSize_ = s; }

std::shared_ptr<Screen> Window::screen() const { return Screen::screenWithMostOf(frame_); }

bool Window::isPlaceOnTheScreen(QRect& reported) const {
  const bool asked = std::any_of(askedGeometries_.begin(), askedGeometries_.end(),
                                 [&](const QRect& r) { return sameGeometry(r, reported); });
  if (asked || reported.topLeft() == qtRectFor(frame_).topLeft()) return true;
  // Qt reads a report's position from the server when it takes the report up, which can be while
  // the window manager's frame still waits unplaced (then the frame's place is no place of the
  // window's), or after the frame moved on (then a newer report follows).
  const auto now = detail::nativePlacement(*qt_);
  if (!now.known) return true;
  const double scale = qt_->devicePixelRatioF();
  const bool current = now.placed && (scale != 1.0 || now.position == reported.topLeft());
  if (current) return true;
  const bool sizeAsked = std::any_of(askedGeometries_.begin(), askedGeometries_.end(),
                                     [&](const QRect& r) { return r.size() == reported.size(); });
  if (sizeAsked || reported.size() == qtRectFor(frame_).size()) return false;
  // A size of the window manager's own: taken where the window is to be.
  reported.moveTopLeft(qtRectFor(frame_).topLeft());
  return true;
}

void Window::geometryChangedByWindowSystem() {
  // A hidden window is where the program puts it. Qt hands on a place given to it while hidden as
  // the window shows, before it gives the window system that place, with the handle's old one:
  // taken, that would keep the frame where the window was (a docked panel shown again on the other
  // monitor after one was unplugged), the window shown elsewhere.
  if (applyingGeometry_ || !qt_->isVisible()) return;
  QRect reported = reportedGeometry();
  if (!isPlaceOnTheScreen(reported)) return;
  if (!askedGeometries_.empty() && isEchoOfOlderRequest(reported)) {
    // Where the window was asked to be some requests ago. The newest request stands; asked once
    // more, it also holds where the window manager placed the window by an older one while it
    // was taking it up.
    applyGeometry();
    return;
  }
  Rect r = qtbridge::screenFromQtGlobal(QRectF(reported));
  bool moved = r.origin != frame_.origin, resized = r.size != frame_.size;
  if (!moved && !resized) return;
  frame_ = r;
  if (resized && content_) content_->setFrameSize(r.size);
  if (moved && delegate_) delegate_->windowDidMove(*this);
  if (resized && delegate_) delegate_->windowDidResize(*this);
}

// ---- Content ----------------------------------------------------------------------------------------------

void Window::setContentView(std::shared_ptr<View> view) {
  if (content_ == view) return;
  if (content_) {
    content_->sendWillMoveToWindow(nullptr);
    content_->widget_->setParent(nullptr);
    content_->setWindowRecursively(nullptr);
    content_->sendDidMoveToWindow();
  }
  firstResponder_ = nullptr;
  mouseDownView_ = nullptr;
  forgetDrawnRegion();
  content_ = std::move(view);
  if (!content_) return;
  content_->removeFromSuperview();
  content_->sendWillMoveToWindow(this);
  content_->frame_ = Rect{Point{}, content_->frame_.size};
  content_->widget_->setParent(qt_.get());
  content_->setWindowRecursively(this);
  content_->widget_->setHidden(content_->hidden_);
  if (content_->frame_.size != frame_.size) content_->setFrameSize(frame_.size);
  else content_->placeInSuperview();
  content_->sendDidMoveToWindow();
  content_->updateTrackingAreas();
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
  contentController_ = std::move(controller);
  if (contentController_) setContentView(contentController_->viewShared());
}

bool Window::makeFirstResponder(View* view) {
  if (view && (!view->acceptsFirstResponder() || view->window() != this)) return false;
  if (view == firstResponder_) return true;
  if (View* old = firstResponder_) {
    auto keep = old->weak_from_this().lock();
    if (!old->resignFirstResponder()) return false;
    // Resigning may have chosen another responder (a field ending its editing clears it).
    if (firstResponder_ != old && firstResponder_ != nullptr) return firstResponder_ == view;
  }
  if (view && !view->becomeFirstResponder()) {
    firstResponder_ = nullptr;
    return false;
  }
  firstResponder_ = view;
  if (view) {
    // Qt delivers keys to the focus widget, which hands them back to this window.
    view->widget()->setFocusPolicy(Qt::StrongFocus);
    view->widget()->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* focused = qt_->focusWidget()) {
    focused->clearFocus();
  }
  return true;
}

void Window::viewWillGoAway(View* view) {
  if (firstResponder_ == view) firstResponder_ = nullptr;
  if (mouseDownView_ == view) mouseDownView_ = nullptr;
}

void Window::layoutIfNeeded() {
  if (content_) content_->layoutSubtreeIfNeeded();
}

// ---- Style ------------------------------------------------------------------------------------------------

Qt::WindowFlags Window::qtFlags() const {
  Qt::WindowFlags f = Qt::Window;
  if (!(styleMask_ & WindowStyle::titled)) f |= Qt::FramelessWindowHint;
  if (styleMask_ & WindowStyle::utilityWindow) f = (f & ~Qt::Window) | Qt::Tool;
  if (level_ > WindowLevel::normal) f |= Qt::WindowStaysOnTopHint;
  if (ignoresMouse_) f |= Qt::WindowTransparentForInput;
  if (!shadow_) f |= Qt::NoDropShadowWindowHint;
  if (!(styleMask_ & WindowStyle::closable) && (styleMask_ & WindowStyle::titled))
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // Borderless windows above the normal level (overlays, indicators, HUDs) stay out of the
  // task bar. Non-activating windows are shown without activation (WA_ShowWithoutActivating)
  // but still take keyboard focus when they are made key.
  if (!(styleMask_ & WindowStyle::titled) && level_ > WindowLevel::normal) f = (f & ~Qt::Window) | Qt::Tool;
  // An overlay is no window manager's: it is never framed (a frame would take its shape again at
  // every change, and the X server would repaint the frame clipped against it), stacked by the
  // program and never given the keyboard (WM_HINTS input False, no WM_TAKE_FOCUS).
  if (overlayPlacement_) f |= Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
  return f;
}

void Window::applyQtFlags() {
  Qt::WindowFlags f = qtFlags();
  if (qt_->windowFlags() != f) {
    if (QWindow* handle = qt_->internalWinId() ? qt_->windowHandle() : nullptr) {
      // The native window stays: the window system hears the new hints (keep-above state, window
      // type, input transparency) on it. Setting the widget's flags would hide it and make a new
      // one, losing its place, focus and shapes.
      Qt::WindowFlags given = f;
      if (QGuiApplication::platformName() == QLatin1String("xcb") &&
          ((handle->flags() ^ f) & Qt::WindowStaysOnTopHint)) {
        // X11's platform would make yet another native window at the next show (see keepAboveOwn_).
        given.setFlag(Qt::WindowStaysOnTopHint, handle->flags().testFlag(Qt::WindowStaysOnTopHint));
        keepAboveOwn_ = true;
      }
      qt_->overrideWindowFlags(f);
      handle->setFlags(given);
      followKeepAbove();
      scheduleShapeUpdate();
    } else {
      qt_->setWindowFlags(f);
    }
    applyAcceptsFocus();  // the flags above do not carry it
    followFocusObject();
  }
  if (!opaque_ && qt_->internalWinId() && !qt_->testAttribute(Qt::WA_TranslucentBackground))
    Log::error("[Window] Fenster ohne Alphakanal erzeugt und erst danach durchsichtig gemacht: es bleibt deckend. "
               "Durchsichtig machen, bevor es zum ersten Mal gezeigt wird.");
  qt_->setAttribute(Qt::WA_TranslucentBackground, !opaque_);
  qt_->setAttribute(Qt::WA_ShowWithoutActivating,
                    (styleMask_ & WindowStyle::nonactivatingPanel) != 0 || !canBecomeKeyWindow());
  // A panel that leaves another program active still explains its controls.
  if (styleMask_ & WindowStyle::nonactivatingPanel) qt_->setAttribute(Qt::WA_AlwaysShowToolTips);
  qt_->setWindowOpacity(alpha_);
}

void Window::followKeepAbove() {
  // Qt tells the window manager its own hint whenever it applies the flags: the window's state
  // goes after it.
  if (keepAboveOwn_ && qt_->internalWinId())
    detail::setNativeKeepAbove(*qt_, qt_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void Window::setStyleMask(std::uint64_t mask) {
  styleMask_ = mask;
  applyQtFlags();
}

void Window::setLevel(int level) {
  level_ = level;
  applyQtFlags();
  restack();
}

void Window::setOpaque(bool opaque) {
  if (opaque == opaque_) return;
  opaque_ = opaque;
  forgetDrawnRegion();
  applyQtFlags();
  qt_->update();
}

void Window::setBackgroundColor(const Color& c) {
  background_ = c;
  qt_->update();
}

// ---- Shapes -------------------------------------------------------------------------------------------------

using detail::clearMask;
using detail::runCount;
using detail::thresholdMask;

namespace {
// Shapes follow what the window draws at most this often (ms): a window that redraws for every
// pen sample is reshaped once per burst, not per frame.
constexpr int kShapeUpdateDelayMs = 30;
// How long the overlays stay cut around what a window of the program showed before its shape
// changed (ms): past their own update after the change, and the X server's showing of it.
constexpr int kShownBeforeKeptMs = 4 * kShapeUpdateDelayMs;
// The most runs of pixels (rectangles, about) a shape is made of: a grid over the screen has a
// few thousand, a perspective of hundreds of rays across it a hundred thousand or more, which
// would keep the window system busy for seconds at every change.
constexpr std::size_t kMaxShapeRuns = 20000;
// The product of the rectangles of an old and a new cut beyond which the old one goes first (see
// updateShapes): the X server's repaint of what a change uncovers takes about a nanosecond per
// pair of rectangles, so that beyond this it would keep every other program waiting for more than
// some milliseconds.
constexpr double kLargeShapeSwap = 4e6;
// An overlay's cut of this many runs or more clips every window below it so finely that the X
// server's repaint of one of them (another program's window opened, moved or closed over the
// guides: each exposed rectangle against each of the clip's) would keep every program waiting for
// more than some milliseconds, as above: while one shows, the server keeps the windows' pictures
// apart (CompositingManager::keepWindowPicturesApart).
constexpr std::size_t kPicturesApartRuns = 2048;
// The alpha a pixel must exceed to be in the shape, from exact (any) to only opaque pixels.
constexpr int kShapeThresholds[] = {0, 16, 24, 32, 40, 48, 56, 64, 96, 128, 192, 254};
int thresholdStep(int threshold) {
  int step = 0;
  while (step + 1 < int(std::size(kShapeThresholds)) && kShapeThresholds[step] < threshold) ++step;
  return step;
}

// The set bits of a mask (QImage::Format_MonoLSB) as a region.
QRegion regionOfMask(const QImage& mask) {
  std::vector<QRect> rects;
  detail::rectanglesOfMask(mask, rects);
  QRegion region;
  region.setRects(rects.data(), int(rects.size()));
  return region;
}

// Copies the alpha of `area` (window pixels) from `pixels`, an ARGB rendering whose top left is
// `origin` in the window, into `alpha`.
void copyAlpha(QImage& alpha, const QImage& pixels, QPoint origin, const QRect& area) {
  const QRect r = area & QRect(origin, pixels.size()) & alpha.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(pixels.constScanLine(y - origin.y())) - origin.x();
    uchar* target = alpha.scanLine(y);
    for (int x = r.left(); x <= r.right(); ++x) target[x] = uchar(qAlpha(source[x]));
  }
}

// Whether two shapes are the same (none: the whole window; a null mask: nothing).
bool isSameShape(const std::optional<QImage>& a, const std::optional<QImage>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->isNull() || b->isNull()) return a->isNull() == b->isNull();
  if (a->cacheKey() == b->cacheKey()) return true;  // one image, shared
  return a->size() == b->size() && a->sizeInBytes() == b->sizeInBytes() &&
         std::memcmp(a->constBits(), b->constBits(), std::size_t(a->sizeInBytes())) == 0;
}

// The pixels set in `before` and not in `after` (masks of one size).
QImage uncoveredPixels(const QImage& before, const QImage& after) {
  QImage out(before.size(), QImage::Format_MonoLSB);
  const auto bytes = std::size_t(std::min(before.bytesPerLine(), after.bytesPerLine()));
  for (int y = 0; y < out.height(); ++y) {
    const uchar* a = before.constScanLine(y);
    const uchar* b = after.constScanLine(y);
    uchar* o = out.scanLine(y);
    for (std::size_t i = 0; i < bytes; ++i) o[i] = uchar(a[i] & ~b[i]);
  }
  return out;
}

// Whether every pixel of the mask is set (its row padding aside).
bool isWholeMask(const QImage& mask) {
  const int w = mask.width();
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* line = mask.constScanLine(y);
    for (int i = 0; i < w / 8; ++i)
      if (line[i] != 0xff) return false;
    if (w % 8 != 0 && (line[w / 8] & ((1u << (w % 8)) - 1)) != ((1u << (w % 8)) - 1)) return false;
  }
  return true;
}

// The window pixels that cover `r` (window points) at `scale` pixels a point.
QRect pixelsCovering(const QRect& r, double scale) {
  return QRect(QPoint(int(std::floor(r.left() * scale)), int(std::floor(r.top() * scale))),
               QPoint(int(std::ceil((r.right() + 1) * scale)) - 1, int(std::ceil((r.bottom() + 1) * scale)) - 1));
}

// Every window follows the compositing manager's coming and going.
// Registered once for the life of the process, with no token kept (see watchAppearance).
void watchCompositingManager() {
  static const bool watching = [] {
    NotificationCenter::shared()
        .addObserver(CompositingManager::kDidChangeNotification, {}, nullptr,
                     [](const Notification&) {
                       // The overlays first: a compositing manager gone, the X server shows them
                       // uncut (black) until they have dropped their drawing.
                       const std::vector<Window*> all = Window::windows();
                       for (Window* w : all)
                         if (w->hasOverlayPlacement()) w->updateShapes();
                       for (Window* w : all)
                         if (!w->hasOverlayPlacement()) w->updateShapes();
                     })
        .detach();
    NotificationCenter::shared()
        .addObserver(CompositingManager::kDidMoveHeldWindowsNotification, {}, nullptr,
                     [](const Notification&) { Window::overlaysMovedBetweenDesktopAndBackdrop(); })
        .detach();
    return true;
  }();
  (void)watching;
}
}  // namespace

bool Window::isSeeThrough() const { return !opaque_; }


void Window::markDrawnPixels(const QRegion& area) {
  const double scale = qt_->devicePixelRatioF();
  QRect box = area.boundingRect();
  if (box.isEmpty()) return;
  // Edges finished, each pixel is judged by those around it: they are drawn too.
  if (finishesEdges_) {
    const int reach = int(std::ceil(detail::kEdgeReach / scale));
    box = box.adjusted(-reach, -reach, reach, reach) & qt_->rect();
  }
  const QRect pixels = pixelsCovering(box, scale);
  // Right after Qt has painted and put them, the window's pixels are in its backing store, with
  // the alpha its views drew (finished edges keep it): the cut takes them from there instead of
  // drawing the views once more. Not while the screens change (it shows nothing then) nor for the
  // backdrop, which is given the views' own colours.
  const QImage* shown = readsShownPixels_ && !awayForScreens_ && !laidIntoBackdrop_ ? shownPixels_ : nullptr;
  if (shown && (!shown->rect().contains(pixels) || (shown->format() != QImage::Format_ARGB32_Premultiplied &&
                                                    shown->format() != QImage::Format_ARGB32)))
    shown = nullptr;
  if (shown && !finishesEdges_) {
    for (const QRect& r : area) {
      const QRect covered = pixelsCovering(r, scale);
      copyAlpha(shapeCut_.alpha(), *shown, QPoint(), covered);
      shapeCut_.alphaChanged(covered);
    }
    return;
  }
  QImage image;
  if (shown) {
    image = shown->copy(pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
  } else {
    image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    // Taken from the screen while the screens change, the window shows nothing: its cut is made
    // of what the views draw now, which it shows when it comes back, rather than of what it showed.
    bool& rendering = awayForScreens_ ? renderingNewest_ : renderingForShape_;
    rendering = true;
    qt_->render(&image, QPoint(), QRegion(box), QWidget::DrawChildren);
    rendering = false;
  }
  if (finishesEdges_) {
    const QImage drawn = image;
    for (const QRect& r : area)
      detail::finishEdgePixels(drawn, image, pixelsCovering(r, scale).translated(-pixels.topLeft()), detail::EdgeFinish::drop);
  }
  QRegion put;
  for (const QRect& r : area) {
    const QRect covered = pixelsCovering(r, scale);
    copyAlpha(shapeCut_.alpha(), image, pixels.topLeft(), covered);
    shapeCut_.alphaChanged(covered);
    put += covered;
  }
  if (laidIntoBackdrop_ &&
      CompositingManager::putHeldPixels(std::uint32_t(qt_->internalWinId()), shapeCut_.size(), image, pixels.topLeft(), put))
    heldPixelsPut_ += put;
}

const QImage& Window::drawnMask() {
  const QSize size = qt_->size() * qt_->devicePixelRatioF();
  if (shapeCut_.size() != size) {
    const int threshold = shapeCut_.threshold();
    shapeCut_.reset(size);
    shapeCut_.setThreshold(threshold);
    paintedSinceShape_ = QRegion(qt_->rect());
  }
  if (!paintedSinceShape_.isEmpty()) {
    // Only the parts painted since the last look can show something else now: a window that
    // redraws a small part for every pen sample costs that part, not itself.
    markDrawnPixels(paintedSinceShape_);
    paintedSinceShape_ = QRegion();
  }
  return shapeCut_.drawn();
}

void Window::setShapeThreshold(int threshold) { shapeCut_.setThreshold(threshold); }

QRegion Window::drawnRegion() {
  const QRect whole(QPoint(0, 0), qt_->size() * qt_->devicePixelRatioF());
  if (!isSeeThrough()) return QRegion(whole);
  const QImage& drawn = drawnMask();
  if (shapeCut_.threshold() == 0) return regionOfMask(drawn);
  QImage exact = drawn.copy();
  thresholdMask(exact, shapeCut_.alpha(), 0, exact.rect());
  return regionOfMask(exact);
}

void Window::forgetDrawnRegion() {
  shapeCut_.reset(QSize());
  paintedSinceShape_ = QRegion();
}

void Window::windowDidPaint(const QRegion& painted) {
  if (renderingForShape_ || renderingNewest_ || exportingInk_) return;
  if (!shapeCut_.isNull()) paintedSinceShape_ += painted - markedBeforeShowing_;
  if (shapesFollowDrawing()) scheduleShapeUpdate();
  scheduleInkExport();
}

bool Window::shapesFollowDrawing() const {
  // Blended by a compositing manager, a window that ignores the mouse is given no cut and takes
  // the mouse on its mouse areas only: its paints (one a display refresh under a moving pen)
  // change neither shape, and no shape timer runs for them. The first paint after the compositing
  // manager came or went still looks.
  const bool composed = CompositingManager::isRunning();
  return !(composed && shapedComposed_ && ignoresMouse_ && isSeeThrough());
}

// A window that ignores the mouse (the overlay's pen window, which redraws the smoothing visual at
// each display refresh) puts what its views draw again on the screen itself, through the X
// connection's socket. Qt's backing store shares its pixels with the X server and, before painting
// where its last put may still be read, waits for the server's answer: every such redraw (the
// visual's old and new places overlap) would wait once, waking the main thread and Qt's X reader
// once more. The views draw the same pixels either way. Large redraws go through the backing
// store, whose shared pixels cost the X server less than so many through the socket, as does a
// paint of Qt's own (an exposure too large to put, a view shown or hidden); when the compositing
// manager comes or goes the window is painted whole by Qt again. Blended by a compositing manager
// such a window has no cut; without one only an overlay puts its redraws itself, and its cut
// takes the alpha of what it put (the views are not drawn a second time for it). A window of
// exact shape (the guides, which redraw at a change of settings, not for every pen sample) always
// paints through Qt, whose paints keep its large cut in step without a compositing manager.
namespace {
constexpr qint64 kMostPixelsPutItself = 256 * 256;
// The largest image kept for the redraws put through the socket: their regions lie within a box of
// about this size (the smoothing visual's old and new places).
constexpr qint64 kMostPixelsKeptForPuts = 512 * 512;
}

bool Window::putsViewsItself() const {
  if (exactShape_ || !ignoresMouse_ || !isSeeThrough()) return false;
  if (CompositingManager::isRunning()) return !shapesFollowDrawing();
  // Without a compositing manager: an overlay in its own cut (not held in the desktop's backdrop,
  // whose face shows what Qt paints), once its cut follows a desktop without blending.
  return overlayPlacement_ && !laidIntoBackdrop_ && !shapedComposed_;
}

bool Window::drawsViewsItself(QWidget& view, const QRect& area) {
  if (!qt_ || exactShape_ || renderingForShape_ || renderingNewest_ || exportingInk_) return false;
  const bool itself = visible_ && qt_->isVisible() && qt_->internalWinId() && putsViewsItself() &&
                      QGuiApplication::platformName() == QLatin1String("xcb");
  if (!itself) {
    if (std::exchange(viewsPut_, false)) qt_->update();
    return false;
  }
  if (!view.isVisible()) return true;  // as Qt's update: nothing shows it
  viewsToPut_ += (area & view.rect()).translated(view.mapTo(qt_.get(), QPoint()));
  if (!std::exchange(viewsPutDue_, true))
    QMetaObject::invokeMethod(qt_.get(), [this] { (void)putViewsDrawing(); }, Qt::QueuedConnection);
  return true;
}

bool Window::putViewsDrawing() {
  viewsPutDue_ = false;
  const QRegion area = std::exchange(viewsToPut_, QRegion()) & qt_->rect();
  if (area.isEmpty()) return true;
  qint64 size = 0;
  for (const QRect& r : area) size += qint64(r.width()) * r.height();
  const bool itself = visible_ && qt_->isVisible() && putsViewsItself() && size <= kMostPixelsPutItself;
  if (itself) {
    const double scale = qt_->devicePixelRatioF();
    const QRect pixels = pixelsCovering(area.boundingRect(), scale);
    QRegion devicePixels;
    for (const QRect& r : area) devicePixels += pixelsCovering(r, scale);
    // The image the views render into is kept from one redraw to the next (a new one, and the
    // painter's engine Qt makes for each, cost more than the redraw of a small visual); only the
    // pixels put are cleared, the others are neither drawn nor put.
    QImage oneOff;
    QImage* image = &viewsImage_;
    if (viewsImage_.isNull() || viewsImage_.devicePixelRatio() != scale || viewsImage_.width() < pixels.width() ||
        viewsImage_.height() < pixels.height()) {
      const bool sameScale = !viewsImage_.isNull() && viewsImage_.devicePixelRatio() == scale;
      const QSize size = sameScale ? pixels.size().expandedTo(viewsImage_.size()) : pixels.size();
      if (qint64(size.width()) * size.height() <= kMostPixelsKeptForPuts) {
        viewsImage_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
      } else {
        oneOff = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        image = &oneOff;
      }
      image->setDevicePixelRatio(scale);
    }
    for (const QRect& r : devicePixels) {
      const QRect local = r.translated(-pixels.topLeft()) & image->rect();
      for (int y = local.top(); y <= local.bottom(); ++y)
        std::memset(image->scanLine(y) + std::size_t(local.left()) * 4, 0, std::size_t(local.width()) * 4);
    }
    renderingOnCleared_ = true;
    qt_->render(image, QPoint(), area, QWidget::DrawChildren);
    renderingOnCleared_ = false;
    if (!nativePut_) nativePut_ = std::make_unique<detail::NativePixelsPut>();
    if (detail::putNativePixels(*qt_, *image, pixels.topLeft(), devicePixels, *nativePut_)) {
      viewsPut_ = true;
      // Cut to what it shows, the window takes the alpha of what it put: its next cut need not
      // draw the views there again. (At a fractional scale the pixels at the area's edges are
      // drawn clipped here, whole for the cut: those are looked at as before.)
      if (!renderingForShape_ && shapesFollowDrawing() && !laidIntoBackdrop_ && !awayForScreens_ &&
          !shapeCut_.isNull() && scale == std::floor(scale) && shapeCut_.size() == qt_->size() * scale) {
        for (const QRect& r : devicePixels) {
          copyAlpha(shapeCut_.alpha(), *image, pixels.topLeft(), r);
          shapeCut_.alphaChanged(r);
        }
        paintedSinceShape_ -= area;
      }
      windowDidShowDrawing();
      return true;
    }
  }
  if (!visible_ || !qt_->isVisible() || !putsViewsItself()) {
    if (std::exchange(viewsPut_, false)) qt_->update();
  }
  qt_->update(area);
  return false;
}

bool Window::viewsExposed(const QRegion& region) {
  if (!viewsPut_ || !qt_ || region.isEmpty()) return false;
  qint64 size = 0;
  for (const QRect& r : region) size += qint64(r.width()) * r.height();
  if (size <= kMostPixelsPutItself && putsViewsItself() && !renderingForShape_ && !renderingNewest_ && !exportingInk_) {
    // What the views asked to draw again goes out first, as it would have (a paint, which their
    // cut follows). Then what the window showed there, as a look for its cut draws it (the views'
    // last drawing, not recorded again): no paint of the views, only pixels the server let go.
    if (!viewsToPut_.isEmpty()) (void)putViewsDrawing();
    viewsToPut_ = region;
    renderingForShape_ = true;
    const bool put = putViewsDrawing();
    renderingForShape_ = false;
    return put;  // (else Qt was asked to paint it, which it does before it puts the exposure)
  }
  qt_->update(region);
  return false;
}

// Tests that read the real screen learn where this window's texts and glyphs are: its picture is
// drawn once more, a moment after the last paint, noting its marks (only with the export folder).
void Window::scheduleInkExport() {
  if (!InkMarks::exportFolder() || !visible_) return;
  if (!inkTimer_) {
    inkTimer_ = std::make_unique<QTimer>();
    inkTimer_->setSingleShot(true);
    QObject::connect(inkTimer_.get(), &QTimer::timeout, [this] { exportInk(); });
  }
  inkTimer_->start(150);
}

void Window::exportInk() {
  if (!visible_ || !qt_) return;
  exportingInk_ = true;
  InkMarks::startRecording();
  (void)grabImage(1.0);
  auto marks = InkMarks::stopRecording();
  exportingInk_ = false;
  // Qt's own labels and buttons draw no marks of the views: their shown texts are noted as well.
  InkMarks::appendWidgetTexts(*qt_, marks);
  InkMarks::writeExport(std::to_string(qt_->winId()) + ".json", marks);
}

// Without a compositing manager the X server shows the window's pixels within its cut as they
// are: a new drawing put on the screen through the old cut would be black wherever the old one
// drew and the new one does not, until the new cut comes. A window of exact shape (the guides,
// which redraw at a change of settings, not for every pen sample) looks at what it draws now
// before Qt puts it: cut first to the pixels both drawings show, then given its new cut at once
// once the drawing is out. (X requests of one connection are handled in order.)
void Window::windowWillShowDrawing(const QRegion& painted) {
  markedBeforeShowing_ = QRegion();
  windowDidPaint(painted);
  if (laidIntoBackdrop_ && visible_ && !renderingForShape_ && !renderingNewest_ && !exportingInk_) {
    // Below the backdrop's face the window shows nothing: the backdrop shows the new drawing as
    // soon as this paint is done.
    showingDrawing_ = true;
    return;
  }
  if (renderingForShape_ || renderingNewest_ || exportingInk_ || !exactShape_ || !visible_ || !overlayPlacement_ ||
      !boundingShape_ || boundingShape_->isNull() || shapedComposed_ || CompositingManager::isRunning())
    return;
  const QSize size = qt_->size() * qt_->devicePixelRatioF();
  if (shapeCut_.isNull() || shapeCut_.size() != size || boundingShape_->size() != size) return;
  // What was painted since the last look, this paint's area included. The window is inside its
  // own paint here: rendering it again is a nested paint Qt would warn about and whose end would
  // clear the outer paint's mark, so the mark is lifted for the render and put back.
  const bool inPaint = qt_->testAttribute(Qt::WA_WState_InPaintEvent);
  qt_->setAttribute(Qt::WA_WState_InPaintEvent, false);
  (void)drawnMask();
  qt_->setAttribute(Qt::WA_WState_InPaintEvent, inPaint);
  markedBeforeShowing_ = painted;
  shapeCut_.setCovered(areaOfProgramWindows());
  const QImage& now = shapeCut_.cut();
  QImage kept = boundingShape_->copy();
  bool changes = false;
  const auto bytes = std::size_t(std::min(kept.bytesPerLine(), now.bytesPerLine()));
  for (int y = 0; y < kept.height(); ++y) {
    uchar* k = kept.scanLine(y);
    const uchar* n = now.constScanLine(y);
    for (std::size_t i = 0; i < bytes; ++i) {
      changes |= (k[i] & ~n[i]) != 0;
      k[i] &= n[i];
    }
  }
  if (!changes) return;  // all it showed it draws still
  showingDrawing_ = true;
  const std::size_t keptRuns = runCount(kept);
  const double goneRuns = double(runCount(uncoveredPixels(*boundingShape_, kept)));
  // As in updateShapes: a large cut that replaces another goes whole first.
  if (double(keptRuns) * goneRuns > kLargeShapeSwap || keptRuns == 0) {
    detail::dropNativeBoundingShape(*qt_, uncoversDesktopWhole());
    boundingShape_ = QImage();
    boundingRuns_ = 0;
  } else {
    detail::setNativeShape(*qt_, detail::NativeShape::bounding, &kept);
    boundingShape_ = std::move(kept);
    boundingRuns_ = keptRuns;
  }
}

void Window::windowDidShowDrawing() {
  markedBeforeShowing_ = QRegion();
  if (std::exchange(showingDrawing_, false)) return updateShapes();
  // A window other than an overlay (a panel, a pop-up) paints at a change of its own, not for every
  // pen sample: its shapes follow as soon as the drawing is out, from the pixels Qt put, rather than
  // a moment later from a second drawing of its views.
  if (overlayPlacement_ || !shapeTimer_ || !shapeTimer_->isActive() || renderingForShape_ || renderingNewest_ ||
      exportingInk_ || !shownPixels_)
    return;
  readsShownPixels_ = true;
  updateShapes();
  readsShownPixels_ = false;
}

void Window::scheduleShapeUpdate() {
  // Shapes are the X window system's; elsewhere the compositor blends and hit-tests by itself.
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !visible_) return;
  if (!shapeTimer_) {
    shapeTimer_ = std::make_unique<QTimer>();
    shapeTimer_->setSingleShot(true);
    QObject::connect(shapeTimer_.get(), &QTimer::timeout, [this] { updateShapes(); });
  }
  if (!shapeTimer_->isActive()) shapeTimer_->start(kShapeUpdateDelayMs);
}

void Window::setExactShape(bool exact) {
  if (exact == exactShape_) return;
  exactShape_ = exact;
  if (exact && shapeThreshold() > 0) setShapeThreshold(0);
  scheduleShapeUpdate();
}

void Window::exposedByWindowSystem() {
  // A window manager frames the window at its map request and only then listens for its shape
  // changes; it takes the bounding shape as it finds it, the input shape only from a change it
  // hears. Behind a busy manager the shape timer sends the input shape before that, and the frame
  // would take the pointer on all of itself, where the window lets it through. The window is
  // mapped once the manager has framed it: the input shape goes once more then.
  if (!std::exchange(awaitingMap_, false)) return;
  inputShape_.reset();
  scheduleShapeUpdate();
}

void Window::updateShapes() {
  if (shapeTimer_) shapeTimer_->stop();
  showingDrawing_ = false;
  if (!visible_ || !qt_->internalWinId()) return;
  watchCompositingManager();
  const bool seeThrough = isSeeThrough();
  // Input: a see-through window takes the pointer only where it shows something, a window that
  // ignores the mouse nowhere. Qt empties the input region of the latter before the window is
  // mapped, which window managers that frame the window do not see; set here, after the map, the
  // manager hears it (ShapeNotify) and gives its frame the same region, so that the frame does
  // not take the clicks instead.
  // Bounding: without a compositing manager the transparent parts would show black. One counts
  // from the moment it has redirected the windows: until then the X server shows them as they
  // are (an uncut see-through window black), from then on only the compositing manager draws
  // them, blended, and the cuts go.
  const bool composed = CompositingManager::isRunning();
  const bool composedBefore = std::exchange(shapedComposed_, composed);
  const bool shapeBounds = seeThrough && !composed;
  // An overlay's pixels were drawn to be blended: shown as they are once the compositing manager
  // is gone, their faint parts would be dark. It shows nothing until it has drawn itself for a
  // desktop without blending (its views hear of the change too), and is cut to that drawing then.
  if (overlayPlacement_ && composedBefore && !composed) {
    const QImage nothing;
    detail::setNativeShape(*qt_, detail::NativeShape::bounding, &nothing);
    boundingShape_ = nothing;
    boundingRuns_ = 0;
    qt_->update();
    return scheduleShapeUpdate();
  }
  // Cut to its pixels without blending, a window other than an overlay shows its smoothed edges
  // whole (see EdgeFinisher); its cut is made of what it shows then.
  if (const bool finish = shapeBounds && !overlayPlacement_ && !exactShape_; finish != finishesEdges_) {
    finishesEdges_ = finish;
    if (!shapeCut_.isNull()) paintedSinceShape_ = QRegion(qt_->rect());
    static_cast<detail::WindowWidget*>(qt_.get())->finishEdges(finish);
  }
  // Shapes are masks of window pixels (a window with thousands of thin guide lines has more
  // rectangles than the window system takes in one list); none: the whole window.
  std::optional<QImage> drawn;
  std::size_t drawnRuns = 0;
  if ((seeThrough && !ignoresMouse_) || shapeBounds) {
    // The window system's work for a new shape grows with its rectangles, faster than their
    // number (it paints what a change uncovers rectangle against rectangle): beyond a few
    // thousand a shape leaves out the faintest pixels first, which without a compositing manager
    // show as near black anyway (hundreds of thin perspective rays across the screen).
    drawnMask();
    std::size_t runs = shapeCut_.drawnRuns();
    if (shapeThreshold() > 0 && runs < kMaxShapeRuns / 4) {
      setShapeThreshold(kShapeThresholds[std::size_t(thresholdStep(shapeThreshold()) - 1)]);
      runs = shapeCut_.drawnRuns();
    }
    for (int step = thresholdStep(shapeThreshold()); !exactShape_ && runs > kMaxShapeRuns && step + 1 < int(std::size(kShapeThresholds));) {
      setShapeThreshold(kShapeThresholds[std::size_t(++step)]);
      runs = shapeCut_.drawnRuns();
    }
    drawn = shapeCut_.drawn();
    drawnRuns = runs;
    // A window that draws all of itself keeps its plain rectangle.
    if (isWholeMask(*drawn)) drawn.reset();
  }

  const std::optional<QImage> input = ignoresMouse_ ? std::optional<QImage>(mouseAreasMask()) : drawn;
  if (!isSameShape(input, inputShape_)) {
    detail::setNativeShape(*qt_, detail::NativeShape::input, input ? &*input : nullptr);
    inputShape_ = input;
  }
  std::optional<QImage> bounds = shapeBounds ? drawn : std::nullopt;  // none: the whole window
  // An overlay leaves out what the program's own windows cover: they lie above it, and when one
  // goes, moves or shrinks, the X server repaints the desktop it uncovers clipped against every
  // rectangle of the cuts there (below the panel, thousands of them: a panel that shrinks at a
  // click would keep it busy for a second at hundreds of rays).
  // The cut is kept between updates: only the rows the window painted since, or where what the
  // program's windows cover changed, are cut again and compared with the bounding shape given.
  QRegion covered;
  const bool cutOut = bounds && !bounds->isNull() && overlayPlacement_;
  bool givenCut = false;  // the bounding shape is the cut given last time
  if (cutOut) {
    covered = areaOfProgramWindows();
    shapeCut_.setCovered(covered);
    bounds = shapeCut_.cut();
    drawnRuns = shapeCut_.cutRuns();
    givenCut = boundingShape_ && !boundingShape_->isNull() && boundingShape_->cacheKey() == givenCutKey_ &&
               boundingShape_->size() == bounds->size();
  }
  // (Kept while a large cut goes whole for a moment before its successor, see windowWillShowDrawing.)
  keepsPicturesApart_ = cutOut && drawnRuns >= kPicturesApartRuns;
  if (keepsPicturesApart_) {
    CompositingManager::keepWindowPicturesApart(true);
    // (Shown in the backdrop with a background, the window's cut would be filled rectangle by
    // rectangle against every one of its rectangles.)
    detail::clearNativeBackground(*qt_);
    CompositingManager::holdInBackdrop(std::uint32_t(qt_->internalWinId()));
  }
  const bool laid = keepsPicturesApart_ && CompositingManager::holdsInBackdrop(std::uint32_t(qt_->internalWinId())) &&
                    layIntoBackdrop();
  const bool leftBackdrop = !laid && std::exchange(laidIntoBackdrop_, false);
  if (laid) {
    shapeCut_.forgetChanges();
  } else if (givenCut ? shapeCut_.differsFrom(*boundingShape_) : !isSameShape(bounds, boundingShape_)) {
    if (overlayPlacement_) detail::clearNativeBackground(*qt_);
    // The X server repaints the desktop a cut uncovers rectangle by rectangle, each clipped against
    // every rectangle of what still covers the desktop: a large cut (hundreds of perspective rays,
    // 700,000 rectangles) replaced by another large one, or given to a window that covered all of
    // itself (at its start), takes it seconds to minutes. The old cut goes first then: the desktop
    // is uncovered against nothing of this window's, and the new cut uncovers only this window,
    // which the program repaints (its guides are missing for that moment).
    double uncoveredRuns = double(drawnRuns);  // the whole window before: all but the new cut
    if (awayForScreens_ || (boundingShape_ && boundingShape_->isNull())) {  // (away: it uncovers nothing)
      uncoveredRuns = 0.0;
    } else if (givenCut) {
      uncoveredRuns = double(shapeCut_.uncoveredRuns(*boundingShape_));
    } else if (boundingShape_ && bounds && !bounds->isNull() && bounds->size() == boundingShape_->size()) {
      // What the program's windows cover is not uncovered.
      QImage gone = uncoveredPixels(*boundingShape_, *bounds);
      clearMask(gone, covered);
      uncoveredRuns = double(runCount(gone));
    } else if (boundingShape_) {
      uncoveredRuns = double(runCount(*boundingShape_));
    }
    if (bounds && double(drawnRuns) * uncoveredRuns > kLargeShapeSwap)
      detail::dropNativeBoundingShape(*qt_, uncoversDesktopWhole());
    detail::setNativeShape(*qt_, detail::NativeShape::bounding, bounds ? &*bounds : nullptr);
    boundingRuns_ = bounds ? drawnRuns : 0;
    // The cut's own image stays unshared: the next update changes it in place. The cut given last
    // is brought up to date where it may have changed (a full screen's mask copied at every update
    // of a pen's cut cost more than the rest of the update's own work on it).
    if (givenCut) shapeCut_.copyChangesTo(*boundingShape_);
    else boundingShape_ = cutOut ? bounds->copy() : bounds;
    if (!overlayPlacement_) followShownPixels(bounds && !bounds->isNull() ? regionOfMask(*bounds) : QRegion());
  }
  if (cutOut && !laid) {
    givenCutKey_ = boundingShape_->cacheKey();
    shapeCut_.forgetChanges();
  }
  // Cut again (or hidden), the window goes above the backdrop's face, which lets its drawing go.
  if (leftBackdrop) {
    heldPixelsPut_ = QRegion();
    CompositingManager::forgetHeldDrawing(std::uint32_t(qt_->internalWinId()));
  }
  followLargeCuts();
  // Cut to its pixels, the window takes the pointer only on them (the X server clips the input
  // region by the bounding one): a catcher above it takes the mouse areas whole.
  if (shapeBounds && ignoresMouse_ && !mouseAreas_.empty()) {
    const QImage mask = mouseAreasMask();
    if (!mouseCatcher_ || !isSameShape(mask, catcherShape_)) placeMouseCatcher(mask);
  } else if (mouseCatcher_) {
    mouseCatcher_ = detail::setMouseCatcher(*qt_, mouseCatcher_, nullptr);
    catcherShape_.reset();
  }
}

bool Window::layIntoBackdrop() {
  const auto id = std::uint32_t(qt_->internalWinId());
  // Held, nothing of the program's windows is left out of the cut.
  shapeCut_.setCovered(areaOfProgramWindows());
  if (!laidIntoBackdrop_) {
    // Its pixels whole, once; from then on where it paints.
    laidIntoBackdrop_ = true;
    heldPixelsPut_ = QRegion();
    paintedSinceShape_ = QRegion(qt_->rect());
  }
  (void)drawnMask();
  if (heldPixelsPut_.isEmpty() && !CompositingManager::showsHeldDrawing(id)) {
    laidIntoBackdrop_ = false;  // the backdrop cannot show it
    return false;
  }
  if (!CompositingManager::showHeldDrawing(id, shapeCut_.cut(), std::exchange(heldPixelsPut_, QRegion()))) {
    laidIntoBackdrop_ = false;
    CompositingManager::forgetHeldDrawing(id);
    return false;
  }
  // Below the face now: its cut goes (a plain window clips nothing the X server must work out).
  if (boundingShape_) {
    detail::setNativeShape(*qt_, detail::NativeShape::bounding, nullptr);
    boundingShape_.reset();
    boundingRuns_ = 0;
  }
  return true;
}

void Window::screensWillChange() {
  // Nested (a layout of the program's own within a change of the screens): the outermost decides.
  if (registry().largeCutsAway++ > 0) return;
  for (Window* w : registry().all) {
    // Held in the backdrop a window has no cut (the backdrop's face shows its drawing), and a
    // small cut costs the X server little: those stay.
    if (!w->visible_ || !w->overlayPlacement_ || w->awayForScreens_ || !w->qt_->internalWinId() ||
        !w->boundingShape_ || w->boundingShape_->isNull() || w->boundingRuns_ < kPicturesApartRuns)
      continue;
    w->awayForScreens_ = true;
    detail::setNativeWindowShown(*w->qt_, false);
  }
}

void Window::screensDidChange() {
  if (registry().largeCutsAway > 0 && --registry().largeCutsAway > 0) return;
  const std::vector<Window*> all = registry().all;  // (a shape update may not open windows, but be safe)
  for (Window* w : all) {
    const auto& reg = registry().all;
    if (std::find(reg.begin(), reg.end(), w) == reg.end() || !w->awayForScreens_) continue;
    // Hidden by an observer meanwhile, the window stays hidden (and is cut again when it shows).
    if (w->visible_) w->updateShapes();
    w->awayForScreens_ = false;
    if (w->visible_) detail::setNativeWindowShown(*w->qt_, true);
  }
}

void Window::layOutWithLargeCutsAway(const std::function<void()>& layOut) {
  screensWillChange();
  layOut();
  screensDidChange();
}

namespace detail {
QRect pointerPixelsIn(double minX, double minY, double maxX, double maxY, double height, double scale) {
  // Far beyond any window: kept to what an int holds.
  const auto whole = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
  // Columns c with minX <= c / scale < maxX; rows r with minY <= height - r / scale < maxY.
  const int left = whole(std::ceil(minX * scale)), right = whole(std::ceil(maxX * scale)) - 1;
  int top = whole(std::floor((height - maxY) * scale)) + 1;
  const int bottom = whole(std::floor((height - minY) * scale));
  // The top row stands on the window's top edge, which no area holds: one that reaches the edge
  // takes the row as well, so an area of the whole window takes all of it.
  if (maxY >= height) top = std::min(top, 0);
  if (right < left || bottom < top) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Called by the screens (Screen.cpp) around the observers of a change.
void screensWillChange() { Window::screensWillChange(); }
void screensDidChange() { Window::screensDidChange(); }
}  // namespace detail

void Window::followLargeCuts() {
  bool large = false;
  for (const Window* w : registry().all)
    large = large || (w->visible_ && w->keepsPicturesApart_);
  CompositingManager::keepWindowPicturesApart(large);
}

bool Window::uncoversDesktopWhole() const {
  // What this window's cut uncovers of the desktop is best repainted as one area when the other
  // windows of the program are cut to far fewer rectangles (the rest of the screen's windows are
  // mostly plain rectangles): it is then clipped against little.
  std::size_t othersRuns = 0;
  for (const Window* w : registry().all)
    if (w != this && w->visible_) othersRuns += w->boundingRuns_;
  return othersRuns * 4 < boundingRuns_;
}

QRegion Window::areaOfProgramWindows() const {
  // Held in the desktop's backdrop, the window lies below every other: what it shows under them
  // never shows, and what it stops showing there is the backdrop's, which the X server does not
  // repaint against them (its picture is kept apart) but against this window's cut.
  if (qt_->internalWinId() && CompositingManager::holdsInBackdrop(std::uint32_t(qt_->internalWinId()))) return {};
  QRegion area;
  const QPoint origin = qt_->geometry().topLeft();
  const double scale = qt_->devicePixelRatioF();
  // The visible windows' widgets, found from Qt's native windows (its list of top-level widgets is
  // picked from every widget of the program, at every update of a pen's cut).
  for (QWindow* handle : QGuiApplication::topLevelWindows()) {
    QWidget* widget = handle->handle() ? QWidget::find(handle->winId()) : nullptr;
    if (!widget || !widget->isWindow() || !widget->isVisible() || widget == qt_.get()) continue;
    const auto owner = std::find_if(registry().all.begin(), registry().all.end(),
                                    [widget](Window* w) { return w->qt_.get() == widget; });
    const Window* window = owner != registry().all.end() ? *owner : nullptr;
    if (window && window->overlayPlacement_) continue;
    if (window && window->boundingShape_) {
      // A see-through window covers what it shows, and for a moment after its last change what it
      // showed before (the window itself may shrink only now), with a pixel more around for
      // rounding: beside its pixels the guides show.
      const QRegion shown = (window->shown_ | window->shownBefore_)
                                .translated(widget->geometry().topLeft() * scale - origin * scale);
      area += shown | shown.translated(-1, 0) | shown.translated(1, 0) | shown.translated(0, -1) | shown.translated(0, 1);
      continue;
    }
    // With the window manager's frame, and a pixel more around for rounding.
    const QRect r = widget->frameGeometry().translated(-origin).adjusted(-1, -1, 1, 1);
    area += pixelsCovering(r, scale);
  }
  return area;
}

void Window::followShownPixels(const QRegion& shown) {
  if (shown == shown_) return;
  shownBefore_ |= std::exchange(shown_, shown);
  programWindowChanged(qt_.get());
  // Once the overlays have been cut around the new shape and the X server shows it, what the
  // window showed before and no longer shows is theirs again (kept, the guides there would stay
  // missing until the window's next change).
  if (!shownBeforeTimer_) {
    shownBeforeTimer_ = std::make_unique<QTimer>();
    shownBeforeTimer_->setSingleShot(true);
    QObject::connect(shownBeforeTimer_.get(), &QTimer::timeout, [this] {
      if (shownBefore_.isEmpty()) return;
      shownBefore_ = QRegion();
      programWindowChanged(qt_.get());
    });
  }
  shownBeforeTimer_->start(kShownBeforeKeptMs);
}

void Window::programWindowChanged(const QWidget* window) {
  for (Window* w : registry().all)
    if (w->overlayPlacement_ && w->qt_.get() != window) w->scheduleShapeUpdate();
}

void Window::placeMouseCatcher(const QImage& mask) {
  static const bool handled = [] {
    detail::setMouseCatcherHandler([](std::uint32_t catcher, const detail::CaughtMouse& caught) {
      const auto& all = Window::windowList();
      if (catcher == 0 || std::none_of(all.begin(), all.end(), [&](Window* w) { return w->mouseCatcher_ == catcher; }))
        return false;
      // Qt hands on the events of its windows read with this one after this call: this one
      // waits for them (see CaughtMouseQueue).
      if (detail::heldCatcherEvents().hold(catcher, caught))
        QMetaObject::invokeMethod(
            qApp,
            [] {
              detail::heldCatcherEvents().deliverAll([](const detail::CaughtMouseQueue::Held& held) {
                Window::handOnCaught(held.catcher, held.mouse);
              });
            },
            Qt::QueuedConnection);
      return true;
    });
    return true;
  }();
  (void)handled;
  mouseCatcher_ = detail::setMouseCatcher(*qt_, mouseCatcher_, &mask);
  catcherShape_ = mask;
}

void Window::moveMouseCatcherWithWindow() {
  // An overlay taken to another screen keeps its areas: only its place changed. (The program's
  // other windows with a catcher, a docked panel's notch, are hidden and shown again to move.)
  if (overlayPlacement_ && mouseCatcher_ && catcherShape_) placeMouseCatcher(*catcherShape_);
}

void Window::handOnCaught(std::uint32_t catcher, const detail::CaughtMouse& caught) {
  // The catcher may have gone with its window meanwhile.
  for (Window* w : windows())
    if (w->mouseCatcher_ == catcher) return w->mouseCaught(caught);
}

void Window::mouseCaught(const detail::CaughtMouse& caught) {
  using Kind = detail::CaughtMouse::Kind;
  if (caught.button > 3) return;  // the wheel's
  const double scale = qt_->devicePixelRatioF();
  const Point location(caught.position.x() / scale, frame_.height() - caught.position.y() / scale);
  // The pointer coming onto and leaving a catcher is the window's own (its tracking areas hear
  // of it), except over an overlay, whose handles follow the pointer themselves.
  if (caught.kind == Kind::entered || caught.kind == Kind::left) {
    if (overlayPlacement_) return;
    if (caught.kind == Kind::entered) mouseEnteredWindow(location);
    else mouseLeftWindow();
    return;
  }
  UIEvent e;
  e.timestamp = Clock::current().uptime();
  e.locationInWindow = location;
  e.locationOnScreen = convertPointToScreen(e.locationInWindow);
  e.modifierFlags = (caught.shift ? ModifierFlag::shift : 0) | (caught.control ? ModifierFlag::control : 0) |
                    (caught.alt ? ModifierFlag::option : 0) | (caught.super ? ModifierFlag::command : 0);
  e.buttonNumber = caught.button == 1 ? 0 : caught.button == 3 ? 1 : 2;
  // Counted as Qt's presses are: a double click on a handle is one whichever window took it.
  auto& clicks = detail::gClicks;
  e.clickCount = caught.kind == Kind::press
                     ? clicks.press(e.buttonNumber, e.locationOnScreen.value_or(Point()), caught.time)
                     : std::max(clicks.count(), 1);
  switch (caught.kind) {
    case Kind::press:
      e.type = e.buttonNumber == 0 ? UIEventType::leftMouseDown
               : e.buttonNumber == 1 ? UIEventType::rightMouseDown
                                     : UIEventType::otherMouseDown;
      break;
    case Kind::release:
      e.type = e.buttonNumber == 0 ? UIEventType::leftMouseUp
               : e.buttonNumber == 1 ? UIEventType::rightMouseUp
                                     : UIEventType::otherMouseUp;
      break;
    case Kind::drag: e.type = UIEventType::leftMouseDragged; break;
    case Kind::entered:
    case Kind::left: return;
  }
  sendEvent(e);
}

QImage Window::mouseAreasMask() const {
  if (mouseAreas_.empty()) return QImage();
  const double scale = qt_->devicePixelRatioF();
  // Made again only when the areas or the window's size change (shapes are looked at after every
  // paint of a pen stroke).
  if (!mouseMask_.isNull() && mouseMask_.size() == qt_->size() * scale) return mouseMask_;
  QImage& mask = mouseMask_;
  mask = QImage(qt_->size() * scale, QImage::Format_MonoLSB);
  mask.fill(0);
  const double height = frame_.height();
  for (const Rect& r : mouseAreas_) {
    // The pixels where the pointer stands in the area: the window takes a press exactly where the
    // view's hit test of that point finds a handle.
    const QRect px = detail::pointerPixelsIn(r.minX(), r.minY(), r.maxX(), r.maxY(), height, scale) & mask.rect();
    for (int y = px.top(); y <= px.bottom(); ++y) {
      uchar* bits = mask.scanLine(y);
      for (int x = px.left(); x <= px.right(); ++x) bits[x >> 3] |= uchar(1u << (x & 7));
    }
  }
  return mask;
}

void Window::setMouseAreas(std::vector<Rect> areas) {
  if (areas == mouseAreas_) return;
  mouseAreas_ = std::move(areas);
  mouseMask_ = QImage();
  scheduleShapeUpdate();
}

void Window::setOverlayPlacement(bool overlay) {
  if (overlay == overlayPlacement_) return;
  if (qt_->internalWinId())
    Log::error("[Window] Overlay-Platzierung erst nach dem ersten Zeigen verlangt: der Fenstermanager kennt das Fenster schon.");
  overlayPlacement_ = overlay;
  applyQtFlags();
}

void Window::setHasShadow(bool shadow) {
  shadow_ = shadow;
  applyQtFlags();
}

void Window::setIgnoresMouseEvents(bool ignore) {
  if (ignore == ignoresMouse_) return;
  ignoresMouse_ = ignore;
  inputShape_.reset();  // the window system's input region is Qt's again (none, or all of it)
  applyQtFlags();
}

void Window::setCollectionBehavior(std::uint64_t behavior) {
  collection_ = behavior;
  applyWorkspaces();
}

void Window::applyWorkspaces() {
  onAllWorkspaces_ = detail::showOnAllWorkspaces(*qt_, (collection_ & CollectionBehavior::canJoinAllSpaces) != 0);
}

void Window::setMovableByWindowBackground(bool movable) { movableByBackground_ = movable; }

Rect Window::keepingTitleBarReachable(const Rect& frame, const EdgeInsets& decoration,
                                      const std::vector<Rect>& visibleFrames) {
  // The bar as the window manager draws it: over the window's top edge, as wide as the frame
  // with its side borders (y rises upwards).
  const double left = frame.minX() - decoration.left, width = frame.width() + decoration.left + decoration.right;
  const double height = std::max(0.0, decoration.top);
  const double top = frame.maxY() + height, bottom = frame.maxY();
  const double grip = std::min(kTitleBarGrip, width);
  auto reaches = [&](const Rect& v) { return std::min(left + width, v.maxX()) - std::max(left, v.minX()) >= grip; };
  // The top edge must lie on a screen that holds it from below (a monitor above another carries a
  // bar across their seam), and the bottom edge on one too, unless the bar has no height.
  bool topHeld = false, bottomHeld = height <= 0;
  for (const Rect& v : visibleFrames) {
    if (v.isEmpty() || !reaches(v)) continue;
    if (top > v.minY() && top <= v.maxY()) topHeld = true;
    if (bottom >= v.minY() && bottom < v.maxY()) bottomHeld = true;
  }
  if (topHeld && bottomHeld) return frame;
  // Otherwise onto the screen it needs the shortest move for: the bar whole within its height,
  // grip points of it within its width.
  std::optional<Rect> best;
  double bestDistance = 0;
  for (const Rect& v : visibleFrames) {
    if (v.isEmpty()) continue;
    const double x = std::clamp(left, v.minX() + grip - width, std::max(v.minX() + grip - width, v.maxX() - grip));
    const double y = std::clamp(top, std::min(v.minY() + height, v.maxY()), v.maxY());
    const double distance = std::hypot(x - left, y - top);
    if (best && distance >= bestDistance) continue;
    best = Rect{frame.minX() + (x - left), frame.minY() + (y - top), frame.width(), frame.height()};
    bestDistance = distance;
  }
  return best.value_or(frame);
}

void Window::setAlphaValue(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  qt_->setWindowOpacity(alpha_);
}

void Window::setTitle(const std::string& title) {
  title_ = title;
  qt_->setWindowTitle(QString::fromStdString(title));
}

// ---- Key, main, order ---------------------------------------------------------------------------------------

bool Window::canBecomeKeyWindow() const {
  return (styleMask_ & (WindowStyle::titled | WindowStyle::resizable)) != 0;
}

bool Window::canBecomeMainWindow() const {
  return canBecomeKeyWindow() && !(styleMask_ & WindowStyle::utilityWindow);
}

bool Window::isKeyWindow() const { return registry().key == this; }
bool Window::isMainWindow() const { return registry().main == this; }
Window* Window::keyWindow() { return registry().key; }
Window* Window::mainWindow() { return registry().main; }

void Window::makeKeyWindow() {
  if (!canBecomeKeyWindow()) return;
  becomeKey();
  // A non-activating panel that declines the keyboard (no field being edited) is key within the
  // program only: the window system is not asked to activate it.
  const QWindow* handle = qt_->windowHandle();
  if (visible_ && !(handle && handle->flags().testFlag(Qt::WindowDoesNotAcceptFocus))) qt_->activateWindow();
}

void Window::becomeKey() {
  auto& reg = registry();
  if (reg.key != this) {
    Window* old = reg.key;
    reg.key = this;
    if (old) old->applyAcceptsFocus();
    if (old && old->delegate_) old->delegate_->windowDidResignKey(*old);
    if (old) NotificationCenter::shared().post(kDidResignKeyNotification, static_cast<const void*>(old));
    if (delegate_) delegate_->windowDidBecomeKey(*this);
    NotificationCenter::shared().post(kDidBecomeKeyNotification, static_cast<const void*>(this));
  }
  if (canBecomeMainWindow() && reg.main != this) {
    Window* old = reg.main;
    reg.main = this;
    if (old && old->delegate_) old->delegate_->windowDidResignMain(*old);
    if (delegate_) delegate_->windowDidBecomeMain(*this);
  }
  applyAcceptsFocus();
}

void Window::applyAcceptsFocus() {
  // A non-activating panel takes no keyboard focus from the window system (clicks on it leave
  // the other application active) until it is made key, for a field that needs keys.
  // An untitled panel needs a field being edited as well: one made key at launch would otherwise
  // be activated by the window manager at the first click, and the toolkit would then put the
  // focus into its first field, so that the click meant for another field only ended that editing.
  // A titled one (preferences) takes the keyboard whenever the user clicks it, key or not: after
  // another program had the keyboard it is no longer key, and a window that declines the focus
  // would never be given it back by the window manager (its close command, fields and shortcut
  // recorders would type into the other program).
  if (!(styleMask_ & WindowStyle::nonactivatingPanel)) return;
  const bool acceptsFocus = (styleMask_ & WindowStyle::titled) || (isKeyWindow() && editingText_);
  if (QWindow* handle = qt_->windowHandle(); handle && handle->flags().testFlag(Qt::WindowDoesNotAcceptFocus) == acceptsFocus) {
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, !acceptsFocus);
    followKeepAbove();
  }
}

void Window::resignKey() {
  auto& reg = registry();
  if (reg.key == this) {
    reg.key = nullptr;
    if (delegate_) delegate_->windowDidResignKey(*this);
    NotificationCenter::shared().post(kDidResignKeyNotification, static_cast<const void*>(this));
  }
  if (reg.main == this) {
    reg.main = nullptr;
    if (delegate_) delegate_->windowDidResignMain(*this);
  }
  applyAcceptsFocus();
}

void Window::activatedByWindowSystem() {
  // Only the key status follows: asking the window system again for what it just gave would
  // answer its every late reply to an earlier request with a new one, and two windows that asked
  // in turn would take the keyboard from each other for ever.
  if (canBecomeKeyWindow() && registry().key != this) becomeKey();
  // With no control chosen for the keyboard, the toolkit would give it now to the first control
  // that Tab reaches, without a focus ring (those show after a Tab): Space or Return would press
  // a button or tick a box nobody pointed at. The window keeps the keyboard until Tab or a click
  // chooses a control; a control chosen before keeps it.
  if (!qt_->focusWidget()) qt_->setFocus(Qt::ActiveWindowFocusReason);
  // A field of a non-activating panel began editing before the window system gave the panel the
  // keyboard: the toolkit noted it as the window's focus but told it nothing yet.
  if (QWidget* field = qt_->focusWidget(); editingText_ && field && QApplication::focusWidget() != field) {
    field->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void Window::deactivatedByWindowSystem() {
  // No window of the program has the keyboard now: another application took it.
  if (QApplication::activeWindow()) return;
  keyboardGivenBackTo_ = 0;
  // While a field is still edited, the panel's own request for the keyboard may come after this
  // (the window system acting late on an earlier return): it still gives the keyboard back when
  // the editing ends, if it has it then.
  if (!editingText_) {
    keyboardTaken_ = false;
    keyboardReturnTo_ = 0;
    keyboardReturnAfterPress_ = false;
  }
  if (isKeyWindow()) resignKey();
}

namespace {
// A control that takes typed text: an editable line or text edit, a spin box.
bool takesTypedText(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  return widget && widget->isEnabled() && widget->testAttribute(Qt::WA_InputMethodEnabled);
}
}  // namespace

void Window::followFocusObject() {
  QWindow* handle = qt_->windowHandle();
  if (!handle || handle == focusFollowed_) return;
  focusFollowed_ = handle;
  std::weak_ptr<int> life = life_;
  QObject::connect(handle, &QWindow::focusObjectChanged, qt_.get(), [this, life](QObject* object) {
    if (!life.expired()) focusObjectChanged(object);
  });
}

void Window::focusAsTabWould(QWidget& control, bool forward) {
  Window* owner = nullptr;
  for (Window* w : windows())
    if (w->qt_.get() == control.window()) owner = w;
  const bool walking = owner && std::exchange(owner->walkingFocus_, true);
  control.setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  if (owner) owner->walkingFocus_ = walking;
}

void Window::focusObjectChanged(QObject* object) {
  // A non-activating panel leaves the keyboard with the application in front, except while one of
  // its fields is edited: the typed keys are meant for the field.
  if (!(styleMask_ & WindowStyle::nonactivatingPanel)) return;
  if (!takesTypedText(object)) {
    // Tab went on from a field to another of the panel's controls (a switch, a slider): the user
    // walks the panel by the keyboard, which stays with it until they click elsewhere.
    auto* control = qobject_cast<QWidget*>(object);
    if (walkingFocus_ && editingText_ && control && control->window() == qt_.get()) return;
    editingText_ = false;
    // A click on the panel ended the editing: the keyboard waits for the click's end.
    if (pressUnderWay_ && keyboardTaken_) {
      keyboardReturnAfterPress_ = true;
      return;
    }
    keyboardReturnAfterPress_ = false;
    applyAcceptsFocus();
    return returnKeyboard();
  }
  if (!visible_ || !canBecomeKeyWindow()) return;
  const bool keptThroughPress = std::exchange(keyboardReturnAfterPress_, false);
  editingText_ = true;
  // Kept through the click that began this editing: the window system is asked for nothing (a
  // request it acted on late could take the keyboard back from where the user has put it since).
  if (keptThroughPress && qt_->isActiveWindow()) return becomeKey();
  if (!keyboardTaken_) {
    // The toolkit may count the panel as active without the window system ever having given it
    // the keyboard: ask the display who has it.
    std::uint32_t holder = WindowActivation::shared().keyboardWindow();
    if (holder == qt_->internalWinId() && keyboardGivenBackTo_) holder = keyboardGivenBackTo_;
    if (holder != qt_->internalWinId()) {
      keyboardTaken_ = true;
      keyboardReturnTo_ = holder;
    }
  }
  makeKeyWindow();
}

void Window::returnKeyboard() {
  if (!keyboardTaken_) return;
  keyboardTaken_ = false;
  const std::uint32_t to = std::exchange(keyboardReturnTo_, 0);
  // Only while the panel still has it: the user may have given it to another window meanwhile.
  if (to && to != qt_->internalWinId() && qt_->isActiveWindow()) {
    WindowActivation::shared().giveKeyboardTo(to);
    keyboardGivenBackTo_ = to;
  }
}

void Window::followLeftButton(const QObject* handle, bool held) {
  if (!held && detail::gPressesUnderWay == 0) return;
  for (Window* w : windowList())
    if (w->qt_ && w->qt_->windowHandle() == handle) return w->setPressUnderWay(held);
}

void Window::setPressUnderWay(bool held) {
  if (pressUnderWay_ == held) return;
  pressUnderWay_ = held;
  detail::gPressesUnderWay += held ? 1 : -1;
  if (held || !keyboardReturnAfterPress_) return;
  // After the release has reached its control, whose action may begin another field's editing.
  std::weak_ptr<int> life = life_;
  QMetaObject::invokeMethod(
      qt_.get(), [this, life] { if (!life.expired()) returnKeyboardAfterPress(); }, Qt::QueuedConnection);
}

void Window::returnKeyboardAfterPress() {
  if (!std::exchange(keyboardReturnAfterPress_, false) || editingText_) return;
  applyAcceptsFocus();
  returnKeyboard();
}

void Window::makeKeyAndOrderFront() {
  orderFront();
  makeKeyWindow();
}

void Window::orderFront() {
  bool appearing = !visible_;
  auto controller = contentController_;
  if (appearing && controller) controller->viewWillAppear();
  visible_ = true;
  orderStamp_ = ++registry().orderCounter;
  // Subclasses may answer canBecomeKeyWindow differently from the base class the constructor saw.
  qt_->setAttribute(Qt::WA_ShowWithoutActivating,
                    (styleMask_ & WindowStyle::nonactivatingPanel) != 0 || !canBecomeKeyWindow());
  // A panel that leaves another program active still explains its controls.
  if (styleMask_ & WindowStyle::nonactivatingPanel) qt_->setAttribute(Qt::WA_AlwaysShowToolTips);
  if (appearing && !named_) {
    detail::nameNativeWindow(*qt_, classNameOf(*this));
    named_ = true;
  }
  if (appearing)
    detail::setNativeWindowRole(*qt_, ignoresMouse_ ? detail::NativeWindowRole::overlay : detail::NativeWindowRole::normal);
  if (appearing && qt_->internalWinId()) {
    // Cut to what it draws before the window system first shows it: without a compositing
    // manager a see-through window would show as a black box until its first paint is shaped.
    updateShapes();
    inputShape_.reset();  // sent once more after the map, for the manager that frames it
  }
  if (appearing) awaitingMap_ = true;
  // Hidden, the window carries its keep-above state for the window manager to read at the map.
  if (appearing) followKeepAbove();
  const WId native = qt_->internalWinId();
  qt_->show();
  if (QWindow* handle = qt_->windowHandle(); appearing && handle && handle->handle()) {
    // Qt adds its own hint to the states the window carries: one the window no longer has goes
    // again once it is mapped.
    if (keepAboveOwn_ && handle->flags().testFlag(Qt::WindowStaysOnTopHint) &&
        !qt_->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      followKeepAbove();
    if (native && handle->winId() != native)
      Log::error("[Window] Natives Fenster neu erzeugt (" + classNameOf(*this) +
                 "): das Fenster kennt das neue nicht (keine Rolle, kein Zuschnitt, nicht gestapelt).");
  }
  // A window the user minimised comes back (the window manager maps it again).
  if (qt_->windowState() & Qt::WindowMinimized) qt_->setWindowState(qt_->windowState() & ~Qt::WindowMinimized);
  applyAcceptsFocus();
  followFocusObject();
  if (appearing) applyWorkspaces();  // the window system forgets it while a window is hidden
  restack();
  if (appearing) scheduleShapeUpdate();
  if (appearing && controller) controller->viewDidAppear();
}

void Window::orderOut() {
  if (!visible_) return;
  auto controller = contentController_;
  if (controller) controller->viewWillDisappear();
  visible_ = false;
  forgetDrawnRegion();
  stopFrameAnimation();
  askedGeometries_.clear();
  returnKeyboard();
  pressBrokenOff();
  stopFollowingPointerOutside();
  // A large cut goes first: what the window uncovers of the desktop is then repainted as one area
  // (see dropNativeBoundingShape), not as each of its rectangles clipped against the rest.
  const bool dropCut = boundingRuns_ >= kMaxShapeRuns / 2 && uncoversDesktopWhole();
  if (dropCut) detail::dropNativeBoundingShape(*qt_, true);
  qt_->hide();
  if (std::exchange(laidIntoBackdrop_, false)) {
    heldPixelsPut_ = QRegion();
    CompositingManager::forgetHeldDrawing(std::uint32_t(qt_->internalWinId()));
  }
  // A window manager frames the window anew when it is shown again: it hears the shapes again.
  inputShape_.reset();
  awaitingMap_ = false;
  boundingShape_.reset();
  if (dropCut) boundingShape_ = QImage();  // the window shows nothing until it is given a shape again
  boundingRuns_ = 0;
  if (mouseCatcher_) mouseCatcher_ = detail::setMouseCatcher(*qt_, mouseCatcher_, nullptr);
  keepsPicturesApart_ = false;
  followLargeCuts();
  resignKey();
  NotificationCenter::shared().post(kDidHideNotification, static_cast<const void*>(this));
  if (controller) controller->viewDidDisappear();
}

void Window::performClose() {
  if (delegate_ && !delegate_->windowShouldClose(*this)) return;
  close();
}

void Window::close() {
  if (delegate_) delegate_->windowWillClose(*this);
  orderOut();
}

std::vector<Window*> Window::windows() { return registry().all; }

const std::vector<Window*>& Window::windowList() { return registry().all; }

std::vector<Window*> Window::orderedWindows() {
  std::vector<Window*> out;
  for (Window* w : registry().all)
    if (w->visible_) out.push_back(w);
  std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) {
    if (a->level_ != b->level_) return a->level_ > b->level_;
    return a->orderStamp_ > b->orderStamp_;
  });
  return out;
}

void Window::restack() {
  auto ordered = orderedWindows();
  // The overlays are put in their place below by restackOverlays, and only where they are not
  // there yet: raised here first, a large cut of theirs would make the X server work out again the
  // clips of every window below it twice (seconds over another program's window, at every window of
  // the program ordered front).
  // The shared colour panel is the toolkit's window, not one of these: it is raised in its
  // level's place among them, above the preferences it was opened from, or every window raised
  // here (the preferences brought back from a monitor that went) would end over it.
  ColorPanel& colours = ColorPanel::shared();
  bool coloursPlaced = false;
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    if (!coloursPlaced && (*it)->level_ > colours.level()) {
      colours.raiseIfShown();
      coloursPlaced = true;
    }
    if (!(*it)->overlayPlacement_) (*it)->qt_->raise();
  }
  if (!coloursPlaced) colours.raiseIfShown();
  // Catchers go with their windows.
  for (Window* w : ordered)
    if (w->mouseCatcher_) w->placeMouseCatcher(w->catcherShape_ ? *w->catcherShape_ : w->mouseAreasMask());
  restackOverlays();
}

void Window::overlaysMovedBetweenDesktopAndBackdrop() {
  for (Window* w : windows())
    if (w->overlayPlacement_) w->updateShapes();
  restackOverlays();
}

void Window::restackOverlays() {
  std::vector<std::uint32_t> overlays;
  std::vector<QWidget*> raised;
  std::vector<QWidget*> unraised;  // at the normal level: in front of the others' windows or not
  for (Window* w : orderedWindows()) {
    if (!w->overlayPlacement_) {
      if (w->level_ > WindowLevel::normal) raised.push_back(w->qt_.get());
      else if (w->level_ == WindowLevel::normal) unraised.push_back(w->qt_.get());
      continue;
    }
    if (!w->qt_->internalWinId()) continue;
    if (w->mouseCatcher_) overlays.push_back(w->mouseCatcher_);
    overlays.push_back(std::uint32_t(w->qt_->internalWinId()));
  }
  if (overlays.empty()) return;
  // The toolkit's own windows that stand above the others (an alert, a file dialog over a raised
  // window) count too: the panel brought forward over an alert must not take the overlays above it.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = top->windowType();
    if (!top->isVisible() || !(top->windowFlags() & Qt::WindowStaysOnTopHint) || type == Qt::Popup ||
        type == Qt::ToolTip || type == Qt::SplashScreen)
      continue;
    const bool ours = std::any_of(registry().all.begin(), registry().all.end(),
                                  [top](const Window* w) { return w->qt_.get() == top; });
    if (!ours) raised.push_back(top);
  }
  // The window manager restacks its windows whenever it likes (a click, a window shown, the
  // panel dragged): the overlays follow.
  static const bool watching = [] {
    detail::watchStacking([] { restackOverlays(); });
    return true;
  }();
  (void)watching;
  detail::stackOverlayWindows(overlays, raised, unraised);
}

// ---- Events ------------------------------------------------------------------------------------------------

Point Window::mouseLocationOutsideOfEventStream() const { return convertPointFromScreen(UIEvent::mouseLocation()); }

void Window::deliver(View* view, UIEvent& e) {
  if (!view) return;
  switch (e.type) {
    case UIEventType::leftMouseDown: view->mouseDown(e); break;
    case UIEventType::leftMouseDragged: view->mouseDragged(e); break;
    case UIEventType::leftMouseUp: view->mouseUp(e); break;
    case UIEventType::rightMouseDown: view->rightMouseDown(e); break;
    case UIEventType::rightMouseUp: view->rightMouseUp(e); break;
    case UIEventType::mouseMoved: view->mouseMoved(e); break;
    case UIEventType::mouseEntered: view->mouseEntered(e); break;
    case UIEventType::mouseExited: view->mouseExited(e); break;
    case UIEventType::scrollWheel: view->scrollWheel(e); break;
    case UIEventType::keyDown: view->keyDown(e); break;
    case UIEventType::keyUp: view->keyUp(e); break;
    case UIEventType::flagsChanged: view->flagsChanged(e); break;
    default: break;
  }
}

namespace {
// How often the pointer is looked at while it is off the window but in an area that reaches
// beyond it (seconds).
constexpr double kPointerWatchInterval = 0.025;

// Whether `area` of `owner` reaches beyond `window`'s content.
bool reachesBeyond(const Window& window, const View& owner, const Rect& area) {
  const Rect inWindow = owner.convertRectToView(area, nullptr);
  return !Rect{{0, 0}, window.frame().size}.contains(inWindow);
}
}  // namespace

bool Window::updateTracking(const UIEvent& event, bool outside) {
  if (!content_) return true;
  std::vector<std::pair<View*, std::shared_ptr<TrackingArea>>> areas;
  collectAreas(content_.get(), areas);
  // Handlers may remove views or release this window: owners are held weakly and the window's
  // life is checked after each delivery.
  std::vector<std::weak_ptr<View>> owners;
  owners.reserve(areas.size());
  for (auto& [owner, area] : areas) owners.push_back(owner->weak_from_this());
  std::weak_ptr<int> life = life_;
  bool dragging = event.type == UIEventType::leftMouseDragged || event.type == UIEventType::rightMouseDragged ||
                  event.type == UIEventType::otherMouseDragged;
  bool leaving = event.type == UIEventType::mouseExited;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    auto owner = owners[i].lock();
    const auto& area = areas[i].second;
    if (!owner || owner->window() != this) continue;
    std::uint32_t o = area->options();
    bool active = (o & (TrackingOption::activeAlways | TrackingOption::activeInActiveApp)) ||
                  ((o & TrackingOption::activeInKeyWindow) && isKeyWindow()) ||
                  ((o & TrackingOption::activeWhenFirstResponder) && firstResponder_ == owner.get());
    if (!active) continue;
    if (dragging && !(o & TrackingOption::enabledDuringMouseDrag)) continue;
    Rect r = (o & TrackingOption::inVisibleRect) ? owner->bounds() : area->rect();
    Point p = owner->convertPointFromView(event.locationInWindow, nullptr);
    bool inside = !leaving && !owner->isHiddenOrHasHiddenAncestor() && r.contains(p);
    if (outside && inside) inside = reachesBeyond(*this, *owner, r);
    if (inside != area->isInside()) {
      area->setInside(inside);
      if (o & TrackingOption::mouseEnteredAndExited) {
        UIEvent e = event;
        e.type = inside ? UIEventType::mouseEntered : UIEventType::mouseExited;
        e.trackingArea = area.get();
        e.window = this;
        // Entered and exited pass the local monitors like every other event.
        auto monitored = LocalEventMonitor::run(e);
        if (life.expired()) return false;
        if (!monitored) continue;
        e = *monitored;
        e.window = this;
        e.trackingArea = area.get();
        deliver(owner.get(), e);
        if (life.expired()) return false;
      }
    } else if (inside && !outside && (o & TrackingOption::mouseMoved) && event.type == UIEventType::mouseMoved &&
               !acceptsMouseMovedEvents()) {
      UIEvent e = event;
      e.trackingArea = area.get();
      owner->mouseMoved(e);
      if (life.expired()) return false;
    }
  }
  return true;
}

void Window::pressBrokenOff() {
  setPressUnderWay(false);
  if (resizeEdges_) {
    resizeEdges_ = 0;
    showResizeCursor(0);
  }
  const bool moving = dragStartInScreen_.has_value() || draggingWindow_;
  dragStartInScreen_.reset();
  draggingWindow_ = false;
  mouseDownView_ = nullptr;
  if (moving && delegate_) delegate_->windowDidEndDrag(*this);
}

void Window::mouseLeftWindow() {
  // Only the tracking areas hear of it (as their own exits); the window itself has no
  // exit event of its own for monitors to see. An area that reaches beyond the window and still
  // holds the pointer keeps it until the pointer leaves it there.
  auto keepWindow = weak_from_this().lock();
  UIEvent e = UIEvent::mouse(UIEventType::mouseMoved, mouseLocationOutsideOfEventStream(), 0, 0);
  e.window = this;
  if (updateTracking(e, true)) followPointerOutside();
}

void Window::followPointerOutside() {
  // Whether an area that is active now holds the pointer off the window.
  const auto held = [this] {
    if (!content_ || !visible_) return false;
    std::vector<std::pair<View*, std::shared_ptr<TrackingArea>>> areas;
    collectAreas(content_.get(), areas);
    return std::any_of(areas.begin(), areas.end(), [this](const auto& owned) {
      const auto& [owner, area] = owned;
      const std::uint32_t o = area->options();
      const bool active = (o & (TrackingOption::activeAlways | TrackingOption::activeInActiveApp)) ||
                          ((o & TrackingOption::activeInKeyWindow) && isKeyWindow()) ||
                          ((o & TrackingOption::activeWhenFirstResponder) && firstResponder_ == owner);
      return active && area->isInside() && !(o & TrackingOption::inVisibleRect) &&
             reachesBeyond(*this, *owner, area->rect());
    });
  };
  if (!held()) return stopFollowingPointerOutside();
  if (pointerWatch_) return;
  pointerWatch_ = Timer::scheduled(kPointerWatchInterval, true, [this, held](Timer&) {
    auto keepWindow = weak_from_this().lock();
    UIEvent e = UIEvent::mouse(UIEventType::mouseMoved, mouseLocationOutsideOfEventStream(), 0, 0);
    e.window = this;
    if (!updateTracking(e, true)) return;  // the window went in a handler
    if (!held()) stopFollowingPointerOutside();
  });
}

void Window::stopFollowingPointerOutside() {
  if (pointerWatch_) pointerWatch_->invalidate();
  pointerWatch_.reset();
}

void Window::mouseEnteredWindow(Point locationInWindow) {
  // The window system's enter: the tracking areas under the mouse learn of it at once.
  stopFollowingPointerOutside();
  UIEvent e = UIEvent::mouse(UIEventType::mouseMoved, locationInWindow, UIEvent::currentModifierFlags(), 0);
  sendEvent(e);
}

namespace {
// Movement (points) after which a press on a window's background becomes a window drag.
constexpr double kWindowDragThreshold = 3.0;
// How far in from its edges a window without a border of the window manager's is resized by the
// hand, and how far along them from a corner the hand takes both edges of it.
constexpr double kResizeBand = 4.0;
constexpr double kResizeCorner = 12.0;
}  // namespace

std::uint32_t Window::resizeEdgesAt(Point p) const {
  if (!(styleMask_ & WindowStyle::resizable) || (styleMask_ & WindowStyle::titled)) return 0;
  const double w = frame_.width(), h = frame_.height();
  if (p.x < 0 || p.y < 0 || p.x > w || p.y > h) return 0;
  // The window's own coordinates rise upwards: y 0 is its bottom edge.
  const bool nearLeft = p.x < kResizeBand, nearRight = p.x > w - kResizeBand;
  const bool nearBottom = p.y < kResizeBand, nearTop = p.y > h - kResizeBand;
  if (!nearLeft && !nearRight && !nearBottom && !nearTop) return 0;
  std::uint32_t edges = 0;
  if (nearLeft || ((nearBottom || nearTop) && p.x < kResizeCorner)) edges |= ResizeEdge::left;
  if (nearRight || ((nearBottom || nearTop) && p.x > w - kResizeCorner)) edges |= ResizeEdge::right;
  if (nearBottom || ((nearLeft || nearRight) && p.y < kResizeCorner)) edges |= ResizeEdge::bottom;
  if (nearTop || ((nearLeft || nearRight) && p.y > h - kResizeCorner)) edges |= ResizeEdge::top;
  return edges;
}

void Window::showResizeCursor(std::uint32_t edges) {
  if (edges == edgesUnderPointer_) return;
  edgesUnderPointer_ = edges;
  using namespace ResizeEdge;
  const bool horizontal = edges & (left | right), vertical = edges & (bottom | top);
  if (!edges) qt_->unsetCursor();
  else if (horizontal && vertical)
    qt_->setCursor(((edges & left) != 0) == ((edges & top) != 0) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  else qt_->setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void Window::sendEvent(UIEvent event) {
  // The window and the view an event reaches stay alive for the whole dispatch, even when a
  // handler releases them (a detached section re-docked from its own close button).
  auto keepWindow = weak_from_this().lock();
  std::weak_ptr<int> life = life_;
  auto gone = [&life] { return life.expired(); };

  // A control-click is the secondary click, from the press to its release.
  if (event.type == UIEventType::leftMouseDown && (event.modifierFlags & ModifierFlag::control)) {
    controlClick_ = true;
    event.type = UIEventType::rightMouseDown;
    event.buttonNumber = 1;
  } else if (controlClick_ && event.type == UIEventType::leftMouseDragged) {
    event.type = UIEventType::rightMouseDragged;
    event.buttonNumber = 1;
  } else if (controlClick_ && event.type == UIEventType::leftMouseUp) {
    controlClick_ = false;
    event.type = UIEventType::rightMouseUp;
    event.buttonNumber = 1;
  }

  event.window = this;  // monitors judge events by their window (clicks elsewhere close popovers)
  auto monitored = LocalEventMonitor::run(event);
  if (gone() || !monitored) return;
  event = *monitored;
  event.window = this;
  // Click-through: the window sees the mouse only where it has areas for it (the window system
  // gives it nothing elsewhere; a drag begun in one follows the pointer).
  if (ignoresMouse_ && event.isMouse() && mouseAreas_.empty()) return;
  std::optional<UIEvent> previous = current_;
  current_ = event;
  View* root = content_.get();
  auto hit = [&]() -> std::shared_ptr<View> {
    View* v = root ? root->hitTest(event.locationInWindow) : nullptr;
    return v ? v->weak_from_this().lock() : nullptr;
  };
  std::vector<std::shared_ptr<View>> reached;  // released only after the dispatch ended
  auto send = [&](const std::shared_ptr<View>& view) {
    reached.push_back(view);
    deliver(view.get(), event);
    return !gone();
  };
  auto pressedView = [&]() { return mouseDownView_ ? mouseDownView_->weak_from_this().lock() : hit(); };

  switch (event.type) {
    case UIEventType::mouseMoved:
    case UIEventType::mouseExited:
      if (!resizeEdges_) showResizeCursor(event.type == UIEventType::mouseMoved ? resizeEdgesAt(event.locationInWindow) : 0);
      if (!updateTracking(event)) return;
      if (event.type == UIEventType::mouseMoved && acceptsMouseMovedEvents() && !send(hit())) return;
      break;
    case UIEventType::leftMouseDown: {
      // A press on the edge of a window without the window manager's border resizes it; its views
      // never hear of it.
      if (const auto edges = resizeEdgesAt(event.locationInWindow)) {
        if (!isKeyWindow()) makeKeyWindow();
        resizeEdges_ = edges;
        resizeStartInScreen_ = event.locationOnScreen.value_or(convertPointToScreen(event.locationInWindow));
        resizeStartFrame_ = frame_;
        mouseDownView_ = nullptr;
        dragStartInScreen_.reset();
        draggingWindow_ = false;
        showResizeCursor(edges);
        break;
      }
      auto target = hit();
      reached.push_back(target);
      bool wantsKey = true;
      if (auto* panel = dynamic_cast<Panel*>(this); panel && panel->becomesKeyOnlyIfNeeded())
        wantsKey = target && target->needsPanelToBecomeKey();
      if (wantsKey && !isKeyWindow()) makeKeyWindow();
      mouseDownView_ = target.get();
      dragStartInScreen_.reset();
      draggingWindow_ = false;
      if (target) {
        target->markEventHandled(true);
        if (!send(target)) return;
        // In a window movable by its background, a press on a view that lets the mouse move the
        // window may become a window drag once the mouse moved far enough; a press that stays
        // put is a click and its release reaches the view.
        if (movableByBackground_ && target->mouseDownCanMoveWindow()) {
          dragStartInScreen_ = event.locationOnScreen.value_or(convertPointToScreen(event.locationInWindow));
          lastDragPoint_ = *dragStartInScreen_;
          dragStartFrame_ = frame_;
        }
      }
      break;
    }
    case UIEventType::leftMouseDragged:
      if (!updateTracking(event)) return;
      if (resizeEdges_) {
        // The held edges follow the hand, the others stay; the window keeps to its least and
        // greatest size.
        const Point now = event.locationOnScreen.value_or(convertPointToScreen(event.locationInWindow));
        const Point d = now - resizeStartInScreen_;
        const Rect& start = resizeStartFrame_;
        auto bounded = [](double v, double least, double most) { return std::clamp(v, least, std::max(least, most)); };
        Rect f = start;
        if (resizeEdges_ & ResizeEdge::right) f.size.width = bounded(start.width() + d.x, minSize_.width, maxSize_.width);
        if (resizeEdges_ & ResizeEdge::left) {
          f.size.width = bounded(start.width() - d.x, minSize_.width, maxSize_.width);
          f.origin.x = start.maxX() - f.size.width;
        }
        if (resizeEdges_ & ResizeEdge::top) f.size.height = bounded(start.height() + d.y, minSize_.height, maxSize_.height);
        if (resizeEdges_ & ResizeEdge::bottom) {
          f.size.height = bounded(start.height() - d.y, minSize_.height, maxSize_.height);
          f.origin.y = start.maxY() - f.size.height;
        }
        if (f != frame_) setFrame(f);
        if (gone()) return;
      } else if (dragStartInScreen_) {
        // Window-relative locations move with the window; the drag follows the screen point.
        Point now = event.locationOnScreen.value_or(convertPointToScreen(event.locationInWindow));
        Point d = now - *dragStartInScreen_;
        if (!draggingWindow_ && std::hypot(d.x, d.y) >= kWindowDragThreshold) {
          draggingWindow_ = true;
          // Asked of the window manager once a drag: its frame holds still meanwhile.
          if (styleMask_ & WindowStyle::titled) dragDecoration_ = decorationInsets();
        }
        if (draggingWindow_) {
          lastDragPoint_ = now;
          // The window manager keeps a title bar that the hand drags where the hand can take it
          // again; a drag by the background goes through here and keeps the same.
          Rect moved{dragStartFrame_.origin + d, frame_.size};
          if (styleMask_ & WindowStyle::titled) {
            std::vector<Rect> visible;
            for (const auto& s : Screen::screens()) visible.push_back(s->visibleFrame());
            moved = keepingTitleBarReachable(moved, dragDecoration_, visible);
          }
          placingByDrag_ = true;
          setFrameOrigin(moved.origin);
          placingByDrag_ = false;
          if (gone()) return;
        }
      } else if (!send(pressedView())) {
        return;
      }
      break;
    case UIEventType::leftMouseUp: {
      if (resizeEdges_) {
        resizeEdges_ = 0;
        showResizeCursor(resizeEdgesAt(event.locationInWindow));
      } else if (!draggingWindow_ && !send(pressedView())) {
        return;
      }
      const bool moving = dragStartInScreen_.has_value() || draggingWindow_;
      dragStartInScreen_.reset();
      draggingWindow_ = false;
      mouseDownView_ = nullptr;
      if (moving && delegate_) {
        delegate_->windowDidEndDrag(*this);
        if (gone()) return;
      }
      // Areas that sat out the drag catch up with where the mouse is now; released off the
      // window, those that reach beyond it follow the pointer from there.
      UIEvent moved = event;
      moved.type = UIEventType::mouseMoved;
      if (!updateTracking(moved)) return;
      if (!Rect{{0, 0}, frame_.size}.contains(event.locationInWindow)) followPointerOutside();
      break;
    }
    case UIEventType::rightMouseDown:
    case UIEventType::rightMouseUp:
    case UIEventType::scrollWheel:
      if (!send(hit())) return;
      break;
    case UIEventType::rightMouseDragged:
    case UIEventType::otherMouseDragged:
      if (!updateTracking(event)) return;
      break;
    case UIEventType::keyDown:
    case UIEventType::keyUp:
    case UIEventType::flagsChanged: {
      // The first responder may have gone with its page (a tab switched under the keyboard) while
      // Qt's focus went on to another control: that control answers, or Tab reached the content
      // view and moved nothing.
      if (!firstResponder_)
        if (auto* focused = dynamic_cast<detail::ViewWidget*>(qt_->focusWidget());
            focused && focused->owner() && focused->owner()->window() == this)
          makeFirstResponder(focused->owner());
      View* responder = firstResponder_ ? firstResponder_ : root;
      if (!send(responder ? responder->weak_from_this().lock() : nullptr)) return;
      break;
    }
    default:
      break;
  }
  current_ = previous;
}

QImage Window::grabImage(double scale) {
  layoutIfNeeded();
  QSize px(std::max(1, int(std::lround(frame_.size.width * scale))), std::max(1, int(std::lround(frame_.size.height * scale))));
  QImage image(px, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  {
    InkMarks::Surface picture(image);
    qt_->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  image.setDevicePixelRatio(1.0);
  return image;
}

// ---- Panel -------------------------------------------------------------------------------------------------

Panel::Panel(const Rect& contentRect, std::uint64_t styleMask) : Window(contentRect, styleMask) {
  applyQtFlags();
}

void Panel::setFloatingPanel(bool floating) {
  floating_ = floating;
  if (floating && level() < WindowLevel::floating) setLevel(WindowLevel::floating);
  else if (!floating && level() == WindowLevel::floating) setLevel(WindowLevel::normal);
}

bool Panel::canBecomeKeyWindow() const { return Window::canBecomeKeyWindow(); }

Qt::WindowFlags Panel::qtFlags() const {
  Qt::WindowFlags f = Window::qtFlags();
  // Panels are auxiliary windows: no task-bar entry.
  return (f & ~Qt::Window) | Qt::Tool;
}

// ---- WindowController ----------------------------------------------------------------------------------------

WindowController::WindowController(std::shared_ptr<Window> window) { setWindow(std::move(window)); }

WindowController::~WindowController() {
  if (window_) window_->controller_ = nullptr;
}

void WindowController::setWindow(std::shared_ptr<Window> window) {
  if (window_) window_->controller_ = nullptr;
  window_ = std::move(window);
  if (window_) window_->controller_ = this;
}

void WindowController::showWindow() {
  if (!window_) return;
  window_->orderFront();
  window_->makeKeyWindow();
}

void WindowController::close() {
  if (window_) window_->close();
}

}  // namespace nw::platform
