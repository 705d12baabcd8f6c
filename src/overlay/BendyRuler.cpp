/*
 * Runs a ruler made of one cubic curve between two ends: placing, reshaping, snapping strokes onto
 * it, storing and drawing it. The pen methods answer through the event: MouseMoved withholds it
 * from drawing, the LeftMouse types let it draw, and an attached stroke has its location rewritten
 * onto the guide. mouseDown clears the last gesture and chooses the new one, mouseDragged carries
 * it on, mouseUp ends it. Two ends and two handlebar offsets define the curve; samples, knobs and
 * tangents are derived and need refreshing after edits. An older three-point ruler is kept apart
 * from this state.
 */
#include "overlay/BendyRuler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::CubicBezier;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using State = RulerPoint::State;

namespace {

constexpr const char* kPointsKey = "bezierRulerPoints";
constexpr const char* kHandlebarsKey = "bezierRulerHandlebars";
constexpr double kGripOffset = 20;
// How close a double click has to come to the curve or an end to remove the ruler; wider than the
// distance below, at which a press grabs the curve's middle.
constexpr double kNearDistance = 40;
constexpr double kMiddleGrabDistance = 20;
// The parameters of the curve's middle, which a press near it grabs.
constexpr double kMiddleFrom = 0.33, kMiddleTo = 0.67;
// While an end is being placed, a drag shorter than this leaves the handlebar at zero, so a
// slightly shaky click does not bend the curve.
constexpr double kPlacingDeadZone = 10;
constexpr double kShortestHandlebar = 5;
// Each round keeps two thirds of the bracket, so 24 rounds shrink it to about 0.00006 of its
// width.
constexpr int kRefinements = 24;

double squaredDistance(Point a, Point b) {
    const Point d = a - b;
    return d.x * d.x + d.y * d.y;
}

Point closestOnSegment(Point a, Point b, Point p) {
    const Point d = b - a;
    const double len2 = guides::dot(d, d);
    // The negated test also catches a NaN length, which would otherwise reach the division.
    if (!(len2 > 0)) return a;
    // Clamping keeps the result on the segment: from (0, 0) to (10, 0) the point (13, 4) gives
    // 1.3, held to 1, and so the end (10, 0).
    const double t = std::clamp(guides::dot(p - a, d) / len2, 0.0, 1.0);
    return a + d * t;
}

Rect discAround(Point c, double diameter) { return {c.x - diameter / 2, c.y - diameter / 2, diameter, diameter}; }

}  // namespace

// ---- curve ----------------------------------------------------------------------------------------

std::optional<CubicBezier> BendyRuler::controlPolygon() const {
    if (!ends[0] || !ends[1]) return std::nullopt;
    const Point p0 = ends[0]->position, p3 = ends[1]->position;
    // Handlebars are offsets from their own end, not positions, so moving an end carries its
    // control point along without touching the handlebar.
    return CubicBezier{p0, p0 + handlebars[0], p3 + handlebars[1], p3};
}

void BendyRuler::rebuildSamples() {
    samples.clear();
    const auto curve = controlPolygon();
    if (!curve) return;
    // Sample i lies at t = i / kSampleSegments, both ends included. projectOnto turns indices back
    // into parameters by this even spacing, so samples must not be thinned out or spaced
    // otherwise.
    for (int i = 0; i <= kSampleSegments; ++i) samples.push_back(curve->point(static_cast<double>(i) / kSampleSegments));
}

void BendyRuler::updateHandles() {
    if (!ends[0] || !ends[1]) return;
    for (int i = 0; i < 2; ++i) {
        const Point e = ends[i]->position;
        // Knobs are made once and then moved, so they keep their identity through a drag. Their
        // state goes back to LockedHandler on each call, which also clears a hover highlight.
        if (!endGrips[i]) endGrips[i] = std::make_shared<RulerPoint>();
        if (!controlPoints[i]) controlPoints[i] = std::make_shared<RulerPoint>();
        endGrips[i]->position = e + Point(0, kGripOffset);
        controlPoints[i]->position = e + handlebars[i];
        guides::setState(endGrips[i], State::LockedHandler);
        guides::setState(controlPoints[i], State::LockedHandler);
    }
}

void BendyRuler::updateTangents(const OverlayView& view) {
    // draw strokes this copy and the extensions, so both show the curve as it was at the latest
    // call.
    curveCopy = controlPolygon();
    if (!curveCopy) {
        tangentExtensions = {};
        return;
    }
    const auto& c = *curveCopy;
    constexpr double kTiny = 1e-6;
    Point d0 = c.derivative(0);
    // With a zero handlebar the first control point lies on the end and the derivative vanishes.
    // The curve then leaves towards the second control point, which gives the direction instead;
    // the other end mirrors this.
    if (guides::length(d0) <= kTiny) d0 = c.c2 - c.p0;
    Point d1 = c.derivative(1);
    if (guides::length(d1) <= kTiny) d1 = c.p3 - c.c1;
    // If either direction is still missing, for example when all four control points coincide,
    // both extensions go, and snap falls back to the curve alone.
    if (!(guides::length(d0) > kTiny) || !(guides::length(d1) > kTiny)) {
        tangentExtensions = {};
        return;
    }
    const double l = 4 * guides::activeScreenSize(view).width;
    const Point u0 = guides::unit(d0), u1 = guides::unit(d1);
    // Each pair runs in the curve's direction: the first extension arrives at the start from
    // behind, the second leaves the end forwards. Their length of four screen widths makes them
    // act as endless lines.
    tangentExtensions[0] = std::array<Point, 2>{c.p0 - u0 * l, c.p0};
    tangentExtensions[1] = std::array<Point, 2>{c.p3, c.p3 + u1 * l};
}

std::optional<BendyRuler::Projection> BendyRuler::project(Point p, double previousT, bool fullSearch) const {
    const auto curve = controlPolygon();
    if (!curve) return std::nullopt;
    return projectOnto(*curve, samples, p, previousT, fullSearch);
}

std::optional<BendyRuler::Projection> BendyRuler::projectOnto(const CubicBezier& curve, const std::vector<Point>& samples,
                                                              Point p, double previousT, bool fullSearch) {
    const int n = static_cast<int>(samples.size());
    // A single sample would make last zero, and refineAround divides by it.
    if (n < 2) return std::nullopt;
    const int last = n - 1;
    int lo = 0, hi = last;
    if (!fullSearch) {
        // Following a stroke looks only near the previous parameter, so a curve that loops back
        // close to itself does not pull the pen onto its other branch. With last = 100 and
        // previousT = 0.5 the window is centred on sample 50.
        const int c = static_cast<int>(std::round(previousT * last));
        lo = std::max(0, c - kSearchWindow);
        hi = std::min(c + kSearchWindow, last);
    }
    int k = lo;
    double best = std::numeric_limits<double>::infinity();
    for (int i = lo; i <= hi; ++i) {
        const double d = squaredDistance(samples[static_cast<std::size_t>(i)], p);
        // The strict comparison keeps the first of several equally near samples; appendMiddleArea
        // reproduces this choice.
        if (d < best) {
            best = d;
            k = i;
        }
    }
    return refineAround(curve, last, k, p);
}

BendyRuler::Projection BendyRuler::refineAround(const CubicBezier& curve, int last, int k, Point p) {
    // The nearest point of the curve is sought between the two neighbours of the nearest sample,
    // cut off at the curve's ends: with last = 100, k = 0 searches 0 to 0.01 and k = 50 searches
    // 0.49 to 0.51.
    double a = static_cast<double>(std::max(0, k - 1)) / last;
    double b = static_cast<double>(std::min(k + 1, last)) / last;
    for (int i = 0; i < kRefinements; ++i) {
        const double third = (b - a) / 3;
        const double m1 = a + third, m2 = b - third;
        // A ternary search: the third next to the worse probe is dropped. It counts on the
        // distance having one minimum within the bracket, which the neighbouring samples keep
        // narrow.
        if (squaredDistance(curve.point(m1), p) < squaredDistance(curve.point(m2), p))
            b = m2;
        else
            a = m1;
    }
    const double t = (a + b) / 2;
    return Projection{curve.point(t), t};
}

std::optional<Point> BendyRuler::snap(OverlayView& view, Point p, double previousT, bool fullSearch, bool rememberT) {
    if (!ends[0] || !ends[1]) return std::nullopt;
    const auto projection = project(p, previousT, fullSearch);
    if (!projection) return std::nullopt;
    // This is the parameter on the curve even when an extension wins below; the next windowed
    // search starts from it.
    if (rememberT) lastT = projection->t;
    updateTangents(view);
    const double t = projection->t;
    // A stroke being followed in the curve's interior stays on the curve, even where an extension
    // passes nearer. Extensions compete only close to the ends or in a full search, as at a press.
    if (!fullSearch && t > 0.01 && t < 0.99) return projection->point;
    if (!tangentExtensions[0] || !tangentExtensions[1]) return projection->point;
    const Point e0 = closestOnSegment((*tangentExtensions[0])[0], (*tangentExtensions[0])[1], p);
    const Point e1 = closestOnSegment((*tangentExtensions[1])[0], (*tangentExtensions[1])[1], p);
    const double d0 = guides::distance(e0, p), d1 = guides::distance(e1, p);
    const Point extension = d1 <= d0 ? e1 : e0;
    return std::min(d0, d1) < guides::distance(projection->point, p) ? extension : projection->point;
}

bool BendyRuler::isNear(Point p) const {
    // Only the curve and its ends count here, not the tangent extensions. Without samples there is
    // no projection, and the ends alone decide.
    if (const auto projection = project(p, 0, true); projection && guides::distance(projection->point, p) < kNearDistance)
        return true;
    for (const auto& end : ends)
        if (end && guides::distance(end->position, p) < kNearDistance) return true;
    return false;
}

bool BendyRuler::pressStartsStroke(Point p) {
    if (!ends[0] || !ends[1]) return true;
    // The samples are filled here if they are still empty, since without them no projection exists
    // and the middle could not be grabbed.
    if (samples.empty()) rebuildSamples();
    return !grabsMiddle(*controlPolygon(), samples, p);
}

bool BendyRuler::grabsMiddle(const CubicBezier& curve, const std::vector<Point>& samples, Point p) {
    const auto projection = projectOnto(curve, samples, p, 0, true);
    if (!projection || guides::distance(projection->point, p) >= kMiddleGrabDistance) return false;
    // Nearness alone is not enough: a press beside the outer thirds is left for a stroke along the
    // curve, while one beside the middle moves the whole ruler.
    return projection->t >= kMiddleFrom && projection->t <= kMiddleTo;
}

void BendyRuler::appendMiddleArea(const OverlayView& view, std::vector<Rect>& out) const {
    // At rest only: while an end, a handlebar or the whole ruler moves the pointer stays with the
    // window that took the press, and the area follows at the release.
    if (!guides::hasState(ends[0], State::Locked) || !guides::hasState(ends[1], State::Locked) || moving ||
        editMode != EditMode::none)
        return;
    const CubicBezier curve = *controlPolygon();
    const Rect within = view.bounds();
    const double scale = guides::pointerScale(view);
    // The rectangles are costly to find, so they are kept until a control point, the view's bounds
    // or the pointer scale differs. All of these enter the result; a new input to the search has
    // to be compared here too.
    if (!middleArea_ || !(middleArea_->curve.p0 == curve.p0 && middleArea_->curve.c1 == curve.c1 &&
                          middleArea_->curve.c2 == curve.c2 && middleArea_->curve.p3 == curve.p3) ||
        !(middleArea_->within == within) || middleArea_->scale != scale) {
        // The samples a press is projected onto: the ruler's own, made from this curve.
        std::vector<Point> fresh;
        for (int i = 0; i <= kSampleSegments; ++i) fresh.push_back(curve.point(static_cast<double>(i) / kSampleSegments));
        std::vector<Point> middle;
        // The outline takes in at least one sample beyond each limit, so the area around the
        // middle is covered up to its edges; the exact limits are left to grabs.
        for (int i = int(std::floor(kMiddleFrom * kSampleSegments)) - 1; i <= int(std::ceil(kMiddleTo * kSampleSegments)) + 1; ++i)
            middle.push_back(fresh[std::size_t(std::clamp(i, 0, kSampleSegments))]);
        MiddleArea area{curve, within, scale, {}};
        // Each point asks what a press there would: the nearest sample first (the samples in runs
        // of 16, a run skipped whose box lies farther than the nearest so far, the run of the
        // last point's nearest tried first: the same first nearest sample as the press's scan),
        // then, only where the answer is not plain from that sample, the press's own refinement.
        constexpr int kRun = 16;
        const int last = kSampleSegments;
        struct Box {
            double x0, x1, y0, y1;
        };
        std::vector<Box> runs;
        double longestStep = 0;
        for (int i = 0; i <= last; i += kRun) {
            Box box{fresh[std::size_t(i)].x, fresh[std::size_t(i)].x, fresh[std::size_t(i)].y, fresh[std::size_t(i)].y};
            for (int j = i; j < std::min(i + kRun, last + 1); ++j) {
                const Point s = fresh[std::size_t(j)];
                box = {std::min(box.x0, s.x), std::max(box.x1, s.x), std::min(box.y0, s.y), std::max(box.y1, s.y)};
                // The step into a run from the run before it counts as well, because the bound
                // below has to hold for neighbours on either side of a run border.
                if (j > 0) longestStep = std::max(longestStep, guides::distance(s, fresh[std::size_t(j - 1)]));
            }
            runs.push_back(box);
        }
        int hint = 0;
        // The refined parameter lies within a step of the nearest sample's: these samples' presses
        // land in the middle, those beyond fall outside it.
        const int surelyFrom = int(std::ceil(kMiddleFrom * last)) + 1, surelyTo = int(std::floor(kMiddleTo * last)) - 1;
        const int outsideBelow = int(std::ceil(kMiddleFrom * last)) - 2, outsideAbove = int(std::floor(kMiddleTo * last)) + 2;
        const auto grabs = [&](Point p) {
            double best = std::numeric_limits<double>::infinity();
            int k = last + 1;
            const auto scan = [&](int r) {
                for (int j = r * kRun; j < std::min(r * kRun + kRun, last + 1); ++j) {
                    const double d = squaredDistance(fresh[std::size_t(j)], p);
                    // Runs are not scanned in index order, so an equal distance has to prefer the
                    // lower index explicitly to match the press's first nearest sample.
                    if (d < best || (d == best && j < k)) {
                        best = d;
                        k = j;
                    }
                }
            };
            scan(hint / kRun);
            for (int r = 0; r < int(runs.size()); ++r) {
                const Box& box = runs[std::size_t(r)];
                const double dx = std::max({box.x0 - p.x, 0.0, p.x - box.x1});
                const double dy = std::max({box.y0 - p.y, 0.0, p.y - box.y1});
                // The box distance is a lower bound for its samples. Equality still scans, because
                // an equally near sample with a lower index may be in that run.
                if (dx * dx + dy * dy <= best && r != hint / kRun) scan(r);
            }
            hint = k;
            if (k <= outsideBelow || k >= outsideAbove) return false;
            const double d = std::sqrt(best);
            // The refined point lies between the neighbours of sample k, so it can be nearer than
            // the sample only by about a step. Two of the longest steps and one unit more leave
            // room for the bend between samples.
            if (d >= kMiddleGrabDistance + 2 * longestStep + 1) return false;
            // The refinement comes no farther than the sample (within rounding).
            if (k >= surelyFrom && k <= surelyTo && d < kMiddleGrabDistance - 0.01) return true;
            // The borderline cases call the same function as a press with the same sample, so the
            // area and the press agree.
            const Projection projection = refineAround(curve, last, k, p);
            return guides::distance(projection.point, p) < kMiddleGrabDistance && projection.t >= kMiddleFrom &&
                   projection.t <= kMiddleTo;
        };
        guides::appendMouseArea(middle, kMiddleGrabDistance + 1, within, scale, grabs, area.rects);
        middleArea_ = std::move(area);
    }
    out.insert(out.end(), middleArea_->rects.begin(), middleArea_->rects.end());
}

// ---- stored form ------------------------------------------------------------------------------------

void BendyRuler::save(OverlayView& view) {
    if (!ends[0] || !ends[1]) return;
    // Drags move the ends and handlebars without renewing the samples, so this is where a finished
    // edit reaches them. An edit that ended without a save would leave snapping on the old curve.
    rebuildSamples();
    auto& settings = view.settings();
    auto& defaults = settings.defaults();
    guides::storeRulerPoints(defaults, kPointsKey, RulerPointList{ends[0], ends[1]});
    const std::vector<Point> bars{handlebars[0], handlebars[1]};
    if (const auto json = encodePointPairs(bars, nullptr))
        defaults.set(kHandlebarsKey, platform::PropertyList(platform::PlistData(json->begin(), json->end())));
    // The store gets the points as read back from the defaults, so it holds the stored form.
    settings.setBezierRulerPoints(guides::storedRulerPoints(defaults, kPointsKey));
    settings.setBezierRulerHandlebars(bars);
}

void BendyRuler::restore(OverlayView& view, const RulerPointList& points,
                         const std::optional<std::vector<Point>>& handlebarList) {
    // A list too short or with a missing point leaves the present ruler untouched.
    if (points.size() < 2 || !points[0] || !points[1]) return;
    ends = {points[0], points[1]};
    guides::setState(ends[0], State::Locked);
    guides::setState(ends[1], State::Locked);
    const Point a = ends[0]->position, b = ends[1]->position;
    if (handlebarList && handlebarList->size() >= 2)
        handlebars = {(*handlebarList)[0], (*handlebarList)[1]};
    else
        handlebars = {(b - a) * 0.33, (a - b) * 0.33};
    updateHandles();
    rebuildSamples();
    view.requestToolRedraw();
}

void BendyRuler::reset() {
    // This clears only the ruler in memory; remove also takes the stored values away. The cached
    // middle area may stay, as appendMiddleArea asks for two locked ends and compares the curve
    // before using it.
    ends = {};
    endGrips = {};
    controlPoints = {};
    handlebars = {};
    curveCopy.reset();
    tangentExtensions = {};
    editMode = EditMode::none;
    placing = false;
    moving = false;
    moveOffset.reset();
    strokeFree = strokeAttached = false;
    lastT.reset();
    samples.clear();
}

// ---- hover ----------------------------------------------------------------------------------------

void BendyRuler::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::BendyRulers;
    const Point p = guides::screenToView(view, screenPoint);
    auto& first = ends[0];
    auto& second = ends[1];
    // An end in state Initialising is a preview that follows the pointer until a press locks it.
    // The second one appears only after the first is placed.
    if (!first) {
        first = guides::makeRulerPoint(p, State::Initialising);
    } else if (first->state == State::Initialising) {
        first->position = p;
    } else if (guides::hasState(first, State::RepositionHover, State::Locked)) {
        if (!second) {
            second = guides::makeRulerPoint(p, State::Initialising);
        } else if (guides::hasState(second, State::Initialising, State::RepositionHover)) {
            second->position = p;
        } else if (second->state == State::Locked) {
            // With both ends placed, hovering lights up the knobs. The test is the same grab
            // square that mouseDown uses, so a lit knob is one that a press there can reach.
            for (const auto* group : {&endGrips, &controlPoints})
                for (const auto& knob : *group) {
                    if (!knob) continue;
                    const bool over = guides::inGrabSquare(p, knob->position);
                    knob->state = over ? State::Detected : State::LockedHandler;
                    knob->alpha = over ? 1.0 : 0.8;
                    knob->radius = 4.0;
                }
        }
    }
    view.requestToolRedraw();
}

bool BendyRuler::awaitsAnyPress() const {
    const auto& [first, second] = ends;
    return !first || !second || first->state == State::Initialising || second->state == State::Initialising;
}

// ---- pen down -------------------------------------------------------------------------------------

void BendyRuler::placeSecondEnd(OverlayView& view, Point p) {
    guides::setState(ends[0], State::Locked);
    // An existing preview is kept and only locked; the caller has already moved it to the press.
    // Without a hover there is no preview and the end is made here.
    if (!ends[1]) ends[1] = guides::makeRulerPoint(p, State::Locked);
    guides::setState(ends[1], State::Locked);
    updateHandles();
    rebuildSamples();
    updateTangents(view);
    save(view);
    // The same press goes on to shape the handlebar: dragging now bends the curve at the new end,
    // and placing turns on the dead zone for a plain click.
    editMode = EditMode::secondHandlebar;
    placing = true;
}

void BendyRuler::remove(OverlayView& view) {
    reset();
    // The stored ruler and the store's copy both go, or the next save would bring it back.
    auto& settings = view.settings();
    settings.defaults().removeObjectForKey(kPointsKey);
    settings.defaults().removeObjectForKey(kHandlebarsKey);
    settings.setBezierRulerPoints(std::nullopt);
    settings.setBezierRulerHandlebars(std::nullopt);
}

bool BendyRuler::removeByDoubleClickAt(OverlayView& view, Point p) {
    // Where the pen's press would place an end, the ruler is not complete: nothing goes.
    const auto placed = [](const std::shared_ptr<RulerPoint>& end) { return end && end->state != State::Initialising; };
    if (!placed(ends[0]) || !placed(ends[1]) || !isNear(p)) return false;
    remove(view);
    return true;
}

// The order of the branches decides what overlapping targets do: missing ends are placed first,
// then come removal, the handlebar knobs, the end grips, the middle of the curve and at last a
// stroke. strokeHeld is only ever set to true here, so the caller has to clear it beforehand.
void BendyRuler::mouseDown(OverlayView& view, Event& event, std::int64_t clickState, bool& strokeHeld) {
    moving = false;
    moveOffset.reset();
    editMode = EditMode::none;
    placing = false;
    strokeAttached = false;
    strokeFree = false;
    lastT.reset();

    const Point p = guides::viewLocation(view, event);
    auto& first = ends[0];
    auto& second = ends[1];
    auto takePress = [&] { event.setType(EventType::MouseMoved); };
    auto knobHit = [&](const std::shared_ptr<RulerPoint>& knob) { return knob && guides::inGrabSquare(p, knob->position); };
    auto grabEnd = [&](const std::shared_ptr<RulerPoint>& end) {
        guides::setState(end, State::RepositionDrag);
        // Keeping the distance to the pointer stops the end from jumping to it. For an end at
        // (100, 100) pressed at (103, 121) the offset is (3, 21), and a drag to (113, 121) puts
        // the end at (110, 100).
        end->mouseOffset = p - end->position;
        takePress();
    };

    if (!first) {
        first = guides::makeRulerPoint(p, State::Locked);
        editMode = EditMode::firstHandlebar;
        placing = true;
        takePress();
    } else if (first->state == State::Initialising) {
        guides::setState(first, State::Locked);
        editMode = EditMode::firstHandlebar;
        placing = true;
        takePress();
    } else if (!second) {
        placeSecondEnd(view, p);
        takePress();
    } else if (second->state == State::Initialising) {
        second->position = p;
        placeSecondEnd(view, p);
        takePress();
    } else if (clickState == 2 && isNear(p)) {
        remove(view);
        takePress();
    } else if (knobHit(controlPoints[0])) {
        editMode = EditMode::firstHandlebar;
        takePress();
        return;
    } else if (knobHit(controlPoints[1])) {
        editMode = EditMode::secondHandlebar;
        takePress();
        return;
    } else if (knobHit(endGrips[0])) {
        grabEnd(first);
        return;
    } else if (knobHit(endGrips[1])) {
        grabEnd(second);
        return;
    } else if (!pressStartsStroke(p)) {
        moving = true;
        // The offset is taken from the first end only; the second end follows by the same shift
        // during the drag.
        moveOffset = first->position - p;
        takePress();
    } else if (const auto snapped = snap(view, p, 0, true, false)) {
        const Point blended = guides::magnetBlend(*snapped, p, view.rulerMagnetValue);
        const double d2 = squaredDistance(p, blended);
        // The distance to the blended point, so also the magnet's strength, decides: far away the
        // stroke runs free with the event unchanged, in between it is held until the pen gets
        // near, and close by it starts on the guide.
        if (d2 > kHoldDistance * kHoldDistance) {
            strokeFree = true;
        } else if (d2 > kAttachDistance * kAttachDistance) {
            strokeAttached = false;
            strokeHeld = true;
            takePress();
        } else if (guides::isFinite(blended)) {
            strokeAttached = true;
            guides::writeLocation(view, event, blended);
            event.setType(EventType::LeftMouseDown);
        }
    }
    view.requestToolRedraw();
}

// ---- pen dragged ----------------------------------------------------------------------------------

void BendyRuler::applyHandlebarRule(OverlayView& view, int end, Point p, platform::EventFlags flags, bool deadZone) {
    auto& e = ends[static_cast<std::size_t>(end)];
    auto& h = handlebars[static_cast<std::size_t>(end)];
    // With the space bar down the handlebar keeps its shape and the end moves so that the tip
    // stays under the pointer: a handlebar of (30, 0) with the pointer at (130, 50) puts the end
    // at (100, 50).
    if (view.isHoldingDownSpaceBar) {
        e->position = p - h;
        return;
    }
    Point v = p - e->position;
    const double d = guides::length(v);
    if (deadZone && d < kPlacingDeadZone) {
        h = Point();
        return;
    }
    // Very short handlebars are stretched to 5 along their direction, so (3, 0) becomes (5, 0). A
    // zero length has no direction and stays zero.
    if (d > 0 && d < kShortestHandlebar) v = v * (kShortestHandlebar / d);
    const double len = guides::length(v);
    // Shift turns the handlebar to the nearest multiple of 45 degrees and keeps its length: (10,
    // 4), at about 22 degrees, becomes roughly (10.77, 0).
    if ((flags & platform::EventFlag::Shift) != 0 && len > 1e-6) {
        const double step = std::numbers::pi / 4;
        const double angle = std::round(std::atan2(v.y, v.x) / step) * step;
        v = Point(std::cos(angle), std::sin(angle)) * len;
    }
    h = v;
}

void BendyRuler::mouseDragged(OverlayView& view, Event& event, platform::EventFlags flags) {
    const Point p = guides::viewLocation(view, event);
    auto& first = ends[0];
    auto& second = ends[1];
    auto dragged = [&] { event.setType(EventType::LeftMouseDragged); };
    auto edited = [&] {
        updateHandles();
        updateTangents(view);
        view.requestToolRedraw();
        // The drag edits the ruler, so it must not reach the canvas as part of a stroke.
        event.setType(EventType::MouseMoved);
    };
    if (strokeFree || !first) return dragged();
    if (!second) {
        if (editMode != EditMode::firstHandlebar) return dragged();
        applyHandlebarRule(view, 0, p, flags, true);
        // With one end there is no curve yet, so there are no knobs or tangents to refresh, only
        // the handlebar to redraw.
        view.requestToolRedraw();
        event.setType(EventType::MouseMoved);
        return;
    }
    for (auto& end : ends)
        if (end->state == State::RepositionDrag) {
            end->position = p - end->mouseOffset;
            return edited();
        }
    if (moving && moveOffset) {
        const Point newFirst = p + *moveOffset;
        // Both ends move by the same shift, and the handlebars, being offsets, come along, so the
        // curve keeps its shape.
        const Point delta = newFirst - first->position;
        first->position = newFirst;
        second->position = second->position + delta;
        return edited();
    }
    if (editMode != EditMode::none) {
        applyHandlebarRule(view, editMode == EditMode::firstHandlebar ? 0 : 1, p, flags, placing);
        return edited();
    }
    if (first->state != State::Locked || second->state != State::Locked) return dragged();
    // An attached stroke searches near its last parameter, or everywhere on its first drag. A held
    // stroke has no place on the curve yet and searches everywhere each time.
    const auto snapped = strokeAttached ? snap(view, p, lastT.value_or(0), !lastT, true) : snap(view, p, 0, true, true);
    if (!snapped) return dragged();
    const Point blended = guides::magnetBlend(*snapped, p, view.rulerMagnetValue);
    if (strokeAttached) {
        guides::writeLocation(view, event, blended);
        dragged();
    } else if (squaredDistance(p, blended) > kAttachDistance * kAttachDistance) {
        // Still too far from the guide: the stroke stays held and nothing is drawn.
        event.setType(EventType::MouseMoved);
    } else if (guides::isFinite(blended)) {
        // The held stroke begins here, on the guide.
        strokeAttached = true;
        guides::writeLocation(view, event, blended);
        event.setType(EventType::LeftMouseDown);
    }
}

// ---- pen up ---------------------------------------------------------------------------------------

void BendyRuler::mouseUp(OverlayView& view, Event& event) {
    const Point p = guides::viewLocation(view, event);
    auto finish = [&](EventType type) {
        event.setType(type);
        view.requestToolRedraw();
    };
    if (strokeFree) {
        strokeFree = false;
        return finish(EventType::LeftMouseUp);
    }
    bool released = false;
    for (auto& end : ends)
        if (guides::hasState(end, State::RepositionDrag)) {
            guides::setState(end, State::Locked);
            // Saving follows the end's new state, so the ruler is stored as locked and not as
            // being dragged.
            updateHandles();
            save(view);
            released = true;
        }
    if (editMode != EditMode::none) {
        // This ends both placing and reshaping. Right after the first end is placed, save returns
        // at once, so a ruler with one end is not stored.
        editMode = EditMode::none;
        save(view);
        if (moving) {
            moving = false;
            moveOffset.reset();
            save(view);
        }
        return finish(EventType::MouseMoved);
    }
    if (moving) {
        moving = false;
        moveOffset.reset();
        save(view);
        return finish(EventType::MouseMoved);
    }
    if (released) return finish(EventType::MouseMoved);
    // With no complete ruler at rest there is nothing to snap to, and the release goes through as
    // it came.
    if (!guides::hasState(ends[0], State::Locked) || !guides::hasState(ends[1], State::Locked))
        return finish(EventType::LeftMouseUp);
    const auto snapped = strokeAttached ? snap(view, p, lastT.value_or(0), !lastT, false) : snap(view, p, 0, true, false);
    if (!snapped) return finish(EventType::LeftMouseUp);
    if (!strokeAttached) return finish(EventType::MouseMoved);  // the pen never reached the guide
    strokeAttached = false;
    // The release is put on the guide like the drags before it, so the stroke does not end with a
    // jump to the raw pen position.
    guides::writeLocation(view, event, guides::magnetBlend(*snapped, p, view.rulerMagnetValue));
    finish(EventType::LeftMouseUp);
}

// ---- drawing --------------------------------------------------------------------------------------

void BendyRuler::draw(OverlayView& view) const {
    auto* context = platform::GraphicsContext::current();
    if (!context || !ends[0]) return;
    const double baseAlpha = view.indicatorColor.alphaComponent();
    auto colour = [&](double factor) { return view.indicatorFillColor.withAlphaComponent(baseAlpha * factor); };
    auto dotColour = [&](double factor) {
        // Dots never fade below an alpha of 0.1: a base of 0.1 and a factor of 0.8 would give 0.08
        // and is raised to 0.1. Lines have no such floor.
        return view.indicatorFillColor.withAlphaComponent(std::max(baseAlpha * factor, 0.1));
    };
    auto strokeCurve = [&](const CubicBezier& c, double width, double factor) {
        if (!guides::isFinite(c.p0) || !guides::isFinite(c.c1) || !guides::isFinite(c.c2) || !guides::isFinite(c.p3))
            return;
        platform::BezierPath path;
        path.moveTo(c.p0);
        // The end point comes first in this call, then the two control points.
        path.curveTo(c.p3, c.c1, c.c2);
        context->setLineWidth(width);
        context->setStrokeColor(colour(factor));
        context->strokePath(path);
    };
    auto strokeLine = [&](Point a, Point b, double width, double factor) {
        if (!guides::isFinite(a) || !guides::isFinite(b)) return;
        context->setLineWidth(width);
        context->setStrokeColor(colour(factor));
        context->strokeLine(a, b);
    };
    auto point = [&](const std::shared_ptr<RulerPoint>& pt) {
        if (!pt || !(pt->alpha > 0) || !guides::isFinite(pt->position)) return;
        context->setFillColor(dotColour(pt->alpha));
        context->fillEllipse(discAround(pt->position, 2 * pt->radius));
    };
    auto knob = [&](const std::shared_ptr<RulerPoint>& pt) {
        if (!pt || !(pt->alpha > 0) || !guides::isFinite(pt->position)) return;
        context->setFillColor(dotColour(pt->alpha));
        context->fillEllipse(discAround(pt->position, 8));
    };
    auto handlebar = [&](const std::shared_ptr<RulerPoint>& end, Point h) {
        // A zero handlebar is skipped, or its knob would be painted on top of the end's dot.
        if (!end || (h.x == 0 && h.y == 0) || !guides::isFinite(end->position + h)) return;
        strokeLine(end->position, end->position + h, 0.5, 0.5);
        context->setFillColor(dotColour(0.7));
        context->fillEllipse(discAround(end->position + h, 8));
    };

    // Both ends are known to exist past this test, which the use of controlPolygon() without a
    // check depends on.
    if (guides::hasState(ends[1], State::RepositionDrag, State::Locked)) {
        strokeCurve(*controlPolygon(), 0.5, 1);
        for (const auto& extension : tangentExtensions)
            if (extension) strokeLine((*extension)[0], (*extension)[1], 0.5, 0.3);
        handlebar(ends[0], handlebars[0]);
        handlebar(ends[1], handlebars[1]);
        point(ends[0]);
        point(ends[1]);
        point(endGrips[0]);
        point(endGrips[1]);
        knob(controlPoints[0]);
        knob(controlPoints[1]);
        if (curveCopy) strokeCurve(*curveCopy, 0.25, 0.3);
        return;
    }
    point(ends[0]);
    handlebar(ends[0], handlebars[0]);
    if (guides::hasState(ends[1], State::Initialising)) {
        const Point p0 = ends[0]->position, p3 = ends[1]->position;
        // While the second end still follows the pointer it has no handlebar, so its control point
        // falls on the end itself. The preview already shows the bend of the first handlebar.
        strokeCurve(CubicBezier{p0, p0 + handlebars[0], p3, p3}, 0.5, 0.5);
        point(ends[1]);
    }
}

// ---- the older three-point curve ruler --------------------------------------------------------------

void BendyRuler::restoreLegacyCurveRuler(OverlayView& view, const RulerPointList& points) {
    // Lists from imported presets may be short: such a ruler is refused and stays empty.
    legacyAnchors = {};
    legacyHandles = {};
    // The old anchors are cleared before this check, so a refused list leaves no earlier ruler
    // behind.
    if (points.size() < 3 || !points[0] || !points[1] || !points[2]) return;
    for (std::size_t i = 0; i < 3; ++i) {
        legacyAnchors[i] = points[i];
        // The anchors share their points with the caller's list, so this state and the offsets set
        // in placeLegacyHandles show there too.
        guides::setState(legacyAnchors[i], State::Locked);
    }
    placeLegacyHandles();
    view.requestToolRedraw();
}

std::optional<RulerPointList> BendyRuler::legacyCurveRulerPoints() const {
    if (!legacyAnchors[0] || !legacyAnchors[1] || !legacyAnchors[2]) return std::nullopt;
    return RulerPointList{legacyAnchors[0], legacyAnchors[1], legacyAnchors[2]};
}

void BendyRuler::placeLegacyHandles() {
    for (int i = 2; i >= 0; --i) {
        const auto& anchor = legacyAnchors[static_cast<std::size_t>(i)];
        if (anchor)
            legacyHandles[static_cast<std::size_t>(i)] =
                guides::makeRulerPoint(anchor->position + Point(0, kGripOffset), State::LockedHandler);
    }
    if (!legacyAnchors[0] || !legacyAnchors[1]) return;
    const Point u1 = guides::unit(legacyAnchors[0]->direction);
    const Point u2 = guides::unit(legacyAnchors[1]->direction);
    // For unit vectors the cross product is the sine of the angle between them. Its sign tells
    // which way the second turns from the first and picks the sides of the handles.
    const double c = guides::cross(u1, u2);
    auto turnLeft = [](Point v) { return Point(-v.y, v.x); };
    auto turnRight = [](Point v) { return Point(v.y, -v.x); };
    auto place = [&](std::size_t i, Point computed, double threshold) {
        auto& remembered = legacyRememberedOffsets[i];
        const Point offset = remembered ? *remembered : computed;
        // When the directions are almost parallel, the sign of c can flip at a tiny change and
        // throw a handle to the other side. The offset found then is remembered and used in later
        // calls instead of the computed one. The threshold 0.1 is about 6 degrees.
        if (!remembered && std::abs(c) < threshold) remembered = offset;
        if (!guides::isFinite(offset)) return;
        legacyHandles[i]->position = legacyAnchors[i]->position + offset;
        legacyAnchors[i]->mouseOffset = legacyHandles[i]->position - legacyAnchors[i]->position;
    };
    // The first two handles go to opposite sides: for directions (1, 0) and (0, 1), c is 1 and the
    // offsets are (0, -20) and (-20, 0).
    place(0, (c >= 0 ? turnRight(u1) : turnLeft(u1)) * kGripOffset, 0.1);
    place(1, (c >= 0 ? turnLeft(u2) : turnRight(u2)) * kGripOffset, 0.1);
    // The third handle lies along its anchor's direction, not across it. The direction is used as
    // stored, so its length scales the offset.
    if (legacyAnchors[2]) place(2, legacyAnchors[2]->direction * kGripOffset, 0.2);
}

}  // namespace nw
