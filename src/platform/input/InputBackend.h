#pragma once
// The device side of the event system. A backend brings device events into the system and takes
// the events meant for other applications out of it; everything in between (taps, hot keys,
// monitors) is the event system's.
//
// Contract, for every backend (the simulated input system here; a Linux evdev/uinput backend
// would read the tablet's evdev node in start(), translate its reports into events and post them,
// and write deliver()'s events to a uinput device):
// - start() is called once, on the main thread, when the backend is installed. From then on the
//   backend posts device events with system.post(event, TapLocation::HID), on the main thread
//   only (a reading thread hands its events to the main queue), stamped with the platform clock.
// - deliver() is called on the main thread for every event that leaves the taps bound for another
//   application, in order, exactly once. It must not post from inside deliver().
// - stop() is called once before the backend is dropped; after it the backend posts nothing.
#include <string_view>

namespace nw::platform {

class Event;
class EventSystem;

class InputBackend {
public:
    virtual ~InputBackend() = default;
    virtual std::string_view name() const = 0;
    virtual void start(EventSystem& system) = 0;
    virtual void stop() = 0;
    virtual void deliver(const Event& event) = 0;
};

}  // namespace nw::platform
