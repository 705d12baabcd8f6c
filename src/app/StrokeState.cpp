/*
 * Keeps the record of one pen stroke and rewrites event types so that the application sees whole
 * presses. begin opens the record, settle corrects an outgoing event and tracks pressOpen, cutOff
 * closes the press early, and end restores the idle values. The take-over flag and the grid stroke
 * live in the algorithm state, so clear resets them separately.
 */
#include "app/StrokeState.h"

#include "engine/AlgorithmState.h"
#include "platform/input/Event.h"

namespace nw {

using platform::EventType;

void StrokeState::clear() {
    values_ = Values{};
    algorithm_->gateFlags.setStrokeOverIndicator(false);
    algorithm_->endGridStroke();
}

void StrokeState::begin(bool overPanel, std::uint64_t syntheticPresses) {
    // Also covers a previous stroke whose pen-up did not arrive.
    clear();
    values_.active = true;
    values_.overPanel = overPanel;
    values_.owner = overPanel ? StrokeOwner::panel : StrokeOwner::none;
    values_.syntheticPressesSeen = syntheticPresses;
}

bool StrokeState::overIndicator() const { return algorithm_->gateFlags.strokeOverIndicator(); }

void StrokeState::setOverIndicator(bool taken) { algorithm_->gateFlags.setStrokeOverIndicator(taken); }

void StrokeState::settle(platform::Event& event, StrokePhase phase, std::uint64_t syntheticPresses) {
    if (!values_.active) return;
    // A changed count means a tool has posted a press, so the application already holds one and a
    // pen-down settled now leaves as a drag.
    if (syntheticPresses != values_.syntheticPressesSeen) {
        // Posted from inside the callback: delivered ahead of this event.
        values_.syntheticPressesSeen = syntheticPresses;
        values_.pressOpen = true;
    }
    const EventType type = event.type();
    values_.lastLocation = event.location();
    if (phase == StrokePhase::up) {
        // Whatever the tools made of it, the pen-up closes what is open and opens nothing.
        event.setType(values_.pressOpen ? EventType::LeftMouseUp : EventType::MouseMoved);
        values_.pressOpen = false;
        return;
    }
    switch (type) {
    case EventType::LeftMouseDown:
        if (values_.pressOpen) event.setType(EventType::LeftMouseDragged);
        values_.pressOpen = true;
        break;
    case EventType::LeftMouseDragged:
        if (!values_.pressOpen) event.setType(EventType::MouseMoved);
        break;
    case EventType::LeftMouseUp:
        // Only the pen-up releases; a release in the middle would end the stroke early.
        event.setType(values_.pressOpen ? EventType::LeftMouseDragged : EventType::MouseMoved);
        break;
    case EventType::MouseMoved:
        if (values_.pressOpen) event.setType(EventType::LeftMouseDragged);
        break;
    default: break;
    }
}

void StrokeState::end() { clear(); }

bool StrokeState::cutOff(platform::Event& event, StrokePhase phase) {
    if (!values_.active) return false;
    // Read before end() below can reset the flag.
    const bool first = !values_.cutOff;
    values_.cutOff = true;
    // The first event releases an open press; pressOpen is then false, so later ones become moves.
    event.setType(values_.pressOpen ? EventType::LeftMouseUp : EventType::MouseMoved);
    values_.pressOpen = false;
    values_.lastLocation = event.location();
    if (phase == StrokePhase::up) end();
    return first;
}

void StrokeState::cutOff() {
    if (!values_.active) return;
    // The stroke stays active, so a later event given to the other overload becomes a move and
    // answers false.
    values_.cutOff = true;
    values_.pressOpen = false;
}

}  // namespace nw
