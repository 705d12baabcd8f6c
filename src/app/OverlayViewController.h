#pragma once
// The controller of the overlay window and the centre of the event-tap input model.
//
// When its view loads it creates the event tap (every left-mouse, mouse-moved, tablet-pointer and
// tablet-proximity event passes its callback) and a global monitor for pointer and key events of
// other applications, registers itself with the application delegate and the coordinator, pushes
// the settings into the engine and the guide tools and sets the tap flag from the power switch.
// When the tap cannot be created (the program may not watch input) it guides the user to the
// system settings and ends the program.
//
// The tap callback applies its gates in a fixed order - eraser, application filter, injection,
// power - and hands left mouse down, dragged and up events to the stroke handlers, which run the
// pen through the filter chain, the frame, the guide tools and the grid lattice, and feed the
// recorder. Main thread only.
//
// Created by the program's main interface description (held by shared_ptr; its window's content
// view controller).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/StrokeState.h"
#include "app/UserPenPress.h"
#include "engine/GateFlags.h"
#include "hid/EventTimeBase.h"
#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/ViewController.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/PressureMapTransferType.h"

namespace nw::platform {
class Window;
}

namespace nw {

class AppCoordinator;
class ApplicationHost;
class OverlayView;
struct HandleMouseEvent;

// The guidance shown when the program may not watch input.
struct AccessibilityAlert {
    std::string messageText;
    std::string informativeText;
    std::string buttonTitle;
    bool critical = true;
};

// A processed pen value written back into an integer event field: value x scale, truncated and
// kept within [lowest, highest]; none when it is not a finite number (the field keeps its value).
std::optional<std::int64_t> boundedFieldValue(double value, double scale, double lowest, double highest);

class OverlayViewController final : public platform::ViewController,
                                    public std::enable_shared_from_this<OverlayViewController> {
public:
    enum class PenProximityType { Pen = 0, Eraser = 1 };

    // Left mouse down and up, mouse moved, left mouse dragged, tablet pointer, tablet proximity.
    static constexpr platform::EventMask kTapEventMask = 0x1800066;
    // Mouse moved, left mouse dragged, key down, key up.
    static constexpr platform::EventMask kGlobalMonitorMask = 0xC60;
    static constexpr const char* kFirstRunKey = "firstRun";
    static constexpr const char* kIndicatorColorKey = "indicatorColor";
    static constexpr const char* kIndicatorAlphaKey = "indicatorAlpha";
    static constexpr const char* kDeactivateOnEraserKey = "deactivateOnEraser";
    static constexpr const char* kProbeGatesKey = "nwProbeGates";
    static constexpr const char* kAccessibilitySettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

    // What the controller asks of the system; the defaults act for real, tests replace them.
    struct SystemActions {
        std::function<void(int status)> exitProcess;
        std::function<void()> terminateApplication;
        std::function<bool(const std::string& url)> openURL;
        // Shows the alert (as a sheet on the window when there is one) and calls `dismissed` when
        // the user has acknowledged it.
        std::function<void(const AccessibilityAlert&, platform::Window* sheetWindow, std::function<void()> dismissed)>
            presentAlert;
    };

    // Uses the shared coordinator and event system unless given others (tests).
    explicit OverlayViewController(AppCoordinator* coordinator = nullptr, platform::EventSystem* events = nullptr);
    ~OverlayViewController() override;

    AppCoordinator& coordinator() const { return *coordinator_; }
    platform::EventSystem& eventSystem() const { return *events_; }
    SystemActions& systemActions() { return actions_; }
    // The view (loaded on first use).
    OverlayView& overlayView();

    // ---- view lifecycle ----
    void viewDidLoad() override;
    void viewDidAppear() override;
    void configureOverlayWindow();
    // What the overlay window is from its first showing: borderless, see-through (an ARGB
    // visual is chosen when the window is first shown), click-through, above the applications.
    static void prepareOverlayWindow(platform::Window& window);
    // False when the tap could not be created.
    bool createEventTap();

    // ---- guidance when the tap cannot be created ----
    void scheduleAccessibilityPrompt();
    void openAccessibilitySettings(bool force);
    void showAccessibilityAlert();
    void presentAccessibilityAlert(const AccessibilityAlert& alert, int retries);

    // ---- preferences ----
    void setIndicatorColor(const platform::Color& color);

    // ---- the tap ----
    // The tap's callback: the event to pass on (possibly rewritten) or nullptr to swallow it.
    platform::Event* eventTapCallback(platform::EventTapProxy proxy, platform::EventType type, platform::Event& event);
    // What the applications hold of the user's pen against a replay.
    const UserPenPress& userPenPress() const { return userPress_; }
    bool isEraserGated(const platform::Event& event);
    // The event comes from the virtual pen clone that the proxy feeds.
    bool isCloneEvent(const platform::Event& event) const;
    void logGateDecision(const char* reason, const platform::Event& event);

    // ---- strokes ----
    platform::Event* tapMouseDown(platform::Event& event);
    platform::Event* tapMouseDragged(platform::Event& event);
    platform::Event* tapMouseUp(platform::Event& event);
    // An event that passes the tap unfiltered (the power is off, the application filter suspends
    // the pen): the stroke the filtering had, if any, is cut off whole (see StrokeState::cutOff).
    platform::Event* passUnfiltered(platform::EventType type, platform::Event& event);
    // A replay or stamp is about to post its strokes: the pen's stroke is released first where the
    // application has it open, and the rest of it reaches the application as pointer moves.
    void yieldStrokeToInjection();
    // The mouse on a handle of the overlay (its window takes the mouse only there): it takes the
    // pen's way through the tap, with the modifier flags, the click state and the movement since
    // the previous event of the gesture, as a pen event carries them.
    void mouseOnHandles(const HandleMouseEvent& mouse);
    void applyTabletSmoothing(platform::Event& event, bool skipMapping, bool isClone);
    // The pen's raw (unfiltered) location.
    platform::Point tabletEventLocation(const platform::Event& event);
    // Teaches the proxy pipeline the mapping from a dragged event of the clone.
    void learnCloneMapping(const platform::Event& event);
    // The event's time on the uptime clock, in seconds.
    double eventTimestampSeconds(const platform::Event& event);
    // The pointer is over one of the program's own windows (panel, detached section, preferences).
    bool isPointerOverPanelWindows() const;
    // The same for an event location (global, origin at the top left of the primary screen).
    bool isEventPointOverPanelWindows(platform::Point location) const;
    // The smoothing visual: the chain's stages of the last sample, or the grid snap of it (on a
    // visible overlay only), built into the visual's layers.
    void updateSmoothingVisual();
    bool createSmoothingVisualLayers();
    void showGridSnapVisual(platform::Point from, platform::Point to);
    // Shows what the pen path last noted (the overlay calls it at each refresh).
    void presentSmoothingVisual();

    // ---- global monitor ----
    void handleGlobalEvent(const platform::Event& event);
    // A press of a mouse the program does not read, which went to the program under the pointer
    // (the overlay takes the mouse only on the guides' handles): a double click there does to the
    // guides what the pen's double click does where the overlay would not take it.
    void handleObservedPress(const platform::Event& event);
    // Point in screen coordinates (origin bottom-left of the primary screen, y up).
    void trackActiveScreen(platform::Point point);
    // The overlay covers `screen` from now on, drawn for its place and size (the frame and the
    // grid lie on the desktop, the vanishing points' edge handles on the screen's border).
    void showOnScreen(std::shared_ptr<platform::Screen> screen);

    // ---- guide tool dispatch (each guarded by the tool family's enabled flag) ----
    void rulerMouseDown(platform::Event& event);
    void rulerMouseDragged(platform::Event& event);
    void rulerMouseUp(platform::Event& event);
    void rulerAnchorAtCursor(platform::Point point);
    void perspectiveMouseDown(platform::Event& event);
    void perspectiveMouseDragged(platform::Event& event);
    void perspectiveMouseUp(platform::Event& event);
    void perspectiveHover(platform::Point point);

    // ---- stage parameters of the older per-stage smoothing model and the pressure map ----
    // Pushed from the settings and written by the older popover interface, which reads the
    // pressure map back; the pen pipelines do not read them. Getters give the default until a
    // value was set; parameters without a getter are kept but read by nothing.
    std::optional<bool> positionPullEnabled;
    std::optional<bool> positionStringEnabled;
    std::optional<bool> pressureBufferEnabled;
    std::optional<std::int64_t> pressureBufferSize;
    std::optional<bool> pressureAverageEnabled;
    std::optional<float> pressureAverageAmount;
    std::optional<bool> rotationSmoothingEnabled;
    std::optional<float> rotationSmoothingAmount;
    std::optional<bool> tiltSmoothingEnabled;
    std::optional<float> tiltSmoothingAmount;
    std::optional<bool> pressureMapEnabled;
    std::optional<float> linearMapSlope;

    std::optional<double> positionPullAmount() const { return positionPullAmount_; }
    // Also sets the overlay's pull radius: min + fraction x (max - min).
    void setPositionPullAmount(double fraction);
    bool positionAverageEnabled() const { return positionAverageEnabled_.value_or(false); }
    void setPositionAverageEnabled(bool on) { positionAverageEnabled_ = on; }
    float positionAverageAmount() const { return positionAverageAmount_.value_or(0.5f); }
    void setPositionAverageAmount(float amount) { positionAverageAmount_ = amount; }
    PressureMapTransferType pressureMapType() const {
        return pressureMapType_.value_or(PressureMapTransferType::Linear);
    }
    void setPressureMapType(PressureMapTransferType type) { pressureMapType_ = type; }
    // Two new breakpoints at (0, 0) and (1, 1) until set.
    BreakpointList linearMapBreakPoints() const;
    // Also derives the left and right end of the first two points (by smaller x; the second
    // on a tie) and the slope between them (not finite when both have the same x).
    void setLinearMapBreakPoints(BreakpointList points);
    // Stores the list alone (the older popover interface sets the derived values itself).
    void storeLinearMapBreakPoints(BreakpointList points) { linearMapBreakPoints_ = std::move(points); }
    platform::Point linearMapLeftPoint() const { return linearMapLeftPoint_.value_or(platform::Point()); }
    void setLinearMapLeftPoint(platform::Point p) { linearMapLeftPoint_ = p; }
    platform::Point linearMapRightPoint() const { return linearMapRightPoint_.value_or(platform::Point()); }
    void setLinearMapRightPoint(platform::Point p) { linearMapRightPoint_ = p; }
    // (0, 0) and (1, 1) until set.
    BreakpointList bezierMapBreakPoints() const;
    void setBezierMapBreakPoints(BreakpointList points) { bezierMapBreakPoints_ = std::move(points); }
    // (0.45, 0.45) and (0.55, 0.55) until set.
    HandleList bezierMapHandles() const;
    void setBezierMapHandles(HandleList handles) { bezierMapHandles_ = std::move(handles); }
    // 0.05, 0.10 ... 0.95 until set.
    std::vector<double> graphMapValues() const;
    void setGraphMapValues(std::vector<double> values) { graphMapValues_ = std::move(values); }

    // ---- state ----
    PenProximityType proximityType = PenProximityType::Pen;
    std::shared_ptr<platform::ShapeLayer> v4SmoothingVisualLine;
    std::shared_ptr<platform::ShapeLayer> v4SmoothingVisualTip;
    // The current stroke began over one of the program's own windows / its pen-down was taken over
    // by the frame or a guide tool (both false between strokes).
    bool v4StrokeIsOverPanel() const { return stroke_.overPanel(); }
    bool v4StrokeIsOverIndicator() const { return stroke_.overIndicator(); }
    const StrokeState& strokeState() const { return stroke_; }
    // A stroke a ruler or a perspective tool handles ends with the tools it began with (a switch
    // of the guides in its middle would make the rest jump to another tool's line): the tools
    // chosen meanwhile take over from its pen-up (or where it leaves the filtering).
    bool guideToolsHoldStroke() const;
    void holdGuideToolChoice() { guideToolChoiceHeld_ = true; }
    platform::Point previousLocation{0, 0};
    std::shared_ptr<platform::Screen> activeScreen;
    // The power gate (the stroke handlers run only while the tap is enabled), the application
    // filter's suspension and the stroke over an indicator: the engine state's gate flags, which
    // the proxy sees too.
    GateFlags& gateFlags() const;
    // "Deactivate on Eraser": eraser events pass unfiltered.
    bool ignoreOnEraser = false;
    std::shared_ptr<ApplicationHost> appDelegate;
    std::shared_ptr<platform::EventTap> eventTap;
    bool needsAccessibilityPrompt = false;
    bool hasAttemptedToOpenAccessibilityPrefs = false;

    // Pen strokes of the real pen ended so far; the event time base in use.
    std::int64_t tapStrokeCount = 0;
    std::optional<EventTimeBase> currentEventTimeBase;

    platform::Window* guidesWindow() const { return guidesWindow_.get(); }

protected:
    std::shared_ptr<platform::View> loadView() override;

private:
    // Where the input system has the pointer, in screen coordinates.
    platform::Point pointerLocation() const;
    void finishAccessibilityPrompt();
    // The callback's gates and dispatch, for the pen's events and the mouse's on the handles.
    platform::Event* routeTapEvent(platform::EventTapProxy proxy, platform::EventType type, platform::Event& event);
    // A stroke whose rest the applications do not hear (a replay took it) ends at its pen-up.
    void endUnheardStroke();
    void beginGridStroke(platform::Event& event);
    // Offers the pen-down to the frame and answers who owns the stroke (never the panel: the
    // caller knows that before).
    StrokeOwner strokeOwnerAtPenDown(platform::Event& event);
    void appendRecordingSample(const platform::Event& event, platform::Point raw);
    void hideSmoothingVisual();
    enum class VisualShown { none, smoothing, gridSnap };
    void noteSmoothingVisual(VisualShown shown);

    // The window of the guides that change only with the settings, just below the overlay's.
    std::shared_ptr<platform::Window> guidesWindow_;
    AppCoordinator* coordinator_;
    platform::EventSystem* events_;
    SystemActions actions_;
    std::optional<double> positionPullAmount_;
    std::optional<bool> positionAverageEnabled_;
    std::optional<float> positionAverageAmount_;
    std::optional<PressureMapTransferType> pressureMapType_;
    std::optional<BreakpointList> linearMapBreakPoints_;
    std::optional<platform::Point> linearMapLeftPoint_, linearMapRightPoint_;
    std::optional<BreakpointList> bezierMapBreakPoints_;
    std::optional<HandleList> bezierMapHandles_;
    std::optional<std::vector<double>> graphMapValues_;

    // Where the mouse on a handle was at its previous event (global display coordinates).
    std::optional<platform::Point> handleMouseLocation_;
    std::optional<platform::Point> stampClickAt_;  // a mouse press that places the armed stamp at its release
    // Event time: the last raw stamp and its conversion, and the bases already logged.
    double lastRawTimestamp_ = -1.0;
    double lastTimestampSeconds_ = 0;
    std::set<int> loggedEventTimeBases_;
    StrokeState stroke_;
    std::uint64_t penPlacement_ = 0;  // the event system's pen placements the filters started from
    UserPenPress userPress_;
    // The settings chose other guide tools during a stroke they hold (see guideToolsHoldStroke).
    bool guideToolChoiceHeld_ = false;
    void takeUpHeldGuideToolChoice();
    // What the smoothing visual is to show at the overlay's next refresh.
    VisualShown visualShown_ = VisualShown::none;
    bool visualChanged_ = false;
    platform::Point gridSnapFrom_, gridSnapTo_;
};

}  // namespace nw
