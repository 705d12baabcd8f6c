// Pen strokes through the event tap: smoothing, guides, the grid lattice and the recorder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/AppCoordinator.h"
#include "app/OverlayViewController.h"
#include "engine/GridLattice.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/ProxyReportPipeline.h"
#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/OwnWindows.h"
#include "platform/Clock.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "recording/RecordingEngine.h"

namespace nw {

using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::Point;
using platform::Rect;

namespace {

// Seconds per tick of the host clock: event stamps here count nanoseconds.
constexpr double kHostTickSeconds = 1e-9;

// Tilt is limited evenly on both sides, so -32768 is not written although a 16-bit field would
// hold it.
constexpr double kTiltLimit = 32767;
// Both ends of the 32-bit range are exact as doubles, so clamping to them rounds nothing and the
// later cast stays within the range.
constexpr double kRotationLowest = std::numeric_limits<std::int32_t>::min();
constexpr double kRotationHighest = std::numeric_limits<std::int32_t>::max();

// The oval is given by its bounding box, hence the shift by half the diameter: centre (10, 10)
// with diameter 6 gives a box at (7, 7), 6 wide and 6 high.
void appendCircle(platform::BezierPath& path, Point centre, double diameter) {
    path.appendOval(Rect{centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter});
}

}  // namespace

std::optional<std::int64_t> boundedFieldValue(double value, double scale, double lowest, double highest) {
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(std::clamp(scaled, lowest, highest)));
}

// Asks the event system where the pointer is now, so the answer can differ from the location of
// the event being handled.
platform::Point OverlayViewController::pointerLocation() const {
    return platform::Screen::screenPointFromDisplay(events_->mouseLocation());
}

bool OverlayViewController::isPointerOverPanelWindows() const { return isPointOverOwnWindows(pointerLocation()); }

// Event locations count y from the other end of the primary screen than the window test does, so y
// is mirrored at its height: with a height of 1080, an event at y 100 is tested at 980. x is the
// same in both.
bool OverlayViewController::isEventPointOverPanelWindows(platform::Point location) const {
    return isPointOverOwnWindows({location.x, platform::Screen::primaryHeight() - location.y});
}

// ---- time and location ------------------------------------------------------------------------

double OverlayViewController::eventTimestampSeconds(const Event& event) {
    const double raw = static_cast<double>(event.timestamp());
    // One event is asked for its time several times on its way through the tap. The cached answer
    // keeps these equal, even though the clock read below has moved on between the calls.
    if (raw == lastRawTimestamp_) return lastTimestampSeconds_;
    const double now = platform::monotonicUptime();
    const EventTimeReading reading = EventTimeBase::detect(raw, now, kHostTickSeconds, currentEventTimeBase);
    // Falling back to the time of receipt is not remembered as a base: the next detection still
    // starts from the last base that was recognised.
    if (reading.base != EventTimeBase::receiveTime) currentEventTimeBase = reading.base;
    lastRawTimestamp_ = raw;
    lastTimestampSeconds_ = reading.seconds;
    // insert reports true just for a base not yet in the set, so each base is logged once and not
    // once per event.
    if (loggedEventTimeBases_.insert(reading.base.rawValue()).second) {
        char line[160];
        // The label is printed with its explicit length, so it needs no terminating zero. A line
        // longer than the buffer is cut.
        std::snprintf(line, sizeof line, "[EventTap] CGEvent-Zeitbasis erkannt: %.*s (raw=%.0f now=%.3f, Event-Typ %u, ",
                      static_cast<int>(reading.base.label().size()), reading.base.label().data(), raw, now,
                      static_cast<unsigned>(event.type()));
        HIDDiagnosticsLog::shared().log(
            std::string(line) + "Abweichungen " + EventTimeBase::describeCandidates(raw, now, kHostTickSeconds) + ")",
            true);
    }
    return reading.seconds;
}

Point OverlayViewController::tabletEventLocation(const Event& event) {
    // The clone's events carry the filtered position; the pipeline knows the report behind one
    // and how far the filter moved it.
    if (isCloneEvent(event))
        if (const auto pipeline = coordinator().proxyPipeline.lock())
            if (const auto raw = pipeline->rawLocation(eventTimestampSeconds(event), event.location())) return *raw;
    // Also the answer for a clone event when the pipeline is gone or knows no report for that time
    // and place.
    return event.location();
}

void OverlayViewController::learnCloneMapping(const Event& event) {
    // Where the clone's pen lands against the reports sent for it: the only place the program
    // sees the mapping the clone's pen is given, so the pipeline learns it here and nowhere else.
    if (const auto pipeline = coordinator().proxyPipeline.lock())
        pipeline->learnCalibration(event.location(), eventTimestampSeconds(event));
}

// ---- pen down ---------------------------------------------------------------------------------

Event* OverlayViewController::tapMouseDown(Event& event) {
    // The order matters: the raw position is read first, then the grid, the filters and the guides
    // may change the event one after the other, and the recorder takes the result last.
    auto& view = overlayView();
    auto& engine = view.recordingEngine();
    const bool recording = engine.isRecording;
    // Taken before anything below can move the event. Without a recording the zero point is a
    // filler that no sample receives.
    const Point raw = recording ? tabletEventLocation(event) : Point{0, 0};

    // The injection is started as the last condition, hence just for an armed stamp away from the
    // panels. Leaving here keeps stroke_ and the filters untouched.
    if (engine.stampArmed && !isPointerOverPanelWindows() && view.startStampInjection(event.location()))
        return nullptr;  // the pen-down only places the stamp

    stroke_.begin(isPointerOverPanelWindows(), guides::syntheticPressesPosted());
    takeUpHeldGuideToolChoice();  // held by a stroke whose pen-up never came
    view.setStrokeInProgress(true);
    // A stroke that starts over the program's own panels gets no grid, no filters and no owner,
    // and so reaches no guide tool through the switches here, in the drag and at the pen-up.
    if (!stroke_.overPanel()) {
        // Runs before the filters are seeded: it may move the press onto the lattice, and the
        // filters then start from that point.
        beginGridStroke(event);
        if (!isCloneEvent(event)) {
            auto& chain = coordinator().algorithmState.filterChain();
            // The reset drops what is left of the previous stroke, so the new one does not glide
            // in from its end.
            chain.reset();
            chain.beginStroke();
            // Kept for comparison: applyTabletSmoothing restarts the filters when the placements
            // differ from these in the middle of a stroke.
            penPlacement_ = events_->penPlacements();
            if (chain.hasPositionFilters()) {
                const Point p = event.location();
                // The result is dropped on purpose: the call gives the filters their first sample,
                // while the press itself stays where it is.
                chain.processPosition(eventTimestampSeconds(event), p.x, p.y);
            }
            // With a pressure filter or map in use the press goes out with zero pressure, since
            // its raw value has been through neither. The drags then bring processed values. Both
            // pressure fields are set so that they agree.
            if (chain.hasPressureFilter() || coordinator().settings.pressureMapEnabled()) {
                event.setIntegerValue(EventField::TabletPressure, 0);
                event.setDoubleValue(EventField::MousePressure, 0.0);
            }
        }
    }

    view.lastUserMouseDownEvent = event;
    view.cursorInputSyle =
        event.integerValue(EventField::MouseSubtype) == static_cast<std::int64_t>(platform::MouseSubtype::TabletPoint)
            ? CursorInputStyle::Stylus
            : CursorInputStyle::Mouse;

    auto& tools = view.guideTools();
    // Cleared before the owners see the press, as the flag is read again below to classify this
    // stroke and must not come from an earlier one.
    tools.bendyStrokeHeld = false;
    if (!stroke_.overPanel()) {
        stroke_.setOwner(strokeOwnerAtPenDown(event));
        switch (stroke_.owner()) {
        case StrokeOwner::ruler: rulerMouseDown(event); break;
        case StrokeOwner::perspective: perspectiveMouseDown(event); break;
        case StrokeOwner::guides:
            // The ruler goes first and may change the event's type to claim the press. Just a
            // press that is still a LeftMouseDown is passed on to the perspective tool, else the
            // stroke belongs to the ruler alone.
            rulerMouseDown(event);
            if (event.type() == EventType::LeftMouseDown)
                perspectiveMouseDown(event);
            else
                stroke_.setOwner(StrokeOwner::ruler);  // the ruler took the press (a point of its own, a held stroke)
            break;
        default: break;
        }
    }
    // A press that is still a LeftMouseDown draws. One whose type a tool has changed counts as
    // being on an indicator, and its drags are neither smoothed, snapped nor recorded. The
    // exception is a held bendy stroke: its type has changed too, yet it goes on as a drawing
    // stroke.
    stroke_.setOverIndicator(event.type() == EventType::LeftMouseDown ? false : !tools.bendyStrokeHeld);
    // Comes after the owners, so that it sees the event in the form they gave it.
    stroke_.settle(event, StrokePhase::down, guides::syntheticPressesPosted());
    logGateDecision("down:nachGates", event);

    // While a stamp or a session is replayed the rest of this stroke is silenced (the tap drops
    // its drags and its pen-up): the recorder keeps what the applications receive, and a stroke
    // begun here would never end.
    if (recording && stroke_.isFiltered() && !view.stampInjecting) {
        // The engine counts in nanoseconds: 2.5 s becomes 2.5e9. The stroke must be begun before
        // the sample is appended, because appendRecordingSample drops samples outside a stroke.
        engine.beginStroke(eventTimestampSeconds(event) * 1e9);
        appendRecordingSample(event, raw);
    }
    return &event;
}

// The frame takes the press first (it changes the event's type when it does), then the family
// that is on; with both on, the perspective tool alone when the press goes to one of its points,
// else both (the ruler may still take the press for itself, see tapMouseDown).
StrokeOwner OverlayViewController::strokeOwnerAtPenDown(Event& event) {
    auto& view = overlayView();
    // This is an action and not a mere question: the call may start a frame gesture and change the
    // event, so it is made once per press.
    if (view.guideTools().frameMouseDown(view, event)) return StrokeOwner::frame;
    const auto& tools = view.guideTools();
    const bool rulers = tools.rulersEnabled(), perspective = tools.perspectiveEnabled();
    if (rulers && perspective)
        return tools.perspectiveTakesPress(view, view.globalToView(event.location())) ? StrokeOwner::perspective
                                                                                       : StrokeOwner::guides;
    if (rulers) return StrokeOwner::ruler;
    if (perspective) return StrokeOwner::perspective;
    return StrokeOwner::none;
}

// Each way out hands the state a beginGridStroke: false where the grid does not apply, true with
// an empty lattice where the inner rect has no area, and true with the real lattice otherwise. A
// new early return must keep to this.
void OverlayViewController::beginGridStroke(Event& event) {
    auto& view = overlayView();
    auto& settings = coordinator().settings;
    auto& state = coordinator().algorithmState;
    const Point at = event.location();

    // A press that draws the frame or lands on one of its zones is meant for the frame and must
    // not be pulled to the grid. The zone test wants view coordinates, while the inner rect below
    // is compared with the event's own.
    const bool penOnFrame =
        settings.frameEnabled() && (view.frameInteractionMode == FrameInteractionMode::drawing ||
                                    view.guideTools().frameZone(view, view.globalToView(at)) != FrameZone::none);
    const Rect inner = settings.frameInnerRect();
    if (!state.gridSnapEnabled || state.rulersEnabled || !settings.gridEnabled() || penOnFrame || !inner.contains(at)) {
        state.beginGridStroke(false, GridLattice{}, at);
        return;
    }
    // Written as a negation so that a NaN size is caught as well, before a lattice is built from
    // it.
    if (!(inner.width() > 0) || !(inner.height() > 0)) {
        state.beginGridStroke(true, GridLattice{}, at);
        return;
    }
    // The press moves just when the state returns a starting point, else it stays where the pen
    // came down.
    if (const auto start = state.beginGridStroke(true, makeGridLattice(settings), at)) event.setLocation(*start);
}

// ---- smoothing --------------------------------------------------------------------------------

void OverlayViewController::applyTabletSmoothing(Event& event, bool skipMapping, bool isClone) {
    // For a clone's event just the rotation stage at the end runs; position, pressure and tilt are
    // left as they arrived. The pen-up passes skipMapping, which keeps the pressure filter but
    // leaves out the mapping.
    auto& state = coordinator().algorithmState;
    auto& chain = state.filterChain();
    const double t = eventTimestampSeconds(event);
    if (!isClone) {
        if (const auto placed = events_->penPlacements(); placed != penPlacement_) {
            // The screens changed under the stroke: the filters' history lies in the old
            // arrangement's points and would glide the pen from there. They start again from
            // where the nib is now; the stroke goes on.
            penPlacement_ = placed;
            chain.reset();
        }
        // During a grid stroke the position filters rest, and snapToGrid decides where the point
        // goes.
        if (!state.gateFlags.gridStrokeActive() && chain.isPositionStageActive()) {
            const Point p = event.location();
            const FilterPoint q = chain.processPosition(t, p.x, p.y);
            // A result that is not finite is ignored, and the event keeps its unfiltered position.
            if (std::isfinite(q.x) && std::isfinite(q.y)) event.setLocation({q.x, q.y});
        }
        const bool pressureStage = skipMapping ? chain.hasPressureFilter() : chain.isPressureStageActive();
        if (pressureStage) {
            const double input = static_cast<double>(event.integerValue(EventField::TabletPressure)) / 65535.0;
            const double p = chain.processPressure(t, input, !skipMapping);
            if (!std::isnan(p)) {
                // The floor keeps a processed sample from reading as a lifted pen: a result of 0
                // becomes 0.005, written as 327 of 65535. The NaN test has to come first, as min
                // and max do not reliably filter NaN out.
                const double limited = std::max(std::min(p, 1.0), 0.005);
                event.setIntegerValue(EventField::TabletPressure, static_cast<std::int64_t>(65535.0 * limited));
                event.setDoubleValue(EventField::MousePressure, limited);
            }
        }
        if (chain.isTiltStageActive()) {
            const FilterPoint tilt =
                chain.processTilt(t, static_cast<double>(event.integerValue(EventField::TabletTiltX)) / 32767.0,
                                  static_cast<double>(event.integerValue(EventField::TabletTiltY)) / 32767.0);
            // The axes are written separately, so an unusable x does not hold back a good y.
            if (auto x = boundedFieldValue(tilt.x, 32767.0, -kTiltLimit, kTiltLimit))
                event.setIntegerValue(EventField::TabletTiltX, *x);
            if (auto y = boundedFieldValue(tilt.y, 32767.0, -kTiltLimit, kTiltLimit))
                event.setIntegerValue(EventField::TabletTiltY, *y);
        }
    }
    // The field counts 64ths of a degree: 5760 is read as 90 degrees, and a filtered 90.5 is
    // written back as 5792.
    if (chain.isRotationStageActive()) {
        const double degrees =
            chain.processRotation(t, static_cast<double>(event.integerValue(EventField::TabletRotation)) * 0.015625);
        if (auto r = boundedFieldValue(degrees, 64.0, kRotationLowest, kRotationHighest))
            event.setIntegerValue(EventField::TabletRotation, *r);
    }
}

// ---- drag -------------------------------------------------------------------------------------

Event* OverlayViewController::tapMouseDragged(Event& event) {
    // Each step works on the location the one before it left: smoothing, then the guides, then the
    // grid, then the recorder. Changing the order changes where the stroke lands.
    auto& view = overlayView();
    const bool recording = view.recordingEngine().isRecording;
    const Point raw = recording ? tabletEventLocation(event) : Point{0, 0};

    if (!stroke_.overPanel()) {
        if (!stroke_.overIndicator()) {
            const bool clone = isCloneEvent(event);
            // Has to precede the guides and the grid, since they move the event and the mapping
            // would be learnt from the moved point.
            if (clone) learnCloneMapping(event);
            applyTabletSmoothing(event, false, clone);
            noteSmoothingVisual(VisualShown::smoothing);
        }
        switch (stroke_.owner()) {
        case StrokeOwner::frame: view.guideTools().frameMouseDragged(view, event, eventSystem()); break;
        case StrokeOwner::ruler: rulerMouseDragged(event); break;
        case StrokeOwner::perspective: perspectiveMouseDragged(event); break;
        case StrokeOwner::guides:
            // The perspective tool gets the point as the ruler left it, in the same order as at
            // the pen-down.
            rulerMouseDragged(event);
            perspectiveMouseDragged(event);
            break;
        default: break;
        }
        if (!stroke_.overIndicator()) {
            const Point q = event.location();
            if (const auto s = coordinator().algorithmState.snapToGrid(q)) {
                // The point before the snap is kept beside the lattice point, so that the visual
                // can draw the line between them. This note replaces the smoothing one made above
                // for the same sample.
                event.setLocation(*s);
                gridSnapFrom_ = q;
                gridSnapTo_ = *s;
                noteSmoothingVisual(VisualShown::gridSnap);
            }
            // Appended after the snap: the sample pairs the final location with the raw one read
            // at the top.
            if (recording) appendRecordingSample(event, raw);
        }
    }
    stroke_.settle(event, StrokePhase::drag, guides::syntheticPressesPosted());
    // Holds the location after guides and grid, not the one the pen reported.
    previousLocation = event.location();
    return &event;
}

// ---- pen up -----------------------------------------------------------------------------------

Event* OverlayViewController::tapMouseUp(Event& event) {
    auto& view = overlayView();
    auto& engine = view.recordingEngine();
    auto& c = coordinator();
    // These are read before stroke_.end() below closes the stroke they describe.
    const bool overPanel = stroke_.overPanel();
    const bool filtered = stroke_.isFiltered();
    const bool recording = engine.isRecording;
    const Point raw = recording ? tabletEventLocation(event) : Point{0, 0};
    const bool clone = isCloneEvent(event);

    if (filtered) {
        applyTabletSmoothing(event, true, clone);
        // The end point is snapped like the drags, so the stroke does not leave the lattice with
        // its last sample.
        if (const auto s = c.algorithmState.snapToGrid(event.location())) event.setLocation(*s);
        if (recording) appendRecordingSample(event, raw);
    }
    // Follows the last sample, which would be dropped once the stroke is closed.
    if (recording) engine.endStroke();

    if (!clone) {
        auto& chain = c.algorithmState.filterChain();
        // Waits until the pen-up has been smoothed, which still needs the stroke's history.
        chain.reset();
        tapStrokeCount += 1;
        // Logs at the strokes 25, 50, 75 and so on, if there is an estimate: an interval of 0.005
        // s is shown as 5.00 ms and 200 Hz. Clone strokes are not counted.
        if (tapStrokeCount % 25 == 0) {
            if (const auto step = chain.sampleIntervalEstimate()) {
                char line[128];
                std::snprintf(line, sizeof line, "[Tap] Geräterate-Uhr ≈ %.2f ms (%.0f Hz) nach %d Strichen",
                              *step * 1000.0, 1.0 / *step, static_cast<int>(tapStrokeCount));
                HIDDiagnosticsLog::shared().log(line, true);
            }
        }
    }
    noteSmoothingVisual(VisualShown::none);
    view.setStrokeInProgress(false);
    view.lastUserMouseUpEvent = event;

    switch (stroke_.owner()) {
    case StrokeOwner::frame: view.guideTools().frameMouseUp(view, event); break;
    case StrokeOwner::ruler: rulerMouseUp(event); break;
    case StrokeOwner::perspective: perspectiveMouseUp(event); break;
    case StrokeOwner::guides:
        rulerMouseUp(event);
        perspectiveMouseUp(event);
        break;
    default: break;
    }
    // A frame gesture whose pen-down this stroke did not see (the power came on in between) ends
    // here too.
    if (!overPanel && stroke_.owner() != StrokeOwner::frame) view.guideTools().frameMouseUp(view, event);
    stroke_.settle(event, StrokePhase::up, guides::syntheticPressesPosted());
    // The owner and flags are needed up to settle, so the stroke ends after it. A guide tool
    // choice held back during the stroke is taken up last, when it can no longer change the tools
    // under it.
    stroke_.end();
    takeUpHeldGuideToolChoice();
    return &event;
}

// ---- recording --------------------------------------------------------------------------------

void OverlayViewController::appendRecordingSample(const Event& event, Point raw) {
    auto& engine = overlayView().recordingEngine();
    // Both conditions are needed: a recording switched on in the middle of a stroke has no stroke
    // of its own yet, and its samples are skipped until the next pen-down.
    if (!engine.isRecording || !engine.strokeInProgress) return;
    const double nanos = eventTimestampSeconds(event) * 1e9;
    const Point location = event.location();
    RecordedSample sample;
    sample.rawX = raw.x;
    sample.rawY = raw.y;
    sample.filteredX = location.x;
    sample.filteredY = location.y;
    // Samples hold fractions instead of field units: pressure 65535 becomes 1.0, and a tilt of
    // -32767 becomes -1.0.
    sample.pressure = static_cast<double>(event.integerValue(EventField::TabletPressure)) / 65535.0;
    sample.tiltX = static_cast<double>(event.integerValue(EventField::TabletTiltX)) / 32767.0;
    sample.tiltY = static_cast<double>(event.integerValue(EventField::TabletTiltY)) / 32767.0;
    engine.appendSample(sample, nanos);
}

// ---- the smoothing visual ---------------------------------------------------------------------

bool OverlayViewController::createSmoothingVisualLayers() {
    auto& view = overlayView();
    // The layers are made at the first use and kept. Later calls stop here, and hiding does not
    // discard them.
    if (v4SmoothingVisualLine && v4SmoothingVisualTip) return true;
    const auto blue = platform::Color::systemBlue();
    auto line = std::make_shared<platform::ShapeLayer>(view.bounds());
    line->setStrokeColor(blue.withAlphaComponent(0.8));
    line->setFillColor(std::nullopt);
    line->setLineWidth(1);
    auto tip = std::make_shared<platform::ShapeLayer>(view.bounds());
    tip->setFillColor(blue);
    tip->setStrokeColor(std::nullopt);
    view.addSubview(line);
    view.addSubview(tip);
    // The members are set together at the end, so the test at the top finds both layers or
    // neither.
    v4SmoothingVisualLine = std::move(line);
    v4SmoothingVisualTip = std::move(tip);
    return true;
}

// The pen path only notes what the visual should show; the overlay's next refresh shows it, so
// that the paths are built at the display's rate and never per pen sample.
void OverlayViewController::noteSmoothingVisual(VisualShown shown) {
    // Just the last note before a refresh counts: ten samples between two refreshes lead to one
    // drawing. For a grid snap the two points must be stored before the refresh reads them.
    visualShown_ = shown;
    visualChanged_ = true;
    overlayView().requestDisplayPass();
}

void OverlayViewController::presentSmoothingVisual() {
    // Without a new note since the last refresh the paths stay as they are, and a refresh costs
    // next to nothing.
    if (!visualChanged_) return;
    visualChanged_ = false;
    switch (visualShown_) {
    case VisualShown::none: hideSmoothingVisual(); break;
    case VisualShown::smoothing: updateSmoothingVisual(); break;
    case VisualShown::gridSnap: showGridSnapVisual(gridSnapFrom_, gridSnapTo_); break;
    }
}

void OverlayViewController::hideSmoothingVisual() {
    // A stroke may end before a visual was ever built, and then there is no layer to hide.
    if (v4SmoothingVisualLine) v4SmoothingVisualLine->setHidden(true);
    if (v4SmoothingVisualTip) v4SmoothingVisualTip->setHidden(true);
}

// The visual shows only on a visible overlay; without one nothing is built for it.
void OverlayViewController::updateSmoothingVisual() {
    auto& view = overlayView();
    const auto* window = view.window();
    if (!window || !window->isVisible()) return;
    const auto& chain = coordinator().algorithmState.filterChain();
    const auto snapshot = chain.stageSnapshot();
    // The snapshot keeps the last sample the position stages saw: once they are gone in the middle
    // of a stroke (a preset chosen by its key, the slots emptied), it would stand still where the
    // pen was then while the pen goes on.
    if (snapshot.count <= 0 || !chain.hasPositionFilters()) {
        hideSmoothingVisual();
        return;
    }
    if (!createSmoothingVisualLayers()) return;
    const Point raw = view.globalToView({snapshot.raw.x, snapshot.raw.y});
    platform::BezierPath line;
    appendCircle(line, raw, 6);
    Point last = raw;
    // Chains the stages from the raw point on. With two stages: a circle of 6 at the raw point, a
    // line to the first stage with a circle of 4 there, and a line on to the second, which gets
    // the filled tip instead of a circle.
    for (int i = 0; i < snapshot.count; ++i) {
        const auto& stage = snapshot.stages[static_cast<std::size_t>(i)];
        const Point p = view.globalToView({stage.x, stage.y});
        // The circles added in between leave the path's current point elsewhere, so each line sets
        // its own start.
        line.moveTo(i == 0 ? raw : last);
        line.lineTo(p);
        if (i + 1 < snapshot.count) appendCircle(line, p, 4);
        last = p;
    }
    platform::BezierPath tip;
    appendCircle(tip, last, 6);
    // The paths are replaced before the layers are shown, so the previous stroke's figure does not
    // reappear.
    v4SmoothingVisualLine->setPath(std::move(line));
    v4SmoothingVisualTip->setPath(std::move(tip));
    v4SmoothingVisualLine->setHidden(false);
    v4SmoothingVisualTip->setHidden(false);
}

void OverlayViewController::showGridSnapVisual(Point from, Point to) {
    auto& view = overlayView();
    const auto* window = view.window();
    // The layers are created as the last condition, so a hidden overlay gets none.
    if (!window || !window->isVisible() || !createSmoothingVisualLayers()) return;
    const Point q = view.globalToView(from);
    const Point s = view.globalToView(to);
    // Uses the same two layers as the smoothing figure, so one replaces the other: an outlined
    // circle where the pen was, a line, and the filled tip on the lattice point.
    platform::BezierPath line;
    appendCircle(line, q, 6);
    line.moveTo(q);
    line.lineTo(s);
    platform::BezierPath tip;
    appendCircle(tip, s, 6);
    v4SmoothingVisualLine->setPath(std::move(line));
    v4SmoothingVisualTip->setPath(std::move(tip));
    v4SmoothingVisualLine->setHidden(false);
    v4SmoothingVisualTip->setHidden(false);
}

}  // namespace nw
