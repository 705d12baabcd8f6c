#include "platform/ui/FocusRing.h"

#include <QPainter>
#include <QWidget>

#include "platform/ui/Color.h"

namespace nw::platform {

void paintFocusRingIfFocused(QWidget& widget) {
  if (!widget.hasFocus()) return;
  constexpr double kRingWidth = 2, kRadius = 5;  // points
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Color::keyboardFocusIndicatorColor().toQColor(), kRingWidth));
  painter.setBrush(Qt::NoBrush);
  const double inset = kRingWidth / 2;
  painter.drawRoundedRect(QRectF(widget.rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
}

}  // namespace nw::platform
