#pragma once
// A view that draws with a function given by the test and counts its draw passes.

#include <QColor>
#include <QImage>
#include <functional>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

namespace nw::platform::testing {

class DrawingView : public View {
 public:
  using Fn = std::function<void(GraphicsContext&, const Rect&)>;
  DrawingView(const Rect& frame, bool flipped, Fn fn = {}) : View(frame), flipped_(flipped), fn_(std::move(fn)) {}
  bool isFlipped() const override { return flipped_; }
  void draw(const Rect& dirty) override {
    ++draws;
    lastDirty = dirty;
    if (fn_) fn_(*GraphicsContext::current(), dirty);
  }
  int draws = 0;
  Rect lastDirty = Rect::null();

 private:
  bool flipped_;
  Fn fn_;
};

/// Whether the pixel is close to the colour (alpha included).
inline bool near(QColor c, int r, int g, int b, int a = 255, int tolerance = 40) {
  return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
         std::abs(c.blue() - b) <= tolerance && std::abs(c.alpha() - a) <= tolerance;
}
inline bool isClear(QColor c) { return c.alpha() < 20; }

}  // namespace nw::platform::testing
