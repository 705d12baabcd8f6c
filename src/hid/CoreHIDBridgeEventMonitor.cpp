/*
 * Logs the mouse and tablet events that reach the system, to show what became of the pen input. A
 * global and a local monitor feed one handler, which tags each line with its source. For global
 * pointer movement the handler first logs the delay since a reference time, then writes a line
 * that depends on the event type. Clicks and proximity changes are logged each time, while
 * movement is thinned by a counter that both monitors share.
 */
#include "hid/CoreHIDBridgeEventMonitor.h"

#include <cmath>

#include "hid/HIDDiagnosticsLog.h"
#include "hid/HIDForwardingThread.h"
#include "hid/LogFormat.h"
#include "platform/Process.h"
#include "platform/ui/Screen.h"

namespace nw {

using platform::Event;
using platform::EventField;
using platform::EventType;

namespace {


// Both monitors register with this mask, so a type handled in the switch below must also be listed
// here or it never arrives.
constexpr platform::EventMask kWatched =
    platform::eventMaskBit(EventType::LeftMouseDown) | platform::eventMaskBit(EventType::LeftMouseUp) |
    platform::eventMaskBit(EventType::MouseMoved) | platform::eventMaskBit(EventType::LeftMouseDragged) |
    platform::eventMaskBit(EventType::TabletPointer) | platform::eventMaskBit(EventType::TabletProximity);

// Any subtype other than a tablet point keeps its number in the text, so 0 reads as "mouse(0)".
std::string subtypeText(const Event& e) {
    const auto subtype = e.integerValue(EventField::MouseSubtype);
    if (subtype == static_cast<std::int64_t>(platform::MouseSubtype::TabletPoint)) return "tabletPoint";
    return "mouse(" + std::to_string(subtype) + ")";
}

// Puts the tablet pressure and the mouse pressure side by side, since an event carries them in
// separate fields and they can differ.
std::string quartzFields(const Event& e) {
    return logFormat("cgTabletP=%.3f cgMouseP=%.3f cgTabletZ=%.0f cgTabletBtns=%.0f cgDevID=%.0f absXY=(%lld,%lld)",
                     e.doubleValue(EventField::TabletPressure), e.doubleValue(EventField::MousePressure),
                     e.doubleValue(EventField::TabletPointZ), e.doubleValue(EventField::TabletPointButtons),
                     e.doubleValue(EventField::TabletDeviceID),
                     static_cast<long long>(e.integerValue(EventField::TabletPointX)),
                     static_cast<long long>(e.integerValue(EventField::TabletPointY)));
}

double pressureOf(const Event& e) { return e.doubleValue(EventField::MousePressure); }

}  // namespace

CoreHIDBridgeEventMonitor::CoreHIDBridgeEventMonitor(platform::EventSystem& system) : system_(system) {}

CoreHIDBridgeEventMonitor::~CoreHIDBridgeEventMonitor() { stop(); }

void CoreHIDBridgeEventMonitor::start() {
    if (globalMonitor_) return;
    // The handlers hold only a weak reference, so a call that arrives after the monitor is
    // destroyed finds it expired and never touches this.
    const std::weak_ptr<bool> alive = alive_;
    const auto global = system_.addGlobalMonitor(kWatched, [this, alive](const Event& e) {
        if (alive.lock()) handle(e, "global");
    });
    if (global) globalMonitor_ = global;
    const auto local = system_.addLocalMonitor(kWatched, [this, alive](Event& e) -> Event* {
        if (alive.lock()) handle(e, "local");
        // Handing back the same event lets it continue to its target; the monitor only observes.
        return &e;
    });
    if (local) localMonitor_ = local;
    hidLog(logFormat("[CoreHID-Monitor] aktiv (global=%s local=%s): tabletPoint/proximity/mouseDown/Up/Dragged/Moved",
                  globalMonitor_ ? "ja" : "NEIN", localMonitor_ ? "ja" : "NEIN"));
}

// Each registration is removed before its token is cleared, because the token is what identifies
// it. Clearing both lets the destructor call this again after an explicit stop, and lets a later
// start register anew.
void CoreHIDBridgeEventMonitor::stop() {
    if (globalMonitor_) system_.removeMonitor(*globalMonitor_);
    if (localMonitor_) system_.removeMonitor(*localMonitor_);
    globalMonitor_.reset();
    localMonitor_.reset();
}

void CoreHIDBridgeEventMonitor::handle(const Event& e, const char* source) {
    // The pointer where the handler starts, in screen coordinates (y up), not the event's own.
    const platform::Point mouse = platform::Screen::screenPointFromDisplay(system_.mouseLocation());
    const EventType type = e.type();
    const bool global = std::string_view(source) == "global";
    // The callback is optional, so it is tested before it is called. Local events are left out, as
    // are clicks and proximity changes, so the delay covers only global movement.
    if (referenceUptime && global &&
        (type == EventType::TabletPointer || type == EventType::MouseMoved || type == EventType::LeftMouseDragged)) {
        // A reference of zero or less counts as no reference, and no delay is logged.
        if (const double ref = referenceUptime(); ref > 0) {
            const double now = platform::ProcessInfo::systemUptime();
            const double t = static_cast<double>(e.timestamp());  // nanoseconds
            // Stays at the current time if no reading of the timestamp fits; the delay then runs
            // up to this handler instead of up to the event.
            double eventTime = now;
            // The unit of the timestamp is found by trial: nanoseconds, microseconds, then clock
            // ticks, and the first reading within one second of the uptime wins. At uptime 5000 s,
            // a stamp of 5e12 fits as nanoseconds. A stamp of 1.2e11 with ticks of 1/24000000 s
            // reads as 120 s, then 120000 s, and fits only as ticks, at 5000 s.
            if (std::isfinite(t) && t >= 0 && machTickSeconds() > 0)
                for (const double candidate : {t / 1e9, t / 1e6, t * machTickSeconds()})
                    if (std::fabs(candidate - now) < 1.0) {
                        eventTime = candidate;
                        break;
                    }
            const double latency = (eventTime - ref) * 1000.0;
            // Small negative values pass, as the two times may come from slightly different
            // readings; a second or more is dropped, since the reference then hardly belongs to
            // this event.
            if (latency > -5 && latency < 1000) hidLog(logFormat("[Lat] %.2f ms", latency));
        }
    }
    switch (type) {
        case EventType::LeftMouseDown:
        case EventType::LeftMouseUp:
            hidLog(logFormat("[CoreHID-Monitor] %s %s loc=(%.0f,%.0f) subtype=%s pressure=%.3f clickCount=%ld %s", source,
                          type == EventType::LeftMouseDown ? "leftMouseDown" : "leftMouseUp", mouse.x, mouse.y,
                          subtypeText(e).c_str(), pressureOf(e),
                          static_cast<long>(e.integerValue(EventField::MouseClickState)), quartzFields(e).c_str()));
            break;
        case EventType::MouseMoved:
        case EventType::LeftMouseDragged:
            // The counter is shared with the tablet points below and by both sources, so the
            // throttle applies to the mixed stream: with a throttle of 10, nine tablet points and
            // one move print only the move. A plain move prints pressure -1, which sets it apart
            // from a drag with a real pressure of 0.
            if (++movementCount_ % movementThrottle == 0)
                hidLog(logFormat("[CoreHID-Monitor] %s %s loc=(%.0f,%.0f) subtype=%s pressure=%.3f buttons=%lu", source,
                              type == EventType::MouseMoved ? "mouseMoved" : "leftMouseDragged", mouse.x, mouse.y,
                              subtypeText(e).c_str(), type == EventType::MouseMoved ? -1.0 : pressureOf(e),
                              static_cast<unsigned long>(system_.pressedMouseButtons())));
            break;
        case EventType::TabletPointer:
            // Pressure here comes from the tablet field, unlike the mouse lines, which read the
            // mouse field.
            if (++movementCount_ % movementThrottle == 0)
                hidLog(logFormat("[CoreHID-Monitor] %s tabletPoint loc=(%.0f,%.0f) pressure=%.3f tilt=(%.2f,%.2f) "
                              "buttonMask=%lu absZ=%ld %s",
                              source, mouse.x, mouse.y, e.doubleValue(EventField::TabletPressure),
                              e.doubleValue(EventField::TabletTiltX), e.doubleValue(EventField::TabletTiltY),
                              static_cast<unsigned long>(e.integerValue(EventField::TabletPointButtons)),
                              static_cast<long>(e.integerValue(EventField::TabletPointZ)), quartzFields(e).c_str()));
            break;
        case EventType::TabletProximity:
            // Not throttled, because entering and leaving are single events, and a skipped one
            // would leave the log without the pen's change of state or its device IDs.
            hidLog(logFormat("[CoreHID-Monitor] %s tabletProximity entering=%d deviceType=%ld vendorID=%d tabletID=%d "
                          "pointingDeviceID=%d systemTabletID=%d capabilityMask=%lu",
                          source, e.integerValue(EventField::ProximityEnterProximity) != 0 ? 1 : 0,
                          static_cast<long>(e.integerValue(EventField::ProximityPointerType)),
                          static_cast<int>(e.integerValue(EventField::ProximityVendorID)),
                          static_cast<int>(e.integerValue(EventField::ProximityTabletID)),
                          static_cast<int>(e.integerValue(EventField::ProximityPointerID)),
                          static_cast<int>(e.integerValue(EventField::ProximitySystemTabletID)),
                          static_cast<unsigned long>(e.integerValue(EventField::ProximityCapabilityMask))));
            break;
        default: break;
    }
}

}  // namespace nw
