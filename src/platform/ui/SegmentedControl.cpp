/*
 * Divides the view's width into equal slots and uses that one division for painting and for hit
 * testing, so a click lands on the segment that is seen there. Mouse and arrow keys both end in
 * choose(), which stores the new index through setSelectedSegment() and then runs the action. A
 * press is remembered in pressed_ between mouseDown() and mouseUp(), and draw() reads it together
 * with the selection, the enabled state and the focus.
 */
#include "platform/ui/SegmentedControl.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/KeyCodes.h"
#include "platform/ui/GraphicsContext.h"

namespace nw::platform {

namespace {
constexpr double kInset = 2;          // track edge to segment tiles, points
constexpr double kSymbolGap = 4;      // symbol to label
constexpr double kSidePadding = 10;   // inside each segment, for the intrinsic width
}  // namespace

SegmentedControl::SegmentedControl(std::vector<Segment> segments, Action action, const Rect& frame)
    : View(frame), segments_(std::move(segments)), action_(std::move(action)) {
  if (!segments_.empty()) selected_ = 0;
  // Reached by Tab like the window's other controls (the arrows then choose), with a ring while it
  // has the keyboard; a click leaves the keyboard where it was.
  widget()->setFocusPolicy(Qt::TabFocus);
}

std::shared_ptr<SegmentedControl> SegmentedControl::make(const std::vector<std::string>& labels, Action action,
                                                         const Rect& frame) {
  std::vector<Segment> segments;
  for (const auto& l : labels) segments.push_back(Segment{l, std::nullopt, {}});
  auto control = std::make_shared<SegmentedControl>(std::move(segments), std::move(action), frame);
  // Measured only once the control exists, since the size depends on its segments and font; a
  // frame that isn't empty is kept as given.
  if (frame.isEmpty()) control->setFrameSize(control->intrinsicSize());
  return control;
}

void SegmentedControl::setSelectedSegment(int index) {
  // Any index out of range becomes -1, so a caller may pass -1 to clear the selection.
  int next = index >= 0 && index < segmentCount() ? index : -1;
  if (next == selected_) return;
  selected_ = next;
  setNeedsDisplay();
}

void SegmentedControl::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
}

void SegmentedControl::setFont(const Font& font) {
  // The frame keeps its size here; fitting the new font takes another call of intrinsicSize().
  font_ = font;
  setNeedsDisplay();
}

Rect SegmentedControl::rectForSegment(int index) const {
  if (index < 0 || index >= segmentCount()) return Rect::null();
  // With a width of 184 and three segments each is (184 - 4) / 3 = 60 wide, and segment 1 starts
  // at x = 62.
  double width = (bounds().width() - 2 * kInset) / segmentCount();
  return {kInset + index * width, kInset, width, std::max(0.0, bounds().height() - 2 * kInset)};
}

int SegmentedControl::segmentAt(Point p) const {
  if (!bounds().contains(p) || segments_.empty()) return -1;
  double width = (bounds().width() - 2 * kInset) / segmentCount();
  // The clamp gives the track's inset to the end segments: at width 184 with three segments, x = 1
  // floors to -1 and becomes 0, x = 183 floors to 3 and becomes 2.
  return std::clamp(int(std::floor((p.x - kInset) / width)), 0, segmentCount() - 1);
}

Size SegmentedControl::intrinsicSize() const {
  double widest = 0;
  for (const Segment& s : segments_) {
    double w = measureText(s.label, font_).width;
    if (s.symbol) w += s.symbol->size().width + (s.label.empty() ? 0 : kSymbolGap);
    widest = std::max(widest, w);
  }
  // A widest content of 40 in three segments gives (40 + 20) * 3 + 4 = 184.
  return {std::ceil((widest + 2 * kSidePadding) * segmentCount() + 2 * kInset), 24};
}

void SegmentedControl::draw(const Rect&) {
  GraphicsContext& ctx = *GraphicsContext::current();
  double radius = 6;
  ctx.setFillColor(Color::darkLight(Color::gray(1, 0.10), Color::gray(0, 0.06)));
  ctx.fillPath(BezierPath::withRoundedRect(bounds(), CornerRadii::all(radius), CornerCurve::continuous, true));
  if (enabled_ && widget()->hasFocus()) {
    ctx.setStrokeColor(Color::keyboardFocusIndicatorColor());
    ctx.setLineWidth(2);
    ctx.strokePath(BezierPath::withRoundedRect(bounds().insetBy(1, 1), CornerRadii::all(radius - 1),
                                               CornerCurve::continuous, true));
  }
  for (int i = 0; i < segmentCount(); ++i) {
    Rect r = rectForSegment(i);
    bool selected = i == selected_;
    if (selected) {
      // The saved state keeps the tile's shadow off the separators and labels drawn after it.
      ctx.saveGraphicsState();
      ctx.setShadow(Shadow{Color::black().withAlphaComponent(0.15), Size{0, 0.5}, 1});
      // Dark: light enough to show the choice, dark enough for the label on it to read.
      ctx.setFillColor(Color::darkLight(Color::gray(1, 0.14), Color::white()));
      ctx.fillPath(BezierPath::withRoundedRect(r, CornerRadii::all(radius - kInset), CornerCurve::continuous, true));
      ctx.restoreGraphicsState();
    } else if (i > 0 && i - 1 != selected_) {
      ctx.setFillColor(Color::separatorColor());
      ctx.fillRect({r.minX() - 0.5, r.minY() + 4, 1, std::max(0.0, r.height() - 8)});
    }
    const Segment& s = segments_[std::size_t(i)];
    Color ink = enabled_ ? Color::labelColor() : Color::tertiaryLabelColor();
    if (i == pressed_ && !selected) ink = Color::secondaryLabelColor();
    double labelWidth = s.label.empty() ? 0 : measureText(s.label, font_).width;
    double symbolWidth = s.symbol ? s.symbol->size().width : 0;
    double gap = s.symbol && !s.label.empty() ? kSymbolGap : 0;
    // Symbol, gap and label are centred as one group.
    double x = r.midX() - (symbolWidth + gap + labelWidth) / 2;
    if (s.symbol) {
      Size sz = s.symbol->size();
      ctx.drawImage(*s.symbol, {x, r.midY() - sz.height / 2, sz.width, sz.height}, 1.0, ink);
      x += symbolWidth + gap;
    }
    if (!s.label.empty()) {
      TextAttributes a;
      a.font = font_;
      a.color = ink;
      a.overflow = TextOverflow::truncateTail;
      double h = measureText(s.label, font_).height;
      ctx.drawText(s.label, Rect{x, r.midY() - h / 2, std::min(labelWidth + 1, r.maxX() - x), h}, a);
    }
  }
}

void SegmentedControl::mouseDown(UIEvent& event) {
  if (!enabled_) return;
  pressed_ = segmentAt(convertPointFromView(event.locationInWindow, nullptr));
  setNeedsDisplay();
}

void SegmentedControl::mouseUp(UIEvent& event) {
  int pressed = pressed_;
  // Cleared before any return, so that a control disabled during the press doesn't stay pressed,
  // and before the action runs.
  pressed_ = -1;
  setNeedsDisplay();
  if (!enabled_ || pressed < 0) return;
  // Only a release on the segment that was pressed chooses it.
  if (segmentAt(convertPointFromView(event.locationInWindow, nullptr)) == pressed) choose(pressed);
}

void SegmentedControl::keyDown(UIEvent& event) {
  const ModifierFlags mods = event.modifierFlags & EventFlag::ShortcutModifiers;
  // Tab and Shift-Tab come before the enabled check, so a disabled control still passes the focus
  // on; with other modifiers Tab goes the ordinary way.
  if (event.keyCode == KeyCode::Tab && (mods & ~ModifierFlags(ModifierFlag::shift)) == 0) {
    markEventHandled(true);
    return passKeyboardFocus((mods & ModifierFlag::shift) == 0);
  }
  if (!enabled_ || segments_.empty()) return View::keyDown(event);
  // With nothing selected (-1) either arrow chooses segment 0; at the ends the index stays the
  // same and choose() does nothing.
  if (event.keyCode == KeyCode::LeftArrow) choose(std::max(0, selected_ - 1));
  else if (event.keyCode == KeyCode::RightArrow) choose(std::min(segmentCount() - 1, selected_ + 1));
  else View::keyDown(event);
}

void SegmentedControl::choose(int index) {
  if (index == selected_) return;
  // Stored first, so the action already reads the new selection from the control.
  setSelectedSegment(index);
  if (action_) action_(*this);
}

}  // namespace nw::platform
