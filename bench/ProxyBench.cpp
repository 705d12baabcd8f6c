// One raw tablet report through the proxy pipeline with every stage on and the gates installed:
// decode, gates, position, pressure and tilt through the chain, re-encode, the sent ring. Reported
// as the counter "ratioToOneEuroTextbook": the time per report over the time per sample of the
// textbook one-euro filter (BM_OneEuroTextbook's yardstick) timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "EveryStageChain.h"
#include "TextbookOneEuro.h"
#include "engine/ProxyGateState.h"
#include "hid/ProxyReportPipeline.h"
#include "hid/WacomPenReport.h"

long long nwbenchAllocationCount();

namespace {

using namespace nw;

// A stroke in contact along a wobbly circle, 200 reports a second.
std::vector<WacomPenReport::Bytes> strokeReports() {
    std::vector<WacomPenReport::Bytes> reports;
    for (int i = 0; i < 1024; ++i) {
        const double a = i * 0.0061359231515425649;  // 2 pi / 1024
        WacomPenReport p;
        p.switches = WacomPenReport::inRange | WacomPenReport::tip;
        p.x = static_cast<std::uint32_t>(52643 + 20000 * std::cos(a) + 150 * std::sin(a * 37));
        p.y = static_cast<std::uint32_t>(29787 + 15000 * std::sin(a) + 150 * std::cos(a * 41));
        p.pressure = static_cast<std::uint16_t>(4096 + 3000 * std::sin(a * 3));
        p.tiltX = static_cast<std::int8_t>(20 * std::cos(a * 2));
        p.tiltY = static_cast<std::int8_t>(-12 + 6 * std::sin(a * 5));
        reports.push_back(p.encoded());
    }
    return reports;
}

void BM_ProxyReport(benchmark::State& state) {
    static const auto reports = strokeReports();
    SmoothingFilterChain chain(FilterTiming::Mode::real);
    configureEveryStage(chain);
    ProxyGateState gates;
    gates.setWindowFrames({{0, 0, 300, 400}, {1500, 100, 200, 600}}, 1080);
    ProxyReportPipeline pipeline(chain, true, TabletDisplayMapping{{0, 0}, {1920, 1080}});
    pipeline.installGates(ProxyReportPipeline::gatesOver(gates));
    double t = 1;
    pipeline.process(reports[0], t);  // first contact: the stroke begins
    std::size_t i = 1;
    const double yardstick = bench::secondsPerTextbookSample();
    const long long allocationsBefore = nwbenchAllocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        t += 0.005;
        benchmark::DoNotOptimize(pipeline.process(reports[i], t).data());
        i = (i + 1) & (reports.size() - 1);
    }
    const double perReport =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    const long long allocations = nwbenchAllocationCount() - allocationsBefore;
    state.counters["ratioToOneEuroTextbook"] = yardstick > 0 ? perReport / yardstick : 0;
    state.counters["allocs_per_report"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (pipeline.stats().filtered < static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("reports passed unfiltered");
}
BENCHMARK(BM_ProxyReport);

}  // namespace
