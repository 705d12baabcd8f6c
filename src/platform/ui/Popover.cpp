#include "platform/ui/Popover.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/DispatchQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

constexpr double kGap = 2.0;           // between the rectangle and the popover
constexpr std::uint16_t kEscapeKey = 53;

class PopoverWindow final : public Panel {
 public:
  explicit PopoverWindow(const Rect& r) : Panel(r, WindowStyle::borderless) {
    // The content may leave parts transparent (rounded plates): an ARGB window from the start.
    setOpaque(false);
    setHidesOnDeactivate(false);
    setMovableByWindowBackground(true);
  }
  bool canBecomeKeyWindow() const override { return true; }
  bool canBecomeMainWindow() const override { return false; }
};

bool windowExists(const Window* w) {
  auto all = Window::windows();
  return w && std::find(all.begin(), all.end(), w) != all.end();
}

Rect placeAt(const Rect& anchor, Size size, RectEdge edge) {
  switch (edge) {
    case RectEdge::minY: return {anchor.midX() - size.width / 2, anchor.minY() - kGap - size.height, size.width, size.height};
    case RectEdge::maxY: return {anchor.midX() - size.width / 2, anchor.maxY() + kGap, size.width, size.height};
    case RectEdge::minX: return {anchor.minX() - kGap - size.width, anchor.midY() - size.height / 2, size.width, size.height};
    case RectEdge::maxX: return {anchor.maxX() + kGap, anchor.midY() - size.height / 2, size.width, size.height};
  }
  return {anchor.origin, size};
}

// The size `window` takes when given `size`: within its least and greatest size (placed by a
// size it then does not take, it would end away from its anchor).
Size boundedBy(const Window* window, Size size) {
  if (!window) return size;
  const Size least = window->minSize(), most = window->maxSize();
  return Size{std::clamp(size.width, least.width, std::max(least.width, most.width)),
              std::clamp(size.height, least.height, std::max(least.height, most.height))};
}

RectEdge opposite(RectEdge e) {
  switch (e) {
    case RectEdge::minX: return RectEdge::maxX;
    case RectEdge::maxX: return RectEdge::minX;
    case RectEdge::minY: return RectEdge::maxY;
    case RectEdge::maxY: return RectEdge::minY;
  }
  return e;
}

}  // namespace

struct Popover::Impl : WindowDelegate {
  Popover* owner = nullptr;
  std::shared_ptr<Window> window;
  Window* positioningWindow = nullptr;
  int monitor = 0;
  QObject* filter = nullptr;
  QMetaObject::Connection appState;
  QMetaObject::Connection focusWatch;
  // Whether the popover's window has had the keys since it was shown (the window system gives
  // them a moment after it is asked).
  bool focusedSinceShown = false;
  bool placing = false;
  // Torn off in the middle of a drag: the popover's window keeps the window system's grab of the
  // pointer until the button comes up, and the detached window goes where the drag moves it.
  std::weak_ptr<Window> follower;
  int releaseMonitor = 0;
  std::shared_ptr<int> life = std::make_shared<int>(0);

  void windowDidMove(Window& w) override {
    if (auto f = follower.lock()) {
      follow(*f, w);
      return;
    }
    // Only the user's drag by the background tears the popover off. The window manager settles a
    // window it has just mapped by moves of its own (reported some milliseconds after the show):
    // taken for a drag, they tore off a popover just opened, which then showed nothing.
    if (!placing && w.isDraggingWindow()) owner->userMoved();
  }
  // The detached window's top left on the popover window's, where the drag has put it.
  static void follow(Window& detached, const Window& dragged) {
    const Rect here = dragged.frame();
    detached.setFrameOrigin(Point{here.minX(), here.maxY() - detached.frame().size.height});
  }
  void endFollowing() {
    if (releaseMonitor) LocalEventMonitor::remove(releaseMonitor);
    releaseMonitor = 0;
    // Where the hand let go, whatever the window system has reported of the drag so far.
    if (auto f = follower.lock(); f && window) follow(*f, *window);
    follower.reset();
    if (window) {
      window->orderOut();
      window->setAlphaValue(1.0);
    }
  }
};

namespace {
// Sees every press in the application, also on Qt controls that bypass the platform's dispatch;
// a press the handler answers true for goes no further.
class PressFilter final : public QObject {
 public:
  explicit PressFilter(std::function<bool(QWidget*)> onPress) : onPress_(std::move(onPress)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress)
      if (auto* w = qobject_cast<QWidget*>(watched)) return onPress_(w->window());
    return false;
  }

 private:
  std::function<bool(QWidget*)> onPress_;
};
}  // namespace

Popover::Popover() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

Popover::~Popover() {
  removeWatchers();
  if (impl_->releaseMonitor) impl_->endFollowing();
  if (impl_->window) impl_->window->setDelegate(nullptr);
}

void Popover::setContentViewController(std::shared_ptr<ViewController> controller) {
  controller_ = std::move(controller);
  // The window hears of the controller so that it appears and disappears with it.
  if (impl_->window && controller_) impl_->window->setContentViewController(controller_);
}

void Popover::setContentSize(Size size) {
  contentSize_ = size;
  if (shown_ && impl_->window) {
    Rect f = impl_->window->frame();
    size = boundedBy(impl_->window.get(), size);
    impl_->placing = true;
    impl_->window->setFrame(Rect{f.origin.x, f.maxY() - size.height, size.width, size.height});
    impl_->placing = false;
    if (!detached_) placedFrame_ = impl_->window->frame();
  }
}

Window* Popover::window() const { return impl_->window.get(); }

void Popover::show(const Rect& rect, const View& view, RectEdge edge) {
  if (detached_) return;  // a torn-off popover stays where the user put it
  Size size = contentSize_;
  if ((size.width <= 0 || size.height <= 0) && controller_) size = controller_->view()->frame().size;
  if (size.width <= 0 || size.height <= 0) size = Size{1, 1};
  size = boundedBy(impl_->window.get(), size);

  // The edge is named in the view's coordinates: a flipped view's minY is its top.
  if (view.isFlipped()) {
    if (edge == RectEdge::minY) edge = RectEdge::maxY;
    else if (edge == RectEdge::maxY) edge = RectEdge::minY;
  }
  anchor_ = view.convertRectToScreen(rect);
  Rect frame = placeAt(anchor_, size, edge);
  if (auto screen = Screen::screenWithMostOf(anchor_)) {
    Rect visible = screen->visibleFrame();
    // Slid along its edge into the screen first: whether a side fits is a matter of the room
    // beside the anchor, not of how near a screen's side the anchor is (a button at the screen's
    // corner still opens its popover beside it, never over it).
    auto slid = [&](Rect f, RectEdge e) {
      if (e == RectEdge::minY || e == RectEdge::maxY)
        f.origin.x = std::clamp(f.origin.x, visible.minX(), std::max(visible.minX(), visible.maxX() - size.width));
      else
        f.origin.y = std::clamp(f.origin.y, visible.minY(), std::max(visible.minY(), visible.maxY() - size.height));
      return f;
    };
    frame = slid(frame, edge);
    if (!visible.contains(frame)) {
      Rect other = slid(placeAt(anchor_, size, opposite(edge)), opposite(edge));
      if (visible.contains(other)) {
        frame = other;
        edge = opposite(edge);
      }
    }
    frame.origin.x = std::clamp(frame.origin.x, visible.minX(), std::max(visible.minX(), visible.maxX() - size.width));
    frame.origin.y = std::clamp(frame.origin.y, visible.minY(), std::max(visible.minY(), visible.maxY() - size.height));
  }
  // Stored as the view's edge again.
  shownEdge_ = edge;
  if (view.isFlipped()) {
    if (edge == RectEdge::minY) shownEdge_ = RectEdge::maxY;
    else if (edge == RectEdge::maxY) shownEdge_ = RectEdge::minY;
  }

  bool wasShown = shown_;
  if (!wasShown && delegate_) delegate_->popoverWillShow(*this);
  if (!impl_->window) {
    impl_->window = std::make_shared<PopoverWindow>(frame);
    impl_->window->setDelegate(impl_.get());
  }
  Window& w = *impl_->window;
  impl_->positioningWindow = view.window();
  if (impl_->positioningWindow) w.setLevel(impl_->positioningWindow->level());
  if (controller_ && w.contentViewShared() != controller_->viewShared()) w.setContentViewController(controller_);
  impl_->placing = true;
  w.setFrame(frame);
  impl_->placing = false;
  placedFrame_ = w.frame();
  w.orderFront();
  // A transient popover takes the keys (Escape closes it); the others leave the key window be.
  if (behavior_ == PopoverBehavior::transient) w.makeKeyWindow();
  shown_ = true;
  if (!wasShown) {
    installWatchers();
    if (delegate_) delegate_->popoverDidShow(*this);
  }
}

void Popover::close() { closeBecause(false); }

void Popover::performClose() { closeBecause(true); }

void Popover::closeBecause(bool ask) {
  if (!shown_) return;
  if (ask && delegate_ && !delegate_->popoverShouldClose(*this)) return;
  if (delegate_) delegate_->popoverWillClose(*this);
  shown_ = false;
  removeWatchers();
  if (impl_->window) impl_->window->orderOut();
  if (detached_ && detachedWindow_ == impl_->window) {
    detached_ = false;
    detachedWindow_.reset();
  }
  if (delegate_) delegate_->popoverDidClose(*this);
}

bool Popover::detach() {
  if (!shown_ || detached_) return false;
  if (!delegate_ || !delegate_->popoverShouldDetach(*this)) return false;
  Rect here = impl_->window->frame();
  std::shared_ptr<Window> target = delegate_->detachableWindowForPopover(*this);
  removeWatchers();
  detached_ = true;
  if (target && target != impl_->window) {
    // The detached window takes the popover's place: same top left.
    Rect f = target->frame();
    target->setFrameOrigin(Point{here.minX(), here.maxY() - f.size.height});
    target->makeKeyAndOrderFront();
    shown_ = false;
    if (impl_->window->isDraggingWindow()) {
      // Torn off by a drag: the detached window follows the rest of it, over the popover's own
      // window, which goes when the button comes up (see-through meanwhile where windows blend).
      impl_->follower = target;
      impl_->window->setAlphaValue(0.0);
      Impl* impl = impl_.get();
      // The release ends it, wherever it arrives (a move without the button: it went elsewhere).
      impl->releaseMonitor = LocalEventMonitor::add(
          eventMaskFor(UIEventType::leftMouseUp) | eventMaskFor(UIEventType::mouseMoved), [impl](UIEvent& e) {
            if (e.type == UIEventType::mouseMoved && e.window != impl->window.get()) return std::optional<UIEvent>(e);
            // After this dispatch: the release still ends the popover window's own drag.
            MainQueue::async([impl, life = std::weak_ptr<int>(impl->life)] {
              if (!life.expired()) impl->endFollowing();
            });
            return std::optional<UIEvent>(e);
          });
    } else {
      impl_->window->orderOut();
    }
    detachedWindow_ = std::move(target);
  } else {
    detachedWindow_ = impl_->window;
  }
  delegate_->popoverDidDetach(*this);
  return true;
}

void Popover::userMoved() {
  if (shown_ && !detached_ && !detach()) {
    // Not detachable: it goes back to where show() placed it (on the screen side it was shown
    // on, within the screen). The place is kept on screen: shownEdge_ is named in the
    // positioning view's coordinates and cannot place it again.
    impl_->placing = true;
    impl_->window->setFrameOrigin(placedFrame_.origin);
    impl_->placing = false;
  }
}

void Popover::installWatchers() {
  removeWatchers();
  if (behavior_ == PopoverBehavior::applicationDefined) return;
  Impl* impl = impl_.get();
  // A press outside the popover closes it; true when that press is to go no further: it landed on
  // the control the popover was shown from, which would otherwise open it again at once (a click
  // on a popover's button closes it).
  auto outside = [this, impl](const Window* clicked, const QWidget* clickedQt) {
    if (!shown_ || detached_) return false;
    const Window* own = impl->window.get();
    if (clicked == own || (clickedQt && own && clickedQt == own->qtWindow())) return false;
    const Window* host = windowExists(impl->positioningWindow) ? impl->positioningWindow : nullptr;
    const bool inHost = host && (clicked == host || (clickedQt && clickedQt == host->qtWindow()));
    if (behavior_ == PopoverBehavior::semitransient && !inHost) return false;
    const bool onAnchor = inHost && anchor_.contains(UIEvent::mouseLocation());
    performClose();
    return onAnchor && !shown_;
  };
  impl->monitor = LocalEventMonitor::add(
      eventMaskFor(UIEventType::leftMouseDown) | eventMaskFor(UIEventType::rightMouseDown) |
          eventMaskFor(UIEventType::keyDown),
      [this, impl, outside](UIEvent& e) -> std::optional<UIEvent> {
        if (e.type == UIEventType::keyDown) {
          if (e.keyCode == kEscapeKey && shown_ && !detached_ && e.window == impl->window.get()) {
            performClose();
            return std::nullopt;
          }
          return e;
        }
        if (e.window && outside(e.window, nullptr)) return std::nullopt;
        return e;
      });
  if (qApp) {
    impl->filter = new PressFilter([outside](QWidget* w) { return outside(nullptr, w); });
    qApp->installEventFilter(impl->filter);
    if (behavior_ == PopoverBehavior::transient) {
      // The application going inactive closes it, once its window has had the keys: before, the
      // deactivation is the previous key window's (a popover closed by the click that opened this
      // one), which the window system reports late, after this one asked for the keys.
      const auto ownFocus = [impl] {
        const QWidget* own = impl->window ? impl->window->qtWindow() : nullptr;
        return own && own->windowHandle() && QGuiApplication::focusWindow() == own->windowHandle();
      };
      impl->focusedSinceShown = ownFocus();
      impl->focusWatch = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, impl->filter,
                                          [impl, ownFocus](QWindow*) {
                                            if (ownFocus()) impl->focusedSinceShown = true;
                                          });
      impl->appState = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, impl->filter,
                                        [this, impl](Qt::ApplicationState s) {
                                          if (s != Qt::ApplicationActive && impl->focusedSinceShown) performClose();
                                        });
    }
  }
}

void Popover::removeWatchers() {
  if (impl_->monitor) LocalEventMonitor::remove(impl_->monitor);
  impl_->monitor = 0;
  if (impl_->filter) {
    if (qApp) qApp->removeEventFilter(impl_->filter);
    QObject::disconnect(impl_->appState);
    QObject::disconnect(impl_->focusWatch);
    impl_->filter->deleteLater();
    impl_->filter = nullptr;
  }
}

}  // namespace nw::platform
