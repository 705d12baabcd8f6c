#pragma once
// Conversions between the platform's geometry and Qt's. Internal to the UI layer: the program
// never sees Qt coordinates.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include "platform/Geometry.h"

namespace nw::platform::qtbridge {

inline QPointF toQt(Point p) { return {p.x, p.y}; }
inline QSizeF toQt(Size s) { return {s.width, s.height}; }
inline QRectF toQt(const Rect& r) {
  Rect s = r.standardized();
  return {s.origin.x, s.origin.y, s.size.width, s.size.height};
}
inline Point fromQt(QPointF p) { return {p.x(), p.y()}; }
inline Size fromQt(QSizeF s) { return {s.width(), s.height()}; }
inline Rect fromQt(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
inline QTransform toQt(const AffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }
inline AffineTransform fromQt(const QTransform& t) {
  return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

/// Screen coordinates (y up, origin bottom-left of the primary screen) to Qt's global
/// coordinates and back.
QPointF qtGlobalFromScreen(Point p);
Point screenFromQtGlobal(QPointF p);
QRectF qtGlobalFromScreen(const Rect& r);
Rect screenFromQtGlobal(const QRectF& r);

}  // namespace nw::platform::qtbridge
