// The event tap's callback and its gates.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/AppCoordinator.h"
#include "app/OverlayViewController.h"
#include "hid/HIDDiagnosticsLog.h"
#include "hid/PenEntryDiagnostics.h"
#include "overlay/OverlayView.h"
#include "overlay/OwnWindows.h"
#include "platform/UserDefaults.h"
#include "recording/RecordingEngine.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace nw {

using platform::Event;
using platform::EventField;
using platform::EventType;

namespace {

// "nwProbeGates", read once per run.
bool gateDiagnosticsEnabled() {
    static const bool enabled = platform::UserDefaults::standard().boolForKey(OverlayViewController::kProbeGatesKey);
    return enabled;
}

std::string format(const char* pattern, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

}  // namespace

Event* OverlayViewController::eventTapCallback(platform::EventTapProxy proxy, EventType type, Event& event) {
    // What leaves for the applications is held to whole presses against a replay, whichever gate
    // passes the pen's event on.
    userPress_.arrive(type);
    return userPress_.leave(type, routeTapEvent(proxy, type, event), overlayView().stampInjecting);
}

Event* OverlayViewController::routeTapEvent(platform::EventTapProxy proxy, EventType type, Event& event) {
    auto& view = overlayView();
    if (!view.eventTap && proxy.isValid()) view.eventTap = proxy;
    takeUpHeldGuideToolChoice();  // the stroke that held it left the filtering

    auto& c = coordinator();
    if (const std::int64_t device = event.integerValue(EventField::TabletDeviceID); device != 0) {
        view.lastRealTabletDeviceID = device;
        c.proxiedTabletEventCount += 1;
        PenEntryDiagnostics::shared().noteTabletEvent();
    }

    // The system says it disabled the tap: in the event's own type or in the type it passes.
    if (platform::isTapDisabledNotice(event.type()) || platform::isTapDisabledNotice(type)) {
        if (eventTap) eventTap->setEnabled(true);
    }

    if (type == EventType::TabletProximity) {
        if (c.penFilteringInProxy) {
            const std::int64_t device = event.integerValue(EventField::ProximityDeviceID);
            const std::int64_t vendor = event.integerValue(EventField::ProximityVendorID);
            const std::int64_t tablet = event.integerValue(EventField::ProximityTabletID);
            if (device != 0) {
                if (vendor == c.proxiedTabletVendorID && tablet == c.proxiedTabletProductID) {
                    if (device != c.proxiedTabletDeviceID) {
                        c.proxiedTabletDeviceID = device;
                        c.foreignTabletDeviceIDs.erase(device);
                        HIDDiagnosticsLog::shared().log(
                            format("[CoreHID] Klon-Geräte-ID gelernt: %lld — Tap überspringt Pen-Filterung",
                                   static_cast<long long>(device)),
                            true);
                    }
                } else if (c.foreignTabletDeviceIDs.insert(device).second) {
                    HIDDiagnosticsLog::shared().log(
                        format("[CoreHID] Fremdes Tablet (devID %lld, VID 0x%llx PID 0x%llx) — bleibt beim Tap",
                               static_cast<long long>(device), static_cast<unsigned long long>(vendor),
                               static_cast<unsigned long long>(tablet)),
                        true);
                }
            }
        }
        PenEntryDiagnostics::shared().noteProximity(
            event.integerValue(EventField::ProximityEnterProximity) != 0);
    }

    if (isEraserGated(event)) {
        logGateDecision("abbruch:ignoreOnEraser", event);
        return &event;
    }
    if (gateFlags().appSuspended()) {
        logGateDecision("abbruch:v4AppSuspended", event);
        return passUnfiltered(type, event);
    }
    if (view.stampInjecting) {
        switch (type) {
        case EventType::LeftMouseDown:
            // The replay holds the applications' button: the pen's stroke stays silent, unless
            // its press places a new stamp (which ends the running one first).
            if (!gateFlags().tapEnabled() || !view.recordingEngine().stampArmed || isPointerOverPanelWindows())
                return nullptr;
            break;
        case EventType::LeftMouseUp:
            // A replay that began during a recorded stroke ends that stroke where the
            // applications last saw it.
            endUnheardStroke();
            return nullptr;
        case EventType::MouseMoved:
        case EventType::LeftMouseDragged:
        case EventType::TabletPointer:
        case EventType::TabletProximity: return nullptr;  // the user's pen is silent during a replay
        default: break;
        }
    }
    if (userPress_.isSilent()) {
        // The rest of a stroke a replay took, the replay being over: pointer moves, which reach
        // none of the tools.
        if (type == EventType::LeftMouseUp) endUnheardStroke();
        if (type == EventType::LeftMouseDragged || type == EventType::LeftMouseUp) return &event;
    }
    if (!gateFlags().tapEnabled()) return passUnfiltered(type, event);
    switch (type) {
    case EventType::Null: return nullptr;
    case EventType::LeftMouseDown: return tapMouseDown(event);
    case EventType::LeftMouseUp: return tapMouseUp(event);
    case EventType::LeftMouseDragged: return tapMouseDragged(event);
    default: return &event;
    }
}

Event* OverlayViewController::passUnfiltered(EventType type, Event& event) {
    if (!stroke_.active()) return &event;
    switch (type) {
    case EventType::LeftMouseDown:
        // A pen-up the tap never saw: the new stroke is the application's alone.
        stroke_.end();
        return &event;
    case EventType::LeftMouseDragged:
    case EventType::LeftMouseUp: break;
    default: return &event;
    }
    auto& view = overlayView();
    const bool up = type == EventType::LeftMouseUp;
    const StrokeOwner owner = stroke_.owner();
    if (stroke_.cutOff(event, up ? StrokePhase::up : StrokePhase::drag)) {
        // The filtering's part of the stroke ends here: what it recorded, showed and moved.
        view.recordingEngine().endStroke();
        coordinator().algorithmState.filterChain().reset();
        noteSmoothingVisual(VisualShown::none);
        view.setStrokeInProgress(false);
        if (owner == StrokeOwner::frame) {
            Event ended = event;
            view.guideTools().frameMouseUp(view, ended);
        }
    }
    return &event;
}

void OverlayViewController::mouseOnHandles(const HandleMouseEvent& mouse) {
    // The mouse reaches the overlay's window only on a handle: its press, drags and release take
    // the pen's way through the tap (a mouse press: no tablet subtype), and nothing of them goes on
    // to another program (the window took them). Like a pen event each carries the modifier keys
    // (Shift and Command speed up a vanishing point), the click count (a double click restarts a
    // carried point) and its movement since the previous one (y down, as the device reports it).
    // With a stamp armed a press places it, as the pen's does; but while the mouse's button is
    // held the window system gives every pointer event, the stamp's too, to the window that took
    // the press: the stamp is placed once the button is up.
    auto& view = overlayView();
    if (mouse.type == EventType::LeftMouseDown && view.recordingEngine().stampArmed && gateFlags().tapEnabled()) {
        stampClickAt_ = mouse.global;
        return;
    }
    if (stampClickAt_) {
        if (mouse.type != EventType::LeftMouseUp) return;
        const platform::Point at = *stampClickAt_;
        stampClickAt_.reset();
        if (view.recordingEngine().stampArmed) view.startStampInjection(at);
        return;
    }
    // A busy program's toolkit drops a move that another one follows in its queue, the drag's last
    // before the release among them: the drag ends where the button came up, as the pen's does.
    if (mouse.type == EventType::LeftMouseUp && handleMouseLocation_ && *handleMouseLocation_ != mouse.global) {
        HandleMouseEvent moved = mouse;
        moved.type = EventType::LeftMouseDragged;
        mouseOnHandles(moved);
    }
    auto event = Event::mouseEvent(mouse.type, mouse.global, platform::MouseButton::Left);
    if (!event) return;
    event->setFlags(mouse.flags);
    if (mouse.type != EventType::LeftMouseDragged)
        event->setIntegerValue(EventField::MouseClickState, std::max(mouse.clickCount, 1));
    const bool first = mouse.type == EventType::LeftMouseDown || !handleMouseLocation_;
    const platform::Point delta = first ? platform::Point() : mouse.global - *handleMouseLocation_;
    event->setDoubleValue(EventField::MouseDeltaX, delta.x);
    event->setDoubleValue(EventField::MouseDeltaY, delta.y);
    handleMouseLocation_ = mouse.global;
    if (mouse.type == EventType::LeftMouseUp) handleMouseLocation_.reset();
    // A click right after a fast move can come before the desktop's pointer reported the move:
    // the tools hover there first, so what follows the pointer is put down under the press, as the
    // pen's own moves bring it there before it comes down.
    if (mouse.type == EventType::LeftMouseDown) events_->postObservedPointer(mouse.global);
    // The pointer is on the handle, whatever the desktop's pointer was last seen doing.
    events_->setMouseLocation(mouse.global);
    routeTapEvent(view.eventTap.value_or(platform::EventTapProxy()), mouse.type, *event);
    // A drag that ended on another monitor (the frame carried there by its tab) takes the guides
    // to it: the desktop's pointer, read where the drag ended, tells nothing new after this.
    if (mouse.type == EventType::LeftMouseUp) trackActiveScreen(mouse.global);
}

void OverlayViewController::yieldStrokeToInjection() {
    auto& view = overlayView();
    // Whatever the applications hold of the pen, filtered or not, is released before the
    // replay presses.
    if (const auto at = userPress_.yieldToReplay(); at && view.eventTap) {
        if (auto up = Event::mouseEvent(EventType::LeftMouseUp, *at, platform::MouseButton::Left)) {
            up->setIntegerValue(EventField::MouseSubtype, static_cast<std::int64_t>(platform::MouseSubtype::TabletPoint));
            view.eventTap->post(*up);
        }
    }
    if (!stroke_.active() || stroke_.isCutOff()) return;
    const StrokeOwner owner = stroke_.owner();
    stroke_.cutOff();
    view.recordingEngine().endStroke();
    noteSmoothingVisual(VisualShown::none);
    if (owner == StrokeOwner::frame) {
        // The frame's gesture ends where the pen was.
        if (auto ended = Event::mouseEvent(EventType::LeftMouseUp, stroke_.lastLocation(), platform::MouseButton::Left))
            view.guideTools().frameMouseUp(view, *ended);
    }
}

void OverlayViewController::endUnheardStroke() {
    auto& view = overlayView();
    view.recordingEngine().endStroke();
    if (stroke_.active()) {
        view.setStrokeInProgress(false);
        stroke_.end();
    }
}

bool OverlayViewController::isEraserGated(const Event& event) {
    if (!ignoreOnEraser) return false;
    switch (event.integerValue(EventField::ProximityPointerType)) {
    case static_cast<std::int64_t>(platform::PointerType::Eraser): proximityType = PenProximityType::Eraser; break;
    case static_cast<std::int64_t>(platform::PointerType::Pen): proximityType = PenProximityType::Pen; break;
    default: break;
    }
    return proximityType == PenProximityType::Eraser;
}

bool OverlayViewController::isCloneEvent(const Event& event) const {
    const auto& c = coordinator();
    if (!c.penFilteringInProxy) return false;
    const std::int64_t device = event.integerValue(EventField::TabletDeviceID);
    if (device == 0 || c.foreignTabletDeviceIDs.count(device) != 0) return false;
    return c.proxiedTabletDeviceID == 0 || c.proxiedTabletDeviceID == device;
}

void OverlayViewController::logGateDecision(const char* reason, const Event& event) {
    if (!gateDiagnosticsEnabled() || event.type() != EventType::LeftMouseDown) return;
    const platform::Point location = event.location();
    const platform::Point cursor = pointerLocation();
    const bool byEvent = isEventPointOverPanelWindows(location);

    std::string panel = "panel=keins";
    if (auto* window = firstPanelWindow()) {
        const auto frame = window->frame();
        panel = format("panel=[x %.0f..%.0f y %.0f..%.0f] visible=%d", frame.minX(), frame.maxX(), frame.minY(),
                       frame.maxY(), window->isVisible() ? 1 : 0);
    }
    const std::string gates = format("suspended=%d tapEnabled=%d overPanel=%d overIndicator=%d", gateFlags().appSuspended() ? 1 : 0,
                                     gateFlags().tapEnabled() ? 1 : 0, stroke_.overPanel() ? 1 : 0,
                                     stroke_.overIndicator() ? 1 : 0);
    std::string screens;
    for (const auto& screen : platform::Screen::screens()) {
        if (!screens.empty()) screens += ' ';
        screens += format("[%.0f..%.0f]", screen->frame().minX(), screen->frame().maxX());
    }
    std::string line = format("[GATE] %s cg=(%.0f,%.0f) cursor=(%.0f,%.0f) byCursor=%d byEvent=%d ", reason,
                              location.x, location.y, cursor.x, cursor.y, isPointerOverPanelWindows() ? 1 : 0,
                              byEvent ? 1 : 0);
    line += panel + " " + gates;
    line += format(" dockedSide=%d subtype=%lld dev=%lld screens=",
                   static_cast<int>(coordinator().settings.v4DockedSideRaw()),
                   static_cast<long long>(event.integerValue(EventField::MouseSubtype)),
                   static_cast<long long>(event.integerValue(EventField::TabletDeviceID)));
    line += screens;
    HIDDiagnosticsLog::shared().log(line, true);
}

}  // namespace nw
