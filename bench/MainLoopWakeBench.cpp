// The road of a pen sample to the main thread, under Qt's event loop as the program runs it: each
// iteration waits for one sample, and the counters say what each cost beyond the work itself.
//   allocs_per_sample   operator new calls per sample, on any thread (0 on every road)
//   wakeups_per_sample  times the main thread went to sleep and was woken, per sample
//   qt_events_per_sample  Qt events the main thread sent per sample (each passes every
//                       application-wide event filter; 0 under Qt's GLib loop)
//   cpu_us_per_sample   the main thread's CPU time per sample (user and system)
//   timer_sets_per_sample  times the main loop's timer was set per sample (0: a repeating timer
//                       keeps it repeating; 1 when each firing set it again)
//   queue_wakes_per_sample  times the main loop's queue woke it through its eventfd per sample
//                       (0 when what main-loop work queues runs in the same pass)
// The simulated tablet fires a repeating main-loop timer at its report rate; a reader thread (the
// hidraw and evdev roads) hands each sample over from its own thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "BenchApplication.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/RunLoopDetail.h"
#include "platform/Semaphore.h"
#include "platform/Timer.h"
#include "platform/input/EventSystem.h"
#include "platform/input/PenSampleSource.h"
#include "platform/input/SimulatedInputBackend.h"

long long nwbenchAllocationCount();

namespace {

using namespace nw::platform;

// Voluntary context switches of the calling thread.
long long wakeUps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The calling thread's CPU time, in microseconds.
double cpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return 1e6 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Counts the events the application sends while it lives.
struct EventCount final : QObject {
    EventCount() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent*) override {
        ++count;
        return false;
    }
    long long count = 0;
};

// What the samples of one measurement cost, from its start to report().
struct Costs {
    EventCount events;
    const long long allocations = nwbenchAllocationCount();
    const long long wakes = wakeUps();
    const double cpu = cpuMicroseconds();
    const long long eventsBefore = events.count;
    const std::uint64_t timerSettings = nw::platform::detail::mainTimerSettings();
    const std::uint64_t queueWakes = nw::platform::detail::mainQueueWakes();
};

void report(benchmark::State& state, const Costs& c) {
    const auto perSample = [](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgIterations); };
    state.counters["allocs_per_sample"] = perSample(static_cast<double>(nwbenchAllocationCount() - c.allocations));
    state.counters["wakeups_per_sample"] = perSample(static_cast<double>(wakeUps() - c.wakes));
    state.counters["qt_events_per_sample"] = perSample(static_cast<double>(c.events.count - c.eventsBefore));
    state.counters["cpu_us_per_sample"] = perSample(cpuMicroseconds() - c.cpu);
    state.counters["timer_sets_per_sample"] =
        perSample(static_cast<double>(nw::platform::detail::mainTimerSettings() - c.timerSettings));
    state.counters["queue_wakes_per_sample"] =
        perSample(static_cast<double>(nw::platform::detail::mainQueueWakes() - c.queueWakes));
}

// Starts the simulated tablet drawing lines at `rate` reports a second, through the event system
// (no tap) to the applications' sink of `sinkCapacity` events; answers its backend.
SimulatedInputBackend& startSimulatedTablet(EventSystem& system, std::size_t sinkCapacity, double rate) {
    auto backend = std::make_unique<SimulatedInputBackend>(sinkCapacity);
    SimulatedInputBackend& sim = *backend;
    system.setBackend(std::move(backend));
    std::string error;
    sim.driver().setSource(makePenSampleSource("pattern", "line", error));
    sim.driver().setReportRate(rate);
    sim.driver().start();
    return sim;
}

// Waits for the simulated tablet's next sample (or samples), running the main loop as the program does.
void waitForSamples(SimulatedTabletDriver& driver, std::uint64_t count = 1) {
    for (std::uint64_t until = driver.samplesPosted() + count; driver.samplesPosted() < until;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The simulated tablet at 2000 reports a second.
void BM_SimulatedTabletSampleToMainThread(benchmark::State& state) {
    nw::bench::application();
    EventSystem system;
    SimulatedInputBackend& sim = startSimulatedTablet(system, 8192, 2000);
    waitForSamples(sim.driver(), 64);  // warm up: the queues and the sink reach their size
    sim.clearReceived();
    Costs costs;
    for (auto _ : state) {
        waitForSamples(sim.driver());
        if (sim.received().size() >= 4096) sim.clearReceived();
    }
    report(state, costs);
    sim.driver().stop();
    system.setBackend(nullptr);
}
BENCHMARK(BM_SimulatedTabletSampleToMainThread)->UseRealTime();

// The simulated tablet at 1000 reports a second with the overlay's display refresh beside it: a
// tolerant 60 Hz timer that shares the samples' wake-ups, and at each firing queues a block and
// work due at once.
void BM_SimulatedTabletWithRefreshSampleToMainThread(benchmark::State& state) {
    nw::bench::application();
    EventSystem system;
    SimulatedInputBackend& sim = startSimulatedTablet(system, 256, 1000);
    long long puts = 0;
    auto refresh = Timer::scheduled(1.0 / 60, true, [&puts](Timer&) {
        RunLoop::main().perform([&puts] { ++puts; });
        detail::scheduleOnMain(Clock::current().uptimeNanoseconds(), [&puts] { ++puts; });
    });
    refresh->setTolerance(0.0017);
    waitForSamples(sim.driver(), 64);
    Costs costs;
    for (auto _ : state) waitForSamples(sim.driver());
    report(state, costs);
    state.counters["puts"] = static_cast<double>(puts);
    refresh->invalidate();
    sim.driver().stop();
    system.setBackend(nullptr);
}
BENCHMARK(BM_SimulatedTabletWithRefreshSampleToMainThread)->UseRealTime();

// A reader thread hands one sample at a time to the main loop (a block that carries a pointer, as
// the HID manager's drain does) and waits until the main thread took it.
void BM_ReaderThreadSampleToMainThread(benchmark::State& state) {
    nw::bench::application();
    std::atomic<long long> taken{0};
    std::atomic<bool> stop{false};
    Semaphore next(0);
    std::thread reader([&] {
        for (;;) {
            next.wait();
            if (stop.load()) return;
            RunLoop::main().perform([&taken] { taken.fetch_add(1, std::memory_order_release); });
        }
    });
    const auto one = [&] {
        const long long before = taken.load(std::memory_order_acquire);
        next.signal();
        while (taken.load(std::memory_order_acquire) == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    for (int i = 0; i < 64; ++i) one();
    Costs costs;
    for (auto _ : state) one();
    report(state, costs);
    stop.store(true);
    next.signal();
    reader.join();
}
BENCHMARK(BM_ReaderThreadSampleToMainThread)->UseRealTime();

}  // namespace
