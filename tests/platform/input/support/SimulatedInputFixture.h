#pragma once
// A private event system on a manual clock, with the simulated input system as its backend.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ManualClock.h"
#include "platform/input/EventSystem.h"
#include "platform/input/SimulatedInputBackend.h"

namespace nw::platform::testing {

inline constexpr EventMask kPenMask = 0x1800066;  // down, up, moved, dragged, tablet pointer, proximity

class SimulatedInputFixture : public ::testing::Test {
protected:
    SimulatedInputFixture() : useClock(clock) {
        auto backend = std::make_unique<SimulatedInputBackend>();
        sim = backend.get();
        system.setBackend(std::move(backend));
    }

    static Event mouse(EventType type, Point at) { return *Event::mouseEvent(type, at, MouseButton::Left); }

    std::vector<EventType> receivedTypes() const {
        std::vector<EventType> types;
        for (const auto& e : sim->received()) types.push_back(e.type());
        return types;
    }

    std::vector<Event> pointerEventsReceived() const {
        std::vector<Event> out;
        for (const auto& e : sim->received())
            if (isMouseEventType(e.type())) out.push_back(e);
        return out;
    }

    ManualClock clock;
    ScopedClockOverride useClock;
    EventSystem system;
    SimulatedInputBackend* sim = nullptr;
};

}  // namespace nw::platform::testing
