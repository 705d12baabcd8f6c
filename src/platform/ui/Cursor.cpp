/*
 * Turns a cursor kind or image into a QCursor and installs it as the application's override
 * cursor. The cursor last set lives in one function-local static, which starts as the arrow and
 * which current() copies out.
 */
#include "platform/ui/Cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <cmath>

namespace nw::platform {

namespace {
Cursor& currentCursor() {
  static Cursor c = Cursor::arrow();
  return c;
}
}  // namespace

Cursor::Cursor(Image image, Point hotSpot) : kind_(Kind::image), image_(std::move(image)), hotSpot_(hotSpot) {}

std::optional<Cursor> Cursor::named(const std::string& name) {
  if (name == "_windowResizeNorthWestSouthEastCursor") return Cursor(Kind::resizeNorthWestSouthEast);
  if (name == "_windowResizeNorthEastSouthWestCursor") return Cursor(Kind::resizeNorthEastSouthWest);
  return std::nullopt;
}

QCursor Cursor::toQCursor() const {
  switch (kind_) {
    case Kind::arrow: return QCursor(Qt::ArrowCursor);
    case Kind::crosshair: return QCursor(Qt::CrossCursor);
    case Kind::closedHand: return QCursor(Qt::ClosedHandCursor);
    case Kind::openHand: return QCursor(Qt::OpenHandCursor);
    case Kind::pointingHand: return QCursor(Qt::PointingHandCursor);
    case Kind::iBeam: return QCursor(Qt::IBeamCursor);
    case Kind::resizeLeftRight: return QCursor(Qt::SizeHorCursor);
    case Kind::resizeUpDown: return QCursor(Qt::SizeVerCursor);
    case Kind::resizeNorthWestSouthEast: return QCursor(Qt::SizeFDiagCursor);
    case Kind::resizeNorthEastSouthWest: return QCursor(Qt::SizeBDiagCursor);
    case Kind::image: {
      // The bitmap is taken at scale 2.0 and marked with the same ratio, so 64 pixels span 32
      // units. The hot spot is passed in those units, not doubled, and rounded: 7.5 becomes 8.
      QImage bitmap = image_.toQImage(2.0);
      QPixmap pm = QPixmap::fromImage(bitmap);
      pm.setDevicePixelRatio(2.0);
      return QCursor(pm, int(std::lround(hotSpot_.x)), int(std::lround(hotSpot_.y)));
    }
  }
  return QCursor(Qt::ArrowCursor);
}

void Cursor::set() const {
  currentCursor() = *this;
  if (!qGuiApp) return;
  // Replaces the top of Qt's override stack when there is one. Pushing on each call would grow the
  // stack, and a single restore would then only uncover an earlier cursor.
  if (QGuiApplication::overrideCursor()) QGuiApplication::changeOverrideCursor(toQCursor());
  else QGuiApplication::setOverrideCursor(toQCursor());
}

Cursor Cursor::current() { return currentCursor(); }

}  // namespace nw::platform
