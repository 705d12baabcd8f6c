// What a pen sample costs on its way past the overlay besides the tap's own filtering: the
// frame of a screen (asked for many times a sample), the perspective hover's test of what it
// changed, and the whole of the desktop monitor's handling of one drag (the instant ruler and a
// two-point perspective hovered, the frame's hover zone, the screen under the pointer).
//
//   nwbench --benchmark_filter=BM_ScreenFrame
//   nwbench --benchmark_filter=BM_PerspectiveHoverLook
//   nwbench --benchmark_filter=BM_GlobalMonitorDrag
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "BenchApplication.h"
#include "PrivateDefaults.h"
#include "app/AppCoordinator.h"
#include "app/OverlayViewController.h"
#include "overlay/GuideRules.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsStore.h"

long long nwbenchAllocationCount();  // EngineBench.cpp

namespace {

using namespace nw;
using platform::Point;
using State = RulerPoint::State;

// Arg 0: the kept frame, as the pen's road gets it; arg 1: the frame worked out from Qt's screen,
// as every question did before frames were kept.
void BM_ScreenFrame(benchmark::State& state) {
    bench::application();
    const auto& screens = platform::Screen::screenList();
    if (screens.empty() || !screens.front()->qtScreen()) {
        state.SkipWithError("no Qt screen");
        return;
    }
    const auto& screen = *screens.front();
    QScreen* qt = screen.qtScreen();
    const bool afresh = state.range(0) != 0;
    for (auto _ : state) {
        if (afresh)
            benchmark::DoNotOptimize(platform::qtbridge::screenFromQtGlobal(QRectF(qt->geometry())));
        else
            benchmark::DoNotOptimize(screen.frame());
    }
}
BENCHMARK(BM_ScreenFrame)->Arg(0)->Arg(1)->ArgName("afresh");

// Two settled vanishing points, the pointer moving between them: arg 0 compares the whole look
// of every tool's points before and after the hover (as each hover did), arg 1 the two-point
// tool's own points (what a two-point hover can change).
void BM_PerspectiveHoverLook(benchmark::State& state) {
    VanishingPointState points;
    points.twoPointVanishingPoints = {guides::makeRulerPoint({300, 500}, State::Locked),
                                      guides::makeRulerPoint({1600, 520}, State::Locked)};
    const bool ownTool = state.range(0) != 0;
    double x = 400;
    std::size_t changed = 0;
    for (auto _ : state) {
        x = x > 1500 ? 400 : x + 1;
        if (ownTool) {
            const auto before = points.twoPointLook();
            points.twoPointVanishingPoints[0]->position.x = x;  // stands for the hover
            changed += !(points.twoPointLook() == before);
        } else {
            const auto before = points.look();
            points.twoPointVanishingPoints[0]->position.x = x;
            changed += !(points.look() == before);
        }
    }
    benchmark::DoNotOptimize(changed);
}
BENCHMARK(BM_PerspectiveHoverLook)->Arg(0)->Arg(1)->ArgName("ownTool");

// One drag sample of a stroke as the desktop's monitor hears it, on Qt's own screen: the
// instant ruler, a settled two-point perspective and the frame, the pointer moving over the
// screen away from the points and the frame's edges.
void BM_GlobalMonitorDrag(benchmark::State& state) {
    bench::application();
    const bench::PrivateDefaults defaults;
    platform::EventSystem system;
    SettingsStore settings;
    AppCoordinator coordinator(settings);
    settings.setPowerEnabled(true);
    settings.setFrameEnabled(true);
    settings.setFrameBoundsOrigin({100, 100});
    settings.setFrameBoundsSize({600, 400});
    auto controller = std::make_shared<OverlayViewController>(&coordinator, &system);
    auto& view = controller->overlayView();
    view.setSettings(&settings);
    controller->gateFlags().setTapEnabled(true);
    auto* tools = GuideTools::of(view);
    if (!tools) {
        state.SkipWithError("no guide tools");
        return;
    }
    tools->currentRulersEnabled = true;
    tools->currentRulersToolType = RulersToolType::Instant;
    tools->currentPerspectiveEnabled = true;
    tools->currentPerspectiveToolType = PerspectiveToolType::TwoPoint;
    tools->vanishingPoints.twoPointVanishingPoints = {guides::makeRulerPoint({300, 500}, State::Locked),
                                                      guides::makeRulerPoint({1600, 520}, State::Locked)};
    view.setStrokeInProgress(true);
    double x = 800;
    long long allocations = 0;
    // The first hovers make the ruler's anchor and the perspective's tracker.
    for (int i = 0; i < 2; ++i) {
        auto first = *platform::Event::mouseEvent(platform::EventType::LeftMouseDragged, {x, 300}, platform::MouseButton::Left);
        system.setMouseLocation({x, 300});
        controller->handleGlobalEvent(first);
    }
    for (auto _ : state) {
        x = x > 1000 ? 800 : x + 0.5;
        auto drag = *platform::Event::mouseEvent(platform::EventType::LeftMouseDragged, {x, 300}, platform::MouseButton::Left);
        system.setMouseLocation({x, 300});
        const long long before = nwbenchAllocationCount();
        controller->handleGlobalEvent(drag);
        allocations += nwbenchAllocationCount() - before;
    }
    state.counters["allocs_per_sample"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    view.setStrokeInProgress(false);
    controller.reset();
}
BENCHMARK(BM_GlobalMonitorDrag);

}  // namespace
