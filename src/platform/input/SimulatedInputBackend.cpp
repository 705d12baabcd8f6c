#include "platform/input/SimulatedInputBackend.h"

#include "platform/input/EventSystem.h"

namespace nw::platform {

SimulatedInputBackend::SimulatedInputBackend(std::size_t sinkCapacity) { received_.reserve(sinkCapacity); }

void SimulatedInputBackend::start(EventSystem& system) {
    system_ = &system;
    driver_.attach(&system);
    if (startDriver_) driver_.start();
}

void SimulatedInputBackend::stop() {
    driver_.stop();
    driver_.attach(nullptr);
    system_ = nullptr;
}

void SimulatedInputBackend::deliver(const Event& event) { received_.push_back(event); }

void SimulatedInputBackend::postKey(std::uint16_t keyCode, bool down, EventFlags flags, bool autorepeat) {
    if (!system_) return;
    Event e = Event::keyEvent(keyCode, down, flags);
    if (autorepeat) e.setIntegerValue(EventField::KeyboardAutorepeat, 1);
    system_->post(e, TapLocation::HID);
}

}  // namespace nw::platform
