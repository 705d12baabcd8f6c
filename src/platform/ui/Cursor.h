#pragma once
// Mouse cursors: the standard shapes, the two diagonal resize cursors (looked up by their
// private names, none when unknown) and cursors made from a small image with a hot spot.
// Setting a cursor makes it the program's current cursor.

#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/ui/Image.h"

class QCursor;

namespace nw::platform {

class Cursor {
 public:
  enum class Kind {
    arrow,
    crosshair,
    closedHand,
    openHand,
    pointingHand,
    iBeam,
    resizeLeftRight,
    resizeUpDown,
    resizeNorthWestSouthEast,
    resizeNorthEastSouthWest,
    image,
  };

  static Cursor arrow() { return Cursor(Kind::arrow); }
  static Cursor crosshair() { return Cursor(Kind::crosshair); }
  static Cursor closedHand() { return Cursor(Kind::closedHand); }
  static Cursor openHand() { return Cursor(Kind::openHand); }
  static Cursor pointingHand() { return Cursor(Kind::pointingHand); }
  static Cursor iBeam() { return Cursor(Kind::iBeam); }
  static Cursor resizeLeftRight() { return Cursor(Kind::resizeLeftRight); }
  static Cursor resizeUpDown() { return Cursor(Kind::resizeUpDown); }
  /// The cursors known by name: "_windowResizeNorthWestSouthEastCursor" and
  /// "_windowResizeNorthEastSouthWestCursor"; none for other names.
  static std::optional<Cursor> named(const std::string& name);
  /// A cursor showing `image` with its hot spot at `hotSpot` (image coordinates, top-left origin).
  Cursor(Image image, Point hotSpot);

  Kind kind() const { return kind_; }
  Point hotSpot() const { return hotSpot_; }
  /// Makes this the current cursor of the program.
  void set() const;
  /// The cursor last set (the arrow at start).
  static Cursor current();

  QCursor toQCursor() const;
  friend bool operator==(const Cursor& a, const Cursor& b) { return a.kind_ == b.kind_ && a.hotSpot_ == b.hotSpot_; }

 private:
  explicit Cursor(Kind k) : kind_(k) {}
  Kind kind_ = Kind::arrow;
  Image image_;
  Point hotSpot_;
};

}  // namespace nw::platform
