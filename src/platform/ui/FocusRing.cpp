/*
 * Strokes the same focus ring in two ways, through the current GraphicsContext for views that draw
 * themselves and through a QPainter for Qt widgets.
 */
#include "platform/ui/FocusRing.h"

#include <QPainter>
#include <QWidget>

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"

namespace nw::platform {

namespace {
constexpr double kRingWidth = 2, kRadius = 5;  // points
}  // namespace

void drawFocusRing(const Rect& rect, double radius) {
  GraphicsContext* g = GraphicsContext::current();
  if (!g) return;
  // A stroke is centred on its path, so half its width is taken off each side: 1 point in, the 2
  // point line covers 0 to 2 and stays inside the rect.
  const double inset = kRingWidth / 2;
  g->setStrokeColor(Color::keyboardFocusIndicatorColor());
  g->setLineWidth(kRingWidth);
  g->strokePath(BezierPath::withRoundedRect(rect.insetBy(inset, inset), radius, radius));
}

void paintFocusRingIfFocused(QWidget& widget) {
  if (!widget.hasFocus()) return;
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Color::keyboardFocusIndicatorColor().toQColor(), kRingWidth));
  painter.setBrush(Qt::NoBrush);
  const double inset = kRingWidth / 2;
  painter.drawRoundedRect(QRectF(widget.rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
}

}  // namespace nw::platform
