// One raw report the whole way through the virtual-device model: from the simulated tablet to
// the HID forwarding thread, through the proxy pipeline (every stage on), across the stream to
// the virtual pen's forward loop, dispatched by the clone to the simulated driver. Each
// iteration sends one report and waits until the driver has it, so the time is the round trip
// with its two thread hand-overs. Reported as the counter "ratioToOneEuroTextbook": the round trip
// over the time per sample of the textbook one-euro filter timed in the same run. The second
// case writes each report where it lies on the whole desktop, as the kernel's road does for a pen
// display beside a larger screen.
//     nwbench --benchmark_filter='BM_(ProxyRoundTrip|ProxyReport|OneEuroTextbook)'  (both round trips)
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "EveryStageChain.h"
#include "TextbookOneEuro.h"
#include "hid/AsyncTask.h"
#include "hid/HIDForwardingThread.h"
#include "hid/PenReportStream.h"
#include "hid/ProxyReportPipeline.h"
#include "hid/TabletSeizeController.h"
#include "hid/VirtualPenDevice.h"
#include "hid/WacomPenReport.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "platform/hid/SimulatedWacomPenInterface.h"

namespace {

using namespace nw;

std::vector<std::vector<std::uint8_t>> contactReports() {
    std::vector<std::vector<std::uint8_t>> reports;
    for (int i = 0; i < 256; ++i) {
        const double a = i * 0.0245436926;  // 2 pi / 256
        WacomPenReport p;
        p.switches = WacomPenReport::inRange | WacomPenReport::tip;
        p.x = static_cast<std::uint32_t>(52643 + 20000 * std::cos(a));
        p.y = static_cast<std::uint32_t>(29787 + 15000 * std::sin(a));
        p.pressure = static_cast<std::uint16_t>(4096 + 3000 * std::sin(a * 3));
        const auto b = p.encoded();
        reports.emplace_back(b.begin(), b.end());
    }
    return reports;
}

void proxyRoundTrip(benchmark::State& state, bool onTheWholeDesktop) {
    static const auto reports = contactReports();
    platform::hid::HIDRegistry registry;
    auto tablet = platform::hid::SimulatedWacomPenInterface::make();
    registry.attach(tablet);

    TabletSeizeController controller(registry);
    if (controller.seize({DigitizerDeviceID(0x056A)}, true)) {
        state.SkipWithError("the simulated tablet could not be seized");
        return;
    }
    SmoothingFilterChain chain(FilterTiming::Mode::real);
    configureEveryStage(chain);
    ProxyReportPipeline pipeline(chain, false, TabletDisplayMapping{{0, 0}, {1920, 1080}});

    auto pen = VirtualPenDevice::make(VirtualPenProfile::cintiqPro24Clone, std::nullopt, std::nullopt, registry);
    std::atomic<std::uint64_t> received{0};
    pen->device()->setReportSink([&](std::span<const std::uint8_t>, std::uint64_t) { received.fetch_add(1); });
    if (onTheWholeDesktop)
        pen->setDesktopPlacement(VirtualPenDevice::DesktopPlacement{{{2560, 0}, {1920, 1080}}, {{0, 0}, {4480, 1440}}});
    pen->activate();
    // The gate opens after the driver's handshake has been quiet for 0.3 s.
    (void)pen->handleGetReport(platform::hid::ReportType::feature, 2, 8);
    {
        TaskScope scope;
        bool open = false;
        scope.spawnNow([](std::shared_ptr<VirtualPenDevice> p, bool& done) -> Task<void> {
            (void)co_await p->openInputGate();
            done = true;
        }(pen, open));
        platform::RunLoop::runUntil([&] { return open; }, 5);
    }
    auto stream = std::make_shared<PenReportStream>();
    HIDForwardingThread::perform([&] {
        controller.onInputReport = [&, stream](std::span<const std::uint8_t> report, double timestamp) {
            stream->yield(pipeline.process(report, timestamp), platform::ProcessInfo::systemUptime());
        };
    });
    pen->startPassthrough(stream);

    const double yardstick = bench::secondsPerTextbookSample();
    std::size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto before = received.load();
        tablet->sendRaw(reports[i]);
        while (received.load() == before) std::this_thread::yield();
        i = (i + 1) & (reports.size() - 1);
    }
    const double perReport =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["ratioToOneEuroTextbook"] = yardstick > 0 ? perReport / yardstick : 0;
    HIDForwardingThread::perform([&] { controller.onInputReport = nullptr; });
    controller.release();
    if (pipeline.stats().filtered < static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("reports passed unfiltered");
}
void BM_ProxyRoundTrip(benchmark::State& state) { proxyRoundTrip(state, false); }
void BM_ProxyRoundTripOnTheWholeDesktop(benchmark::State& state) { proxyRoundTrip(state, true); }
BENCHMARK(BM_ProxyRoundTrip)->UseRealTime();
BENCHMARK(BM_ProxyRoundTripOnTheWholeDesktop)->UseRealTime();

}  // namespace
