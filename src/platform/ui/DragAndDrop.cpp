/*
 * Runs one drag at a time from a single optional session and finds drop targets in a process-wide
 * list of registrations. DraggingSession::begin fills the session and adds a local event monitor,
 * which passes the dragged and mouse-up events to handle. For each of them handle moves the
 * preview, searches for a target with findTarget and reports changes through setTarget; a mouse-up
 * then performs the drop and ends in finish. Cancelling takes the same way out through setTarget
 * and finish, without a drop. setTarget, findTarget and movePreview dereference the session
 * unchecked, so their callers make sure that one exists.
 */
#include "platform/ui/DragAndDrop.h"

#include <algorithm>
#include <optional>

#include "platform/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {

struct Registration {
  std::weak_ptr<View> view;
  const View* key = nullptr;
  std::vector<std::string> types;
  DropTargetHandlers handlers;
};

std::vector<Registration>& registrations() {
  static std::vector<Registration> list;
  return list;
}

void prune() {
  auto& list = registrations();
  list.erase(std::remove_if(list.begin(), list.end(), [](const Registration& r) { return r.view.expired(); }),
             list.end());
}

// The expired check matters as well as the key: a new view can be allocated at the address of a
// destroyed one and must not inherit its handlers. The pointer returned points into the vector, so
// it holds only until a view is registered, unregistered or pruned.
Registration* registrationFor(const View* view) {
  for (auto& r : registrations())
    if (r.key == view && !r.view.expired()) return &r;
  return nullptr;
}

// Draws the drag preview.
class PreviewView final : public View {
 public:
  PreviewView(const Rect& frame, Image image) : View(frame), image_(std::move(image)) {}
  void draw(const Rect&) override { image_.drawInRect(bounds(), 0.8); }

 private:
  Image image_;
};

struct Session {
  std::weak_ptr<View> source;
  std::unique_ptr<Window> preview;
  Window* sourceWindow = nullptr;
  DragOperation mask = DragOperations::every;
  std::function<void(DragOperation)> ended;
  std::weak_ptr<View> target;
  DragOperation operation = DragOperations::none;
  int monitor = 0;
  Point start;
  // The source window going off the screen (a popover closed by Escape) takes the mouse's
  // release with it: the drag ends there, dropped nowhere, its picture gone.
  ObserverToken sourceHidden;
};

std::optional<Session>& session() {
  static std::optional<Session> s;
  return s;
}

// The window under a screen point, front to back, that takes mouse events.
Window* windowAt(Point screenPoint) {
  for (Window* w : Window::orderedWindows()) {
    // Skips click-through windows such as the drag preview, which follows the mouse at a high
    // level and would otherwise be found here in place of the window beneath it.
    if (w->ignoresMouseEvents()) continue;
    Rect f = w->frame();
    if (screenPoint.x >= f.minX() && screenPoint.x < f.maxX() && screenPoint.y >= f.minY() && screenPoint.y < f.maxY())
      return w;
  }
  return nullptr;
}

struct Found {
  std::shared_ptr<View> view;
  DraggingInfo info;
  DragOperation operation = DragOperations::none;
};

// Works out the window under the mouse, hit-tests its content view and walks outwards through the
// superviews until a registered view accepts. The result has a null view and the operation none
// when nobody does.
Found findTarget(Point locationInSourceWindow) {
  Found found;
  Session& s = *session();
  Window* window = s.sourceWindow;
  Point inWindow = locationInSourceWindow;
  // The source window when the point lies in it (or it is not on screen), else the front window there.
  Rect sf = window->frame();
  Point screen = window->convertPointToScreen(inWindow);
  // The far edges are outside: in a window 300 wide, x = 299.5 is inside and x = 300 is looked up
  // on the screen instead.
  bool insideSource = inWindow.x >= 0 && inWindow.y >= 0 && inWindow.x < sf.size.width && inWindow.y < sf.size.height;
  if (!insideSource) {
    window = windowAt(screen);
    if (!window) return found;
    inWindow = window->convertPointFromScreen(screen);
  }
  View* root = window->contentView();
  View* hit = root ? root->hitTest(inWindow) : nullptr;
  Pasteboard& board = Pasteboard::drag();
  for (View* v = hit; v; v = v->superview()) {
    Registration* r = registrationFor(v);
    if (!r || !board.availableTypeFromArray(r->types)) continue;
    DraggingInfo info;
    info.pasteboard = &board;
    info.locationInWindow = inWindow;
    info.location = v->convertPointFromView(inWindow, nullptr);
    info.source = s.source.lock().get();
    info.sourceOperationMask = s.mask;
    DragOperation op = r->handlers.updated ? r->handlers.updated(info) : DragOperations::move;
    // A refusal does not end the search; an enclosing view that takes one of the types is asked
    // next.
    if (op == DragOperations::none) continue;
    found.view = r->view.lock();
    found.info = info;
    found.operation = op;
    return found;
  }
  return found;
}

// Makes `next` the target, telling the old one false before the new one true. Moving within the
// same target calls nothing, so `targeted` reports changes only. A target destroyed in the
// meantime locks to null and is passed over.
void setTarget(const std::shared_ptr<View>& next) {
  Session& s = *session();
  auto previous = s.target.lock();
  if (previous == next) return;
  // Stored before the handlers run, so currentTarget() already gives the new target inside them.
  s.target = next;
  if (previous)
    if (auto* r = registrationFor(previous.get()); r && r->handlers.targeted) r->handlers.targeted(false);
  if (next)
    if (auto* r = registrationFor(next.get()); r && r->handlers.targeted) r->handlers.targeted(true);
}

// Ends the session and reports `result`; without a session it does nothing. Destroying the session
// also destroys its preview window.
void finish(DragOperation result) {
  auto& s = session();
  if (!s) return;
  LocalEventMonitor::remove(s->monitor);
  s->sourceHidden.reset();
  // Taken out first because the reset destroys the session that holds it. Calling it after the
  // reset means that `ended` sees no active session and can begin another drag.
  auto ended = std::move(s->ended);
  s.reset();
  if (ended) ended(result);
}

void movePreview(Point locationInSourceWindow) {
  Session& s = *session();
  if (!s.preview) return;
  Point screen = s.sourceWindow->convertPointToScreen(locationInSourceWindow);
  Size size = s.preview->frame().size;
  // The frame origin is the bottom left corner with y growing upwards, so the height is subtracted
  // to put the top left at the mouse: at (400, 300) a preview 24 high gets the origin (400, 276).
  s.preview->setFrameOrigin(Point{screen.x, screen.y - size.height});
}

void handle(const UIEvent& event) {
  if (!session()) return;
  prune();
  movePreview(event.locationInWindow);
  Found f = findTarget(event.locationInWindow);
  Session& s = *session();
  s.operation = f.operation;
  if (event.type == UIEventType::leftMouseDragged) {
    setTarget(f.view);
    return;
  }
  // Mouse up: the drop.
  setTarget(f.view);
  // Stays none unless a target was found and its `perform` returned true; a target without that
  // handler takes no drop.
  DragOperation result = DragOperations::none;
  if (f.view) {
    // Looked up afresh, since the `targeted` handler called just before may have changed the list.
    Registration* r = registrationFor(f.view.get());
    bool done = r && r->handlers.perform ? r->handlers.perform(f.info) : false;
    if (done) result = f.operation;
  }
  // The target hears false after `perform` and before the source's `ended` is called.
  setTarget(nullptr);
  finish(result);
}

}  // namespace

// The view must already be owned by a shared_ptr: from its own constructor weak_from_this() is
// empty, the registration counts as expired and the next prune drops it.
void DropTargets::registerView(View& view, std::vector<std::string> types, DropTargetHandlers handlers) {
  prune();
  unregisterView(view);
  registrations().push_back(Registration{view.weak_from_this(), &view, std::move(types), std::move(handlers)});
}

void DropTargets::unregisterView(const View& view) {
  auto& list = registrations();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Registration& r) { return r.key == &view; }),
             list.end());
}

bool DropTargets::isRegistered(const View& view) { return registrationFor(&view) != nullptr; }

bool DraggingSession::begin(View& source, Point locationInWindow, DragOperation sourceMask,
                            std::function<void(DragOperation)> ended) {
  if (session() || !source.window()) return false;
  Session s;
  s.source = source.weak_from_this();
  s.sourceWindow = source.window();
  s.start = locationInWindow;
  s.mask = sourceMask;
  s.ended = std::move(ended);
  s.monitor = LocalEventMonitor::add(
      eventMaskFor(UIEventType::leftMouseDragged) | eventMaskFor(UIEventType::leftMouseUp),
      [](UIEvent& e) -> std::optional<UIEvent> {
        handle(e);
        return e;
      });
  s.sourceHidden = NotificationCenter::shared().addObserver(
      Window::kDidHideNotification, static_cast<const void*>(source.window()), nullptr,
      [](const Notification&) { DraggingSession::cancel(); });
  session() = std::move(s);
  return true;
}

// Needs a running session, so it is called after begin. The earlier preview goes first, also when
// the new image is missing or invalid.
void DraggingSession::setPreview(std::optional<Image> image) {
  if (!session()) return;
  Session& s = *session();
  s.preview.reset();
  if (!image || !image->isValid()) return;
  Size size = image->size();
  auto window = std::make_unique<Window>(Rect{Point{}, size}, WindowStyle::borderless);
  window->setOpaque(false);
  window->setBackgroundColor(Color::clear());
  window->setHasShadow(false);
  window->setIgnoresMouseEvents(true);
  // Above the window the row comes from, also where that one lies above pop-up menus (a popover
  // of a bar at the overlay's level).
  window->setLevel(std::max(WindowLevel::popUpMenu, s.sourceWindow->level()));
  window->setContentView(std::make_shared<PreviewView>(Rect{Point{}, size}, *image));
  s.preview = std::move(window);
  // Placed at the point where the drag began; the next mouse event moves it to the mouse.
  movePreview(s.start);
  s.preview->orderFront();
}

Window* DraggingSession::previewWindow() { return session() && session()->preview ? session()->preview.get() : nullptr; }

bool DraggingSession::isActive() { return session().has_value(); }

View* DraggingSession::currentTarget() { return session() ? session()->target.lock().get() : nullptr; }

void DraggingSession::cancel() {
  if (!session()) return;
  // Must come before finish, which destroys the session that remembers the target.
  setTarget(nullptr);
  finish(DragOperations::none);
}

}  // namespace nw::platform
