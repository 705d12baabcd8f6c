#pragma once
// What a see-through window shows, kept between looks so that a look costs what changed, not the
// window: the alpha of every window pixel, the mask of the pixels above a threshold (the drawn
// mask), and the cut, the drawn mask less what the program's own windows cover, each with its runs
// of set pixels counted row by row. Internal to the UI layer (Window's shapes).
//
//     cut.alpha() ... written in `area` ...;  cut.alphaChanged(area);
//     cut.setCovered(areaOfProgramWindows);
//     if (cut.differsFrom(given)) { ... cut.uncoveredRuns(given) ...; cut.copyChangesTo(given); }
//     cut.forgetChanges();
//
// Masks are QImage::Format_MonoLSB, device pixels from the window's top left; their row padding
// stays clear. Main thread only.
#include <QImage>
#include <QRegion>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nw::platform::detail {

class ShapeCut {
 public:
  /// Starts over at `size` (device pixels): all alpha zero, nothing drawn, nothing covered, every
  /// row changed. A null size forgets everything.
  void reset(QSize size);
  QSize size() const { return drawn_.size(); }
  bool isNull() const { return drawn_.isNull(); }

  /// The window's alpha (QImage::Format_Alpha8): the owner writes it, then names the area.
  QImage& alpha() { return alpha_; }
  const QImage& alpha() const { return alpha_; }
  /// The alpha in `area` changed: the drawn mask and the cut follow there.
  void alphaChanged(const QRect& area);

  /// A pixel is drawn where its alpha is above `threshold` (every pixel looked at again).
  void setThreshold(int threshold);
  int threshold() const { return threshold_; }
  const QImage& drawn() const { return drawn_; }
  /// The runs of set pixels of the drawn mask, row by row (the most rectangles its region has).
  std::size_t drawnRuns() const { return drawnRuns_; }

  /// What the program's own windows cover (device pixels): left out of the cut.
  void setCovered(const QRegion& covered);
  const QRegion& covered() const { return covered_; }
  /// The drawn mask less what is covered.
  const QImage& cut();
  std::size_t cutRuns();

  /// Whether the cut differs from `given`, a mask of its size that was the cut when the changes
  /// were last forgotten (only the rows changed since are compared).
  bool differsFrom(const QImage& given);
  /// The runs of the pixels set in `given` (as above) and in neither the cut nor what is covered:
  /// what the cut uncovers of the window system's desktop when it replaces `given`.
  std::size_t uncoveredRuns(const QImage& given);
  /// Makes `given` (as above) the cut as it is now, copying only the rows changed since.
  void copyChangesTo(QImage& given);
  /// The cut as it is now was given: later comparisons look only at the rows changed after.
  void forgetChanges();

 private:
  void markStale(int top, int bottom);
  void updateCut();

  QImage alpha_, drawn_, cut_;
  int threshold_ = 0;
  QRegion covered_;
  std::vector<std::uint32_t> drawnRowRuns_, cutRowRuns_;
  std::size_t drawnRuns_ = 0, cutRuns_ = 0;
  // Rows of the cut to work out again from the drawn mask, and rows changed since the changes were
  // last forgotten (bands of QRect(0, top, 1, height)).
  QRegion staleRows_, changedRows_;
  std::vector<uchar> row_;  // a row's worth of scratch bits
};

/// The runs of set pixels of a mask (QImage::Format_MonoLSB), row by row.
std::size_t runCount(const QImage& mask);
/// Sets the bits of `mask` in `area` where `alpha` (QImage::Format_Alpha8, of the mask's size) is
/// above `threshold`, and clears the others there.
void thresholdMask(QImage& mask, const QImage& alpha, int threshold, const QRect& area);
/// Clears the pixels of `mask` in `area`.
void clearMask(QImage& mask, const QRegion& area);
/// How far (pixels) finishEdgePixels looks around a pixel for a fainter one, and for the most
/// covered one.
inline constexpr int kEdgeReach = 4;
inline constexpr int kEdgeLookReach = 2;
/// How far (per channel, unpremultiplied) an edge pixel's colour may be from the most covered one's
/// for it to take that one's look.
inline constexpr int kEdgeColourSpread = 32;
/// What finishEdgePixels does with the smoothed edge of what a window draws, for a desktop that shows
/// its pixels as they are (premultiplied, without blending): an edge pixel is a partly covered one
/// with a pixel within kEdgeReach (itself, or one near) less than half as covered as the most
/// covered one within kEdgeLookReach. `fill` (what the screen shows) gives each of that most covered
/// pixel's colour the look of that pixel, and keeps its own alpha, which the X server does not
/// show: a later look at the pixels finished judges them as drawn, whatever was finished beside
/// them. `drop` (for the window's cut) makes those less than half as covered transparent.
enum class EdgeFinish { fill, drop };
/// Finishes the edge pixels of `area` in `out`, looking at `source` (premultiplied ARGB32 of the
/// same size; `out` may share its data, and is written only where a pixel changes).
void finishEdgePixels(const QImage& source, QImage& out, const QRect& area, EdgeFinish mode);

}  // namespace nw::platform::detail
