// One refresh of the overlay during a stroke, over a two-point perspective with 16 or 360 rays:
// the pen moved the tools' drawing (a dot), the perspective did not change. Arg 1 asks for the
// perspective's drawing again at every refresh, as a moved vanishing point does: the difference
// is what the overlay saves by keeping an unchanged perspective's record.
//
//   nwbench --benchmark_filter=BM_OverlayStrokeRefresh
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "BenchApplication.h"
#include "PrivateDefaults.h"
#include "overlay/OverlayView.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace {

using nw::platform::Point;

// Two vanishing points with their rays, drawn as the program's tools draw them.
class RaysTools final : public nw::OverlayGuideTools {
public:
    explicit RaysTools(int rays) : rays_(rays) {}
    void drawTwoPointPerspective(nw::OverlayView&) override {
        auto* context = nw::platform::GraphicsContext::current();
        if (!context) return;
        for (const Point from : {Point{300, 500}, Point{1600, 520}}) {
            context->fillEllipse({from.x - 10, from.y - 10, 20, 20});
            nw::platform::BezierPath path;
            for (int i = 0; i < rays_; ++i) {
                const double a = i * 2 * std::numbers::pi / rays_;
                path.moveTo(from);
                path.lineTo({from.x + std::sin(a) * 7680, from.y + std::cos(a) * 7680});
            }
            context->setLineWidth(0.5);
            context->strokePath(path);
        }
    }

private:
    int rays_;
};

void BM_OverlayStrokeRefresh(benchmark::State& state) {
    nw::bench::application();
    const nw::bench::PrivateDefaults defaults;
    auto view = std::make_shared<nw::OverlayView>(nw::platform::Rect{0, 0, 1920, 1080});
    view->setGuideTools(std::make_shared<RaysTools>(static_cast<int>(state.range(0))));
    view->displayState = nw::OverlayViewDisplayState::TwoLockedPerspective;
    const bool perspectiveMoves = state.range(1) != 0;
    view->requestRedraw();
    view->refresh();
    double x = 400;
    for (auto _ : state) {
        // The stroke's dot moves on.
        x = x > 1500 ? 400 : x + 16;
        view->startpoint = {x, 600};
        if (perspectiveMoves)
            view->requestPerspectiveRedraw();
        else
            view->requestToolRedraw();
        view->refresh();
    }
    state.counters["perspectiveRecords"] = static_cast<double>(view->drawingCounters().perspectiveRecords);
    view->setStrokeInProgress(false);
}
BENCHMARK(BM_OverlayStrokeRefresh)
    ->ArgsProduct({{16, 360}, {0, 1}})
    ->ArgNames({"rays", "perspectiveMoves"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
