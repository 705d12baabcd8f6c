#pragma once
// The canvas of the transparent overlay window, which lets the pointer through everywhere but on the
// handles of the guides it shows: it draws the guides over the active screen (those that change
// only with the settings in a guides view of their own where one is attached), holds the guide
// tools' gesture state, converts between its own coordinates and the global coordinates of pen
// events, previews an armed stamp and replays recordings as synthetic pen events.
//
// Coordinates: the view is unflipped (origin at the bottom left of the active screen, y up); pen
// events and recordings use global display coordinates (origin at the top left of the primary
// screen, y down). viewToGlobal / globalToView convert, reading the screen frames at each call.
//
// Injection: a stamp (the armed recording placed so that its first sample lands under the pen) or a
// replay (the held recording where it was drawn) is posted one sample per step through the proxy of
// the running event tap, on one-shot main-loop timers; each step comes 4 ... 300 ms after the
// previous one. Points are kept on the displays.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "overlay/FrameInteractionMode.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/input/Event.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/Color.h"
#include "platform/ui/RecordedLayer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "settings/RulerPoint.h"

namespace nw::platform {
class GraphicsContext;
class Timer;
}

namespace nw {

class OverlayView;
class OverlayViewController;
class RecordingEngine;
class SettingsStore;
struct RecordedSample;

// Which tool drawing the overlay runs.
enum class OverlayViewDisplayState {
    PositionPull,
    PositionAverage,
    PositionPullAndAverage,
    PositionSpringAndAverage,
    Spring,
    InstantRulers,
    TwoLockedRulers,
    OneLockedRulers,
    BendyRulers,
    CircularRulers,
    FormRulers,
    OneLockedPerspective,
    TwoLockedPerspective,
    ThreeLockedPerspective,
    FourLockedPerspective,
    None,
};

// The kind of input of the current stroke.
enum class CursorInputStyle { Stylus, Mouse };

// A press, drag or release of the mouse on one of the overlay's handles: at global display
// coordinates, with the modifier keys held and the click count.
struct HandleMouseEvent {
    platform::EventType type = platform::EventType::Null;
    platform::Point global;
    platform::EventFlags flags = 0;
    int clickCount = 1;
};

// Which pointer event an injected sample becomes.
enum class InjectPhase { down, drag, up };

// The guide tools' part of the overlay: their drawing, their pen and hover handling and their
// frame zones. The overlay and its controller call them; the defaults draw and change nothing. The
// view installs the program's tools (GuideTools) itself; tests may install others.
class OverlayGuideTools {
public:
    virtual ~OverlayGuideTools() = default;

    // Drawing, into the current graphics context in the view's coordinates.
    virtual void drawPositionPullLine(OverlayView&) {}
    virtual void drawPositionAverageLine(OverlayView&) {}
    virtual void drawPositionPullAndAverageLines(OverlayView&) {}
    virtual void drawSpringAndAverage(OverlayView&) {}
    virtual void drawSpring(OverlayView&) {}
    virtual void drawInstantRuler(OverlayView&) {}
    virtual void drawTwoLockRuler(OverlayView&) {}
    virtual void drawOneLockRuler(OverlayView&) {}
    virtual void drawBendyRuler(OverlayView&) {}
    virtual void drawCircularRuler(OverlayView&) {}
    virtual void drawFormRuler(OverlayView&) {}
    virtual void drawOnePointPerspective(OverlayView&) {}
    virtual void drawTwoPointPerspective(OverlayView&) {}
    virtual void drawThreePointPerspective(OverlayView&) {}
    virtual void drawFourPointPerspective(OverlayView&) {}
    virtual void drawAngleGuides(OverlayView&) {}
    virtual void drawFrame(OverlayView&) {}
    virtual void drawGridLattice(OverlayView&) {}
    // The Instant ruler's anchor (none: nothing is drawn for it).
    virtual std::shared_ptr<RulerPoint> instantRulerAnchor() const { return nullptr; }
    // True while the precise-angles tool is the active perspective tool.
    virtual bool preciseAnglesActive() const { return false; }

    // The frame. Each handler turns the event into mouse-moved when the frame takes it (the
    // pen-down answers whether it did); the drag reads Shift from the key state of `keys`.
    virtual bool frameMouseDown(OverlayView&, platform::Event&) { return false; }
    virtual void frameMouseDragged(OverlayView&, platform::Event&, const platform::EventSystem& /*keys*/) {}
    virtual void frameMouseUp(OverlayView&, platform::Event&) {}
    virtual FrameZone frameZone(const OverlayView&, platform::Point /*viewPoint*/) const { return FrameZone::none; }
    virtual void updateFrameHover(OverlayView&, platform::Point /*screenPoint*/) {}

    // Rulers and perspective tools (the controller guards them with the tools' enabled flags).
    virtual bool rulersEnabled() const { return false; }
    virtual bool perspectiveEnabled() const { return false; }
    virtual void rulerMouseDown(OverlayView&, platform::Event&) {}
    virtual void rulerMouseDragged(OverlayView&, platform::Event&) {}
    virtual void rulerMouseUp(OverlayView&, platform::Event&) {}
    virtual void rulerAnchorAtCursor(OverlayView&, platform::Point /*screenPoint*/) {}
    virtual void perspectiveMouseDown(OverlayView&, platform::Event&) {}
    virtual void perspectiveMouseDragged(OverlayView&, platform::Event&) {}
    virtual void perspectiveMouseUp(OverlayView&, platform::Event&) {}
    virtual void perspectiveHover(OverlayView&, platform::Point /*screenPoint*/) {}
    // A press at `viewPoint` would go to one of the perspective tool's points: one is being placed
    // or carried, or the press lands on a point, a mirror or an edge handle.
    virtual bool perspectiveTakesPress(const OverlayView&, platform::Point /*viewPoint*/) const { return false; }

    // The handles the pointer can take now (view coordinates): where the overlay's window takes
    // the mouse. Appended to `out`.
    virtual void handleAreas(const OverlayView&, std::vector<platform::Rect>& /*out*/) const {}

    // Set by the Bendy ruler when its pen-down holds the stroke back while the pen approaches
    // the curve (rather than taking the press for a handle).
    bool bendyStrokeHeld = false;
};

class OverlayView final : public platform::View {
public:
    explicit OverlayView(const platform::Rect& frame = platform::Rect::zero());
    ~OverlayView() override;

    // ---- services (the shared ones unless replaced, for tests) ----
    SettingsStore& settings() const;
    void setSettings(SettingsStore* settings) { settings_ = settings; }
    RecordingEngine& recordingEngine() const;
    void setRecordingEngine(RecordingEngine* engine) { recording_ = engine; }
    OverlayGuideTools& guideTools() const { return *guideTools_; }
    void setGuideTools(std::shared_ptr<OverlayGuideTools> tools);

    // ---- screens ----
    const std::shared_ptr<platform::Screen>& activeScreen() const { return activeScreen_; }
    // Stores the screen and moves the overlay's window onto its frame.
    void setActiveScreen(std::shared_ptr<platform::Screen> screen);
    // Shape layers added to the overlay (the smoothing visual) cover all of it: they take its
    // new size, so that on a larger display nothing they draw is cut off.
    void setFrameSize(platform::Size size) override;
    const std::shared_ptr<platform::Screen>& primaryScreen() const { return primaryScreen_; }
    void setPrimaryScreen(std::shared_ptr<platform::Screen> screen) { primaryScreen_ = std::move(screen); }

    // ---- coordinates ----
    platform::Point viewToGlobal(platform::Point p) const;
    platform::Point globalToView(platform::Point g) const;

    // ---- drawing ----
    // The drawing has three layers: the guides that follow the settings (grid lattice, frame and
    // its composition guide), the perspective tools' drawing (vanishing points, their rays: they
    // change when a point is moved, not with the pen's strokes) and everything else (the rulers,
    // the smoothing lines, the stroke's dot, the stamp preview). Each is recorded as drawing
    // commands and kept as pixels until its record changes. A pass that no refresh prepared (an
    // exposure, a picture taken) records first: a changed guide is never shown as it was.
    // Where a guides view is attached (the program's overlay windows) the first two layers show
    // there, the last one here. Without blending (no compositing manager) every layer shows each
    // pixel it draws in its colour at full opacity.
    void draw(const platform::Rect& dirtyRect) override;
    // The guides view's pass (its drawing: the guides and the perspective layer).
    void drawGuides(platform::View& guidesView, const platform::Rect& dirtyRect);
    // The view that shows the guides from now on (none: this view shows them).
    void attachGuidesView(std::shared_ptr<platform::View> view);
    platform::View* guidesView() const { return guidesView_.get(); }
    // Orders this view's window and the guides view's front, in the order that suits the window
    // system now: where a compositing manager blends them the pen's drawing lies over the guides;
    // without one the guides' window lies over the pen's (see orderWindowsFront in the source).
    void orderWindowsFront();
    // Something drawn may have changed: refreshArea = the rectangle, and the next refresh (at most
    // one per display refresh, 60 a second) records the layers again and repaints the area whose
    // drawing changed. Cheap enough for every pen event: no drawing, no allocation while the
    // refresh clock runs.
    void requestRedraw(const platform::Rect& rect);
    void requestRedraw() { requestRedraw(bounds()); }
    // The same for a change of the tools' drawing only (rulers, indicator lines, the stroke's dot,
    // the stamp preview): neither the guides' layer nor the perspective layer is recorded again
    // for it. What a pen moves goes here.
    void requestToolRedraw(const platform::Rect& rect);
    void requestToolRedraw() { requestToolRedraw(bounds()); }
    // A change of the perspective tools' drawing (a vanishing point placed, hovered, moved or let
    // go, its edge handles): the perspective layer is recorded again at the next refresh, with
    // the tools' layer. A change of the display state records it again too.
    void requestPerspectiveRedraw(const platform::Rect& rect);
    void requestPerspectiveRedraw() { requestPerspectiveRedraw(bounds()); }
    // Whether the next refresh records the perspective layer again (other than for a change of
    // the display state or size), and the taking back of that request by a tool that finds it
    // changed nothing the layer shows; the tools' layer and the refresh stay asked for.
    bool perspectiveRedrawPending() const { return perspectiveChanged_; }
    void withdrawPerspectiveRedraw() { perspectiveChanged_ = false; }
    // Whether the next refresh records the layers again, and the taking back of a request for the
    // tools' layer where it cannot have changed: in a vanishing-point tool's display state it
    // shows the stroke's dot alone. A request of the guides' or the perspective layer stands.
    bool layersRedrawPending() const { return layersChanged_; }
    void withdrawDotOnlyToolRedraw();
    // Asks for a refresh without a change of the layers (willDisplay has something to show).
    void requestDisplayPass();
    // Called at each refresh before the layers are looked at (the smoothing visual builds its
    // paths here, at the display's rate rather than the pen's).
    std::function<void()> willDisplay;
    // The mouse on one of the handles (the window takes the mouse only there): the press, drags
    // and release, for the controller to handle as the pen's.
    std::function<void(const HandleMouseEvent&)> mouseOnHandles;
    // Whether the application behind the overlay holds a press of the pen's stroke: no tool posts
    // a press of its own then (a second press while one is open would be a second mark).
    std::function<bool()> applicationHoldsPress;
    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;
    // The same from the guides' window (the one that takes the mouse on a handle where nothing
    // blends the windows: each takes it only where it draws).
    void forwardMouse(platform::EventType type, const platform::UIEvent& event);
    // A stroke keeps the refresh clock running from its pen-down to its pen-up.
    void setStrokeInProgress(bool inProgress);
    // One refresh: what the clock runs (public for tests on a manual clock).
    void refresh();
    struct DrawingCounters {
        std::uint64_t refreshes = 0;     // refreshes that had something to show
        std::uint64_t passes = 0;        // draw passes
        std::uint64_t guideRenders = 0;  // times the guides' pixels were rendered
        std::uint64_t perspectiveRenders = 0;  // times the perspective tools' pixels were rendered
        std::uint64_t perspectiveRecords = 0;  // times the perspective tools' drawing was recorded
        std::uint64_t toolRecords = 0;  // times the tools' drawing was recorded
        std::uint64_t toolChanges = 0;  // records of the tools' drawing that changed it
        platform::Rect lastToolChange = platform::Rect::null();  // where the last of them changed it
    };
    const DrawingCounters& drawingCounters() const { return drawingCounters_; }
    void fillIndicatorCircle(const std::shared_ptr<RulerPoint>& point);
    void fillIndicatorCircleUnlessHidden(const std::shared_ptr<RulerPoint>& point);
    void updateIndicatorFillColor();
    void drawStampPreview();
    // Straightens a vector from the anchor that is within 2 degrees of an axis.
    static void snapToRightAngle(RulerPoint& point, const RulerPoint& anchor);
    static const platform::Color& menuIndicatorFillColor();
    static const platform::Color& menuIndicatorStrokeColor();

    // ---- injection ----
    // Called before a replay or stamp posts its first sample (the controller ends the pen's
    // stroke there, so that the application never gets a second press while one is open).
    std::function<void()> willStartInjection;
    bool startStampInjection(platform::Point clickLocation);
    bool startSessionReplay();
    void stopInjection();
    void scheduleInjectTick(double afterMillis);
    void injectTick();
    // Posts the sample as the phase's event; false when it was not posted (a position that is no
    // number, no tap proxy).
    bool postInjectedSample(const RecordedSample& sample, InjectPhase phase);
    // The point an injected position is posted at: kept on the union of the displays (global
    // display coordinates; each display's last pixel row and column are its edge).
    static platform::Point clampToDisplays(platform::Point p);

    // ---- display ----
    OverlayViewDisplayState displayState = OverlayViewDisplayState::None;
    platform::Color indicatorColor = platform::Color::systemBlue();
    platform::Color indicatorFillColor;
    std::optional<platform::Rect> refreshArea;
    bool isDrawMenuIndicator = false;
    platform::Point menuIndicatorLocation{0, 0};
    double _circleRadius = 50;
    double minCircleRadius = 1.0;
    double maxCircleRadius = 100.0;
    platform::Point startpoint{0, 0};
    platform::Point endpoint{0, 0};
    platform::Rect outerRect = platform::Rect::zero();

    // Older smoothing displays.
    platform::Point springStartpoint{0, 0}, springEndpoint{0, 0}, springFinalOutput{0, 0};
    platform::Point averagingStartpoint{0, 0}, averagingEndpoint{0, 0};
    platform::Point currentSpringVelocity{0, 0};
    platform::Point currentDeltaPosition{1, 1};
    bool physicsIsEnabled = true;
    double stiffness = 1.0;
    double mass = 0.07;
    double damping = 0.97;
    float springAmount = 1.0f;
    double timestepSpringInfusedEvents = 0.008;
    double timestepAveragingInfusedEvents = 0.002;
    bool averagingIsFirstDrag = true;
    bool springIsFirstDrag = true;
    std::int64_t nanCounter = 0;
    std::shared_ptr<platform::Timer> physicsEventsTimer;
    std::shared_ptr<platform::Timer> averagingEventsTimer;

    // Guide-tool gesture state.
    bool isHoldingDownSpaceBar = false;
    FrameInteractionMode frameInteractionMode = FrameInteractionMode::none;
    bool frameDrawPending = false;
    platform::Point frameDragStartPoint{0, 0};
    platform::Rect frameDragStartBounds = platform::Rect::zero();
    // The displays the frame is kept on during the gesture, read at its press (a drag step reads
    // no screen list).
    platform::Rect frameDragDisplays = platform::Rect::zero();
    FrameZone frameHoverZone = FrameZone::none;
    CursorInputStyle cursorInputSyle = CursorInputStyle::Mouse;
    std::optional<platform::Event> lastUserMouseDownEvent;
    std::optional<platform::Event> lastUserMouseUpEvent;
    std::optional<platform::Point> lastUserMouseDragLocation;
    double perspectiveMagnetValue = 1.0;
    // "allowSyntheticMouseEvents" as the current stroke read it (the dispatch forgets it at each
    // pen-down; the defaults are read at the first use in a stroke).
    mutable std::optional<bool> allowSyntheticMouseEventsThisStroke;
    std::optional<platform::Point> perspectiveVector;
    std::optional<platform::Point> rulerMouseStart;
    double rulerMagnetValue = 1.0;

    // Event injection.
    std::optional<platform::EventTapProxy> eventTap;
    std::int64_t lastRealTabletDeviceID = 0;
    std::optional<platform::Point> stampHoverPoint;
    std::shared_ptr<platform::Timer> stampInjectTimer;
    bool stampInjecting = false;
    bool injectStrokeOpen = false;
    platform::Point injectOffset{0, 0};
    std::size_t injectStrokeIndex = 0;
    std::size_t injectSampleIndex = 0;
    platform::Point injectLastPos{0, 0};
    std::int64_t injectSubtype = 1;

    // The owning controller (set by it when its window is configured).
    std::weak_ptr<OverlayViewController> overlayViewController;

private:
    bool startInjection(platform::Point offset);
    // Posts the release of the injected press at the place last posted.
    void releaseInjectedStroke();
    // The areas whose drawing changed (null: none) in the guides' view and in this one.
    struct ChangedAreas {
        platform::Rect guides = platform::Rect::null();
        platform::Rect tools = platform::Rect::null();
    };
    // Records the perspective and tools' layers, and the guides' too when asked or when they may
    // have changed.
    ChangedAreas recordLayers(bool guides);
    // Asks the views to repaint the areas (the guides' area here where no guides view is attached).
    void repaint(const ChangedAreas& changed, const platform::Rect* alreadyPainted);
    platform::GraphicsContext* beginLayer() const;
    void drawGuideLayer();
    void drawPerspectiveLayer();
    void drawPerspectiveCached(platform::GraphicsContext& context);
    void drawToolLayer();
    void drawStartpointDot();
    // Each layer in its colours at full opacity where nothing blends the windows.
    void followBlending();
    // Gives the window the handles' areas as the only place it takes the mouse.
    void updateMouseAreas();
    std::vector<platform::Rect> handleAreas_;

    platform::RecordedLayer guideLayer_;
    platform::RecordedLayer perspectiveLayer_;
    platform::RecordedLayer toolLayer_;
    std::shared_ptr<platform::View> guidesView_;
    platform::ObserverToken compositingObserver_;
    bool guidesChanged_ = false;  // since the guides' layer was last recorded
    bool perspectiveChanged_ = false;  // since the perspective layer was last recorded
    OverlayViewDisplayState perspectiveRecordedState_ = OverlayViewDisplayState::None;
    std::shared_ptr<platform::Timer> refreshClock_;
    bool layersChanged_ = false;
    bool displayPassRequested_ = false;
    bool recordsFresh_ = false;
    bool guideRecordsFresh_ = false;
    bool strokeInProgress_ = false;
    int idleRefreshes_ = 0;
    double lastPassUptime_ = -1;  // when the last display pass took a change in (uptime, s)
    DrawingCounters drawingCounters_;

    SettingsStore* settings_ = nullptr;
    RecordingEngine* recording_ = nullptr;
    std::shared_ptr<OverlayGuideTools> guideTools_;
    std::shared_ptr<platform::Screen> activeScreen_;
    std::shared_ptr<platform::Screen> primaryScreen_;
};

}  // namespace nw
