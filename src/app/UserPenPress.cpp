/*
 * Follows the user's pen with three flags and a last location. arrive notes the raw event, leave
 * decides what goes out and records whether a press is open, and yieldToReplay uses both to
 * silence the stroke and name the release point.
 */
#include "app/UserPenPress.h"

namespace nw {

using platform::Event;
using platform::EventType;

namespace {

bool isButtonEvent(EventType type) {
    return type == EventType::LeftMouseDown || type == EventType::LeftMouseDragged || type == EventType::LeftMouseUp;
}

bool isPenEvent(EventType type) {
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::TabletPointer:
    case EventType::TabletProximity: return true;
    default: return false;
    }
}

}  // namespace

// Must run before leave for the same event: a pen-down clears silent_ here, and leave sets it
// again during a replay.
void UserPenPress::arrive(EventType type) {
    switch (type) {
    case EventType::LeftMouseDown:
        down_ = true;
        silent_ = false;
        break;
    case EventType::LeftMouseUp: down_ = false; break;
    default: break;
    }
}

Event* UserPenPress::leave(EventType arrived, Event* out, bool replaying) {
    if (replaying && isPenEvent(arrived)) {
        // Nothing of the pen reaches the applications while a replay holds their button, whichever
        // gate let it through (the eraser's and the application filter's pass the pen on as it is).
        if (arrived == EventType::LeftMouseDown) silent_ = true;
        if (arrived == EventType::LeftMouseUp) silent_ = false;
        return nullptr;
    }
    if (!isButtonEvent(arrived)) return out;
    if (silent_) {
        if (out && isButtonEvent(out->type())) out->setType(EventType::MouseMoved);
        // Cleared only after the pen-up itself has become a move.
        if (arrived == EventType::LeftMouseUp) silent_ = false;
        return out;
    }
    // A swallowed event changes nothing the applications hold, so open_ stays.
    if (!out) return out;
    switch (out->type()) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseDragged: open_ = true; break;
    case EventType::LeftMouseUp:
    case EventType::MouseMoved: open_ = false; break;
    default: break;
    }
    last_ = out->location();
    return out;
}

std::optional<platform::Point> UserPenPress::yieldToReplay() {
    if (!down_) return std::nullopt;
    // Needed even with no press open, or a press held back so far could still go out later.
    silent_ = true;
    if (!open_) return std::nullopt;
    open_ = false;
    return last_;
}

}  // namespace nw
