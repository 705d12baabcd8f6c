#pragma once
// Tracking areas: regions of a view that report the mouse entering, leaving and moving inside.

#include <cstdint>

#include "platform/Geometry.h"

namespace nw::platform {

class View;

namespace TrackingOption {
inline constexpr std::uint32_t mouseEnteredAndExited = 0x01;
inline constexpr std::uint32_t mouseMoved = 0x02;
inline constexpr std::uint32_t cursorUpdate = 0x04;
inline constexpr std::uint32_t activeWhenFirstResponder = 0x10;
inline constexpr std::uint32_t activeInKeyWindow = 0x20;
inline constexpr std::uint32_t activeInActiveApp = 0x40;
inline constexpr std::uint32_t activeAlways = 0x80;
inline constexpr std::uint32_t assumeInside = 0x100;
/// The area follows the view's visible rect (its bounds); the given rect is ignored.
inline constexpr std::uint32_t inVisibleRect = 0x200;
inline constexpr std::uint32_t enabledDuringMouseDrag = 0x400;
}  // namespace TrackingOption

class TrackingArea {
 public:
  /// `owner` receives mouseEntered / mouseExited / mouseMoved; it must outlive the area's
  /// registration (views remove their areas when they go away).
  TrackingArea(const Rect& rect, std::uint32_t options, View* owner) : rect_(rect), options_(options), owner_(owner) {}

  Rect rect() const { return rect_; }
  std::uint32_t options() const { return options_; }
  View* owner() const { return owner_; }

  // Dispatch state: whether the mouse was last seen inside.
  bool isInside() const { return inside_; }
  void setInside(bool in) { inside_ = in; }

 private:
  Rect rect_;
  std::uint32_t options_;
  View* owner_;
  bool inside_ = false;
};

}  // namespace nw::platform
