// Cost of one pen sample through the smoothing engine, against a plain textbook one-euro filter
// on one axis as the yardstick.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "EveryStageChain.h"
#include "TextbookOneEuro.h"
#include "engine/SmoothingFilterChain.h"

// ---- allocation counting -----------------------------------------------------------------------------
// The replaced global operator new counts for the whole benchmark program; other benchmarks read the
// count through nwbenchAllocationCount() (declare it extern) instead of replacing operator new again.

namespace {
std::atomic<long long> gAllocations{0};
}

long long nwbenchAllocationCount() { return gAllocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace nw;
using bench::TextbookOneEuro;

// A pen moving on a wobbly circle, 200 reports a second.
struct PenPath {
    static constexpr int size = 1024;
    double x[size], y[size], pressure[size], tiltX[size], tiltY[size], rotation[size];
    PenPath() {
        for (int i = 0; i < size; ++i) {
            const double a = i * 0.0061359231515425649;  // 2 pi / 1024
            x[i] = 800 + 300 * std::cos(a) + 2 * std::sin(a * 37);
            y[i] = 500 + 300 * std::sin(a) + 2 * std::cos(a * 41);
            pressure[i] = 0.5 + 0.4 * std::sin(a * 3);
            tiltX[i] = 0.3 * std::cos(a * 2);
            tiltY[i] = -0.2 + 0.1 * std::sin(a * 5);
            rotation[i] = std::fmod(i * 0.7, 360.0);
        }
    }
};
const PenPath& path() {
    static const PenPath p;
    return p;
}
constexpr double kStep = 0.005;

// ---- the yardstick -----------------------------------------------------------------------------------


void BM_OneEuroTextbook(benchmark::State& state) {
    const PenPath& p = path();
    auto filter = TextbookOneEuro::yardstick();
    double t = 1;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter(p.x[i], t));
        t += kStep;
        i = (i + 1) & (PenPath::size - 1);
    }
}
BENCHMARK(BM_OneEuroTextbook);

// ---- one stage in its own slot ------------------------------------------------------------------------

// The filter the chain's factory builds for the algorithm at strength 0.5 in its kind of slot, with
// real timing on a clock of its own; one sample through that filter per iteration. What the chain adds
// around its stages is measured by BM_ChainAllStages.
enum class Stage { position, pressure, tilt, rotation };

template <class Filter>
void runPairStage(benchmark::State& state, Filter& filter, const double* xs, const double* ys) {
    double t = 1;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.process(t, xs[i], ys[i]));
        t += kStep;
        i = (i + 1) & (PenPath::size - 1);
    }
}

template <class Filter>
void runScalarStage(benchmark::State& state, Filter& filter, const double* values) {
    double t = 1;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.process(t, values[i]));
        t += kStep;
        i = (i + 1) & (PenPath::size - 1);
    }
}

void runStage(benchmark::State& state, FilterAlgorithmID id, Stage stage) {
    const PenPath& p = path();
    const auto clock = std::make_shared<SampleIntervalClock>(SmoothingFilterChain::initialSampleStep);
    const SlotAssignment slot{id, 0.5, true};
    const FilterTiming::Mode timing = FilterTiming::Mode::real;
    switch (stage) {
    case Stage::position:
    case Stage::tilt: {
        const bool tilt = stage == Stage::tilt;
        const auto filter = SmoothingFilterChain::makePositionFilter(
            slot, tilt ? FilterChannel::tilt : FilterChannel::position, timing, clock);
        if (!filter) return state.SkipWithError("no filter for this slot");
        runPairStage(state, *filter, tilt ? p.tiltX : p.x, tilt ? p.tiltY : p.y);
        break;
    }
    case Stage::pressure:
    case Stage::rotation: {
        const auto filter = SmoothingFilterChain::makeScalarFilter(slot, timing, clock);
        if (!filter) return state.SkipWithError("no filter for this slot");
        runScalarStage(state, *filter, stage == Stage::pressure ? p.pressure : p.rotation);
        break;
    }
    }
}

#define NW_STAGE_BENCHMARK(algorithm, stage)                                                  \
    void BM_Stage_##algorithm(benchmark::State& state) {                                      \
        runStage(state, FilterAlgorithmID::algorithm, Stage::stage);                          \
    }                                                                                         \
    BENCHMARK(BM_Stage_##algorithm)

NW_STAGE_BENCHMARK(oneEuro, position);
NW_STAGE_BENCHMARK(kalman, position);
NW_STAGE_BENCHMARK(emaHolt, position);
NW_STAGE_BENCHMARK(savitzkyGolay, position);
NW_STAGE_BENCHMARK(springDamper, position);
NW_STAGE_BENCHMARK(pull, position);
NW_STAGE_BENCHMARK(runningAverage, position);
NW_STAGE_BENCHMARK(pressureBuffer, pressure);
NW_STAGE_BENCHMARK(rotationAverage, rotation);
NW_STAGE_BENCHMARK(tiltAverage, tilt);
NW_STAGE_BENCHMARK(shoelaceA, position);
NW_STAGE_BENCHMARK(shoelaceB, pressure);

// ---- the whole chain ------------------------------------------------------------------------------------

void BM_ChainAllStages(benchmark::State& state) {
    const PenPath& p = path();
    SmoothingFilterChain chain(FilterTiming::Mode::real);
    configureEveryStage(chain);

    double t = 1;
    int i = 0;
    const long long allocationsBefore = nwbenchAllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.processPosition(t, p.x[i], p.y[i]));
        benchmark::DoNotOptimize(chain.processPressure(t, p.pressure[i], true));
        benchmark::DoNotOptimize(chain.processTilt(t, p.tiltX[i], p.tiltY[i]));
        benchmark::DoNotOptimize(chain.processRotation(t, p.rotation[i]));
        t += kStep;
        i = (i + 1) & (PenPath::size - 1);
    }
    const long long allocations = nwbenchAllocationCount() - allocationsBefore;
    state.counters["allocs_per_sample"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChainAllStages);

// Pressure samples while another thread rebuilds the curve tables over and over, as a settings save
// does once. Rebuilding takes thousands of pow calls (tens of microseconds); since the tables are
// built outside the chain's lock and only swapped in under it, a sample costs about what it costs
// uncontended instead of waiting for a rebuild. (A worst-case wait is not reported: on a shared
// machine it measures the scheduler.)
void BM_PressureWhileCurvesRebuild(benchmark::State& state) {
    const PenPath& p = path();
    SmoothingFilterChain chain(FilterTiming::Mode::real);
    const auto rebuild = [&chain] {
        chain.configurePressureMapping(true, PressureMapTransferType::Bezier, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt);
    };
    rebuild();
    std::atomic<bool> stop{false};
    std::atomic<long long> rebuilds{0};
    std::thread rebuilder([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            rebuild();
            rebuilds.fetch_add(1, std::memory_order_relaxed);
        }
    });
    double t = 1;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.processPressure(t, p.pressure[i], true));
        t += kStep;
        i = (i + 1) & (PenPath::size - 1);
    }
    stop.store(true, std::memory_order_relaxed);
    rebuilder.join();
    state.counters["rebuilds"] = static_cast<double>(rebuilds.load());
}
BENCHMARK(BM_PressureWhileCurvesRebuild);

}  // namespace
