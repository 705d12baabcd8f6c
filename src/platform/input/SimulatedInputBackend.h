#pragma once
// The simulated input system, the backend on this machine: a simulated tablet driver brings pen
// events in, and a sink records, in order, every event that other applications receive.
//
//     auto backend = std::make_unique<SimulatedInputBackend>();
//     auto* sim = backend.get();
//     EventSystem::shared().setBackend(std::move(backend));
//     sim->driver().setSource(std::make_unique<ScriptedPenSource>(samples));
//     while (sim->driver().step()) {}
//     sim->received();   // what the applications got
#include <cstddef>
#include <vector>

#include "platform/input/Event.h"
#include "platform/input/InputBackend.h"
#include "platform/input/SimulatedTabletDriver.h"

namespace nw::platform {

class SimulatedInputBackend final : public InputBackend {
public:
    // The sink keeps the latest `sinkCapacity` events at most: when it is full the older half
    // is dropped (and counted), so a long run does not grow without bound.
    explicit SimulatedInputBackend(std::size_t sinkCapacity = 4096);

    std::string_view name() const override { return "simulated"; }
    // Attaches the driver; with startDriver set, the driver starts reporting at once.
    void start(EventSystem& system) override;
    void stop() override;
    void deliver(const Event& event) override;

    SimulatedTabletDriver& driver() { return driver_; }
    void setStartDriverOnStart(bool start) { startDriver_ = start; }

    // Posts a key event as the keyboard would: auto-repeat marks a held key's repeats, and the
    // event carries the text the key types on a US layout (letters upper-case with Shift).
    void postKey(std::uint16_t keyCode, bool down, EventFlags flags = 0, bool autorepeat = false);

    const std::vector<Event>& received() const { return received_; }
    std::uint64_t droppedCount() const { return dropped_; }
    // Empties the sink, keeping its room.
    void clearReceived() { received_.clear(); }

private:
    SimulatedTabletDriver driver_;
    std::vector<Event> received_;
    std::size_t capacity_;
    std::uint64_t dropped_ = 0;
    EventSystem* system_ = nullptr;
    bool startDriver_ = false;
};

}  // namespace nw::platform
