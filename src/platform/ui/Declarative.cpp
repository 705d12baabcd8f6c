/*
 * Lays views out in a row or column and reruns a view's update when the state it read changes.
 * Measuring and layout both ask fittingSize for each view with the cross length proposed and 0
 * along the main axis, so the two passes must keep the same arithmetic for padding, spacing and
 * flexible views. Changes to a stack's list or settings end in invalidateFittingSize. The
 * observing part shares a generation number and a pending flag with its callbacks, which may
 * outlive the view.
 */
#include "platform/ui/Declarative.h"

#include <QWidget>
#include <algorithm>

#include "platform/RunLoop.h"

namespace nw::platform {

// Asks a Measurable first, then a hosted widget, and otherwise keeps the present frame size. An
// invalid Qt size hint is -1 by -1, hence the clamp to 0.
Size fittingSize(const View& view, Size proposal) {
  if (auto* m = dynamic_cast<const Measurable*>(&view)) return m->sizeThatFits(proposal);
  if (QWidget* hosted = view.hostedQtWidget()) {
    QSize hint = hosted->sizeHint();
    return Size{double(std::max(0, hint.width())), double(std::max(0, hint.height()))};
  }
  return view.frame().size;
}

// ---- StackView ------------------------------------------------------------------------------------

StackView::StackView(Axis axis, double spacing, const Rect& frame) : View(frame), axis_(axis), spacing_(spacing) {}

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
  if (!view) return;
  // The pointer is copied here because the next line moves it away.
  arranged_.push_back(view);
  addSubview(std::move(view));
  invalidateFittingSize();
}

void StackView::removeArrangedSubview(const View* view) {
  auto it = std::find_if(arranged_.begin(), arranged_.end(), [&](const auto& v) { return v.get() == view; });
  if (it == arranged_.end()) return;
  (*it)->removeFromSuperview();
  arranged_.erase(it);
  invalidateFittingSize();
}

void StackView::removeAllArrangedSubviews() {
  for (auto& v : arranged_) v->removeFromSuperview();
  arranged_.clear();
  invalidateFittingSize();
}

void StackView::setSpacing(double s) {
  spacing_ = s;
  invalidateFittingSize();
}

void StackView::setPadding(EdgeInsets p) {
  padding_ = p;
  invalidateFittingSize();
}

void StackView::setAlignment(Alignment a) {
  alignment_ = a;
  invalidateFittingSize();
}

void StackView::setDetachesHiddenViews(bool v) {
  detachesHidden_ = v;
  invalidateFittingSize();
}

// Matters only while hidden views are left out, and only for arranged views: hiding another
// subview changes nothing in the stack's size.
void StackView::subviewDidChangeHidden(View& subview) {
  if (!detachesHidden_) return;
  for (const auto& v : arranged_)
    if (v.get() == &subview) return invalidateFittingSize();
}

std::vector<const View*> StackView::visible() const {
  std::vector<const View*> out;
  for (const auto& v : arranged_)
    if (!detachesHidden_ || !v->isHidden()) out.push_back(v.get());
  return out;
}

namespace {
bool flexible(const View* v) {
  auto* m = dynamic_cast<const Measurable*>(v);
  return m && m->isFlexible();
}
}  // namespace

// A column with padding 10 on all sides, spacing 8 and views of 80x30 and 60x50 needs 100x108.
// Proposed 150x200 it answers 150 wide, and 200 high only if one of the views is flexible.
Size StackView::sizeThatFits(Size proposal) const {
  const bool vertical = axis_ == Axis::vertical;
  double crossPad = vertical ? padding_.left + padding_.right : padding_.top + padding_.bottom;
  double mainPad = vertical ? padding_.top + padding_.bottom : padding_.left + padding_.right;
  double crossProposal = std::max(0.0, (vertical ? proposal.width : proposal.height) - crossPad);
  double main = 0, cross = 0;
  bool anyFlexible = false;
  auto views = visible();
  for (const View* v : views) {
    Size s = fittingSize(*v, vertical ? Size{crossProposal, 0} : Size{0, crossProposal});
    main += vertical ? s.height : s.width;
    cross = std::max(cross, vertical ? s.width : s.height);
    anyFlexible = anyFlexible || flexible(v);
  }
  if (views.size() > 1) main += spacing_ * double(views.size() - 1);
  main += mainPad;
  cross += crossPad;
  double proposedMain = vertical ? proposal.height : proposal.width;
  if (anyFlexible && proposedMain > main) main = proposedMain;
  double proposedCross = vertical ? proposal.width : proposal.height;
  // A proposal of 0 counts as none. With fill the proposed length wins even when it is smaller
  // than the content needs; other alignments only grow to it.
  if (proposedCross > 0 && (alignment_ == Alignment::fill || proposedCross > cross)) cross = proposedCross;
  return vertical ? Size{cross, main} : Size{main, cross};
}

void StackView::sizeToFit() {
  Rect f = frame();
  Size s = sizeThatFits(axis_ == Axis::vertical ? Size{f.size.width, 0} : Size{0, f.size.height});
  Rect next{f.origin, s};
  // Where y grows upward the origin is the bottom edge, so it has to move: y 100 and height 50 put
  // the top at 150, and a new height of 80 gives y 70.
  if (superview() && !superview()->isFlipped()) next.origin.y = f.maxY() - s.height;  // keep the top
  setFrame(next);
  layout();
}

void StackView::setFrameSize(Size size) {
  View::setFrameSize(size);
  layout();
}

void StackView::layout() {
  const bool vertical = axis_ == Axis::vertical;
  Rect b = bounds();
  double mainStart = vertical ? padding_.top : padding_.left;
  double mainLength = std::max(0.0, (vertical ? b.size.height - padding_.top - padding_.bottom
                                              : b.size.width - padding_.left - padding_.right));
  double crossStart = vertical ? padding_.left : padding_.top;
  double crossLength = std::max(0.0, (vertical ? b.size.width - padding_.left - padding_.right
                                               : b.size.height - padding_.top - padding_.bottom));
  auto views = visible();
  std::vector<Size> sizes;
  double used = 0;
  int flexCount = 0;
  for (const View* v : views) {
    Size s = fittingSize(*v, vertical ? Size{crossLength, 0} : Size{0, crossLength});
    sizes.push_back(s);
    used += vertical ? s.height : s.width;
    if (flexible(v)) ++flexCount;
  }
  if (views.size() > 1) used += spacing_ * double(views.size() - 1);
  // Spare length is split evenly among the flexible views. When the content is too long this is 0:
  // nothing shrinks, and the last views run past the end.
  double extra = flexCount > 0 ? std::max(0.0, mainLength - used) / flexCount : 0;
  double pos = mainStart;
  for (std::size_t i = 0; i < views.size(); ++i) {
    // The cast is sound because arranged_ holds these views as non-const.
    View* v = const_cast<View*>(views[i]);
    Size s = sizes[i];
    // In a column 200 high with padding 10, spacing 8 and views of 30 and 50, 92 is spare. If the
    // first is flexible it gets 122, and the second starts at 140 and ends at 190, where the
    // padding begins.
    double len = (vertical ? s.height : s.width) + (flexible(v) ? extra : 0);
    double crossSize = alignment_ == Alignment::fill || flexible(v) ? crossLength
                                                                    : std::min(crossLength, vertical ? s.width : s.height);
    double crossPos = crossStart;
    if (alignment_ == Alignment::center) crossPos += (crossLength - crossSize) / 2;
    if (alignment_ == Alignment::trailing) crossPos += crossLength - crossSize;
    v->setFrame(vertical ? Rect{crossPos, pos, crossSize, len} : Rect{pos, crossPos, len, crossSize});
    pos += len + spacing_;
  }
}

// ---- ObservingView ---------------------------------------------------------------------------------

ObservingView::ObservingView(const Rect& frame) : View(frame) {}

// Callbacks still queued or registered hold the shared number; -1 tells them the view is gone
// before they touch it.
ObservingView::~ObservingView() { *generation_ = -1; }

void ObservingView::refresh() {
  *pending_ = false;
  // Raising the number retires the callbacks of earlier runs, so only the latest run's reads can
  // ask for another update.
  int generation = ++*generation_;
  ++updates_;
  ObservationTracking::track([this] { update(); },
                             [this, token = generation_, generation] {
                               if (*token != generation) return;  // gone or updated since
                               setNeedsUpdate();
                             });
}

// Several changes before the run loop gets round to it lead to one refresh, as the flag stays set
// until then.
void ObservingView::setNeedsUpdate() {
  if (*pending_) return;
  *pending_ = true;
  RunLoop::main().perform([this, token = generation_, pending = pending_] {
    // The number is tested through the captured token, before any member is used. A cleared flag
    // means a direct refresh() has already done the work.
    if (*token < 0 || !*pending) return;
    refresh();
  });
}

}  // namespace nw::platform
