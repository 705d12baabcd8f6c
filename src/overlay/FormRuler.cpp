#include "overlay/FormRuler.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::EventType;
using platform::Point;
using State = RulerPoint::State;

namespace {

constexpr const char* kCenterXKey = "formRuler.centerXNorm";
constexpr const char* kCenterYKey = "formRuler.centerYNorm";
constexpr const char* kScaleKey = "formRuler.scale";
constexpr const char* kThetaKey = "formRuler.theta";
constexpr const char* kSigmaYKey = "formRuler.sigmaY";
constexpr const char* kFormKey = "formRuler.form";
// Below this turning radius (points) a handle drag neither turns nor scales.
constexpr double kSmallestTurnRadius = 4;
constexpr double kTiny = 0x1p-52;

std::optional<double> storedNumber(const platform::UserDefaults& defaults, const char* key) {
    const auto value = defaults.objectForKey(key);
    if (!value) return std::nullopt;
    return value->numberValue();
}

Point closestPointOnSegment(Point a, Point b, Point p) {
    const Point d = b - a;
    const double len2 = guides::dot(d, d);
    if (!(len2 > 1e-9)) return a;
    double t = guides::dot(p - a, d) / len2;
    if (std::isnan(t)) t = 0;
    return a + d * std::clamp(t, 0.0, 1.0);
}

}  // namespace

// ---- placement -------------------------------------------------------------------------------------

Point FormRuler::templateToView(Point p) const {
    if (!center) return p;
    const double x = p.x * scale, y = p.y * sigmaY * scale;
    const double c = std::cos(theta), s = std::sin(theta);
    return {center->position.x + x * c - y * s, center->position.y + x * s + y * c};
}

void FormRuler::updateHandles() {
    if (!center) return;
    const double width = formTemplateBounds(form).width();
    if (!axisEnd) axisEnd = std::make_shared<RulerPoint>();
    if (!handle) handle = std::make_shared<RulerPoint>();
    axisEnd->position = templateToView({width / 2, 0});
    handle->position = axisEnd->position + Point(std::cos(theta), std::sin(theta)) * kHandleOffset;
    for (const auto& point : {axisEnd, handle})
        if (point->state == State::Hidden) guides::setState(point, State::LockedHandler);
}

void FormRuler::rebuildOutline() {
    outline.clear();
    contourEnds.clear();
    const auto& contours = formTemplate(form);
    for (std::size_t i = 0; i < contours.size(); ++i) {
        for (const Point& p : contours[i]) outline.push_back(templateToView(p));
        if (i + 1 < contours.size() && !outline.empty()) contourEnds.insert(outline.size() - 1);
    }
}

void FormRuler::cancelFlip() {
    if (flipWorkItem) flipWorkItem.cancel();
    flipWorkItem = platform::DispatchWorkItem();
}

void FormRuler::reset(OverlayView& view) {
    cancelFlip();
    const auto bounds = view.bounds();
    center = guides::makeRulerPoint({bounds.midX(), bounds.midY()}, State::Locked);
    theta = 0;
    sigmaY = 1;
    const double width = formTemplateBounds(form).width();
    const double third = bounds.width() > 0 ? bounds.width() / 3 : 300;
    scale = width > 0 ? third / width : 1.0;
    axisEnd = handle = nullptr;
    updateHandles();
    rebuildOutline();
    save(view);
}

void FormRuler::save(const OverlayView& view) const {
    const auto bounds = view.bounds();
    if (!center || !(bounds.width() > 0) || !(bounds.height() > 0)) return;
    auto& defaults = view.settings().defaults();
    defaults.setDouble(kCenterXKey, center->position.x / bounds.width());
    defaults.setDouble(kCenterYKey, center->position.y / bounds.height());
    defaults.setDouble(kScaleKey, scale);
    defaults.setDouble(kThetaKey, theta);
    defaults.setDouble(kSigmaYKey, sigmaY);
    defaults.setInteger(kFormKey, static_cast<std::int64_t>(form));
}

bool FormRuler::restore(OverlayView& view) {
    const auto& defaults = view.settings().defaults();
    const auto x = storedNumber(defaults, kCenterXKey);
    const auto y = storedNumber(defaults, kCenterYKey);
    const auto s = storedNumber(defaults, kScaleKey);
    const auto t = storedNumber(defaults, kThetaKey);
    const auto sy = storedNumber(defaults, kSigmaYKey);
    const auto f = storedNumber(defaults, kFormKey);
    if (!x || !y || !s || !t || !sy || !f) return false;
    if (!std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(*s) || !std::isfinite(*t) || !std::isfinite(*sy))
        return false;
    const auto formValue = static_cast<std::int64_t>(*f);
    if (!(*s > 0) || formValue < 0 || formValue > 2 || static_cast<double>(formValue) != *f) return false;
    form = static_cast<BurmesterForm>(formValue);
    scale = *s;
    theta = *t;
    sigmaY = *sy < 0 ? -1 : 1;
    const auto bounds = view.bounds();
    center = guides::makeRulerPoint({bounds.width() * std::clamp(*x, 0.0, 1.0), bounds.height() * std::clamp(*y, 0.0, 1.0)},
                                    State::Locked);
    axisEnd = handle = nullptr;
    updateHandles();
    rebuildOutline();
    return true;
}

void FormRuler::ensurePlaced(OverlayView& view) {
    if (center && axisEnd) return;
    if (!restore(view)) reset(view);
}

// ---- projection ------------------------------------------------------------------------------------

Point FormRuler::project(Point p) {
    const std::size_t n = outline.size();
    if (n < 2) return p;
    const std::size_t last = n - 1;
    std::size_t lo = 0, hi = last;
    const bool windowed = tracking;
    if (windowed) {
        const auto c = static_cast<std::int64_t>(std::round(lastVertexFraction * static_cast<double>(last)));
        lo = static_cast<std::size_t>(std::max<std::int64_t>(0, c - kSearchWindow));
        hi = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(last), c + kSearchWindow));
    }
    std::size_t overall = 0, inWindow = lo;
    double overallD = std::numeric_limits<double>::infinity(), windowD = overallD;
    for (std::size_t i = 0; i < n; ++i) {
        const Point d = outline[i] - p;
        const double d2 = d.x * d.x + d.y * d.y;
        if (d2 < overallD) {
            overallD = d2;
            overall = i;
        }
        if (windowed && i >= lo && i <= hi && d2 < windowD) {
            windowD = d2;
            inWindow = i;
        }
    }
    const std::size_t k = windowed && windowD <= 9 * overallD ? inWindow : overall;
    Point q = outline[k];
    double best = guides::distance(q, p);
    if (k > 0 && !contourEnds.count(k - 1)) {
        const Point c = closestPointOnSegment(outline[k - 1], outline[k], p);
        if (const double d = guides::distance(c, p); d < best) {
            best = d;
            q = c;
        }
    }
    if (k < last && !contourEnds.count(k)) {
        const Point c = closestPointOnSegment(outline[k], outline[k + 1], p);
        if (guides::distance(c, p) < best) q = c;
    }
    lastVertexFraction = static_cast<double>(k) / static_cast<double>(last);
    return q;
}

// ---- hover -----------------------------------------------------------------------------------------

void FormRuler::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::FormRulers;
    ensurePlaced(view);
    const Point p = guides::screenToView(view, screenPoint);
    if (!center) return;
    if (center->state == State::RepositionHover) {
        center->position = p;
        updateHandles();
        rebuildOutline();
    } else if (center->state != State::RepositionDrag && !guides::hasState(axisEnd, State::RepositionDrag)) {
        if (handle) guides::setState(handle, guides::inGrabSquare(p, handle->position) ? State::Detected : State::LockedHandler);
        guides::setState(center, guides::inGrabSquare(p, center->position) ? State::Detected : State::Locked);
    }
    view.requestToolRedraw();
}

bool FormRuler::awaitsAnyPress() const { return guides::hasState(center, State::RepositionHover); }

// ---- pen down --------------------------------------------------------------------------------------

void FormRuler::scheduleFlip(OverlayView& view) {
    cancelFlip();
    std::weak_ptr<platform::View> weakView = view.weak_from_this();
    flipWorkItem = platform::MainQueue::asyncAfter(kFlipDelay, [this, weakView] {
        auto held = weakView.lock();
        if (!held) return;
        auto& overlay = static_cast<OverlayView&>(*held);
        const auto* tools = GuideTools::of(overlay);
        if (!tools || &tools->formRuler != this) return;
        if (!guides::hasState(axisEnd, State::RepositionDrag) || grabMoved || !tools->currentRulersEnabled ||
            tools->currentRulersToolType != RulersToolType::Form)
            return;
        sigmaY = sigmaY < 0 ? 1 : -1;
        grabMoved = true;
        updateHandles();
        rebuildOutline();
        save(overlay);
        flipWorkItem = platform::DispatchWorkItem();
        overlay.requestToolRedraw();
    });
}

void FormRuler::mouseDown(OverlayView& view, Event& event, std::int64_t clickState) {
    ensurePlaced(view);
    const Point p = guides::viewLocation(view, event);
    if (!center || !handle) return;
    if (center->state == State::RepositionHover) {
        if (clickState == 2) {
            reset(view);
        } else {
            guides::setState(center, State::Locked);
            center->position = p;
            updateHandles();
            rebuildOutline();
            save(view);
        }
        event.setType(EventType::MouseMoved);
    } else if (guides::inGrabSquare(p, handle->position)) {
        guides::setState(axisEnd, State::RepositionDrag);
        guides::setState(handle, State::RepositionDrag);
        grabHalfWidth = std::max(kTiny, formTemplateBounds(form).width() / 2);
        grabPoint = p;
        grabMoved = false;
        scheduleFlip(view);
        event.setType(EventType::MouseMoved);
    } else if (guides::inGrabSquare(p, center->position)) {
        guides::setState(center, State::RepositionDrag);
        event.setType(EventType::MouseMoved);
    } else {
        view.rulerMouseStart = p;
        tracking = false;
        const Point q = project(p);
        strokeIsFree = guides::distance(p, q) > kCaptureDistance;
        event.setType(EventType::LeftMouseDown);
        if (!strokeIsFree) guides::writeLocation(view, event, guides::magnetBlend(q, p, view.rulerMagnetValue));
    }
    view.requestToolRedraw();
}

// ---- pen dragged -----------------------------------------------------------------------------------

void FormRuler::mouseDragged(OverlayView& view, Event& event, platform::EventFlags flags) {
    ensurePlaced(view);
    const Point p = guides::viewLocation(view, event);
    if (!center) return;
    if (center->state == State::RepositionDrag) {
        center->position = p;
        updateHandles();
        rebuildOutline();
    } else if (guides::hasState(axisEnd, State::RepositionDrag)) {
        if (guides::distance(p, grabPoint) > kGrabMoveTolerance) {
            grabMoved = true;
            cancelFlip();
        }
        if (view.isHoldingDownSpaceBar) {
            cancelFlip();
            center->position = p - Point(std::cos(theta), std::sin(theta)) * (scale * grabHalfWidth);
        } else {
            const Point v = p - center->position;
            if (guides::length(v) > kSmallestTurnRadius) {
                scale = guides::length(v) / std::max(kTiny, grabHalfWidth);
                theta = std::atan2(v.y, v.x);
                if ((flags & platform::EventFlag::Shift) != 0) {
                    const double quarter = std::numbers::pi / 2;
                    theta = std::round(theta / quarter) * quarter;
                }
            }
        }
        updateHandles();
        rebuildOutline();
    } else if (strokeIsFree) {
        tracking = true;
    } else {
        const Point q = project(p);
        tracking = true;
        guides::writeLocation(view, event, guides::magnetBlend(q, p, view.rulerMagnetValue));
    }
    view.requestToolRedraw();
}

// ---- pen up ----------------------------------------------------------------------------------------

void FormRuler::mouseUp(OverlayView& view, const guides::EventRewrite& rewrite, Point location) {
    ensurePlaced(view);
    cancelFlip();
    const Point p = view.globalToView(location);
    if (!center) return rewrite(EventType::LeftMouseUp);
    if (center->state == State::RepositionDrag) {
        if (const auto travel = guides::distanceFromPenDown(view, location)) {
            if (*travel >= guides::kTapDistance) {
                guides::setState(center, State::Locked);
                save(view);
            } else {
                guides::setState(center, State::RepositionHover);
            }
            rewrite(EventType::MouseMoved, location);
        }
    } else if (guides::hasState(axisEnd, State::RepositionDrag)) {
        guides::setState(axisEnd, State::LockedHandler);
        guides::setState(handle, State::LockedHandler);
        updateHandles();
        rebuildOutline();
        save(view);
        rewrite(EventType::MouseMoved, location);
    } else {
        if (!strokeIsFree) {
            const Point q = project(p);
            rewrite(EventType::LeftMouseUp, guides::isFinite(q) ? std::optional(view.viewToGlobal(q)) : std::nullopt);
        } else {
            rewrite(EventType::LeftMouseUp);
        }
        tracking = false;
        strokeIsFree = false;
    }
    view.requestToolRedraw();
}

// ---- drawing ---------------------------------------------------------------------------------------

void FormRuler::draw(OverlayView& view) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    ensurePlaced(view);
    if (!center) return;
    view.fillIndicatorCircle(center);
    platform::BezierPath path;
    for (const auto& contour : formTemplate(form)) {
        if (contour.empty()) continue;
        path.moveTo(templateToView(contour.front()));
        for (std::size_t i = 1; i < contour.size(); ++i) path.lineTo(templateToView(contour[i]));
        path.closePath();
    }
    context->setLineWidth(0.5);
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(view.indicatorColor.alphaComponent()));
    context->strokePath(path);

    const auto bounds = formTemplateBounds(form);
    const double a = bounds.width() / 2 * scale, b = bounds.height() / 2 * scale;
    const Point c = center->position;
    const Point along(std::cos(theta), std::sin(theta)), across(-std::sin(theta), std::cos(theta));
    platform::BezierPath axes;
    axes.moveTo(c - along * a);
    axes.lineTo(c + along * a);
    axes.moveTo(c - across * b);
    axes.lineTo(c + across * b);
    context->setLineWidth(0.25);
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.5));
    context->strokePath(axes);
    view.fillIndicatorCircleUnlessHidden(handle);
}

}  // namespace nw
