// One slider step in the floating panel and its redraw, in a plain panel and in a faded one (the
// panel of a suspended application is shown at 60 % opacity). The fade must not make each frame
// of a drag much dearer: the faded panel re-renders only the slider's region.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchApplication.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"

namespace {

using namespace nw::platform;

// A section row of the panel: a rounded card with a title, as many as the panel shows.
class Row final : public View {
 public:
  Row(const Rect& frame, std::string title) : View(frame), title_(std::move(title)) {}
  void draw(const Rect&) override {
    GraphicsContext& ctx = *GraphicsContext::current();
    ctx.setFillColor(Color::gray(0, 0.06));
    ctx.fillPath(BezierPath::withRoundedRect(bounds().insetBy(4, 2), CornerRadii::all(8), CornerCurve::continuous));
    TextAttributes a;
    a.font = Font::system(11, FontWeight::medium);
    ctx.drawText(title_, Rect{12, 8, bounds().width() - 24, 16}, a);
  }

 private:
  std::string title_;
};

void BM_PanelSliderFrame(benchmark::State& state) {
  nw::bench::application();
  bool faded = state.range(0) != 0;
  Window window(Rect{100, 100, 240, 640}, WindowStyle::borderless);
  auto panel = window.contentViewShared();
  panel->setBackgroundColor(Color::regularMaterial());
  panel->setCornerRadius(12);
  panel->setCornerCurve(CornerCurve::continuous);
  for (int i = 0; i < 18; ++i)
    panel->addSubview(std::make_shared<Row>(Rect{0, 640.0 - 34 * (i + 1), 240, 32}, "Section " + std::to_string(i)));
  auto slider = std::make_shared<Slider>(Rect{10, 20, 220, 24});
  panel->addSubview(slider);
  if (faded) panel->setAlphaValue(0.6);
  window.orderFront();
  QCoreApplication::processEvents();

  Point press = slider->convertPointToView({20, 12}, nullptr);
  window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDown, press));
  double x = 0;
  for (auto _ : state) {
    x = x >= 200 ? 0 : x + 1;
    window.sendEvent(UIEvent::mouse(UIEventType::leftMouseDragged, {press.x + x, press.y}));
    slider->displayIfNeeded();
  }
  window.sendEvent(UIEvent::mouse(UIEventType::leftMouseUp, press));
  state.SetLabel(faded ? "faded" : "plain");
}
BENCHMARK(BM_PanelSliderFrame)->Arg(0)->Arg(1);

}  // namespace
