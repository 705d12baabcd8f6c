/*
 * Brings the overlay to life and carries the settings into it. Loading the view wires its
 * callbacks and creates the event tap; with the tap in place, or guidance for the user pending,
 * the controller then registers itself and has the coordinator apply the settings and restore the
 * guides. A failed tap either ends the process or leads through an alert to the system settings
 * and then to termination. The bridge functions at the end work on the same view, guide tools and
 * gate flags, so a guide choice made during a stroke can be held back and taken up later.
 * Callbacks that may outlive the controller hold it weakly; the tap's callback holds a bare
 * pointer and is let go in the destructor.
 */
#include "app/OverlayViewController.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayGuidesView.h"
#include "overlay/OverlayView.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "presets/PersistencyManager.h"
#include "platform/ui/OpenFailureAlert.h"
#include "platform/ui/Window.h"
#include "settings/ScreenHelpers.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::Color;
using platform::Event;
using platform::Point;
using platform::Rect;

namespace {

// The stand-alone behaviour behind SystemActions. The constructor installs these, and
// systemActions() lets a caller replace them one by one.
OverlayViewController::SystemActions defaultSystemActions() {
    OverlayViewController::SystemActions actions;
    actions.exitProcess = [](int status) { std::exit(status); };
    // exit, not quit: Qt's quit first asks every window to close, and the windows of this program
    // answer a close their own way (the panel docks, the overlay goes): the program ran on.
    actions.terminateApplication = [] {
        // QCoreApplication::exit does nothing without an application object, so the process is
        // then ended directly.
        if (QCoreApplication::instance())
            QCoreApplication::exit(0);
        else
            std::exit(0);
    };
    actions.openURL = [](const std::string& url) {
        return platform::Workspace::shared().openURL(url, platform::showOpenFailure);
    };
    // This platform has no alert panel of its own: the guidance goes to the log and counts as read.
    actions.presentAlert = [](const AccessibilityAlert& alert, platform::Window*, std::function<void()> dismissed) {
        // A line of the log for each line of the text: the log writes a line break as "\n".
        std::istringstream text(alert.messageText + "\n" + alert.informativeText);
        // The alert text separates its paragraphs with blank lines; they are dropped here so that
        // the log gets no empty entries.
        for (std::string line; std::getline(text, line);)
            if (!line.empty()) platform::Log::error(line);
        // Runs before presentAlert returns, so with these defaults the alert's follow-up starts at
        // once, without waiting for the user.
        if (dismissed) dismissed();
    };
    return actions;
}

}  // namespace

// stroke_ is built from the coordinator's algorithm state through coordinator_. Members are
// initialised in the order the class declares them, so coordinator_ has to stay declared before
// stroke_.
OverlayViewController::OverlayViewController(AppCoordinator* coordinator, platform::EventSystem* events)
    : appDelegate(ApplicationHost::shared()),
      coordinator_(coordinator ? coordinator : &AppCoordinator::shared()),
      events_(events ? events : &platform::EventSystem::shared()),
      actions_(defaultSystemActions()),
      stroke_(coordinator_->algorithmState) {
    // Both lookups may come back empty; loadView and the bridge functions therefore check for a
    // missing screen.
    activeScreen = platform::Screen::mainScreen();
    if (!activeScreen) activeScreen = primaryScreen();
}

// The tap's callback captures a bare this, so the controller gives up its hold on the tap first,
// while the members the callback uses still exist.
OverlayViewController::~OverlayViewController() { eventTap.reset(); }

GateFlags& OverlayViewController::gateFlags() const { return coordinator_->algorithmState.gateFlags; }

std::shared_ptr<platform::View> OverlayViewController::loadView() {
    // Only the size of the screen is used, as view coordinates start at (0, 0): a 1920 x 1080
    // screen placed at (1920, 0) gives the view {0, 0, 1920, 1080}. Without a screen a 100 x 100
    // view stands in.
    const auto screen = activeScreen ? activeScreen->frame() : Rect{0, 0, 100, 100};
    return std::make_shared<OverlayView>(Rect{{0, 0}, screen.size});
}

// The cast is unchecked and relies on loadView making an OverlayView; a different view class there
// has to change this too.
OverlayView& OverlayViewController::overlayView() { return static_cast<OverlayView&>(*view()); }

// ---- view lifecycle ---------------------------------------------------------------------------

void OverlayViewController::viewDidLoad() {
    // weak_from_this and shared_from_this below need a shared_ptr that already owns the
    // controller, so the view must not be loaded from the constructor.
    ViewController::viewDidLoad();
    // The perspective tools read the Shift keys from the input system this overlay listens to.
    if (auto* tools = GuideTools::of(overlayView())) tools->keyState = events_;
    // The controller owns the view and the view keeps these callbacks. A strong pointer in them
    // would close a cycle and neither would be freed.
    overlayView().mouseOnHandles = [weak = weak_from_this()](const HandleMouseEvent& mouse) {
        if (auto controller = weak.lock()) controller->mouseOnHandles(mouse);
    };
    overlayView().applicationHoldsPress = [weak = weak_from_this()] {
        const auto controller = weak.lock();
        // With the controller gone the answer is false: no application press is reported as open.
        return controller && controller->strokeState().applicationPressOpen();
    };
    overlayView().willStartInjection = [weak = weak_from_this()] {
        if (auto controller = weak.lock()) controller->yieldStrokeToInjection();
    };
    overlayView().willDisplay = [weak = weak_from_this()] {
        if (auto controller = weak.lock()) controller->presentSmoothingVisual();
    };
    // createEventTap returns false in two cases. With the guidance pending, loading goes on so
    // that there is a registered, configured overlay to show it from; otherwise the exit was
    // requested and nothing more is set up.
    if (!createEventTap() && !needsAccessibilityPrompt) return;  // the process is ending

    auto self = shared_from_this();
    if (appDelegate) appDelegate->overlayViewController = self;
    auto& c = coordinator();
    // The coordinator gets the controller before it is asked below to apply settings, restore
    // guides and choose the display.
    c.overlayViewController = self;

    // "Reset Tools to Defaults" clears the guide state this overlay holds.
    PersistencyManager::Hooks resetHooks;
    // The persistency manager is a shared object and may keep the hook longer than this controller
    // lives, hence the weak pointer and the early return.
    resetHooks.resetOverlayGuides = [weak = weak_from_this()] {
        auto controller = weak.lock();
        if (!controller) return;
        auto& view = controller->overlayView();
        if (auto* tools = GuideTools::of(view)) tools->resetToolState(view);
    };
    PersistencyManager::shared().setHooks(std::move(resetHooks));

    c.applySettings();
    c.restoreRulers();
    c.restorePerspective();
    c.updateActiveDisplay();

    // The tap flag follows the power switch here, after the settings have been applied and the
    // guides restored.
    gateFlags().setTapEnabled(c.settings.powerEnabled());
    updateAppSuspension(nullptr);
}

// The pending prompt can also be shown by the block that scheduleAccessibilityPrompt queued.
// Whichever comes first clears the flag, so the alert appears once.
void OverlayViewController::viewDidAppear() {
    configureOverlayWindow();
    if (needsAccessibilityPrompt) {
        needsAccessibilityPrompt = false;
        openAccessibilitySettings(false);
        showAccessibilityAlert();
    }
}

// The overlay window and the guides' window both pass through here, which keeps their level,
// transparency and click-through alike.
void OverlayViewController::prepareOverlayWindow(platform::Window& window) {
    window.setLevel(platform::windowLevelForKey(platform::WindowLevelKey::overlay) - 2);
    window.setBackgroundColor(Color::clear());
    window.setIgnoresMouseEvents(true);
    window.setOpaque(false);
    window.setStyleMask(platform::WindowStyle::borderless);
    window.setOverlayPlacement(true);
}

// May run more than once: the guides' window is built the first time only, while the screen, the
// window order and the stored preferences are applied again at each call. Without a window the
// preferences still reach the view.
void OverlayViewController::configureOverlayWindow() {
    auto& view = overlayView();
    if (auto* window = view.window()) {
        prepareOverlayWindow(*window);
        window->setCollectionBehavior(platform::CollectionBehavior::stationary);
        if (!guidesWindow_) {
            // The guides' own window: its large shape (a dense grid, hundreds of rays) is given to
            // the window system when the settings change, not at each refresh of the pen's drawing.
            guidesWindow_ = std::make_shared<OverlayGuidesWindow>(window->frame(), platform::WindowStyle::borderless);
            prepareOverlayWindow(*guidesWindow_);
            guidesWindow_->setExactShape(true);
            guidesWindow_->setHasShadow(false);
            guidesWindow_->setCollectionBehavior(platform::CollectionBehavior::canJoinAllSpaces);
            auto guides = std::make_shared<OverlayGuidesView>(
                std::static_pointer_cast<OverlayView>(view.shared_from_this()), Rect{{0, 0}, window->frame().size});
            // The guides' view becomes the window's content before the overlay view learns of it,
            // and both happen before the windows are ordered to the front.
            guidesWindow_->setContentView(guides);
            view.attachGuidesView(guides);
        }
    }
    view.setActiveScreen(activeScreen);
    if (auto* window = view.window()) {
        view.orderWindowsFront();
        window->makeKeyWindow();
        window->setHasShadow(false);
        window->setCollectionBehavior(platform::CollectionBehavior::canJoinAllSpaces);
    }

    const auto& defaults = coordinator().settings.defaults();
    // This colour stays when none is stored or when the stored data cannot be unarchived.
    Color indicator = Color::calibratedRGB(65.0 / 255.0, 165.0 / 255.0, 250.0 / 255.0, 1.0);
    if (const auto data = defaults.dataForKey(kIndicatorColorKey)) {
        if (const auto stored = unarchiveSetting<platform::ArchivedColor>(*data)) {
            // A stored colour always takes the stored opacity; without one it keeps its own.
            const double alpha = defaults.contains(kIndicatorAlphaKey) ? defaults.doubleForKey(kIndicatorAlphaKey)
                                                                       : stored->alpha;
            indicator = Color::calibratedRGB(stored->red, stored->green, stored->blue, alpha);
        }
    }
    view.indicatorColor = indicator;
    view.updateIndicatorFillColor();
    // Read straight from the defaults here; pushSettings later writes the same flag from the
    // settings store.
    ignoreOnEraser = defaults.boolForKey(kDeactivateOnEraserKey);
    view.overlayViewController = weak_from_this();
}

// Creates the tap and, only when that works, the two global monitors. On failure the stored
// first-run flag decides: the first failing launch records the flag and exits with status 1, the
// next one finds it and guides the user instead.
bool OverlayViewController::createEventTap() {
    auto tap = events_->createTap(
        platform::TapLocation::HID, platform::TapPlacement::HeadInsert, platform::TapOptions::Default, kTapEventMask,
        [this](platform::EventTapProxy proxy, platform::EventType type, Event& event) {
            return eventTapCallback(proxy, type, event);
        });
    if (!tap) {
        eventTap.reset();
        std::puts("Could not create event tap");
        std::fflush(stdout);
        auto& defaults = coordinator().settings.defaults();
        // A flag stored as false counts like a missing one: both take the exit path below.
        if (defaults.contains(kFirstRunKey) && defaults.boolForKey(kFirstRunKey)) {
            // Both flags are set before the prompt is queued, because the queued block does
            // nothing unless the prompt is still wanted.
            needsAccessibilityPrompt = true;
            hasAttemptedToOpenAccessibilityPrefs = false;
            scheduleAccessibilityPrompt();
            return false;
        }
        defaults.setBool(kFirstRunKey, true);
        // The flag is written out before the process ends; if it were lost, each launch would look
        // like the first and the guidance would not appear.
        defaults.synchronize();
        actions_.exitProcess(1);
        // Reached only when a replaced exitProcess returns; viewDidLoad then stops at this result.
        return false;
    }
    std::weak_ptr<OverlayViewController> weak = weak_from_this();
    events_->addGlobalMonitor(kGlobalMonitorMask, [weak](const Event& event) {
        if (auto self = weak.lock()) self->handleGlobalEvent(event);
    });
    // kGlobalMonitorMask covers moves, drags and keys but no presses, so presses need a monitor of
    // their own.
    events_->addGlobalMonitor(platform::eventMaskBit(platform::EventType::LeftMouseDown), [weak](const Event& event) {
        if (auto self = weak.lock()) self->handleObservedPress(event);
    });
    // The overlay posts replays and stamps through the tap: known from its creation on, a replay
    // asked for before the pen has sent anything plays too.
    overlayView().eventTap = tap->proxy();
    // The move comes last since it empties tap, whose proxy was needed just above.
    eventTap = std::move(tap);
    return true;
}

// ---- guidance when the tap cannot be created --------------------------------------------------

void OverlayViewController::scheduleAccessibilityPrompt() {
    std::weak_ptr<OverlayViewController> weak = weak_from_this();
    // Queued, not called directly, because this is reached while the view is still loading. By the
    // time the block runs viewDidAppear may have shown the prompt, so the flag is checked again.
    platform::MainQueue::async([weak] {
        auto self = weak.lock();
        if (!self || !self->needsAccessibilityPrompt) return;
        self->needsAccessibilityPrompt = false;
        self->openAccessibilitySettings(false);
        self->showAccessibilityAlert();
    });
}

// Unforced calls try once, and a failed try counts as well. finishAccessibilityPrompt passes true
// to open the page again after the alert.
void OverlayViewController::openAccessibilitySettings(bool force) {
    if (!force && hasAttemptedToOpenAccessibilityPrefs) return;
    hasAttemptedToOpenAccessibilityPrefs = true;
    // An empty openURL action is treated like a failed opening and ends in the log line.
    if (actions_.openURL && actions_.openURL(kAccessibilitySettingsURL)) return;
    platform::Log::error(
        "Failed to open Accessibility privacy settings: the desktop has no settings page for input access");
}

void OverlayViewController::showAccessibilityAlert() {
    AccessibilityAlert alert;
    alert.buttonTitle = "Got it!";
    alert.messageText = "Welcome to Nibwise!";
    alert.informativeText =
        "Please add Nibwise! to the list of apps that control your computer.\n\n"
        "System Preferences \u27E9 Security & Privacy \u27E9 Privacy \u27E9 Accessibility\n\n"
        "Nibwise! will now terminate.";
    alert.critical = true;
    // Ten retries of 0.1 s each: the window is looked for 11 times, with the count going from 10
    // to 0, and after a last wait the alert is shown without one, about 1.1 s after the first try.
    presentAccessibilityAlert(alert, 10);
}

void OverlayViewController::presentAccessibilityAlert(const AccessibilityAlert& alert, int retries) {
    // Asking view() would load the view, so isViewLoaded is checked first. The main window and
    // then the first of the program's windows serve as fallbacks.
    platform::Window* window = isViewLoaded() ? view()->window() : nullptr;
    if (!window) window = platform::Window::mainWindow();
    if (!window) {
        const auto all = platform::Window::windows();
        if (!all.empty()) window = all.front();
    }
    std::weak_ptr<OverlayViewController> weak = weak_from_this();
    auto finish = [weak] {
        if (auto self = weak.lock()) self->finishAccessibilityPrompt();
    };
    if (window) {
        actions_.presentAlert(alert, window, finish);
        return;
    }
    // The block keeps its own copy of the alert, since the referenced one may be gone when it
    // runs.
    platform::MainQueue::asyncAfter(0.1, [weak, alert, retries, finish] {
        auto self = weak.lock();
        if (!self) return;
        if (retries >= 1)
            self->presentAccessibilityAlert(alert, retries - 1);
        else
            self->actions_.presentAlert(alert, nullptr, finish);
    });
}

// Runs once the alert is acknowledged. The program keeps running for 0.4 s after asking for the
// settings page and then terminates.
void OverlayViewController::finishAccessibilityPrompt() {
    openAccessibilitySettings(true);
    std::weak_ptr<OverlayViewController> weak = weak_from_this();
    platform::MainQueue::asyncAfter(0.4, [weak] {
        if (auto self = weak.lock()) self->actions_.terminateApplication();
    });
}

// ---- preferences ------------------------------------------------------------------------------

void OverlayViewController::setIndicatorColor(const Color& color) {
    // Changes the shown colour only and stores nothing. The fill is derived from indicatorColor,
    // so the colour is set first and the redraw requested last.
    auto& view = overlayView();
    view.indicatorColor = color;
    view.updateIndicatorFillColor();
    view.requestRedraw();
}

// ---- stage parameters -------------------------------------------------------------------------

void OverlayViewController::setPositionPullAmount(double fraction) {
    positionPullAmount_ = fraction;
    auto& view = overlayView();
    // With radii from 10 to 110, a fraction of 0.25 gives 10 + 0.25 x 100 = 35. The fraction is
    // not clamped here, so a value outside 0 to 1 leads beyond the two radii.
    view._circleRadius = view.minCircleRadius + fraction * (view.maxCircleRadius - view.minCircleRadius);
}

BreakpointList OverlayViewController::linearMapBreakPoints() const {
    return linearMapBreakPoints_ ? *linearMapBreakPoints_ : unitDiagonal();
}

void OverlayViewController::setLinearMapBreakPoints(BreakpointList points) {
    linearMapBreakPoints_ = std::move(points);
    // points was moved from above, so the stored list is the one to read.
    const auto& list = *linearMapBreakPoints_;
    // A list that is too short or has an empty entry among its first two is still stored, but the
    // ends and the slope keep their earlier values. Points after the second play no part in them.
    if (list.size() < 2 || !list[0] || !list[1]) return;
    const Point a = list[0]->coordinate;
    const Point b = list[1]->coordinate;
    // For (0.8, 0.9) and (0.2, 0.1) this is false, so the second point becomes the left end and
    // the slope is 0.8 / 0.6, about 1.33.
    const bool firstIsLeft = a.x < b.x;
    setLinearMapLeftPoint(firstIsLeft ? a : b);
    setLinearMapRightPoint(firstIsLeft ? b : a);
    const Point left = linearMapLeftPoint(), right = linearMapRightPoint();
    // Two points above each other give an infinite slope (or none when they coincide); nothing
    // reads it to divide by it or draw with it.
    linearMapSlope = static_cast<float>((right.y - left.y) / (right.x - left.x));
}

BreakpointList OverlayViewController::bezierMapBreakPoints() const {
    return bezierMapBreakPoints_ ? *bezierMapBreakPoints_ : unitDiagonal();
}

HandleList OverlayViewController::bezierMapHandles() const {
    // The default handles are made anew at each call, so moving one has no effect on later calls
    // until the list is passed to setBezierMapHandles.
    if (bezierMapHandles_) return *bezierMapHandles_;
    return {std::make_shared<Handle>(Point(0.45, 0.45)), std::make_shared<Handle>(Point(0.55, 0.55))};
}

std::vector<double> OverlayViewController::graphMapValues() const {
    if (graphMapValues_) return *graphMapValues_;
    std::vector<double> values;
    // Multiplying a whole-number counter gives exactly 19 values; adding 0.05 repeatedly would
    // pile up rounding errors. The ends 0 and 1 are not among them.
    for (int k = 1; k <= 19; ++k) values.push_back(k * 0.05);
    return values;
}

// ---- guide tool dispatch ----------------------------------------------------------------------
// The tools check their own family's switch.

void OverlayViewController::rulerMouseDown(Event& event) { overlayView().guideTools().rulerMouseDown(overlayView(), event); }
// These calls go through the view's own tools interface and not through GuideTools::of, so tools
// that a test installed receive them as well.
void OverlayViewController::rulerMouseDragged(Event& event) {
    overlayView().guideTools().rulerMouseDragged(overlayView(), event);
}
void OverlayViewController::rulerMouseUp(Event& event) { overlayView().guideTools().rulerMouseUp(overlayView(), event); }
void OverlayViewController::rulerAnchorAtCursor(Point point) {
    overlayView().guideTools().rulerAnchorAtCursor(overlayView(), point);
}
void OverlayViewController::perspectiveMouseDown(Event& event) {
    overlayView().guideTools().perspectiveMouseDown(overlayView(), event);
}
void OverlayViewController::perspectiveMouseDragged(Event& event) {
    overlayView().guideTools().perspectiveMouseDragged(overlayView(), event);
}
void OverlayViewController::perspectiveMouseUp(Event& event) {
    overlayView().guideTools().perspectiveMouseUp(overlayView(), event);
}
bool OverlayViewController::guideToolsHoldStroke() const {
    // A stroke that was cut off no longer reaches the tools, so it does not hold up a new choice.
    if (!stroke_.active() || stroke_.isCutOff()) return false;
    const StrokeOwner owner = stroke_.owner();
    return owner == StrokeOwner::ruler || owner == StrokeOwner::perspective || owner == StrokeOwner::guides;
}

// Second half of the hold begun in pushSettings; while the stroke still holds the tools, the flag
// stays for a later call. The settings are read only now, so switching from Instant to Bendy to
// Circular during one stroke takes up Circular alone.
void OverlayViewController::takeUpHeldGuideToolChoice() {
    if (!guideToolChoiceHeld_ || guideToolsHoldStroke()) return;
    guideToolChoiceHeld_ = false;
    auto& view = overlayView();
    if (auto* tools = GuideTools::of(view)) overlay_bridge::pushGuideToolChoice(*tools, coordinator().settings);
    // The held tools' hovers drew them on through the stroke: what shows is what the settings chose
    // (nothing of a ruler switched off meanwhile).
    view.displayState = overlay_bridge::displayStateFor(coordinator().settings);
    view.requestRedraw();  // the handles that take the mouse are the new tools'
}

void OverlayViewController::perspectiveHover(Point point) {
    overlayView().guideTools().perspectiveHover(overlayView(), point);
}

// ---- what the application core reads and writes -----------------------------------------------

namespace overlay_bridge {

bool eventTapEnabled(OverlayViewController& controller) { return controller.gateFlags().tapEnabled(); }

OverlayView& overlayView(OverlayViewController& controller) { return controller.overlayView(); }

GuideTools* guideTools(OverlayViewController& controller) { return GuideTools::of(controller.overlayView()); }

void setEventTapEnabled(OverlayViewController& controller, bool enabled) { controller.gateFlags().setTapEnabled(enabled); }

void setPreviousLocation(OverlayViewController& controller, Point location) { controller.previousLocation = location; }

namespace {

OverlayViewDisplayState rulerState(RulersToolType type) {
    switch (type) {
    case RulersToolType::Instant: return OverlayViewDisplayState::InstantRulers;
    case RulersToolType::OnePoint: return OverlayViewDisplayState::OneLockedRulers;
    case RulersToolType::TwoPoint: return OverlayViewDisplayState::TwoLockedRulers;
    case RulersToolType::Bendy: return OverlayViewDisplayState::BendyRulers;
    case RulersToolType::Circular: return OverlayViewDisplayState::CircularRulers;
    case RulersToolType::Form: return OverlayViewDisplayState::FormRulers;
    }
    // Reached for a value outside the cases above. A new ruler type without a case here would show
    // nothing.
    return OverlayViewDisplayState::None;
}

}  // namespace

OverlayViewDisplayState displayStateFor(const SettingsStore& settings) {
    auto state = OverlayViewDisplayState::None;
    if (settings.powerEnabled()) {
        if (settings.rulersEnabled()) state = rulerState(settings.rulersToolType());
        // Assigned after the rulers so that it replaces their state. With a ruler and
        // PreciseAngles both on the result is None, so the ruler is not shown either.
        if (settings.perspectiveEnabled()) state = perspectiveDisplayState(settings.perspectiveToolType());
    }
    return state;
}

OverlayViewDisplayState perspectiveDisplayState(PerspectiveToolType type) {
    switch (type) {
    case PerspectiveToolType::PreciseAngles: return OverlayViewDisplayState::None;
    case PerspectiveToolType::OnePoint: return OverlayViewDisplayState::OneLockedPerspective;
    case PerspectiveToolType::TwoPoint: return OverlayViewDisplayState::TwoLockedPerspective;
    case PerspectiveToolType::ThreePoint: return OverlayViewDisplayState::ThreeLockedPerspective;
    case PerspectiveToolType::FourPoint: return OverlayViewDisplayState::FourLockedPerspective;
    }
    return OverlayViewDisplayState::None;
}

// Copies the plain switches without looking at the power; the power acts through displayStateFor
// and the tap flag.
void pushGuideToolChoice(GuideTools& tools, const SettingsStore& settings) {
    tools.currentRulersEnabled = settings.rulersEnabled();
    tools.currentRulersToolType = settings.rulersToolType();
    tools.currentPerspectiveEnabled = settings.perspectiveEnabled();
    tools.currentPerspectiveToolType = settings.perspectiveToolType();
}

// Copies the whole settings state each time. Optional values the settings do not have leave what
// the controller or the tools already hold.
void pushSettings(OverlayViewController& controller, const SettingsStore& settings) {
    auto& view = controller.overlayView();
    if (auto* tools = GuideTools::of(view)) {
        // Only the choice of tool waits for the end of a held stroke; the angles, magnets and
        // display state below change at once.
        if (controller.guideToolsHoldStroke()) controller.holdGuideToolChoice();
        else pushGuideToolChoice(*tools, settings);
        if (const auto& angles = settings.perspectivePreciseAnglesData()) tools->preciseAngles.angles = *angles;
        // With the perspective or the power off, the tools keep their last bent-rays value.
        if (settings.powerEnabled() && settings.perspectiveEnabled())
            tools->vanishingPoints.fourPointBentRaysEnabled = settings.perspectiveFourPointBentRays();
    }
    view.rulerMagnetValue = settings.rulersMagnetSlider();
    view.perspectiveMagnetValue = settings.perspectiveMagnetSlider();
    // "Deactivate on Eraser" as the preferences saved it: the tap's eraser gate follows at once.
    controller.ignoreOnEraser = settings.deactivateOnEraser();

    // Set even while a tool choice is held; takeUpHeldGuideToolChoice sets it again, since the old
    // tools may have changed it meanwhile.
    view.displayState = displayStateFor(settings);

    // Stage parameters, in the order the older popover interface has always seen them.
    controller.positionPullEnabled = settings.positionPullEnabled();
    controller.positionStringEnabled = settings.positionStringEnabled();
    controller.setPositionAverageEnabled(settings.positionAverageEnabled());
    controller.pressureBufferEnabled = settings.pressureBufferEnabled();
    controller.pressureAverageEnabled = settings.pressureAverageEnabled();
    controller.rotationSmoothingEnabled = settings.rotationSmoothEnabled();
    controller.tiltSmoothingEnabled = settings.tiltSmoothEnabled();
    controller.setPositionPullAmount(settings.positionPullSlider());
    controller.setPositionAverageAmount(static_cast<float>(settings.positionAverageSlider()));
    // The slider value times 20, cut to a whole number and at least 1: 0.5 gives 10, while 0.04
    // gives 0.8, cut to 0 and raised to 1.
    controller.pressureBufferSize =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(settings.pressureBufferSlider() * 20));
    controller.pressureAverageAmount = static_cast<float>(settings.pressureAverageSlider());
    controller.rotationSmoothingAmount = static_cast<float>(settings.rotationSmoothSlider());
    controller.tiltSmoothingAmount = static_cast<float>(settings.tiltSmoothSlider());
    // The same setting as positionStringEnabled above; the view has its own copy, so the two have
    // to be changed together.
    view.physicsIsEnabled = settings.positionStringEnabled();
    controller.pressureMapEnabled = settings.pressureMapEnabled();
    controller.setPressureMapType(settings.pressureMapType());
    // Goes through the deriving setter, so the left and right ends and the slope are renewed along
    // with the points.
    if (const auto& points = settings.linearMapBreakPoints()) controller.setLinearMapBreakPoints(*points);
    if (const auto& points = settings.bezierMapBreakPoints()) controller.setBezierMapBreakPoints(*points);
    if (const auto& handles = settings.bezierMapHandles()) controller.setBezierMapHandles(*handles);
    if (const auto& values = settings.graphMapValues()) controller.setGraphMapValues(*values);
}

void redraw(OverlayViewController& controller) { controller.overlayView().requestRedraw(); }

Rect activeScreenRectInView(OverlayViewController& controller) {
    auto& view = controller.overlayView();
    const auto& screen = view.activeScreen();
    // Without an active screen the view's whole bounds are the answer.
    return screen ? Rect{{0, 0}, screen->frame().size} : view.bounds();
}

// Adds the active screen's origin: with its frame at (1920, 200), the view point (10, 20) becomes
// (1930, 220). Without a screen the point comes back unchanged.
Point viewToScreen(OverlayViewController& controller, Point point) {
    const auto& screen = controller.overlayView().activeScreen();
    const Rect frame = screen ? screen->frame() : Rect::zero();
    return {point.x + frame.minX(), point.y + frame.minY()};
}

void setPrimaryScreen(OverlayViewController& controller, std::shared_ptr<platform::Screen> screen) {
    controller.overlayView().setPrimaryScreen(std::move(screen));
}

void setActiveScreen(OverlayViewController& controller, std::shared_ptr<platform::Screen> screen) {
    // Goes through the controller, not straight to the view as the primary screen does, because
    // the overlay itself has to move to the new screen.
    controller.showOnScreen(std::move(screen));
}

}  // namespace overlay_bridge
}  // namespace nw
