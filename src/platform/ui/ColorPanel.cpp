#include "platform/ui/ColorPanel.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include <QWidget>
#include <QWindow>

#include "platform/KeyCodes.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nw::platform {

ColorPanel& ColorPanel::shared() {
  static ColorPanel* panel = new ColorPanel();  // lives for the whole program
  return *panel;
}

void ColorPanel::ensureDialog() {
  if (dialog_) return;
  dialog_ = std::make_unique<QColorDialog>();
  dialog_->setOption(QColorDialog::NoButtons, true);
  dialog_->setOption(QColorDialog::DontUseNativeDialog, true);
  dialog_->setOption(QColorDialog::ShowAlphaChannel, showsAlpha_);
  dialog_->setWindowTitle(QStringLiteral("Colors"));
  dialog_->setWindowFlag(Qt::WindowStaysOnTopHint, level_ > 0);
  QObject::connect(dialog_.get(), &QColorDialog::currentColorChanged, [this](const QColor& c) {
    if (settingDialog_) return;
    pickColor(Color::sRGB(c.redF(), c.greenF(), c.blueF(), c.alphaF()));
  });
  // Escape and the window's close button end the dialog.
  QObject::connect(dialog_.get(), &QDialog::finished, [this](int) { closed(); });
}

void ColorPanel::setColor(const Color& color) {
  color_ = color;
  if (dialog_) {
    settingDialog_ = true;
    dialog_->setCurrentColor(color.toQColor());
    settingDialog_ = false;
  }
}

void ColorPanel::setShowsAlpha(bool v) {
  showsAlpha_ = v;
  if (dialog_) dialog_->setOption(QColorDialog::ShowAlphaChannel, v);
}

bool ColorPanel::isVisible() const { return visible_; }

void ColorPanel::orderFront(QWidget* owner, QWidget* keepClear) {
  ensureDialog();
  QWindow* ownerWindow = owner ? owner->window()->windowHandle() : nullptr;
  dialog_->winId();  // the native window, to carry its owner
  if (QWindow* handle = dialog_->windowHandle(); handle && handle->transientParent() != ownerWindow) {
    // The window system reads the owner when the panel is mapped: a shown panel is mapped again.
    if (dialog_->isVisible()) dialog_->hide();
    handle->setTransientParent(ownerWindow);
  }
  placeBeside(owner, keepClear);
  orderFront();
}

QRect ColorPanel::placeBeside(QSize size, const QRect& window, const QRect& keepClear, const QRect& visible,
                              const std::vector<QRect>& floating) {
  constexpr int kGap = 8;  // px between the window's frame and the panel's
  const auto within = [&](QPoint p) {
    // A panel larger than the work area shows its top left corner: its title bar and close button.
    p.setX(std::max(visible.left(), std::min(p.x(), visible.right() + 1 - size.width())));
    p.setY(std::max(visible.top(), std::min(p.y(), visible.bottom() + 1 - size.height())));
    return QRect(p, size);
  };
  const int rightX = window.right() + 1 + kGap, leftX = window.left() - kGap - size.width();
  const bool moreRoomLeft = window.left() - visible.left() > visible.right() - window.right();
  const int firstX = moreRoomLeft ? leftX : rightX, secondX = moreRoomLeft ? rightX : leftX;
  // Beside the window at its top; where the panel does not fit beside it, the same side below or
  // above the well; then below or above the window.
  const int belowClear = keepClear.bottom() + 1 + kGap, aboveClear = keepClear.top() - kGap - size.height();
  const QRect candidates[] = {within({firstX, window.top()}),  within({secondX, window.top()}),
                              within({firstX, belowClear}),    within({firstX, aboveClear}),
                              within({secondX, belowClear}),   within({secondX, aboveClear}),
                              within({window.left(), window.bottom() + 1 + kGap}),
                              within({window.left(), window.top() - kGap - size.height()})};
  const auto covered = [](const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
  };
  // The well first, then the program's floating panels, then the rest of the window; on a tie the
  // earlier place.
  const auto score = [&](const QRect& c) {
    qint64 panels = 0;
    for (const QRect& f : floating) panels += covered(c, f);
    return std::tuple(covered(c, keepClear), panels, covered(c, window));
  };
  const QRect* best = &candidates[0];
  for (const QRect& c : candidates)
    if (score(c) < score(*best)) best = &c;
  return *best;
}

void ColorPanel::placeBeside(QWidget* owner, QWidget* keepClear) {
  if (!owner) return;
  const bool shownBefore = dialog_->testAttribute(Qt::WA_WState_ExplicitShowHide);
  // A window manager that let go of the closed panel late can leave the toolkit without its
  // decoration (its frame is then its client area): where the program put it, the client lies in
  // its frame as it did when shown.
  const bool framed = shownBefore && dialog_->frameGeometry() != dialog_->geometry();
  const bool wherePut = placedAt_ && (dialog_->frameGeometry().topLeft() == *placedAt_ ||
                                      dialog_->geometry().topLeft() == *placedAt_ + decorationOffset_);
  if (placedAt_ && shownBefore && !wherePut) movedByUser_ = true;
  if (movedByUser_) return;
  QWidget* window = owner->window();
  const QRect windowFrame = window->frameGeometry();
  decorationOffset_ = framed ? dialog_->geometry().topLeft() - dialog_->frameGeometry().topLeft()
                             : window->geometry().topLeft() - windowFrame.topLeft();
  const auto screen = Screen::screenWithMostOf(qtbridge::screenFromQtGlobal(QRectF(windowFrame)));
  if (!screen) return;
  const QRect visible = qtbridge::qtGlobalFromScreen(screen->visibleFrame()).toAlignedRect();
  // Before it was first shown the panel has no decoration yet: the window manager will give it
  // one like its owner's.
  const QSize size = framed ? dialog_->frameGeometry().size()
                            : (shownBefore ? dialog_->size() : dialog_->sizeHint()) +
                                  (windowFrame.size() - window->geometry().size());
  QRect clear(owner->mapToGlobal(QPoint(0, 0)), owner->size());
  if (keepClear) clear = clear.united(QRect(keepClear->mapToGlobal(QPoint(0, 0)), keepClear->size()));
  // The program's floating panels a hand works (not the ones the pointer passes through).
  std::vector<QRect> floating;
  for (Window* w : Window::orderedWindows()) {
    const auto* panel = dynamic_cast<const Panel*>(w);
    if (!panel || !panel->isFloatingPanel() || w->ignoresMouseEvents() || w->hasOverlayPlacement()) continue;
    if (w->qtWindow() == window) continue;
    floating.push_back(qtbridge::qtGlobalFromScreen(w->frame()).toAlignedRect());
  }
  const QPoint place = placeBeside(size, windowFrame, clear, visible, floating).topLeft();
  // Before the panel's decoration is known a move places its client area, the title bar going
  // above it: the client goes where it lies in a frame like its owner's.
  dialog_->move(framed ? place : place + decorationOffset_);
  placedAt_ = place;
}

void ColorPanel::orderFront() {
  ensureDialog();
  setColor(color_);
  // Shown again where it was: a toolkit window shown a second time without a place of its own
  // comes back with its client area where its frame was (a title bar lower each time).
  if (!dialog_->isVisible() && dialog_->testAttribute(Qt::WA_WState_ExplicitShowHide))
    dialog_->move(dialog_->frameGeometry().topLeft());
  dialog_->show();
  dialog_->raise();
  visible_ = true;
}

void ColorPanel::setLevel(int level) {
  level_ = level;
  // Qt knows only "on top" or not: any raised level keeps the panel above normal windows.
  if (dialog_) dialog_->setWindowFlag(Qt::WindowStaysOnTopHint, level > 0);
}

void ColorPanel::orderOut() {
  if (dialog_) dialog_->hide();
  closed();
}

void ColorPanel::closed() {
  visible_ = false;
  const auto tell = std::move(closedHandler_);
  setTarget(nullptr, {});
  if (tell) tell();
}

void ColorPanel::raiseIfShown() {
  if (dialog_ && visible_ && dialog_->isVisible()) dialog_->raise();
}

std::optional<Rect> ColorPanel::frame() const {
  if (!dialog_) return std::nullopt;
  return qtbridge::screenFromQtGlobal(QRectF(dialog_->frameGeometry()));
}

void ColorPanel::setFrameOrigin(Point origin) {
  const auto now = frame();
  if (!now) return;
  const QRectF moved = qtbridge::qtGlobalFromScreen(Rect{origin, now->size});
  // A top-level widget's position is that of its decorated frame.
  dialog_->move(int(std::lround(moved.x())), int(std::lround(moved.y())));
  // Put there by the program, not by the user: the next opening places it again.
  if (!movedByUser_) placedAt_ = dialog_->frameGeometry().topLeft();
}

void ColorPanel::setTarget(const void* owner, std::function<void(const Color&)> handler, std::function<void()> closed) {
  target_ = owner;
  handler_ = owner ? std::move(handler) : nullptr;
  closedHandler_ = owner ? std::move(closed) : nullptr;
}

void ColorPanel::pickColor(const Color& color) {
  color_ = color;
  if (handler_) {
    auto handler = handler_;  // the target may change the target
    handler(color);
  }
}

// ---- ColorWell -------------------------------------------------------------------------------------

ColorWell::ColorWell(const Rect& frame) : View(frame) {
  // Tab reaches it like the window's other controls; a click leaves the keyboard where it was.
  widget()->setFocusPolicy(Qt::TabFocus);
}

ColorWell::~ColorWell() {
  if (ColorPanel::shared().target() == this) ColorPanel::shared().setTarget(nullptr, {});
}

void ColorWell::setColor(const Color& color) {
  color_ = color;
  if (active_) ColorPanel::shared().setColor(color);
  setNeedsDisplay();
}

void ColorWell::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) deactivate();
  setNeedsDisplay();
}

void ColorWell::setSupportsAlpha(bool v) {
  supportsAlpha_ = v;
  if (active_) ColorPanel::shared().setShowsAlpha(v);
}

void ColorWell::activate() {
  if (!enabled_) return;
  ColorPanel& panel = ColorPanel::shared();
  if (panel.target() && panel.target() != this) {
    // The other well lets go first.
    auto* other = static_cast<const ColorWell*>(panel.target());
    const_cast<ColorWell*>(other)->deactivate();
  }
  active_ = true;
  panel.setTarget(
      this,
      [this](const Color& c) {
        color_ = c;
        setNeedsDisplay();
        if (action_) action_(*this);
      },
      [this] {
        // The panel closed: the well keeps the colours picked and shows itself inactive.
        active_ = false;
        setNeedsDisplay();
      });
  panel.setShowsAlpha(supportsAlpha_);
  panel.setColor(color_);
  const auto keepClear = keepClear_.lock();
  panel.orderFront(widget(), keepClear ? keepClear->widget() : nullptr);
  setNeedsDisplay();
}

void ColorWell::deactivate() {
  if (!active_) return;
  active_ = false;
  if (ColorPanel::shared().target() == this) ColorPanel::shared().setTarget(nullptr, {});
  setNeedsDisplay();
}

void ColorWell::toggleActive() {
  if (!enabled_) return;
  if (active_) deactivate();
  else activate();
}

void ColorWell::mouseDown(UIEvent& /*event*/) { toggleActive(); }

void ColorWell::keyDown(UIEvent& event) {
  const ModifierFlags mods = event.modifierFlags & EventFlag::ShortcutModifiers;
  if (event.keyCode == KeyCode::Tab && (mods & ~ModifierFlags(ModifierFlag::shift)) == 0) {
    markEventHandled(true);
    return passKeyboardFocus((mods & ModifierFlag::shift) == 0);
  }
  constexpr std::uint16_t kKeypadEnter = 76;
  const bool presses = event.keyCode == KeyCode::Space || event.keyCode == KeyCode::Return || event.keyCode == kKeypadEnter;
  if (!presses || mods != 0 || !enabled_) return View::keyDown(event);
  toggleActive();
}

void ColorWell::draw(const Rect& /*dirty*/) {
  auto* g = GraphicsContext::current();
  if (!g) return;
  // With the keyboard the focus ring goes round the outside and the well draws itself within it,
  // the window's own colour between the two: an active well's ring is the same blue, and the
  // focus ring drawn over it would not show.
  const bool focused = enabled_ && widget()->hasFocus();
  const Rect b = focused ? bounds().insetBy(kFocusInset, kFocusInset) : bounds();
  // An active well's ring is the blue that stands out 3:1 from the window in both appearances
  // (the accent of switched-on fills reads 2.6:1 on the dark window).
  g->setFillColor(active_ ? Color::keyboardFocusIndicatorColor() : Color::separatorColor());
  g->fillPath(BezierPath::withRoundedRect(b, 4, 4));
  if (!active_) {
    // The well's edge stands out 3:1 from the window, whatever colour it holds (the faint bezel
    // alone vanishes around a colour close to the window's).
    static const Color edge = Color::dynamic(Color::gray(0, 0.5), Color::gray(1, 0.45), "colorWellEdgeColor");
    g->setStrokeColor(enabled_ ? edge : Color::separatorColor());
    g->setLineWidth(1);
    g->strokePath(BezierPath::withRoundedRect(b.insetBy(0.5, 0.5), 3.5, 3.5));
  }
  Rect inner = b.insetBy(3, 3);
  g->setFillColor(color_);
  g->fillPath(BezierPath::withRoundedRect(inner, 2, 2));
  // Around the well, not over its colour: the ring must stand out whatever colour it holds.
  if (focused) drawFocusRing(bounds(), 4 + kFocusInset / 2);
}

}  // namespace nw::platform
