// A shape layer's drawing, pixel for pixel as its path filled and stroked straight with Qt.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <vector>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ShapeLayer.h"

namespace nw::platform {
namespace {

// The smoothing visual's line (a circle at the pen, a line and a circle for each stage but the
// last) and its tip (a disc at the last stage), in an unflipped view.
struct Visual {
  BezierPath line, tip;
};
Visual visual(Point pen, const std::vector<Point>& stages) {
  Visual v;
  v.line.appendOval({pen.x - 3, pen.y - 3, 6, 6});
  Point last = pen;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    v.line.moveTo(last);
    v.line.lineTo(stages[i]);
    if (i + 1 < stages.size()) v.line.appendOval({stages[i].x - 2, stages[i].y - 2, 4, 4});
    last = stages[i];
  }
  v.tip.appendOval({last.x - 6, last.y - 6, 12, 12});
  return v;
}

// Layers that are given one path after another (their painter's path built into the same memory
// each time) draw what a painter draws for the last path alone, at scale 1 and 2 and into a
// clip of several rectangles as a window's repaint has.
TEST(ShapeLayers, DrawTheirLastPathAsThePainterDrawsIt) {
  struct Case {
    const char* name;
    Point pen;
    std::vector<Point> stages;
  };
  const std::vector<Case> cases = {
      {"slow stroke", {200.3, 150.6}, {{198.1, 149.2}, {196.7, 148.4}}},
      {"fast stroke", {260.5, 40.25}, {{180.7, 90.1}, {90.2, 170.9}}},
      {"steep and backwards", {60.1, 20.4}, {{75.6, 110.3}, {70.2, 190.8}}},
      {"many stages", {150.5, 100.5}, {{140, 98}, {120.3, 90.7}, {100.9, 60.2}, {80.4, 65.5}, {41.3, 30.3}}},
      {"one stage on whole points", {100, 120}, {{130, 121}}},
  };
  const Color stroke = Color::systemBlue().withAlphaComponent(0.8);
  const Color fill = Color::systemBlue();
  const Size size{300, 200};
  const Rect frame{{0, 0}, size};
  const QRegion area = QRegion(20, 10, 200, 120) + QRegion(60, 60, 220, 130);
  auto blank = [&](double scale) {
    QImage image(int(size.width * scale), int(size.height * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(40, 160, 90, 120));
    return image;
  };
  for (const double scale : {1.0, 2.0}) {
    for (const bool clipped : {false, true}) {
      // One pair of layers for the whole table: each case's paths replace the case's before.
      auto line = std::make_shared<ShapeLayer>(frame);
      line->setStrokeColor(stroke);
      line->setFillColor(std::nullopt);
      line->setLineWidth(1);
      auto tip = std::make_shared<ShapeLayer>(frame);
      tip->setFillColor(fill);
      tip->setStrokeColor(std::nullopt);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale << (clipped ? ", clipped" : ""));
        const Visual v = visual(c.pen, c.stages);
        line->setPath(v.line);
        tip->setPath(v.tip);

        QImage drawn = blank(scale);
        {
          QPainter painter(&drawn);
          if (clipped) painter.setClipRegion(area);
          GraphicsContext ctx(painter, size.height, false);
          tip->draw(frame);
          line->draw(frame);
        }
        // Straight with Qt: the tip filled, then the line stroked with a pen of 1 point.
        QImage expected = blank(scale);
        {
          QPainter painter(&expected);
          if (clipped) painter.setClipRegion(area);
          GraphicsContext ctx(painter, size.height, false);  // the flip and the antialiasing
          painter.fillPath(v.tip.toQPainterPath(), fill.toQColor());
          painter.save();
          QPen pen(stroke.toQColor());
          pen.setWidthF(1);
          pen.setCapStyle(Qt::FlatCap);
          pen.setJoinStyle(Qt::SvgMiterJoin);
          pen.setMiterLimit(5);
          painter.setPen(pen);
          painter.setBrush(Qt::NoBrush);
          painter.drawPath(v.line.toQPainterPath());
          painter.restore();
        }
        ASSERT_EQ(drawn.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
          for (int x = 0; x < drawn.width(); ++x) differing += drawn.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(drawn, blank(scale));  // the visual showed
      }
      // An emptied path draws nothing.
      line->setPath(BezierPath());
      tip->setPath(BezierPath());
      QImage drawn = blank(scale);
      {
        QPainter painter(&drawn);
        GraphicsContext ctx(painter, size.height, false);
        tip->draw(frame);
        line->draw(frame);
      }
      EXPECT_EQ(drawn, blank(scale));
    }
  }
}

}  // namespace
}  // namespace nw::platform
