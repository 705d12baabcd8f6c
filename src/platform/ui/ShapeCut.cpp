#include "platform/ui/ShapeCut.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace nw::platform::detail {

namespace {

// The runs of set pixels of one row of `width` pixels.
std::size_t rowRuns(const uchar* line, int width) {
  std::size_t runs = 0;
  const int bytes = (width + 7) / 8;
  bool previous = false;
  for (int i = 0; i < bytes; ++i) {
    // Most of an overlay's mask is empty: eight bytes at a time where they are.
    if (!previous && (i & 7) == 0 && i + 8 <= bytes) {
      std::uint64_t word;
      std::memcpy(&word, line + i, sizeof word);
      if (word == 0) {
        i += 7;
        continue;
      }
    }
    const uchar byte = line[i];
    if (byte == 0 || byte == 0xff) {
      runs += byte != 0 && !previous;
      previous = byte != 0;
      continue;
    }
    for (int b = 0; b < 8 && i * 8 + b < width; ++b) {
      const bool set = (byte >> b) & 1;
      runs += set && !previous;
      previous = set;
    }
  }
  return runs;
}

// Sets the bits [x0, x1) of a row where the alpha is above `threshold`, and clears the others.
void thresholdRow(uchar* bits, const uchar* alpha, int x0, int x1, int threshold) {
  auto one = [&](int x) {
    const uchar bit = uchar(1u << (x & 7));
    if (alpha[x] > threshold)
      bits[x >> 3] |= bit;
    else
      bits[x >> 3] &= uchar(~bit);
  };
  int x = x0;
  for (; x < x1 && (x & 7) != 0; ++x) one(x);
  for (; x + 8 <= x1; x += 8) {
    unsigned byte = 0;
    for (int k = 0; k < 8; ++k) byte |= unsigned(alpha[x + k] > threshold) << k;
    bits[x >> 3] = uchar(byte);
  }
  for (; x < x1; ++x) one(x);
}

// Clears the bits [x0, x1) of a row.
void clearSpan(uchar* bits, int x0, int x1) {
  int x = x0;
  for (; x < x1 && (x & 7) != 0; ++x) bits[x >> 3] &= uchar(~(1u << (x & 7)));
  if (const int whole = (x1 - x) / 8; whole > 0) {
    std::memset(bits + (x >> 3), 0, std::size_t(whole));
    x += whole * 8;
  }
  for (; x < x1; ++x) bits[x >> 3] &= uchar(~(1u << (x & 7)));
}

// Clears the pixels of row `y` (of `width` pixels) that `area` covers.
void clearCovered(uchar* bits, int y, int width, const QRegion& area) {
  for (const QRect& r : area)
    if (r.top() <= y && y <= r.bottom()) clearSpan(bits, std::max(0, r.left()), std::min(width, r.right() + 1));
}

}  // namespace

std::size_t runCount(const QImage& mask) {
  std::size_t runs = 0;
  for (int y = 0; y < mask.height(); ++y) runs += rowRuns(mask.constScanLine(y), mask.width());
  return runs;
}

void thresholdMask(QImage& mask, const QImage& alpha, int threshold, const QRect& area) {
  const QRect r = area & mask.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) thresholdRow(mask.scanLine(y), alpha.constScanLine(y), r.left(), r.right() + 1, threshold);
}

void clearMask(QImage& mask, const QRegion& area) {
  for (const QRect& r : area) {
    const QRect px = r & mask.rect();
    for (int y = px.top(); y <= px.bottom(); ++y) clearSpan(mask.scanLine(y), px.left(), px.right() + 1);
  }
}

void finishEdgePixels(const QImage& source, QImage& out, const QRect& area, EdgeFinish mode) {
  const QRect r = area & source.rect() & out.rect();
  const int w = source.width(), h = source.height();
  // The rows around the pixel's, looked up once a row (a translucent fill, the whole of a panel in
  // the dark look, has every pixel partly covered).
  const QRgb* rows[2 * kEdgeReach + 1];
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const int top = std::max(0, y - kEdgeReach), bottom = std::min(h - 1, y + kEdgeReach);
    for (int v = top; v <= bottom; ++v) rows[v - top] = reinterpret_cast<const QRgb*>(source.constScanLine(v));
    const QRgb* line = rows[y - top];
    for (int x = r.left(); x <= r.right(); ++x) {
      const int a = qAlpha(line[x]);
      if (a == 0 || a == 255) continue;
      // The most covered pixel beside it (the first of them, row by row)...
      QRgb most = line[x];
      const int left = std::max(0, x - kEdgeReach), right = std::min(w - 1, x + kEdgeReach);
      for (int v = std::max(top, y - kEdgeLookReach); v <= std::min(bottom, y + kEdgeLookReach); ++v) {
        const QRgb* near = rows[v - top];
        for (int u = std::max(0, x - kEdgeLookReach); u <= std::min(w - 1, x + kEdgeLookReach); ++u)
          if (qAlpha(near[u]) > qAlpha(most)) most = near[u];
      }
      const int m = qAlpha(most);
      // ...and whether one a little further is less than half as covered. Inside what the window
      // draws (none is), or its most covered part: as drawn.
      if (m == a) continue;
      bool edge = false;
      for (int v = top; v <= bottom && !edge; ++v) {
        const QRgb* near = rows[v - top];
        for (int u = left; u <= right; ++u)
          if (2 * qAlpha(near[u]) < m) {
            edge = true;
            break;
          }
      }
      if (!edge) continue;
      if (mode == EdgeFinish::fill) {
        // The look of the most covered pixel beside it, where that is of its own colour (not where
        // two colours meet, one laid over the other); its own alpha is kept.
        const auto colour = [](QRgb c, int channel) { return channel * 255 / std::max(1, qAlpha(c)); };
        const QRgb own = line[x];
        const bool alike = std::abs(colour(own, qRed(own)) - colour(most, qRed(most))) <= kEdgeColourSpread &&
                           std::abs(colour(own, qGreen(own)) - colour(most, qGreen(most))) <= kEdgeColourSpread &&
                           std::abs(colour(own, qBlue(own)) - colour(most, qBlue(most))) <= kEdgeColourSpread;
        if (alike) reinterpret_cast<QRgb*>(out.scanLine(y))[x] = qRgba(qRed(most), qGreen(most), qBlue(most), a);
      }
      else if (2 * a < m)
        reinterpret_cast<QRgb*>(out.scanLine(y))[x] = 0;
    }
  }
}

void ShapeCut::reset(QSize size) {
  *this = ShapeCut();
  if (size.isEmpty()) return;
  alpha_ = QImage(size, QImage::Format_Alpha8);
  alpha_.fill(0);
  drawn_ = QImage(size, QImage::Format_MonoLSB);
  drawn_.fill(0);
  cut_ = drawn_.copy();
  drawnRowRuns_.assign(std::size_t(size.height()), 0);
  cutRowRuns_.assign(std::size_t(size.height()), 0);
  changedRows_ = QRegion(0, 0, 1, size.height());
  row_.assign(std::size_t(drawn_.bytesPerLine()), 0);
}

void ShapeCut::markStale(int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, drawn_.height() - 1);
  if (top <= bottom) staleRows_ += QRect(0, top, 1, bottom - top + 1);
}

void ShapeCut::alphaChanged(const QRect& area) {
  const QRect r = area & drawn_.rect();
  if (r.isEmpty()) return;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    uchar* line = drawn_.scanLine(y);
    thresholdRow(line, alpha_.constScanLine(y), r.left(), r.right() + 1, threshold_);
    const auto runs = std::uint32_t(rowRuns(line, drawn_.width()));
    drawnRuns_ = drawnRuns_ - drawnRowRuns_[std::size_t(y)] + runs;
    drawnRowRuns_[std::size_t(y)] = runs;
  }
  markStale(r.top(), r.bottom());
}

void ShapeCut::setThreshold(int threshold) {
  threshold_ = threshold;
  if (isNull()) return;
  thresholdMask(drawn_, alpha_, threshold, drawn_.rect());
  drawnRuns_ = 0;
  for (int y = 0; y < drawn_.height(); ++y) {
    drawnRowRuns_[std::size_t(y)] = std::uint32_t(rowRuns(drawn_.constScanLine(y), drawn_.width()));
    drawnRuns_ += drawnRowRuns_[std::size_t(y)];
  }
  markStale(0, drawn_.height() - 1);
}

void ShapeCut::setCovered(const QRegion& covered) {
  if (covered == covered_) return;
  // Only the rows where the old and the new area differ are cut again.
  for (const QRect& r : covered.xored(covered_)) markStale(r.top(), r.bottom());
  covered_ = covered;
}

void ShapeCut::updateCut() {
  if (staleRows_.isEmpty()) return;
  const auto bytes = std::size_t(drawn_.bytesPerLine());
  for (const QRect& band : staleRows_) {
    for (int y = band.top(); y <= band.bottom(); ++y) {
      uchar* line = cut_.scanLine(y);
      std::memcpy(line, drawn_.constScanLine(y), bytes);
      clearCovered(line, y, cut_.width(), covered_);
      const auto runs = std::uint32_t(rowRuns(line, cut_.width()));
      cutRuns_ = cutRuns_ - cutRowRuns_[std::size_t(y)] + runs;
      cutRowRuns_[std::size_t(y)] = runs;
    }
    changedRows_ += band;
  }
  staleRows_ = QRegion();
}

const QImage& ShapeCut::cut() {
  updateCut();
  return cut_;
}

std::size_t ShapeCut::cutRuns() {
  updateCut();
  return cutRuns_;
}

bool ShapeCut::differsFrom(const QImage& given) {
  updateCut();
  if (given.size() != cut_.size() || given.format() != cut_.format()) return true;
  const auto bytes = std::size_t(std::min(given.bytesPerLine(), cut_.bytesPerLine()));
  for (const QRect& band : changedRows_)
    for (int y = band.top(); y <= band.bottom(); ++y)
      if (std::memcmp(cut_.constScanLine(y), given.constScanLine(y), bytes) != 0) return true;
  return false;
}

std::size_t ShapeCut::uncoveredRuns(const QImage& given) {
  updateCut();
  if (given.size() != cut_.size()) return runCount(given);
  const auto bytes = std::size_t(std::min(given.bytesPerLine(), cut_.bytesPerLine()));
  std::size_t runs = 0;
  for (const QRect& band : changedRows_)
    for (int y = band.top(); y <= band.bottom(); ++y) {
      const uchar* before = given.constScanLine(y);
      const uchar* after = cut_.constScanLine(y);
      for (std::size_t i = 0; i < bytes; ++i) row_[i] = uchar(before[i] & ~after[i]);
      clearCovered(row_.data(), y, cut_.width(), covered_);
      runs += rowRuns(row_.data(), cut_.width());
    }
  return runs;
}

void ShapeCut::copyChangesTo(QImage& given) {
  updateCut();
  if (given.size() != cut_.size() || given.format() != cut_.format()) {
    given = cut_.copy();
    return;
  }
  const auto bytes = std::size_t(std::min(given.bytesPerLine(), cut_.bytesPerLine()));
  for (const QRect& band : changedRows_)
    for (int y = band.top(); y <= band.bottom(); ++y) std::memcpy(given.scanLine(y), cut_.constScanLine(y), bytes);
}

void ShapeCut::forgetChanges() { changedRows_ = QRegion(); }

}  // namespace nw::platform::detail
