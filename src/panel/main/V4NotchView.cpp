/*
 * Draws the handle and turns a click or a long enough hover into a call of onExpand. Two
 * notification observers trigger redraws, one when the active state flips and one when the
 * desktop's appearance changes. The pointer methods share one hover timer, which entering starts
 * and leaving or clicking cancels. Drawing first settles a usable bar rectangle, then picks the
 * bar's colour and derives the halo's from it.
 */
#include "panel/main/V4NotchView.h"

#include <algorithm>
#include <cmath>

#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Timer.h"
#include "platform/Workspace.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/InkMarks.h"
#include "settings/SettingsStore.h"

namespace nw {

using namespace platform;

namespace notch_colors {

Color barColor(bool isActive, bool isHovered, bool dark) {
    if (isActive) return Color::controlAccentColor().resolved().withAlphaComponent(isHovered ? 1.0 : 0.65);
    return Color::gray(dark ? 1.0 : 0.0, isHovered ? 0.8 : 0.45);
}

double relativeLuminance(double r, double g, double b) {
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// At a luminance of 0.179 black and white contrast about equally with the bar. A mid grey bar
// (0.214) thus gets a black halo. The alpha is capped: 0.45 gives 0.60, but 1.0 stays 1.0. Without
// an sRGB form the appearance decides, which suits the neutral bar, white on dark and black on
// light.
Color haloColor(const Color& bar, bool dark) {
    const double alpha = std::min(bar.alphaComponent() + 0.15, 1.0);
    if (auto srgb = bar.usingColorSpace(ColorSpace::sRGB)) {
        const double l = relativeLuminance(srgb->redComponent(), srgb->greenComponent(), srgb->blueComponent());
        return Color::gray(l > 0.179 ? 0.0 : 1.0, alpha);
    }
    return Color::gray(dark ? 0.0 : 1.0, alpha);
}

}  // namespace notch_colors

namespace {

const Logger& notchLog() {
    static const Logger log(Bundle::main().identifier, "V4Notch");
    return log;
}

// The desktop's own appearance (the handle sits on the desktop's edge, whatever the program's).
bool systemUsesDarkAppearance() { return Workspace::shared().systemAppearance() == Appearance::Dark; }

bool computeActive(const SettingsStore& s) { return s.powerEnabled() && !s.v4AppSuspended(); }

}  // namespace

V4NotchView::V4NotchView(const Rect& frame, SettingsStore& settings) : View(frame), settings_(settings) {
    isActive_ = computeActive(settings_);
    std::weak_ptr<bool> alive = alive_;
    activeStateObserver_ = NotificationCenter::shared().addObserver(
        SettingsStore::activeStateDidChangeNotification, {}, &DispatchQueue::main(), [this, alive](const Notification&) {
            if (alive.expired()) return;
            // The notification may come without a change of the combined state, so a redraw is
            // asked for only when the result differs.
            const bool now = computeActive(settings_);
            if (now == isActive_) return;
            isActive_ = now;
            setNeedsDisplay();
        });
    systemThemeObserver_ = NotificationCenter::shared().addObserver(
        Workspace::kSystemAppearanceDidChangeNotification, {}, &DispatchQueue::main(), [this, alive](const Notification&) {
            if (!alive.expired()) setNeedsDisplay();
        });
}

// The timer's callback uses this view, so it is stopped here. alive_ is the last member declared
// and therefore destroyed first, before the observer tokens.
V4NotchView::~V4NotchView() {
    if (hoverTimer_) hoverTimer_->invalidate();
}

void V4NotchView::setBarRect(const Rect& r) {
    if (r == barRect_) return;
    barRect_ = r;
    setNeedsDisplay();
}

// The pointer alone does not tell: after firing, the timer object stays in hoverTimer_ until the
// pointer leaves or clicks.
bool V4NotchView::hasHoverTimer() const { return hoverTimer_ && hoverTimer_->isValid(); }

void V4NotchView::setFrameSize(Size size) {
    View::setFrameSize(size);
    setNeedsDisplay();
}

void V4NotchView::updateTrackingAreas() {
    // The area is built from the bounds of the moment, so it is replaced rather than kept, and the
    // old one goes first to avoid reporting twice.
    if (trackingArea_) removeTrackingArea(trackingArea_);
    trackingArea_ = std::make_shared<TrackingArea>(
        bounds(), TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways, this);
    addTrackingArea(trackingArea_);
}

void V4NotchView::mouseEntered(UIEvent&) {
    isHovered_ = true;
    setNeedsDisplay();
    // A second enter without an exit between restarts the delay instead of leaving two timers
    // running.
    if (hoverTimer_) hoverTimer_->invalidate();
    std::weak_ptr<bool> alive = alive_;
    hoverTimer_ = Timer::scheduled(expandDelay, false, [this, alive](Timer&) {
        if (!alive.expired() && onExpand) onExpand();
    });
}

void V4NotchView::mouseExited(UIEvent&) {
    isHovered_ = false;
    setNeedsDisplay();
    if (hoverTimer_) hoverTimer_->invalidate();
    hoverTimer_.reset();
}

void V4NotchView::mouseDown(UIEvent&) {
    // Cancelled before expanding, so that a click is not followed by a second onExpand from the
    // pending hover.
    if (hoverTimer_) hoverTimer_->invalidate();
    hoverTimer_.reset();
    if (onExpand) onExpand();
}

Rect V4NotchView::resolvedBarRect() const {
    Rect r = barRect_.standardized();
    const bool usable = std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) &&
                        std::isfinite(r.height()) && r.width() >= 1 && r.height() >= 1 && bounds().contains(r);
    if (!usable) {
        if (!(barRect_ == Rect::zero()))
            notchLog().error("V4NotchView: barRect unbrauchbar " + toString(barRect_) + " in bounds " +
                             toString(bounds()) + ", zentriert gezeichnet");
        // The fallback shrinks to the bounds when they are smaller than barSize. With bounds of 20
        // by 100 and a bar of 5 by 40 the origin is (7.5, 30), before it is aligned to the backing
        // pixels.
        const double w = std::min(bounds().width(), barSize.width), h = std::min(bounds().height(), barSize.height);
        r = Rect{(bounds().width() - w) / 2, (bounds().height() - h) / 2, w, h};
    }
    return backingAlignedRect(r);
}

void V4NotchView::drawHalo(const Color& color, const Rect& rect, double radius, bool dark) const {
    const Rect clipped = rect.intersection(bounds());
    // Written as a negated comparison so that a NaN size is turned away too.
    if (clipped.isNull() || !(clipped.width() > 0) || !(clipped.height() > 0)) return;
    const Rect halo = clipped.insetBy(-0.5, -0.5);
    const double hr = std::min({radius + 0.5, halo.width() / 2, halo.height() / 2});
    auto ring = BezierPath::withRoundedRect(halo, hr, hr);
    ring.setLineWidth(haloWidth);
    notch_colors::haloColor(color, dark).setStroke();
    ring.stroke();
}

void V4NotchView::draw(const Rect&) {
    if (bounds().isEmpty()) return;
    const Rect r = resolvedBarRect();
    if (!(r.width() > 0) || !(r.height() > 0)) return;
    // The radius never exceeds half of either side: a bar of 5 by 40 gets 2.5, one of 3 by 40 gets
    // 1.5.
    const double radius = std::min(std::min(r.width() / 2, 2.5), r.height() / 2);
    const bool dark = systemUsesDarkAppearance();
    const Color color = notch_colors::barColor(isActive_, isHovered_, dark);
    // Drawn before the fill, so the bar lies on top where their soft edges meet.
    drawHalo(color, r, radius, dark);
    color.setFill();
    BezierPath::withRoundedRect(r, radius, radius).fill();
    // The handle is the control's only glyph; what lies around it is the desktop.
    if (auto* context = GraphicsContext::current()) {
        const Rect around = r.insetBy(-4, -4);
        InkMarks::note(context->painter(), QRectF(around.minX(), around.minY(), around.width(), around.height()),
                       InkRole::glyph, "notch handle");
    }
}

}  // namespace nw
