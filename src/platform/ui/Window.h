#pragma once
// Windows and panels: top-level Qt windows placed in screen coordinates (bottom-left origin,
// y up), with the platform's style masks, levels, key and main rules, a delegate, and the
// program's ordered window list. A window's frame is its content rectangle: decorations that
// the window system adds lie outside it.
//
// Events: Qt's input on a window's views is turned into UIEvents and sent through
// Window::sendEvent, which runs the local monitors, keeps the current event, updates the
// tracking areas (entered, exited, moved) and hands the event to the view under the mouse (the
// view of the mouse-down for drags and ups, the first responder for keys). Tests call
// sendEvent directly with synthetic events. A control-click is a secondary (right) click. The
// window and the views an event reaches stay alive until its dispatch ends, even when a handler
// releases them.
//
// Appearance: when the light or dark appearance changes (Color::setDarkAppearance, the
// workspace's notification) every view hears viewDidChangeEffectiveAppearance, the hosted Qt
// controls get the palette of the new appearance and every window redraws.

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/ShapeCut.h"
#include "platform/ui/UIEvent.h"

class QTimer;

namespace nw::platform {

class View;
class Screen;
class ObserverToken;
class Timer;
class WindowController;
class ViewController;
namespace detail {
class WindowWidget;
struct CaughtMouse;
struct NativePixelsPut;
bool dispatchQtInput(View& view, QEvent* event);
}  // namespace detail

/// Edges of a window, as flags.
namespace ResizeEdge {
inline constexpr std::uint32_t left = 1 << 0;
inline constexpr std::uint32_t right = 1 << 1;
inline constexpr std::uint32_t bottom = 1 << 2;
inline constexpr std::uint32_t top = 1 << 3;
}  // namespace ResizeEdge

namespace WindowStyle {
inline constexpr std::uint64_t borderless = 0;
inline constexpr std::uint64_t titled = 1 << 0;
inline constexpr std::uint64_t closable = 1 << 1;
inline constexpr std::uint64_t miniaturizable = 1 << 2;
inline constexpr std::uint64_t resizable = 1 << 3;
inline constexpr std::uint64_t utilityWindow = 1 << 4;
inline constexpr std::uint64_t nonactivatingPanel = 1 << 7;
inline constexpr std::uint64_t hudWindow = 1 << 13;
inline constexpr std::uint64_t fullSizeContentView = 1 << 15;
}  // namespace WindowStyle

/// Window levels in the platform's numbering: higher levels stay above lower ones.
namespace WindowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int tornOffMenu = 3;
inline constexpr int modalPanel = 8;
inline constexpr int mainMenu = 24;
inline constexpr int status = 25;
inline constexpr int popUpMenu = 101;
inline constexpr int overlay = 102;
inline constexpr int screenSaver = 1000;
inline constexpr int maximum = 2147483631;
}  // namespace WindowLevel

/// Keys of the platform's level table.
enum class WindowLevelKey : int {
  normal = 4,
  floating = 5,
  tornOffMenu = 6,
  mainMenu = 8,
  status = 9,
  modalPanel = 10,
  popUpMenu = 11,
  screenSaver = 13,
  maximum = 14,
  overlay = 15,
};
/// The level for a key of the table (normal for keys the table does not have).
int windowLevelForKey(WindowLevelKey key);
inline int windowLevelForKey(int key) { return windowLevelForKey(WindowLevelKey(key)); }

namespace CollectionBehavior {
inline constexpr std::uint64_t defaultBehavior = 0;
inline constexpr std::uint64_t canJoinAllSpaces = 1 << 0;
inline constexpr std::uint64_t moveToActiveSpace = 1 << 1;
inline constexpr std::uint64_t managed = 1 << 2;
inline constexpr std::uint64_t transient = 1 << 3;
inline constexpr std::uint64_t stationary = 1 << 4;
inline constexpr std::uint64_t participatesInCycle = 1 << 5;
inline constexpr std::uint64_t ignoresCycle = 1 << 6;
inline constexpr std::uint64_t fullScreenAuxiliary = 1 << 8;
}  // namespace CollectionBehavior

class Window;

/// A window's delegate; all methods are optional. Not owned by the window.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual void windowDidBecomeKey(Window&) {}
  virtual void windowDidResignKey(Window&) {}
  virtual void windowDidBecomeMain(Window&) {}
  virtual void windowDidResignMain(Window&) {}
  /// Asked by performClose(); false keeps the window open.
  virtual bool windowShouldClose(Window&) { return true; }
  virtual void windowWillClose(Window&) {}
  virtual void windowDidMove(Window&) {}
  virtual void windowDidResize(Window&) {}
  /// The window manager told the decoration it draws around the window (decorationInsets()).
  virtual void windowDidChangeDecoration(Window&) {}
  /// A move of the window by its background ended: released, or broken off without the release
  /// reaching the window (a modal alert opened, the window hidden).
  virtual void windowDidEndDrag(Window&) {}
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  /// Posted on NotificationCenter::shared() with the window as object: it stopped being the key
  /// window (another window or program took the keyboard, or it was hidden), and it was hidden.
  static constexpr const char* kDidResignKeyNotification = "NWWindowDidResignKey";
  /// Posted with the window as object once it became the key window (after its delegate heard it).
  static constexpr const char* kDidBecomeKeyNotification = "NWWindowDidBecomeKey";
  static constexpr const char* kDidHideNotification = "NWWindowDidHide";

  Window(const Rect& contentRect, std::uint64_t styleMask);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // ---- Frame ------------------------------------------------------------------------------
  Rect frame() const { return frame_; }
  /// What the window manager draws around the frame (title bar, borders), in points; zero until
  /// the manager has told it (the delegate hears windowDidChangeDecoration then).
  EdgeInsets decorationInsets() const;
  /// Moves and resizes (kept within the minimum and maximum size, then passed through
  /// constrainFrameRect). With `animate` the frame moves there over animationResizeTime().
  void setFrame(const Rect& frame, bool display = true, bool animate = false);
  void setFrameOrigin(Point origin);
  void setContentSize(Size size);
  /// Animates the frame over `duration` with the timing curve; the completion runs at the end
  /// (not when the animation is stopped). Replaces a running frame animation.
  void animateFrame(const Rect& target, double duration, TimingFunction timing, std::function<void()> completion = {});
  /// Stops a running frame animation where it is.
  void stopFrameAnimation();
  bool isAnimatingFrame() const;
  virtual double animationResizeTime(const Rect& newFrame) const;
  /// The rect the window accepts for a proposed frame on a screen; the base keeps it as it is.
  virtual Rect constrainFrameRect(const Rect& proposed, const Screen* screen) const;
  Size minSize() const { return minSize_; }
  Size maxSize() const { return maxSize_; }
  void setMinSize(Size s);
  void setMaxSize(Size s);
  /// The screen holding most of the window (none when it is on no screen).
  std::shared_ptr<Screen> screen() const;

  // ---- Content ----------------------------------------------------------------------------
  View* contentView() const { return content_.get(); }
  std::shared_ptr<View> contentViewShared() const { return content_; }
  /// The view fills the window (its frame becomes the content rect at (0, 0)).
  void setContentView(std::shared_ptr<View> view);
  /// The controller's view becomes the content view; the controller hears viewWillAppear /
  /// viewDidAppear when the window is ordered front and the disappear pair when it is ordered out.
  void setContentViewController(std::shared_ptr<ViewController> controller);
  ViewController* contentViewController() const { return contentController_.get(); }
  View* firstResponder() const { return firstResponder_; }
  /// False when the view does not accept first responder or refuses, or when the current one
  /// refuses to resign. Null clears it: the old responder resigns (a field ends editing) and
  /// nothing in the window keeps the keyboard focus.
  bool makeFirstResponder(View* view);

  // ---- Style and behaviour ------------------------------------------------------------------
  std::uint64_t styleMask() const { return styleMask_; }
  void setStyleMask(std::uint64_t mask);
  int level() const { return level_; }
  void setLevel(int level);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque);
  Color backgroundColor() const { return background_; }
  void setBackgroundColor(const Color& c);
  bool hasShadow() const { return shadow_; }
  void setHasShadow(bool shadow);
  /// Click-through: mouse events pass to whatever lies below.
  bool ignoresMouseEvents() const { return ignoresMouse_; }
  void setIgnoresMouseEvents(bool ignore);
  /// Where a window that ignores the mouse takes it nonetheless (window coordinates, origin at the
  /// bottom left): the handles a see-through overlay lets the pointer drag; a press anywhere else
  /// reaches the window below. Empty: nowhere (the default).
  void setMouseAreas(std::vector<Rect> areas);
  const std::vector<Rect>& mouseAreas() const { return mouseAreas_; }
  /// An overlay over the applications that the window manager leaves alone: on X11 an
  /// override-redirect window that the program stacks itself, over every other program's windows
  /// and just below its own raised windows (whatever order the window manager gives those) and
  /// its windows at the normal level that stand in front of the others' right under those, cut
  /// to what it draws with a compositing manager too (so that one coming or going never shows it
  /// black), and that never takes the keyboard. Set before the window is first shown.
  void setOverlayPlacement(bool overlay);
  bool hasOverlayPlacement() const { return overlayPlacement_; }
  /// Another top-level window of the program (a menu and a tooltip too) showed, went, moved or
  /// changed its size: the overlays, which leave out what those cover, are cut again shortly.
  static void programWindowChanged(const QWidget* window);
  /// Gives `control` (of one of the program's windows) the keyboard focus as Tab (or Shift+Tab)
  /// would: a non-activating panel walked by the keyboard from one of its fields keeps the keyboard.
  static void focusAsTabWould(QWidget& control, bool forward = true);
  std::uint64_t collectionBehavior() const { return collection_; }
  /// canJoinAllSpaces shows the window on every workspace where the window system offers that
  /// (X11 desktops); elsewhere the behaviour is only kept.
  void setCollectionBehavior(std::uint64_t behavior);
  /// Whether the window system was asked to show the window on every workspace.
  bool isOnAllWorkspaces() const { return onAllWorkspaces_; }
  bool isMovableByWindowBackground() const { return movableByBackground_; }
  /// The user is moving the window by its background (the press has moved far enough).
  bool isDraggingWindow() const { return draggingWindow_; }
  void setMovableByWindowBackground(bool movable);
  /// Where a drag by the background may take a window with a title bar (screen coordinates;
  /// `decoration` as decorationInsets(), `visibleFrames` those of the screens): its title bar's
  /// top edge stays at or below the top of a visible frame the bar lies on, and the bar stays on
  /// the visible frames, kTitleBarGrip of its width at least, as a drag by the title bar keeps it.
  /// Elsewhere the window may go past the edges. A frame that keeps to this comes back as it is,
  /// another is moved the shortest way onto one screen; the size never changes.
  static Rect keepingTitleBarReachable(const Rect& frame, const EdgeInsets& decoration,
                                       const std::vector<Rect>& visibleFrames);
  /// How much of a title bar's width stays on a screen, in points (all of a narrower bar).
  static constexpr double kTitleBarGrip = 48.0;
  /// The edges by which the hand resizes the window at a point in it: the window manager draws no
  /// border around a resizable window without a title bar, so its own outermost points are its
  /// border (`ResizeEdge` flags; none for other windows and inner points).
  std::uint32_t resizeEdgesAt(Point locationInWindow) const;
  /// The hand is resizing the window by one of those edges.
  bool isResizingWindow() const { return resizeEdges_ != 0; }
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);
  std::string title() const { return title_; }
  void setTitle(const std::string& title);
  virtual bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
  virtual void setAcceptsMouseMovedEvents(bool accepts) { acceptsMouseMoved_ = accepts; }
  bool isReleasedWhenClosed() const { return false; }
  void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }
  WindowDelegate* delegate() const { return delegate_; }
  WindowController* windowController() const { return controller_; }
  int windowNumber() const { return number_; }

  // ---- Key, main and ordering ---------------------------------------------------------------
  /// Titled or resizable windows can become key by default; borderless ones cannot.
  virtual bool canBecomeKeyWindow() const;
  virtual bool canBecomeMainWindow() const;
  bool isKeyWindow() const;
  bool isMainWindow() const;
  /// Makes the window key (and main when it can be) if it can become key, and asks the window
  /// system for the keyboard. A non-activating panel also takes the keyboard by itself while one
  /// of its text fields is edited, and gives it back to the window that had it when the editing
  /// ends. When the window system gives the keyboard to another application, the key window
  /// resigns.
  void makeKeyWindow();
  void makeKeyAndOrderFront();
  void orderFront();
  void orderFrontRegardless() { orderFront(); }
  void orderOut();
  bool isVisible() const { return visible_; }
  /// Asks the delegate, then closes.
  void performClose();
  /// Closing hides the window (it stays usable): the delegate hears windowWillClose first.
  void close();

  static Window* keyWindow();
  static Window* mainWindow();
  /// All windows of the program in the order they were made.
  static std::vector<Window*> windows();
  /// The same list without a copy (for the pen path); valid until a window is made or goes.
  static const std::vector<Window*>& windowList();
  /// The visible windows front to back: by level, then most recently ordered front first.
  static std::vector<Window*> orderedWindows();
  /// Puts the program's windows in that order in front of the other programs' windows, and the
  /// overlays (which lie where the program puts them, whatever their level) in their place below
  /// them. Every change of a window's level or order goes through here: a window raised on its
  /// own would leave the overlays' order to chance (an overlay held in the desktop's backdrop,
  /// raised there, covers the backdrop's face).
  static void restack();

  // ---- Events --------------------------------------------------------------------------------
  /// Dispatches an event of this window (location in window coordinates).
  void sendEvent(UIEvent event);
  /// The press under way ends without its release (a modal window blocks this one, the window
  /// hides): the drag or resize it began ends, and the view it went to hears no more of it.
  void pressBrokenOff();
  /// The left button went down on (or came up from) the native window `handle` of one of the
  /// program's windows, seen before any of its widgets hears of it (the application's event watch).
  static void followLeftButton(const QObject* handle, bool held);
  /// The event being dispatched (null outside dispatch).
  const UIEvent* currentEvent() const { return current_ ? &*current_ : nullptr; }
  /// The mouse location in window coordinates.
  Point mouseLocationOutsideOfEventStream() const;

  // ---- Conversion ----------------------------------------------------------------------------
  Point convertPointToScreen(Point p) const { return p + frame_.origin; }
  Point convertPointFromScreen(Point p) const { return p - frame_.origin; }
  Rect convertRectToScreen(const Rect& r) const { return r.offsetBy(frame_.origin.x, frame_.origin.y); }
  Rect convertRectFromScreen(const Rect& r) const { return r.offsetBy(-frame_.origin.x, -frame_.origin.y); }

  /// The Qt window underneath.
  QWidget* qtWindow() const { return qt_.get(); }
  /// The parts of the window that show something (pixels that are not fully transparent), in
  /// window pixels from the top left; the whole window for an opaque one. A see-through window
  /// takes the pointer only there, and without a compositing manager shows only there (the rest
  /// of the screen shows what lies below it). Kept up to date as the window paints: what it
  /// painted since the last look is looked at again, the rest kept.
  QRegion drawnRegion();
  /// Whether the window is being drawn again only to find what it shows (for its shapes): views
  /// show what is on screen then, not a newer state of theirs.
  bool isRenderingForShape() const { return renderingForShape_; }
  /// Brings the window system's shapes of this window up to date now (tests; the window does it
  /// by itself shortly after it draws).
  void updateShapes();
  /// The overlays went from the desktop's backdrop to the desktop itself or back, not shown yet
  /// (CompositingManager::kDidMoveHeldWindowsNotification): each is cut again and put in its
  /// place in the stacking order now, while the X server works out no clip for it.
  static void overlaysMovedBetweenDesktopAndBackdrop();
  /// The screens are about to change (their observers lay the program's windows out again): an
  /// overlay on the desktop with a large cut goes from the screen for that moment, so that no move
  /// or resize of the program's windows makes the X server work out the clips of the windows below
  /// against its cut. Once all observers have run, screensDidChange cuts it again for its new
  /// place and size, while it still shows nowhere, and shows it: the change costs one cut.
  static void screensWillChange();
  static void screensDidChange();
  /// The same around a layout of the program's own, outside a change of the screens (the guides
  /// following the pointer to a monitor of another size): `layOut` runs while the overlays of a
  /// large cut are off the screen, and they are cut again for their new place and size and shown
  /// after it. Within a change of the screens (or another such layout) it only runs `layOut`: the
  /// outermost brings them back.
  static void layOutWithLargeCutsAway(const std::function<void()>& layOut);
  /// An exact shape keeps every pixel the window shows however many runs of pixels that makes
  /// (a window whose drawing changes only with the settings: the window system's work for a large
  /// shape is paid once per change). Otherwise a shape beyond some ten thousand runs leaves out
  /// the faintest pixels, so that a window that changes at every refresh stays cheap.
  void setExactShape(bool exact);
  bool hasExactShape() const { return exactShape_; }
  /// Renders the window's content into an image (for tests and screenshots).
  QImage grabImage(double scale = 1.0);

  // Used by views.
  void viewWillGoAway(View* view);
  void viewVisibilityChanged() {}
  void layoutIfNeeded();

 protected:
  /// Qt flags for the current style, level and behaviour (panels add theirs).
  virtual Qt::WindowFlags qtFlags() const;
  void applyQtFlags();

 private:
  friend class WindowController;
  friend class View;
  friend class detail::WindowWidget;
  friend bool detail::dispatchQtInput(View&, QEvent*);
  void geometryChangedByWindowSystem();
  void mouseLeftWindow();
  void mouseEnteredWindow(Point locationInWindow);
  void applyAcceptsFocus();
  void applyWorkspaces();
  void activatedByWindowSystem();
  void deactivatedByWindowSystem();
  // The window system shows the window (Qt's expose, which also follows its map).
  void exposedByWindowSystem();
  void becomeKey();
  void followFocusObject();
  void focusObjectChanged(QObject* object);
  void returnKeyboard();
  void setPressUnderWay(bool held);
  void returnKeyboardAfterPress();
  void applyGeometry();
  void placeFrame(const Rect& frame, bool animate, bool boundSize);
  // Puts the visible overlays (and their mouse catchers) back just below the program's raised
  // windows, and below its windows at the normal level that lie right under those, where the
  // window manager's restacking left them elsewhere.
  static void restackOverlays();
  // Whether a window shows a cut that other windows must not be clipped to; tells the window system.
  static void followLargeCuts();
  // The window's bounding shape now shows `shown` (window pixels): the overlays cut themselves
  // around it again.
  void followShownPixels(const QRegion& shown);
  // Held in the desktop's backdrop, the window is given no cut: the backdrop shows its drawing
  // through the cut (CompositingManager::showHeldDrawing). False where that cannot be.
  bool layIntoBackdrop();
  // Whether the desktop this window's bounding shape uncovers when it goes is best repainted as one
  // area: the shape has far more rectangles than the program's other windows' together.
  bool uncoversDesktopWhole() const;
  // What the program's other visible top-level windows cover, in this window's pixels (nothing
  // while the window is held in the desktop's backdrop).
  QRegion areaOfProgramWindows() const;
  // The window pixels of the mouse areas as a mask (null: none).
  QImage mouseAreasMask() const;
  void windowDidPaint(const QRegion& painted);
  // Whether what the window paints can change its shapes now (see windowDidPaint).
  bool shapesFollowDrawing() const;
  // Where what a view asks to draw again goes (see drawsViewsItself): false, Qt's own paint.
  bool drawsViewsItself(QWidget& view, const QRect& area);
  bool putsViewsItself() const;
  // Puts what the views asked to draw again; false: left to Qt's paint.
  bool putViewsDrawing();
  // The window system exposed `region` (window points) of a window that puts its views' redraws
  // itself, where Qt's backing store may hold older pixels: true when it was put here.
  bool viewsExposed(const QRegion& region);
  // Before and after Qt puts what was painted on the screen (see windowWillShowDrawing).
  void windowWillShowDrawing(const QRegion& painted);
  void windowDidShowDrawing();
  void scheduleInkExport();
  void exportInk();
  void scheduleShapeUpdate();
  void markDrawnPixels(const QRegion& area);
  const QImage& drawnMask();
  void setShapeThreshold(int threshold);
  int shapeThreshold() const { return shapeCut_.threshold(); }
  void forgetDrawnRegion();
  bool isSeeThrough() const;
  // `outside`: the pointer is off the window (the window system gives the window no more of it):
  // only the areas that reach beyond the window can hold it.
  bool updateTracking(const UIEvent& event, bool outside = false);
  // Areas that reach beyond the window hear of the pointer after it left the window: it is looked
  // at every kPointerWatchInterval until it has left them all or comes back onto the window.
  void followPointerOutside();
  void stopFollowingPointerOutside();
  std::shared_ptr<Timer> pointerWatch_;
  void deliver(View* view, UIEvent& event);
  void resignKey();

  std::unique_ptr<QWidget> qt_;
  Rect frame_;
  std::uint64_t styleMask_;
  int level_ = WindowLevel::normal;
  bool opaque_ = true;
  Color background_ = Color::windowBackgroundColor();
  bool shadow_ = true;
  bool ignoresMouse_ = false;
  bool overlayPlacement_ = false;
  std::uint64_t collection_ = 0;
  bool movableByBackground_ = false;
  double alpha_ = 1.0;
  std::string title_;
  bool acceptsMouseMoved_ = false;
  bool visible_ = false;
  Size minSize_{1, 1};
  Size maxSize_{1e7, 1e7};
  std::shared_ptr<View> content_;
  std::shared_ptr<ViewController> contentController_;
  View* firstResponder_ = nullptr;
  View* mouseDownView_ = nullptr;
  std::optional<UIEvent> current_;
  // Moving by the background: where the press was, and whether the mouse went far enough.
  std::optional<Point> dragStartInScreen_;
  Rect dragStartFrame_;
  bool draggingWindow_ = false;
  EdgeInsets dragDecoration_;  // the window manager's frame when the drag began
  // The screen point of the drag's last event, and whether the drag itself is placing the
  // window: a window the program resizes during a drag starts the rest of the drag there.
  Point lastDragPoint_;
  bool placingByDrag_ = false;
  // Resizing by an edge: the edges held, where the press was and the frame then.
  std::uint32_t resizeEdges_ = 0;
  Point resizeStartInScreen_;
  Rect resizeStartFrame_;
  std::uint32_t edgesUnderPointer_ = 0;  // whose resize cursor shows
  void showResizeCursor(std::uint32_t edges);
  bool controlClick_ = false;
  bool onAllWorkspaces_ = false;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  WindowDelegate* delegate_ = nullptr;
  WindowController* controller_ = nullptr;
  std::shared_ptr<Animation> frameAnimation_;
  std::uint64_t orderStamp_ = 0;
  int number_;
  bool applyingGeometry_ = false;
  // The geometries the program asked the window system for, oldest first: the last one it
  // reported back and those it has not yet reported. The window manager reports each request
  // some time after it was made (later while it is busy, say framing a new window), and one it
  // takes up confirms the place it found the window at once more, after newer requests: a report
  // of an older one is not where the window is to be, and must not undo the newer requests.
  std::deque<QRect> askedGeometries_;
  bool isEchoOfOlderRequest(const QRect& reported);
  // The geometry the window system reported last, whole.
  QRect reportedGeometry() const;
  // Whether a report that differs from every request is a place the window has on the screen
  // now. Where only its size is news, `reported` is moved to where the window is to be.
  bool isPlaceOnTheScreen(QRect& reported) const;
  // A non-activating panel that took the keyboard for a field, and the window system's window
  // that had it before (0: none known).
  bool keyboardTaken_ = false;
  std::uint32_t keyboardReturnTo_ = 0;
  // The window the panel last asked the window system to give the keyboard back to, until the
  // window system has answered (the panel activated or deactivated): a field edited again before
  // then would find the keyboard still with the panel, and must give it back there too.
  std::uint32_t keyboardGivenBackTo_ = 0;
  // A field of a non-activating panel is being edited: only then does it take the keyboard focus
  // from the window system.
  bool editingText_ = false;
  // The left button is down on the window, and a click of it ended the editing of a field: the
  // keyboard goes back once the click is over, not at the press. The click may begin another
  // field's editing (a new folder's name), which then finds the keyboard still here; given away
  // and asked back, the keys typed meanwhile went to the other program until a slow window
  // manager had done both.
  bool pressUnderWay_ = false;
  bool keyboardReturnAfterPress_ = false;
  // Tab or Shift+Tab is moving the keyboard focus on to another control (or it goes as Tab would,
  // see focusAsTabWould): one reached from a field of a non-activating panel keeps the keyboard in
  // the panel (see focusObjectChanged).
  bool walkingFocus_ = false;
  QPointer<QWindow> focusFollowed_;
  bool named_ = false;
  // X11: the keep-above state is the program's to tell the window manager once the native window
  // exists. Qt's platform would make a new native window at the next show after its stay-on-top
  // hint changed, one the window does not know (no role, no cut, not stacked); the hint Qt has
  // stays as the window was made, and the window manager hears the state from the window itself
  // (see followKeepAbove).
  bool keepAboveOwn_ = false;
  void followKeepAbove();
  // Shapes given to the window system (none: the whole window), and the pending update.
  std::optional<QImage> inputShape_;
  std::optional<QImage> boundingShape_;
  bool awaitingMap_ = false;  // shown, not yet mapped: a window manager may not hear its input shape yet
  std::size_t boundingRuns_ = 0;  // the bounding shape's runs of pixels (rectangles, about)
  bool keepsPicturesApart_ = false;  // its cut is so large that other windows must not be clipped to it
  bool laidIntoBackdrop_ = false;  // the backdrop shows its drawing (it has no cut of its own)
  bool awayForScreens_ = false;  // taken from the screen while the screens change (screensWillChange)
  QRegion heldPixelsPut_;  // window pixels put for the backdrop since it last showed them
  bool shapedComposed_ = false;  // whether a compositing manager ran at the last shape update
  bool finishesEdges_ = false;  // its smoothed edges are shown whole, its cut made of them (see updateShapes)
  // The bounding shape's pixels, and those of the one before it until the overlays have been cut
  // around the new one and the X server shows it (window pixels).
  QRegion shown_, shownBefore_;
  std::unique_ptr<QTimer> shownBeforeTimer_;
  std::unique_ptr<QTimer> shapeTimer_;
  bool renderingForShape_ = false;
  bool renderingNewest_ = false;  // drawn for its cut as the views draw now (see markDrawnPixels)
  bool readsShownPixels_ = false;  // its cut is looked at in the pixels Qt just put (windowDidShowDrawing)
  const QImage* shownPixels_ = nullptr;  // the pixels Qt painted the window into, while it puts them
  bool exportingInk_ = false;
  std::unique_ptr<QTimer> inkTimer_;
  // Which window pixels showed something at the last look (null: not looked at), and what the
  // window painted since (window points): a shape update looks again only there. The drawn mask
  // holds the pixels whose alpha (kept for the whole window) is above the threshold.
  detail::ShapeCut shapeCut_;
  // The cache key of the overlay's bounding shape as last given from the cut, and its runs.
  qint64 givenCutKey_ = 0;
  bool exactShape_ = false;
  std::vector<Rect> mouseAreas_;
  mutable QImage mouseMask_;  // mouseAreasMask()'s, kept until the areas or the size change
  // The input-only window that takes the mouse areas over a window cut to its pixels (0: none),
  // and the areas it was given.
  std::uint32_t mouseCatcher_ = 0;
  std::optional<QImage> catcherShape_;
  void placeMouseCatcher(const QImage& mask);
  // An overlay's catcher placed where the overlay now lies (moved, its areas keep their shape).
  void moveMouseCatcherWithWindow();
  void mouseCaught(const detail::CaughtMouse& caught);
  // Hands a catcher's event held back behind Qt's on to the catcher's window (none: dropped).
  static void handOnCaught(std::uint32_t catcher, const detail::CaughtMouse& caught);
  QRegion paintedSinceShape_;
  QRegion markedBeforeShowing_;  // looked at already in this paint (windowWillShowDrawing)
  bool showingDrawing_ = false;  // cut to what the old and new drawings share, the new cut due
  // What the views asked to draw again that this window puts on the screen itself, whether it is
  // due already, whether it put some since Qt's last paint, and what it keeps for the puts (the
  // image they are rendered into, with the painter's engine Qt makes for it, among them).
  QRegion viewsToPut_;
  bool viewsPutDue_ = false;
  bool viewsPut_ = false;
  std::unique_ptr<detail::NativePixelsPut> nativePut_;
  QImage viewsImage_;
  bool renderingOnCleared_ = false;  // the views render for a put, onto pixels cleared for it
};

/// A panel: a window for auxiliary content. Floating panels sit at the floating level;
/// a panel that becomes key only if needed takes key status only from a click on a view that
/// needs it (a text field).
class Panel : public Window {
 public:
  Panel(const Rect& contentRect, std::uint64_t styleMask);
  bool isFloatingPanel() const { return floating_; }
  void setFloatingPanel(bool floating);
  bool becomesKeyOnlyIfNeeded() const { return keyOnlyIfNeeded_; }
  void setBecomesKeyOnlyIfNeeded(bool v) { keyOnlyIfNeeded_ = v; }
  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool v) { hidesOnDeactivate_ = v; }
  bool canBecomeKeyWindow() const override;

 protected:
  Qt::WindowFlags qtFlags() const override;

 private:
  bool floating_ = false;
  bool keyOnlyIfNeeded_ = false;
  bool hidesOnDeactivate_ = true;
};

/// Owns a window (and through it the content view) and shows it.
class WindowController {
 public:
  explicit WindowController(std::shared_ptr<Window> window = nullptr);
  virtual ~WindowController();
  Window* window() const { return window_.get(); }
  std::shared_ptr<Window> windowShared() const { return window_; }
  void setWindow(std::shared_ptr<Window> window);
  /// Orders the window front and makes it key when it can be.
  virtual void showWindow();
  void close();

 private:
  std::shared_ptr<Window> window_;
};

}  // namespace nw::platform
