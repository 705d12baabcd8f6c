/*
 * Posts pen and key events into an EventSystem at the HID level and keeps the events delivered
 * back in a bounded vector. start() lends the system to the driver and to postKey(), and stop()
 * takes it from both; outside that span postKey() does nothing.
 */
#include "platform/input/SimulatedInputBackend.h"

#include "platform/input/EventSystem.h"
#include "platform/input/KeyCodes.h"

namespace nw::platform {

// At least 2, so that the half dropped from a full sink is never 0 events.
SimulatedInputBackend::SimulatedInputBackend(std::size_t sinkCapacity) : capacity_(sinkCapacity < 2 ? 2 : sinkCapacity) {
    received_.reserve(capacity_);
}

void SimulatedInputBackend::start(EventSystem& system) {
    system_ = &system;
    driver_.attach(&system);
    if (startDriver_) driver_.start();
}

void SimulatedInputBackend::stop() {
    // The timer goes first: tick() dereferences the driver's system pointer, which the next line
    // clears.
    driver_.stop();
    driver_.attach(nullptr);
    system_ = nullptr;
}

void SimulatedInputBackend::deliver(const Event& event) {
    if (received_.size() >= capacity_) {
        const std::size_t drop = capacity_ / 2;
        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(drop));
        dropped_ += drop;
    }
    received_.push_back(event);
}

void SimulatedInputBackend::postKey(std::uint16_t keyCode, bool down, EventFlags flags, bool autorepeat) {
    if (!system_) return;
    Event e = Event::keyEvent(keyCode, down, flags);
    if (autorepeat) e.setIntegerValue(EventField::KeyboardAutorepeat, 1);
    const std::string characters = keyCharacters(keyCode, flags);
    if (!characters.empty()) e.setCharacters(characters);
    system_->post(e, TapLocation::HID);
}

}  // namespace nw::platform
