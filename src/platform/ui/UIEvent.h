#pragma once
// Events of the program's own windows: mouse, key and scroll events with their location in the
// window (bottom-left origin, y up), click count, modifier flags in the platform's bits and the
// platform's virtual key codes. Also the global mouse state and local event monitors.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/KeyCodes.h"

namespace nw::platform {

class Window;
class TrackingArea;

enum class UIEventType : std::uint32_t {
  leftMouseDown = 1,
  leftMouseUp = 2,
  rightMouseDown = 3,
  rightMouseUp = 4,
  mouseMoved = 5,
  leftMouseDragged = 6,
  rightMouseDragged = 7,
  mouseEntered = 8,
  mouseExited = 9,
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
  scrollWheel = 22,
  otherMouseDown = 25,
  otherMouseUp = 26,
  otherMouseDragged = 27,
};

/// Bit of a type in an event mask.
constexpr std::uint64_t eventMaskFor(UIEventType t) { return std::uint64_t(1) << std::uint32_t(t); }

/// The same bits as the input layer's EventFlag, under the names the windows use.
using ModifierFlags = EventFlags;
namespace ModifierFlag {
inline constexpr ModifierFlags capsLock = EventFlag::AlphaShift;
inline constexpr ModifierFlags shift = EventFlag::Shift;
inline constexpr ModifierFlags control = EventFlag::Control;
inline constexpr ModifierFlags option = EventFlag::Option;
inline constexpr ModifierFlags command = EventFlag::Command;
inline constexpr ModifierFlags numericPad = EventFlag::NumericPad;
inline constexpr ModifierFlags help = EventFlag::Help;
inline constexpr ModifierFlags function = EventFlag::Function;
inline constexpr ModifierFlags deviceIndependentMask = EventFlag::DeviceIndependentMask;
}  // namespace ModifierFlag

/// Mouse buttons as bits of pressedMouseButtons(): left 1, right 2, others from 4 up.
namespace MouseButtonMask {
inline constexpr std::uint32_t left = 1, right = 2, other = 4;
}

struct UIEvent {
  UIEventType type = UIEventType::mouseMoved;
  Point locationInWindow;
  /// Where the window system saw the mouse, in screen coordinates, when it says (events from the
  /// window system do). A window that is being moved is somewhere else by the time its events
  /// arrive: their window locations are relative to where it was, this one is not.
  std::optional<Point> locationOnScreen;
  ModifierFlags modifierFlags = 0;
  int clickCount = 0;
  int buttonNumber = 0;  // 0 left, 1 right, 2 and up others
  double timestamp = 0;  // seconds of uptime
  // Keys.
  std::uint16_t keyCode = 0;
  std::string characters;
  std::string charactersIgnoringModifiers;
  bool isARepeat = false;
  /// AltGr held (the layout's third-level shift: the key types another of its characters). It is
  /// none of the modifier flags, so the key must not pass for the key typed alone.
  bool withAltGr = false;
  // Scroll wheel (points) and pressure.
  double scrollingDeltaX = 0;
  double scrollingDeltaY = 0;
  double pressure = 0;
  // Filled in by dispatch; valid while the event is being handled.
  Window* window = nullptr;
  TrackingArea* trackingArea = nullptr;

  static UIEvent mouse(UIEventType type, Point locationInWindow, ModifierFlags flags = 0, int clickCount = 1);
  static UIEvent key(UIEventType type, std::uint16_t keyCode, std::string characters, ModifierFlags flags = 0);

  bool isMouse() const;
  bool isKey() const { return type == UIEventType::keyDown || type == UIEventType::keyUp; }

  /// The global mouse location in screen coordinates (bottom-left origin, y up).
  static Point mouseLocation();
  /// Pressed mouse buttons as MouseButtonMask bits.
  static std::uint32_t pressedMouseButtons();
  static ModifierFlags currentModifierFlags();
  /// Tests: a simulated mouse location / buttons / modifiers (none: the real ones).
  static void simulateMouseLocation(std::optional<Point> p);
  static void simulatePressedMouseButtons(std::optional<std::uint32_t> buttons);
  static void simulateModifierFlags(std::optional<ModifierFlags> flags);
};

/// Local monitors see the events of the program's windows before they are dispatched; a handler
/// may change the event or return none to drop it.
class LocalEventMonitor {
 public:
  using Handler = std::function<std::optional<UIEvent>(UIEvent&)>;
  static int add(std::uint64_t eventMask, Handler handler);
  static void remove(int token);
  /// Runs the monitors in the order they were added (used by window dispatch).
  static std::optional<UIEvent> run(UIEvent event);
};

/// The platform's virtual key code for a Qt key and the modifiers it came with (the keypad
/// modifier picks the keypad's key); kNoVirtualKeyCode when there is none (Print, Pause, ...).
inline constexpr std::uint16_t kNoVirtualKeyCode = 0xFFFF;
std::uint16_t virtualKeyCodeForQtKey(int qtKey, int qtModifiers = 0);
/// The platform's modifier flags for Qt keyboard modifiers (Shift, Control, Alt as option, Meta as
/// command, Keypad as numeric pad).
ModifierFlags modifierFlagsForQtModifiers(int qtModifiers);

}  // namespace nw::platform
