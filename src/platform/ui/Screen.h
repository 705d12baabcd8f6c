#pragma once
// Screens in the platform's coordinates.
//
// Coordinate conventions of the whole program:
//  - screen coordinates (window frames, screen frames, the mouse location): origin at the bottom
//    left of the primary screen (the first of the list), y up;
//  - global display coordinates (display bounds, event-tap locations, recordings): origin at the
//    top left of the primary screen, y down. With H the primary screen's height a point converts
//    as y' = H - y, a rectangle as y' = H - maxY.
// Qt's own coordinates are converted at the edge of this layer only (QtBridge.h).
//
// The screen list comes from Qt, or from fake screens that tests install with FakeScreens.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/DesktopLayout.h"
#include "platform/Geometry.h"

class QScreen;

namespace nw::platform {

/// Posted on NotificationCenter::shared() (and to Screen::addParametersObserver observers, first)
/// when screens are added, removed, moved or resized.
inline constexpr const char* kScreenParametersDidChangeNotification =
    "NSApplicationDidChangeScreenParametersNotification";

/// Value of a screen's device description.
using DeviceDescriptionValue = std::variant<std::int64_t, double, std::string, Size>;
using DeviceDescription = std::map<std::string, DeviceDescriptionValue>;

class Screen {
 public:
  /// All screens, the primary one (holding the global coordinate origin) first.
  static std::vector<std::shared_ptr<Screen>> screens();
  /// The same list, kept between screen changes: for the pen path, which may not allocate.
  /// Valid until the next screen change.
  static const std::vector<std::shared_ptr<Screen>>& screenList();
  /// The screen of the key window, else the first screen; none without screens.
  static std::shared_ptr<Screen> mainScreen();
  /// The screen holding the largest part of `rect` (screen coordinates); none when it is on no
  /// screen.
  static std::shared_ptr<Screen> screenWithMostOf(const Rect& rect);
  /// The primary screen's display number, 0 without screens.
  static std::uint32_t mainDisplayNumber();
  /// Bounds of a display in global display coordinates; the zero rect for an unknown number.
  static Rect displayBounds(std::uint32_t displayNumber);
  /// The screens with a display number as a tablet meets them (DesktopLayout.h): their display
  /// bounds, root-window pixels, output names, millimetres and what their EDIDs say.
  static DesktopLayout desktopLayout();
  /// The root window in pixels (X11), the one fake screens were installed with, else the zero rect.
  static Rect rootPixels();

  /// Frame in screen coordinates, read at each call.
  Rect frame() const;
  /// The frame less the menu bar and the dock (or the window system's panels).
  Rect visibleFrame() const;
  /// The device description; holds "NSScreenNumber" (an integer), "NSDeviceSize" and
  /// "NSDeviceResolution" where known.
  DeviceDescription deviceDescription() const;
  /// "NSScreenNumber" of the device description as an unsigned 32-bit value; none when missing or
  /// of another type.
  std::optional<std::uint32_t> displayNumber() const;
  std::string localizedName() const;
  double backingScaleFactor() const;
  /// The display's physical size in millimetres as the window system reports it (X11: the RandR
  /// output's), zero when unknown.
  Size physicalSize() const;
  /// What the display's EDID says: its maker (PNP id or name) and model; empty when unknown.
  std::string manufacturer() const;
  std::string model() const;
  /// The output's own name ("HDMI-1"); fake screens answer their name.
  std::string outputName() const;
  /// The frame in the window system's pixels (X: root-window coordinates, y down): the
  /// screen's origin and its size times its scale factor.
  Rect pixelFrame() const;
  /// How the window system turns the picture on the panel, in degrees as RandR counts them: 0,
  /// 90 (xrandr --rotate left), 180 (inverted) or 270 (right).
  int rotation() const;
  /// The Qt screen underneath (null for fake screens).
  QScreen* qtScreen() const;

  // Conversions between screen coordinates (y up) and global display coordinates (y down).
  static Point displayPointFromScreen(Point p);
  static Point screenPointFromDisplay(Point p);
  static Rect displayRectFromScreen(const Rect& r);
  static Rect screenRectFromDisplay(const Rect& r);
  /// Height of the primary screen (0 without screens): the H of the conversions.
  static double primaryHeight();

  /// Observers of screen changes; they run on the main thread after the list was updated.
  static int addParametersObserver(std::function<void()> handler);
  static void removeParametersObserver(int token);

  struct Data;  // implementation detail
  explicit Screen(std::shared_ptr<Data> d) : d_(std::move(d)) {}

 private:
  friend class FakeScreens;
  std::shared_ptr<Data> d_;
};

/// Fake screens for tests; while installed, they replace Qt's screens everywhere in this layer.
struct FakeScreen {
  Rect frame;          // screen coordinates (y up)
  Rect visibleFrame;   // screen coordinates
  std::optional<std::uint32_t> displayNumber;  // none: the description has no "NSScreenNumber"
  std::string name;
  double scale = 1.0;
  Size millimetres{};  // physical size; zero: unknown
  std::string manufacturer{}, model{};  // what its EDID says
  Rect pixels{};  // root-window pixels; empty: its display bounds
  int rotation = 0;  // how the picture is turned on the panel (Screen::rotation)
};

class FakeScreens {
 public:
  /// Installs the screens (first = primary) and posts the change notification. `root`: the
  /// root window in pixels (Screen::rootPixels); empty: none known.
  static void install(std::vector<FakeScreen> screens, Rect root = {});
  /// A 1440x900 primary screen with a 25 pt menu bar and a 70 pt dock (number 1), and a
  /// 1920x1080 screen to its right, bottoms aligned (number 2), with a 25 pt menu bar.
  static std::vector<FakeScreen> standardPair();
  /// Which screen counts as the main screen (index into the list); none: rule of Screen::mainScreen.
  static void setMainIndex(std::optional<std::size_t> index);
  /// Back to Qt's screens (posts the change notification).
  static void uninstall();
  static bool active();
};

}  // namespace nw::platform
