// A see-through window's cut kept between looks: after every change, what it gives the window system
// (the cut, its runs, whether it differs from the cut given before, and what replacing that one
// uncovers) must be exactly what working out the whole window afresh gives.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ShapeCut.h"

namespace nw::platform::detail {
namespace {

// The whole-window computation, pixel by pixel.
bool bit(const QImage& mask, int x, int y) { return (mask.constScanLine(y)[x >> 3] >> (x & 7)) & 1; }
void setBit(QImage& mask, int x, int y, bool on) {
  uchar& byte = mask.scanLine(y)[x >> 3];
  byte = on ? uchar(byte | (1u << (x & 7))) : uchar(byte & ~(1u << (x & 7)));
}
QImage emptyMask(QSize size) {
  QImage mask(size, QImage::Format_MonoLSB);
  mask.fill(0);
  return mask;
}
QImage wholeCut(const QImage& alpha, int threshold, const QRegion& covered) {
  QImage mask = emptyMask(alpha.size());
  for (int y = 0; y < alpha.height(); ++y)
    for (int x = 0; x < alpha.width(); ++x)
      setBit(mask, x, y, alpha.constScanLine(y)[x] > threshold && !covered.contains(QPoint(x, y)));
  return mask;
}
std::size_t wholeRuns(const QImage& mask) {
  std::size_t runs = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) runs += bit(mask, x, y) && (x == 0 || !bit(mask, x - 1, y));
  return runs;
}
bool samePixels(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (bit(a, x, y) != bit(b, x, y)) return false;
  return true;
}
std::size_t wholeUncoveredRuns(const QImage& before, const QImage& after, const QRegion& covered) {
  QImage gone = emptyMask(before.size());
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      setBit(gone, x, y, bit(before, x, y) && !bit(after, x, y) && !covered.contains(QPoint(x, y)));
  return wholeRuns(gone);
}

// The window's pixels: a drawing of alpha `a` in `r`, as its paint leaves them.
struct Pixels {
  QImage alpha;
  int threshold = 0;
  QRegion covered;
};

TEST(ShapeCut, FollowsEveryChangeExactlyAsTheWholeWindowWorkedOutAfresh) {
  // Wider than a word of 64 pixels and no multiple of 8, so that rows end inside a byte.
  const QSize size(203, 77);
  ShapeCut cut;
  cut.reset(size);
  Pixels whole{QImage(size, QImage::Format_Alpha8), 0, {}};
  whole.alpha.fill(0);

  // Paints `a` into `r`, in the kept alpha and in the whole window's, and names the area.
  const auto paint = [&](QRect r, uchar a) {
    for (QImage* image : {&cut.alpha(), &whole.alpha})
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) image->scanLine(y)[x] = a;
    cut.alphaChanged(r);
  };
  const auto line = [&](int x0, int y, int length, uchar a) { paint(QRect(x0, y, length, 1), a); };
  struct Step {
    std::string name;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"nothing drawn yet", [] {}},
      {"a stroke's preview appears", [&] { paint(QRect(10, 20, 60, 12), 200); }},
      {"it grows across a word's edge", [&] { paint(QRect(60, 20, 90, 12), 200); }},
      {"a faint fringe appears", [&] { line(10, 32, 140, 20); }},
      {"it shrinks", [&] { paint(QRect(100, 20, 50, 13), 0); }},
      {"it moves: old place cleared, new one drawn", [&] {
         paint(QRect(10, 20, 90, 13), 0);
         paint(QRect(30, 50, 90, 12), 180);
       }},
      {"a panel covers part of it", [&] {
         whole.covered = QRegion(100, 40, 70, 37);
         cut.setCovered(whole.covered);
       }},
      {"the drawing changes under the panel only", [&] { paint(QRect(110, 55, 8, 3), 250); }},
      {"a second window covers more, from the left edge", [&] {
         whole.covered += QRect(0, 0, 17, 60);
         cut.setCovered(whole.covered);
       }},
      {"the faintest pixels are left out (threshold up)", [&] {
         whole.threshold = 24;
         cut.setThreshold(24);
       }},
      {"a faint drawing below the threshold appears", [&] { line(5, 70, 198, 16); }},
      {"the threshold comes back down", [&] {
         whole.threshold = 0;
         cut.setThreshold(0);
       }},
      {"the panel moves away", [&] {
         whole.covered = QRegion(0, 0, 17, 60);
         cut.setCovered(whole.covered);
       }},
      {"a drawing reaches the right and bottom edges", [&] { paint(QRect(190, 70, 13, 7), 90); }},
      {"a change that leaves the pixels as they were", [&] { paint(QRect(30, 50, 10, 2), 180); }},
      {"everything cleared, nothing covered", [&] {
         paint(QRect(QPoint(0, 0), size), 0);
         whole.covered = QRegion();
         cut.setCovered(whole.covered);
       }},
  };

  QImage given = cut.cut().copy();  // the cut the window system has
  cut.forgetChanges();
  for (const Step& step : steps) {
    step.change();
    const QImage expected = wholeCut(whole.alpha, whole.threshold, whole.covered);
    const QImage drawn = wholeCut(whole.alpha, whole.threshold, QRegion());
    EXPECT_TRUE(samePixels(cut.cut(), expected)) << step.name;
    EXPECT_TRUE(samePixels(cut.drawn(), drawn)) << step.name;
    EXPECT_EQ(cut.cutRuns(), wholeRuns(expected)) << step.name;
    EXPECT_EQ(cut.drawnRuns(), wholeRuns(drawn)) << step.name;
    EXPECT_EQ(runCount(cut.cut()), wholeRuns(expected)) << step.name;
    const bool differs = !samePixels(given, expected);
    EXPECT_EQ(cut.differsFrom(given), differs) << step.name;
    EXPECT_EQ(cut.uncoveredRuns(given), wholeUncoveredRuns(given, expected, whole.covered)) << step.name;
    // The window brings its given cut up to date where the rows changed.
    if (differs) cut.copyChangesTo(given);
    EXPECT_TRUE(samePixels(given, expected)) << step.name;
    cut.forgetChanges();
  }
}

// The whole-mask helpers the window uses for shapes that are not kept, at a byte's and a word's edges.
TEST(ShapeCut, MaskHelpersSetAndClearExactlyTheirArea) {
  const QSize size(150, 3);
  QImage alpha(size, QImage::Format_Alpha8);
  alpha.fill(0);
  for (int x = 3; x < 141; ++x) alpha.scanLine(1)[x] = uchar(x);
  QImage mask = emptyMask(size);
  thresholdMask(mask, alpha, 9, QRect(0, 0, 150, 3));
  EXPECT_TRUE(samePixels(mask, wholeCut(alpha, 9, QRegion())));
  EXPECT_EQ(runCount(mask), 1u);
  const QRegion area = QRegion(5, 0, 60, 3) + QRect(66, 1, 1, 1) + QRect(129, 0, 3, 2);
  clearMask(mask, area);
  EXPECT_TRUE(samePixels(mask, wholeCut(alpha, 9, area)));
  EXPECT_EQ(runCount(mask), wholeRuns(mask));
}

// A pixel as stored (premultiplied), as the X server reads it.
QRgb raw(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

// Shown without blending, a window's smoothed edges: what the screen shows (fill) within the cut
// (what drop leaves drawn) is, at every pixel, the window's own look there, never a faint pixel's
// premultiplied darkness; the edge pixels less than half covered leave the cut, the others stay;
// what lies away from the edge (text smoothed over a translucent surface) and outside the area
// stays as drawn. Finished again (a later paint beside finished pixels), the screen shows the same.
TEST(ShapeCut, FinishedEdgesShowTheWindowsOwnLookAndLeaveTheirFaintPixelsOutOfTheCut) {
  struct Case {
    const char* name;
    QColor fill;  // of a rounded rectangle on a transparent window
    bool text;    // smoothed text drawn inside it
  };
  const Case cases[] = {
      {"opaque light", QColor(236, 236, 236), false},
      {"opaque dark", QColor(40, 40, 42), false},
      {"translucent bar", QColor(10, 100, 220, 115), false},
      {"translucent material with text", QColor(245, 245, 245, 235), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage drawn(60, 40, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
      QPainter p(&drawn);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(3.3, 2.6, 50.2, 33.5), 9.5, 9.5);
      p.fillPath(shape, c.fill);
      if (c.text) {
        p.setPen(QPen(Qt::black, 1.3));
        p.drawLine(QPointF(14.2, 12.4), QPointF(40.7, 25.1));
      }
    }
    const QRgb inside = raw(drawn, 28, 8);  // the surface's own look, away from the text
    const QRect area(0, 0, 45, 40);          // the window's left part painted again
    QImage shown = drawn, cut = drawn;
    finishEdgePixels(drawn, shown, area, EdgeFinish::fill);
    finishEdgePixels(drawn, cut, area, EdgeFinish::drop);
    int dropped = 0, filled = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb before = raw(drawn, x, y), screen = raw(shown, x, y), kept = raw(cut, x, y);
        if (!area.contains(x, y)) {
          EXPECT_EQ(screen, before) << x << "," << y;
          EXPECT_EQ(kept, before) << x << "," << y;
          continue;
        }
        dropped += qAlpha(kept) == 0 && qAlpha(before) != 0;
        filled += screen != before;
        // Dropped only: faint pixels.
        if (qAlpha(kept) != qAlpha(before)) {
          EXPECT_EQ(qAlpha(kept), 0);
          EXPECT_LT(2 * qAlpha(before), qAlpha(inside)) << x << "," << y;
        } else if (qAlpha(before) != 0 && !c.text) {
          EXPECT_GE(2 * qAlpha(before), qAlpha(inside)) << x << "," << y;
        }
        if (qAlpha(kept) == 0 || c.text) continue;
        // Every pixel the cut shows looks like the surface's inside (the X server shows no alpha),
        // and keeps its own alpha.
        EXPECT_EQ(screen | 0xff000000u, inside | 0xff000000u) << x << "," << y;
        EXPECT_EQ(qAlpha(screen), qAlpha(before)) << x << "," << y;
      }
    EXPECT_GT(dropped, 8);
    EXPECT_GT(filled, 8);
    QImage again = shown;
    finishEdgePixels(shown, again, area, EdgeFinish::fill);
    for (int y = 0; y < drawn.height() && !c.text; ++y)
      for (int x = 0; x < area.right(); ++x)
        if (qAlpha(raw(cut, x, y)) != 0) {
          EXPECT_EQ(raw(again, x, y), raw(shown, x, y)) << "again " << x << "," << y;
        }
    if (c.text) {
      // The text's smoothing, away from the edge, is the drawing's own.
      for (int y = 10; y < 28; ++y)
        for (int x = 12; x < 42; ++x) EXPECT_EQ(raw(shown, x, y), raw(drawn, x, y)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace nw::platform::detail
