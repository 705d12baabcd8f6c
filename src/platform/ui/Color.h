#pragma once
// Colours of the platform layer: RGBA values tagged with the colour space they were made in,
// named colours with a light and a dark value, and the appearance those resolve against.
//
// The three RGB spaces (calibrated, sRGB, device) are kept apart as tags so that code can say
// which one it means; on this system they share one numeric space, so converting between them
// keeps the components. A grey colour converts to any RGB space; a pattern colour converts to none.

#include <QColor>
#include <memory>
#include <optional>
#include <string>

namespace nw::platform {

enum class ColorSpace { calibratedRGB, sRGB, deviceRGB, genericGray, pattern };

class Color {
 public:
  Color() = default;  // clear (calibrated RGB, all components 0)

  static Color calibratedRGB(double r, double g, double b, double a = 1.0);
  static Color sRGB(double r, double g, double b, double a = 1.0);
  static Color deviceRGB(double r, double g, double b, double a = 1.0);
  static Color gray(double white, double a = 1.0);
  /// A colour that no RGB conversion accepts (stands for pattern and image colours).
  static Color patternPlaceholder();
  /// A colour with a value for the light and one for the dark appearance; resolved at use.
  static Color dynamic(const Color& light, const Color& dark, std::string name = {});
  /// The same with the dark value first, in the order the panel's colour tables are written.
  static Color darkLight(const Color& dark, const Color& light, std::string name = {}) {
    return dynamic(light, dark, std::move(name));
  }

  // Standard colours.
  static Color clear();
  static Color black();
  static Color white();
  static Color red();
  static Color systemBlue();
  /// The red of destructive actions (a menu's "Delete"), lighter in the dark appearance.
  static Color systemRed();
  static Color systemGray();
  static Color labelColor();
  static Color secondaryLabelColor();
  static Color tertiaryLabelColor();
  static Color separatorColor();
  static Color windowBackgroundColor();
  /// The background of editable text (fields, lists).
  static Color textBackgroundColor();
  static Color controlAccentColor();
  /// The ring of the control that has the keyboard: the accent, lighter in the dark appearance.
  static Color keyboardFocusIndicatorColor();
  /// Stands in for the translucent window material (no blur of what lies behind on this system).
  static Color regularMaterial();

  /// Named colours: the standard names above ("systemBlue", "labelColor", ...) and any
  /// registered with registerNamed(). None for an unknown name.
  static std::optional<Color> named(const std::string& name);
  static void registerNamed(const std::string& name, const Color& light, const Color& dark);

  ColorSpace colorSpace() const { return space_; }
  const std::string& name() const { return name_; }
  bool isDynamic() const { return dynamic_; }

  /// Components of the value for the current appearance.
  double redComponent() const { return resolved().r_; }
  double greenComponent() const { return resolved().g_; }
  double blueComponent() const { return resolved().b_; }
  double whiteComponent() const { return resolved().r_; }
  double alphaComponent() const { return resolved().a_; }

  /// The same colour with its alpha replaced (the value for the current appearance).
  Color withAlphaComponent(double alpha) const;
  /// The same with the alpha of both values of a dynamic colour replaced: still resolved where
  /// it is drawn.
  Color withDynamicAlpha(double alpha) const;
  /// The colour converted to an RGB or grey space, or none when the colour has no such form
  /// (pattern colours). Dynamic colours resolve against the current appearance first.
  std::optional<Color> usingColorSpace(ColorSpace target) const;

  /// The static value for the current appearance (the colour itself when it is not dynamic).
  Color resolved() const;
  QColor toQColor() const;

  /// Becomes the current fill and stroke colour (or only one of them) of the current
  /// graphics context; does nothing outside a draw pass.
  void set() const;
  void setFill() const;
  void setStroke() const;

  /// Equality as the platform defines it: same space and same components (dynamic colours
  /// compare by name and both values).
  bool operator==(const Color& o) const;
  bool operator!=(const Color& o) const { return !(*this == o); }

  /// The appearance dynamic colours resolve against: the workspace's effective appearance,
  /// unless a fixed one is set here (tests, or drawing for a given appearance); none clears it.
  /// A change restyles and redraws every window.
  static bool isDarkAppearance();
  static void setDarkAppearance(std::optional<bool> dark);

 private:
  Color(ColorSpace s, double r, double g, double b, double a) : space_(s), r_(r), g_(g), b_(b), a_(a) {}
  ColorSpace space_ = ColorSpace::calibratedRGB;
  double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
  bool dynamic_ = false;
  std::string name_;
  // Values of a dynamic colour (shared so that copies stay small).
  struct Pair;
  std::shared_ptr<const Pair> pair_;
};

}  // namespace nw::platform
