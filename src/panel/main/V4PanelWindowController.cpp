/*
 * Takes the panel's window through its states: floating, docked at either side, collapsed to a
 * notch, minimized to a bar. setPanelState records a change and applyPanelState picks the layout,
 * with previousState_ telling it where the window comes from. Content heights arrive by
 * notification and go through one queued fitting step, which holds window changes back while a
 * slide runs. isSliding_ keeps windowDidMove from taking the controller's own frame changes for a
 * drag, and slideGeneration_ silences the completion of an animation that has been replaced.
 * Deferred callbacks check a weak reference to alive_ before they touch the controller.
 */
#include "panel/main/V4PanelWindowController.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "panel/main/MainPanelView.h"
#include "panel/main/PanelHost.h"
#include "panel/main/PanelPersistence.h"
#include "panel/main/V4NotchView.h"
#include "panel/main/V4PanelWindow.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsStore.h"

namespace nw {

using namespace platform;
namespace pg = panel_geometry;

namespace {

const Logger& panelLog() {
    static const Logger log(Bundle::main().identifier, "V4Panel");
    return log;
}

const TimingFunction kSlideTiming = TimingFunction::cubic(0.25, 0.46, 0.45, 0.94);

// Places the hosting view in the window's content: pinned to the top while floating or
// minimized, centred in the full-height docked window; its height is the content's ideal height
// within the window.
class ContentContainer final : public View {
public:
    using View::View;
    std::shared_ptr<View> hosted;
    bool centred = false;
    // Replaced by the reported height in performSizeToFit; until then the default stands in.
    double contentHeight = pg::kPanelDefaultHeight;
    // Placed at once: the docked window grows in one step and its content must be centred in it.
    void setFrameSize(Size size) override {
        View::setFrameSize(size);
        layout();
    }
    void layout() override {
        if (!hosted) return;
        // The y axis points up, so the top-pinned case needs an offset. In a window 1000 high,
        // content of 600 sits at y 200 when centred and at y 400 when pinned to the top. Content
        // taller than the window is cut to its height and starts at 0 either way.
        const double h = std::min(bounds().height(), contentHeight);
        const double y = centred ? (bounds().height() - h) / 2 : bounds().height() - h;
        hosted->setFrame({0, y, bounds().width(), h});
    }
};

std::string displayText(std::optional<std::uint32_t> id) { return id ? std::to_string(*id) : "?"; }

}  // namespace

// Null arguments fall back to the shared store and the standard defaults. The window and its view
// tree are built first, then the observers, and the restored state is laid out last, because the
// layouts use window_, container_ and hostingView_.
V4PanelWindowController::V4PanelWindowController(SettingsStore* settings, UserDefaults* defaults)
    : settings_(settings ? *settings : SettingsStore::shared()),
      defaults_(defaults ? *defaults : UserDefaults::standard()) {
    window_ = std::make_shared<V4PanelWindow>();
    setWindow(window_);
    window_->setDelegate(this);

    auto panel = std::make_unique<MainPanelView>(settings_);
    // Kept as a plain pointer before release() gives the panel away below; mainPanel_ does not own
    // it.
    mainPanel_ = panel.get();
    hostingView_ = std::make_shared<PanelHostingView>(panel.release());
    hostingView_->setPostsFrameChangedNotifications(true);
    auto container = std::make_shared<ContentContainer>(Rect{0, 0, pg::kPanelWidth, pg::kPanelDefaultHeight});
    container->hosted = hostingView_;
    container->addSubview(hostingView_);
    container_ = container;
    window_->setContentView(container_);
    mainPanel_->attachToWindow(window_.get());

    std::weak_ptr<bool> alive = alive_;
    // A frame change of the hosting view only queues a fit. The height to fit to comes with the
    // content size notification below.
    hostingFrameObserver_ = NotificationCenter::shared().addObserver(
        kViewFrameDidChangeNotification, static_cast<const void*>(static_cast<const View*>(hostingView_.get())),
        &DispatchQueue::main(), [this, alive](const Notification&) {
            if (!alive.expired()) scheduleSizeToFit();
        });
    contentSizeObserver_ = NotificationCenter::shared().addObserver(
        kContentSizeDidChangeNotification, {}, &DispatchQueue::main(), [this, alive](const Notification& n) {
            if (alive.expired()) return;
            // A missing, zero, negative or NaN height is ignored, though a fit is queued all the
            // same. Of several heights reported before the fit runs, the last one counts.
            if (const double* h = n.get<double>("idealHeight"); h && *h > 0) pendingIdealHeight_ = *h;
            scheduleSizeToFit();
        });

    // This sets panelState_ directly, so the layout is asked for explicitly: setPanelState would
    // return at once for an unchanged state, and would save what has just been read.
    restorePanelState();
    applyPanelState(nullptr);
    observeScreenChanges();
    observeApplicationActivation();
    // Runs on a later turn of the main queue, so the state is tested at that point: by then the
    // panel may no longer be floating.
    MainQueue::async([this, alive] {
        if (alive.expired() || panelState_ != PanelState::floating) return;
        scheduleSizeToFit();
        clampPanelIntoScreen();
    });
}

void V4PanelWindowController::observeScreenChanges() {
    std::weak_ptr<bool> alive = alive_;
    screenChangeObserver_ = NotificationCenter::shared().addObserver(
        kScreenParametersDidChangeNotification, {}, &DispatchQueue::main(), [this, alive](const Notification&) {
            if (alive.expired()) return;
            // Without a screen nothing is laid out and the state stays as it is; a later
            // notification that finds one places the panel.
            auto screen = targetScreen();
            if (!screen) return;
            const PanelState saved = previousState_;
            // For this layout the panel counts as coming from its own state, so the transitions
            // are skipped: a docked panel is put at its edge in one step and a collapsed one gets
            // its notch without a slide. The real previous state is put back afterwards.
            previousState_ = panelState_;
            // A slide still aims at the old screen. If it was a collapse, its completion is lost,
            // but the layout below withdraws the window and shows the notch itself.
            cancelSlide();
            applyPanelState(screen);
            previousState_ = saved;
        });
}

void V4PanelWindowController::observeApplicationActivation() {
    std::weak_ptr<bool> alive = alive_;
    focusObserver_ = NotificationCenter::shared().addObserver(
        Workspace::kDidActivateApplicationNotification, {}, &DispatchQueue::main(),
        [alive](const Notification& n) {
            if (alive.expired()) return;
            if (auto& handler = PanelHost::shared().applicationDidActivate) handler(n);
        });
}

V4PanelWindowController::~V4PanelWindowController() {
    *alive_ = false;
    // The closures hold weak references only, so from here on any callback still queued finds
    // alive_ expired and leaves the members alone. That is why this precedes the teardown.
    alive_.reset();
    removeDockIndicator();
    removeDragClampMonitors();
    stopAutoHideTimer();
    removeMinimizedHoverTracking();
    if (contentAnimation_) contentAnimation_->cancel();
    dropNotch();
    if (window_) {
        window_->stopFrameAnimation();
        // Cleared before the window is withdrawn, so that no window callback reaches a controller
        // being destroyed.
        window_->setDelegate(nullptr);
        window_->orderOut();
    }
}

V4NotchView* V4PanelWindowController::notchView() const { return notchView_.get(); }

void V4PanelWindowController::showWindow() {
    // While collapsed the notch stands in for the panel, and showing the window would put both on
    // screen.
    if (panelState_ == PanelState::collapsed) return;
    WindowController::showWindow();
}

// ---- states -----------------------------------------------------------------------------------

void V4PanelWindowController::setPanelState(PanelState state) {
    if (state == panelState_) return;
    // What belongs to the state being left is taken down while panelState_ still names it.
    // previousState_ must be set before panelState_ is overwritten, since the layouts choose their
    // transition by it.
    if (panelState_ == PanelState::minimized) removeMinimizedHoverTracking();
    if (panelState_ == PanelState::collapsed) dropNotch();
    previousState_ = panelState_;
    removeDockIndicator();
    panelState_ = state;
    storedOriginToFit_.reset();
    settings_.setV4PanelMinimized(state == PanelState::minimized);
    if (isDocked(state)) {
        // Outlives the docked state: the notch, the close button and the slide out all use this
        // side later.
        lastDockSide_ = state;
        // Docking picks the screen the panel stands on. This has to happen before applyPanelState,
        // whose targetScreen would otherwise go by the earlier choice. Moving from one edge to the
        // other does not count as a new choice.
        if (!isDocked(previousState_) && window_->isVisible() && !isSliding_)
            if (auto screen = window_->screen()) rememberScreen(*screen);
    }
    applyPanelState(nullptr);
    // Saved after the layout, because the origin to store is read from the frame, or the animation
    // target, that the layout has just set.
    savePanelState();
}

void V4PanelWindowController::updateContentAnchoring() {
    // Collapsed counts as centred too, so that the content does not jump to the top as it starts
    // to slide out of the docked window.
    contentCentred_ = isDocked(panelState_) || panelState_ == PanelState::collapsed;
    if (auto* c = dynamic_cast<ContentContainer*>(container_.get())) {
        c->centred = contentCentred_;
        c->setNeedsLayout();
        // Laid out at once rather than at the next pass, so the slide or resize that follows
        // starts with the content in its new place.
        c->layoutSubtreeIfNeeded();
    }
    settings_.setV4DockedSideRaw(dockedSideRaw(panelState_, lastDockSide_));
}

void V4PanelWindowController::applyPanelState(std::shared_ptr<Screen> screen) {
    updateContentAnchoring();
    if (!isDocked(panelState_)) stopAutoHideTimer();
    if (!screen) screen = targetScreen();
    // The state itself has already changed by now; without a screen only its layout is left
    // undone.
    if (!screen) return;
    switch (panelState_) {
    case PanelState::floating: layoutFloating(*screen); break;
    case PanelState::dockedLeft:
    case PanelState::dockedRight: layoutDocked(panelState_, *screen); break;
    case PanelState::collapsed:
        // A visible docked window first slides its content out, and the notch appears when that is
        // finished. Otherwise there is nothing to slide, and the swap happens in one step.
        if (isDocked(previousState_) && window_->isVisible()) {
            std::weak_ptr<bool> alive = alive_;
            slideContent(lastDockSide_, false, [this, alive] {
                window_->orderOut();
                if (!alive.expired()) showNotch();
            });
        } else {
            window_->orderOut();
            showNotch();
        }
        break;
    case PanelState::minimized: layoutMinimized(*screen); break;
    }
}

void V4PanelWindowController::setFrameQuietly(const Rect& frame) {
    // The former value is restored instead of false, so that a call in the middle of a slide does
    // not mark that slide as finished.
    const bool wasSliding = isSliding_;
    isSliding_ = true;
    window_->setFrame(frame, true, false);
    isSliding_ = wasSliding;
}

void V4PanelWindowController::layoutFloating(const Screen& screen) {
    cancelSlide();
    dropNotch();
    window_->setMovableByWindowBackground(true);
    const Rect visible = screen.visibleFrame();
    const Rect current = window_->frame();
    storedOriginToFit_.reset();
    // Back from the bar, the width is set at once where the bar stands and the window then travels
    // to the frame it had before. The saved frame is used up here, so the next minimizing records
    // a new one.
    if (previousState_ == PanelState::minimized && preMinimizeFrame_) {
        const Rect saved = *preMinimizeFrame_;
        preMinimizeFrame_.reset();
        updateScrollGutterFlag(screen);
        setFrameQuietly(pg::clampFrame({current.minX(), current.minY(), panelWidth(), current.height()}, visible));
        animateFrame(pg::clampFrame({saved.minX(), saved.minY(), panelWidth(), saved.height()}, visible));
    } else if (isDocked(previousState_)) {
        dockIndicatorArmed_ = false;
        const double h = lastKnownIdealHeight_ > 0 ? std::min(visible.height(), lastKnownIdealHeight_)
                                                   : pg::kPanelDefaultHeight;
        // Pulled off an edge, the panel is centred vertically on the pointer so that the hand
        // keeps hold of it. With the pointer at y 500 and a height of 600, its lower edge goes to
        // 200 before clamping.
        const Point pointer = UIEvent::mouseLocation();
        setFrameQuietly(pg::clampFrame({current.minX(), pointer.y - h / 2, panelWidth(), h}, visible));
    } else {
        // The remaining ways in, start-up and a change of screens among them, use the stored
        // corner if the setting asks for it and the middle of the screen if not.
        const double h = current.height() > 0 ? current.height() : pg::kPanelDefaultHeight;
        const auto stored = panel_defaults::storedPosition(defaults_);
        Rect frame;
        if (stored && settings_.v4RememberPosition()) {
            frame = pg::clampFrame({stored->x, stored->y, panelWidth(), h}, visible);
            // The stored corner is that of the panel as it was left, at its content's height.
            if (lastKnownIdealHeight_ <= 0) storedOriginToFit_ = *stored;
        } else
            frame = {visible.midX() - panelWidth() / 2, visible.midY() - h / 2, panelWidth(), h};
        setFrameQuietly(frame);
    }
    window_->orderFront();
    // The height chosen above may be provisional; the queued fit corrects it once the content has
    // reported its own.
    scheduleSizeToFit();
}

void V4PanelWindowController::layoutDocked(PanelState side, const Screen& screen) {
    dropNotch();
    window_->setMovableByWindowBackground(true);
    updateScrollGutterFlag(screen);
    const Rect target = pg::dockedFrame(side, screen.visibleFrame(), panelWidth());
    // From the notch, the window is already in place and only its content slides in. A visible
    // floating window travels to the edge as a whole. In the other cases, docked to docked among
    // them, the frame is set in one step.
    if (previousState_ == PanelState::collapsed) {
        setFrameQuietly(target);
        slideContent(side, true);
    } else if (previousState_ == PanelState::floating && window_->isVisible()) {
        window_->orderFront();
        animateFrame(target);
    } else {
        cancelSlide();
        setFrameQuietly(target);
        window_->orderFront();
    }
    // Docking can happen with the pointer far away, so the panel must not hide before the pointer
    // has been near it once.
    restartAutoHideTimer(true);
}

void V4PanelWindowController::layoutMinimized(const Screen& screen) {
    cancelSlide();
    dropNotch();
    window_->setMovableByWindowBackground(true);
    const Rect f = window_->frame();
    // Laid out again as the bar (the screens changed), it keeps the panel it comes back to.
    if (previousState_ != PanelState::minimized || !preMinimizeFrame_) preMinimizeFrame_ = f;
    const Rect visible = screen.visibleFrame();
    // Clamped at the plain panel width first, then animated down to the bar. The bar is worked out
    // from f, the frame before this step, so the clamping does not shift it.
    setFrameQuietly(pg::clampFrame({f.minX(), f.minY(), pg::kPanelWidth, f.height()}, visible));
    animateFrame(pg::minimizedFrame(f, visible));
    window_->orderFront();
    installMinimizedHoverTracking();
}

// ---- animations -------------------------------------------------------------------------------

void V4PanelWindowController::animateFrame(const Rect& target, std::function<void()> completion) {
    isSliding_ = true;
    // Each animation takes a new number, and a completion acts only if its number is still
    // current. One that was replaced therefore neither clears isSliding_ under its successor nor
    // runs its own follow-up.
    const std::uint64_t g = ++slideGeneration_;
    // Kept for savePanelState, which needs the place the window is going to while its frame is
    // still on the way.
    frameAnimationTarget_ = target;
    std::weak_ptr<bool> alive = alive_;
    window_->animateFrame(target, kSlideDuration, kSlideTiming, [this, alive, g, completion = std::move(completion)] {
        if (alive.expired() || slideGeneration_ != g) return;
        isSliding_ = false;
        frameAnimationTarget_.reset();
        if (completion) completion();
        // A gutter change noticed during the slide was only noted, so the fit is made up for now.
        if (gutterUpdatePending_) scheduleSizeToFit();
    });
}

void V4PanelWindowController::slideContent(PanelState side, bool slideIn, std::function<void()> completion) {
    View* content = window_->contentView();
    if (!content) {
        if (slideIn) window_->orderFront();
        if (completion) completion();
        return;
    }
    const double w = content->bounds().width();
    // The window stays put and its content moves by its own width. For content 300 wide docked
    // right, sliding in runs from 300 to 0 and is at 150 when progress is 0.5; docked left it
    // starts at -300.
    const double offset = side == PanelState::dockedLeft ? -w : w;
    const double from = slideIn ? offset : 0, to = slideIn ? 0 : offset;
    // Clipping and the starting offset are in place before the window is ordered front, or the
    // content would show for a moment at its final position.
    content->setClipsToBounds(true);
    content->setContentTransform(AffineTransform::translation(from, 0));
    if (slideIn) window_->orderFront();
    isSliding_ = true;
    const std::uint64_t g = ++slideGeneration_;
    // The window's frame does not change here, so an older target must not be taken for its
    // destination.
    frameAnimationTarget_.reset();
    std::weak_ptr<bool> alive = alive_;
    // Stopped after the number has gone up, so that a completion it might still deliver counts as
    // outdated.
    if (contentAnimation_) contentAnimation_->cancel();
    contentAnimation_ = Animation::start(
        kSlideDuration, kSlideTiming,
        [content, from, to](double p) { content->setContentTransform(AffineTransform::translation(from + (to - from) * p, 0)); },
        [this, alive, g, content, completion = std::move(completion)] {
            if (alive.expired() || slideGeneration_ != g) return;
            isSliding_ = false;
            // Run before the transform is reset: after sliding out it withdraws the window, and in
            // the other order the content would appear back in place for an instant.
            if (completion) completion();
            content->setContentTransform(AffineTransform::identity());
            content->setClipsToBounds(false);
            if (gutterUpdatePending_) scheduleSizeToFit();
        });
}

// Ends either kind of slide and takes back the content's offset. The slide's completion is not run
// and no new frame is set, so the caller has to bring the window into its proper state.
void V4PanelWindowController::cancelSlide() {
    if (!isSliding_) return;
    ++slideGeneration_;
    window_->stopFrameAnimation();
    frameAnimationTarget_.reset();
    isSliding_ = false;
    if (gutterUpdatePending_) scheduleSizeToFit();
    if (contentAnimation_) contentAnimation_->cancel();
    contentAnimation_.reset();
    if (View* content = window_->contentView()) {
        content->setContentTransform(AffineTransform::identity());
        content->setClipsToBounds(false);
    }
}

// ---- auto-collapse and the minimized bar ------------------------------------------------------

bool V4PanelWindowController::isAutoCollapseEnabled(const UserDefaults& defaults) {
    return panel_defaults::isAutoCollapseEnabled(defaults);
}

void V4PanelWindowController::stopAutoHideTimer() {
    if (autoHideTimer_) autoHideTimer_->invalidate();
    autoHideTimer_.reset();
}

void V4PanelWindowController::restartAutoHideTimer(bool requireApproach) {
    stopAutoHideTimer();
    // The setting is read when the timer starts, not at each tick.
    if (!isAutoCollapseEnabled(defaults_) || !isDocked(panelState_)) return;
    // Unarmed, the panel waits for a tick that finds the pointer near it. With requireApproach
    // false, the first tick that finds the pointer away already collapses it.
    dockAutoHideArmed_ = !requireApproach;
    std::weak_ptr<bool> alive = alive_;
    autoHideTimer_ = Timer::scheduled(kAutoHideInterval, true, [this, alive](Timer&) {
        if (!alive.expired()) autoHideTick();
    });
}

void V4PanelWindowController::autoHideTick() {
    // During a slide the frame or the content is still on its way, so the tick is passed over and
    // the next one decides.
    if (!isDocked(panelState_) || isSliding_) return;
    // The negative inset widens the frame by the margin on each side, so a pointer just beyond the
    // panel's edge still counts as near.
    const Rect zone = window_->frame().insetBy(-pg::kAutoHideMargin, -pg::kAutoHideMargin);
    if (zone.contains(UIEvent::mouseLocation()))
        dockAutoHideArmed_ = true;
    else if (dockAutoHideArmed_)
        setPanelState(PanelState::collapsed);
}

void V4PanelWindowController::installMinimizedHoverTracking() {
    View* content = window_->contentView();
    if (!content) return;
    // Laying out the bar again, as after a change of screens, comes through here too; without this
    // a second area and monitor would pile up.
    removeMinimizedHoverTracking();
    minimizedTrackingArea_ = std::make_shared<TrackingArea>(
        content->bounds(),
        TrackingOption::mouseEnteredAndExited | TrackingOption::activeAlways | TrackingOption::inVisibleRect, content);
    content->addTrackingArea(minimizedTrackingArea_);
    std::weak_ptr<bool> alive = alive_;
    minimizedMouseMonitor_ =
        LocalEventMonitor::add(eventMaskFor(UIEventType::mouseEntered), [this, alive](UIEvent& e) {
            // The monitor is not tied to this window, so the event's window has to be compared.
            // The setting is read at each event and therefore takes effect without a new
            // installation.
            if (!alive.expired() && panelState_ == PanelState::minimized &&
                e.window == window_.get() && isAutoCollapseEnabled(defaults_))
                setPanelState(PanelState::floating);
            return std::optional<UIEvent>(e);
        });
}

void V4PanelWindowController::removeMinimizedHoverTracking() {
    View* content = window_ ? window_->contentView() : nullptr;
    // The area and the monitor are installed together, so a missing area means there is nothing to
    // take down.
    if (!content || !minimizedTrackingArea_) return;
    content->removeTrackingArea(minimizedTrackingArea_);
    minimizedTrackingArea_.reset();
    if (minimizedMouseMonitor_) LocalEventMonitor::remove(minimizedMouseMonitor_);
    minimizedMouseMonitor_ = 0;
}

// ---- content size and scroll gutter -----------------------------------------------------------

void V4PanelWindowController::scheduleSizeToFit() {
    // Any number of requests before the queue gets to it end in a single fit.
    if (sizeToFitScheduled_) return;
    sizeToFitScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    MainQueue::async([this, alive] {
        if (!alive.expired()) performSizeToFit();
    });
}

void V4PanelWindowController::performSizeToFit() {
    // Cleared first, so that a request raised by the resizing below queues another fit instead of
    // being swallowed.
    sizeToFitScheduled_ = false;
    ++sizeToFitCount_;
    // Zero means that no new height has come in. A new one goes to the container before the window
    // is resized, so the content is laid out by the same height.
    if (pendingIdealHeight_ > 0) {
        lastKnownIdealHeight_ = pendingIdealHeight_;
        if (auto* c = dynamic_cast<ContentContainer*>(container_.get())) {
            c->contentHeight = pendingIdealHeight_;
            c->setNeedsLayout();
            c->layoutSubtreeIfNeeded();
        }
        pendingIdealHeight_ = 0;
    }
    // The gutter is settled before the floating window is sized, so that the sizing works with the
    // flag for this height.
    refreshScrollGutter();
    sizeFloatingWindowToContent();
    // Taken out of the member before it is called, so it runs once, at the first fit that has a
    // reported height.
    if (lastKnownIdealHeight_ > 0 && whenFitted_) std::exchange(whenFitted_, nullptr)();
}

void V4PanelWindowController::whenFittedToContent(std::function<void()> then) {
    // Runs at once when a height is known. Otherwise it waits in a single slot, where a later
    // caller replaces an earlier one.
    if (lastKnownIdealHeight_ > 0) then();
    else whenFitted_ = std::move(then);
}

Rect V4PanelWindowController::fittingRoom(const Screen& screen) const {
    Rect room = screen.visibleFrame();
    if (panelState_ != PanelState::floating || !keepsClearOf_ || !window_) return room;
    // Each part is cut from the room that the parts before it have left.
    for (const Rect& part : keepsClearOf_()) room = pg::roomClearOf(room, window_->frame(), part);
    return room;
}

// Returns true only when the flag has flipped, which tells refreshScrollGutter whether a docked
// frame needs another look.
bool V4PanelWindowController::updateScrollGutterFlag(const Screen& screen) {
    const bool needed = pg::needsScrollGutter(lastKnownIdealHeight_, fittingRoom(screen));
    if (needed == showsScrollGutter_) return false;
    showsScrollGutter_ = needed;
    settings_.setV4PanelHeightCapped(needed);
    return true;
}

void V4PanelWindowController::refreshScrollGutter() {
    // A collapsed panel's window is withdrawn, so the screen it is meant for is used instead of
    // the one it was last on.
    auto screen = panelState_ == PanelState::collapsed ? targetScreen() : windowScreen();
    if (!screen) return;
    if (isSliding_) {
        // During a slide the flag stays as it is. Only the difference is noted, and the end of the
        // slide queues the fit that applies it.
        gutterUpdatePending_ = pg::needsScrollGutter(lastKnownIdealHeight_, fittingRoom(*screen)) != showsScrollGutter_;
        return;
    }
    gutterUpdatePending_ = false;
    // Only the docked frame is corrected here; a floating window gets its width in
    // sizeFloatingWindowToContent.
    if (updateScrollGutterFlag(*screen) && isDocked(panelState_)) {
        const Rect target = pg::dockedFrame(panelState_, screen->visibleFrame(), panelWidth());
        const Rect f = window_->frame();
        if (std::abs(target.width() - f.width()) > pg::kSizeTolerance ||
            std::abs(target.minX() - f.minX()) > pg::kSizeTolerance)
            setFrameQuietly(target);
    }
}

void V4PanelWindowController::sizeFloatingWindowToContent() {
    if (panelState_ != PanelState::floating || isSliding_) return;
    auto screen = windowScreen();
    if (!screen) return;
    // Until the content has reported a height, the hosting view's size hint serves.
    const double desired = lastKnownIdealHeight_ > 0 ? lastKnownIdealHeight_ : hostingView_->fittingHeight();
    const Rect f = window_->frame();
    const Rect visible = fittingRoom(*screen);
    const double h = std::min(desired, visible.height());
    const auto storedOrigin = storedOriginToFit_;
    // The copy above serves this pass. The member is cleared only once a reported height exists,
    // so a fit made with the provisional height leaves the stored corner for the next one.
    if (lastKnownIdealHeight_ > 0) storedOriginToFit_.reset();
    const Rect target = storedOrigin ? pg::clampFrame({storedOrigin->x, storedOrigin->y, panelWidth(), h}, visible)
                                     : pg::floatingFrameForContent(f, desired, panelWidth(), visible);
    // Differences within the tolerance are left alone. Resizing changes the hosting view's frame,
    // which queues another fit, so rounding could otherwise keep the two going. A stored corner is
    // applied even when the size already fits.
    if (std::abs(f.height() - h) > pg::kSizeTolerance || std::abs(f.width() - panelWidth()) > pg::kSizeTolerance ||
        (storedOrigin && target.origin != f.origin))
        setFrameQuietly(target);
}

// ---- screens and persistence ------------------------------------------------------------------

std::shared_ptr<Screen> V4PanelWindowController::windowScreen() const {
    if (auto s = window_->screen()) return s;
    return targetScreen();
}

std::shared_ptr<Screen> V4PanelWindowController::targetScreen() const {
    const auto screens = Screen::screens();
    if (screens.empty()) return nullptr;
    // The preferred display is taken only if it is connected and a notch can be placed on it at
    // the current side and alignment; otherwise the first screen serves. The preference is kept,
    // so the panel can return when the display does.
    if (!preferredDisplayID_) return screens.front();
    for (const auto& s : screens)
        if (s->displayNumber() == preferredDisplayID_) {
            if (pg::notchGeometry(s->visibleFrame(), s->frame(), dockSideOrRight(lastDockSide_), dockAlignment_))
                return s;
            break;
        }
    return screens.front();
}

void V4PanelWindowController::rememberScreen(const Screen& screen) {
    // With a single screen there is no choice to record, and the display remembered earlier
    // survives while it is unplugged.
    if (Screen::screens().size() < 2) return;
    const auto id = screen.displayNumber();
    if (!id || id == preferredDisplayID_) return;
    preferredDisplayID_ = id;
    defaults_.setString(panel_defaults::kScreenID, std::to_string(*id));
}

void V4PanelWindowController::savePanelState() {
    // Stays empty outside the floating state, so that a docked frame or the bar is not passed on
    // as the floating position.
    std::optional<Point> origin;
    // The window's place once it is there: coming back from the bar, not the bar's own.
    if (panelState_ == PanelState::floating)
        origin = isSliding_ && frameAnimationTarget_ ? frameAnimationTarget_->origin : window_->frame().origin;
    panel_defaults::save(defaults_, panelState_, lastDockSide_, dockAlignment_, origin);
}

void V4PanelWindowController::restorePanelState() {
    const auto r = panel_defaults::restore(defaults_);
    dockAlignment_ = r.alignment;
    lastDockSide_ = r.lastDockSide;
    panelState_ = r.state;
    preferredDisplayID_ = r.preferredDisplayID;
    settings_.setV4PanelMinimized(false);
}

// ---- docking by drag --------------------------------------------------------------------------

bool V4PanelWindowController::windowShouldClose(Window&) {
    // Closing docks the panel at its last side, and the false returned refuses the close itself.
    setPanelState(dockSideOrRight(lastDockSide_));
    return false;
}

void V4PanelWindowController::windowDidMove(Window&) {
    panelLog().debug("windowDidMove state=" + std::to_string(rawValue(panelState_)) +
                     " buttons=" + std::to_string(UIEvent::pressedMouseButtons()) +
                     " sliding=" + (isSliding_ ? "ja" : "nein") + " frame=" + toString(window_->frame()));
    // Moves made by the controller are marked as sliding and end here; the rest comes from the
    // user or the window manager.
    if (isSliding_ || panelState_ == PanelState::collapsed) return;
    auto screen = window_->screen();
    if (!screen) return;
    const Rect f = window_->frame();
    const Rect v = screen->visibleFrame();
    switch (panelState_) {
    case PanelState::floating: {
        // f was read before this, so the docking test below judges the place the window was moved
        // to, not the clamped one.
        clampPanelIntoScreen();
        const bool dragged = (UIEvent::pressedMouseButtons() & MouseButtonMask::left) != 0;
        const auto outcome = pg::floatingDrag(f, v, dockIndicatorArmed_);
        dockIndicatorArmed_ = outcome.armed;
        // Only the user's drag offers to dock: a panel near an edge that moves as it grows or
        // shrinks would otherwise dock at the next release of the button anywhere in the program.
        if (dragged && outcome.indicatorSide) showDockIndicator(*outcome.indicatorSide, *screen);
        else removeDockIndicator();
        if (dragged) {
            // Once moved by hand, the panel must not be pulled back to the corner restored at
            // start-up.
            storedOriginToFit_.reset();
            rememberScreen(*screen);
            savePanelState();
        }
        break;
    }
    case PanelState::dockedLeft:
    case PanelState::dockedRight:
        // Three outcomes in order: a snap frame puts the panel back at its edge; without one, a
        // held button sets it loose, and layoutFloating then centres it on the pointer; without a
        // button it returns to the edge.
        if (auto snap = pg::dockedDragSnap(panelState_, f, v, panelWidth()))
            setFrameQuietly(*snap);
        else if (UIEvent::pressedMouseButtons() & MouseButtonMask::left)
            setPanelState(PanelState::floating);
        else
            // Moved by the window manager (a monitor unplugged, its windows gathered on another):
            // only the hand pulls the panel off its edge.
            setFrameQuietly(pg::dockedFrame(panelState_, v, panelWidth()));
        break;
    case PanelState::minimized: clampPanelIntoScreen(); break;
    case PanelState::collapsed: break;
    }
}

// The indicator goes with the drag, however it ended; a release over it has docked the panel
// already (its monitor heard the release first).
void V4PanelWindowController::windowDidEndDrag(Window&) { removeDockIndicator(); }

void V4PanelWindowController::showDockIndicator(PanelState side, const Screen& screen) {
    // Called on each move of the drag, so an indicator already showing for this side is kept
    // instead of being rebuilt.
    if (dockIndicatorWindow_ && dockIndicatorSide_ == side) return;
    removeDockIndicator();
    auto indicator = std::make_shared<Panel>(pg::indicatorFrame(side, screen.visibleFrame()),
                                             WindowStyle::nonactivatingPanel);
    indicator->setOpaque(false);
    indicator->setBackgroundColor(Color::clear());
    indicator->setLevel(floatingPanelLevel());
    indicator->setHasShadow(false);
    // The strip appears under a running drag and must not take the pointer's events.
    indicator->setIgnoresMouseEvents(true);
    indicator->setCollectionBehavior(CollectionBehavior::canJoinAllSpaces);
    indicator->setFloatingPanel(true);
    indicator->setHidesOnDeactivate(false);
    auto strip = std::make_shared<View>(Rect{{}, indicator->frame().size});
    // The legacy interface's accent blue at 60 %.
    strip->setBackgroundColor(Color::calibratedRGB(65.0 / 255, 165.0 / 255, 250.0 / 255, 0.6));
    indicator->setContentView(strip);
    indicator->orderFront();
    dockIndicatorWindow_ = indicator;
    dockIndicatorSide_ = side;
    std::weak_ptr<bool> alive = alive_;
    indicatorMouseUpMonitors_.push_back(
        LocalEventMonitor::add(eventMaskFor(UIEventType::leftMouseUp), [this, alive](UIEvent& e) {
            if (alive.expired() || !dockIndicatorSide_) return std::optional<UIEvent>(e);
            // Copied, because dockIndicatorSide_ is cleared below before the queued block runs.
            const PanelState target = *dockIndicatorSide_;
            // The monitor removes itself here; run the state change after this dispatch.
            MainQueue::async([this, alive, target] {
                if (alive.expired()) return;
                removeDockIndicator();
                setPanelState(target);
            });
            // Cleared at once, so that a second release before the block has run does not queue
            // the change again.
            dockIndicatorSide_.reset();
            return std::optional<UIEvent>(e);
        }));
}

void V4PanelWindowController::removeDockIndicator() {
    if (dockIndicatorWindow_) dockIndicatorWindow_->orderOut();
    dockIndicatorWindow_.reset();
    dockIndicatorSide_.reset();
    // The tokens go together with the window: a monitor left behind would still hear releases
    // after the drag.
    for (int token : indicatorMouseUpMonitors_) LocalEventMonitor::remove(token);
    indicatorMouseUpMonitors_.clear();
}

void V4PanelWindowController::clampPanelIntoScreen() {
    const Rect f = window_->frame();
    std::vector<std::shared_ptr<Screen>> touching;
    for (const auto& s : Screen::screens())
        if (s->visibleFrame().intersects(f)) touching.push_back(s);
    // A panel lying across two screens is left alone, so that it can be dragged from one to the
    // other. One that touches no screen falls back to the window's screen, then to the target
    // screen.
    if (touching.size() >= 2) return;
    auto screen = touching.empty() ? window_->screen() : touching.front();
    if (!screen) screen = targetScreen();
    if (!screen) return;
    const Rect target = pg::clampFrame(f, screen->visibleFrame());
    if (target == f) return;
    // Moving the window while the button is held would work against the hand, so the clamping
    // waits for the release.
    if (UIEvent::pressedMouseButtons() & MouseButtonMask::left) {
        installDragClampMonitors();
        return;
    }
    window_->setFrame(target, true, false);
}

void V4PanelWindowController::installDragClampMonitors() {
    // The moves of one drag come here repeatedly; one monitor is enough for all of them.
    if (!dragClampMonitors_.empty()) return;
    std::weak_ptr<bool> alive = alive_;
    dragClampMonitors_.push_back(
        LocalEventMonitor::add(eventMaskFor(UIEventType::leftMouseUp), [this, alive](UIEvent& e) {
            if (alive.expired()) return std::optional<UIEvent>(e);
            // Queued so that the monitor is removed after its own dispatch, not during it. The
            // position is saved after the clamping, so the corner stored is the corrected one.
            MainQueue::async([this, alive] {
                if (alive.expired()) return;
                removeDragClampMonitors();
                clampPanelIntoScreen();
                if (panelState_ == PanelState::floating) savePanelState();
            });
            return std::optional<UIEvent>(e);
        }));
}

void V4PanelWindowController::removeDragClampMonitors() {
    for (int token : dragClampMonitors_) LocalEventMonitor::remove(token);
    dragClampMonitors_.clear();
}

// ---- notch ------------------------------------------------------------------------------------

void V4PanelWindowController::dropNotch() {
    if (notchWindow_) notchWindow_->orderOut();
    notchWindow_.reset();
    notchView_.reset();
}

// Tries the panel's own screen first, then the first screen, and finally a fallback built from the
// first screen's full frame. A notch already at the right place is kept, and one that cannot be
// placed is dropped.
void V4PanelWindowController::showNotch() {
    auto panelScreen = targetScreen();
    if (!panelScreen) {
        dropNotch();
        panelLog().error("showNotch ohne Schirm, uebersprungen");
        return;
    }
    const PanelState side = dockSideOrRight(lastDockSide_);
    const auto screens = Screen::screens();
    auto barOnSomeScreen = [&](const pg::NotchGeometry& g) {
        return std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return s->visibleFrame().intersects(g.bar); });
    };
    auto attempt = [&](const Screen& s) {
        pg::NotchRejection why{};
        pg::NotchGeometry rejected{};
        auto g = pg::notchGeometry(s.visibleFrame(), s.frame(), side, dockAlignment_, &why, &rejected);
        if (!g && why == pg::NotchRejection::unusableWindow)
            panelLog().error("Notch-Geometrie unbrauchbar bar=" + toString(rejected.bar) + " frame=" +
                             toString(s.frame()) + " window=" + toString(rejected.window));
        return g;
    };
    std::shared_ptr<Screen> notchScreen = panelScreen;
    auto geometry = attempt(*panelScreen);
    // Geometry alone is not enough: a bar that meets no screen's visible frame could not be
    // reached, and the panel could not be opened from it.
    if (!geometry || !barOnSomeScreen(*geometry)) {
        geometry.reset();
        if (!screens.empty()) {
            if (auto g = attempt(*screens.front())) {
                panelLog().error("Notch lag auf keinem Screen, Fallback auf Hauptschirm " + toString(g->window));
                geometry = g;
                notchScreen = screens.front();
            }
        }
        if (!geometry && !screens.empty()) {
            geometry = pg::fallbackNotchGeometry(screens.front()->frame());
            notchScreen = screens.front();
        }
        if (!geometry) {
            dropNotch();
            panelLog().error("Notch nicht platzierbar, kein brauchbarer Schirm");
            return;
        }
    }
    // Reached when a fallback has chosen another screen than the panel's. It is logged and the
    // notch is still shown.
    if (notchScreen->displayNumber() != panelScreen->displayNumber())
        panelLog().fault("INVARIANTE VERLETZT: Notch auf anderem Schirm als das Panel, soll=" +
                         displayText(panelScreen->displayNumber()) + " ist=" + displayText(notchScreen->displayNumber()));
    char scale[16];
    std::snprintf(scale, sizeof scale, "%.1f", notchScreen->backingScaleFactor());
    panelLog().notice("showNotch side=" + std::to_string(rawValue(side)) + " align=" +
                      std::to_string(rawValue(dockAlignment_)) + " wish=" +
                      (preferredDisplayID_ ? std::to_string(*preferredDisplayID_) : std::string("unset")) +
                      " screen=" + displayText(notchScreen->displayNumber()) + " scale=" + scale +
                      " visible=" + toString(notchScreen->visibleFrame()) + " frame=" + toString(notchScreen->frame()) +
                      " bar=" + toString(geometry->bar) + " notch=" + toString(geometry->window));

    // A change of the screens comes in several notifications (a monitor added is a screen gone and
    // two new ones): a notch already showing where it belongs stays. Made anew, the one shown at
    // the previous notification would be mapped and withdrawn again at once.
    if (notchWindow_ && notchView_ && notchWindow_->isVisible() && notchWindow_->frame() == geometry->window &&
        notchView_->barRect() == geometry->bar.offsetBy(-geometry->window.minX(), -geometry->window.minY()))
        return;
    // Only a notch that is missing, hidden or in the wrong place gets this far, and the old one
    // goes before its successor is built.
    dropNotch();

    auto notch = std::make_shared<Panel>(geometry->window, WindowStyle::nonactivatingPanel);
    notch->setOpaque(false);
    notch->setBackgroundColor(Color::clear());
    notch->setHasShadow(false);
    notch->setCollectionBehavior(CollectionBehavior::canJoinAllSpaces);
    notch->setFloatingPanel(true);
    notch->setHidesOnDeactivate(false);
    notch->setLevel(floatingPanelLevel());
    // The whole window is the handle's trigger area, though it draws only the bar: its see-through
    // rest takes the pointer too.
    notch->setIgnoresMouseEvents(true);
    notch->setMouseAreas({Rect{0, 0, geometry->window.width(), geometry->window.height()}});
    auto view = std::make_shared<V4NotchView>(Rect{0, 0, geometry->window.width(), geometry->window.height()}, settings_);
    view->barSize = {pg::kNotchBarWidth, pg::kNotchBarHeight};
    // From screen to window coordinates: a bar at x 1910 in a window that starts at 1900 lies at x
    // 10 in the view.
    view->setBarRect(geometry->bar.offsetBy(-geometry->window.minX(), -geometry->window.minY()));
    // Read when the notch is built, so a notch kept by the early return above keeps its earlier
    // delay.
    view->expandDelay = settings_.v4HoverExpandDelay();
    std::weak_ptr<bool> alive = alive_;
    view->onExpand = [this, alive] {
        if (alive.expired()) return;
        // Leaving the collapsed state drops this very view: finish its event first.
        MainQueue::async([this, alive] {
            if (!alive.expired() && panelState_ == PanelState::collapsed) setPanelState(dockSideOrRight(lastDockSide_));
        });
    };
    notch->setContentView(view);
    notch->orderFront();
    const Rect actual = notch->frame();
    // The window may have been given another frame than the one asked for. Measuring from the
    // actual frame keeps the bar at its intended place on the screen.
    view->setBarRect(geometry->bar.offsetBy(-actual.minX(), -actual.minY()));
    // Collected as distinct frames, so mirrored screens with the same frame count once and only a
    // notch across different screens is reported.
    std::set<std::string> frames;
    for (const auto& s : screens)
        if (s->frame().intersects(actual)) frames.insert(toString(s->frame()));
    if (!(actual == geometry->window) || frames.size() > 1)
        panelLog().error("Notch-Frame abweichend: soll=" + toString(geometry->window) + " ist=" + toString(actual) +
                         " screens=" + std::to_string(frames.size()));
    notchWindow_ = notch;
    notchView_ = view;
}

}  // namespace nw
