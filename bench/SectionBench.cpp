// One step of a strength drag in the smoothing section: the write of the slot configuration, the
// save of every setting, the engine's refresh (the chain rebuilt from the new strength) and the
// overlay's push and redraw request. Reported beside BM_SaveAllSettings as the counter
// "ratioToSaveAll": the step may cost a little more than the plain save, never many saves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "BenchApplication.h"
#include "FilledSettings.h"
#include "PrivateDefaults.h"
#include "app/AppCoordinator.h"
#include "app/OverlayViewController.h"
#include "platform/ui/Updater.h"
#include "panel/sections/SmoothingSectionView.h"
#include "platform/input/EventSystem.h"
#include "platform/input/SimulatedInputBackend.h"

namespace {

// Seconds per save of the store, from a short run of plain saves.
double secondsPerSave(nw::SettingsStore& store) {
    constexpr int kSaves = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSaves; ++i) store.savePersistedSettings();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kSaves;
}

void BM_SliderDragSave(benchmark::State& state) {
    nw::bench::application();
    const nw::bench::PrivateDefaults defaults;
    if (!defaults) {
        state.SkipWithError("no temporary folder");
        return;
    }
    nw::SettingsStore store;
    nw::bench::fill(store);
    nw::AppCoordinator coordinator(store);
    nw::platform::EventSystem events;
    events.setBackend(std::make_unique<nw::platform::SimulatedInputBackend>(1 << 16));
    auto overlay = std::make_shared<nw::OverlayViewController>(&coordinator, &events);
    coordinator.overlayViewController = overlay;
    const double plainSave = secondsPerSave(store);
    coordinator.installSettingsHooks();

    nw::SmoothingSectionView section(true, store);
    const auto slot = nw::SmoothingSectionView::Slot::position(0);
    double strength = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        strength = strength >= 1 ? 0 : strength + 0.01;
        section.setStrength(strength, slot);
        benchmark::ClobberMemory();
    }
    const double perStep =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["ratioToSaveAll"] = plainSave > 0 ? perStep / plainSave : 0;
}
BENCHMARK(BM_SliderDragSave);

}  // namespace
