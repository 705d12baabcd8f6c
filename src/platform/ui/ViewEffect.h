#pragma once
// The effect behind a view's alpha, saturation and rounded clipping of its subviews. Internal to
// the UI layer.
//
// The view's widget and all its children are rendered into a cached image; each paint pass
// re-renders only the region Qt asks to paint (what changed below the view) and composites the
// cache with the view's alpha, saturation and clip shape. Qt's own effects re-render the whole
// subtree for every change inside it, which makes a slider frame in a faded panel about twenty
// times dearer than in a plain one.

#include <QGraphicsEffect>
#include <QImage>
#include <QPainterPath>

namespace nw::platform::detail {

class ViewEffect final : public QGraphicsEffect {
 public:
  explicit ViewEffect(QWidget* widget);

  void setOpacity(double opacity);
  void setSaturation(double saturation);
  /// The shape outside which nothing is shown, in the widget's coordinates (empty: no clip).
  void setClipShape(const QPainterPath& shape);
  double opacity() const { return opacity_; }
  double saturation() const { return saturation_; }

  /// Tests and benchmarks: how many device pixels were re-rendered into the cache so far.
  long long renderedPixels() const { return renderedPixels_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  void process(const QRect& logical, double dpr);

  QWidget* widget_;
  QImage cache_;  // the subtree as drawn
  QImage shown_;  // saturation and clip applied
  double opacity_ = 1.0;
  double saturation_ = 1.0;
  QPainterPath clip_;
  bool full_ = true;
  long long renderedPixels_ = 0;
};

}  // namespace nw::platform::detail
