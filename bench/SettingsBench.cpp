// One full save of the settings store: every user edit triggers one, so it must stay cheap. The
// defaults keep the writes in memory; the coalesced file save is not part of the measurement.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FilledSettings.h"
#include "PrivateDefaults.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsStore.h"

namespace {

void BM_SaveAllSettings(benchmark::State& state) {
    const nw::bench::PrivateDefaults defaults;
    if (!defaults) {
        state.SkipWithError("no temporary folder");
        return;
    }
    nw::SettingsStore store;
    nw::bench::fill(store);
    for (auto _ : state) {
        store.savePersistedSettings();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SaveAllSettings);

}  // namespace
