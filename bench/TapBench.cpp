// One pen event from the simulated tablet driver through an identity tap to the sink.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/input/EventSystem.h"
#include "platform/input/SimulatedInputBackend.h"

using namespace nw::platform;

static void BM_TapRoundTrip(benchmark::State& state) {
    EventSystem system;
    auto backend = std::make_unique<SimulatedInputBackend>(8192);
    SimulatedInputBackend* sim = backend.get();
    system.setBackend(std::move(backend));
    auto tap = system.createTap(TapLocation::HID, TapPlacement::HeadInsert, TapOptions::Default, 0x1800066,
                                [](EventTapProxy, EventType, Event& e) -> Event* { return &e; });

    nw::platform::PenSample sample;
    sample.location = {400, 300};
    sample.pressure = 0.5;
    sample.tiltX = 0.2;
    sample.touching = true;
    auto& driver = sim->driver();
    driver.post(sample);  // proximity and pen-down; every later sample is one drag
    sim->clearReceived();

    for (auto _ : state) {
        sample.location.x += 0.25;
        driver.post(sample);
        if (sim->received().size() >= 8192) sim->clearReceived();
    }
    benchmark::DoNotOptimize(sim->received().data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TapRoundTrip);
