#include "overlay/OverlayView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "overlay/GuideTools.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CompositingManager.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Window.h"
#include "recording/RecordingEngine.h"
#include "settings/ScreenHelpers.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Color;
using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::Point;
using platform::Rect;

namespace {

std::shared_ptr<OverlayGuideTools> programGuideTools() { return std::make_shared<GuideTools>(); }

bool isFinitePoint(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Rect circleAround(Point centre, double diameter) {
    return Rect{centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter};
}

}  // namespace

OverlayView::OverlayView(const Rect& frame) : View(frame), guideTools_(programGuideTools()) {
    activeScreen_ = platform::Screen::mainScreen();
    if (!activeScreen_) activeScreen_ = nw::primaryScreen();  // the screen helper, not the field
    primaryScreen_ = firstScreen();
    updateIndicatorFillColor();
    // A compositing manager that comes or goes changes how the layers' pixels must look.
    compositingObserver_ = platform::NotificationCenter::shared().addObserver(
        platform::CompositingManager::kDidChangeNotification, {}, nullptr, [this](const platform::Notification&) {
            followBlending();
            setNeedsDisplay();
            if (guidesView_) guidesView_->setNeedsDisplay();
            if (const auto* w = window(); w && w->isVisible()) orderWindowsFront();
        });
}

OverlayView::~OverlayView() {
    if (stampInjectTimer) stampInjectTimer->invalidate();
    if (refreshClock_) refreshClock_->invalidate();
}

SettingsStore& OverlayView::settings() const { return settings_ ? *settings_ : SettingsStore::shared(); }

RecordingEngine& OverlayView::recordingEngine() const { return recording_ ? *recording_ : RecordingEngine::shared(); }

void OverlayView::setGuideTools(std::shared_ptr<OverlayGuideTools> tools) {
    guideTools_ = tools ? std::move(tools) : programGuideTools();
}

// ---- screens and coordinates ------------------------------------------------------------------

void OverlayView::setActiveScreen(std::shared_ptr<platform::Screen> screen) {
    activeScreen_ = std::move(screen);
    if (!activeScreen_) return;
    const platform::Rect frame = activeScreen_->frame();
    auto* pen = window();
    auto* guides = guidesView_ ? guidesView_->window() : nullptr;
    const auto place = [&] {
        if (pen) pen->setFrame(frame, true);
        if (guides) guides->setFrame(frame, true);
    };
    // To a monitor of another size, a window cut to hundreds of rays (without a compositing
    // manager) resized where it shows kept the X server busy for seconds, as a change of the
    // screens did: it goes from the screen for that moment, as then.
    if ((pen && pen->frame().size != frame.size) || (guides && guides->frame().size != frame.size))
        platform::Window::layOutWithLargeCutsAway(place);
    else
        place();
}

void OverlayView::attachGuidesView(std::shared_ptr<platform::View> view) {
    guidesView_ = std::move(view);
    guideRecordsFresh_ = false;
    // What this view showed of the guides goes; the guides' view shows all of them.
    setNeedsDisplay();
    if (guidesView_) guidesView_->setNeedsDisplay();
}

void OverlayView::orderWindowsFront() {
    auto* pen = window();
    auto* guides = guidesView_ ? guidesView_->window() : nullptr;
    // Without a compositing manager each window is cut to what it shows (X Shape), and a change of
    // a cut makes the X server work out again the clips of the windows below it and repaint what
    // it uncovers clipped against the cuts above it, in time that grows with the product of the
    // two cuts' rectangles. The pen's cut changes at every refresh of a stroke; the guides' cut is
    // large (a grid: tens of thousands of rectangles). With the guides' window above, the pen's
    // changes never touch it: at 16 rays over a grid the X server's share while a 1 kHz pen
    // draws fell from about 30 % of a core to about 5 %. Where a guide crosses the pen's drawing
    // the guide's pixel shows then, which blending would mix.
    const bool guidesAbove = !platform::CompositingManager::isRunning();
    auto* lower = guidesAbove ? pen : guides;
    auto* upper = guidesAbove ? guides : pen;
    if (lower) lower->orderFront();
    if (upper) upper->orderFront();
}

void OverlayView::followBlending() {
    const bool solid = !platform::CompositingManager::isRunning();
    guideLayer_.setSolidInk(solid);
    perspectiveLayer_.setSolidInk(solid);
    toolLayer_.setSolidInk(solid);
}

void OverlayView::setFrameSize(platform::Size size) {
    View::setFrameSize(size);
    for (const auto& subview : subviews())
        if (dynamic_cast<platform::ShapeLayer*>(subview.get())) subview->setFrame(bounds());
}

Point OverlayView::viewToGlobal(Point p) const {
    const Rect a = activeScreen_ ? activeScreen_->frame() : Rect::zero();
    const double h = primaryScreen_ ? primaryScreen_->frame().height() : 0;
    return {p.x + a.minX(), h - a.minY() - p.y};
}

Point OverlayView::globalToView(Point g) const {
    const Rect a = activeScreen_ ? activeScreen_->frame() : Rect::zero();
    const double h = primaryScreen_ ? primaryScreen_->frame().height() : 0;
    return {g.x - a.minX(), h - a.minY() - g.y};
}

// ---- drawing ----------------------------------------------------------------------------------

const Color& OverlayView::menuIndicatorFillColor() {
    static const Color c = Color::calibratedRGB(0.48828125, 0.48828125, 0.48828125, 0.1);
    return c;
}

const Color& OverlayView::menuIndicatorStrokeColor() {
    static const Color c = Color::calibratedRGB(0.48828125, 0.48828125, 0.48828125, 0.5);
    return c;
}

void OverlayView::updateIndicatorFillColor() {
    indicatorFillColor = Color::calibratedRGB(indicatorColor.redComponent(), indicatorColor.greenComponent(),
                                              indicatorColor.blueComponent(), indicatorColor.alphaComponent() * 0.2);
}

void OverlayView::fillIndicatorCircle(const std::shared_ptr<RulerPoint>& point) {
    auto* context = platform::GraphicsContext::current();
    if (!point || !context || std::isnan(point->position.x) || std::isnan(point->position.y)) return;
    const double alpha = std::max(indicatorColor.alphaComponent() * point->alpha, 0.1);
    context->setFillColor(indicatorFillColor.withAlphaComponent(alpha));
    context->fillEllipse(circleAround(point->position, point->radius * 2));
}

void OverlayView::fillIndicatorCircleUnlessHidden(const std::shared_ptr<RulerPoint>& point) {
    auto* context = platform::GraphicsContext::current();
    if (!point || !context || std::isnan(point->position.x) || std::isnan(point->position.y)) return;
    if (point->state != RulerPoint::State::Hidden) return fillIndicatorCircle(point);
    context->setFillColor(indicatorFillColor.withAlphaComponent(0));
    context->fillEllipse(circleAround(point->position, point->radius * 2));
}

// ---- display passes ---------------------------------------------------------------------------
// The pen path only notes that something changed (requestRedraw); the refresh clock, running at
// the display's rate while there are changes or a stroke, records the two layers of the drawing
// and asks the window system to repaint just the area whose drawing changed. Both layers keep
// their pixels between changes, so that a repaint of an unchanged part (under the smoothing
// visual, say) is a copy.

namespace {
// At most one display pass per refresh of a 60 Hz display.
constexpr double kRefreshInterval = 1.0 / 60.0;
constexpr double kRefreshTolerance = kRefreshInterval / 10;
// Refreshes without a change before the clock stops (outside a stroke).
constexpr int kIdleRefreshes = 2;
}  // namespace

void OverlayView::requestRedraw(const Rect& rect) {
    guidesChanged_ = true;
    perspectiveChanged_ = true;
    requestToolRedraw(rect);
}

void OverlayView::requestPerspectiveRedraw(const Rect& rect) {
    perspectiveChanged_ = true;
    requestToolRedraw(rect);
}

void OverlayView::requestToolRedraw(const Rect& rect) {
    refreshArea = rect;
    layersChanged_ = true;
    requestDisplayPass();
}

void OverlayView::withdrawDotOnlyToolRedraw() {
    using S = OverlayViewDisplayState;
    const bool dotOnly = displayState == S::OneLockedPerspective || displayState == S::TwoLockedPerspective ||
                         displayState == S::ThreeLockedPerspective || displayState == S::FourLockedPerspective;
    if (dotOnly && !guidesChanged_ && !perspectiveChanged_ && displayState == perspectiveRecordedState_)
        layersChanged_ = false;
}

void OverlayView::requestDisplayPass() {
    idleRefreshes_ = 0;
    displayPassRequested_ = true;
    if (refreshClock_ && refreshClock_->isValid()) return;
    std::weak_ptr<View> weak = weak_from_this();
    refreshClock_ = platform::Timer::scheduled(kRefreshInterval, true, [weak](platform::Timer& timer) {
        if (auto view = weak.lock())
            static_cast<OverlayView&>(*view).refresh();
        else
            timer.invalidate();
    });
    // A refresh may come a little late: it then shares the main thread's wake-up with a pen
    // sample instead of waking it once more (60 wake-ups a second fewer while a fast pen moves).
    refreshClock_->setTolerance(kRefreshTolerance);
    // A change after a refresh or more without passes (a click in the panel, not a stroke) is
    // drawn at the main thread's next turn: the clock's rate is kept, counted from the last pass.
    if (!strokeInProgress_)
        refreshClock_->setFireDate(std::max(platform::monotonicUptime(), lastPassUptime_ + kRefreshInterval));
}

void OverlayView::setStrokeInProgress(bool inProgress) {
    strokeInProgress_ = inProgress;
    if (inProgress) requestDisplayPass();  // started here, so that the stroke's drags never start it
}

void OverlayView::refresh() {
    if (displayPassRequested_) ++drawingCounters_.refreshes;
    displayPassRequested_ = false;
    if (willDisplay) willDisplay();
    if (!layersChanged_) {
        if (++idleRefreshes_ >= kIdleRefreshes && !strokeInProgress_ && refreshClock_) {
            refreshClock_->invalidate();
            refreshClock_.reset();
            recordsFresh_ = false;
            return;
        }
        // The records hold all that was asked for: the pass that shows what willDisplay moved
        // (the smoothing visual) copies the layers' pixels.
        recordsFresh_ = true;
        return;
    }
    layersChanged_ = false;
    lastPassUptime_ = platform::monotonicUptime();
    updateMouseAreas();
    const ChangedAreas changed = recordLayers(guidesChanged_);
    recordsFresh_ = true;
    guideRecordsFresh_ = true;
    repaint(changed, nullptr);
    // Outside a stroke the clock stops with the pass that took a change in: the next change starts
    // it again, a refresh later, so passes still come at most once a refresh, and a click in the
    // panel leaves the main thread at rest once it is drawn rather than two refreshes later.
    if (!strokeInProgress_ && refreshClock_) {
        refreshClock_->invalidate();
        refreshClock_.reset();
        // With nothing to paint, a later paint of the window's own is not one this pass prepared.
        if ((changed.guides.isNull() || changed.guides.isEmpty()) && (changed.tools.isNull() || changed.tools.isEmpty()))
            recordsFresh_ = false;
    }
}

void OverlayView::updateMouseAreas() {
    auto* w = window();
    if (!w) return;
    handleAreas_.clear();
    if (settings().powerEnabled()) guideTools_->handleAreas(*this, handleAreas_);
    // An armed stamp's outline starts under the pointer, and the pen's press places it wherever
    // it comes down: so does a click of the mouse, also one right after a fast move that the
    // outline has not followed yet.
    if (settings().powerEnabled() && recordingEngine().stampArmed && stampHoverPoint && !stampInjecting)
        handleAreas_.push_back(bounds());
    // The views fill their windows: view and window coordinates are the same. Both windows take
    // the mouse on the handles: where nothing blends the windows each shows, and so takes the
    // mouse, only where it draws, and the handles' lines are the guides'.
    if (handleAreas_ != w->mouseAreas()) w->setMouseAreas(handleAreas_);
    if (auto* guides = guidesView_ ? guidesView_->window() : nullptr)
        if (handleAreas_ != guides->mouseAreas()) guides->setMouseAreas(handleAreas_);
}

void OverlayView::forwardMouse(EventType type, const platform::UIEvent& event) {
    // The left button's press and release (a drag reports no button of its own).
    if ((type != EventType::LeftMouseDragged && event.buttonNumber != 0) || !mouseOnHandles) return;
    const auto* w = window();
    const Point screen = w ? w->convertPointToScreen(event.locationInWindow) : event.locationInWindow;
    mouseOnHandles({type, platform::Screen::displayPointFromScreen(screen), event.modifierFlags,
                    std::max(event.clickCount, 1)});
}

void OverlayView::mouseDown(platform::UIEvent& event) { forwardMouse(EventType::LeftMouseDown, event); }
void OverlayView::mouseDragged(platform::UIEvent& event) { forwardMouse(EventType::LeftMouseDragged, event); }
void OverlayView::mouseUp(platform::UIEvent& event) { forwardMouse(EventType::LeftMouseUp, event); }

OverlayView::ChangedAreas OverlayView::recordLayers(bool guides) {
    ChangedAreas changed;
    const platform::Size size = bounds().size;
    // The guides follow the settings and the frame; a tool's change leaves them as recorded
    // (recording a dense grid costs more than the rest of a refresh).
    if (guides || size != guideLayer_.size()) {
        guidesChanged_ = false;
        if (const auto a = guideLayer_.record(size, [this] { drawGuideLayer(); }))
            changed.guides = changed.guides.unionWith(*a);
    }
    // The perspective tools change their drawing at a hover or a drag of a vanishing point, not
    // with the pen's strokes: recording hundreds of rays again at every refresh of a stroke cost
    // more than all the rest of it. Unchanged, the record leaves the guides' window alone.
    if (guides || perspectiveChanged_ || displayState != perspectiveRecordedState_ || size != perspectiveLayer_.size()) {
        perspectiveChanged_ = false;
        perspectiveRecordedState_ = displayState;
        ++drawingCounters_.perspectiveRecords;
        if (const auto b = perspectiveLayer_.record(size, [this] { drawPerspectiveLayer(); }))
            changed.guides = changed.guides.unionWith(*b);
    }
    ++drawingCounters_.toolRecords;
    // The dot at the start point is a part of its own: it stays where it is while a tool's drawing
    // moves, and would otherwise stretch the area of every change to its corner of the view.
    if (const auto c = toolLayer_.record(size, {[this] { drawToolLayer(); }, [this] { drawStartpointDot(); }})) {
        changed.tools = changed.tools.unionWith(*c);
        ++drawingCounters_.toolChanges;
        drawingCounters_.lastToolChange = *c;
    }
    return changed;
}

void OverlayView::repaint(const ChangedAreas& changed, const Rect* alreadyPainted) {
    auto ask = [alreadyPainted](platform::View& view, const Rect& area) {
        if (area.isNull() || area.isEmpty()) return;
        if (alreadyPainted && alreadyPainted->contains(area)) return;
        view.setNeedsDisplayInRect(area);
    };
    if (guidesView_) {
        ask(*guidesView_, changed.guides);
        ask(*this, changed.tools);
    } else {
        ask(*this, changed.guides.unionWith(changed.tools));
    }
}

void OverlayView::draw(const Rect& dirtyRect) {
    View::draw(dirtyRect);
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    ++drawingCounters_.passes;
    followBlending();
    // A look at what the window shows (for its shapes) draws what was last painted.
    const auto* shown = window();
    if (!recordsFresh_ && !(shown && shown->isRenderingForShape())) {
        // A pass the refresh clock did not prepare (the window was exposed, a picture is taken):
        // the current drawing, and whatever changed beyond this pass at the next refresh.
        layersChanged_ = true;
        repaint(recordLayers(true), &dirtyRect);
    }
    if (!(shown && shown->isRenderingForShape())) recordsFresh_ = false;
    if (!guidesView_) {
        const auto rendersBefore = guideLayer_.renderCount();
        guideLayer_.drawCached(*context);
        drawingCounters_.guideRenders += guideLayer_.renderCount() - rendersBefore;
        drawPerspectiveCached(*context);
    }
    toolLayer_.drawCached(*context);
}

void OverlayView::drawGuides(platform::View& guidesView, const Rect& dirtyRect) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    followBlending();
    const auto* shown = guidesView.window();
    const bool forShape = shown && shown->isRenderingForShape();
    if (!guideRecordsFresh_ && !forShape) {
        // An exposure of the guides' window: what they show now.
        layersChanged_ = true;
        repaint(recordLayers(true), &dirtyRect);
    }
    if (!forShape) guideRecordsFresh_ = false;
    const auto rendersBefore = guideLayer_.renderCount();
    guideLayer_.drawCached(*context);
    drawingCounters_.guideRenders += guideLayer_.renderCount() - rendersBefore;
    drawPerspectiveCached(*context);
}

void OverlayView::drawPerspectiveCached(platform::GraphicsContext& context) {
    const auto rendersBefore = perspectiveLayer_.renderCount();
    perspectiveLayer_.drawCached(context);
    drawingCounters_.perspectiveRenders += perspectiveLayer_.renderCount() - rendersBefore;
}

// Each layer is recorded in a fresh context: fill and stroke start as the indicator colour.
platform::GraphicsContext* OverlayView::beginLayer() const {
    auto* context = platform::GraphicsContext::current();
    if (!context) return nullptr;
    context->setFillColor(indicatorColor);
    context->setStrokeColor(indicatorColor);
    return context;
}

void OverlayView::drawGuideLayer() {
    if (!beginLayer()) return;
    auto& store = settings();
    auto& tools = *guideTools_;
    if (store.gridEnabled() && store.powerEnabled() && !frameDrawPending) tools.drawGridLattice(*this);
    if (store.frameEnabled() && store.powerEnabled() && !frameDrawPending) tools.drawFrame(*this);
}

void OverlayView::drawPerspectiveLayer() {
    if (!beginLayer()) return;
    auto& tools = *guideTools_;
    using S = OverlayViewDisplayState;
    switch (displayState) {
    case S::OneLockedPerspective: tools.drawOnePointPerspective(*this); break;
    case S::TwoLockedPerspective: tools.drawTwoPointPerspective(*this); break;
    case S::ThreeLockedPerspective: tools.drawThreePointPerspective(*this); break;
    case S::FourLockedPerspective: tools.drawFourPointPerspective(*this); break;
    case S::None: {
        const auto& defaults = settings().defaults();
        if (!overlayViewController.expired() && tools.preciseAnglesActive() && defaults.boolForKey("showISOPreview") &&
            defaults.boolForKey("showHelperLines"))
            tools.drawAngleGuides(*this);
        break;
    }
    default: break;
    }
}

void OverlayView::drawToolLayer() {
    auto* context = beginLayer();
    if (!context) return;
    auto& tools = *guideTools_;

    using S = OverlayViewDisplayState;
    switch (displayState) {
    case S::PositionPull: tools.drawPositionPullLine(*this); break;
    case S::PositionAverage: tools.drawPositionAverageLine(*this); break;
    case S::PositionPullAndAverage: tools.drawPositionPullAndAverageLines(*this); break;
    case S::PositionSpringAndAverage: tools.drawSpringAndAverage(*this); break;
    case S::Spring: tools.drawSpring(*this); break;
    case S::InstantRulers:
        fillIndicatorCircle(tools.instantRulerAnchor());
        tools.drawInstantRuler(*this);
        break;
    case S::TwoLockedRulers: tools.drawTwoLockRuler(*this); break;
    case S::OneLockedRulers: tools.drawOneLockRuler(*this); break;
    case S::BendyRulers: tools.drawBendyRuler(*this); break;
    case S::CircularRulers: tools.drawCircularRuler(*this); break;
    case S::FormRulers: tools.drawFormRuler(*this); break;
    case S::OneLockedPerspective:
    case S::TwoLockedPerspective:
    case S::ThreeLockedPerspective:
    case S::FourLockedPerspective: break;  // the perspective layer's
    case S::None: {
        if (isDrawMenuIndicator) {
            const Rect r = circleAround(menuIndicatorLocation, _circleRadius * 2);
            context->setFillColor(menuIndicatorFillColor());
            context->fillEllipse(r);
            context->setStrokeColor(menuIndicatorStrokeColor());
            context->setLineWidth(1.0);
            context->strokeEllipse(r);
        }
        if (recordingEngine().stampArmed) drawStampPreview();
        break;
    }
    }
}

// Drawn over the tools' drawing in every state but Spring and None.
void OverlayView::drawStartpointDot() {
    auto* context = beginLayer();
    if (!context || displayState == OverlayViewDisplayState::Spring || displayState == OverlayViewDisplayState::None)
        return;
    context->setFillColor(indicatorColor);
    context->fillEllipse(circleAround(startpoint, 2));
}

void OverlayView::drawStampPreview() {
    auto* context = platform::GraphicsContext::current();
    auto& engine = recordingEngine();
    if (!context || !settings().powerEnabled() || !engine.stampArmed || !engine.replaySession || stampInjecting ||
        !stampHoverPoint)
        return;
    const auto& strokes = engine.replaySession->strokes;
    if (strokes.empty() || strokes.front().samples.empty()) return;

    const auto& first = strokes.front().samples.front();
    const Point origin = globalToView({first.filteredX, first.filteredY});
    const Point offset{stampHoverPoint->x - origin.x, stampHoverPoint->y - origin.y};
    auto placed = [&](const RecordedSample& s) {
        const Point q = globalToView({s.filteredX, s.filteredY});
        return Point{q.x + offset.x, q.y + offset.y};
    };
    platform::BezierPath path;
    for (const auto& stroke : strokes) {
        for (std::size_t i = 0; i < stroke.samples.size(); ++i) {
            if (i == 0)
                path.moveTo(placed(stroke.samples[i]));
            else
                path.lineTo(placed(stroke.samples[i]));
        }
    }
    context->setStrokeColor(indicatorColor);
    context->setLineWidth(1.5);
    context->strokePath(path);
    if (!strokes.back().samples.empty()) {
        context->setFillColor(indicatorColor);
        context->fillEllipse(circleAround(placed(strokes.back().samples.back()), 6));
    }
}

void OverlayView::snapToRightAngle(RulerPoint& point, const RulerPoint& anchor) {
    const Point d{point.position.x - anchor.position.x, point.position.y - anchor.position.y};
    const double length = std::hypot(d.x, d.y);
    float a = std::atan2(static_cast<float>(d.x / length), static_cast<float>(d.y / length)) * 57.295784f;
    if (!(a > 0)) a += 360;
    std::optional<Point> direction;
    if (a > 358 || a < 2)
        direction = Point{0, 1};
    else if (a > 88 && a < 92)
        direction = Point{1, 0};
    else if (a > 178 && a < 182)
        direction = Point{0, -1};
    else if (a > 268 && a < 272)
        direction = Point{-1, 0};
    if (direction)
        point.position = {anchor.position.x + length * direction->x, anchor.position.y + length * direction->y};
}

// ---- injection --------------------------------------------------------------------------------

bool OverlayView::startStampInjection(Point clickLocation) {
    auto& engine = recordingEngine();
    if (!engine.stampArmed || !engine.replaySession) return false;
    const auto& strokes = engine.replaySession->strokes;
    if (strokes.empty() || strokes.front().samples.empty() || !eventTap) return false;
    const auto& first = strokes.front().samples.front();
    return startInjection({clickLocation.x - first.filteredX, clickLocation.y - first.filteredY});
}

bool OverlayView::startSessionReplay() {
    auto& engine = recordingEngine();
    if (!engine.replaySession || !eventTap) return false;
    // A recording from elsewhere may hold strokes without samples (the recorder writes none): the
    // steps skip them, and the strokes that have samples play where they were drawn.
    const auto& strokes = engine.replaySession->strokes;
    if (std::ranges::all_of(strokes, [](const RecordedStroke& stroke) { return stroke.samples.empty(); })) {
        platform::Log::notice("[Recording] \"" + engine.replaySession->name +
                              "\" hat keine Stiftprobe, nichts abzuspielen");
        return false;
    }
    return startInjection({0, 0});
}

bool OverlayView::startInjection(Point offset) {
    stopInjection();
    if (willStartInjection) willStartInjection();
    injectOffset = offset;
    injectStrokeIndex = 0;
    injectSampleIndex = 0;
    injectSubtype = static_cast<std::int64_t>(platform::MouseSubtype::TabletPoint);
    stampInjecting = true;
    scheduleInjectTick(0);
    return true;
}

void OverlayView::scheduleInjectTick(double afterMillis) {
    if (stampInjectTimer) stampInjectTimer->invalidate();
    // Every step 4 ms at the least and 300 ms at the most after the previous one.
    const double millis = !(afterMillis > 4) ? 4.0 : std::min(afterMillis, 300.0);
    std::weak_ptr<View> weak = weak_from_this();
    stampInjectTimer = platform::Timer::scheduled(millis / 1000.0, false, [weak](platform::Timer&) {
        if (auto view = weak.lock()) static_cast<OverlayView&>(*view).injectTick();
    });
}

void OverlayView::injectTick() {
    auto& engine = recordingEngine();
    auto finish = [&] {
        stopInjection();
        if (engine.stampArmed) requestRedraw();
    };
    if (!stampInjecting || !engine.replaySession) return finish();
    const auto& strokes = engine.replaySession->strokes;
    if (injectStrokeIndex >= strokes.size()) return finish();
    const auto& stroke = strokes[injectStrokeIndex];
    if (stroke.samples.empty()) {
        ++injectStrokeIndex;
        injectSampleIndex = 0;
        return scheduleInjectTick(0);
    }
    const std::size_t k = injectSampleIndex;
    if (k >= stroke.samples.size()) return finish();
    // The press comes with the first sample that can be posted, so that the application never
    // gets a drag or a release without one.
    if (postInjectedSample(stroke.samples[k], injectStrokeOpen ? InjectPhase::drag : InjectPhase::down))
        injectStrokeOpen = true;
    if (k + 1 < stroke.samples.size()) {
        injectSampleIndex = k + 1;
        return scheduleInjectTick(stroke.samples[k + 1].dtMillis);
    }
    // Released at the last sample, or where the stroke was last posted when that cannot be.
    if (injectStrokeOpen && !postInjectedSample(stroke.samples[k], InjectPhase::up)) releaseInjectedStroke();
    injectStrokeOpen = false;
    ++injectStrokeIndex;
    injectSampleIndex = 0;
    if (injectStrokeIndex < strokes.size()) {
        const double gap = std::clamp(strokes[injectStrokeIndex].gapMillisBefore, 0.0, 300.0);
        return scheduleInjectTick(std::isnan(gap) ? 0.0 : gap);
    }
    finish();
}

Point OverlayView::clampToDisplays(Point p) {
    // Each display's area in global display coordinates, its last pixel being its edge. A point on
    // no display goes to the nearest point of the nearest display.
    std::optional<Point> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& screen : platform::Screen::screens()) {
        const Rect r = platform::Screen::displayRectFromScreen(screen->frame());
        const double maxX = std::max(r.minX(), r.maxX() - 1);
        const double maxY = std::max(r.minY(), r.maxY() - 1);
        const Point q{std::clamp(p.x, r.minX(), maxX), std::clamp(p.y, r.minY(), maxY)};
        const double distance = std::hypot(q.x - p.x, q.y - p.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = q;
        }
    }
    return best.value_or(p);
}

bool OverlayView::postInjectedSample(const RecordedSample& sample, InjectPhase phase) {
    const Point p{sample.filteredX + injectOffset.x, sample.filteredY + injectOffset.y};
    if (!isFinitePoint(p)) return false;
    const Point q = clampToDisplays(p);
    injectLastPos = q;
    const EventType type = phase == InjectPhase::down   ? EventType::LeftMouseDown
                           : phase == InjectPhase::drag ? EventType::LeftMouseDragged
                                                        : EventType::LeftMouseUp;
    auto event = Event::mouseEvent(type, q, platform::MouseButton::Left);
    if (!event || !eventTap) return false;
    event->setIntegerValue(EventField::MouseSubtype, injectSubtype);
    event->setIntegerValue(EventField::TabletDeviceID, lastRealTabletDeviceID);
    const double pressure = std::min(1.0, sample.pressure > 0 ? sample.pressure : 0.0);
    event->setDoubleValue(EventField::MousePressure, pressure);
    event->setDoubleValue(EventField::TabletPressure, pressure);
    event->setDoubleValue(EventField::TabletTiltX, std::clamp(sample.tiltX, -1.0, 1.0));
    event->setDoubleValue(EventField::TabletTiltY, std::clamp(sample.tiltY, -1.0, 1.0));
    eventTap->post(*event);
    return true;
}

void OverlayView::releaseInjectedStroke() {
    if (auto up = Event::mouseEvent(EventType::LeftMouseUp, injectLastPos, platform::MouseButton::Left)) {
        up->setIntegerValue(EventField::MouseSubtype, injectSubtype);
        if (eventTap) eventTap->post(*up);
    }
}

void OverlayView::stopInjection() {
    if (stampInjectTimer) stampInjectTimer->invalidate();
    stampInjectTimer.reset();
    if (injectStrokeOpen) {
        releaseInjectedStroke();
        injectStrokeOpen = false;
    }
    stampInjecting = false;
}

}  // namespace nw
