// One refresh of the overlay during a stroke, over a two-point perspective with 16 or 360 rays:
// the pen moved the tools' drawing (a dot), the perspective did not change. Arg 1 asks for the
// perspective's drawing again at every refresh, as a moved vanishing point does: the difference
// is what the overlay saves by keeping an unchanged perspective's record.
//
//   nwbench --benchmark_filter=BM_OverlayStrokeRefresh
//   nwbench --benchmark_filter=BM_OverlayHoverRefresh
//   nwbench --benchmark_filter=BM_SmoothingVisualPaths
//   nwbench --benchmark_filter=BM_SmoothingVisualDraw
//
// BM_PenWindowRefresh is the same refresh as the program's windows show it without a compositing
// manager: the pen's window (the stroke's dot) repainted and cut to what it shows, over the guides'
// window with the rays, below a panel that the cut leaves out. The cut is made only on an X display
// without a compositing manager (offscreen the windows are blended):
//
//   Xvfb :93 -screen 0 1920x1080x24 &  DISPLAY=:93 QT_QPA_PLATFORM=xcb nwbench --benchmark_filter=BM_PenWindowRefresh
//
// Its CPU time is the program's; the wall time includes the X server's work.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "BenchApplication.h"
#include "PrivateDefaults.h"
#include "overlay/OverlayGuidesView.h"
#include "overlay/OverlayView.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Window.h"

long long nwbenchAllocationCount();  // EngineBench.cpp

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

// A refresh of a stroke under a vanishing-point tool whose only requests were the guide tools'
// hovers (every drag hovers both the ruler and the perspective tool): taken back as the pen's
// monitor does (withdrawn=1), or recorded (withdrawn=0, what every refresh of a stroke cost).
void BM_OverlayHoverRefresh(benchmark::State& state) {
    nw::bench::application();
    const nw::bench::PrivateDefaults defaults;
    auto view = std::make_shared<nw::OverlayView>(nw::platform::Rect{0, 0, 1920, 1080});
    view->setGuideTools(std::make_shared<RaysTools>(16));
    view->displayState = nw::OverlayViewDisplayState::TwoLockedPerspective;
    const bool withdrawn = state.range(0) != 0;
    view->requestRedraw();
    view->refresh();
    view->setStrokeInProgress(true);
    const auto before = view->drawingCounters().toolRecords;
    for (auto _ : state) {
        view->requestToolRedraw();
        if (withdrawn) view->withdrawDotOnlyToolRedraw();
        view->requestDisplayPass();
        view->refresh();
    }
    state.counters["toolRecords"] = static_cast<double>(view->drawingCounters().toolRecords - before);
    view->setStrokeInProgress(false);
}
BENCHMARK(BM_OverlayHoverRefresh)->Arg(0)->Arg(1)->ArgName("withdrawn")->Unit(benchmark::kMicrosecond);

// The smoothing visual's paths given to its two layers, as at each refresh of a stroke: a circle
// at the pen, a line and a circle for each of two filters, and the tip's circle. Each layer asks
// for the box of its old and new path. Arg 1 works the box out from the painter's path built for
// it, as the layers did before (the comparison).
void BM_SmoothingVisualPaths(benchmark::State& state) {
    using namespace nw::platform;
    nw::bench::application();
    const Rect screen{0, 0, 1920, 1080};
    auto host = std::make_shared<View>(screen);
    auto line = std::make_shared<ShapeLayer>(screen);
    auto tip = std::make_shared<ShapeLayer>(screen);
    host->addSubview(line);
    host->addSubview(tip);
    const bool painterBox = state.range(0) != 0;
    double x = 400;
    Rect boxes = Rect::null();
    const long long allocationsBefore = nwbenchAllocationCount();
    for (auto _ : state) {
        x = x > 1500 ? 400 : x + 16;
        BezierPath trail;
        trail.appendOval({x - 6, 594, 12, 12});
        const Point stages[] = {{x - 40, 580}, {x - 70, 565}};
        Point last{x, 600};
        for (const Point p : stages) {
            trail.moveTo(last);
            trail.lineTo(p);
            last = p;
        }
        trail.appendOval({stages[0].x - 2, stages[0].y - 2, 4, 4});
        BezierPath end;
        end.appendOval({last.x - 6, last.y - 6, 12, 12});
        if (painterBox) {
            boxes = boxes.unionWith(qtbridge::fromQt(trail.toQPainterPath().boundingRect()));
            boxes = boxes.unionWith(qtbridge::fromQt(end.toQPainterPath().boundingRect()));
        } else {
            boxes = boxes.unionWith(trail.bounds()).unionWith(end.bounds());
        }
        line->setPath(std::move(trail));
        tip->setPath(std::move(end));
    }
    benchmark::DoNotOptimize(boxes);
    state.counters["allocs_per_refresh"] = benchmark::Counter(
        static_cast<double>(nwbenchAllocationCount() - allocationsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SmoothingVisualPaths)->Arg(0)->Arg(1)->ArgName("painterBox")->Unit(benchmark::kMicrosecond);

// The smoothing visual's two layers drawn in a repaint of the area their old and new paths cover,
// as at each refresh of a stroke (a pen that moves 16 points a refresh, two filters behind it).
// Arg kept=1 draws them as the layers do, from the painter's path each keeps from its last
// change; kept=0 as before: the painter's path built again for the draw, the painter's whole
// state saved and restored around the stroke. The pixels are the same (ShapeLayers tests).
void BM_SmoothingVisualDraw(benchmark::State& state) {
    using namespace nw::platform;
    nw::bench::application();
    const bool kept = state.range(0) != 0;
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto blue = Color::systemBlue();
    const Rect screen{0, 0, 1920, 1080};
    auto line = std::make_shared<ShapeLayer>(screen);
    line->setStrokeColor(blue.withAlphaComponent(0.8));
    line->setLineWidth(1);
    auto tip = std::make_shared<ShapeLayer>(screen);
    tip->setFillColor(blue);
    double x = 400;
    for (auto _ : state) {
        x = x > 1500 ? 400 : x + 16;
        BezierPath trail;
        trail.appendOval({x - 3, 597, 6, 6});
        trail.moveTo({x, 600});
        trail.lineTo({x - 40, 580});
        trail.appendOval({x - 42, 578, 4, 4});
        trail.moveTo({x - 40, 580});
        trail.lineTo({x - 70, 565});
        BezierPath end;
        end.appendOval({x - 76, 559, 12, 12});
        QPainter painter(&image);
        painter.setClipRect(QRect(static_cast<int>(x) - 100, 1080 - 620, 120, 70));
        GraphicsContext context(painter, 1080, false);
        line->setPath(std::move(trail));
        tip->setPath(std::move(end));
        if (kept) {
            tip->draw(screen);
            line->draw(screen);
        } else {
            painter.fillPath(tip->path().toQPainterPath(), blue.toQColor());
            painter.save();
            QPen pen(blue.withAlphaComponent(0.8).toQColor());
            pen.setWidthF(1);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::SvgMiterJoin);
            pen.setMiterLimit(5);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(line->path().toQPainterPath());
            painter.restore();
        }
    }
}
BENCHMARK(BM_SmoothingVisualDraw)->Arg(0)->Arg(1)->ArgName("kept")->Unit(benchmark::kMicrosecond);

void BM_PenWindowRefresh(benchmark::State& state) {
    using namespace nw::platform;
    nw::bench::application();
    const nw::bench::PrivateDefaults defaults;
    FakeScreens::install({FakeScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}, 1, "Main"}});
    const Rect screen{0, 0, 1920, 1080};
    auto overlayWindow = [&screen](Window& window) {
        window.setBackgroundColor(Color::clear());
        window.setIgnoresMouseEvents(true);
        window.setOpaque(false);
        window.setOverlayPlacement(true);
    };
    Window pen(screen, WindowStyle::borderless);
    nw::OverlayGuidesWindow guides(screen, WindowStyle::borderless);
    overlayWindow(pen);
    overlayWindow(guides);
    guides.setExactShape(true);
    auto view = std::make_shared<nw::OverlayView>(screen);
    view->setGuideTools(std::make_shared<RaysTools>(static_cast<int>(state.range(0))));
    view->displayState = nw::OverlayViewDisplayState::TwoLockedPerspective;
    pen.setContentView(view);
    // The smoothing visual: a line of some 150 by 45 points behind the pen, with its circles.
    auto visual = std::make_shared<ShapeLayer>(screen);
    visual->setStrokeColor(Color::systemBlue());
    visual->setFillColor(std::nullopt);
    view->addSubview(visual);
    auto guidesView = std::make_shared<nw::OverlayGuidesView>(view, screen);
    guides.setContentView(guidesView);
    view->attachGuidesView(guidesView);
    // The floating panel over the overlays.
    Window panel(Rect{1600, 200, 240, 700}, WindowStyle::borderless);
    panel.setLevel(WindowLevel::floating);
    pen.orderFront();
    guides.orderFront();
    panel.orderFront();
    view->requestRedraw();
    view->refresh();
    QCoreApplication::processEvents();
    guides.updateShapes();
    pen.updateShapes();
    double x = 400;
    for (auto _ : state) {
        x = x > 1500 ? 400 : x + 16;
        view->startpoint = {x, 600};
        BezierPath trail;
        trail.appendOval({x - 6, 594, 12, 12});
        trail.moveTo({x, 600});
        trail.lineTo({x - 140, 560});
        trail.appendOval({x - 144, 556, 8, 8});
        visual->setPath(std::move(trail));
        view->requestToolRedraw();
        view->refresh();
        QCoreApplication::processEvents();  // the window paints what changed
        pen.updateShapes();
    }
    // Each refresh painted the pen's window, which then showed the dot and the panel was left out.
    state.counters["passesPerRefresh"] =
        static_cast<double>(view->drawingCounters().passes) / static_cast<double>(state.iterations());
    state.counters["shownRects"] = static_cast<double>(pen.drawnRegion().rectCount());
    view->setStrokeInProgress(false);
    panel.orderOut();
    guides.orderOut();
    pen.orderOut();
    FakeScreens::uninstall();
}
BENCHMARK(BM_PenWindowRefresh)->Arg(360)->ArgName("rays")->Unit(benchmark::kMicrosecond);

}  // namespace
